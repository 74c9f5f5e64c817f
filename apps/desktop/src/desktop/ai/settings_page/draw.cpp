// The small drawing pieces of the agent settings page's sections.
#include "desktop/ai/settings_page/draw.h"


#include "base/text.h"

namespace desktop::ai::settings_page::draw {

using fendrel::AbsoluteLength;
using fendrel::DefiniteLength;
using fendrel::Length;
using fendrel::px;
using tavrolith_ui::theme::Palette;

fendrel::ElementId named(std::string id) { return fendrel::ElementId::name(fendrel::SharedString(std::move(id))); }

fendrel::Div tagged(fendrel::Div element, std::string id, fendrel::A11yRole role, std::string label) {
  fendrel::AriaProperties aria;
  aria.author_id = fendrel::SharedString(id);
  aria.label = fendrel::SharedString(std::move(label));
  return std::move(element).id(named(std::move(id))).role(role).aria(std::move(aria));
}

fendrel::Div stack(fendrel::FlexDirection direction, float gap) {
  fendrel::Div out = fendrel::div();
  fendrel::StyleRefinement& s = out.style();
  s.display = fendrel::Display::Flex;
  s.flex_direction = direction;
  s.gap = fendrel::SizeRefinement<DefiniteLength>{DefiniteLength(px(gap)), DefiniteLength(px(gap))};
  if (direction == fendrel::FlexDirection::Row)
    s.align_items = fendrel::AlignItems::Center;
  return out;
}

fendrel::Div words(std::string text, float size, std::optional<fendrel::Hsla> color, bool cut) {
  fendrel::Div line = fendrel::div();
  line.style().text.font_size = AbsoluteLength(px(size));
  if (color)
    line.style().text.color = *color;
  if (cut) {
    line.style().min_size.width = Length(px(0));
    line = auto(std::move(line)).truncate();
  }
  return std::move(line).child(fendrel::SharedString(std::move(text)));
}

tavrolith_ui::components::Icon mark(tavrolith_ui::components::Symbol symbol, float size, fendrel::Hsla color) {
  tavrolith_ui::components::Icon icon = tavrolith_ui::components::icon(symbol);
  icon.style().size = fendrel::SizeRefinement<Length>{Length(px(size)), Length(px(size))};
  icon.style().flex_shrink = 0.0f;
  return auto(std::move(icon)).text_color(color);
}

void pad(fendrel::StyleRefinement& s, float vertical, float horizontal) {
  s.padding = fendrel::EdgesRefinement<DefiniteLength>{DefiniteLength(px(vertical)), DefiniteLength(px(horizontal)),
                                                       DefiniteLength(px(vertical)), DefiniteLength(px(horizontal))};
}

fendrel::Div value_row(std::string label, std::string value, const Palette& palette) {
  fendrel::Div line = stack(fendrel::FlexDirection::Row, 12);
  pad(line.style(), 10, 12);
  line.style().text.font_size = AbsoluteLength(px(13));
  fendrel::Div left = words(std::move(label), 13, palette.text);
  left.style().flex_shrink = 0.0f;
  fendrel::Div right = words(one_line(value), 13, palette.muted, true);
  right.style().flex_grow = 1.0f;
  right.style().text.text_align = fendrel::TextAlign::Right;
  return std::move(line).child(std::move(left)).child(std::move(right));
}

fendrel::Div group(std::string title, std::optional<std::string> note, std::vector<fendrel::AnyElement> children,
                   const Palette& palette) {
  fendrel::Div box = stack(fendrel::FlexDirection::Column, 0);
  {
    fendrel::StyleRefinement& s = box.style();
    s.border_widths = fendrel::EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(1)));
    s.border_color = palette.border;
    s.corner_radii = fendrel::CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(8)));
    s.background = fendrel::Fill(palette.card);
    s.overflow.x = fendrel::Overflow::Hidden;
  }
  bool first = true;
  for (fendrel::AnyElement& child : children) {
    fendrel::Div cell = fendrel::div();
    if (!first) {
      cell.style().border_widths.top = AbsoluteLength(px(1));
      cell.style().border_color = palette.divider;
    }
    first = false;
    box = auto(std::move(box)).child(std::move(cell).child(std::move(child)));
  }
  fendrel::Div out = stack(fendrel::FlexDirection::Column, 8);
  fendrel::Div heading = words(std::move(title), 13, palette.text);
  heading.style().text.font_weight = fendrel::FontWeight{500};
  out = auto(std::move(out)).child(std::move(heading)).child(std::move(box));
  if (note)
    out = auto(std::move(out)).child(words(std::move(*note), 12, palette.muted));
  return out;
}

fendrel::Div note_row(std::string text, const Palette& palette) {
  fendrel::Div line = words(std::move(text), 13, palette.muted);
  pad(line.style(), 10, 12);
  return line;
}

std::string one_line(std::string_view text) {
  std::string out = base::unicode::lossy(text);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      c = ' ';
  return out;
}

}  // namespace desktop::ai::settings_page::draw
