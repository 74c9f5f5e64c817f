// Dragging a selection near or past the top or bottom of the visible part of
// the text where it started scrolls that text, faster the further the
// pointer goes, and stops once nothing moves any more. Also the drags whose
// button went missing: a lost focus or a move without the button ends them.
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "fendrel/app/context.h"
#include "fendrel/platform/input_event.h"
#include "fendrel/window/window.h"
#include "fendrel_base/text_selection/text_selection.h"

namespace fendrel_base::text_selection {

using namespace fendrel;

namespace {

// Ticks in a row that see the anchor where it was before the window stops
// sending wheel events.
constexpr std::uint8_t k_auto_scroll_stall_limit = 3;

// `v` held in [lo, hi]; a value that is no number stays none of them.
float auto_scroll_clamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

void auto_scroll_tell(const Entity<SelectableTextState>& participant, std::optional<float> speed, App& app) {
  app.update_entity(participant, [&](SelectableTextState&, Context<SelectableTextState>& cx) {
    cx.emit(TextSelectionEvent::auto_scroll_request(speed));
  });
}

}  // namespace

void WindowSelectionState::auto_scroll_step(App& app, Point<Pixels> position) {
  // The wheel event the window sent itself moves the head under the scrolled
  // content; it is no move of the pointer, so the speed the pointer set and
  // the watch over the anchor stay.
  if (!selecting || dispatching_auto_scroll)
    return;
  // Without the anchor's registration the running mechanism keeps its speed.
  std::optional<std::pair<Entity<SelectableTextState>, std::shared_ptr<const TextSelectionRegistration>>> found =
      anchor_registration();
  if (!found)
    return;
  if (found->second->tracks_motion)
    update_participant_auto_scroll(app, position, found->first, *found->second);
  else
    update_auto_scroll(app, position, *found->second);
}

void WindowSelectionState::update_participant_auto_scroll(App& app, Point<Pixels> position,
                                                          const Entity<SelectableTextState>& participant,
                                                          const TextSelectionRegistration& registration) {
  auto_scroll.stop();
  const Bounds<Pixels> visible = registration.hitbox.content_mask.intersect(registration.bounds);
  std::optional<float> speed;
  if (visible.size.width.value() > 0 && visible.size.height.value() > 0)
    speed = auto_scroll::AutoScroll::compute_delta(visible, position.y);
  auto_scroll_tell(participant, speed, app);
}

void WindowSelectionState::update_auto_scroll(App& app, Point<Pixels> position,
                                              const TextSelectionRegistration& registration) {
  const Bounds<Pixels> clip = registration.hitbox.content_mask;
  const float x = clip.origin.x.value();
  const float y = clip.origin.y.value();
  const float width = clip.size.width.value();
  const float height = clip.size.height.value();
  // Too thin to place an event 1 px inside (a clip that is no number too).
  if (!(width >= 2) || !(height >= 2)) {
    stop_anchor_auto_scroll(app);
    return;
  }
  const std::optional<float> speed = auto_scroll::AutoScroll::compute_delta(clip, position.y);
  auto_scroll_position = Point<Pixels>{px(auto_scroll_clamp(position.x.value(), x + 1, x + width - 1)),
                                       px(auto_scroll_clamp(position.y.value(), y + 1, y + height - 1))};
  auto_scroll_watch.reset();
  auto_scroll_stalls = 0;
  Context<WindowSelectionState> cx(app, m_self);
  auto_scroll.set(speed, cx, [](WindowSelectionState& state, float tick_speed, Context<WindowSelectionState>& tick) {
    return state.auto_scroll_tick(tick_speed, tick);
  });
}

bool WindowSelectionState::auto_scroll_tick(float speed, Context<WindowSelectionState>& cx) {
  if (!auto_scroll_position)
    return true;
  std::optional<std::pair<Bounds<Pixels>, Point<Pixels>>> seen;
  if (const auto found = anchor_registration())
    seen = std::pair(found->second->bounds, found->second->content_offset);
  if (seen == auto_scroll_watch) {
    if (auto_scroll_stalls < 255)
      ++auto_scroll_stalls;
    // The container has gone as far as it goes: no more events until
    // something moves or the pointer does.
    if (auto_scroll_stalls >= k_auto_scroll_stall_limit)
      return true;
  } else {
    auto_scroll_watch = seen;
    auto_scroll_stalls = 0;
  }
  const ScrollWheelEvent event{*auto_scroll_position, ScrollDelta::pixels({px(0), px(-speed)}), Modifiers{},
                               TouchPhase::Moved};
  cx.app().defer([weak = cx.weak_entity(), window = m_window, event](App& app) {
    // A window that closed meanwhile scrolls nothing.
    static_cast<void>(app.update_window_id(window, [&](AnyView&, Window& w, App& app) {
      const std::optional<Entity<WindowSelectionState>> state = weak.upgrade();
      auto mark = [&](bool on) {
        if (state)
          state->update(app, [on](WindowSelectionState& s, Context<WindowSelectionState>&) {
            s.dispatching_auto_scroll = on;
          });
      };
      mark(true);
      static_cast<void>(w.dispatch_event(PlatformInput(event), app));
      mark(false);
    }));
  });
  return true;
}

void WindowSelectionState::stop_anchor_auto_scroll(App& app) {
  auto_scroll.stop();
  if (!anchor || !anchor->inside || !anchor->participant)
    return;
  if (const std::optional<Entity<SelectableTextState>> alive = anchor->participant->upgrade())
    auto_scroll_tell(*alive, std::nullopt, app);
}

void WindowSelectionState::end_lost_drag(App& app) {
  if (!selecting && !press_prepared)
    return;
  press_prepared = false;
  end(app);
}

void WindowSelectionState::watch_focus(Window& window, App& app) {
  if (m_activation)
    return;
  Context<WindowSelectionState> cx(app, m_self);
  m_activation = cx.observe_window_activation(
      window, [](WindowSelectionState& state, Window& observed, Context<WindowSelectionState>& scx) {
        if (!observed.is_window_active())
          state.end_lost_drag(scx.app());
      });
}

}  // namespace fendrel_base::text_selection
