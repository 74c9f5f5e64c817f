// The variable-height virtual list: shows a `ListState` by laying out and
// drawing only the items around its logical position, and scrolls it by
// wheel and touchpad, with a short glide for whole-line wheel steps.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>

#include "fendrel/app/app.h"
#include "fendrel/element/element.h"
#include "fendrel/elements/list_state.h"
#include "fendrel/platform/input_event.h"
#include "fendrel/style/style.h"
#include "fendrel/style/styled.h"
#include "fendrel/window/hitbox.h"

namespace fendrel {

// What the list's prepaint hands to its paint.
struct ListPrepaintState {
  Hitbox hitbox;
  LayoutItemsResponse layout;
};

// Built by the owning view every frame from its long-lived state; its size
// and padding come from its style alone (the items never size it).
//
// Threading: main-thread-only.
class List : public Styled<List> {
 public:
  using RenderItem = std::move_only_function<AnyElement(std::size_t, Window&, App&)>;
  using RequestLayoutState = NoState;
  using PrepaintState = ListPrepaintState;

  // Pixels per wheel line.
  static constexpr float k_line_height = 20;

  List(ListState state, RenderItem render_item) : m_state(std::move(state)), m_render_item(std::move(render_item)) {}
  List(List&&) noexcept = default;
  List& operator=(List&&) noexcept = default;

  StyleRefinement& style() { return m_style_refinement; }

  std::optional<ElementId> id() const { return std::nullopt; }
  std::pair<LayoutId, NoState> request_layout(const std::optional<GlobalElementId>& id, Window& window, App& app);
  ListPrepaintState prepaint(const std::optional<GlobalElementId>& id, Bounds<Pixels> bounds, NoState& state,
                             Window& window, App& app);
  void paint(const std::optional<GlobalElementId>& id, Bounds<Pixels> bounds, NoState& state,
             ListPrepaintState& prepaint, Window& window, App& app);

 private:
  StyleRefinement m_style_refinement;
  Style m_style;
  ListState m_state;
  RenderItem m_render_item;
};

// A list over `state` whose items `render_item(index, window, app)` makes.
inline List list(ListState state, List::RenderItem render_item) {
  return List(std::move(state), std::move(render_item));
}

// Schedules one glide step for the next frame when the state's glide is in
// flight and no step is scheduled yet.
void glide_list(const ListState& state, EntityId view, ListOffset at_layout, Pixels viewport_height, Window& window);

// Adds a wheel event's delta to the frame's accumulated one: per axis the sum
// when both have the same sign (of the float, so -0 counts as negative), else
// the event's; the event's delta whole when the kinds differ.
ScrollDelta coalesce_scroll_delta(const ScrollDelta& accumulated, const ScrollDelta& event);

}  // namespace fendrel
