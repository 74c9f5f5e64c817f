// The pointer side of input: the entry of every platform input, the mouse,
// wheel and file-drop paths, the hover test, deferred callbacks, and the
// overlay that a frame draws above everything (the drag preview or a
// tooltip).
#include <algorithm>
#include <utility>

#include "fendrel/app/app.h"
#include "fendrel/app/drag.h"
#include "fendrel/element/element.h"
#include "fendrel/util/log.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel/window/window_log.h"

namespace fendrel {

namespace {


// The preview of files dragged in from another program: nothing is drawn
// under the pointer, the program's own drag image shows them.
struct ExternalPathsView {
  ExternalPaths paths;
  Empty render(Window&, Context<ExternalPathsView>&) { return {}; }
};

template <class E>
void note_pointer(Window& window, const E& event, Point<Pixels>& position, Modifiers& modifiers) {
  static_cast<void>(window);
  position = event.position;
  modifiers = event.modifiers;
}

}  // namespace

DispatchEventResult Window::dispatch_event(PlatformInput input, App& app) {
  const std::uint64_t invalidations = m_invalidator.invalidation_count();
  // The modality decides whether hover shows; a change redraws once.
  std::optional<InputModality> modality;
  switch (input.kind()) {
    case PlatformInputKind::KeyDown: modality = InputModality::Keyboard; break;
    case PlatformInputKind::MouseDown:
    case PlatformInputKind::MouseMove: modality = InputModality::Mouse; break;
    case PlatformInputKind::Touch: modality = InputModality::Touch; break;
    default: break;
  }
  if (modality && *modality != m_last_input_modality) {
    m_last_input_modality = *modality;
    refresh();
  }
  app.set_propagate_event(true);
  m_default_prevented = false;

  std::visit(
      [&](auto& event) {
        using E = std::remove_cvref_t<decltype(event)>;
        if constexpr (std::is_same_v<E, KeyDownEvent> || std::is_same_v<E, KeyUpEvent>) {
          dispatch_key_event(TypeId::of<E>(), &event, app);
        } else if constexpr (std::is_same_v<E, ModifiersChangedEvent>) {
          m_modifiers = event.modifiers;
          m_capslock = event.capslock;
          dispatch_key_event(TypeId::of<E>(), &event, app);
        } else if constexpr (std::is_same_v<E, MouseDownEvent> || std::is_same_v<E, MouseUpEvent> ||
                             std::is_same_v<E, ScrollWheelEvent> || std::is_same_v<E, PinchEvent>) {
          note_pointer(*this, event, m_mouse_position, m_modifiers);
          dispatch_mouse_event(event, app);
        } else if constexpr (std::is_same_v<E, MouseMoveEvent>) {
          note_pointer(*this, event, m_mouse_position, m_modifiers);
          dispatch_mouse_event(event, app);
          drag_out_of_window(event, app);
        } else if constexpr (std::is_same_v<E, MouseExitEvent>) {
          m_modifiers = event.modifiers;
          dispatch_mouse_event(event, app);
        } else if constexpr (std::is_same_v<E, MousePressureEvent>) {
          dispatch_mouse_event(event, app);
        } else if constexpr (std::is_same_v<E, LongPressEvent>) {
          m_mouse_position = event.phase == TouchPhase::Started ? event.origin : event.position;
          if (event.phase == TouchPhase::Started)
            m_long_press_owner.reset();
          dispatch_mouse_event(event, app);
          if (event.phase == TouchPhase::Ended || event.phase == TouchPhase::Cancelled ||
              (event.phase == TouchPhase::Started && !m_default_prevented))
            m_long_press_owner.reset();
        } else if constexpr (std::is_same_v<E, TouchDragEvent>) {
          m_mouse_position = event.origin;
          dispatch_mouse_event(event, app);
        } else if constexpr (std::is_same_v<E, FileDropEvent>) {
          dispatch_file_drop(event, app);
        } else {
          // Raw touches: the Linux shells deliver none; simulated input and
          // other back ends feed the gesture recogniser.
          dispatch_touch(std::move(event), app);
        }
      },
      input.event());

  if (m_invalidator.invalidation_count() > invalidations)
    m_input_rate_tracker->borrow_mut()->record_input(app.foreground_executor().now());
  return DispatchEventResult{app.propagate_event(), m_default_prevented};
}

void Window::dispatch_file_drop(FileDropEvent& event, App& app) {
  auto as_left_move = [&](Point<Pixels> position) {
    MouseMoveEvent move{position, MouseButton::Left, Modifiers{}};
    dispatch_mouse_event(move, app);
    drag_out_of_window(move, app);
  };
  std::visit(
      [&](auto& phase) {
        using P = std::remove_cvref_t<decltype(phase)>;
        if constexpr (std::is_same_v<P, FileDropEvent::Entered>) {
          m_mouse_position = phase.position;
          // A drag of ours that left for another program and came back goes
          // on as it was; otherwise the files start a drag of their own.
          if (!app.restore_platform_drag(window_id()) && !app.has_active_drag()) {
            auto paths = std::make_shared<ExternalPaths>(phase.paths);
            Entity<ExternalPathsView> preview =
                app.new_entity<ExternalPathsView>([&](Context<ExternalPathsView>&) { return ExternalPathsView{*paths}; });
            app.set_active_drag(AnyDrag{AnyView(preview), AnyDragValue::of(std::move(paths)), phase.position,
                                        std::nullopt, nullptr});
          }
          as_left_move(phase.position);
        } else if constexpr (std::is_same_v<P, FileDropEvent::Pending>) {
          m_mouse_position = phase.position;
          as_left_move(phase.position);
        } else if constexpr (std::is_same_v<P, FileDropEvent::Submit>) {
          m_mouse_position = phase.position;
          // A drop brings the application to the front; the Linux shells
          // raise only windows, so the window under the drop is raised too.
          app.platform()->activate(true);
          m_platform_window->activate();
          dispatch_mouse_event(MouseUpEvent{phase.position, MouseButton::Left, 1, Modifiers{}}, app);
        } else if constexpr (std::is_same_v<P, FileDropEvent::Exited>) {
          // A drag that came back goes back to the platform, which still
          // carries it; files from elsewhere end their drag here.
          if (!app.hand_restored_drag_to_platform(window_id()))
            static_cast<void>(app.take_active_drag());
          refresh();
          dispatch_mouse_event(event, app);
        } else {
          static_cast<void>(app.end_platform_drag(window_id()));
          refresh();
          dispatch_mouse_event(event, app);
        }
      },
      event.phase);
}

void Window::drag_out_of_window(const MouseMoveEvent& event, App& app) {
  if (event.pressed_button != MouseButton::Left)
    return;
  const Point<Pixels> p = event.position;
  const bool outside = p.x.value() < 0 || p.y.value() < 0 || p.x.value() >= m_viewport_size.width.value() ||
                       p.y.value() >= m_viewport_size.height.value();
  if (!outside || !m_platform_window->can_start_external_drag())
    return;
  AnyDrag* drag = app.active_drag();
  if (drag == nullptr || !drag->platform_payload)
    return;
  auto build = std::exchange(drag->platform_payload, nullptr);
  std::optional<ExternalPaths> payload = build(*this, app);
  if (!payload)
    return;
  // The platform carries the drag on; the application keeps it, for when it
  // comes back as files entering.
  if (m_platform_window->start_external_drag(*payload) && app.hand_active_drag_to_platform(window_id()))
    refresh();
}

void Window::defer(App& app, std::move_only_function<void(Window&, App&)> f) {
  const WindowId id = window_id();
  app.defer([id, f = std::move(f)](App& app) mutable {
    // A window closed meanwhile drops the callback without a word.
    static_cast<void>(app.with_window(id, [&](Window& window, App& app) { f(window, app); }));
  });
}

Point<Pixels> tooltip_origin(Point<Pixels> mouse, const std::optional<Bounds<Pixels>>& beside, Size<Pixels> size,
                             Size<Pixels> viewport) {
  // One pixel past the pointer, or on its other side where the viewport
  // ends there.
  const auto at_pointer = [](float mouse, float extent, float limit) {
    float at = mouse + 1;
    if (at + extent > limit)
      at = mouse - extent - 1 >= 0 ? mouse - extent - 1 : 0;
    return at;
  };
  const float w = size.width.value();
  const float h = size.height.value();
  const float x_at_pointer = at_pointer(mouse.x.value(), w, viewport.width.value());
  const float y_at_pointer = at_pointer(mouse.y.value(), h, viewport.height.value());
  if (!beside)
    return {Pixels(x_at_pointer), Pixels(y_at_pointer)};
  // Right of the element, else left of it; level with its top, moved up as
  // far as the viewport's bottom asks. With room on neither side it goes by
  // the pointer after all.
  const Bounds<Pixels>& element = *beside;
  const float right = element.right().value() + 1;
  const float left = element.origin.x.value() - w - 1;
  if (right + w > viewport.width.value() && left < 0)
    return {Pixels(x_at_pointer), Pixels(y_at_pointer)};
  const float x = right + w <= viewport.width.value() ? right : left;
  const float y = std::max(0.0f, std::min(element.origin.y.value(), viewport.height.value() - h));
  return {Pixels(x), Pixels(y)};
}

std::uint64_t Window::request_tooltip(AnyTooltip tooltip) {
  const std::uint64_t id = m_next_tooltip_id++;
  m_tooltip_requests.push_back(TooltipRequest{id, std::move(tooltip)});
  return id;
}

void Window::prepaint_overlay(App& app) {
  m_overlay.reset();
  std::vector<TooltipRequest> requests = std::move(m_tooltip_requests);
  m_tooltip_requests.clear();
  // The requests stay with the frame, for a cached view that replays its
  // prepaint in the next one.
  detail::ScopeExit keep{[&] { m_rendered_tooltip_requests = std::move(requests); }};
  if (std::unique_ptr<AnyDrag> drag = app.take_active_drag()) {
    AnyElement element = into_any_element(AnyView(drag->view));
    element.prepaint_as_root(m_mouse_position - drag->cursor_offset,
                             {AvailableSpace::min_content(), AvailableSpace::min_content()}, *this, app);
    m_overlay.emplace(std::move(element));
    // A listener may have started another drag meanwhile: that one wins.
    if (!app.has_active_drag())
      app.restore_active_drag(std::move(drag));
    return;
  }
  for (std::size_t i = requests.size(); i-- > 0;) {
    TooltipRequest& request = requests[i];
    if (!request.tooltip.check_visible_and_update) {
      log_error(k_window_target, "Unexpectedly absent TooltipRequest");
      continue;
    }
    AnyElement element = into_any_element(AnyView(request.tooltip.view));
    const Size<Pixels> size =
        element.layout_as_root({AvailableSpace::min_content(), AvailableSpace::min_content()}, *this, app);
    const Point<Pixels> origin =
        tooltip_origin(request.tooltip.mouse_position, request.tooltip.beside, size, m_viewport_size);
    const Bounds<Pixels> bounds{origin, size};
    if (!(*request.tooltip.check_visible_and_update)(bounds, *this, app))
      continue;
    element.prepaint_as_root(origin, {AvailableSpace::min_content(), AvailableSpace::min_content()}, *this, app);
    m_tooltip_bounds = std::pair(request.id, bounds);
    m_overlay.emplace(std::move(element));
    break;
  }
}

void Window::paint_overlay(App& app) {
  if (!m_overlay)
    return;
  m_overlay->paint(*this, app);
  m_overlay.reset();
}

}  // namespace fendrel
