// The small drawing pieces of the agent settings page's sections.
#include "desktop/ai/settings_page/draw.h"


#include "base/text.h"

namespace desktop::ai::settings_page::draw {

using fendrel::AbsoluteLength;
using fendrel::DefiniteLength;
using fendrel::Length;
using fendrel::px;
using tavrolith_ui::theme::Palette;

// Makes the text lines, flex stacks, icons and element ids that the page's sections are drawn
// with. The helpers keep no state: those that make an element return it by value for the caller to
// move into a parent, while pad writes into the caller's style.
fendrel::ElementId named(std::string id) { return fendrel::ElementId::name(fendrel::SharedString(std::move(id))); }

fendrel::Div tagged(fendrel::Div element, std::string id, fendrel::A11yRole role, std::string label) {
  fendrel::AriaProperties aria;
  // The id is copied here and moved only in the return below, so the author id and the element id
  // hold the same text.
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
  // Only rows centre their children across the stack; a caller that wants another alignment sets
  // it afterwards, as the page's header does.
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
    // Inside a flex row the line could otherwise not become narrower than its text, and there
    // would be nothing to truncate.
    line.style().min_size.width = Length(px(0));
    line = auto(std::move(line)).truncate();
  }
  return std::move(line).child(fendrel::SharedString(std::move(text)));
}

tavrolith_ui::components::Icon mark(tavrolith_ui::components::Symbol symbol, float size, fendrel::Hsla color) {
  tavrolith_ui::components::Icon icon = tavrolith_ui::components::icon(symbol);
  icon.style().size = fendrel::SizeRefinement<Length>{Length(px(size)), Length(px(size))};
  // Keeps the icon square when the text beside it is short of room.
  icon.style().flex_shrink = 0.0f;
  return auto(std::move(icon)).text_color(color);
}

void pad(fendrel::StyleRefinement& s, float vertical, float horizontal) {
  s.padding = fendrel::EdgesRefinement<DefiniteLength>{DefiniteLength(px(vertical)), DefiniteLength(px(horizontal)),
                                                       DefiniteLength(px(vertical)), DefiniteLength(px(horizontal))};
}

std::string one_line(std::string_view text) {
  std::string out = base::unicode::lossy(text);
  // Each control byte becomes its own space, so "a\r\nb" turns into "a", two spaces and "b". The
  // cast matters where char is signed: the bytes of a multi-byte UTF-8 character would be negative
  // there, pass as below 0x20 and be blanked.
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      c = ' ';
  return out;
}

}  // namespace desktop::ai::settings_page::draw
