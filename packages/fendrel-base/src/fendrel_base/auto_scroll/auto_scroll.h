// Keeps a scrolled view moving while the user drags a selection past its top
// or bottom edge. The owner (an entity's state) holds one `AutoScroll`, hands
// it the speed that `compute_delta` reads from the pointer on every drag
// move, and is called back every 16 ms while a speed is set; its callback
// scrolls and extends the selection.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "fendrel/app/async_context.h"
#include "fendrel/app/context.h"
#include "fendrel/entity/entity.h"
#include "fendrel/executor/task.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/point.h"

namespace fendrel_base::auto_scroll {

// The time between two callbacks, and before the first.
inline constexpr fendrel::Duration k_tick = std::chrono::milliseconds(16);

// The speed shared by the owner, which writes it on drag moves, and the
// loop, which reads it at each tick. Both run on the UI thread; the lock
// only keeps a write and a read from overlapping.
class SpeedCell {
 public:
  std::optional<float> get() const {
    std::lock_guard lock(m_mutex);
    return m_speed;
  }
  void set(std::optional<float> speed) {
    std::lock_guard lock(m_mutex);
    m_speed = speed;
  }

 private:
  mutable std::mutex m_mutex;
  std::optional<float> m_speed;
};

namespace detail {

// Waits a tick, reads the speed and calls the owner back, until the speed is
// gone, the callback asks to stop or the owner is released. An owner that is
// gone, or an application that is quitting, ends the loop without a word.
template <class T, class F>
fendrel::Task<void> run_loop(std::shared_ptr<SpeedCell> cell, fendrel::WeakEntity<T> owner, fendrel::AsyncApp async,
                             F callback) {
  for (;;) {
    co_await async.background_executor().timer(k_tick);
    const std::optional<float> speed = cell->get();
    if (!speed)
      co_return;
    base::Result<bool> keep = async.update_entity(
        owner, [&](T& state, fendrel::Context<T>& cx) -> bool { return callback(state, *speed, cx); });
    if (!keep || !*keep)
      co_return;
  }
}

}  // namespace detail

// Threading: main-thread-only; owned by value inside its owner's state.
// Dropping it drops the loop, which cancels it.
class AutoScroll {
 public:
  AutoScroll() = default;
  AutoScroll(AutoScroll&&) noexcept = default;
  AutoScroll& operator=(AutoScroll&&) noexcept = default;

  // The speed for a pointer at height `y` over the scrolled area `bounds`,
  // in pixels per tick: positive towards the bottom, negative towards the
  // top, none outside the two edge zones. 12 just inside a zone, growing
  // to 64 at 96 px past the zone's inner boundary. Only the height is read.
  static std::optional<float> compute_delta(fendrel::Bounds<fendrel::Pixels> bounds, fendrel::Pixels y);

  // Stores `speed`. None (or a speed that is not a finite number) stops the
  // loop. A speed while no loop runs starts one on the owner's context:
  // `callback(T&, float speed, fendrel::Context<T>&) -> bool` runs in an
  // update of the owner 16 ms later and every 16 ms after, for as long as
  // it returns true. A loop already running takes the new speed at its
  // next tick.
  template <class T, class F>
  void set(std::optional<float> speed, fendrel::Context<T>& cx, F callback) {
    if (!store(speed))
      return;
    m_task = cx.spawn([cell = m_speed, callback = std::move(callback)](fendrel::WeakEntity<T> owner,
                                                                       fendrel::AsyncApp async) mutable {
      return detail::run_loop<T>(std::move(cell), std::move(owner), std::move(async), std::move(callback));
    });
  }

  // Clears the speed and the pointer, and cancels the loop: a callback it
  // was waiting to make never comes.
  void stop();

  // The speed in force.
  std::optional<float> delta() const { return m_speed ? m_speed->get() : std::nullopt; }

  // Whether a loop is running (started and not yet ended).
  bool running() const { return m_task && !m_task.is_ready(); }

  // The last pointer position the owner kept for itself; cleared by `stop`.
  std::optional<fendrel::Point<fendrel::Pixels>> pointer;

 private:
  // Writes the cell; true when a new loop is to start. Drops the loop when
  // the speed is gone.
  bool store(std::optional<float> speed);

  std::shared_ptr<SpeedCell> m_speed = std::make_shared<SpeedCell>();
  fendrel::Task<void> m_task;
};

}  // namespace fendrel_base::auto_scroll
