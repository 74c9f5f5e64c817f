// The caret blink on the virtual clock, with its periods shrunk: scripts of
// starts, pauses, stops and waits checked step by step against the phase,
// the pause, the pending step and the notifications; a start that inverts
// the phase, with or without reduced motion; stale steps; steps that
// outlive the cursor or the application; and a focusable view in a window
// that drives its cursor as an input does, through focus, blur and window
// activation.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/app/app.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel_base/input/base/blink_cursor.h"

namespace fendrel_base::input {
namespace {

using namespace fendrel;
using namespace std::chrono_literals;
using fendrel::testing::TestAppContext;

constexpr BlinkTimings k_shrunk{100ms, 60ms};
constexpr Duration k_interval = k_shrunk.interval;
constexpr Duration k_pause = k_shrunk.pause;

enum class BlinkOp : std::uint8_t { Start, Pause, Stop, Wait, ReduceMotion };

// One operation and what the cursor looks like after it: the words
// "shown", "paused", "pending" (a step waits on the clock) and "notified"
// (the cursor notified during the operation), each false when missing.
struct BlinkStep {
  BlinkOp op;
  Duration wait{};
  // The check looks for each word by substring, so word order does not matter. "hidden" is there
  // for the reader only: a caret counts as hidden because "shown" is missing.
  std::string_view after;
};

BlinkStep blink_on(BlinkOp op, std::string_view after = {}) { return {op, {}, after}; }
BlinkStep blink_after(Duration d, std::string_view after) { return {BlinkOp::Wait, d, after}; }

struct BlinkScript {
  const char* what;
  std::vector<BlinkStep> steps;
};

// A cursor entity on the test platform and a count of its notifications.
class CursorOnClock {
 public:
  // Members are initialised in the order they are declared, not the order written here: the
  // context, the count, the cursor, then the observation, whose callback copies the `m_notified`
  // already made.
  explicit CursorOnClock(BlinkTimings timings = k_shrunk)
      : m_cursor(m_cx.update([&](App& app) {
          return app.new_entity<BlinkCursor>([&](Context<BlinkCursor>&) { return BlinkCursor(timings); });
        })),
        m_counting(m_cx.update([&](App& app) {
          return app.observe(m_cursor, [count = m_notified](Entity<BlinkCursor>, App&) { ++*count; });
        })) {
    // Drains the work that setup queued before the count is cleared, so a notification from
    // creating the cursor is not charged to the first step.
    m_cx.run_until_parked();
    *m_notified = 0;
  }

  // Runs `f` inside an update of the cursor and then drains the executor, so the observer has
  // counted whatever `f` notified before a test reads the state. Steps due later stay pending
  // until the clock is advanced.
  template <class F>
  void act(F&& f) {
    m_cx.update([&](App& app) {
      app.update_entity(m_cursor, [&](BlinkCursor& c, Context<BlinkCursor>& cx) { f(c, cx); });
    });
    m_cx.run_until_parked();
  }

  void run(const BlinkStep& step) {
    switch (step.op) {
      case BlinkOp::Start:
        act([](BlinkCursor& c, Context<BlinkCursor>& cx) { c.start(cx); });
        break;
      case BlinkOp::Pause:
        act([](BlinkCursor& c, Context<BlinkCursor>& cx) { c.pause(cx); });
        break;
      case BlinkOp::Stop:
        act([](BlinkCursor& c, Context<BlinkCursor>& cx) { c.stop(cx); });
        break;
      case BlinkOp::Wait:
        m_cx.advance_clock(step.wait);
        break;
      case BlinkOp::ReduceMotion:
        m_cx.update([](App& app) { app.set_reduced_motion(true); });
        m_cx.run_until_parked();
        return;
    }
  }

  // The explicit return type matters: with a deduced one the lambda would return a copy, and the
  // reference handed out here would dangle.
  const BlinkCursor& read() {
    return m_cx.with_app([&](App& app) -> const BlinkCursor& { return m_cursor.read(app); });
  }
  // Reads and clears in one go, so each check covers just what happened since the previous one.
  int take_notified() { return std::exchange(*m_notified, 0); }

  TestAppContext& cx() { return m_cx; }
  Entity<BlinkCursor>& cursor() { return m_cursor; }

 private:
  TestAppContext m_cx;
  std::shared_ptr<int> m_notified = std::make_shared<int>(0);
  Entity<BlinkCursor> m_cursor;
  Subscription m_counting;
};

// Each script gets a cursor and an application of its own, so an epoch, a pending step or the
// reduced motion setting cannot leak into the next script. Each compared step is checked against
// all four words, including those it leaves out.
void run_scripts(const std::vector<BlinkScript>& scripts) {
  for (const BlinkScript& script : scripts) {
    CursorOnClock on_clock;
    for (std::size_t i = 0; i < script.steps.size(); ++i) {
      const BlinkStep& step = script.steps[i];
      on_clock.run(step);
      // An empty `after` would be read as four claims of false, and this operation makes no claim
      // about the cursor.
      if (step.op == BlinkOp::ReduceMotion)
        continue;
      const BlinkCursor& cursor = on_clock.read();
      auto says = [&](std::string_view word) { return step.after.find(word) != std::string_view::npos; };
      SCOPED_TRACE(::testing::Message() << script.what << ", step " << i + 1 << " (" << step.after << ")");
      EXPECT_EQ(cursor.visible(), says("shown"));
      EXPECT_EQ(cursor.paused(), says("paused"));
      EXPECT_EQ(cursor.has_pending_step(), says("pending"));
      // Compares whether the cursor notified, not how often, so two notifications in one step also
      // pass.
      EXPECT_EQ(on_clock.take_notified() > 0, says("notified"));
    }
  }
}

TEST(BlinkCursor, ANewCursorIsStoppedAndHiddenWithTheDefaultPeriods) {
  const BlinkCursor cursor;
  // Epoch 0 is how a stopped cursor is told from a running one: the focus handler of CaretBox
  // starts the caret only when it finds 0.
  EXPECT_EQ(cursor.epoch(), 0u);
  EXPECT_FALSE(cursor.visible());
  EXPECT_FALSE(cursor.paused());
  EXPECT_FALSE(cursor.shows_caret());
  EXPECT_FALSE(cursor.has_pending_step());
  EXPECT_EQ(cursor.timings().interval, 500ms);
  EXPECT_EQ(cursor.timings().pause, 300ms);
}

TEST(BlinkCursor, BlinksWhileIdleHoldsSolidWhileTypingAndStopsOnBlur) {
  using enum BlinkOp;
  // In the typing script, the first pause at 75ms cancels the step due at 100ms and would end at
  // 135ms. The second pause at 134ms moves the end to 194ms, so the caret is still shown at 193ms,
  // hides at 194ms and shows again at 294ms. Waiting to one millisecond short of a deadline and
  // then the last millisecond pins the change to its exact time.
  run_scripts({
      {"focus shows the caret at once, then it alternates every interval",
       {blink_on(Start, "shown pending notified"),
        blink_after(k_interval - 1ms, "shown pending"),
        blink_after(1ms, "hidden pending notified"),
        blink_after(k_interval, "shown pending notified"),
        blink_after(k_interval, "hidden pending notified")}},
      {"typing holds it solid until one pause after the last key, then it hides and blinks",
       {blink_on(Start, "shown pending notified"),
        blink_after(k_interval * 3 / 4, "shown pending"),
        blink_on(Pause, "shown paused pending notified"),
        blink_after(k_pause - 1ms, "shown paused pending"),
        blink_on(Pause, "shown paused pending notified"),
        // Past both the first pause's end and the blink step it cancelled.
        blink_after(k_pause - 1ms, "shown paused pending"),
        blink_after(1ms, "hidden pending notified"),
        blink_after(k_interval - 1ms, "hidden pending"),
        blink_after(1ms, "shown pending notified")}},
      {"typing while the caret is hidden shows it at once",
       {blink_on(Start, "shown pending notified"),
        blink_after(k_interval, "hidden pending notified"),
        blink_on(Pause, "shown paused pending notified")}},
      {"blur hides the caret at once, and neither a stale step nor a later pause changes it",
       {blink_on(Start, "shown pending notified"),
        blink_after(k_interval / 2, "shown pending"),
        blink_on(Stop, "hidden notified"),
        blink_after(k_interval * 3, "hidden"),
        blink_on(Pause, "hidden"),
        blink_after(k_interval * 3, "hidden")}},
      {"a blur while paused ends the pause too",
       {blink_on(Start, "shown pending notified"),
        blink_on(Pause, "shown paused pending notified"),
        blink_on(Stop, "hidden notified"),
        blink_after(k_pause * 3, "hidden")}},
      {"a pause before the first start is ignored",
       {blink_on(Pause, "hidden"),
        blink_after(k_interval * 2, "hidden")}},
      {"focus after a blur blinks afresh",
       {blink_on(Start, "shown pending notified"),
        blink_on(Stop, "hidden notified"),
        blink_on(Start, "shown pending notified"),
        blink_after(k_interval, "hidden pending notified")}},
  });
}

TEST(BlinkCursor, AStartInvertsThePhaseAndBeginsTheIntervalAnew) {
  using enum BlinkOp;
  // In the first script the second start comes at 75ms and hides the caret, with the next step due
  // at 175ms. The check at 150ms lies past 100ms, where the first cycle would have stepped, so a
  // cycle left running would show up there as a shown caret. The steps at 175ms and 275ms then
  // belong to the new cycle.
  run_scripts({
      {"a start on a shown caret hides it, and only one cycle runs after it",
       {blink_on(Start, "shown pending notified"),
        blink_after(k_interval * 3 / 4, "shown pending"),
        blink_on(Start, "hidden pending notified"),
        blink_after(k_interval * 3 / 4, "hidden pending"),
        blink_after(k_interval / 4, "shown pending notified"),
        blink_after(k_interval - 1ms, "shown pending"),
        blink_after(1ms, "hidden pending notified")}},
      {"a start on a hidden caret shows it for a full interval",
       {blink_on(Start, "shown pending notified"),
        blink_after(k_interval, "hidden pending notified"),
        blink_after(k_interval / 2, "hidden pending"),
        blink_on(Start, "shown pending notified"),
        blink_after(k_interval - 1ms, "shown pending"),
        blink_after(1ms, "hidden pending notified")}},
      {"a start while paused keeps the caret shown and the pause's end pending",
       {blink_on(Start, "shown pending notified"),
        blink_on(Pause, "shown paused pending notified"),
        blink_on(Start, "shown paused pending"),
        blink_after(k_pause, "hidden pending notified")}},
      {"reduced motion blinks all the same",
       {blink_on(ReduceMotion),
        blink_on(Start, "shown pending notified"),
        blink_after(k_interval, "hidden pending notified"),
        blink_after(k_interval, "shown pending notified")}},
  });
}

TEST(BlinkCursor, StaleStepsChangeNothing) {
  CursorOnClock on_clock;
  on_clock.run(blink_on(BlinkOp::Start));
  const std::uint64_t started = on_clock.read().epoch();
  on_clock.run(blink_on(BlinkOp::Pause));
  const std::uint64_t paused = on_clock.read().epoch();
  // An assertion, as the late calls below are stale only if the pause took a new epoch; with equal
  // epochs they would be live steps.
  ASSERT_NE(started, paused);
  on_clock.take_notified();
  // The blink step scheduled by the start, and the end of a pause from an
  // older generation, both arriving late.
  on_clock.act([&](BlinkCursor& c, Context<BlinkCursor>& cx) {
    // Passing the old epoch by hand stands for a scheduled step that fires after its generation
    // has ended. Phase, pause and epoch must all stay as they are.
    c.blink(started, cx);
    c.end_pause(started, cx);
  });
  EXPECT_TRUE(on_clock.read().visible());
  EXPECT_TRUE(on_clock.read().paused());
  EXPECT_EQ(on_clock.read().epoch(), paused);
  EXPECT_EQ(on_clock.take_notified(), 0);
  // After a stop, the pause's own step is stale as well.
  on_clock.run(blink_on(BlinkOp::Stop));
  on_clock.take_notified();
  on_clock.act([&](BlinkCursor& c, Context<BlinkCursor>& cx) { c.end_pause(paused, cx); });
  EXPECT_FALSE(on_clock.read().shows_caret());
  EXPECT_EQ(on_clock.read().epoch(), 0u);
  EXPECT_EQ(on_clock.take_notified(), 0);
}

TEST(BlinkCursor, StepsOutlivingTheCursorOrTheApplicationDoNothing) {
  {
    CursorOnClock on_clock;
    on_clock.run(blink_on(BlinkOp::Start));
    std::optional<WeakEntity<BlinkCursor>> weak = on_clock.cursor().downgrade();
    // Replacing the handle drops the fixture's hold on the started cursor while its blink step
    // still waits on the clock.
    on_clock.cursor() = on_clock.cx().update([](App& app) {
      return app.new_entity<BlinkCursor>([](Context<BlinkCursor>&) { return BlinkCursor(k_shrunk); });
    });
    on_clock.cx().run_until_parked();
    on_clock.cx().advance_clock(k_interval * 4);
    // Neither the pending step nor the observer may keep the cursor alive; a blink cycle holding a
    // strong handle would make this upgrade succeed.
    EXPECT_FALSE(weak->upgrade().has_value());
  }
  {
    CursorOnClock on_clock;
    on_clock.run(blink_on(BlinkOp::Start));
    on_clock.run(blink_on(BlinkOp::Pause));
    // The pause's end is still due at 60ms when the application goes. No expectation follows: the
    // test passes if the clock can move past that step without a fault.
    on_clock.cx().release_app();
    on_clock.cx().advance_clock(k_interval * 4);
  }
}

// A focusable box with a caret, wired the way an input wires its blink:
// focus starts a stopped caret, blur stops it, activating the window while
// the box holds the focus starts it, and each notification of the cursor
// redraws the box.
struct CaretBox {
  FocusHandle focus;
  Entity<BlinkCursor> blink;
  std::vector<Subscription> subscriptions;

  Div render(Window& window, Context<CaretBox>& cx) {
    // Wiring needs the window, so it is done in render, and only once. Wiring again on a later
    // frame would run the activation handler twice per activation, and the second start would
    // invert the first, leaving the caret hidden.
    if (subscriptions.empty()) {
      subscriptions.push_back(cx.observe(blink, [](CaretBox&, Entity<BlinkCursor>, Context<CaretBox>& cx) {
        cx.notify();
      }));
      subscriptions.push_back(cx.observe_window_activation(window, [](CaretBox& s, Window& w, Context<CaretBox>& cx) {
        // Starts without looking at the epoch, so it counts on running before the focus handler
        // when both fire: a start after that one would invert the caret to hidden.
        if (w.is_window_active() && w.focused() == s.focus.id())
          s.blink.update(cx.app(), [](BlinkCursor& c, Context<BlinkCursor>& bcx) { c.start(bcx); });
      }));
      subscriptions.push_back(cx.on_focus(focus, window, [](CaretBox& s, Window&, Context<CaretBox>& cx) {
        s.blink.update(cx.app(), [](BlinkCursor& c, Context<BlinkCursor>& bcx) {
          // Guards against a second start. When the window comes back, the activation handler may
          // have started the caret already, and another start here would hide it.
          if (c.epoch() == 0)
            c.start(bcx);
        });
      }));
      // Stopping puts the epoch back to 0, which lets the next focus pass the check above.
      subscriptions.push_back(cx.on_blur(focus, window, [](CaretBox& s, Window&, Context<CaretBox>& cx) {
        s.blink.update(cx.app(), [](BlinkCursor& c, Context<BlinkCursor>& bcx) { c.stop(bcx); });
      }));
    }
    return fendrel::testing::sized(div(), 100, 20).track_focus(focus);
  }
};

class CaretInWindow : public ::testing::Test {
 protected:
  CaretInWindow() {
    window = fendrel::testing::open_view<CaretBox>(cx, [this](Context<CaretBox>& c) {
      weak_box = c.weak_entity();
      return CaretBox{FocusHandle(c.app().focus_handles()),
                      c.app().new_entity<BlinkCursor>([](Context<BlinkCursor>&) { return BlinkCursor(k_shrunk); }),
                      {}};
    });
    // Draws a frame as well, and the first render installs the subscriptions, so the wiring is in
    // place before a test moves the focus. The box is not focused yet, so this activation does not
    // start the caret.
    set_active(true);
  }
  // Marks the window for redrawing, answers a frame request and drains the executor, in that
  // order. The helpers that change focus or activation end with it, so the handlers have run
  // before a test reads the cursor.
  void frame() {
    fendrel::testing::in_window(cx, window, [](Window& w, App&) { w.refresh(); });
    fendrel::testing::test_window(cx, window).simulate_request_frame();
    cx.run_until_parked();
  }
  void set_active(bool active) {
    fendrel::testing::test_window(cx, window).simulate_active_status_change(active);
    frame();
  }
  Entity<CaretBox> box() { return *weak_box->upgrade(); }
  const BlinkCursor& cursor() {
    Entity<CaretBox> root = box();
    return cx.with_app([&](App& app) -> const BlinkCursor& { return root.read(app).blink.read(app); });
  }
  void focus_box() {
    Entity<CaretBox> root = box();
    fendrel::testing::in_window(cx, window, [&](Window& w, App& app) { w.focus(root.read(app).focus); });
    frame();
  }
  void blur() {
    fendrel::testing::in_window(cx, window, [](Window& w, App&) { w.blur(); });
    frame();
  }

  TestAppContext cx;
  std::optional<WeakEntity<CaretBox>> weak_box;
  AnyWindowHandle window;
};

TEST_F(CaretInWindow, FocusShowsTheCaretBlurHidesItAndReactivatingTheWindowShowsItAgain) {
  EXPECT_FALSE(cursor().shows_caret()) << "not focused yet";
  focus_box();
  EXPECT_TRUE(cursor().visible()) << "shown at once on focus";
  cx.advance_clock(k_interval);
  EXPECT_FALSE(cursor().visible()) << "then it blinks";
  blur();
  EXPECT_FALSE(cursor().shows_caret());
  EXPECT_EQ(cursor().epoch(), 0u);
  focus_box();
  // Half of the interval, 50ms, is used up before the window is left. If the old cycle survived,
  // its next change would come too early for the whole interval checked after the return.
  cx.advance_clock(k_interval / 2);
  EXPECT_TRUE(cursor().visible());
  // Leaving the window blurs the box; coming back both activates the
  // window while it holds the focus and focuses it, and the caret must
  // come back shown, for a whole interval.
  set_active(false);
  EXPECT_FALSE(cursor().shows_caret());
  set_active(true);
  EXPECT_TRUE(cursor().visible());
  EXPECT_TRUE(cursor().has_pending_step());
  cx.advance_clock(k_interval - 1ms);
  EXPECT_TRUE(cursor().visible());
  cx.advance_clock(1ms);
  EXPECT_FALSE(cursor().visible());
}

}  // namespace
}  // namespace fendrel_base::input
