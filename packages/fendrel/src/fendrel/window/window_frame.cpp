// What elements record into the frame being drawn: element state, layout
// nodes, hitboxes, deferred draws and listeners; and the positions in the
// frame's output that a failed attempt is cut back to.
#include <limits>

#include <fmt/format.h>

#include "fendrel/app/app.h"
#include "fendrel/app/drag.h"
#include "fendrel/text_system/window_text_system.h"
#include "fendrel/window/device_pixels.h"
#include "fendrel/window/window.h"

namespace fendrel {

std::uint64_t Window::push_element_id_key(const ElementId& id) {
  m_element_id_stack.push_back(&id);
  while (m_element_id_keys.size() < m_element_id_stack.size()) {
    const std::uint64_t prefix = m_element_id_keys.empty() ? GlobalIdInterner::k_empty_key : m_element_id_keys.back();
    m_element_id_keys.push_back(GlobalIdInterner::extend_key(prefix, *m_element_id_stack[m_element_id_keys.size()]));
  }
  return m_element_id_keys.back();
}

GlobalElementId Window::push_element_id(const ElementId& id) {
  const std::uint64_t key = push_element_id_key(id);
  return m_global_ids.intern(m_element_id_stack, key);
}

GlobalElementId Window::push_frame_element_id(const ElementId& id) {
  const std::uint64_t key = push_element_id_key(id);
  return m_global_ids.intern_borrowed(m_element_id_stack, key);
}

std::vector<ElementId> Window::element_id_stack() const {
  std::vector<ElementId> ids;
  ids.reserve(m_element_id_stack.size());
  for (const ElementId* id : m_element_id_stack)
    ids.push_back(*id);
  return ids;
}

void Window::set_element_id_stack(const std::vector<ElementId>& stack) {
  m_restored_element_ids = stack;
  m_element_id_stack.clear();
  for (const ElementId& id : m_restored_element_ids)
    m_element_id_stack.push_back(&id);
  m_element_id_keys.clear();
}

TamselLayoutEngine& Window::layout_engine() {
  if (!m_layout_engine)
    fatal("the window's layout engine is out for a layout computation");
  return *m_layout_engine;
}

LayoutId Window::request_layout(const Style& style, std::span<const LayoutId> children, App&) {
  return layout_engine().request_layout(style, rem_size(), m_scale_factor, children);
}

LayoutId Window::request_measured_layout(const Style& style, MeasureFn measure) {
  return layout_engine().request_measured_layout(style, rem_size(), m_scale_factor, std::move(measure));
}

void Window::compute_layout(LayoutId root, Size<AvailableSpace> available, App& app) {
  // The engine stays in the window: a measure function may lay out another
  // root while this one is computed, which the engine itself supports.
  layout_engine().compute_layout(root, available, m_scale_factor, *this, app);
}

Bounds<Pixels> Window::layout_bounds(LayoutId id) {
  Bounds<Pixels> bounds = layout_engine().layout_bounds(id, m_scale_factor);
  // Most elements are drawn at no offset, which snaps to zero at every
  // positive finite scale: its rounding is skipped.
  const Point<Pixels> offset = element_offset();
  const bool snaps_to_zero = offset.x.value() == 0 && offset.y.value() == 0 && m_scale_factor > 0 &&
                             m_scale_factor <= std::numeric_limits<float>::max();
  bounds.origin = bounds.origin + (snaps_to_zero ? Point<Pixels>{Pixels(0), Pixels(0)}
                                                 : device_pixels::snap_offset(offset, m_scale_factor));
  return bounds;
}

TextStyle Window::text_style() const {
  TextStyle style;
  for (const TextStyleRefinement& refinement : m_text_style_stack)
    style.refine(refinement);
  return style;
}

Bounds<Pixels> Window::content_mask() const {
  return m_content_mask_stack.empty() ? Bounds<Pixels>{{}, m_viewport_size} : m_content_mask_stack.back();
}

std::optional<ElementStateBox> Window::take_element_state(const ElementStateKey& key) {
  if (std::optional<ElementStateMap::Entry> entry = take_element_state_entry(key))
    return std::move(entry->box);
  return std::nullopt;
}

std::optional<ElementStateMap::Entry> Window::take_element_state_entry(ElementStateKey key) {
  // A key is in at most one of the two frames (taking it out of the last
  // frame is what puts it into this one), so the last frame, where a state
  // usually is, is asked first.
  std::optional<ElementStateMap::Entry> entry = m_rendered_frame.element_states.take(key);
  if (!entry)
    entry = m_next_frame.element_states.take(key);
  m_next_frame.accessed_element_states.push_back(std::move(key));
  return entry;
}

void Window::insert_element_state(ElementStateKey key, ElementStateBox box) {
  m_next_frame.element_states.put(std::move(key), std::move(box));
}

void Window::insert_element_state(ElementStateKey key, ElementStateBox box, std::uint64_t hash) {
  m_next_frame.element_states.put(std::move(key), std::move(box), hash);
}

Hitbox Window::insert_hitbox(Bounds<Pixels> bounds, HitboxMode mode) {
  Hitbox hitbox{HitboxId{m_next_hitbox_id++}, bounds, content_mask(), mode};
  m_next_frame.hitboxes.push_back(hitbox);
  return hitbox;
}

void Window::defer_draw(AnyElement element, Point<Pixels> offset, std::uint32_t priority,
                        std::optional<Bounds<Pixels>> content_mask) {
  const EntityId view = expect_current_view();
  std::optional<DispatchNodeId> parent = m_next_frame.dispatch_tree.active_node();
  if (!parent)
    fatal("a draw is deferred while no dispatch node is open");
  m_next_frame.deferred_draws.push_back(DeferredDraw{
      .current_view = view,
      .priority = priority,
      .parent_node = *parent,
      .element_id_stack = element_id_stack(),
      .text_style_stack = m_text_style_stack,
      .rem_size = rem_size(),
      .content_mask = content_mask,
      .element = std::move(element),
      .absolute_offset = offset,
  });
}

PrepaintIndex Window::prepaint_index() const {
  return {m_next_frame.hitboxes.size(),
          m_next_frame.deferred_draws.size(),
          m_next_frame.dispatch_tree.len(),
          m_next_frame.accessed_element_states.size(),
          m_tooltip_requests.size(),
          m_text_system ? m_text_system->line_layout_cache().layout_mark() : LineLayoutMark{}};
}

PaintIndex Window::paint_index() const {
  return {m_next_frame.scene.paint_operations().size(),
          m_next_frame.mouse_listeners.size(),
          m_next_frame.input_handlers.size(),
          m_next_frame.cursor_styles.size(),
          m_next_frame.accessed_element_states.size(),
          m_next_frame.tab_stops.operations().size(),
          m_text_system ? m_text_system->line_layout_cache().layout_mark() : LineLayoutMark{}};
}

void Window::truncate_prepaint(const PrepaintIndex& index) {
  Frame& frame = m_next_frame;
  if (frame.hitboxes.size() > index.hitboxes)
    frame.hitboxes.resize(index.hitboxes);
  if (frame.deferred_draws.size() > index.deferred_draws)
    frame.deferred_draws.erase(frame.deferred_draws.begin() + static_cast<std::ptrdiff_t>(index.deferred_draws),
                               frame.deferred_draws.end());
  if (frame.dispatch_tree.len() > index.dispatch_nodes)
    frame.dispatch_tree.truncate(index.dispatch_nodes);
  if (frame.accessed_element_states.size() > index.accessed_element_states)
    frame.accessed_element_states.erase(
        frame.accessed_element_states.begin() + static_cast<std::ptrdiff_t>(index.accessed_element_states),
        frame.accessed_element_states.end());
  // A failed attempt's tooltips and shaped lines would otherwise be kept as
  // this frame's, for a cached view to replay in the next one.
  if (m_tooltip_requests.size() > index.tooltip_requests)
    m_tooltip_requests.erase(m_tooltip_requests.begin() + static_cast<std::ptrdiff_t>(index.tooltip_requests),
                             m_tooltip_requests.end());
  if (m_text_system)
    m_text_system->line_layout_cache().truncate_layouts(index.line_layouts);
}

void Window::on_modifiers_changed(std::function<void(const ModifiersChangedEvent&, Window&, App&)> f) {
  m_next_frame.dispatch_tree.on_modifiers_changed(
      std::make_shared<const std::function<void(const ModifiersChangedEvent&, Window&, App&)>>(std::move(f)));
}

void Window::dispatch_mouse_event_erased(TypeId type, const void* event, App& app) {
  // The hit test follows every mouse event; the cursor only a changed one.
  HitTestResult hit = m_rendered_frame.hit_test(m_mouse_position);
  if (hit != m_mouse_hit_test) {
    m_mouse_hit_test = std::move(hit);
    if (*m_hovered)
      app.platform()->set_cursor_style(m_rendered_frame.cursor_style(m_mouse_hit_test, m_captured_hitbox).value_or(CursorStyle::Arrow));
  }
  app.set_propagate_event(true);
  std::vector<std::optional<MouseListener>>& listeners = m_rendered_frame.mouse_listeners;
  // Listeners are taken out while they run, so that one may register or
  // draw; each goes back into its slot afterwards. A listener that draws
  // replaces the frame whose listeners the event was going to: the event
  // ends there, and the listener, whose frame is gone, is dropped rather
  // than put into the new frame's slot.
  const std::uint64_t frame = m_frames_drawn;
  auto same_frame = [&] { return m_frames_drawn == frame; };
  auto call = [&](std::size_t index, DispatchPhase phase) {
    if (index >= m_rendered_frame.mouse_listeners.size() || !m_rendered_frame.mouse_listeners[index])
      fatal(fmt::format("mouse listener slot {} is empty", index));
    if (!m_rendered_frame.mouse_listeners[index]->listens_to(type))
      return;
    MouseListener listener = std::move(*m_rendered_frame.mouse_listeners[index]);
    m_rendered_frame.mouse_listeners[index].reset();
    listener(type, event, phase, *this, app);
    if (same_frame() && index < m_rendered_frame.mouse_listeners.size())
      m_rendered_frame.mouse_listeners[index] = std::move(listener);
  };
  const std::size_t count = listeners.size();
  for (std::size_t i = 0; i < count && app.propagate_event() && same_frame(); ++i)
    call(i, DispatchPhase::Capture);
  for (std::size_t i = count; i-- > 0 && app.propagate_event() && same_frame();)
    call(i, DispatchPhase::Bubble);
  if (app.has_active_drag()) {
    if (type == TypeId::of<MouseMoveEvent>()) {
      // The preview follows the pointer.
      refresh();
    } else if (type == TypeId::of<MouseUpEvent>()) {
      static_cast<void>(app.take_active_drag());
      refresh();
    }
  }
  if (type == TypeId::of<MouseUpEvent>())
    m_captured_hitbox.reset();
}

}  // namespace fendrel
