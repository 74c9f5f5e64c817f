// Link chips: which links become chips, their labels, the chip element and
// its click, which opens exactly what the transcript's own links open.
#include "desktop/ai/link_chips/link_chips.h"

#include <cmath>
#include <utility>

#include "base/text.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/messages/messages.h"
#include "fendrel/elements/div.h"
#include "fendrel/text_system/window_text_system.h"
#include "fendrel/window/window.h"
#include "fendrel_base/text/format/markdown.h"
#include "fendrel_base/text/inline_object.h"
#include "fendrel_base/text/link_click.h"
#include "fendrel_component/tooltip/tooltip.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/components/symbol.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::ai {

namespace link_chips {

namespace {

namespace cmark = fendrel_base::text::format::cmark;

constexpr std::string_view k_web_schemes[] = {"http://", "https://", "mailto:"};

// The comparison is case-sensitive, so a scheme written in capitals does not count as web.
bool web(std::string_view url) {
  for (const std::string_view scheme : k_web_schemes)
    if (url.starts_with(scheme))
      return true;
  return false;
}

}  // namespace

// Each stack item is a list of siblings and the index of the next one to visit. Text is appended
// to what out already holds, in reading order.
void plain(std::span<const cmark::Node> nodes, std::string& out) {
  // Depth-first without recursion: a deeply nested label cannot exhaust
  // the stack.
  std::vector<std::pair<std::span<const cmark::Node>, std::size_t>> stack{{nodes, 0}};
  while (!stack.empty()) {
    // Both names refer into the stack, so neither may be used after the emplace_back below, which
    // can move its items. The index is advanced before that push, so the walk resumes at the next
    // sibling once the children are done.
    auto& [level, at] = stack.back();
    if (at >= level.size()) {
      stack.pop_back();
      continue;
    }
    const cmark::Node& node = level[at++];
    if (node.kind == cmark::NodeKind::Text || node.kind == cmark::NodeKind::InlineCode)
      out += node.value;
    else if (node.kind != cmark::NodeKind::Image && !node.children.empty())
      stack.emplace_back(std::span<const cmark::Node>(node.children), 0);
  }
}

// A link becomes a chip when its target passes safe_target, its label is not blank, and it names a
// project file or starts with a web scheme. The stored url stays as written; just the shown label
// is shortened.
std::optional<std::pair<std::string, Chip>> claim(std::string_view label, std::string_view url,
                                                  const std::filesystem::path& root) {
  if (!messages::safe_target(url))
    return std::nullopt;
  std::optional<fendrel::SharedString> file_name;
  if (const std::optional<messages::ProjectLink> link = messages::project_link(url, root)) {
    // A path that ends in a slash has an empty filename, and a dot name says nothing about a file,
    // so such a link gets no file name and must pass as a web address instead.
    const std::filesystem::path name = link->path.filename();
    if (!name.empty() && name != "." && name != "..")
      file_name = fendrel::SharedString(base::unicode::lossy(name.native()));
  }
  // This is also the case of a link around nothing but an image, since plain adds no text for
  // images.
  if (base::unicode::trim(label).empty())
    return std::nullopt;
  if (!file_name && !web(url))
    return std::nullopt;
  std::string shown(label);
  if (label == url) {
    std::string_view rest = label;
    for (const std::string_view scheme : k_web_schemes)
      if (rest.starts_with(scheme)) {
        // At most one scheme is removed; the break ends the loop so the shortened text is not
        // tested again.
        rest.remove_prefix(scheme.size());
        break;
      }
    if (rest.size() >= 4 && rest.starts_with("www."))
      rest.remove_prefix(4);
    while (rest.ends_with('/'))
      rest.remove_suffix(1);
    shown = std::string(rest);
  }
  // A direction override or a zero width space in a label would let one name
  // pass for another: shown as its marker.
  return std::pair{base::unicode::show_hidden(shown), Chip{fendrel::SharedString(url), std::move(file_name)}};
}

}  // namespace link_chips

namespace {

namespace kit = tavrolith_ui::components;
using fendrel_base::text::MarkdownNode;

// The chips' widest size, so a long label never pushes the line apart.
constexpr float k_max_chip_width = 320.0f;

// The number is a position in the table palette_fields returns, so reordering that table changes
// the chip colours picked below. A number past its end falls back to the text colour.
fendrel::Hsla palette_color(const tavrolith_ui::theme::Palette& palette, std::size_t number) {
  const auto fields = tavrolith_ui::theme::palette_fields();
  return number < fields.size() ? palette.*(fields[number].member) : palette.text;
}

}  // namespace

// The shown label travels as the node's text and the Chip as its typed payload; render_inline
// reads both back, so the payload type here and there must stay the same.
std::optional<MarkdownNode> link_chips::chip_node(const fendrel_base::text::MarkdownSyntaxNode& node,
                                                  const std::filesystem::path& root) {
  if (node.kind() != fendrel_base::text::format::cmark::NodeKind::Link)
    return std::nullopt;
  std::string label;
  plain(node.node().children, label);
  std::optional<std::pair<std::string, Chip>> chip = claim(label, node.node().attributes().url, root);
  if (!chip)
    return std::nullopt;
  MarkdownNode made(fendrel::SharedString::from_static("link-chip"));
  made.text = fendrel::SharedString(std::move(chip->first));
  made.data = fendrel_base::text::MarkdownPayload::of(std::move(chip->second));
  return made;
}

// Uses nothing but the immutable root, not the panel handle, as parsing may happen off the main
// thread.
std::optional<MarkdownNode> LinkChips::parse(const fendrel_base::text::MarkdownSyntaxNode& node,
                                             const fendrel_base::text::MarkdownParseContext&) const {
  return link_chips::chip_node(node, m_root);
}

// Builds the chip from the surrounding text's measures, so that it sits in the line like a word.
// The handlers it attaches run after this call has returned and therefore hold copies.
std::optional<fendrel_base::text::InlineElement> LinkChips::render_inline(
    const MarkdownNode& node, const fendrel_base::text::InlineRenderContext& cx, fendrel::Window& window,
    fendrel::App& app) const {
  // A node whose payload is not a Chip is declined rather than drawn half empty.
  const link_chips::Chip* chip = node.data.get<link_chips::Chip>();
  if (!chip)
    return std::nullopt;
  const tavrolith_ui::theme::Palette& palette = app.global<tavrolith_ui::theme::Palette>();
  // The chip is as tall as the font's ascent and descent and two pixels.
  const fendrel::SharedString x = fendrel::SharedString::from_static("x");
  const std::vector<fendrel::TextRun> runs = {fendrel::text_run_for(cx.text_style, x.size())};
  const fendrel::ShapedLine shaped = window.expect_text_system().shape_line(x, cx.font_size, runs, std::nullopt);
  const float ascent = shaped.layout->ascent.value();
  // The absolute value makes the sum below right whether the font reports its descent as negative
  // or positive.
  const float descent = std::abs(shaped.layout->descent.value());
  // Rounded down to whole pixels: ascent 12.3 and descent 3.4 give 17.7, so a height of 17. The
  // baseline then lies at 0.65 + 12.3 = 12.95 from the top, with the spare space split evenly
  // above and below.
  const float height = std::floor(ascent + descent + 2.0f);
  const float baseline = std::min((height - ascent - descent) * 0.5f + ascent, height);
  const float icon_side = std::round(cx.font_size.value() - 1.0f);

  const fendrel::Size<fendrel::Length> icon_size{fendrel::Length(fendrel::px(icon_side)),
                                                 fendrel::Length(fendrel::px(icon_side))};
  fendrel_component::icon::Icon icon =
      chip->file_name
          ? auto(kit::icon(kit::file_symbol(chip->file_name->view())))
                .size(icon_size)
                .text_color(kit::file_tint(chip->file_name->view(), palette))
          : auto(kit::icon(kit::Symbol::Link)).size(icon_size).text_color(palette.muted);

  fendrel::Div label = fendrel::div();
  // A flex item does not shrink below its content by default. The zero minimum and the shrink
  // factor let a long label give way inside the chip's widest size, where truncate cuts it.
  label.style().min_size.width = fendrel::Length(fendrel::px(0));
  label.style().flex_shrink = 1.0f;
  label = auto(std::move(label)).truncate().child(node.text);

  const fendrel::Hsla hover = palette_color(palette, 12);
  const fendrel::SharedString url = chip->url;
  // A weak handle, so a chip left in the element tree does not keep the panel alive.
  const fendrel::WeakEntity<Ai> weak = m_ai;
  fendrel::Div element = fendrel::div();
  {
    fendrel::StyleRefinement& s = element.style();
    s.display = fendrel::Display::Flex;
    s.flex_direction = fendrel::FlexDirection::Row;
    s.align_items = fendrel::AlignItems::Center;
    s.gap = fendrel::SizeRefinement<fendrel::DefiniteLength>{fendrel::DefiniteLength(fendrel::px(4)),
                                                             fendrel::DefiniteLength(fendrel::px(4))};
    s.size.height = fendrel::Length(fendrel::px(height));
    s.max_size.width = fendrel::Length(fendrel::px(k_max_chip_width));
    s.padding.left = fendrel::DefiniteLength(fendrel::px(6));
    s.padding.right = fendrel::DefiniteLength(fendrel::px(6));
    s.corner_radii = fendrel::CornersRefinement<fendrel::AbsoluteLength>::all(fendrel::px(6));
    s.background = fendrel::Fill(palette_color(palette, 6));
    s.mouse_cursor = fendrel::CursorStyle::PointingHand;
    // The text line is as tall as the chip, which keeps the label vertically centred and in step
    // with the baseline computed above.
    s.text.line_height = fendrel::DefiniteLength(fendrel::px(height));
    s.text.color = palette_color(palette, 9);
  }
  element = auto(std::move(element)).child(std::move(icon)).child(std::move(label));
  // The id uses the node's start in the source, which tells two chips of one text apart even when
  // they share label and target; a node without a range gets 0.
  auto chip_element = std::move(element)
                .id(fendrel::ElementId::named_integer(fendrel::SharedString::from_static("link-chip"),
                                                      node.range ? node.range->start : 0))
                .role(fendrel::A11yRole::Link)
                .aria_label(node.text)
                .hover([hover](fendrel::StyleBuilder b) {
                  b.style().background = fendrel::Fill(hover);
                  return b;
                })
                .tooltip([tip = fendrel::SharedString(messages::shown_target(url.view()))](fendrel::Window& w,
                                                                                           fendrel::App& a) {
                  return fendrel_component::tooltip::Tooltip(tip).build(w, a);
                })
                .on_click([url, weak](const fendrel::ClickEvent& event, fendrel::Window& w, fendrel::App& a) {
                  // The transcript's own link rule: a project file opens in
                  // the project, a web or mail address in the desktop's
                  // opener, anything else nowhere and without a word.
                  const fendrel::ClickEvent::Mouse* mouse = event.mouse();
                  const bool right = mouse && mouse->up.button == fendrel::MouseButton::Right;
                  // With the panel gone, the click falls through to the text view's general link
                  // handling.
                  if (const std::optional<fendrel::Entity<Ai>> panel = weak.upgrade()) {
                    panel->update(a, [&](Ai& ai, Ai::Cx& icx) { ai.click_link(url.view(), right, w, icx); });
                    return;
                  }
                  fendrel_base::text::handle_link_click(nullptr, url, event, w, a);
                });
  // The baseline goes along with the element so the text layout can line the label up with the
  // words around it.
  return fendrel_base::text::InlineElement{fendrel::px(baseline), fendrel::into_any_element(std::move(chip_element))};
}

}  // namespace desktop::ai
