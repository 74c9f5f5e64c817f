/*
 * Stacks four rich-text views in one vertically scrolling page and lets a caller read back what
 * happened to it. The text views' callbacks, set up during render, write clicked URLs and the wide
 * table's scroll handle into a record shared with the view. The snapshot function reads that
 * record and the page's own scroll handle. Table scrolling is therefore reported only after a
 * render in which the wide table's action callback has run.
 */
#include "markdown_mixed_view.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/interactivity.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/text/document.h"
#include "fendrel_base/text/format/cmark_adapter.h"
#include "fendrel_base/text/format/markdown.h"
#include "fendrel_base/text/markdown_ext.h"
#include "fendrel_base/text/node_text.h"
#include "fendrel_base/text/text_view.h"
#include "gallery_style.h"

namespace fendrel_base::gallery {

namespace {

using namespace fendrel;
using text::MarkdownNode;
using text::MarkdownParseContext;
using text::MarkdownSyntaxNode;

// 14 x 14 squares, green and red, and a 96 x 48 picture of a hill under a
// sky, as PNG data URLs.
#define MM_GREEN_DOT                                                                                         \
  "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAA4AAAAOCAIAAACQKrqGAAAAFUlEQVR42mPQW+BMJGIYVTqqlHilAMJV0Q" \
  "Xia+nsAAAAAElFTkSuQmCC"
#define MM_RED_DOT                                                                                           \
  "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAA4AAAAOCAIAAACQKrqGAAAAFUlEQVR42mM4r6RHJGIYVTqqlHilAOjI27" \
  "0wAOArAAAAAElFTkSuQmCC"
#define MM_HILL                                                                                              \
  "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAGAAAAAwCAIAAABhdOiYAAABE0lEQVR42u3Q1W0DAQCDYQ/W585UZm7KzN" \
  "xKYWZcxnP0tdKpVuBySiRL3wD2j7k4TcB8nCZgIUETsJigCVhK0gQsJ2kCVlI0AaspmoC1NE3AepomYCNDE7CZoQnYytIEbGdpAnZyNA" \
  "G7OZqAvTxNwH6eJuCgQBNwWKAJiBVpAo6KNAHHJZqAkxJNwGmZJuCsTBNwXqEJuKjQBFxWaQKuqjQB1zWagJsaTcBtnSbgrk4TcN+gCX" \
  "ho0AQ8NmkCnpo0Ac8tmoCXFk3Aa5sm4K3NaMzEZsMVzWy8dzgmoRfRxvQCHx2GKOIo/wnxET67HN2EdAka/Rq+uhzaxHYJGvojvnsc1B" \
  "R1CRr0LH567N9Up/mr/8u/gsJbJvbaCvQAAAAASUVORK5CYII="

// Above the rest, so its place does not depend on how the paragraphs wrap.
constexpr std::string_view k_mm_picture =
    "# Inline flow and tables\n"
    "\n"
    "[![A hill under a blue sky](" MM_HILL ")](https://example.com/hill)\n";

// The picture macros expand to string literals, which the compiler joins to their neighbours; a
// constexpr variable could not be spliced in this way. The two addresses in angle brackets are
// what LinkChipPlugin claims, and the table sets left, centre and right alignment, one per column.
constexpr std::string_view k_mm_prose =
    "Run `cargo test --workspace` before you push, then check `git status` for files left behind; a long "
    "span such as `RUST_LOG=debug cargo run --release -- --config ./tavrolith.toml` wraps only where it must.\n"
    "\n"
    "The build is ![passing](" MM_GREEN_DOT ") on main and ![failing](" MM_RED_DOT
    ") on the release branch, so the release waits for a fix.\n"
    "\n"
    "The sources live at <https://git.example.org/tavrolith> and the issues at <https://issues.example.org/74>, "
    "each drawn as a link chip.\n"
    "\n"
    "| Step | Command | Notes |\n"
    "|:-----|:-------:|------:|\n"
    "| build | `cmake --build build` | about a minute on eight cores |\n"
    "| test | `ctest --output-on-failure` | every suite |\n"
    "| check | `git diff --check` | white space |\n";

// The addresses here stand bare, without angle brackets, and this text is shown without the chip
// extension. The long cells make the table wide.
constexpr std::string_view k_mm_wide =
    "| Package | Version | Licence | Repository | What it does |\n"
    "|---|---:|---|---|---|\n"
    "| tavrolith-engine | 0.74.0 | Apache-2.0 | https://git.example.org/tavrolith/engine | "
    "Runs agents and keeps their transcripts |\n"
    "| fendrel | 0.74.0 | Apache-2.0 | https://git.example.org/tavrolith/fendrel | "
    "The interface framework: windows, elements, layout and text |\n"
    "| fendrel-base | 0.74.0 | Apache-2.0 | https://git.example.org/tavrolith/fendrel-base | "
    "Controls, rich text, scrolling and selection |\n";

// Text below the table adds to the page's height, which gives the vertical scroll some distance to
// cover.
constexpr std::string_view k_mm_after =
    "The page goes on below the wide table, so a wheel turned over the table still has a page to move.\n"
    "\n"
    "- a sideways wheel over the table moves the table alone;\n"
    "- a wheel down over it moves the page.\n"
    "\n"
    "The end of the page.\n";

#undef MM_GREEN_DOT
#undef MM_RED_DOT
#undef MM_HILL

// The scroll layout: measured columns in a sideways scroll area.
text::TextViewStyle mm_wide_style() {
  // Works on a copy, so the default style that the other three text views use stays unchanged.
  text::TextViewStyle style = *text::default_text_view_style();
  style.table.overflow.x = Overflow::Scroll;
  // Cells that may not wrap keep their full text width, which is what gives the sideways scroll
  // area something to scroll.
  style.table_cell.text.white_space = WhiteSpace::Nowrap;
  return style;
}

// What the view's callbacks leave for the view and its tests: the URLs
// they were given and the wide table's scroll state.
struct MarkdownMixedRecord {
  // Appended in click order and not cleared here, so a link clicked twice appears twice.
  std::vector<std::string> links;
  // Empty until the wide table's action callback runs with a table that has a source position.
  std::optional<ScrollHandle> table;
};

// Claims autolinks ("<https://...>") and draws each as a rounded chip
// holding its address without the scheme.
class LinkChipPlugin final : public text::MarkdownInlinePlugin {
 public:
  SharedString name() const override { return SharedString::from_static("link-chip"); }
  // A link node can come from either markdown link form, so the kind alone is not enough; the
  // source text must also be wrapped in angle brackets. Bracketed links such as the picture's
  // yield nullopt and stay ordinary links.
  std::optional<MarkdownNode> parse(const MarkdownSyntaxNode& node, const MarkdownParseContext& cx) const override {
    if (node.kind() != text::format::cmark::NodeKind::Link)
      return std::nullopt;
    const std::string_view source = node.source(cx);
    if (!source.starts_with('<') || !source.ends_with('>'))
      return std::nullopt;
    std::string_view url = source.substr(1, source.size() - 2);
    std::string_view shown = url;
    if (const std::size_t scheme = shown.find("://"); scheme != std::string_view::npos)
      shown.remove_prefix(scheme + 3);
    MarkdownNode made = MarkdownNode(SharedString::from_static("link-chip")).with_text(shown);
    // The full address travels beside the shortened text, since the scheme cannot be recovered
    // from what the chip shows.
    made.extra = SharedString(url);
    return made;
  }
  std::optional<text::InlineElement> render_inline(const MarkdownNode& node, const text::InlineRenderContext&, Window&,
                                                   App&) const override {
    // Kept in a named variable because the side paddings are set through style() afterwards. They
    // must follow the padding call, which would otherwise overwrite 7 with 2 on the left and
    // right.
    Div chip = div()
                   .padding(DefiniteLength(px(2)))
                   .corner_radii(AbsoluteLength(px(8)))
                   .background(Fill(k_accent_soft))
                   .text(text_of(k_ink, 11))
                   .child(node.text);
    chip.style().padding.left = DefiniteLength(px(7));
    chip.style().padding.right = DefiniteLength(px(7));
    return text::InlineElement{std::nullopt, into_any_element(std::move(chip))};
  }
};

// Offsets turn negative as content scrolls, so the sign is flipped to report a distance: -40 gives
// 40. A positive offset, zero, NaN or infinity all give plain 0.
float mm_scrolled(Pixels offset) {
  const float value = -offset.value();
  return std::isfinite(value) && value > 0 ? value : 0.0f;
}

// A row holding one small chip that keeps to its text's width.
Div mm_copy_chip(const char* label) {
  return div().display(Display::Flex).child(div()
                                                .padding(DefiniteLength(px(3)))
                                                .corner_radii(AbsoluteLength(px(4)))
                                                .background(Fill(k_rail))
                                                .text(text_of(k_ink, 11))
                                                .child(SharedString::from_static(label)));
}

struct MarkdownMixedView {
  std::shared_ptr<const text::MarkdownExtensions> extensions;
  // Created with the view and shared by pointer with its callbacks, so what they write in one
  // render is still there in the next and visible to the snapshot.
  std::shared_ptr<MarkdownMixedRecord> record = std::make_shared<MarkdownMixedRecord>();
  // Lives in the view, not in render, so the scroll position outlasts a redraw. The snapshot reads
  // this same handle, so it must stay the one passed to track_scroll.
  ScrollHandle page;

  Div render(Window&, Context<MarkdownMixedView>&) {
    // Holds its own reference to the record instead of capturing the view, so a callback that
    // outlives this render still has somewhere to write. It is copied into all four text views,
    // which therefore add to one list.
    auto record_link = [record = record](SharedString url, const ClickEvent&, Window&, App&) {
      record->links.emplace_back(url.view());
      // The view's text need not end in a null byte, so it goes through a std::string, which lives
      // until the call ends. The flush matters when stdout is a pipe or file, where the line would
      // otherwise wait in the buffer.
      std::printf("link: %s\n", std::string(url.view()).c_str());
      std::fflush(stdout);
    };
    // Draws the same chip as the wide table's action but records nothing, so the prose table
    // cannot replace the handle that the snapshot reads.
    text::text_view::TextView::TableActions plain_actions = [](const std::shared_ptr<const text::TableData>&, Window&,
                                                               App&) {
      return into_any_element(mm_copy_chip("Copy table"));
    };
    // The wide table's actions also find the table's scroll state, which
    // the renderer keeps under the same key beside them.
    text::text_view::TextView::TableActions wide_actions = [record = record](
                                                               const std::shared_ptr<const text::TableData>& data,
                                                               Window& window, App& app) {
      // Without table data or a source position there is no key to look up; the record keeps its
      // earlier handle and the chip is still drawn.
      if (data && data->source) {
        // The name and the source start must both match the key the renderer uses. With any other
        // key the record would hold a handle that the table does not move, and the snapshot would
        // miss its scrolling.
        Entity<ScrollHandle> kept = window.use_keyed_state<ScrollHandle>(
            ElementId::named_integer(SharedString::from_static("table-scroll"), data->source->start), app,
            [](Window&, Context<ScrollHandle>&) { return ScrollHandle(); });
        record->table = app.read_entity(kept);
      }
      return into_any_element(mm_copy_chip("Copy table"));
    };

    text::text_view::TextView picture =
        text::text_view::TextView::markdown("mixed-picture", SharedString(k_mm_picture)).on_link_click(record_link);
    // The only one of the four given the extensions, so link chips appear in this text alone.
    text::text_view::TextView prose = text::text_view::TextView::markdown("mixed-prose", SharedString(k_mm_prose))
                                          .markdown_extensions(extensions)
                                          .table_actions(std::move(plain_actions))
                                          .on_link_click(record_link);
    text::text_view::TextView wide = text::text_view::TextView::markdown("mixed-wide", SharedString(k_mm_wide))
                                         .text_view_style(mm_wide_style())
                                         .table_actions(std::move(wide_actions))
                                         .on_link_click(record_link);
    text::text_view::TextView after = text::text_view::TextView::markdown("mixed-after", SharedString(k_mm_after))
                                          .on_link_click(record_link);

    // The wrapper exists to carry an id, role and label for the picture, which makes it
    // identifiable apart from the text view inside; the table below gets the same treatment.
    Div picture_area = div()
                           .child(std::move(picture))
                           .id("linked-picture")
                           .role(A11yRole::Image)
                           .aria_label(SharedString::from_static("Linked picture"));
    Div table_area = div()
                         .child(std::move(wide))
                         .id("wide-table")
                         .role(A11yRole::Table)
                         .aria_label(SharedString::from_static("Wide table"));
    // Padding and gaps belong to this inner column, so they scroll with the content, while the
    // outer box stays fixed to the size of the view.
    Div content = div()
                      .display(Display::Flex)
                      .flex_direction(FlexDirection::Column)
                      .gap(DefiniteLength(px(12)))
                      .padding(DefiniteLength(px(16)))
                      .child(std::move(picture_area))
                      .child(std::move(prose))
                      .child(std::move(table_area))
                      .child(std::move(after));
    // The full-size box bounds the height. If it grew with its content instead, nothing would
    // overflow and the page could not scroll.
    return div()
        .size(Size<Length>{fraction(1), fraction(1)})
        .background(Fill(k_surface))
        .overflow_y_scroll()
        .track_scroll(page)
        .child(std::move(content))
        .id("page")
        .role(A11yRole::ScrollView)
        .aria_label(SharedString::from_static("Page"));
  }
};

}  // namespace

AnyView make_markdown_mixed_view(App& app) {
  auto extensions =
      std::make_shared<const text::MarkdownExtensions>(text::MarkdownExtensions().plugin(std::make_unique<LinkChipPlugin>()));
  // The builder moves the extensions out of a captured local, so it is good for one call. The
  // record and page handle come from the view's member initialisers.
  return AnyView(app.new_entity<MarkdownMixedView>([&](Context<MarkdownMixedView>&) {
    MarkdownMixedView view;
    view.extensions = std::move(extensions);
    return view;
  }));
}

// Gives nullopt when the root holds another type of view, so a caller can pass whichever view is
// open.
std::optional<MarkdownMixedSnapshot> markdown_mixed_snapshot(App& app, const AnyView& root) {
  std::optional<Entity<MarkdownMixedView>> view = root.entity().downcast<MarkdownMixedView>();
  if (!view)
    return std::nullopt;
  const MarkdownMixedView& v = view->read(app);
  MarkdownMixedSnapshot snapshot;
  // The page is read on the y axis and the table on the x axis, matching the one direction each is
  // set up to scroll.
  snapshot.page_scrolled = mm_scrolled(v.page.offset().y);
  // Before the table's action has recorded a handle, table_scrolled keeps the value the snapshot
  // was constructed with.
  if (v.record->table)
    snapshot.table_scrolled = mm_scrolled(v.record->table->offset().x);
  // Assigned, not moved, so the record keeps its links and a later snapshot includes them again
  // along with newer ones.
  snapshot.links = v.record->links;
  return snapshot;
}

}  // namespace fendrel_base::gallery
