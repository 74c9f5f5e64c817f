#include "fendrel_base/input/base/blink_cursor.h"

#include <optional>
#include <utility>

#include "fendrel/app/app.h"
#include "fendrel/app/async_context.h"

namespace fendrel_base::input {

using namespace fendrel;

namespace {

// Waits, then runs the step in an update of the cursor. A released cursor
// or a gone application ends it without effect; a newer generation makes
// the step itself do nothing.
Task<void> blink_step(WeakEntity<BlinkCursor> weak, AsyncApp async, Duration wait, std::uint64_t epoch,
                      bool resumes) {
  co_await async.background_executor().timer(wait);
  base::Result<void> ran = async.update([&](App& app) {
    std::optional<Entity<BlinkCursor>> cursor = weak.upgrade();
    if (!cursor)
      return;
    app.update_entity(*cursor, [&](BlinkCursor& kept, Context<BlinkCursor>& cx) {
      if (resumes)
        kept.end_pause(epoch, cx);
      else
        kept.blink(epoch, cx);
    });
  });
  static_cast<void>(ran);
}

}  // namespace

BlinkCursor::BlinkCursor(BlinkTimings timings) : m_timings(timings) {}

void BlinkCursor::blink(std::uint64_t epoch, Context<BlinkCursor>& cx) {
  if (epoch != m_epoch)
    return;
  if (m_paused) {
    m_visible = true;
    return;
  }
  m_visible = !m_visible;
  cx.notify();
  schedule(m_timings.interval, false, cx);
}

void BlinkCursor::pause(Context<BlinkCursor>& cx) {
  if (m_epoch == 0)
    return;
  m_visible = true;
  m_paused = true;
  cx.notify();
  schedule(m_timings.pause, true, cx);
}

void BlinkCursor::start(Context<BlinkCursor>& cx) { blink(m_epoch, cx); }

void BlinkCursor::stop(Context<BlinkCursor>& cx) {
  m_epoch = 0;
  m_visible = false;
  m_paused = false;
  m_task = Task<void>::ready();
  cx.notify();
}

void BlinkCursor::end_pause(std::uint64_t epoch, Context<BlinkCursor>& cx) {
  if (epoch != m_epoch)
    return;
  // The caret was shown while paused, so this step hides it.
  m_paused = false;
  blink(epoch, cx);
}

void BlinkCursor::schedule(Duration wait, bool resumes, Context<BlinkCursor>& cx) {
  const std::uint64_t epoch = ++m_epoch;
  m_task = cx.spawn([wait, epoch, resumes](WeakEntity<BlinkCursor> weak, AsyncApp& async) {
    return blink_step(std::move(weak), async, wait, epoch, resumes);
  });
}

}  // namespace fendrel_base::input
