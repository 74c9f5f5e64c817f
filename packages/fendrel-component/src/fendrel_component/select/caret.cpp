/*
 * Turns the size and optional colour set on a caret into a chevron icon; rendering consumes the
 * caret.
 */
#include "fendrel_component/select/caret.h"

namespace fendrel_component::select {

ComponentSize caret_icon_size(ComponentSize size) {
  switch (size.kind()) {
    case ComponentSize::Kind::XSmall:
      return ComponentSize::XSmall;
    case ComponentSize::Kind::Small:
      return ComponentSize::Small;
    case ComponentSize::Kind::Custom:
    case ComponentSize::Kind::Medium:
    case ComponentSize::Kind::Large:
      break;
  }
  return ComponentSize::Medium;
}

icon::Icon Caret::render(fendrel::Window&, fendrel::App&) && {
  icon::Icon chevron = icon::Icon(icon::IconName::ChevronDown).with_size(caret_icon_size(m_size));
  // The auto(...) makes a separate temporary, so the assignment does not move chevron onto itself.
  if (m_color)
    chevron = auto(std::move(chevron)).text_color(*m_color);
  return chevron;
}

}  // namespace fendrel_component::select
