// The toast stack in a window on the test platform's virtual clock: four
// 40 px toasts in a 200 px wide stack, pinned to the top or the bottom of
// the window. The tests follow where each toast was drawn (its quad in the
// last scene) as the stack measures itself, spreads out under the pointer or
// around the focus, folds up again, and comes to rest.
#include "fendrel_base/toast/toast_stack.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/pointer_fixture.h"
#include "fendrel/view/view.h"
#include "fendrel_base/toast/toast.h"

namespace fendrel_base::toast {
namespace {

using namespace fendrel;
using namespace std::chrono_literals;
using fendrel::testing::PointerWindow;

constexpr int k_count = 4;
constexpr float k_toast_height = 40;
// The stack spans x 100 to 300; pinned 20 px from the window's top or
// bottom edge (the window is 400 × 300).
constexpr float k_left = 100;
constexpr float k_width = 200;
constexpr float k_margin = 20;

Hsla colour_of(int index) { return Hsla{0.2f * static_cast<float>(index), 0.8f, 0.5f, 1}; }

SharedString key_of(int index) { return SharedString("toast-" + std::to_string(index)); }

struct Owner {
  ToastStackState state = {};
  AnchorCorner anchor = AnchorCorner::TopRight;
  int count = k_count;
  bool drawn = true;
  float width = k_width;
  float newest_height = k_toast_height;
  // Given to the stack; `inner` is a focusable box inside the newest toast.
  std::optional<FocusHandle> focus = {};
  std::optional<FocusHandle> inner = {};
};

AnyElement build(const std::shared_ptr<Owner>& owner, App&) {
  Div root = div().size(Size<Length>{Length(relative(1)), Length(relative(1))});
  if (!owner->drawn)
    return into_any_element(std::move(root));
  ToastStack stack = toast_stack("stack", owner->state).anchor(owner->anchor);
  for (int i = 0; i < owner->count; ++i) {
    const float height = i == owner->count - 1 ? owner->newest_height : k_toast_height;
    Div card = div().size(Size<Length>{Length(relative(1)), Length(px(height))}).background(Fill(colour_of(i)));
    if (i == owner->count - 1 && owner->inner)
      std::move(card).track_focus(*owner->inner);
    stack = auto(std::move(stack)).item(key_of(i), toast().child(std::move(card)));
  }
  if (owner->focus)
    stack = auto(std::move(stack)).focus_handle(*owner->focus);
  StyleRefinement& style = stack.style();
  style.position = Position::Absolute;
  style.inset.left = Length(px(k_left));
  style.size.width = Length(px(owner->width));
  if (toast_anchor_at_bottom(owner->anchor))
    style.inset.bottom = Length(px(k_margin));
  else
    style.inset.top = Length(px(k_margin));
  return into_any_element(std::move(root).child(std::move(stack)));
}

// Where a toast was drawn: its box in window pixels and its opacity.
struct Drawn {
  float x, y, width, height, alpha;
};

struct StackWindow {
  explicit StackWindow(std::shared_ptr<Owner> o)
      : owner(std::move(o)), window([o = owner](Window&, App& app) { return build(o, app); }, {px(400), px(300)}, false) {}

  // Draws one frame; whether it asked for another.
  bool frame() {
    const std::size_t before = window.window().scheduled_frames();
    window.frame();
    return window.window().scheduled_frames() > before;
  }
  // Moves the clock a frame at a time until nothing asks for another
  // frame; the number of frames it took, or -1 when it did not settle in
  // ten seconds of virtual time.
  int settle() {
    for (int frames = 0; frames < 625; ++frames) {
      window.cx.advance_clock(16ms);
      if (!frame())
        return frames;
    }
    return -1;
  }
  std::optional<Drawn> drawn(int index) {
    const Hsla want = colour_of(index);
    for (const Quad& quad : window.scene().quads()) {
      const Hsla c = quad.background.solid;
      if (c.h != want.h || c.s != want.s || c.l != want.l)
        continue;
      const Bounds<ScaledPixels>& b = quad.bounds;
      return Drawn{b.origin.x.value(), b.origin.y.value(), b.size.width.value(), b.size.height.value(), c.a};
    }
    return std::nullopt;
  }

  std::shared_ptr<Owner> owner;
  PointerWindow window;
};

// Where a toast must come to rest: its top and its width (the stack is
// centred, so the width says the inset); none for a hidden one.
struct Rest {
  std::optional<float> y;
  float width = k_width;
};

void expect_at_rest(StackWindow& w, const std::vector<Rest>& rests) {
  for (int i = 0; i < k_count; ++i) {
    SCOPED_TRACE("toast " + std::to_string(i));
    const std::optional<Drawn> d = w.drawn(i);
    if (!rests[i].y) {
      EXPECT_FALSE(d.has_value()) << "a hidden toast is not drawn";
      continue;
    }
    ASSERT_TRUE(d.has_value());
    EXPECT_FLOAT_EQ(d->y, *rests[i].y);
    EXPECT_FLOAT_EQ(d->width, rests[i].width);
    EXPECT_FLOAT_EQ(d->x, k_left + (k_width - rests[i].width) / 2);
    EXPECT_FLOAT_EQ(d->height, k_toast_height);
    EXPECT_FLOAT_EQ(d->alpha, 1.0f);
  }
}

struct AnchorCase {
  const char* why;
  AnchorCorner anchor;
  // At rest, oldest first.
  std::vector<Rest> collapsed, expanded;
  // A point in the folded fan; one below (or above) the fan that only the
  // spread-out stack covers; one outside the stack.
  float in_fan_y, spread_only_y, outside_y;
  // A point that the folding stack still covers a few frames after the
  // pointer left, but that its fan does not.
  float folding_y;
};

const AnchorCase k_anchors[] = {
    {"top anchor: the newest at the top, older ones below it",
     AnchorCorner::TopRight,
     {{std::nullopt, 180}, {48, 180}, {34, 190}, {20, 200}},
     {{182}, {128}, {74}, {20}},
     // The fan spans y 20 to 102, the spread-out stack 20 to 222.
     60, 150, 250, 150},
    {"bottom anchor: the newest at the bottom, older ones above it",
     AnchorCorner::BottomLeft,
     {{std::nullopt, 180}, {212, 180}, {226, 190}, {240, 200}},
     {{78}, {132}, {186}, {240}},
     // The fan spans y 198 to 280, the spread-out stack 78 to 280.
     250, 100, 40, 150},
};

TEST(ToastStackTest, EveryNewMeasurementAsksForOneMoreFrame) {
  for (const AnchorCase& c : k_anchors) {
    SCOPED_TRACE(c.why);
    auto owner = std::make_shared<Owner>(Owner{.anchor = c.anchor, .drawn = false});
    StackWindow w(owner);
    ASSERT_EQ(w.settle(), 0);
    owner->drawn = true;
    EXPECT_TRUE(w.frame()) << "the measurements ask for another frame";
    EXPECT_EQ(owner->state.measured_count(), static_cast<std::size_t>(k_count));
    for (int i = 0; i < k_count; ++i)
      EXPECT_EQ(owner->state.measured_height(ElementId::name(key_of(i))), px(k_toast_height)) << i;
    EXPECT_EQ(owner->state.width(), px(k_width));
    const int frames = w.settle();
    EXPECT_GE(frames, 1) << "the springs moved to the measured places";
    EXPECT_LT(frames, 200);
    expect_at_rest(w, c.collapsed);

    // The newest grows: measured again, and the fan fits it in the next
    // frame, its edge staying at the anchor.
    owner->newest_height = 60;
    EXPECT_TRUE(w.frame());
    EXPECT_EQ(owner->state.measured_height(ElementId::name(key_of(k_count - 1))), px(60));
    ASSERT_GE(w.settle(), 0);
    std::optional<Drawn> newest = w.drawn(k_count - 1);
    ASSERT_TRUE(newest.has_value());
    EXPECT_FLOAT_EQ(newest->height, 60);
    EXPECT_FLOAT_EQ(toast_anchor_at_bottom(c.anchor) ? newest->y + newest->height : newest->y,
                    toast_anchor_at_bottom(c.anchor) ? 300 - k_margin : k_margin);

    // The stack widens: measured again, and the older toasts' insets follow
    // (5 % of 240 px narrower per level).
    owner->width = 240;
    EXPECT_TRUE(w.frame());
    EXPECT_EQ(owner->state.width(), px(240));
    ASSERT_GE(w.settle(), 1);
    std::optional<Drawn> older = w.drawn(k_count - 2);
    ASSERT_TRUE(older.has_value());
    EXPECT_FLOAT_EQ(older->width, 228);
    EXPECT_FLOAT_EQ(older->x, k_left + 6);

    // A toast that goes away takes its measurement with it.
    owner->count = 2;
    EXPECT_TRUE(w.settle() >= 0);
    EXPECT_EQ(owner->state.measured_count(), 2u);
    EXPECT_FALSE(owner->state.measured_height(ElementId::name(key_of(3))).has_value());
  }
}

TEST(ToastStackTest, HoverSpreadsTheStackAndLeavingFoldsIt) {
  for (const AnchorCase& c : k_anchors) {
    SCOPED_TRACE(c.why);
    auto owner = std::make_shared<Owner>(Owner{.anchor = c.anchor});
    StackWindow w(owner);
    ASSERT_GE(w.settle(), 0);
    expect_at_rest(w, c.collapsed);

    // Folded, only the fan counts as over the stack.
    w.window.move(200, c.spread_only_y);
    EXPECT_FALSE(owner->state.hovered());
    EXPECT_EQ(w.settle(), 0);

    w.window.move(200, c.in_fan_y);
    EXPECT_TRUE(owner->state.hovered());
    // The springs carry the toasts over: half-way after a few frames.
    for (int i = 0; i < 3; ++i) {
      w.window.cx.advance_clock(16ms);
      EXPECT_TRUE(w.frame());
    }
    const std::optional<Drawn> moving = w.drawn(1);
    ASSERT_TRUE(moving.has_value());
    EXPECT_GT(std::fabs(moving->y - *c.collapsed[1].y), 1.0f);
    EXPECT_GT(std::fabs(moving->y - *c.expanded[1].y), 1.0f);
    const int frames = w.settle();
    EXPECT_GE(frames, 0);
    EXPECT_LT(frames, 200);
    expect_at_rest(w, c.expanded);

    // Spread out, the whole stack counts.
    w.window.move(200, c.spread_only_y);
    EXPECT_TRUE(owner->state.hovered());
    EXPECT_EQ(w.settle(), 0);
    expect_at_rest(w, c.expanded);

    w.window.move(200, c.outside_y);
    EXPECT_FALSE(owner->state.hovered());
    // While it folds, the room it is leaving does not count: only the fan
    // does, at the stack's anchored edge.
    for (int i = 0; i < 3; ++i) {
      w.window.cx.advance_clock(16ms);
      EXPECT_TRUE(w.frame());
    }
    w.window.move(200, c.folding_y);
    EXPECT_FALSE(owner->state.hovered());
    ASSERT_GE(w.settle(), 1);
    expect_at_rest(w, c.collapsed);

    // Leaving the window over the stack folds it too.
    w.window.move(200, c.in_fan_y);
    EXPECT_TRUE(owner->state.hovered());
    w.window.input(MouseExitEvent{{px(200), px(c.in_fan_y)}, std::nullopt, {}});
    EXPECT_FALSE(owner->state.hovered());
    ASSERT_GE(w.settle(), 0);
    expect_at_rest(w, c.collapsed);
  }
}

TEST(ToastStackTest, FocusInsideKeepsTheStackSpreadOut) {
  const AnchorCase& c = k_anchors[0];
  struct Case {
    const char* why;
    // Focus the stack's own handle, else the box inside the newest toast.
    bool stack_itself;
  };
  for (const Case& focus_case : {Case{"the stack's element", true}, Case{"an element inside a toast", false}}) {
    SCOPED_TRACE(focus_case.why);
    auto owner = std::make_shared<Owner>(Owner{.anchor = c.anchor});
    StackWindow w(owner);
    w.window.cx.update([&](App& app) {
      owner->focus.emplace(app.focus_handles());
      owner->inner.emplace(app.focus_handles());
    });
    ASSERT_GE(w.settle(), 0);
    EXPECT_FALSE(owner->state.focused());
    expect_at_rest(w, c.collapsed);

    w.window.with_window([&](Window& window, App&) {
      window.focus(focus_case.stack_itself ? *owner->focus : *owner->inner);
    });
    EXPECT_TRUE(owner->state.focused());
    ASSERT_GE(w.settle(), 1);
    expect_at_rest(w, c.expanded);

    // The pointer passing over and away does not fold it.
    w.window.move(200, c.in_fan_y);
    w.window.move(200, c.outside_y);
    EXPECT_FALSE(owner->state.hovered());
    EXPECT_EQ(w.settle(), 0);
    expect_at_rest(w, c.expanded);

    w.window.with_window([](Window& window, App&) { window.blur(); });
    EXPECT_FALSE(owner->state.focused());
    ASSERT_GE(w.settle(), 1);
    expect_at_rest(w, c.collapsed);
  }
}

TEST(ToastStackTest, ReducedMotionPlacesTheToastsAtOnce) {
  const AnchorCase& c = k_anchors[1];
  auto owner = std::make_shared<Owner>(Owner{.anchor = c.anchor});
  StackWindow w(owner);
  w.window.set_reduced_motion(true);
  ASSERT_GE(w.settle(), 0);
  w.window.move(200, c.in_fan_y);
  // The hover's own frame: every value at its target, nothing more asked.
  EXPECT_FALSE(w.frame());
  expect_at_rest(w, c.expanded);
}

TEST(ToastStackTest, AnEmptyStackTakesNoHeightAndIsNeverHovered) {
  auto owner = std::make_shared<Owner>(Owner{.count = 0});
  // A 10 px box, the stack and another box in a column: the second box
  // starts where the first ends.
  PointerWindow window(
      [owner](Window&, App&) {
        auto box = [](int index) {
          return div().size(Size<Length>{Length(px(k_width)), Length(px(10))}).background(Fill(colour_of(index)));
        };
        return into_any_element(div()
                                    .display(Display::Flex)
                                    .flex_direction(FlexDirection::Column)
                                    .child(box(0))
                                    .child(toast_stack("stack", owner->state))
                                    .child(box(1)));
      },
      {px(400), px(300)}, false);
  EXPECT_EQ(window.color_at(5, 12), colour_of(1));
  window.move(5, 10);
  EXPECT_FALSE(owner->state.hovered());
}

// A key given twice keeps its newer toast only, in the newer place, and
// the springs come to rest; a stack told to show fewer than one toast shows
// the newest.
TEST(ToastStackTest, ARepeatedKeyKeepsTheNewerToast) {
  auto owner = std::make_shared<Owner>();
  PointerWindow window(
      [owner](Window&, App&) {
        ToastStack stack = toast_stack("stack", owner->state).max_visible(0);
        for (int i = 0; i < 3; ++i)
          stack = auto(std::move(stack)).item(key_of(i == 2 ? 1 : i),
                                        div().size(Size<Length>{Length(relative(1)), Length(px(20))}).background(
                                            Fill(colour_of(i))));
        stack.style().size.width = Length(px(k_width));
        return into_any_element(std::move(stack));
      },
      {px(400), px(300)}, false);
  window.advance(2s);
  const std::size_t before = window.window().scheduled_frames();
  window.frame();
  EXPECT_EQ(window.window().scheduled_frames(), before) << "at rest";
  EXPECT_EQ(owner->state.measured_count(), 2u);
  EXPECT_EQ(window.color_at(50, 10), colour_of(2));
  EXPECT_FALSE(window.shows(colour_of(1)));
  EXPECT_FALSE(window.shows(colour_of(0)));
}

// Each toast is announced as an alert, the default name being unique inside
// a stack, and the owner's style wins over the container's own.
TEST(ToastTest, AnnouncedAsAnAlertWithTheOwnersStyle) {
  auto owner = std::make_shared<Owner>();
  PointerWindow window([owner](Window&, App&) {
    auto card = [](int index) {
      Toast t = toast().background(Fill(colour_of(index))).size(Size<Length>{Length(px(50)), Length(px(20))});
      t.style().display = Display::Flex;
      return std::move(t).child(div().size(Size<Length>{Length(px(10)), Length(px(10))}));
    };
    ToastStack stack = toast_stack("stack", owner->state).item(key_of(0), card(0)).item(key_of(1), card(1));
    stack.style().size.width = Length(px(100));
    return into_any_element(div().child(card(2).id("alone")).child(std::move(stack)));
  });
  window.window().simulate_a11y_activation();
  window.cx.run_until_parked();
  window.frame();
  EXPECT_EQ(window.color_at(25, 10), colour_of(2));
  EXPECT_EQ(window.color_at(25, 30), colour_of(1));
  const auto& updates = window.window().a11y_updates();
  ASSERT_FALSE(updates.empty());
  int alerts = 0;
  for (const auto& [id, node] : updates.back()->nodes)
    alerts += node.role == A11yRole::Alert ? 1 : 0;
  EXPECT_EQ(alerts, 3);
}

}  // namespace
}  // namespace fendrel_base::toast
