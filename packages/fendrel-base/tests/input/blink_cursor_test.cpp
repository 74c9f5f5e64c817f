// The caret blink on the virtual clock, with its periods shrunk: scripts of
// starts, pauses, stops and waits checked step by step against the phase,
// the pause, the pending step and the notifications; a start that always
// shows the caret and begins a full period; the solid caret under reduced
// motion; stale steps; and steps that outlive the cursor or the application.
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/app/app.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel_base/input/base/blink_cursor.h"

namespace fendrel_base::input {
namespace {

using namespace fendrel;
using namespace std::chrono_literals;
using fendrel::testing::TestAppContext;

constexpr BlinkTimings k_shrunk{100ms, 60ms};
constexpr Duration k_interval = k_shrunk.interval;
constexpr Duration k_pause = k_shrunk.pause;

enum class Op : std::uint8_t { Start, Pause, Stop, Wait, ReduceMotion, AllowMotion };

// One operation and what the cursor looks like after it.
struct Step {
  Op op;
  Duration wait{};
  bool visible = false;
  bool paused = false;
  bool pending = false;
  // Whether the cursor notified during the step.
  bool notified = false;
};

Step start(bool visible, bool pending, bool notified = true) { return {Op::Start, {}, visible, false, pending, notified}; }
Step pause(bool visible, bool paused, bool pending, bool notified) {
  return {Op::Pause, {}, visible, paused, pending, notified};
}
Step stop() { return {Op::Stop, {}, false, false, false, true}; }
Step wait(Duration d, bool visible, bool paused, bool pending, bool notified) {
  return {Op::Wait, d, visible, paused, pending, notified};
}
Step motion(bool reduced) { return {reduced ? Op::ReduceMotion : Op::AllowMotion}; }

struct Script {
  const char* what;
  std::vector<Step> steps;
};

// A cursor entity on the test platform and a count of its notifications.
class CursorOnClock {
 public:
  explicit CursorOnClock(BlinkTimings timings = k_shrunk)
      : m_cursor(m_cx.update([&](App& app) {
          return app.new_entity<BlinkCursor>([&](Context<BlinkCursor>&) { return BlinkCursor(timings); });
        })),
        m_counting(m_cx.update([&](App& app) {
          return app.observe(m_cursor, [count = m_notified](Entity<BlinkCursor>, App&) { ++*count; });
        })) {
    m_cx.run_until_parked();
    *m_notified = 0;
  }

  template <class F>
  void act(F&& f) {
    m_cx.update([&](App& app) { app.update_entity(m_cursor, [&](BlinkCursor& c, Context<BlinkCursor>& cx) { f(c, cx); }); });
    m_cx.run_until_parked();
  }

  void run(const Step& step) {
    switch (step.op) {
      case Op::Start:
        act([](BlinkCursor& c, Context<BlinkCursor>& cx) { c.start(cx); });
        break;
      case Op::Pause:
        act([](BlinkCursor& c, Context<BlinkCursor>& cx) { c.pause(cx); });
        break;
      case Op::Stop:
        act([](BlinkCursor& c, Context<BlinkCursor>& cx) { c.stop(cx); });
        break;
      case Op::Wait:
        m_cx.advance_clock(step.wait);
        break;
      case Op::ReduceMotion:
      case Op::AllowMotion:
        m_cx.update([&](App& app) { app.set_reduced_motion(step.op == Op::ReduceMotion); });
        m_cx.run_until_parked();
        return;
    }
  }

  const BlinkCursor& read() {
    return m_cx.with_app([&](App& app) -> const BlinkCursor& { return m_cursor.read(app); });
  }
  int take_notified() { return std::exchange(*m_notified, 0); }

  TestAppContext& cx() { return m_cx; }
  Entity<BlinkCursor>& cursor() { return m_cursor; }

 private:
  TestAppContext m_cx;
  std::shared_ptr<int> m_notified = std::make_shared<int>(0);
  Entity<BlinkCursor> m_cursor;
  Subscription m_counting;
};

void run_scripts(const std::vector<Script>& scripts) {
  for (const Script& script : scripts) {
    CursorOnClock on_clock;
    for (std::size_t i = 0; i < script.steps.size(); ++i) {
      const Step& step = script.steps[i];
      on_clock.run(step);
      if (step.op == Op::ReduceMotion || step.op == Op::AllowMotion)
        continue;
      const BlinkCursor& cursor = on_clock.read();
      SCOPED_TRACE(::testing::Message() << script.what << ", step " << i + 1);
      EXPECT_EQ(cursor.visible(), step.visible);
      EXPECT_EQ(cursor.paused(), step.paused);
      EXPECT_EQ(cursor.has_pending_step(), step.pending);
      EXPECT_EQ(on_clock.take_notified() > 0, step.notified);
    }
  }
}

TEST(BlinkCursor, ANewCursorIsStoppedAndHiddenWithTheDefaultPeriods) {
  const BlinkCursor cursor;
  EXPECT_EQ(cursor.epoch(), 0u);
  EXPECT_FALSE(cursor.visible());
  EXPECT_FALSE(cursor.paused());
  EXPECT_FALSE(cursor.shows_caret());
  EXPECT_FALSE(cursor.has_pending_step());
  EXPECT_EQ(cursor.timings().interval, 500ms);
  EXPECT_EQ(cursor.timings().pause, 300ms);
}

TEST(BlinkCursor, BlinksWhileIdleHoldsSolidWhileTypingAndStopsOnBlur) {
  run_scripts({
      {"focus shows the caret at once, then it alternates every interval",
       {start(true, true), wait(k_interval - 1ms, true, false, true, false), wait(1ms, false, false, true, true),
        wait(k_interval, true, false, true, true), wait(k_interval, false, false, true, true)}},
      {"typing holds it solid until one pause after the last key, then it hides and blinks",
       {start(true, true), wait(k_interval * 3 / 4, true, false, true, false), pause(true, true, true, true),
        wait(k_pause - 1ms, true, true, true, false), pause(true, true, true, true),
        // Past both the first pause's end and the blink step it cancelled.
        wait(k_pause - 1ms, true, true, true, false), wait(1ms, false, false, true, true),
        wait(k_interval - 1ms, false, false, true, false), wait(1ms, true, false, true, true)}},
      {"typing while the caret is hidden shows it at once",
       {start(true, true), wait(k_interval, false, false, true, true), pause(true, true, true, true)}},
      {"blur hides the caret at once, and neither a stale step nor a later pause changes it",
       {start(true, true), wait(k_interval / 2, true, false, true, false), stop(),
        wait(k_interval * 3, false, false, false, false), pause(false, false, false, false),
        wait(k_interval * 3, false, false, false, false)}},
      {"a blur while paused ends the pause too",
       {start(true, true), pause(true, true, true, true), stop(), wait(k_pause * 3, false, false, false, false)}},
      {"a pause before the first start is ignored",
       {pause(false, false, false, false), wait(k_interval * 2, false, false, false, false)}},
      {"focus after a blur blinks afresh",
       {start(true, true), stop(), start(true, true), wait(k_interval, false, false, true, true)}},
  });
}

TEST(BlinkCursor, StartAlwaysShowsTheCaretAndBeginsAFullInterval) {
  run_scripts({
      {"a start on a shown caret keeps it shown, and only one cycle runs after it",
       {start(true, true), wait(k_interval * 3 / 4, true, false, true, false), start(true, true),
        wait(k_interval * 3 / 4, true, false, true, false), wait(k_interval / 4, false, false, true, true),
        wait(k_interval - 1ms, false, false, true, false), wait(1ms, true, false, true, true)}},
      {"a start on a hidden caret shows it for a full interval",
       {start(true, true), wait(k_interval, false, false, true, true), wait(k_interval / 2, false, false, true, false),
        start(true, true), wait(k_interval - 1ms, true, false, true, false), wait(1ms, false, false, true, true)}},
      {"a start while paused ends the pause with a full interval",
       {start(true, true), pause(true, true, true, true), start(true, true), wait(k_pause, true, false, true, false),
        wait(k_interval - k_pause, false, false, true, true)}},
  });
}

TEST(BlinkCursor, UnderReducedMotionTheCaretStaysSolidWhileFocused) {
  run_scripts({
      {"focused under reduced motion",
       {motion(true), start(true, false), wait(k_interval * 5, true, false, false, false),
        pause(true, true, true, true), wait(k_pause, true, false, false, false),
        wait(k_interval * 5, true, false, false, false), stop(), start(true, false)}},
      {"a start on a shown caret under reduced motion leaves it shown",
       {motion(true), start(true, false), start(true, false)}},
      {"asking for reduced motion while blinking holds the caret at the next step",
       {start(true, true), wait(k_interval, false, false, true, true), motion(true),
        wait(k_interval, true, false, false, true), wait(k_interval * 5, true, false, false, false)}},
      {"motion allowed again blinks from the next start",
       {motion(true), start(true, false), motion(false), wait(k_interval * 3, true, false, false, false),
        start(true, true), wait(k_interval, false, false, true, true)}},
  });
}

TEST(BlinkCursor, StaleStepsChangeNothing) {
  CursorOnClock on_clock;
  on_clock.run(start(true, true));
  const std::uint64_t started = on_clock.read().epoch();
  on_clock.run(pause(true, true, true, true));
  const std::uint64_t paused = on_clock.read().epoch();
  ASSERT_NE(started, paused);
  on_clock.take_notified();
  // The blink step scheduled by the start, and the end of a pause from an
  // older generation, both arriving late.
  on_clock.act([&](BlinkCursor& c, Context<BlinkCursor>& cx) {
    c.blink(started, cx);
    c.end_pause(started, cx);
  });
  EXPECT_TRUE(on_clock.read().visible());
  EXPECT_TRUE(on_clock.read().paused());
  EXPECT_EQ(on_clock.read().epoch(), paused);
  EXPECT_EQ(on_clock.take_notified(), 0);
  // After a stop, the pause's own step is stale as well.
  on_clock.run(stop());
  on_clock.take_notified();
  on_clock.act([&](BlinkCursor& c, Context<BlinkCursor>& cx) { c.end_pause(paused, cx); });
  EXPECT_FALSE(on_clock.read().shows_caret());
  EXPECT_EQ(on_clock.read().epoch(), 0u);
  EXPECT_EQ(on_clock.take_notified(), 0);
}

TEST(BlinkCursor, StepsOutlivingTheCursorOrTheApplicationDoNothing) {
  {
    CursorOnClock on_clock;
    on_clock.run(start(true, true));
    std::optional<WeakEntity<BlinkCursor>> weak = on_clock.cursor().downgrade();
    on_clock.cursor() = on_clock.cx().update([](App& app) {
      return app.new_entity<BlinkCursor>([](Context<BlinkCursor>&) { return BlinkCursor(k_shrunk); });
    });
    on_clock.cx().run_until_parked();
    on_clock.cx().advance_clock(k_interval * 4);
    EXPECT_FALSE(weak->upgrade().has_value());
  }
  {
    CursorOnClock on_clock;
    on_clock.run(start(true, true));
    on_clock.run(pause(true, true, true, true));
    on_clock.cx().release_app();
    on_clock.cx().advance_clock(k_interval * 4);
  }
}

}  // namespace
}  // namespace fendrel_base::input
