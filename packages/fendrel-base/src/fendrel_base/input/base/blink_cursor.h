// The caret's blink for one text input. The caret blinks while its input is
// focused and idle, stays solid while the user types or moves it, and
// resumes blinking shortly after the last keystroke. Every timer step carries
// the generation it was scheduled in and does nothing once a newer start,
// pause or stop has moved the generation on; steps hold the cursor weakly,
// so a step that outlives its input does nothing.
//
// A start is one blink step in the current generation: it shows a stopped
// caret at once, and on a running one it inverts the phase and begins the
// period anew. The input makes sure one focus runs one start.
#pragma once

#include <chrono>
#include <cstdint>

#include "fendrel/app/context.h"
#include "fendrel/executor/instant.h"
#include "fendrel/executor/task.h"

namespace fendrel_base::input {

// How long each blink phase lasts, and how long the caret stays solid after
// the last keystroke or caret move before blinking resumes. Plain value;
// tests shrink them.
struct BlinkTimings {
  fendrel::Duration interval = std::chrono::milliseconds(500);
  fendrel::Duration pause = std::chrono::milliseconds(300);
};

// Stopped (generation 0, hidden), blinking (a phase step pending) or paused
// (shown, the resumption step pending). The text element draws the caret
// while its input holds focus, its window is active and `shows_caret` holds.
//
// Threading: main-thread-only; an entity. Every operation runs in an update
// of it and notifies when it changed what is drawn or restarted the period.
class BlinkCursor {
 public:
  // Stopped, with no step pending.
  explicit BlinkCursor(BlinkTimings timings = {});
  BlinkCursor(BlinkCursor&&) noexcept = default;
  BlinkCursor& operator=(BlinkCursor&&) noexcept = default;

  // One blink step scheduled in generation `epoch`; a stale one does
  // nothing. While paused it only makes sure the caret is shown (the pending
  // resumption takes over). Otherwise it flips the phase and schedules the
  // next step one interval later.
  void blink(std::uint64_t epoch, fendrel::Context<BlinkCursor>& cx);
  // Holds the caret solid and resumes blinking one pause after the last
  // call, from the hidden phase. Ignored while stopped.
  void pause(fendrel::Context<BlinkCursor>& cx);
  // On focus and on window activation: a blink step in the current
  // generation, so a stopped caret shows at once and a running one inverts
  // its phase; a paused one stays shown and paused.
  void start(fendrel::Context<BlinkCursor>& cx);
  // On blur: hides the caret and cancels any pending step.
  void stop(fendrel::Context<BlinkCursor>& cx);
  // The resumption step of a pause scheduled in generation `epoch`: unless
  // it is stale, ends the pause and blinks.
  void end_pause(std::uint64_t epoch, fendrel::Context<BlinkCursor>& cx);

  std::uint64_t epoch() const { return m_epoch; }
  bool visible() const { return m_visible; }
  bool paused() const { return m_paused; }
  bool shows_caret() const { return m_visible || m_paused; }
  // Whether a blink or resumption step is waiting on the clock.
  bool has_pending_step() const { return !m_task.is_ready(); }
  const BlinkTimings& timings() const { return m_timings; }

 private:
  // Moves the generation on and replaces the pending step (cancelling it)
  // with one that waits `wait` and then blinks, or first ends the pause.
  void schedule(fendrel::Duration wait, bool resumes, fendrel::Context<BlinkCursor>& cx);

  fendrel::Task<void> m_task = fendrel::Task<void>::ready();
  BlinkTimings m_timings;
  std::uint64_t m_epoch = 0;
  bool m_visible = false;
  bool m_paused = false;
};

}  // namespace fendrel_base::input
