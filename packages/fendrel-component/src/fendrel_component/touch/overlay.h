// The one way a text owner shows touch selection: it builds an overlay in
// every render, gives it its geometry callback (and, for handles, its drag
// callback and for the menu its entries) and adds the overlay's elements to
// its tree. The overlay keeps nothing between frames; whatever persists (the
// selection, the dragged edge, whether the menu is open) lives in the owner
// and is read again through the geometry callback.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "fendrel/element/any_element.h"
#include "fendrel/entity/entity_id.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/window/element_id.h"
#include "fendrel_component/touch/edit_menu.h"
#include "fendrel_component/touch/geometry.h"
#include "fendrel_component/touch/handles.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace fendrel_component::touch {

// How far a range's menu anchor reaches above and below its carets, so that
// the menu keeps clear of the selected lines.
inline constexpr float k_touch_anchor_margin = 12;

// The id of an owner's menu that several owners may show at once: its name
// together with the owner's entity.
fendrel::ElementId touch_overlay_id(fendrel::SharedString name, fendrel::EntityId owner);

// The rectangle the edit menu is placed against for `geometry`: both
// visible ends together, one visible end alone, grown by the 12 px margins
// above and below for a range (not for a collapsed caret); none when no end
// is visible or a caret it would use is not sound.
std::optional<fendrel::Bounds<fendrel::Pixels>> touch_menu_anchor(const TouchSelectionGeometry& geometry);

// A value, consumed by `into_elements`. Threading: main-thread-only; lives
// for one render.
class TouchSelectionOverlay {
 public:
  // No entries, no drag callback (so no handles), no bounds callback.
  TouchSelectionOverlay(fendrel::ElementId id, GeometryFn geometry)
      : TouchSelectionOverlay(std::move(id), std::make_shared<const GeometryFn>(std::move(geometry))) {}
  TouchSelectionOverlay(fendrel::ElementId id, GeometryCallback geometry)
      : m_id(std::move(id)), m_geometry(std::move(geometry)) {}
  TouchSelectionOverlay(TouchSelectionOverlay&&) noexcept = default;
  TouchSelectionOverlay& operator=(TouchSelectionOverlay&&) noexcept = default;

  // Appends the menu's entries, in order.
  TouchSelectionOverlay&& items(std::vector<EditMenuItem> items) && {
    for (EditMenuItem& item : items)
      m_items.push_back(std::move(item));
    return std::move(*this);
  }
  // Shows handles, whose drags go to `on_drag` (replacing an earlier one).
  TouchSelectionOverlay&& handles(DragFn on_drag) && {
    m_on_drag = std::make_shared<const DragFn>(std::move(on_drag));
    return std::move(*this);
  }
  // Told each handle's hit area and the menu's box as they are drawn
  // (replacing an earlier one).
  TouchSelectionOverlay&& on_ui_bounds(UiBoundsFn on_ui_bounds) && {
    m_on_ui_bounds = std::make_shared<const UiBoundsFn>(std::move(on_ui_bounds));
    return std::move(*this);
  }

  const std::vector<EditMenuItem>& item_list() const { return m_items; }

  // At most two elements, in this order: the handles (with a drag callback),
  // then the menu (when the owner reports it open, an anchor exists and
  // there are entries), so that the menu is drawn above the handles. Empty
  // when the owner answers no geometry.
  std::vector<fendrel::AnyElement> into_elements(fendrel::Window& window, fendrel::App& app) &&;

 private:
  std::vector<EditMenuItem> m_items;
  fendrel::ElementId m_id;
  GeometryCallback m_geometry;
  DragCallback m_on_drag;
  UiBoundsCallback m_on_ui_bounds;
};

}  // namespace fendrel_component::touch
