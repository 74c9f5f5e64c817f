// The erased element's root entry and the empty element.
#include "fendrel/element/element.h"

namespace fendrel {

// Lays the element out as a root before prepainting it under the absolute offset, since prepaint
// needs a requested layout and reads its bounds; the empty element just requests a childless
// display-none node.
void AnyElement::prepaint_as_root(Point<Pixels> origin, Size<AvailableSpace> available, Window& window, App& app) {
  static_cast<void>(layout_as_root(available, window, app));
  window.with_absolute_element_offset(origin, [&] { prepaint(window, app); });
}

std::pair<LayoutId, NoState> Empty::request_layout(const std::optional<GlobalElementId>&, Window& window, App& app) {
  Style style;
  style.display = Display::None;
  return {window.request_layout(std::move(style), {}, app), NoState{}};
}

}  // namespace fendrel
