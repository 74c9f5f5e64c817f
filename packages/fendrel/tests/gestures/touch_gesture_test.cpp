// The touch gesture recogniser driven by scripts of raw touch events, each
// checked against the gestures it must produce: taps and their counts, the
// slop, the axis lock, flings and their release rule, a second finger and
// claimed touches.
#include "fendrel/gestures/touch_gestures.h"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace fendrel {
namespace {

using namespace std::chrono_literals;

// One raw touch at `ms` milliseconds after the script's start.
struct TouchStep {
  // Time counts from the script's start, not from the step before, and steps may share a time:
  // down(0), up(0) is a tap with no length.
  int ms;
  TouchPhase phase;
  float x;
  float y;
  // Single-finger scripts leave this out; steps of a second or later finger must pass another id.
  std::uint64_t id = 1;
};

// These four fill TouchStep by position, so its fields must keep the order ms, phase, x, y, id.
TouchStep down(int ms, float x, float y, std::uint64_t id = 1) { return {ms, TouchPhase::Started, x, y, id}; }
TouchStep move(int ms, float x, float y, std::uint64_t id = 1) { return {ms, TouchPhase::Moved, x, y, id}; }
TouchStep up(int ms, float x, float y, std::uint64_t id = 1) { return {ms, TouchPhase::Ended, x, y, id}; }
TouchStep cancel(int ms, float x, float y, std::uint64_t id = 1) { return {ms, TouchPhase::Cancelled, x, y, id}; }

const char* phase_name(TouchPhase phase) {
  switch (phase) {
    case TouchPhase::Started: return "started";
    case TouchPhase::Moved: return "moved";
    case TouchPhase::Ended: return "ended";
    case TouchPhase::Cancelled: return "cancelled";
  }
  // Reached only by a value outside the enumerators. With no default case, a compiler can still
  // warn when a new phase lacks its name.
  return "?";
}

// Turns a gesture into one line of text so that scripts compare plain strings and a failure prints
// readably. {:g} drops trailing zeros, so 8.0f reads "8" and 8.1f reads "8.1". Fields left out of
// the text are not compared by the tests that use it.
std::string describe_gesture(const RecognizedTouchGesture& gesture) {
  return std::visit(
      [](const auto& g) -> std::string {
        using G = std::remove_cvref_t<decltype(g)>;
        if constexpr (std::is_same_v<G, TouchTap>) {
          return fmt::format("tap {} at {:g},{:g}", g.up.click_count, g.up.position.x.value(),
                             g.up.position.y.value());
        } else if constexpr (std::is_same_v<G, ScrollWheelEvent>) {
          const Point<Pixels> d = g.delta.pixel_delta();
          return fmt::format("scroll {} {:g},{:g} at {:g},{:g}", phase_name(g.touch_phase), d.x.value(), d.y.value(),
                             g.position.x.value(), g.position.y.value());
        } else if constexpr (std::is_same_v<G, TouchDragEvent>) {
          return fmt::format("drag {} {:g},{:g}", phase_name(g.phase), g.position.x.value(), g.position.y.value());
        } else {
          // Takes whatever alternative is left, so a new gesture type with a phase and a position
          // would compile here and be called a long press; give it a branch of its own.
          return fmt::format("long press {} {:g},{:g}", phase_name(g.phase), g.position.x.value(),
                             g.position.y.value());
        }
      },
      gesture);
}

// An hour past the clock's zero, so that time 0 of a script differs from a default Instant.
const Instant k_touch_epoch = Instant{} + std::chrono::hours(1);

// The recogniser keeps its state between calls and times count from the same epoch, so a test can
// split one script over several calls and look at the recogniser in between.
std::vector<std::string> run_script(TouchGestureRecognizer& recognizer, const std::vector<TouchStep>& steps) {
  std::vector<std::string> seen;
  for (const TouchStep& step : steps) {
    // No alternate position is given, so scroll amounts here come from the finger's position
    // alone.
    TouchEvent event{step.id, {px(step.x), px(step.y)}, std::nullopt, step.phase};
    for (const RecognizedTouchGesture& gesture :
         recognizer.handle_event(event, k_touch_epoch + std::chrono::milliseconds(step.ms)))
      seen.push_back(describe_gesture(gesture));
  }
  return seen;
}

struct TouchScript {
  const char* name;
  std::vector<TouchStep> steps;
  std::vector<std::string> gestures;
};

TEST(TouchGestures, ScriptsOfTouchesGiveTheirGestures) {
  // The pairs of scripts sit on either side of a limit: 8.0 px taps, 8.1 px scrolls. (6, 6)
  // scrolls though neither axis exceeds 8, since its length is about 8.49; the tie goes to the
  // vertical axis, and (7, 6) to the horizontal one. Scrolls report the touch's start as their
  // position, taps the lift's.
  const std::vector<TouchScript> scripts = {
      {"a touch down and up without motion taps once at the up position",
       {down(0, 10, 10), up(80, 10, 10)},
       {"tap 1 at 10,10"}},
      {"a second tap 300 ms later and 10 px away counts 2",
       {down(0, 10, 10), up(0, 10, 10), down(300, 20, 10), up(300, 20, 10)},
       {"tap 1 at 10,10", "tap 2 at 20,10"}},
      {"a second tap 450 ms later counts 1 again",
       {down(0, 10, 10), up(0, 10, 10), down(450, 20, 10), up(450, 20, 10)},
       {"tap 1 at 10,10", "tap 1 at 20,10"}},
      {"a second tap 20 px away counts 1 again",
       {down(0, 10, 10), up(0, 10, 10), down(300, 30, 10), up(300, 30, 10)},
       {"tap 1 at 10,10", "tap 1 at 30,10"}},
      {"a third tap continues the count",
       {down(0, 0, 0), up(0, 0, 0), down(100, 0, 0), up(100, 0, 0), down(200, 0, 0), up(200, 0, 0)},
       {"tap 1 at 0,0", "tap 2 at 0,0", "tap 3 at 0,0"}},
      {"a slop of 8.0 px stays a press", {down(0, 0, 0), move(10, 8, 0), up(20, 8, 0)}, {"tap 1 at 8,0"}},
      {"8.1 px scrolls by the whole displacement along the dominant axis",
       {down(0, 0, 0), move(10, 8.1f, 0)},
       {"scroll started 8.1,0 at 0,0"}},
      {"a diagonal of (6, 6) locks vertically", {down(0, 0, 0), move(10, 6, 6)}, {"scroll started 0,6 at 0,0"}},
      {"a diagonal of (7, 6) locks horizontally", {down(0, 0, 0), move(10, 7, 6)}, {"scroll started 7,0 at 0,0"}},
      {"sideways motion while scrolling vertically scrolls by 0 across",
       {down(0, 0, 0), move(10, 0, 10), move(20, 5, 12)},
       {"scroll started 0,10 at 0,0", "scroll moved 0,2 at 0,0"}},
      {"a finger turning back scrolls back",
       {down(0, 0, 0), move(10, 0, 20), move(20, 0, 15)},
       {"scroll started 0,20 at 0,0", "scroll moved 0,-5 at 0,0"}},
      {"a slow lift ends the scroll with the rest of the motion and no fling",
       {down(0, 0, 0), move(10, 0, 10), move(20, 0, 20), up(100, 0, 25)},
       {"scroll started 0,10 at 0,0", "scroll moved 0,10 at 0,0", "scroll ended 0,5 at 0,0"}},
      {"a cancelled press gives nothing", {down(0, 0, 0), cancel(10, 0, 0)}, {}},
      {"a cancelled scroll ends with no motion at its start",
       {down(0, 5, 5), move(10, 5, 20), cancel(20, 5, 30)},
       {"scroll started 0,15 at 5,5", "scroll cancelled 0,0 at 5,5"}},
      {"a second finger is ignored while one is tracked",
       {down(0, 0, 0), down(5, 50, 50, 2), move(10, 80, 50, 2), up(15, 80, 50, 2), up(20, 0, 0)},
       {"tap 1 at 0,0"}},
      {"moves and lifts with nothing down give nothing", {move(0, 5, 5), up(10, 5, 5)}, {}},
  };
  for (const TouchScript& script : scripts) {
    // A new recogniser for each script, or the tap count of one could carry on into the next.
    TouchGestureRecognizer recognizer;
    EXPECT_EQ(run_script(recognizer, script.steps), script.gestures) << script.name;
  }
}

TEST(TouchGestures, AFlingStartsOnlyWhenTheLiftFollowsTheLastMoveWithin40Ms) {
  struct Case {
    int lift_after_ms;
    bool flings;
  };
  // 40 and 41 pin the limit as inclusive; the time runs from the last move at 30 ms, so 40 lifts
  // at 70 ms.
  for (const Case& c : {Case{0, true}, Case{40, true}, Case{41, false}, Case{200, false}}) {
    TouchGestureRecognizer recognizer;
    // 20 px every 10 ms: 2000 px/s downwards.
    run_script(recognizer, {down(0, 0, 0), move(10, 0, 20), move(20, 0, 40), move(30, 0, 60)});
    // Lifts where the last move ended, so only the wait differs between cases. The speed must stay
    // 2000 px/s even after 40 ms: the wait does not dilute it, as 60 px over 70 ms would give
    // about 857.
    run_script(recognizer, {up(30 + c.lift_after_ms, 0, 60)});
    EXPECT_EQ(recognizer.momentum().has_value(), c.flings) << c.lift_after_ms;
    if (recognizer.momentum()) {
      // The direction is a unit vector along the locked axis and the speed a separate, positive
      // amount.
      EXPECT_FLOAT_EQ(recognizer.momentum()->direction.y, 1.0f);
      EXPECT_FLOAT_EQ(recognizer.momentum()->direction.x, 0.0f);
      EXPECT_NEAR(recognizer.momentum()->speed, 2000.0f, 1.0f);
    }
  }
}

TEST(TouchGestures, AFastFlingIsClampedAndRunsItsCourseTickByTick) {
  TouchGestureRecognizer recognizer;
  // 240 px every 8 ms: 30000 px/s to the right.
  run_script(recognizer, {down(0, 0, 0), move(8, 240, 0), move(16, 480, 0), move(24, 720, 0), up(24, 720, 0)});
  ASSERT_TRUE(recognizer.momentum().has_value());
  EXPECT_FLOAT_EQ(recognizer.momentum()->speed, 8000.0f);
  EXPECT_NEAR(std::chrono::duration<double>(recognizer.momentum()->duration).count(), 3.34, 0.01);
  float travelled = 0;
  int ticks = 0;
  std::optional<ScrollWheelEvent> last;
  // Runs until the recogniser drops its momentum, about 209 ticks of 16 ms for 3.34 s. The bound
  // of 1000 ends the loop should the fling never finish.
  for (int ms = 16; recognizer.momentum() && ticks < 1000; ms += 16, ++ticks) {
    // A tick takes the present time, not the time passed; 24 ms is when the finger lifted.
    last = recognizer.tick_momentum(k_touch_epoch + 24ms + std::chrono::milliseconds(ms));
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->delta.pixel_delta().y.value(), 0.0f) << "the fling stays on its axis";
    EXPECT_EQ(last->position, (Point<Pixels>{px(0), px(0)})) << "every step is at the touch's start";
    travelled += last->delta.pixel_delta().x.value();
  }
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->touch_phase, TouchPhase::Ended);
  // The steps must add up to the whole course, so the last one has to bring whatever distance is
  // still left.
  EXPECT_NEAR(travelled, 3991.0f, 2.0f);
  EXPECT_FALSE(recognizer.tick_momentum(k_touch_epoch + 10s).has_value()) << "nothing after the end";
}

TEST(TouchGestures, AFingerThatCatchesAFlingScrollsOnAtOnceAlongTheSameAxis) {
  TouchGestureRecognizer recognizer;
  run_script(recognizer, {down(0, 0, 0), move(10, 0, 20), move(20, 0, 40), up(20, 0, 40)});
  ASSERT_TRUE(recognizer.momentum().has_value());
  // One touch down gives two gestures: the old scroll ends at its own start, then a new one starts
  // under the new finger with no motion yet.
  EXPECT_EQ(run_script(recognizer, {down(100, 30, 30, 7)}),
            (std::vector<std::string>{"scroll ended 0,0 at 0,0", "scroll started 0,0 at 30,30"}));
  EXPECT_FALSE(recognizer.momentum().has_value());
  // (3, 2) is about 3.6 px long, well inside the slop, and leans sideways; a fresh touch would
  // neither scroll yet nor lock vertically.
  EXPECT_EQ(run_script(recognizer, {move(110, 33, 32, 7)}), (std::vector<std::string>{"scroll moved 0,2 at 30,30"}))
      << "no slop, and the old vertical lock";
}

TEST(TouchGestures, ASecondFingerGoingDownStopsAFling) {
  TouchGestureRecognizer recognizer;
  run_script(recognizer, {down(0, 0, 0), move(10, 20, 0), move(20, 40, 0), up(20, 40, 0)});
  ASSERT_TRUE(recognizer.momentum().has_value());
  // The first finger has already lifted, so this one meets a running fling and no tracked touch.
  run_script(recognizer, {down(50, 5, 5, 2)});
  EXPECT_FALSE(recognizer.momentum().has_value());
}

TEST(TouchGestures, ClaimedTouchesReportTheirOwnGesturesAndNeverTapOrScroll) {
  struct Case {
    const char* name;
    bool drag;
    std::vector<std::string> gestures;
  };
  for (const Case& c : {Case{"drag", true, {"drag moved 30,0", "drag ended 40,0"}},
                        Case{"long press", false, {"long press moved 30,0", "long press ended 40,0"}}}) {
    TouchGestureRecognizer recognizer;
    run_script(recognizer, {down(0, 0, 0)});
    ASSERT_NE(recognizer.pressed(), nullptr);
    // Unoffered claims change nothing.
    recognizer.claim_drag();
    // A claim counts only once its flag is set on the press: drag_offered for a drag,
    // long_press_fired for a long press. Without it the press stays as it was.
    recognizer.claim_long_press();
    ASSERT_NE(recognizer.pressed(), nullptr) << c.name;
    if (c.drag) {
      // pressed() gives access to the recogniser's own state, so the flag must be set before the
      // claim, after which pressed() is null.
      recognizer.pressed()->drag_offered = true;
      recognizer.claim_drag();
    } else {
      recognizer.pressed()->long_press_fired = true;
      recognizer.claim_long_press();
    }
    EXPECT_EQ(recognizer.pressed(), nullptr) << c.name;
    // 30 px is far beyond the slop, yet no scroll starts, and the lift gives the claimed gesture's
    // end instead of a tap.
    EXPECT_EQ(run_script(recognizer, {move(600, 30, 0), up(700, 40, 0)}), c.gestures) << c.name;
    EXPECT_TRUE(std::holds_alternative<std::monostate>(recognizer.state())) << c.name;
  }
}

TEST(TouchGestures, TheAlternatePositionGivesTheScrollAmountsUnlessItRunsAgainstTheFinger) {
  TouchGestureRecognizer recognizer;
  static_cast<void>(recognizer.handle_event({1, {px(0), px(0)}, std::nullopt, TouchPhase::Started}, k_touch_epoch));
  // The finger moves 10 px but the alternate position 12, and the scroll follows the alternate.
  RecognizedTouchGestures first =
      recognizer.handle_event({1, {px(0), px(10)}, Point<Pixels>{px(0), px(12)}, TouchPhase::Moved}, k_touch_epoch);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(describe_gesture(first[0]), "scroll started 0,12 at 0,0");
  // The finger goes on down from 10 to 20 while the alternate falls from 12 to 5, which would
  // scroll by -7. The finger's position is used instead, measured from the last position scrolled
  // to: 20 - 12 = 8, not 10, so the distance already scrolled is not counted twice.
  RecognizedTouchGestures against =
      recognizer.handle_event({1, {px(0), px(20)}, Point<Pixels>{px(0), px(5)}, TouchPhase::Moved}, k_touch_epoch);
  ASSERT_EQ(against.size(), 1u);
  EXPECT_EQ(describe_gesture(against[0]), "scroll moved 0,8 at 0,0") << "the finger's position instead";
}

}  // namespace
}  // namespace fendrel
