// The toast queue's lifecycle step by step (pushes, dismissals and advances
// at chosen instants, with the phase and what each advance reported), and
// the stack's geometry for a few stacks in both layouts and under both kinds
// of anchor.
#include "fendrel_base/toast/toast_manager.h"

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel_base/toast/toast_stack.h"

namespace fendrel_base::toast {
namespace {

using namespace std::chrono_literals;
using fendrel::Duration;
using fendrel::Instant;
using Manager = ToastManager<int, std::string>;

// The manager the notification list keeps: 400 ms in, 200 ms out.
Manager make_manager() { return Manager(400ms, 200ms); }

// Turns a case's offset into an instant counted from a fixed origin, one hour after the
// default-constructed Instant. No real clock is read, so the millisecond boundaries in the cases
// are exact, and 0ms is not itself the default Instant.
Instant at(Duration since_start) { return Instant{} + 1h + since_start; }

// The queue as "id:phase" entries, oldest first.
std::vector<std::string> queue(const Manager& manager) {
  std::vector<std::string> out;
  for (const auto& entry : manager) {
    // Whatever is neither Entering nor Shown reads as "leaving", so a new phase would need its own
    // branch here to be told apart.
    const char* phase = entry.phase == ToastPhase::Entering ? "entering"
                        : entry.phase == ToastPhase::Shown  ? "shown"
                                                            : "leaving";
    out.push_back(std::to_string(entry.id) + ":" + phase);
  }
  return out;
}

// One step of a lifecycle case and what it must report.
struct Step {
  // The kind decides which of the fields below are read: Push uses id and remaining, Dismiss uses
  // id, and Advance uses paused. The others keep their defaults.
  enum class Kind { Push, Dismiss, Advance };
  Kind kind;
  Duration when;
  int id = 0;
  std::optional<Duration> remaining = std::nullopt;  // Push
  bool paused = false;                               // Advance
  // Push: the replaced toast's text; Dismiss: "true"/"false"; Advance: the
  // three lists as "entered|timed out|removed".
  std::string result = "";
  // The whole queue expected after the step, in the format of queue(). It is compared after steps
  // that should change nothing as well.
  std::vector<std::string> after = {};
};

// An empty `replaced` means that the id was not in the queue before.
Step push(Duration when, int id, std::optional<Duration> remaining, std::string replaced,
          std::vector<std::string> after) {
  // The members are filled by position, so this and the two helpers below depend on the order in
  // which Step declares them.
  return {Step::Kind::Push, when, id, remaining, false, std::move(replaced), std::move(after)};
}
Step dismiss(Duration when, int id, bool started, std::vector<std::string> after) {
  return {Step::Kind::Dismiss, when, id, std::nullopt, false, started ? "true" : "false", std::move(after)};
}
// `paused` comes last here so that it can be left out, although Step declares it before the
// result.
Step advance(Duration when, std::string lists, std::vector<std::string> after, bool paused = false) {
  return {Step::Kind::Advance, when, 0, std::nullopt, paused, std::move(lists), std::move(after)};
}

std::string join(const std::vector<int>& ids) {
  std::string out;
  for (int id : ids)
    out += (out.empty() ? "" : ",") + std::to_string(id);
  return out;
}

// Flattens an advance into one string, so a single comparison covers the three lists and their
// order. An advance that moved nothing gives "||"; one that removed toast 1 gives "||1=toast 1",
// which also shows that the removed toast's text is handed back.
std::string describe(const ToastAdvance<int, std::string>& moved) {
  std::string removed;
  for (const auto& [id, text] : moved.removed)
    removed += (removed.empty() ? "" : ",") + std::to_string(id) + "=" + text;
  return join(moved.entered) + "|" + join(moved.timed_out) + "|" + removed;
}

// Each phase change is tried at its exact instant, and in several cases also 1 ms before. In the
// first case the toast enters until 400 ms, its 1 s limit then runs to 1400 ms, and leaving takes
// 200 ms more, to 1600 ms.
TEST(ToastManagerTest, Lifecycles) {
  struct Case {
    const char* why;
    // The steps share one manager and run in order, so each starts from the state the previous one
    // left. A time may be earlier than the one before it, as in the case where the clock goes
    // back: pushed at 10 s and advanced at 5 s, the toast counts its 400 ms of entering from 5 s
    // and shows at 5400 ms.
    std::vector<Step> steps;
  };
  // Phases start at the advance that reports them, not at the instant they fell due: a toast first
  // advanced at 5 s enters then, and its 100 ms limit ends at 5100 ms. In the paused case 500 ms
  // of the 1 s are used by 900 ms, the pause lasts until 60 s, and the other 500 ms end at 60500
  // ms. A second dismissal does not restart the leaving: begun at 500 ms, it still ends at 700 ms.
  const Case cases[] = {
      {"a timed toast enters, shows, runs out and is removed after leaving",
       {push(0ms, 1, 1s, "", {"1:entering"}), advance(399ms, "||", {"1:entering"}),
        advance(400ms, "1||", {"1:shown"}), advance(1399ms, "||", {"1:shown"}),
        advance(1400ms, "|1|", {"1:leaving"}), advance(1599ms, "||", {"1:leaving"}),
        advance(1600ms, "||1=toast 1", {})}},
      {"the time spent entering does not count against the limit",
       {push(0ms, 1, 100ms, "", {"1:entering"}), advance(5s, "1||", {"1:shown"}),
        advance(5099ms, "||", {"1:shown"}), advance(5100ms, "|1|", {"1:leaving"})}},
      {"pushing an id again returns the old toast and restarts it at the back",
       {push(0ms, 1, std::nullopt, "", {"1:entering"}), push(10ms, 2, std::nullopt, "", {"1:entering", "2:entering"}),
        advance(400ms, "1||", {"1:shown", "2:entering"}),
        push(500ms, 1, std::nullopt, "toast 1", {"2:entering", "1:entering"}),
        advance(899ms, "2||", {"2:shown", "1:entering"}), advance(900ms, "1||", {"2:shown", "1:shown"})}},
      {"a leaving toast pushed again comes back entering",
       {push(0ms, 1, std::nullopt, "", {"1:entering"}), dismiss(10ms, 1, true, {"1:leaving"}),
        push(20ms, 1, std::nullopt, "toast 1", {"1:entering"}), advance(300ms, "||", {"1:entering"})}},
      {"dismissing twice, or an unknown id, changes nothing the second time",
       {push(0ms, 1, std::nullopt, "", {"1:entering"}), advance(400ms, "1||", {"1:shown"}),
        dismiss(500ms, 1, true, {"1:leaving"}), dismiss(650ms, 1, false, {"1:leaving"}),
        dismiss(650ms, 7, false, {"1:leaving"}), advance(699ms, "||", {"1:leaving"}),
        advance(700ms, "||1=toast 1", {}), dismiss(800ms, 1, false, {})}},
      {"an entering toast can be dismissed",
       {push(0ms, 1, 1s, "", {"1:entering"}), dismiss(100ms, 1, true, {"1:leaving"}),
        advance(300ms, "||1=toast 1", {})}},
      {"a paused countdown holds; the time paused never counts",
       {push(0ms, 1, 1s, "", {"1:entering"}), advance(400ms, "1||", {"1:shown"}),
        advance(900ms, "||", {"1:shown"}), advance(60s, "||", {"1:shown"}, true),
        advance(60499ms, "||", {"1:shown"}), advance(60500ms, "|1|", {"1:leaving"})}},
      {"pausing does not hold entering or leaving",
       {push(0ms, 1, 1s, "", {"1:entering"}), advance(400ms, "1||", {"1:shown"}, true),
        dismiss(500ms, 1, true, {"1:leaving"}), advance(700ms, "||1=toast 1", {}, true)}},
      {"a toast without a limit never leaves by itself",
       {push(0ms, 1, std::nullopt, "", {"1:entering"}), advance(400ms, "1||", {"1:shown"}),
        advance(24h, "||", {"1:shown"})}},
      {"a clock that goes back counts as no time, and counting goes on from there",
       {push(10s, 1, 1s, "", {"1:entering"}), advance(5s, "||", {"1:entering"}),
        advance(5399ms, "||", {"1:entering"}), advance(5400ms, "1||", {"1:shown"})}},
      {"the lists and the queue keep their order; only the finished leave",
       {push(0ms, 1, 500ms, "", {"1:entering"}), push(0ms, 2, 500ms, "", {"1:entering", "2:entering"}),
        push(0ms, 3, std::nullopt, "", {"1:entering", "2:entering", "3:entering"}),
        advance(400ms, "1,2,3||", {"1:shown", "2:shown", "3:shown"}),
        dismiss(800ms, 3, true, {"1:shown", "2:shown", "3:leaving"}),
        advance(900ms, "|1,2|", {"1:leaving", "2:leaving", "3:leaving"}),
        advance(1000ms, "||3=toast 3", {"1:leaving", "2:leaving"}),
        advance(1100ms, "||1=toast 1,2=toast 2", {})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Manager manager = make_manager();
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      SCOPED_TRACE("step " + std::to_string(i));
      switch (s.kind) {
        case Step::Kind::Push: {
          // The text is derived from the id, so a replaced or removed toast can be recognised by
          // its text in the expected strings.
          std::optional<std::string> replaced = manager.push(s.id, "toast " + std::to_string(s.id), s.remaining, at(s.when));
          // A push that replaced nothing is compared as "". This cannot be mistaken for a replaced
          // toast, since the texts pushed here are not empty.
          EXPECT_EQ(replaced.value_or(""), s.result);
          break;
        }
        case Step::Kind::Dismiss:
          EXPECT_EQ(manager.dismiss(s.id, at(s.when)) ? "true" : "false", s.result);
          break;
        case Step::Kind::Advance:
          EXPECT_EQ(describe(manager.advance(at(s.when), s.paused)), s.result);
          break;
      }
      EXPECT_EQ(queue(manager), s.after);
    }
  }
}

// Follows toast 1 through replacement, dismissal and removal while toast 2 stays in the queue, so
// a lookup that returned the wrong entry would show.
TEST(ToastManagerTest, GetFindsTheToastInEveryPhaseAndNothingOnceRemoved) {
  Manager manager = make_manager();
  EXPECT_EQ(manager.get(1), nullptr);
  (void)manager.push(1, "first", std::nullopt, at(0ms));
  (void)manager.push(2, "second", std::nullopt, at(0ms));
  // Asserted rather than expected, because the next line dereferences the pointer.
  ASSERT_NE(manager.get(1), nullptr);
  EXPECT_EQ(*manager.get(1), "first");
  (void)manager.push(1, "again", std::nullopt, at(0ms));
  EXPECT_EQ(*manager.get(1), "again");
  // Pushing id 1 again replaced its entry instead of adding a third.
  EXPECT_EQ(manager.size(), 2u);
  EXPECT_TRUE(manager.dismiss(1, at(0ms)));
  // A dismissed toast can still be found while it leaves; only the advance that completes the 200
  // ms takes it out.
  ASSERT_NE(manager.get(1), nullptr);
  EXPECT_EQ(*manager.get(1), "again");
  (void)manager.advance(at(200ms), false);
  EXPECT_EQ(manager.get(1), nullptr);
  // Toast 2 is only 200 ms into its 400 ms of entering, so the same advance leaves it in place.
  EXPECT_EQ(*manager.get(2), "second");
}

// ---------------------------------------------------------------------------
// The stack's geometry

using fendrel::AnchorCorner;
using fendrel::Pixels;

// The offset runs from the stack's top to the toast's top under both kinds of anchor. The inset is
// the narrowing on each side: 5 % of the 400 px width is 20 px per level, hence 10 px a side.
struct Placed {
  float offset;
  float inset;
  float opacity;
};

// Toasts are 14 px apart. Spread out, four of 40 px take 4 * 40 + 3 * 14 = 202. Folded, each level
// shifts by 14, so the oldest ends at 42 + 40 = 82, and it counts towards the height although its
// opacity is 0.
TEST(ToastStackGeometryTest, BothLayoutsUnderBothKindsOfAnchor) {
  struct Case {
    const char* why;
    std::vector<float> heights;
    AnchorCorner anchor;
    ToastStackMetrics metrics;
    // The expanded height comes first here, while the lists below start with the collapsed one;
    // rows are filled by position, so mind the order.
    float expanded_height, collapsed_height;
    std::vector<Placed> collapsed, expanded;  // oldest first
  };
  const ToastStackMetrics defaults;
  // With heights 30, 80 and 20 folded under a bottom anchor, the middle toast sets the height: 80
  // + 14 = 94. The newest then starts at 94 - 20 = 74, the middle one at 94 - 14 - 80 = 0 and the
  // oldest at 94 - 28 - 30 = 36.
  const Case cases[] = {
      {"four under a top anchor: the newest at the top, the oldest hidden and narrowed by the last level only",
       {40, 40, 40, 40}, AnchorCorner::TopRight, defaults, 202, 82,
       {{42, 20, 0}, {28, 20, 1}, {14, 10, 1}, {0, 0, 1}},
       {{162, 0, 1}, {108, 0, 1}, {54, 0, 1}, {0, 0, 1}}},
      {"the same four under a bottom anchor: the newest at the bottom",
       {40, 40, 40, 40}, AnchorCorner::BottomLeft, defaults, 202, 82,
       {{0, 20, 0}, {14, 20, 1}, {28, 10, 1}, {42, 0, 1}},
       {{0, 0, 1}, {54, 0, 1}, {108, 0, 1}, {162, 0, 1}}},
      {"uneven heights under a top anchor: a tall older toast reaches past the newest",
       {30, 80, 20}, AnchorCorner::TopCenter, defaults, 158, 94,
       {{28, 20, 1}, {14, 10, 1}, {0, 0, 1}},
       {{128, 0, 1}, {34, 0, 1}, {0, 0, 1}}},
      {"uneven heights under a bottom anchor keep the newest's bottom at the stack's bottom",
       {30, 80, 20}, AnchorCorner::BottomCenter, defaults, 158, 94,
       {{36, 20, 1}, {0, 10, 1}, {74, 0, 1}},
       {{0, 0, 1}, {44, 0, 1}, {138, 0, 1}}},
      {"a side anchor stacks like a top one", {10}, AnchorCorner::LeftCenter, defaults, 10, 10, {{0, 0, 1}},
       {{0, 0, 1}}},
      {"a max_visible below 1 counts as 1: only the newest shows",
       {20, 20}, AnchorCorner::TopLeft, {.max_visible = -5}, 54, 34, {{14, 0, 0}, {0, 0, 1}},
       {{34, 0, 1}, {0, 0, 1}}},
      {"no toasts give height 0", {}, AnchorCorner::BottomRight, defaults, 0, 0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<Pixels> heights;
    for (float h : c.heights)
      heights.push_back(Pixels(h));
    const ToastStackGeometry g = toast_stack_geometry(heights, Pixels(400), c.anchor, c.metrics);
    EXPECT_FLOAT_EQ(g.height(ToastStackLayout::Expanded).value(), c.expanded_height);
    EXPECT_FLOAT_EQ(g.height(ToastStackLayout::Collapsed).value(), c.collapsed_height);
    // Both sizes are asserted before the loop indexes the toasts. The loop runs over the collapsed
    // list alone, so a row must give both lists one entry per toast.
    ASSERT_EQ(g.collapsed.size(), c.collapsed.size());
    ASSERT_EQ(g.expanded.size(), c.expanded.size());
    for (std::size_t i = 0; i < c.collapsed.size(); ++i) {
      SCOPED_TRACE("toast " + std::to_string(i));
      const ToastTarget& folded = g.target(i, ToastStackLayout::Collapsed);
      EXPECT_FLOAT_EQ(folded.offset.value(), c.collapsed[i].offset);
      EXPECT_FLOAT_EQ(folded.inset.value(), c.collapsed[i].inset);
      // Opacity is compared exactly, since at its target a toast is either fully shown or fully
      // hidden.
      EXPECT_EQ(folded.opacity, c.collapsed[i].opacity);
      const ToastTarget& spread = g.target(i, ToastStackLayout::Expanded);
      EXPECT_FLOAT_EQ(spread.offset.value(), c.expanded[i].offset);
      EXPECT_FLOAT_EQ(spread.inset.value(), c.expanded[i].inset);
      EXPECT_EQ(spread.opacity, c.expanded[i].opacity);
    }
  }
}

// The side anchors count as not at the bottom, which is why they stack like top ones in the
// geometry above. The table is written by hand, so a new anchor is covered only once it is added
// here.
TEST(ToastStackGeometryTest, OnlyTheBottomEdgeCountsAsBottom) {
  const std::pair<AnchorCorner, bool> anchors[] = {
      {AnchorCorner::TopLeft, false},     {AnchorCorner::TopRight, false},   {AnchorCorner::BottomLeft, true},
      {AnchorCorner::BottomRight, true},  {AnchorCorner::TopCenter, false},  {AnchorCorner::BottomCenter, true},
      {AnchorCorner::LeftCenter, false},  {AnchorCorner::RightCenter, false},
  };
  for (const auto& [anchor, bottom] : anchors)
    EXPECT_EQ(toast_anchor_at_bottom(anchor), bottom) << static_cast<int>(anchor);
}

}  // namespace
}  // namespace fendrel_base::toast
