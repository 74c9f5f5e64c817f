// The `token-lines` view. Each frame follows the order an input's text
// element keeps: measure the chips and bring the width cache up to date,
// hand the cache's metrics to the wrapper (which re-wraps only when they,
// the font or the width changed), lay the lines out into rows of text
// pieces and chip boxes, then paint the text pieces and place each chip's
// element at its box. The text is fixed and nothing animates, so the first
// frame is the same whenever it is drawn.
#include "token_lines_view.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/text.h"
#include "fendrel/app/app.h"
#include "fendrel/elements/canvas.h"
#include "fendrel/elements/div.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/input/base/inline_token_layout.h"
#include "fendrel_base/input/base/rope.h"
#include "fendrel_base/input/base/rope_ext.h"
#include "fendrel_base/input/editor/display_map/text_wrapper.h"
#include "gallery_style.h"
#include "gallery_views.h"

namespace fendrel_base::gallery {

using namespace fendrel;
using input::InlineToken;
using input::InlineTokenContext;
using input::InlineTokenPresentation;
using input::InlineTokenSpan;
using input::InlineTokenStore;
using input::LineLayout;

namespace {

// ---------------------------------------------------------------------------
// Measures

constexpr float k_font_size = 14;
constexpr float k_line_height = 24;
// The page's padding (view_page) and the text panel's.
constexpr float k_page_padding = 16;
constexpr float k_panel_padding = 12;
// A chip may be at most the text column less this.
constexpr float k_chip_margin = 10;
constexpr std::string_view k_mention_prefix = "mention:";
// The text never changes, so one revision serves every frame.
constexpr std::uint64_t k_revision = 1;

constexpr Hsla k_pill = hsla(0.6f, 0.6f, 0.88f, 1);
constexpr Hsla k_pill_edge = hsla(0.6f, 0.5f, 0.7f, 1);

Font lines_font() {
  return Font{SharedString::from_static("DejaVu Sans"), {}, {}, FontWeight::normal(), FontStyle::Normal};
}

TextStyleRefinement lines_text() {
  TextStyleRefinement text = text_of(k_ink, k_font_size);
  text.line_height = DefiniteLength(px(k_line_height));
  return text;
}

// ---------------------------------------------------------------------------
// The text

// A text built piece by piece, with tokens placed as they are appended.
class TokenTextBuilder {
 public:
  TokenTextBuilder&& plain(std::string_view text) && {
    m_out.text += text;
    return std::move(*this);
  }
  TokenTextBuilder&& token(InlineToken token) && {
    const std::size_t start = m_out.text.size();
    m_out.text += token.text().view();
    m_out.spans.push_back({std::move(token), {start, m_out.text.size()}});
    return std::move(*this);
  }
  TokenTextBuilder&& mention(std::string_view name) && {
    return std::move(*this).token(
        InlineToken(fmt::format("{}{}", k_mention_prefix, name), fmt::format("@{}", name)).with_label(name));
  }
  // A file chip: the path stands in the text, the name shows.
  TokenTextBuilder&& file(std::string_view path) && {
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return std::move(*this).token(InlineToken(fmt::format("file:{}", path), path).with_label(name));
  }
  TokenText take() && { return std::move(m_out); }

 private:
  TokenText m_out;
};

TokenText sample_text() {
  return TokenTextBuilder{}
      .plain("Ask ")
      .mention("reviewer")
      .plain(" to read ")
      .file("src/app/main.cpp")
      .plain(" before the release.\nTell ")
      .mention("maria-lopez")
      .plain(" that ")
      .file("docs/chips.md")
      .plain(" and ")
      .file("tests/wrap_test.cpp")
      .plain(" show their names.\n\nThis line is long, so it wraps at the window's width: ")
      .mention("build-bot")
      .plain(" ran the suite again, ")
      .mention("qa")
      .plain(" checked the fonts and ")
      .mention("design")
      .plain(" liked the pills.")
      .take();
}

// ---------------------------------------------------------------------------
// Chips

bool is_mention(const InlineToken& token) { return token.id().view().starts_with(k_mention_prefix); }

// Mentions: a rounded pill with the label.
AnyElement pill_chip(const InlineTokenContext& context, Window&, App&) {
  Div pill = div()
                 .display(Display::Flex)
                 .align_items(AlignItems::Center)
                 .size(Size<Length>{Length::automatic(), px_length(k_line_height - 4)})
                 .corner_radii(AbsoluteLength(px((k_line_height - 4) / 2)))
                 .border_widths(AbsoluteLength(px(1)))
                 .border_color(k_pill_edge)
                 .background(Fill(k_pill))
                 .child(context.token.label());
  pill.style().padding.left = DefiniteLength(px(8));
  pill.style().padding.right = DefiniteLength(px(8));
  return into_any_element(std::move(pill));
}

// ---------------------------------------------------------------------------
// The view

// What the view shows and what it keeps between frames. Main-thread-only,
// an entity's state.
struct TokenLinesView {
  input::Rope text;
  InlineTokenStore store;
  // File chips: nothing installed, so the default chip.
  InlineTokenPresentation plain;
  InlineTokenPresentation pills;
  input::TokenLayoutCache cache;
  input::WrapMap map;
  std::optional<TokenLinesSnapshot> seen;

  const InlineTokenPresentation& presentation_of(const InlineToken& token) const {
    return is_mention(token) ? pills : plain;
  }

  static InlineTokenContext context_of(const InlineTokenSpan& span, Pixels max_width) {
    return InlineTokenContext{span.token, span.range, px(k_line_height), max_width, false, false, true};
  }

  Div render(Window& window, Context<TokenLinesView>& cx) {
    App& app = cx;
    const float column = window.viewport_size().width.value() - 2 * (k_page_padding + k_panel_padding);
    // A window narrower than the margins still wraps, one piece a row.
    const Pixels wrap_width = px(std::isfinite(column) ? std::max(column, 1.0f) : 1.0f);
    const Pixels max_width = total_max(wrap_width - px(k_chip_margin), px(1));
    measure_chips(max_width, window, app);
    wrap(wrap_width, app);

    const TextRun run{text.len(), lines_font(), k_ink, std::nullopt, std::nullopt, std::nullopt};
    const input::TokenLineSource source{text,
                                        store.spans(),
                                        cache.widths(),
                                        px(k_font_size),
                                        std::span(&run, 1),
                                        window.expect_text_system(),
                                        &map.wrapper};
    std::vector<LineLayout> layouts = input::layout_token_lines(source, 0, text.line_count());

    TokenLinesSnapshot snapshot;
    snapshot.wrap_width = wrap_width.value();
    Div lines = div().display(Display::Flex).flex_direction(FlexDirection::Column);
    for (std::size_t index = 0; index < layouts.size(); ++index)
      lines.push_child(line_element(index, std::move(layouts[index]), wrap_width, max_width, snapshot, window, app));
    seen = std::move(snapshot);

    Div panel = div()
                    .padding(DefiniteLength(px(k_panel_padding)))
                    .background(Fill(k_surface))
                    .text(lines_text())
                    .child(std::move(lines));
    return view_page()
        .child(caption("Mentions are pills; file chips are the default chip, showing the name alone.", k_muted, 12))
        .child(std::move(panel));
  }

  // Lays out every chip (all are on screen) at max-content width and the
  // line height, in the text style the chips are drawn in, and brings the
  // width cache up to date; it keeps one width per distinct token.
  void measure_chips(Pixels max_width, Window& window, App& app) {
    const Pixels line_height = px(k_line_height);
    std::vector<std::pair<InlineToken, Pixels>> measured;
    measured.reserve(store.size());
    window.with_text_style(lines_text(), [&] {
      for (const InlineTokenSpan& span : store.spans()) {
        AnyElement chip = input::render(presentation_of(span.token), context_of(span, max_width), window, app);
        const Size<Pixels> size =
            chip.layout_as_root({AvailableSpace::max_content(), AvailableSpace::definite(line_height)}, window, app);
        measured.emplace_back(span.token, input::chip_width(size.width, max_width));
      }
    });
    cache.update(input::TokenLayoutKey{lines_font(), px(k_font_size), max_width, line_height, false}, k_revision,
                 measured, store, nullptr);
  }

  // Hands the wrapper the font, the width and the cache's metrics, and
  // re-wraps the text only when one of them changed.
  void wrap(Pixels wrap_width, App& app) {
    input::TextWrapper& wrapper = map.wrapper;
    bool changed = wrapper.line_tree().is_empty();
    changed = wrapper.set_font(lines_font()) || changed;
    changed = wrapper.set_font_size(px(k_font_size)) || changed;
    changed = wrapper.set_wrap_width(wrap_width) || changed;
    if (wrapper.inline_metrics() != cache.metrics()) {
      wrapper.set_inline_metrics(cache.metrics());
      changed = true;
    }
    if (changed)
      wrapper.rewrap_all(text, app);
  }

  // One buffer line: its rows' text pieces painted by a canvas, and each
  // chip's element placed over its box. Notes the line and its chips in
  // `snapshot`.
  AnyElement line_element(std::size_t index, LineLayout laid_out, Pixels wrap_width, Pixels max_width,
                          TokenLinesSnapshot& snapshot, Window& window, App& app) const {
    const Pixels line_height = px(k_line_height);
    auto layout = std::make_shared<const LineLayout>(std::move(laid_out));
    const std::size_t line_start = text.line_start(index);
    std::string line_text = text.text_in(line_start, std::max(line_start, input::line_end_offset(text, index)));
    const std::size_t row_count = std::max<std::size_t>(layout->lines.size(), 1);

    Div line = div()
                   .position(Position::Relative)
                   .flex_shrink(0.0f)
                   .size(Size<Length>{Length(wrap_width), Length(line_height * static_cast<float>(row_count))});
    auto text_pieces = canvas([](Bounds<Pixels>, Window&, App&) {},
                              [layout, line_height](Bounds<Pixels> bounds, NoState&, Window& window, App& app) {
                                layout->paint(TextAlign::Left, std::nullopt, window, app, bounds.origin, line_height);
                              });
    text_pieces.style().position = Position::Absolute;
    text_pieces.style().inset.left = px_length(0);
    text_pieces.style().inset.top = px_length(0);
    text_pieces.style().size = {fraction(1), fraction(1)};
    line.push_child(into_any_element(std::move(text_pieces)));

    std::size_t row_start = line_start;
    for (std::size_t r = 0; r < layout->lines.size(); ++r) {
      const input::InputLine& row = layout->lines[r];
      const Pixels indent = r == 0 ? px(0) : layout->wrap_indent;
      for (const input::InlineFragment& fragment : std::get<input::InputLine::Fragments>(row.content)) {
        if (fragment.line)
          continue;
        const std::size_t at = store.first_ending_after(row_start + fragment.start);
        if (at >= store.size())
          continue;
        const InlineTokenSpan& span = store.spans()[at];
        const std::size_t shown_row = snapshot.rows + r + 1;
        const Pixels x = indent + fragment.x;
        snapshot.chips.push_back({std::string(span.token.label().view()), shown_row, x.value(), fragment.width.value(),
                                  row_start + fragment.start == span.range.start &&
                                      row_start + fragment.end == span.range.end});
        Div chip = div()
                       .display(Display::Flex)
                       .align_items(AlignItems::Center)
                       .size(Size<Length>{Length(fragment.width), Length(line_height)})
                       .child(input::render(presentation_of(span.token), context_of(span, max_width), window, app));
        // A chip held to the widest allowed shows what fits.
        chip.style().overflow = {Overflow::Hidden, Overflow::Hidden};
        chip.style().position = Position::Absolute;
        chip.style().inset.left = Length(x);
        chip.style().inset.top = Length(line_height * static_cast<float>(r));
        line.push_child(
            into_any_element(std::move(chip)
                                 .id(ElementId::named_integer(SharedString::from_static("chip"), at))
                                 .role(A11yRole::Label)
                                 .aria_label(SharedString(fmt::format("chip {}", span.token.label().view())))
                                 .aria_value(SharedString(fmt::format("row {}", shown_row)))));
      }
      row_start += row.len;
    }
    snapshot.rows += row_count;
    AnyElement element = into_any_element(std::move(line)
                                              .id(ElementId::named_integer(SharedString::from_static("line"), index))
                                              .role(A11yRole::Paragraph)
                                              .aria_label(SharedString(fmt::format("line {}", index + 1)))
                                              .aria_value(SharedString(line_text)));
    snapshot.lines.push_back(std::move(line_text));
    return element;
  }
};

}  // namespace

TokenText mention_tokens(std::string text) {
  TokenText out;
  std::size_t at = 0;
  bool after_space = true;
  while (at < text.size()) {
    const std::optional<base::unicode::CodePoint> here = base::unicode::decode(text, at);
    const std::size_t length = here ? here->length : 1;
    if (!here || here->value != '@' || !after_space) {
      after_space = here && base::unicode::is_white_space(here->value);
      at += length;
      continue;
    }
    std::size_t end = at + 1;
    while (end < text.size()) {
      const std::optional<base::unicode::CodePoint> next = base::unicode::decode(text, end);
      if (next && base::unicode::is_white_space(next->value))
        break;
      end += next ? next->length : 1;
    }
    after_space = false;
    if (end > at + 1) {
      const std::string_view mention = std::string_view(text).substr(at, end - at);
      InlineToken token = InlineToken(fmt::format("{}{}", k_mention_prefix, mention.substr(1)), mention)
                              .with_label(mention.substr(1));
      if (token.validate() && input::validate_range(text, {at, end}))
        out.spans.push_back({std::move(token), {at, end}});
    }
    at = end;
  }
  out.text = std::move(text);
  return out;
}

AnyView make_token_lines_view(App& app) {
  const GalleryInput* input = app.has_global<GalleryInput>() ? &app.global<GalleryInput>() : nullptr;
  TokenText content = input && input->text ? mention_tokens(*input->text) : sample_text();
  return AnyView(app.new_entity<TokenLinesView>([&](Context<TokenLinesView>&) {
    TokenLinesView view;
    view.text = input::Rope(content.text);
    view.store = InlineTokenStore(std::move(content.spans));
    view.pills.render = std::make_shared<const InlineTokenPresentation::Render>(&pill_chip);
    return view;
  }));
}

std::optional<TokenLinesSnapshot> token_lines_snapshot(App& app, const AnyView& root) {
  std::optional<Entity<TokenLinesView>> view = root.entity().downcast<TokenLinesView>();
  if (!view)
    return std::nullopt;
  return view->read(app).seen;
}

}  // namespace fendrel_base::gallery
