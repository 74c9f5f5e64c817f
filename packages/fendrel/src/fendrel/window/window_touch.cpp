// Touch input: raw touch points go through the window's gesture recogniser,
// and what it recognises is delivered as the mouse-style events elements
// already listen for. A long press waits on a timer task; a fling ticks once
// per frame until it has run out.
#include <source_location>
#include <utility>

#include "fendrel/app/app.h"
#include "fendrel/app/async_context.h"
#include "fendrel/util/log.h"
#include "fendrel/window/window.h"
#include "fendrel/window/window_log.h"

namespace fendrel {

namespace {


Task<void> long_press_timer(AsyncApp cx, AnyWindowHandle window, std::uint64_t id, Duration delay) {
  co_await cx.background_executor().timer(delay);
  base::Result<void> result =
      cx.update_window(window, [id](AnyView&, Window& window, App& app) { window.fire_long_press(id, app); });
  if (!result)
    log_at(LogLevel::Error, k_window_target, result.error().message, std::source_location::current());
}

// The press is still waiting: neither resolved as a long press nor claimed.
bool press_waiting(const TouchGestureRecognizer& recognizer) {
  const TouchPressed* pressed = recognizer.pressed();
  return pressed != nullptr && !pressed->long_press_fired;
}

}  // namespace

void Window::dispatch_touch(TouchEvent event, App& app) {
  if (!m_use_alternate_touch_position)
    event.alternate_position.reset();
  const Instant now = app.foreground_executor().now();
  const RecognizedTouchGestures gestures = m_touch_gestures.handle_event(event, now);
  const bool started = event.phase == TouchPhase::Started;
  if (started) {
    // Once per touch, an element may claim it as a drag before it becomes
    // anything else.
    TouchPressed* pressed = m_touch_gestures.pressed();
    if (pressed != nullptr && pressed->id == event.id && !pressed->drag_offered) {
      pressed->drag_offered = true;
      dispatch_recognized_touch_gesture(TouchDragEvent{pressed->start, pressed->last, TouchPhase::Started}, app);
    }
    if (press_waiting(m_touch_gestures))
      m_long_press_owner.reset();
  }
  bool tapped = false;
  for (const RecognizedTouchGesture& gesture : gestures) {
    dispatch_recognized_touch_gesture(gesture, app);
    tapped = tapped || std::holds_alternative<TouchTap>(gesture);
  }
  if (started) {
    m_long_press_timer.reset();
    if (press_waiting(m_touch_gestures)) {
      // Restarted for the finger that is down, which a second finger going
      // down must not rob of its long press.
      const TouchPressed& pressed = *m_touch_gestures.pressed();
      schedule_long_press_timer(pressed.id, pressed.deadline > now ? pressed.deadline - now : Duration(0), app);
    }
  } else if (!press_waiting(m_touch_gestures)) {
    m_long_press_timer.reset();
  }
  // What a tap changed is drawn before the next input arrives.
  if (tapped && m_invalidator.is_dirty() && m_root)
    draw(app).clear(app);
  if (m_touch_gestures.momentum())
    schedule_touch_momentum_tick();
}

void Window::dispatch_recognized_touch_gesture(const RecognizedTouchGesture& gesture, App& app) {
  std::visit(
      [&](const auto& event) {
        using G = std::remove_cvref_t<decltype(event)>;
        if constexpr (std::is_same_v<G, ScrollWheelEvent>) {
          m_mouse_position = event.position;
          app.set_propagate_event(true);
          dispatch_mouse_event(event, app);
        } else if constexpr (std::is_same_v<G, TouchTap>) {
          m_mouse_position = event.up.position;
          app.set_propagate_event(true);
          dispatch_mouse_event(event.down, app);
          app.set_propagate_event(true);
          dispatch_mouse_event(event.up, app);
        } else if constexpr (std::is_same_v<G, TouchDragEvent>) {
          m_mouse_position = event.origin;
          app.set_propagate_event(true);
          m_default_prevented = false;
          dispatch_mouse_event(event, app);
          const TouchPressed* pressed = m_touch_gestures.pressed();
          if (event.phase == TouchPhase::Started && m_default_prevented && pressed != nullptr &&
              pressed->drag_offered)
            m_touch_gestures.claim_drag();
        } else {
          m_mouse_position = event.phase == TouchPhase::Started ? event.origin : event.position;
          app.set_propagate_event(true);
          m_default_prevented = false;
          dispatch_mouse_event(event, app);
          if (event.phase == TouchPhase::Started) {
            const TouchPressed* pressed = m_touch_gestures.pressed();
            if (m_default_prevented && pressed != nullptr && pressed->long_press_fired)
              m_touch_gestures.claim_long_press();
            else if (!m_default_prevented)
              m_long_press_owner.reset();
          } else if (event.phase != TouchPhase::Moved) {
            m_long_press_owner.reset();
          }
        }
      },
      gesture);
}

void Window::schedule_long_press_timer(std::uint64_t id, Duration delay, App& app) {
  const AnyWindowHandle handle = m_handle;
  m_long_press_timer.emplace(
      app.spawn([handle, id, delay](AsyncApp& cx) { return long_press_timer(cx, handle, id, delay); }));
}

void Window::fire_long_press(std::uint64_t id, App& app) {
  // The task runs out by itself; only its slot is emptied.
  if (m_long_press_timer) {
    m_long_press_timer->detach();
    m_long_press_timer.reset();
  }
  TouchPressed* pressed = m_touch_gestures.pressed();
  if (pressed == nullptr || pressed->id != id || pressed->long_press_fired)
    return;
  pressed->long_press_fired = true;
  dispatch_recognized_touch_gesture(LongPressEvent{pressed->start, pressed->last, TouchPhase::Started}, app);
}

void Window::schedule_touch_momentum_tick() {
  on_next_frame([](Window& window, App& app) {
    if (std::optional<ScrollWheelEvent> step = window.m_touch_gestures.tick_momentum(app.foreground_executor().now()))
      window.dispatch_recognized_touch_gesture(*step, app);
    if (window.m_touch_gestures.momentum())
      window.schedule_touch_momentum_tick();
  });
}

}  // namespace fendrel
