// A small card that opens beside a trigger: in hover mode once the pointer
// has rested on the trigger for the open delay, staying open while the
// pointer moves between trigger and card and closing the close delay after
// it has left both; in click mode a click on the trigger toggles it and a
// release outside the card closes it. The card is drawn through a popup;
// what must outlive a frame (the open flag, the pending timers, where the
// pointer is) lives in a state entity the window keeps under the card's id.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "fendrel/app/context.h"
#include "fendrel/element/any_element.h"
#include "fendrel/elements/anchored.h"
#include "fendrel/elements/div.h"
#include "fendrel/executor/instant.h"
#include "fendrel/executor/task.h"
#include "fendrel/util/move_only.h"
#include "fendrel_base/popup/popup.h"

namespace fendrel_base::hover_card {

// The delays of a card built without them.
inline constexpr fendrel::Duration k_default_open_delay = std::chrono::milliseconds(300);
inline constexpr fendrel::Duration k_default_close_delay = std::chrono::milliseconds(180);

// Told every change of the open flag, with the new value.
using OpenChangeCallback = std::function<void(const bool& open, fendrel::Window&, fendrel::App&)>;

class HoverCardState;

// Builds the root of the card's content; called once in every frame in
// which the card is open.
using ContentBuilder = fendrel::MoveOnlyFunction<fendrel::Stateful<fendrel::Div>(
    HoverCardState&, fendrel::Window&, fendrel::Context<HoverCardState>&)>;

// What a card keeps between frames. At most one of the two timers is
// pending: starting either first cancels both. A timer acts only when no
// cancellation and no other timer came after it (the generation still
// holds the value it started with); it holds the state weakly, so a
// released state or a closed window ends it without effect. Threading:
// main-thread-only, an entity.
class HoverCardState {
 public:
  HoverCardState(fendrel::Duration open_delay, fendrel::Duration close_delay)
      : open_delay(open_delay), close_delay(close_delay) {}

  // The hover listeners of the trigger and of the open content.
  void on_trigger_hover(bool hovered, fendrel::Window& window, fendrel::Context<HoverCardState>& cx);
  void on_content_hover(bool hovered, fendrel::Window& window, fendrel::Context<HoverCardState>& cx);
  // Start the open timer, or the close timer, after cancelling both.
  void schedule_open(fendrel::Window& window, fendrel::Context<HoverCardState>& cx);
  void schedule_close(fendrel::Window& window, fendrel::Context<HoverCardState>& cx);
  // The one place where `open` changes: an equal value does nothing; a new
  // one is stored, notified and told to `on_open_change`.
  void set_open(bool open, fendrel::Window& window, fendrel::Context<HoverCardState>& cx);
  // Drops a pending timer of either kind.
  void cancel_timers();
  // The end of the open (close) timer that started with `started`: acts
  // only when the generation still holds it.
  void on_timer_open(std::uint64_t started, fendrel::Window& window, fendrel::Context<HoverCardState>& cx);
  void on_timer_close(std::uint64_t started, fendrel::Window& window, fendrel::Context<HoverCardState>& cx);

  // Copied from the card in every frame; changed delays apply to timers
  // started afterwards.
  fendrel::Duration open_delay;
  fendrel::Duration close_delay;
  // Clearing a handle cancels its timer.
  std::optional<fendrel::Task<void>> open_task;
  std::optional<fendrel::Task<void>> close_task;
  std::shared_ptr<const OpenChangeCallback> on_open_change;
  std::uint64_t generation = 0;
  bool open = false;
  // Set only by the two hover listeners.
  bool trigger_hovered = false;
  bool content_hovered = false;

 private:
  // Cancels both timers and returns the generation of a new one.
  std::uint64_t start_timer();
};

// A component: built by its owner every frame, consumed by its render,
// which returns the popup around the trigger. Threading: main-thread-only.
class HoverCard {
 public:
  // No trigger, content or callback; hover mode; 300 ms to open, 180 ms to
  // close; the content's top-left corner below the trigger's bottom-left.
  explicit HoverCard(fendrel::ElementId id) : m_id(std::move(id)) {}
  HoverCard(HoverCard&&) noexcept = default;
  HoverCard& operator=(HoverCard&&) noexcept = default;

  template <class T>
  HoverCard&& trigger(T&& element) && {
    m_trigger.emplace(fendrel::into_any_element(std::forward<T>(element)));
    return std::move(*this);
  }
  // Replaces an earlier builder.
  HoverCard&& content(ContentBuilder builder) && {
    m_content = std::move(builder);
    return std::move(*this);
  }
  HoverCard&& on_open_change(OpenChangeCallback callback) && {
    m_on_open_change = std::make_shared<const OpenChangeCallback>(std::move(callback));
    return std::move(*this);
  }
  // A negative delay counts as none (the timer is due at once).
  HoverCard&& open_delay(fendrel::Duration delay) && {
    m_open_delay = delay;
    return std::move(*this);
  }
  HoverCard&& close_delay(fendrel::Duration delay) && {
    m_close_delay = delay;
    return std::move(*this);
  }
  // On: a click on the trigger toggles the card and hovering does nothing.
  HoverCard&& open_on_click(bool on) && {
    m_open_on_click = on;
    return std::move(*this);
  }
  // Which point of the content is pinned to the matching point beside the
  // trigger (the popup's anchor).
  HoverCard&& anchor(fendrel::AnchorCorner anchor) && {
    m_anchor = anchor;
    return std::move(*this);
  }

  popup::Popup render(fendrel::Window& window, fendrel::App& app) &&;

 private:
  fendrel::Duration m_open_delay = k_default_open_delay;
  fendrel::Duration m_close_delay = k_default_close_delay;
  fendrel::ElementId m_id;
  std::optional<fendrel::AnyElement> m_trigger;
  ContentBuilder m_content;
  std::shared_ptr<const OpenChangeCallback> m_on_open_change;
  bool m_open_on_click = false;
  fendrel::AnchorCorner m_anchor = fendrel::AnchorCorner::TopLeft;
};

inline HoverCard hover_card(fendrel::ElementId id) { return HoverCard(std::move(id)); }

}  // namespace fendrel_base::hover_card
