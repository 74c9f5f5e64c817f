#include "fendrel_base/toast/toast_stack.h"

#include <algorithm>
#include <utility>

#include "fendrel_base/element_ext/element_ext.h"
#include "fendrel_base/motion/spring.h"
#include "fendrel/app/app.h"
#include "fendrel/elements/canvas.h"
#include "fendrel/window/window.h"

namespace fendrel_base::toast {

using namespace fendrel;

// ---------------------------------------------------------------------------
// State

ToastStackState::ToastStackState()
    : m_heights(std::make_shared<CheckedCell<std::unordered_map<ElementId, Pixels>>>()),
      m_width(std::make_shared<CheckedCell<Pixels>>()),
      m_hovered(std::make_shared<CheckedCell<bool>>(false)),
      m_focused(std::make_shared<CheckedCell<bool>>(false)) {}

std::optional<Pixels> ToastStackState::measured_height(const ElementId& key) const {
  auto heights = m_heights->borrow();
  auto it = heights->find(key);
  if (it == heights->end())
    return std::nullopt;
  return it->second;
}

bool ToastStackState::set_measured_height(const ElementId& key, Pixels height) {
  auto heights = m_heights->borrow_mut();
  auto [it, inserted] = heights->try_emplace(key, height);
  if (inserted)
    return true;
  if (it->second == height)
    return false;
  it->second = height;
  return true;
}

void ToastStackState::retain_measurements(std::span<const ElementId> keys) {
  auto heights = m_heights->borrow_mut();
  std::erase_if(*heights, [&](const auto& entry) { return std::find(keys.begin(), keys.end(), entry.first) == keys.end(); });
}

// ---------------------------------------------------------------------------
// Geometry

bool toast_anchor_at_bottom(AnchorCorner anchor) {
  switch (anchor) {
    case AnchorCorner::BottomLeft:
    case AnchorCorner::BottomRight:
    case AnchorCorner::BottomCenter:
      return true;
    case AnchorCorner::TopLeft:
    case AnchorCorner::TopRight:
    case AnchorCorner::TopCenter:
    case AnchorCorner::LeftCenter:
    case AnchorCorner::RightCenter:
      return false;
  }
  std::unreachable();
}

ToastStackGeometry toast_stack_geometry(std::span<const Pixels> heights, Pixels width, AnchorCorner anchor,
                                        const ToastStackMetrics& metrics) {
  ToastStackGeometry geometry;
  const std::size_t n = heights.size();
  if (n == 0)
    return geometry;
  const int max_visible = std::max(metrics.max_visible, 1);
  const Pixels step = metrics.collapsed_step;
  const Pixels gap = metrics.expanded_gap;
  const auto depth_of = [n](std::size_t i) { return static_cast<float>(n - 1 - i); };

  Pixels sum;
  for (Pixels h : heights)
    sum += h;
  geometry.expanded_height = gap * depth_of(0) + sum;
  // The newest peeks out by every older step; an older, taller toast can
  // reach further still.
  Pixels collapsed = step * depth_of(0) + heights[n - 1];
  for (std::size_t i = 0; i < n; ++i)
    collapsed = std::max(collapsed, step * depth_of(i) + heights[i]);
  geometry.collapsed_height = collapsed;

  const bool bottom = toast_anchor_at_bottom(anchor);
  geometry.expanded.resize(n);
  geometry.collapsed.resize(n);
  // The heights of the toasts newer than the one at hand, walking from the
  // newest to the oldest.
  Pixels newer;
  for (std::size_t i = n; i-- > 0;) {
    const float depth = depth_of(i);
    const Pixels h = heights[i];
    const Pixels expanded_offset = bottom ? geometry.expanded_height - newer - gap * depth - h : newer + gap * depth;
    const Pixels collapsed_offset = bottom ? collapsed - h - step * depth : step * depth;
    const std::size_t level = std::min<std::size_t>(n - 1 - i, static_cast<std::size_t>(max_visible - 1));
    const Pixels inset = width * (static_cast<float>(level) * metrics.scale_step * 0.5f);
    const bool shows = n - 1 - i < static_cast<std::size_t>(max_visible);
    geometry.expanded[i] = {expanded_offset, Pixels(0), 1.0f};
    geometry.collapsed[i] = {collapsed_offset, inset, shows ? 1.0f : 0.0f};
    newer += h;
  }
  return geometry;
}

// ---------------------------------------------------------------------------
// Rendering

ToastStack::ToastStack(ElementId id, ToastStackState state) : m_id(std::move(id)), m_state(std::move(state)) {}

ToastStack& ToastStack::operator=(ToastStack&& other) noexcept {
  if (this == &other)
    return *this;
  m_id = std::move(other.m_id);
  m_state = std::move(other.m_state);
  m_style = std::move(other.m_style);
  m_items = std::move(other.m_items);
  m_focus_handle = std::move(other.m_focus_handle);
  m_motion_duration = other.m_motion_duration;
  m_metrics = other.m_metrics;
  m_anchor = other.m_anchor;
  return *this;
}

namespace {

// Whether `point` lies in `region`, its left and top edges in and its right
// and bottom edges out.
bool region_contains(const Bounds<Pixels>& region, Point<Pixels> point) {
  return point.x >= region.origin.x && point.y >= region.origin.y &&
         point.x < region.origin.x + region.size.width && point.y < region.origin.y + region.size.height;
}

// Stores the pointer's place into `hovered` at every move of the frame, and
// clears it when the pointer leaves the window (which no move reports).
void listen_for_hover(ToastStackState state, Bounds<Pixels> region, Window& window) {
  window.on_any_mouse_event([state, region](TypeId type, const void* event, DispatchPhase phase, Window&,
                                            App& app) mutable {
    if (phase != DispatchPhase::Capture)
      return;
    std::optional<bool> inside;
    if (type == TypeId::of<MouseMoveEvent>())
      inside = region_contains(region, static_cast<const MouseMoveEvent*>(event)->position);
    else if (type == TypeId::of<MouseExitEvent>())
      inside = false;
    if (inside && state.set_hovered(*inside))
      app.refresh_windows();
  });
}

}  // namespace

Stateful<Div> ToastStack::render(Window& window, App& app) && {
  // 1. Focus inside the stack, or the pointer over it, spreads it out.
  const bool focused = m_focus_handle && window.contains_focused(m_focus_handle->id(), app);
  m_state.set_focused(focused);
  const ToastStackLayout layout =
      m_state.hovered() || focused ? ToastStackLayout::Expanded : ToastStackLayout::Collapsed;

  // A key given twice keeps only its newest toast, as the queue keeps one
  // toast per id: two toasts on one set of springs would pull them apart
  // every frame.
  for (std::size_t i = m_items.size(); i-- > 0;) {
    const auto newer = std::find_if(m_items.begin() + static_cast<std::ptrdiff_t>(i) + 1, m_items.end(),
                                    [&](const auto& item) { return item.first == m_items[i].first; });
    if (newer != m_items.end())
      m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(i));
  }

  // 2. Measurements of toasts that are gone are dropped; a toast not yet
  // measured counts as 0 high for this frame.
  std::vector<ElementId> keys;
  keys.reserve(m_items.size());
  for (const auto& item : m_items)
    keys.push_back(item.first);
  m_state.retain_measurements(keys);
  std::vector<Pixels> heights;
  heights.reserve(keys.size());
  for (const ElementId& key : keys)
    heights.push_back(m_state.measured_height(key).value_or(Pixels(0)));

  // 3 and 4. Both layouts, for every toast, shown or not.
  const ToastStackGeometry geometry = toast_stack_geometry(heights, m_state.width(), m_anchor, m_metrics);

  // 5. The stack's own height.
  const motion::SpringMotion moves{m_motion_duration, 1.0f, 0.1f, true};
  const motion::SpringMotion fades{m_motion_duration, 1.0f, 0.001f, true};
  const Pixels height = motion::spring(motion::MotionKey(m_id, SharedString::from_static("height")), moves, window,
                                       app, geometry.height(layout));

  // 7. The container, with the canvas that measures the width and watches
  // the pointer first.
  Stateful<Div> base = div().id(m_id);
  base.style().position = Position::Relative;
  base.style().size.height = Length(height);
  if (m_focus_handle)
    std::move(base).track_focus(*m_focus_handle);

  const bool expanded = layout == ToastStackLayout::Expanded;
  const bool bottom = toast_anchor_at_bottom(m_anchor);
  const Pixels collapsed_height = geometry.collapsed_height;
  // 8. The width is measured here for the next frame's insets; the hover
  // region is the whole stack while spread out, and only the fan's extent
  // while collapsed, so that the space a collapsing stack is leaving does
  // not hold it open.
  auto probe = canvas([](Bounds<Pixels>, Window&, App&) {},
                      [state = m_state, expanded, bottom, collapsed_height, height](
                          Bounds<Pixels> bounds, NoState&, Window& window, App& app) mutable {
                        if (state.set_width(bounds.size.width))
                          app.refresh_windows();
                        Bounds<Pixels> region = bounds;
                        if (!expanded) {
                          region.size.height = collapsed_height;
                          if (bottom)
                            region.origin.y = bounds.origin.y + height - collapsed_height;
                        }
                        listen_for_hover(state, region, window);
                      })
                   .position(Position::Absolute)
                   .size(Size<Length>{Length(relative(1)), Length(relative(1))});
  base.push_child(into_any_element(std::move(probe)));

  // 6. One wrapper per toast, oldest first, so that the newest is painted
  // on top.
  for (std::size_t i = 0; i < m_items.size(); ++i) {
    ElementId& key = m_items[i].first;
    const ToastTarget& target = geometry.target(i, layout);
    const Pixels offset =
        motion::spring(motion::MotionKey(key, SharedString::from_static("offset")), moves, window, app, target.offset);
    const Pixels inset =
        motion::spring(motion::MotionKey(key, SharedString::from_static("inset")), moves, window, app, target.inset);
    const float opacity = motion::spring(motion::MotionKey(key, SharedString::from_static("visibility")), fades,
                                         window, app, target.opacity);

    Stateful<Div> wrapper = div().id(key);
    StyleRefinement& style = wrapper.style();
    style.position = Position::Absolute;
    style.inset.top = Length(offset);
    style.inset.left = Length(inset);
    style.inset.right = Length(inset);
    style.opacity = opacity;
    if (target.opacity == 0.0f)
      style.visibility = Visibility::Hidden;
    wrapper.push_child(std::move(m_items[i].second));
    wrapper = element_ext::on_prepaint(
        std::move(wrapper), [state = m_state, key = std::move(key)](Bounds<Pixels> bounds, Window&, App& app) mutable {
          if (state.set_measured_height(key, bounds.size.height))
            app.refresh_windows();
        });
    base.push_child(into_any_element(std::move(wrapper)));
  }

  base.style().refine(m_style);
  return base;
}

}  // namespace fendrel_base::toast
