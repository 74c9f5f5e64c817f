/*
 * Decides from one reading of the owner's geometry which touch elements a frame gets. The handles
 * receive the geometry callback itself and ask it again later, while the menu gets a fixed anchor
 * worked out by touch_menu_anchor.
 */
#include "fendrel_component/touch/overlay.h"

#include <algorithm>
#include <optional>

#include "fendrel/app/app.h"
#include "fendrel/window/window.h"

namespace fendrel_component::touch {

using namespace fendrel;

ElementId touch_overlay_id(SharedString name, EntityId owner) {
  return ElementId::named_integer(std::move(name), owner.as_u64());
}

std::optional<Bounds<Pixels>> touch_menu_anchor(const TouchSelectionGeometry& geometry) {
  std::optional<Bounds<Pixels>> anchor;
  if (geometry.start_visible && geometry.end_visible) {
    if (!caret_is_sound(geometry.start) || !caret_is_sound(geometry.end))
      return std::nullopt;
    anchor = geometry.start.union_with(geometry.end);
  } else if (geometry.start_visible) {
    if (!caret_is_sound(geometry.start))
      return std::nullopt;
    anchor = geometry.start;
  } else if (geometry.end_visible) {
    if (!caret_is_sound(geometry.end))
      return std::nullopt;
    anchor = geometry.end;
  } else {
    return std::nullopt;
  }
  // Both ends are compared even if one is hidden, so a range with a single visible end is widened
  // too. Carets spanning y = 100 to 140 give an anchor from 88 to 152.
  if (!carets_equal(geometry.start, geometry.end)) {
    anchor->origin.y = px(anchor->origin.y.value() - k_touch_anchor_margin);
    anchor->size.height = px(anchor->size.height.value() + 2 * k_touch_anchor_margin);
  }
  return anchor;
}

std::vector<AnyElement> TouchSelectionOverlay::into_elements(Window& window, App& app) && {
  std::vector<AnyElement> elements;
  if (!m_geometry)
    return elements;
  const std::optional<TouchSelectionGeometry> geometry = (*m_geometry)(window, app);
  if (!geometry)
    return elements;
  elements.reserve(2);
  if (m_on_drag)
    elements.push_back(into_any_element(SelectionHandles(m_geometry, m_on_drag, m_on_ui_bounds)));
  const std::optional<Bounds<Pixels>> anchor = touch_menu_anchor(*geometry);
  if (!anchor || !geometry->menu_visible || m_items.empty())
    return elements;
  // This is the last use of the id, entries and bounds callback, so they are moved; the handles
  // had to take a copy of the callback.
  elements.push_back(into_any_element(
      EditMenu(std::move(m_id), *anchor).items(std::move(m_items)).on_ui_bounds(std::move(m_on_ui_bounds))));
  return elements;
}

}  // namespace fendrel_component::touch
