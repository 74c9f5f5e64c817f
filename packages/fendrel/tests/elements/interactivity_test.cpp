// The interactive div over the test platform on the virtual clock: pointer
// input goes through the window's input callback, frames through its frame
// requests, and what shows is read from the drawn scene.
#include "fendrel/elements/interactivity.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/elements/div.h"
#include "fendrel/elements/img.h"
#include "fendrel/testing/window_fixture.h"
#include "style/test_colors.h"
#include "support/pictures.h"

namespace fendrel {
namespace {

using namespace std::chrono_literals;
using testing::TestAppContext;
using testing::in_window;
using testing::open_view;
using testing::test_window;

using Build = std::function<AnyElement(Window&, App&)>;
using Log = std::shared_ptr<std::vector<std::string>>;

using testing::Tree;

using testing::Blank;
using testing::sized;

// A small box shown as a tooltip or a drag preview.
struct Tip {
  // The colour is how tests recognise the view in the drawn scene. The test boxes that carry a
  // tooltip or a drag use black or nothing, so a red quad means the tip is showing.
  Hsla color;
  AnyElement render(Window&, Context<Tip>&) {
    return into_any_element(sized(div(), 40, 20).background(Fill(color)));
  }
};

// Black and white differ in lightness alone, so a blend of the two has its weight readable
// directly as `l`.
const Hsla k_black{0, 0, 0, 1};
const Hsla k_white{0, 0, 1, 1};
using style_tests::k_red;

AnyView tip(App& app, Hsla color = k_red) {
  return AnyView(app.new_entity<Tip>([&](Context<Tip>&) { return Tip{color}; }));
}

// One window over a tree rebuilt by `build` at every render.
class Harness {
 public:
  // The motion global is set before the window opens, so the first frame already sees it. With
  // `motion` false it stays unset and state styles switch at once, which lets a test compare exact
  // colours without waiting out a fade.
  explicit Harness(Build build, bool motion = true) {
    if (motion)
      cx.update([](App& app) { app.set_global(InteractionMotion{}); });
    // The window is 400 by 300, the size the tests give their root element. The frame after it
    // matters: pointer input is matched against what was last drawn, so there must be a drawn
    // frame before the first event.
    handle = open_view<Tree>(cx, [&](auto&) { return Tree{std::move(build)}; }, {px(400), px(300)});
    frame();
  }

  testing::TestWindow& window() { return test_window(cx, handle); }
  void frame() { window().simulate_request_frame(); }
  // Dispatches the event and then requests one frame without moving the clock. On return the scene
  // shows the event's immediate effect, while anything that needs time has only begun.
  void input(PlatformInput event) {
    window().simulate_input(std::move(event));
    frame();
  }
  // `held` is the button reported as down during the move. Drag tests pass the left button here,
  // since the press alone does not make a later move part of a drag.
  void move(float x, float y, std::optional<MouseButton> held = std::nullopt) {
    input(MouseMoveEvent{{px(x), px(y)}, held, {}});
  }
  void press(float x, float y, MouseButton button = MouseButton::Left) {
    input(MouseDownEvent{{px(x), px(y)}, button, 1, {}, false});
  }
  void release(float x, float y, MouseButton button = MouseButton::Left) {
    input(MouseUpEvent{{px(x), px(y)}, button, 1, {}});
  }
  void wheel(float x, float y, ScrollDelta delta) { input(ScrollWheelEvent{{px(x), px(y)}, delta, {}, TouchPhase::Moved}); }
  void key(const char* name, bool down) {
    Keystroke keystroke;
    keystroke.key = name;
    if (down)
      input(KeyDownEvent{keystroke, false, false});
    else
      input(KeyUpEvent{keystroke});
  }
  // Moves the clock in steps of `step`, drawing after each.
  void advance(Duration total, Duration step = 10ms) {
    // The last step is shortened so that the total is exact: 699 ms in steps of 10 is 69 full
    // steps and one of 9. Drawing in between also matters, since a fade counts at most a quarter
    // of a second per frame and one large jump would fall short.
    for (Duration done{}; done < total; done += step) {
      cx.advance_clock(std::min(step, total - done));
      frame();
    }
  }
  void set_reduced_motion(bool reduced) {
    cx.update([&](App& app) { app.set_reduced_motion(reduced); });
    frame();
  }
  bool dragging() {
    return cx.with_app([](App& app) { return app.has_active_drag(); });
  }

  // The solid colour of the topmost quad over the point, if any.
  std::optional<Hsla> color_at(float x, float y) {
    const Scene* scene = window().last_drawn_scene();
    if (scene == nullptr)
      return std::nullopt;
    std::optional<Hsla> found;
    DrawOrder order = 0;
    for (const Quad& quad : scene->quads()) {
      const Bounds<ScaledPixels>& b = quad.bounds;
      // The right and bottom edges are excluded, so two boxes that touch do not both claim their
      // common edge. On equal order the later quad wins, as it is painted over the earlier one.
      if (x >= b.origin.x.value() && y >= b.origin.y.value() && x < b.origin.x.value() + b.size.width.value() &&
          y < b.origin.y.value() + b.size.height.value() && (!found || quad.order >= order)) {
        found = quad.background.solid;
        order = quad.order;
      }
    }
    return found;
  }
  // Looks through the whole scene wherever the quad lies, even under another one, and needs an
  // exact match. A colour in the middle of a fade is therefore not found.
  bool shows(Hsla color) {
    const Scene* scene = window().last_drawn_scene();
    for (const Quad& quad : scene->quads()) {
      if (quad.background.solid == color)
        return true;
    }
    return false;
  }

  TestAppContext cx;
  AnyWindowHandle handle;
};


// Absolute placement takes the box out of the flow, so siblings do not push each other and its
// coordinates are known in advance. They are relative to the box's parent.
Div box(float x, float y, float w, float h) {
  Div d = sized(div(), w, h).position(Position::Absolute);
  d.style().inset.left = Length(px(x));
  d.style().inset.top = Length(px(y));
  return d;
}

// ---------------------------------------------------------------------------
// Fades

// The lightness of a black box whose hover style is white is the fade value.
Build hover_box() {
  return [](Window&, App&) {
    return into_any_element(sized(div(), 400, 300).child(
        box(100, 100, 100, 100).id("box").background(Fill(k_black)).hover([](StyleBuilder&& s) { return std::move(s).background(Fill(k_white)); })));
  };
}

TEST(InteractionFades, HoverFadesInWithinItsDurationAndOutWithinTheLonger) {
  Harness h(hover_box());
  h.move(150, 150);
  // The frame that sees a new target only notes the time; there is no elapsed time to move by yet.
  // The fade's first visible movement comes with the next frame.
  EXPECT_NEAR(h.color_at(150, 150)->l, 0, 1e-4) << "a fade starts where it was";
  // After t ms of a fade lasting d, the share still missing is exp(−4.6051702 · t / d), which is 1
  // % at t = d. At 200 of 300 ms about 4.6 % is missing, giving 0.954, below the limit.
  h.advance(200ms);
  EXPECT_LT(h.color_at(150, 150)->l, 0.98f);
  h.advance(100ms);
  EXPECT_GE(h.color_at(150, 150)->l, 0.989f) << "99 % after 300 ms";
  // At 320 ms about 0.7 % is missing. A gap under 1 % is closed outright, which is why this
  // comparison can be exact where the one before allows a tolerance.
  h.advance(20ms);
  EXPECT_EQ(h.color_at(150, 150)->l, 1) << "then it settles";

  h.move(300, 250);
  // The way out takes 450 ms, so after 300 ms about 4.6 % of the white is left. With the 300 ms of
  // the way in it would be down to 1 % and fail this check.
  h.advance(300ms);
  EXPECT_GT(h.color_at(150, 150)->l, 0.02f) << "fading out takes longer";
  h.advance(150ms);
  EXPECT_LE(h.color_at(150, 150)->l, 0.0101f) << "99 % gone after 450 ms";
}

TEST(InteractionFades, AStallCountsAsAQuarterSecond) {
  Harness stalled(hover_box());
  stalled.move(150, 150);
  // One frame after a full second, compared with one frame after 250 ms. Both must arrive at
  // 0.978; had the whole second counted, the stalled box would already have settled at 1.
  stalled.cx.advance_clock(1s);
  stalled.frame();
  Harness steady(hover_box());
  steady.move(150, 150);
  steady.cx.advance_clock(250ms);
  steady.frame();
  const float expected = 1 - std::exp(-4.6051702f * 0.25f / 0.3f);
  EXPECT_NEAR(stalled.color_at(150, 150)->l, expected, 1e-3);
  EXPECT_NEAR(steady.color_at(150, 150)->l, expected, 1e-3);
}

TEST(InteractionFades, SwitchAtOnceWithReducedMotionWithoutTheGlobalOrForLayoutOnlyStyles) {
  struct Case {
    const char* name;
    bool motion;
    bool reduced;
  };
  for (const Case& c : {Case{"reduced motion", true, true}, Case{"no motion global", false, false}}) {
    Harness h(hover_box(), c.motion);
    if (c.reduced)
      h.set_reduced_motion(true);
    h.move(150, 150);
    // No time has passed since the pointer came, so an exact 1 in this very frame means that no
    // fade was started, neither on the way in nor, below, on the way out.
    EXPECT_EQ(h.color_at(150, 150)->l, 1) << c.name;
    h.move(300, 250);
    EXPECT_EQ(h.color_at(150, 150)->l, 0) << c.name;
  }
  // A hover style that only moves padding never fades.
  StyleRefinement padding;
  // Padding belongs to layout, and blending it would move the element's content on each frame of a
  // fade. A refinement that holds nothing else is switched instead, while a colour makes a
  // refinement fadeable.
  padding.padding.left = DefiniteLength(px(4));
  EXPECT_FALSE(is_fadeable(padding));
  StyleRefinement colour;
  colour.border_color = k_red;
  EXPECT_TRUE(is_fadeable(colour));
}

// A fade that was moving when its element lost the state style (a row
// whose hover style goes once it is the current one) can no longer move:
// it settles, and the window asks for no more frames.
TEST(InteractionFades, AFadeOfAStyleTheElementNoLongerHasAsksForNoFrame) {
  struct Case {
    const char* name;
    bool press;
  };
  for (const Case& c : {Case{"hover", false}, Case{"press", true}}) {
    // Shared with the build closure, so the test can take the style away between two frames while
    // the element keeps its id, and with it the state that holds the fade.
    auto styled = std::make_shared<bool>(true);
    Harness h([styled, press = c.press](Window&, App&) {
      const auto white = [](StyleBuilder&& s) { return std::move(s).background(Fill(k_white)); };
      // A hover listener gives the box its hitbox, which a press needs.
      Div d = box(100, 100, 100, 100).id("box").background(Fill(k_black)).on_hover([](bool, Window&, App&) {});
      Div root = sized(div(), 400, 300);
      // Three builds of the same box: with the pressed style, with the hover style, or with
      // neither. Each `if` returns a complete tree because the builder calls move the element
      // along.
      if (*styled && press)
        return into_any_element(std::move(root).child(std::move(d).active(white)));
      if (*styled)
        return into_any_element(std::move(root).child(std::move(d).hover(white)));
      return into_any_element(std::move(root).child(std::move(d)));
    });
    h.move(150, 150);
    if (c.press)
      h.press(150, 150);
    // Far enough to have left 0 and not yet at 1. A fade that had already ended would make the
    // rest of the test prove nothing.
    h.advance(20ms);
    ASSERT_GT(h.color_at(150, 150)->l, 0) << c.name << ": the fade has begun";
    ASSERT_LT(h.color_at(150, 150)->l, 1) << c.name << ": and not ended";
    *styled = false;
    // Nothing asks for a refresh after the flag is cleared: the moving fade has itself asked for
    // the next frame, and that frame rebuilds the box without the style.
    h.advance(20ms);
    EXPECT_EQ(h.color_at(150, 150)->l, 0) << c.name << ": the style is gone";
    // The count is taken once the box shows its base colour. From here ten frame requests over
    // half a second must draw nothing, which fails if the abandoned fade still reports itself as
    // moving.
    const std::size_t drawn = h.window().draw_count();
    h.advance(500ms, 50ms);
    EXPECT_EQ(h.window().draw_count(), drawn) << c.name << ": no frame without a change";
    // The style back under the resting pointer applies from rest again.
    *styled = true;
    // The window is idle by now, so the returning style would go unseen without an explicit
    // refresh. The 400 ms that follow cover the whole fade with time to spare.
    testing::in_window(h.cx, h.handle, [](Window& window, App&) { window.refresh(); });
    h.advance(400ms);
    EXPECT_EQ(h.color_at(150, 150)->l, 1) << c.name;
  }
}

TEST(InteractionFades, MixInterpolatesPremultipliedColour) {
  const Hsla opaque{0.6f, 0.5f, 0.4f, 1};
  // Half way to full transparency the colour stays and only the alpha halves. Mixing the channels
  // as they stand would pull the lightness from 0.4 to 0.2 and darken each fade to or from a
  // transparent background.
  const Hsla mixed = mix(opaque, Hsla{0, 0, 0, 0}, 0.5f);
  EXPECT_NEAR(mixed.h, opaque.h, 1e-4);
  EXPECT_NEAR(mixed.s, opaque.s, 1e-4);
  EXPECT_NEAR(mixed.l, opaque.l, 1e-4);
  EXPECT_NEAR(mixed.a, 0.5f, 1e-6);
  // With both alphas at zero the mix has no colour to recover, as dividing by the mixed alpha
  // would be a division by zero. The result is defined as all zeros, whatever hues went in.
  EXPECT_EQ(mix(Hsla{0.1f, 1, 0.5f, 0}, Hsla{0.7f, 1, 0.5f, 0}, 0.3f), (Hsla{0, 0, 0, 0}));
  const Hsla grey = mix(k_black, k_white, 0.25f);
  EXPECT_NEAR(grey.l, 0.25f, 1e-5);
}

// The fades as they were kept before their rest was tracked in flags: one
// optional slot each, every question answered from the slots. The fades
// must agree with it step for step.
class ReferenceFades {
 public:
  // Applies the style at the value the last `apply` left, without moving the fade, so it can be
  // called any number of times in a frame. The result tells whether the style has an effect, which
  // during a fade out can be true though `active` is false.
  bool hold(FadeKind kind, Style& style, const StyleRefinement& refinement, bool active, bool motion) const {
    const std::optional<FadeSlot>& slot = m_slots[static_cast<std::size_t>(kind)];
    // A partial value is used only with motion on, a slot present and a refinement that can fade.
    // Otherwise the answer depends on `active` alone, and the slot is left as it is.
    if (motion && slot && is_fadeable(refinement))
      return apply_partly(style, refinement, slot->value, slot->target >= 1);
    if (active)
      style.refine(refinement);
    return active;
  }
  // The one step that moves a fade: it takes in the current target, advances the value by the time
  // since the last call, and applies the style at the new value. Returns whether the style has an
  // effect.
  bool apply(FadeKind kind, Style& style, const StyleRefinement& refinement, bool active,
             const std::optional<MotionNow>& motion) {
    const float target = active ? 1.0f : 0.0f;
    std::optional<FadeSlot>& slot = m_slots[static_cast<std::size_t>(kind)];
    // A new slot starts on its target, so a state that holds the first time it is asked about is
    // shown in full at once. A fade needs an earlier frame with the other state to come from.
    if (!slot)
      slot = FadeSlot{std::nullopt, target, target};
    if (!motion || !is_fadeable(refinement)) {
      *slot = FadeSlot{std::nullopt, target, target};
      if (active)
        style.refine(refinement);
      return active;
    }
    const Instant now = motion->now;
    // Turning round keeps the current value, so the fade goes back from where it is without a
    // jump. Resetting the time makes this call's elapsed time zero, so time spent at rest is not
    // spent on the new direction.
    if (slot->target != target) {
      slot->target = target;
      slot->last_update = now;
    }
    // Zero when there is no earlier time and when the clock has not moved forward, so a negative
    // step cannot push the value away from its target.
    const Duration elapsed =
        slot->last_update && now > *slot->last_update ? now - *slot->last_update : Duration::zero();
    slot->last_update = now;
    const bool hover = kind == FadeKind::GroupHover || kind == FadeKind::Hover;
    const InteractionMotion& d = motion->durations;
    // The direction being moved in chooses the duration: entering uses the fade-in time and
    // leaving the fade-out time, for hover and press separately.
    const Duration duration =
        hover ? (active ? d.hover_fade_in : d.hover_fade_out) : (active ? d.press_fade_in : d.press_fade_out);
    // A duration of zero means an instant change and must be caught here, since the formula below
    // divides by it.
    if (duration <= Duration::zero()) {
      slot->value = slot->target;
    } else {
      // A frame that comes late counts as a quarter second at most, so after a stall the fade goes
      // on visibly instead of being over in one frame.
      const float dt = std::min(std::chrono::duration<float>(elapsed).count(), 0.25f);
      // Closes a share of the remaining gap that depends on the elapsed time alone, so the frame
      // rate does not change the outcome. For a 300 ms fade, two steps of 150 ms each leave a
      // tenth of the gap: 0, 0.9, 0.99, the same as one step of 300 ms.
      slot->value += (slot->target - slot->value) *
                     (1.0f - std::exp(-4.6051702f * dt / std::chrono::duration<float>(duration).count()));
      // An exponential approach gets close to its target without landing on it. Closing the last
      // hundredth lets `animating` become false, and with it the requests for further frames end.
      if (std::abs(slot->target - slot->value) < 0.01f)
        slot->value = slot->target;
    }
    return apply_partly(style, refinement, slot->value, active);
  }
  // Puts the slot at rest on one of its ends, creating it if it was absent. The time is cleared
  // too, so a later `apply` does not count the interval before the settling.
  void settle(FadeKind kind, bool active) {
    const float target = active ? 1.0f : 0.0f;
    m_slots[static_cast<std::size_t>(kind)] = FadeSlot{std::nullopt, target, target};
  }
  bool animating() const {
    return std::any_of(m_slots.begin(), m_slots.end(),
                       [](const std::optional<FadeSlot>& slot) { return slot && slot->value != slot->target; });
  }
  // A missing slot is at rest for both answers of `active`, since nothing has been shown yet that
  // would have to fade.
  bool at_rest(FadeKind kind, bool active) const {
    const std::optional<FadeSlot>& slot = m_slots[static_cast<std::size_t>(kind)];
    return !slot || (slot->value == slot->target && slot->target == (active ? 1.0f : 0.0f));
  }
  const std::optional<FadeSlot>& slot(FadeKind kind) const { return m_slots[static_cast<std::size_t>(kind)]; }

 private:
  // Refines fully at 1, not at all at 0, and blends the base style with the refined one in
  // between. `prefer_to` is handed to `blend` as the direction of the fade; the returned flag is
  // true as soon as any of the refinement shows.
  static bool apply_partly(Style& style, const StyleRefinement& refinement, float value, bool prefer_to) {
    if (value >= 1)
      style.refine(refinement);
    else if (value > 0)
      style = blend(style, style.refined(refinement), value, prefer_to);
    return value > 0;
  }
  std::array<std::optional<FadeSlot>, 4> m_slots;
};

TEST(InteractionFades, RestFlagsAgreeWithTheSlotsThroughEveryStep) {
  StyleRefinement white;
  white.background = Fill(k_white);
  StyleRefinement padded;
  padded.padding.left = DefiniteLength(px(4));
  StyleRefinement both = white;
  both.padding.left = DefiniteLength(px(4));
  // The steps below refer to these by index: 0 is a background, 1 is padding alone, which does not
  // fade, and 2 has both, so a blend also has to decide about a property that belongs to layout.
  const StyleRefinement* refinements[] = {&white, &padded, &both};
  enum class Op { Apply, ApplyWithoutClock, Hold, HoldWithoutMotion, Settle };
  struct Step {
    Op op;
    FadeKind kind;
    bool active;
    int refinement;
    // Milliseconds since the start.
    int at;
  };
  // In the first sequence the slot is created at 1 by the first Apply, so the movement to follow
  // is the one out. It turns at 150 ms, has 0.077 left at 400 ms, and the Apply at 900 ms counts
  // only 250 of its 500 ms, reaching 0.006, which is closed to 0.
  const std::vector<std::vector<Step>> sequences = {
      // In, part way, out before the end, then resting out.
      {{Op::Hold, FadeKind::Hover, false, 0, 0},
       {Op::Apply, FadeKind::Hover, true, 0, 0},
       {Op::Apply, FadeKind::Hover, true, 0, 100},
       {Op::Hold, FadeKind::Hover, true, 0, 100},
       {Op::Hold, FadeKind::Hover, false, 0, 100},
       {Op::Apply, FadeKind::Hover, false, 0, 150},
       {Op::Apply, FadeKind::Hover, false, 0, 400},
       {Op::Apply, FadeKind::Hover, false, 0, 900},
       {Op::Hold, FadeKind::Hover, false, 0, 900},
       {Op::Settle, FadeKind::Hover, false, 0, 900}},
      // Fully in, held in, settled, then switched by a style that does not fade.
      {{Op::Apply, FadeKind::Active, true, 0, 0},
       {Op::Apply, FadeKind::Active, true, 0, 300},
       {Op::Hold, FadeKind::Active, true, 0, 300},
       {Op::Hold, FadeKind::Active, false, 0, 300},
       {Op::Settle, FadeKind::Active, true, 0, 300},
       {Op::Apply, FadeKind::Active, false, 1, 310},
       {Op::Hold, FadeKind::Active, true, 1, 310},
       {Op::Hold, FadeKind::Active, false, 2, 310},
       {Op::Apply, FadeKind::Active, true, 2, 320}},
      // Several slots at once, some without a clock or without motion.
      {{Op::Apply, FadeKind::GroupHover, true, 2, 0},
       {Op::Apply, FadeKind::GroupActive, true, 0, 0},
       {Op::Apply, FadeKind::GroupHover, true, 2, 20},
       {Op::HoldWithoutMotion, FadeKind::GroupHover, false, 2, 20},
       {Op::HoldWithoutMotion, FadeKind::GroupHover, true, 0, 20},
       {Op::ApplyWithoutClock, FadeKind::GroupActive, false, 0, 30},
       {Op::Hold, FadeKind::GroupActive, false, 0, 30},
       {Op::Apply, FadeKind::GroupHover, false, 0, 60},
       {Op::Settle, FadeKind::Hover, true, 0, 60},
       {Op::Hold, FadeKind::Hover, true, 0, 60},
       {Op::Hold, FadeKind::Hover, false, 0, 60},
       {Op::Apply, FadeKind::GroupHover, false, 0, 2000}},
  };
  const Instant start{};
  for (std::size_t n = 0; n < sequences.size(); ++n) {
    // Fresh fades for each sequence, since what a step does depends on the slots the steps before
    // it left behind.
    InteractionFades fades;
    ReferenceFades reference;
    for (std::size_t i = 0; i < sequences[n].size(); ++i) {
      const Step& step = sequences[n][i];
      SCOPED_TRACE("sequence " + std::to_string(n) + ", step " + std::to_string(i));
      const StyleRefinement& refinement = *refinements[step.refinement];
      const std::optional<MotionNow> motion =
          MotionNow{InteractionMotion{}, start + std::chrono::milliseconds(step.at)};
      // Both sides start from equal copies of the same black style, so a difference after the step
      // comes from the fades alone.
      Style style;
      style.background = Fill(k_black);
      Style expected = style;
      switch (step.op) {
        case Op::Apply:
          EXPECT_EQ(fades.apply(step.kind, style, refinement, step.active, motion),
                    reference.apply(step.kind, expected, refinement, step.active, motion));
          break;
        case Op::ApplyWithoutClock:
          EXPECT_EQ(fades.apply(step.kind, style, refinement, step.active, std::nullopt),
                    reference.apply(step.kind, expected, refinement, step.active, std::nullopt));
          break;
        case Op::Hold:
        case Op::HoldWithoutMotion: {
          const bool with_motion = step.op == Op::Hold;
          EXPECT_EQ(fades.hold(step.kind, style, refinement, step.active, with_motion),
                    reference.hold(step.kind, expected, refinement, step.active, with_motion));
          break;
        }
        case Op::Settle:
          fades.settle(step.kind, step.active);
          reference.settle(step.kind, step.active);
          break;
      }
      // The comparisons are exact. The two sides have to do the same arithmetic in the same order;
      // an equivalent formula that rounds differently would fail here.
      EXPECT_EQ(style.background, expected.background);
      EXPECT_EQ(style.padding.left, expected.padding.left);
      EXPECT_EQ(fades.animating(), reference.animating());
      // All four slots are compared after each step, and for both values of `active`, so a step
      // that disturbs the flags of a slot it was not aimed at shows up at once.
      for (FadeKind kind : {FadeKind::GroupHover, FadeKind::Hover, FadeKind::GroupActive, FadeKind::Active}) {
        for (bool active : {false, true})
          EXPECT_EQ(fades.at_rest(kind, active), reference.at_rest(kind, active));
        const std::optional<FadeSlot> slot = fades.slot(kind);
        const std::optional<FadeSlot>& expected_slot = reference.slot(kind);
        // An assertion that ends the test, because the lines after it read through both optionals.
        ASSERT_EQ(slot.has_value(), expected_slot.has_value());
        if (slot) {
          EXPECT_EQ(slot->value, expected_slot->value);
          EXPECT_EQ(slot->target, expected_slot->target);
          EXPECT_EQ(slot->last_update, expected_slot->last_update);
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Tooltips

Build tooltip_box(bool hoverable) {
  // The box covers 0 to 60 in both directions and has a black background, so a tooltip that
  // overlaps it shows as red above black. The same view builder serves both kinds of tooltip.
  return [hoverable](Window&, App&) {
    Div target = box(0, 0, 60, 60).id("target").background(Fill(k_black));
    auto build = [](Window&, App& app) { return tip(app); };
    return into_any_element(sized(div(), 400, 300).child(hoverable ? std::move(target).hoverable_tooltip(build)
                                                              : std::move(target).tooltip(build)));
  };
}

TEST(Tooltips, ShowAfterSevenHundredMillisecondsOfRest) {
  Harness h(tooltip_box(false));
  h.move(50, 50);
  // Takes the clock to one millisecond before the delay is over; together with the single
  // millisecond below this fixes the delay from both sides.
  h.advance(699ms);
  EXPECT_FALSE(h.shows(k_red)) << "no tooltip at 699 ms";
  h.advance(1ms);
  EXPECT_TRUE(h.shows(k_red)) << "a tooltip at 700 ms";
  // The point lies inside the box and inside the tooltip, whose corner is at (51, 51). Seeing red
  // there also shows that the tooltip is painted above the element it belongs to.
  EXPECT_EQ(h.color_at(55, 55), k_red) << "beside the pointer";
  h.move(300, 250);
  EXPECT_FALSE(h.shows(k_red)) << "a plain tooltip goes with the first frame after the pointer left";
}

TEST(Tooltips, LeavingBeforeTheDelayOrPressingShowsNone) {
  Harness h(tooltip_box(false));
  h.move(50, 50);
  h.advance(400ms);
  // The pointer leaves at 400 ms, so the pending tooltip must be dropped; the second that follows
  // would have been ample for it to appear.
  h.move(300, 250);
  h.advance(1s);
  EXPECT_FALSE(h.shows(k_red));
  h.move(50, 50);
  // Coming back starts a full new delay, and the 400 ms from the first visit do not count towards
  // it. The tooltip is asserted to show before the press, as its absence afterwards would
  // otherwise mean nothing.
  h.advance(700ms);
  ASSERT_TRUE(h.shows(k_red));
  h.press(50, 50);
  EXPECT_FALSE(h.shows(k_red)) << "a press hides a plain tooltip";
}

TEST(Tooltips, AHoverableTooltipSurvivesAMoveOntoItAndGoesHalfASecondAfterThePointerLeaves) {
  Harness h(tooltip_box(true));
  h.move(50, 50);
  h.advance(700ms);
  ASSERT_TRUE(h.shows(k_red));
  h.move(80, 65);  // off the element, onto the tooltip at (51, 51)
  // A whole second is twice the grace period, so a tooltip that had begun to time out when the
  // pointer left the element would be gone by now.
  h.advance(1s);
  EXPECT_TRUE(h.shows(k_red)) << "the pointer rests on the tooltip";
  h.move(300, 250);
  // 490 ms and then 20 more bracket the 500 ms grace period. The time runs from leaving the
  // tooltip and not from leaving the element, which happened more than a second earlier.
  h.advance(490ms);
  EXPECT_TRUE(h.shows(k_red)) << "the grace period";
  h.advance(20ms);
  EXPECT_FALSE(h.shows(k_red)) << "gone 500 ms after the pointer left";
}

// A long press shows the tooltip at once and keeps it while it lasts,
// wherever the pointer goes; its end hides it.
TEST(Tooltips, ALongPressShowsTheTooltipAtOnceUntilItEnds) {
  // A press that is cancelled has to clean up as one that ends does, or a tooltip would stay
  // behind with nothing left to hide it.
  for (const TouchPhase end : {TouchPhase::Ended, TouchPhase::Cancelled}) {
    SCOPED_TRACE(static_cast<int>(end));
    Harness h(tooltip_box(false));
    h.move(50, 50);
    h.input(LongPressEvent{{px(50), px(50)}, {px(50), px(50)}, TouchPhase::Started});
    EXPECT_TRUE(h.shows(k_red)) << "no delay";
    h.input(LongPressEvent{{px(50), px(50)}, {px(52), px(52)}, TouchPhase::Moved});
    // An ordinary move away would hide a plain tooltip with the next frame. While the long press
    // lasts it must not, so the press takes precedence over the pointer's place.
    h.move(300, 250);
    h.advance(1s);
    EXPECT_TRUE(h.shows(k_red)) << "it stays while the press lasts, though the pointer left";
    h.input(LongPressEvent{{px(50), px(50)}, {px(300), px(250)}, end});
    EXPECT_FALSE(h.shows(k_red)) << "the end of the press hides it";
  }
  // A long press away from the element shows nothing.
  Harness away(tooltip_box(false));
  away.move(300, 250);
  away.input(LongPressEvent{{px(300), px(250)}, {px(300), px(250)}, TouchPhase::Started});
  EXPECT_FALSE(away.shows(k_red));
}

// A tooltip that shows, or is about to, when its window goes is let go
// with the window: every frame's builder (and what it holds) and the view it
// built.
TEST(Tooltips, OneShowingOrDueWhenTheWindowGoesIsReleasedWithIt) {
  for (const bool shown : {false, true}) {
    SCOPED_TRACE(shown ? "showing" : "due");
    // Weak pointers, one per render, so that the test can watch the builders without keeping them
    // alive. For the same reason the built view is kept as a weak entity below.
    auto builders = std::make_shared<std::vector<std::weak_ptr<int>>>();
    auto built = std::make_shared<std::optional<WeakEntity<Tip>>>();
    Harness h([builders, built](Window&, App&) {
      // The value exists to be captured: it lives as long as the tooltip builder of this render,
      // so its expiry shows that the closure was destroyed.
      auto held = std::make_shared<int>(0);
      builders->push_back(held);
      Div target = box(0, 0, 60, 60).id("target").background(Fill(k_black));
      return into_any_element(sized(div(), 400, 300).child(std::move(target).tooltip([held, built](Window&, App& app) {
        Entity<Tip> made = app.new_entity<Tip>([&](Context<Tip>&) { return Tip{k_red}; });
        *built = made.downgrade();
        return AnyView(made);
      })));
    });
    h.move(50, 50);
    // 700 ms is the full delay, so the tooltip shows; 300 ms leaves it pending. The assertion that
    // follows makes sure that the case is the one its name says.
    h.advance(shown ? 700ms : 300ms);
    ASSERT_EQ(h.shows(k_red), shown);
    in_window(h.cx, h.handle, [](Window& w, App&) { w.remove_window(); });
    // Lets tasks that were waiting or were cancelled with the window finish, so that what they
    // captured is released before it is looked for.
    h.cx.run_until_parked();
    EXPECT_TRUE(std::ranges::all_of(*builders, [](const std::weak_ptr<int>& held) { return held.expired(); }))
        << "the builders went with the window";
    if (shown) {
      ASSERT_TRUE(built->has_value());
      // The entity can no longer be reached from its weak handle, so neither the window nor the
      // tooltip's state has kept a strong one.
      EXPECT_FALSE(h.cx.update([&](App&) { return (*built)->upgrade().has_value(); })) << "so did the tooltip's view";
    }
  }
}

// ---------------------------------------------------------------------------
// Scrolling

struct Scrollers {
  ScrollHandle outer;
  ScrollHandle inner;
};

Build scroller(ScrollHandle handle, bool x_only) {
  return [handle, x_only](Window&, App&) {
    // The line height fixes what a wheel line is worth: 20 pixels, so three lines scroll 60. The
    // scrolling tests below count in this unit.
    TextStyleRefinement text;
    text.line_height = DefiniteLength(px(20));
    Div plain = box(0, 0, 100, 100).id("scroll").track_scroll(handle).text(text);
    // Content of 500 in a box of 100 leaves 400 to scroll. Without the zero shrink factor the
    // layout could squeeze the content into the box, and nothing would scroll.
    Div content = x_only ? sized(div(), 500, 10).flex_shrink(0.0f) : sized(div(), 10, 500).flex_shrink(0.0f);
    Div container = x_only ? std::move(plain).overflow_x_scroll() : std::move(plain).overflow_y_scroll();
    return into_any_element(sized(div(), 400, 300).child(std::move(container).child(std::move(content))));
  };
}

TEST(Scrolling, ThreeWheelLinesGlideSixtyPixels) {
  ScrollHandle handle;
  Harness h(scroller(handle, false));
  h.wheel(50, 50, ScrollDelta::lines({0, -3}));
  // The wheel only sets the glide going. The frame drawn with the event has no elapsed time to
  // move by, so the offset is still 0.
  EXPECT_EQ(handle.offset().y.value(), 0) << "the glide moves on the next frames";
  int frames = 0;
  float last = 0;
  bool monotonic = true;
  // Ends within a thousandth of the goal or after 100 frames, so a glide that stands still fails
  // the check below instead of looping for ever.
  for (; frames < 100 && handle.offset().y.value() > -60 + 1e-3f; ++frames) {
    h.advance(16ms, 16ms);
    // Scrolling down makes the offset more negative, so each frame must be at or below the one
    // before. A glide that swung back would clear the flag for good.
    monotonic = monotonic && handle.offset().y.value() <= last;
    last = handle.offset().y.value();
  }
  EXPECT_NEAR(handle.offset().y.value(), -60, 1e-3);
  EXPECT_GT(frames, 3) << "over several frames";
  EXPECT_TRUE(monotonic);
}

TEST(Scrolling, ReducedMotionAndTouchpadsScrollAtOnce) {
  ScrollHandle handle;
  Harness h(scroller(handle, false));
  h.set_reduced_motion(true);
  h.wheel(50, 50, ScrollDelta::lines({0, -3}));
  EXPECT_EQ(handle.offset().y.value(), -60);
  h.wheel(50, 50, ScrollDelta::pixels({px(0), px(-7.5f)}));
  // Pixel deltas are added as they are, fraction included: −60 − 7.5. Lines and pixels end up in
  // the same offset.
  EXPECT_EQ(handle.offset().y.value(), -67.5f);
  // Takes the offset far past the end, to −1067.5. The limit is the content's 500 less the box's
  // 100, hence −400 after the frame.
  h.wheel(50, 50, ScrollDelta::pixels({px(0), px(-1000)}));
  EXPECT_EQ(handle.offset().y.value(), -400) << "clamped to the content by the next prepaint";
  h.wheel(250, 250, ScrollDelta::pixels({px(0), px(100)}));
  EXPECT_EQ(handle.offset().y.value(), -400) << "a wheel elsewhere leaves it";
}

TEST(Scrolling, AVerticalWheelScrollsAContainerThatScrollsOnlySideways) {
  ScrollHandle handle;
  Harness h(scroller(handle, true));
  h.set_reduced_motion(true);
  h.wheel(50, 50, ScrollDelta::lines({0, -1}));
  // The vertical line of 20 pixels goes to the horizontal offset, as the container has no vertical
  // scrolling to spend it on.
  EXPECT_EQ(handle.offset().x.value(), -20);
  EXPECT_EQ(handle.offset().y.value(), 0);
}

TEST(Scrolling, AWheelThatIsNoNumberLeavesTheOffset) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (const bool x_only : {false, true}) {
    ScrollHandle handle;
    Harness h(scroller(handle, x_only));
    h.set_reduced_motion(true);
    // Starts from an offset other than zero, so that an offset wrongly reset by one of the bad
    // deltas can be told from one left alone.
    h.wheel(50, 50, ScrollDelta::pixels({px(-10), px(-10)}));
    const Point<Pixels> before = handle.offset();
    // The last delta is a finite number of lines, but at 20 pixels a line it becomes −6·10³⁸, past
    // the range of a float. A check on the delta alone would let it through, so the converted
    // distance has to be finite as well.
    for (const ScrollDelta& delta : {ScrollDelta::pixels({px(0), px(nan)}), ScrollDelta::pixels({px(nan), px(0)}),
                                     ScrollDelta::pixels({px(-inf), px(-inf)}), ScrollDelta::lines({0, nan}),
                                     ScrollDelta::lines({-inf, 0}), ScrollDelta::lines({0, -3e37f})}) {
      h.wheel(50, 50, delta);
      EXPECT_EQ(handle.offset(), before) << "sideways only: " << x_only;
    }
  }
}

TEST(Scrolling, NestedAreasMoveTheInnerOneFirst) {
  auto handles = std::make_shared<Scrollers>();
  auto seen = std::make_shared<std::vector<std::pair<float, float>>>();
  Harness h([handles, seen](Window&, App&) {
    Div inner = sized(div(), 100, 50)
                    .id("inner")
                    .flex_shrink(0.0f)
                    .overflow_y_scroll()
                    .track_scroll(handles->inner)
                    .on_scroll_wheel([handles, seen](const ScrollWheelEvent&, Window&, App&) {
                      // Records both offsets at the moment the inner box's listener runs. By then
                      // the inner box has moved and the outer has not, which gives the order in
                      // which a single event reaches them.
                      seen->emplace_back(handles->inner.offset().y.value(), handles->outer.offset().y.value());
                    })
                    .child(sized(div(), 10, 300).flex_shrink(0.0f));
    // A column of 50 and 300 in a box of 100, so the outer one can scroll too. Both end at −10:
    // the inner box does not use the event up.
    Div outer = box(0, 0, 100, 100)
                    .id("outer")
                    .display(Display::Flex)
                    .flex_direction(FlexDirection::Column)
                    .overflow_y_scroll()
                    .track_scroll(handles->outer)
                    .child(std::move(inner))
                    .child(sized(div(), 10, 300).flex_shrink(0.0f));
    return into_any_element(sized(div(), 400, 300).child(std::move(outer)));
  });
  h.wheel(50, 20, ScrollDelta::pixels({px(0), px(-10)}));
  EXPECT_EQ(handles->inner.offset().y.value(), -10);
  EXPECT_EQ(handles->outer.offset().y.value(), -10);
  ASSERT_EQ(seen->size(), 1u);
  EXPECT_EQ(seen->front(), std::pair(-10.0f, 0.0f)) << "the inner container moved before the outer one";
}

// Tab and Shift+Tab bring the control they focus into view inside the
// scrolling boxes around it, the inner box first; focus a program gives
// scrolls nothing.
TEST(Scrolling, TabScrollsTheControlItFocusesIntoView) {
  auto handles = std::make_shared<Scrollers>();
  auto focus = std::make_shared<std::vector<FocusHandle>>();
  Harness h([handles, focus](Window&, App& app) {
    // The handles are made in the first render and reused in the later ones. New handles per
    // render would be new focus targets, and the focus set by Tab would be lost with the next
    // frame.
    if (focus->empty())
      for (int i = 0; i < 8; ++i)
        focus->push_back(FocusHandle(app.focus_handles()).tab_stop(true));
    // Four stops in the outer box, then an inner box with four more.
    Div inner = sized(div(), 100, 100)
                    .id("inner")
                    .flex_shrink(0.0f)
                    .display(Display::Flex)
                    .flex_direction(FlexDirection::Column)
                    .overflow_y_scroll()
                    .track_scroll(handles->inner);
    Div outer = box(0, 0, 100, 200)
                    .id("outer")
                    .display(Display::Flex)
                    .flex_direction(FlexDirection::Column)
                    .overflow_y_scroll()
                    .track_scroll(handles->outer);
    // Stops 0 to 3 go straight into the outer box and 4 to 7 into the inner one, which is added
    // after them, so the tab order runs down the page. At 80 high, the first four place the inner
    // box at 320.
    for (int i = 0; i < 8; ++i) {
      Div stop = sized(div(), 100, 80).flex_shrink(0.0f).track_focus((*focus)[static_cast<std::size_t>(i)]);
      auto named = std::move(stop).id(ElementId(SharedString("stop-" + std::to_string(i))));
      if (i < 4)
        outer = auto(std::move(outer)).child(std::move(named));
      else
        inner = auto(std::move(inner)).child(std::move(named));
    }
    return into_any_element(sized(div(), 400, 300).child(std::move(outer).child(std::move(inner))));
  });
  // Where stop i shows in the window: the outer box from 0 to 200, the
  // inner one at 320 in the outer's content, 100 high.
  const auto top = [&](int i) {
    // Positions are worked out from the layout and the scroll offsets, so the test checks where a
    // stop really shows. For stop 5 that is 320 + 80 plus both offsets.
    const float outer = handles->outer.offset().y.value();
    if (i < 4)
      return i * 80.0f + outer;
    return 320.0f + outer + (i - 4) * 80.0f + handles->inner.offset().y.value();
  };
  const auto tab = [&](bool back) {
    // Moves the focus as the Tab key would. Two frames follow, so that a scroll made while the
    // first is drawn is in place when the offsets are read.
    in_window(h.cx, h.handle, [back](Window& w, App&) { back ? w.focus_prev() : w.focus_next(); });
    h.frame();
    h.frame();
  };
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    tab(false);
    // A stop is 80 high and the outer box 200, so it fits whole, and being visible means that both
    // its edges are inside.
    EXPECT_GE(top(i), 0.0f);
    EXPECT_LE(top(i) + 80.0f, 200.0f);
    // Being inside the outer box is not enough for these. The inner box shows 100 of its 320, so
    // it must have scrolled on its own account too, or it would clip the stop.
    if (i >= 4) {
      // Whole inside the inner box too.
      const float inner_top = 320.0f + handles->outer.offset().y.value();
      EXPECT_GE(top(i), inner_top);
      EXPECT_LE(top(i) + 80.0f, inner_top + 100.0f);
    }
  }
  EXPECT_LT(handles->outer.offset().y.value(), 0.0f) << "the walk down scrolled the outer box";
  // From the last stop, index 7, seven steps back lead to the first.
  for (int i = 0; i < 7; ++i)
    tab(true);
  EXPECT_EQ(top(0), 0.0f) << "back at the first stop, the outer box is at its top";
  // Focus given by the program leaves the boxes where they are.
  const Point<Pixels> before = handles->outer.offset();
  // Stop 5 lies in the inner box and far below the top, so it is out of sight now; a focus that
  // scrolled would be seen to move the outer box.
  in_window(h.cx, h.handle, [&](Window& w, App&) { w.focus((*focus)[5]); });
  h.frame();
  h.frame();
  EXPECT_EQ(handles->outer.offset(), before);
}

// A menu's rows stepped through by the arrows (a step within the menu's
// scope, wrapping) come into view as Tab brings a control: a long menu in a
// short window never leaves the keyboard's row out of sight.
TEST(Scrolling, AStepWithinAScopeScrollsTheRowItFocusesIntoView) {
  auto handles = std::make_shared<Scrollers>();
  auto focus = std::make_shared<std::vector<FocusHandle>>();
  Harness h([handles, focus](Window&, App& app) {
    // Index 0 is the menu itself, which limits the steps and is no tab stop; the rows are 1 to 8.
    // The rows' handles last across renders so that the focus does too.
    if (focus->empty()) {
      focus->push_back(FocusHandle(app.focus_handles()));
      for (int i = 0; i < 8; ++i)
        focus->push_back(FocusHandle(app.focus_handles()).tab_stop(true));
    }
    Div menu = box(0, 0, 100, 200)
                   .id("menu")
                   .display(Display::Flex)
                   .flex_direction(FlexDirection::Column)
                   .overflow_y_scroll()
                   .track_scroll(handles->outer)
                   .track_focus((*focus)[0]);
    for (std::size_t i = 1; i <= 8; ++i)
      menu = auto(std::move(menu))
                 .child(sized(div(), 100, 80)
                            .flex_shrink(0.0f)
                            .track_focus((*focus)[i])
                            .id(ElementId(SharedString("row-" + std::to_string(i)))));
    return into_any_element(sized(div(), 400, 300).child(std::move(menu)));
  });
  const auto step = [&](bool forward) {
    in_window(h.cx, h.handle, [&](Window& w, App&) {
      const FocusId scope = (*focus)[0].id();
      // True means that a row to focus was found within the scope. The steps wrap at both ends, so
      // in this menu one is found each time.
      EXPECT_TRUE(forward ? w.focus_next_within(scope) : w.focus_prev_within(scope));
    });
    h.frame();
    h.frame();
  };
  // The menu itself gets the focus first, so the first step forward lands on the first row.
  in_window(h.cx, h.handle, [&](Window& w, App&) { w.focus((*focus)[0]); });
  h.frame();
  for (int row = 0; row < 8; ++row) {
    SCOPED_TRACE(row);
    step(true);
    const float top = row * 80.0f + handles->outer.offset().y.value();
    EXPECT_GE(top, 0.0f);
    EXPECT_LE(top + 80.0f, 200.0f);
  }
  // Eight rows of 80 are 640 high in a box of 200, so showing the last one whole takes an offset
  // of −440, the furthest the box can go.
  EXPECT_LT(handles->outer.offset().y.value(), -400.0f) << "the last row is in view";
  step(true);
  EXPECT_EQ(handles->outer.offset().y.value(), 0.0f) << "the wrap to the first row scrolls back to the top";
  step(false);
  EXPECT_LE(7 * 80.0f + handles->outer.offset().y.value() + 80.0f, 200.0f) << "Up from the first row shows the last";
}

// A scrolling box that keeps a margin along its edges (a fade drawn over
// them) has Tab bring each control clear of it, except where the box can
// scroll no further; a margin that leaves no room keeps the whole box.
TEST(Scrolling, TabBringsTheControlClearOfTheBoxsMargin) {
  // `margin` is what the box asks for and `clear` what Tab is expected to keep free. A margin of
  // 120 on both sides needs more than the box's 200, so no clearance is expected there.
  struct Case {
    const char* what;
    float margin;
    float clear;
  };
  for (const Case& c : {Case{"a margin of 30", 30, 30}, Case{"a margin wider than half the box", 120, 0}}) {
    SCOPED_TRACE(c.what);
    auto handles = std::make_shared<Scrollers>();
    auto focus = std::make_shared<std::vector<FocusHandle>>();
    const float margin = c.margin;
    Harness h([handles, focus, margin](Window&, App& app) {
      if (focus->empty())
        for (int i = 0; i < 10; ++i)
          focus->push_back(FocusHandle(app.focus_handles()).tab_stop(true));
      Div outer = box(0, 0, 100, 200)
                      .id("outer")
                      .display(Display::Flex)
                      .flex_direction(FlexDirection::Column)
                      .overflow_y_scroll()
                      .track_scroll(handles->outer);
      // Set directly on the element's rarer members. The value is read when a focused control is
      // brought into view and does not change where the rows are laid out.
      outer.interactivity().extras().reveal_margin = margin;
      for (int i = 0; i < 10; ++i)
        outer = auto(std::move(outer))
                    .child(sized(div(), 100, 40)
                               .flex_shrink(0.0f)
                               .track_focus((*focus)[static_cast<std::size_t>(i)])
                               .id(ElementId(SharedString("stop-" + std::to_string(i)))));
      return into_any_element(sized(div(), 400, 300).child(std::move(outer)));
    });
    const auto tab = [&](bool back) {
      in_window(h.cx, h.handle, [back](Window& w, App&) { back ? w.focus_prev() : w.focus_next(); });
      h.frame();
      h.frame();
    };
    // The content is 400 high in a box of 200: it scrolls 200 at most.
    const auto check_stop = [&](int i) {
      const float offset = handles->outer.offset().y.value();
      const float top = i * 40.0f + offset;
      // At offset 0 the first stop lies under the margin and cannot be brought lower, so the
      // clearance is required only once the box has scrolled. The check below does the same at the
      // far end, −200.
      if (offset < 0.0f) {
        EXPECT_GE(top, c.clear) << "stop " << i << " under the top margin";
      }
      if (offset > -200.0f) {
        // With a margin of 30, stop 4 spans 160 to 200 in the content. It must end at 170 or
        // above, so Tab has to scroll by at least 30 although the stop was already fully visible.
        EXPECT_LE(top + 40.0f, 200.0f - c.clear) << "stop " << i << " under the bottom margin";
      }
      // These hold without exceptions: whether or not there is room for the margin, the stop
      // itself has to be whole inside the box.
      EXPECT_GE(top, 0.0f);
      EXPECT_LE(top + 40.0f, 200.0f);
    };
    for (int i = 0; i < 10; ++i) {
      tab(false);
      check_stop(i);
    }
    // The focus is on the last stop, 9, after the walk down, so the first step back leads to 8.
    for (int i = 8; i >= 0; --i) {
      tab(true);
      check_stop(i);
    }
    EXPECT_EQ(handles->outer.offset().y.value(), 0.0f) << "back at the first stop, the box is at its top";
  }
}

TEST(Scrolling, SmoothScrollDropsTheOppositeRestAndYieldsToOthers) {
  ScrollGlide smooth;
  const Instant t0{};
  smooth.push({}, {px(0), px(-60)}, t0);
  std::optional<Point<Pixels>> first = smooth.step({}, t0 + 16ms);
  ASSERT_TRUE(first);
  const Point<Pixels> at{px(0), first->y};
  // Tells the glide where the container was left after its step. A later step that is handed
  // another offset can then see that something else scrolled in between.
  smooth.set_anchor(at);
  smooth.push(at, {px(0), px(20)}, t0 + 20ms);
  // Just the new 20 remain. Had the rest been kept, the unfinished part of the −60 would outweigh
  // the turn, and the content would go on in the old direction.
  EXPECT_EQ(smooth.remaining().y.value(), 20) << "a turn of the wheel drops the rest";
  // The offset handed in, 5, is not the anchor, so the glide gives no new position and stops,
  // leaving the container where the other scroll put it.
  EXPECT_EQ(smooth.step({px(0), px(5)}, t0 + 30ms), std::nullopt) << "someone else moved it";
  EXPECT_FALSE(smooth.is_running());
}

// A pixel wheel over a gliding container stops the glide at once and takes
// its rest, but the step already asked of the next frame stays asked for:
// a glide started again before that frame waits for it instead of asking a
// second time, and the frame after moves it on.
TEST(Scrolling, AWheelThatStopsAGlideLeavesItsNextFrameStepAskedFor) {
  ScrollHandle handle;
  Harness h(scroller(handle, false));
  h.wheel(50, 50, ScrollDelta::lines({0, -3}));
  // The glide has not moved yet, so all of its 60 pixels are still to come. They are added to the
  // direct 5 at once, giving −65 in the same frame, so no distance asked for by the wheel is lost.
  h.wheel(50, 50, ScrollDelta::pixels({px(0), px(-5)}));
  EXPECT_EQ(handle.offset().y.value(), -65) << "the glide's rest goes with the direct scroll";
  // A new glide of 20 starts from −65 and has its goal at −85. It has not moved in the frame drawn
  // with the event, and then it must get there in the loop, which fails if the glide waits for a
  // step that no longer comes.
  h.wheel(50, 50, ScrollDelta::lines({0, -1}));
  EXPECT_EQ(handle.offset().y.value(), -65);
  for (int frame = 0; frame < 100 && handle.offset().y.value() > -85 + 1e-3f; ++frame)
    h.advance(16ms, 16ms);
  EXPECT_NEAR(handle.offset().y.value(), -85, 1e-3);

  ScrollGlide glide;
  glide.push({}, {px(0), px(-60)}, Instant{});
  // The same rule on the glide itself: `stop` clears the rest and the running state but leaves the
  // flag, because the callback of the frame already asked for will still arrive and is the one to
  // clear it.
  glide.set_frame_requested(true);
  glide.stop();
  EXPECT_FALSE(glide.is_running());
  EXPECT_EQ(glide.remaining().y.value(), 0);
  EXPECT_TRUE(glide.frame_requested());
}

// The style outside the phases, as lists ask for it: the base style with
// the element state of the id, which an id without one gets (and keeps)
// as a default state; without an id there is no state at all.
TEST(ComputedStyle, AnIdWithoutStateGetsADefaultOneThatIsKept) {
  TestAppContext cx;
  AnyWindowHandle window = open_view<Blank>(cx, [](auto&) { return Blank{}; });
  in_window(cx, window, [](Window& w, App& app) {
    Interactivity interactivity;
    interactivity.base_style().opacity = 0.5f;
    const GlobalElementId id(std::vector<ElementId>{ElementId("rows")});
    // The first call for this id finds no state, creates a default one and has to store it. The
    // base opacity comes through unchanged, as no state style is set.
    const Style style = interactivity.compute_style(id, std::nullopt, w, app);
    EXPECT_EQ(style.opacity, std::optional<float>(0.5f));
    // The callback receives the stored state by value and returns it with its answer; the returned
    // state is what is kept. An empty optional here would mean that `compute_style` had dropped
    // what it made.
    const bool kept = w.with_element_state<InteractiveElementState>(
        id, [](std::optional<InteractiveElementState> state, Window&) {
          const bool had = state.has_value();
          return std::pair(had, state ? std::move(*state) : InteractiveElementState{});
        });
    EXPECT_TRUE(kept);
    EXPECT_EQ(interactivity.compute_style(std::nullopt, std::nullopt, w, app).opacity, std::optional<float>(0.5f));
  });
}

// ---------------------------------------------------------------------------
// Clicks, drags and drops

struct Clicks {
  Log log = std::make_shared<std::vector<std::string>>();
};

// One button for several tests: a click listener in each case, an auxiliary click listener and a
// drag source on request. What happened is read from the log, which also tells a keyboard click
// from a pointer one.
Build clickable(Log log, bool aux, bool draggable) {
  return [log, aux, draggable](Window&, App&) {
    Div target = box(0, 0, 100, 100).id("button").on_click([log](const ClickEvent& click, Window&, App&) {
      log->push_back(click.is_keyboard() ? "key click" : "click");
    });
    // (A builder returns the element itself: move it into a new one.)
    if (aux) {
      Div with = std::move(target).on_aux_click([log](const ClickEvent&, Window&, App&) { log->push_back("aux"); });
      target = std::move(with);
    }
    if (draggable) {
      // The value dragged is of no interest here; the preview is, since its red quad is what a
      // test can see of a drag in the scene.
      Div with = std::move(target).on_drag(7, [](const int&, Point<Pixels>, Window&, App& app) { return tip(app); });
      target = std::move(with);
    }
    return into_any_element(sized(div(), 400, 300).child(std::move(target)));
  };
}

TEST(Clicks, TwoPixelsOfMovementIsAClickAndAnyMoreADrag) {
  struct Case {
    float to_x;
    bool drag;
  };
  // The press is at 10, so 12 is a movement of exactly 2 pixels and 12.01 just over it. The limit
  // itself still counts as a click.
  for (const Case& c : {Case{12, false}, Case{12.01f, true}}) {
    Log log = std::make_shared<std::vector<std::string>>();
    Harness h(clickable(log, false, true));
    h.press(10, 10);
    h.move(c.to_x, 10, MouseButton::Left);
    EXPECT_EQ(h.dragging(), c.drag) << c.to_x;
    if (c.drag) {
      EXPECT_TRUE(h.shows(k_red)) << "the preview follows the pointer";
    }
    h.release(c.to_x, 10);
    EXPECT_FALSE(h.dragging()) << "a release ends every drag";
    // Each gesture gives one outcome: the release that ends a drag does not click the button it
    // started on.
    EXPECT_EQ(*log, c.drag ? std::vector<std::string>{} : std::vector<std::string>{"click"}) << c.to_x;
  }
}

TEST(Clicks, OtherButtonsGiveOnlyAuxClicksAndAReleaseOutsideGivesNone) {
  struct Case {
    const char* name;
    bool aux;
    MouseButton button;
    float release_x;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"left", true, MouseButton::Left, 50, {"click"}},
      {"right with aux listeners", true, MouseButton::Right, 50, {"aux"}},
      {"right with click listeners only", false, MouseButton::Right, 50, {}},
      {"middle", true, MouseButton::Middle, 50, {"aux"}},
      {"released outside", true, MouseButton::Left, 250, {}},
  };
  for (const Case& c : cases) {
    Log log = std::make_shared<std::vector<std::string>>();
    Harness h(clickable(log, c.aux, false));
    h.press(50, 50, c.button);
    // Moving with the button held, and not just releasing elsewhere, makes the last case a press
    // that slid off the 100-pixel button to 250.
    h.move(c.release_x, 50, c.button);
    h.release(c.release_x, 50, c.button);
    EXPECT_EQ(*log, c.expected) << c.name;
    // The press outside was thrown away: a later release inside clicks not.
    h.release(50, 50, c.button);
    // The second release has no press of its own, so the log must not have grown. A press kept
    // pending after the release outside would turn into a click here.
    EXPECT_EQ(*log, c.expected) << c.name;
  }
}

TEST(Drops, ARefusingTargetEndsTheDragWithoutBeingCalled) {
  for (bool accepts : {true, false}) {
    Log log = std::make_shared<std::vector<std::string>>();
    Harness h([log, accepts](Window&, App&) {
      return into_any_element(
          sized(div(), 400, 300)
              .child(box(0, 0, 50, 50).id("source").on_drag(std::string("payload"),
                                                            [](const std::string&, Point<Pixels>, Window&, App& app) {
                                                              return tip(app);
                                                            }))
              .child(box(200, 0, 50, 50)
                         .id("target")
                         .can_drop([accepts](const AnyDragValue&, Window&, App&) { return accepts; })
                         .on_drop<std::string>([log](const std::string& value, Window&, App&) {
                           log->push_back("first " + value);
                         })
                         .on_drop<std::string>([log](const std::string&, Window&, App&) { log->push_back("second"); })));
    });
    h.press(10, 10);
    // This first move is well past the drag distance and starts the drag over empty space. The
    // next one brings it over the target, so that the target sees a drag already running.
    h.move(100, 10, MouseButton::Left);
    h.move(220, 10, MouseButton::Left);
    ASSERT_TRUE(h.dragging());
    h.release(220, 10);
    EXPECT_FALSE(h.dragging());
    // A drop reaches one listener although two are registered for the same type: the first takes
    // it and the second is not called. When the target refuses, neither is, but the drag is over
    // all the same.
    EXPECT_EQ(*log, accepts ? std::vector<std::string>{"first payload"} : std::vector<std::string>{});
  }
}

TEST(Drops, FilesFromAnotherProgramDropAsADragOfTheirPaths) {
  Log log = std::make_shared<std::vector<std::string>>();
  Harness h([log](Window&, App&) {
    return into_any_element(sized(div(), 400, 300)
                                .child(box(0, 0, 50, 50).id("source").on_drag(std::string("inner"),
                                                                              [](const std::string&, Point<Pixels>,
                                                                                 Window&, App& app) { return tip(app); }))
                                .child(box(200, 0, 100, 100).id("target").on_drop<ExternalPaths>(
                                    [log](const ExternalPaths& files, Window&, App&) {
                                      log->push_back(files.paths.front().string());
                                    })));
  });
  const ExternalPaths files{{"/tmp/a.txt"}};
  // There is no press inside the window for such a drag, so the entering event has to create the
  // active drag itself, with the paths as its value.
  h.input(FileDropEvent{FileDropEvent::Entered{{px(220), px(20)}, files}});
  EXPECT_TRUE(h.dragging());
  h.input(FileDropEvent{FileDropEvent::Pending{{px(230), px(30)}}});
  // Files passing over the window must not pull the application forward; that is left to the drop.
  EXPECT_TRUE(h.cx.platform()->app_activations().empty());
  h.input(FileDropEvent{FileDropEvent::Submit{{px(230), px(30)}}});
  EXPECT_FALSE(h.dragging());
  EXPECT_EQ(*log, std::vector<std::string>{"/tmp/a.txt"});
  EXPECT_EQ(h.cx.platform()->app_activations(), std::vector<bool>{true}) << "a drop brings the application forward";

  // Files entering while a drag of our own runs leave that drag alone.
  h.press(10, 10);
  h.move(100, 10, MouseButton::Left);
  ASSERT_TRUE(h.dragging());
  h.input(FileDropEvent{FileDropEvent::Entered{{px(220), px(20)}, files}});
  h.input(FileDropEvent{FileDropEvent::Submit{{px(230), px(30)}}});
  // The drag in progress carries a string, and the target listens for paths, so the drop finds no
  // listener. Had the entering files replaced the drag, a second path would be in the log.
  EXPECT_EQ(log->size(), 1u) << "the inner drag is not a drag of files";
  h.input(FileDropEvent{FileDropEvent::Entered{{px(220), px(20)}, files}});
  h.input(FileDropEvent{FileDropEvent::Exited{}});
  EXPECT_FALSE(h.dragging()) << "files that leave end their drag";
}

// A drag of ours that leaves the window is handed to the platform (which
// accepts it here), comes back as files entering, leaves again, and ends
// with the platform's word; a window closed under it takes it along.
TEST(Drops, ADragHandedToThePlatformComesBackAsItselfUntilThePlatformEndsIt) {
  Log log = std::make_shared<std::vector<std::string>>();
  // Kept in a variable of its own because a second window further down is built from it as well.
  Build build = [log](Window&, App&) {
    return into_any_element(
        sized(div(), 400, 300)
            .child(box(0, 0, 50, 50).id("source").on_drag(std::string("inner"),
                                                          [](const std::string&, Point<Pixels>, Window&, App& app) {
                                                            return tip(app);
                                                          }))
            .child(box(200, 0, 100, 100)
                       .id("target")
                       .on_drop<std::string>(
                           [log](const std::string& value, Window&, App&) { log->push_back("ours " + value); })
                       .on_drop<ExternalPaths>([log](const ExternalPaths& files, Window&, App&) {
                         log->push_back("files " + files.paths.front().string());
                       })));
  };
  Harness h(build);
  h.window().set_accepts_external_drags(true);
  auto builds = std::make_shared<int>(0);
  auto start_drag = [&] {
    h.press(10, 10);
    h.move(100, 10, MouseButton::Left);
    ASSERT_TRUE(h.dragging());
    // The payload is attached to the drag once it runs. It is what the platform would be given,
    // and counting its calls shows when and how often it is asked for.
    h.cx.update([&](App& app) {
      app.active_drag()->platform_payload = [builds](Window&, App&) {
        ++*builds;
        return std::optional(ExternalPaths{{"/tmp/out.txt"}});
      };
    });
  };
  auto platform_window = [&] {
    return h.cx.with_app([](App& app) { return app.platform_drag_window(); });
  };
  const WindowId id = h.handle.id;
  const ExternalPaths files{{"/tmp/out.txt"}};

  start_drag();
  // A position left of the window's edge, with the button still held, is what makes the drag
  // leave.
  h.move(-5, 10, MouseButton::Left);
  ASSERT_EQ(h.window().external_drags().size(), 1u);
  EXPECT_EQ(h.window().external_drags()[0].paths.front(), "/tmp/out.txt");
  EXPECT_FALSE(h.dragging()) << "the platform carries the drag now";
  EXPECT_EQ(platform_window(), std::optional(id));
  // Another move outside finds no active drag any more, so it neither builds the payload again nor
  // starts a second hand-over.
  h.move(-8, 10, MouseButton::Left);
  EXPECT_EQ(*builds, 1) << "the payload is built once";

  // Back in, out again, back in: the drag of ours each time, not files.
  h.input(FileDropEvent{FileDropEvent::Entered{{px(220), px(20)}, files}});
  EXPECT_TRUE(h.dragging());
  h.input(FileDropEvent{FileDropEvent::Exited{}});
  EXPECT_FALSE(h.dragging());
  EXPECT_EQ(platform_window(), std::optional(id)) << "the platform still holds it";
  h.input(FileDropEvent{FileDropEvent::Entered{{px(220), px(20)}, files}});
  h.input(FileDropEvent{FileDropEvent::Submit{{px(230), px(30)}}});
  // The target listens for strings and for paths. That the string listener ran shows the original
  // value was dropped and not the file paths that stood for it outside.
  EXPECT_EQ(*log, std::vector<std::string>{"ours inner"});
  // The drop alone does not close the hand-over; the platform's own end event does, and only then
  // is the window forgotten as the holder.
  h.input(FileDropEvent{FileDropEvent::DragEnded{}});
  EXPECT_FALSE(h.dragging());
  EXPECT_EQ(platform_window(), std::nullopt);

  // Once ended, files entering are files again.
  h.input(FileDropEvent{FileDropEvent::Entered{{px(220), px(20)}, files}});
  h.input(FileDropEvent{FileDropEvent::Submit{{px(230), px(30)}}});
  EXPECT_EQ(log->back(), "files /tmp/out.txt");

  // Handed over and brought back, then the window closes: another window
  // closing leaves the drag alone, its own window closing drops both.
  start_drag();
  h.move(-5, 10, MouseButton::Left);
  h.input(FileDropEvent{FileDropEvent::Entered{{px(220), px(20)}, files}});
  ASSERT_TRUE(h.dragging());
  // The second window has nothing to do with the drag. Closing it guards against a cleanup that
  // drops the drag for whichever window goes.
  AnyWindowHandle other = open_view<Tree>(h.cx, [&](auto&) { return Tree{build}; }, {px(100), px(100)});
  ASSERT_TRUE(test_window(h.cx, other).simulate_close());
  EXPECT_TRUE(h.dragging());
  EXPECT_EQ(platform_window(), std::optional(id));
  ASSERT_TRUE(h.window().simulate_close());
  EXPECT_FALSE(h.dragging());
  EXPECT_EQ(platform_window(), std::nullopt);
}

// The four hand-over steps on their own, for two windows.
TEST(Drops, HandOverStepsActOnlyForTheWindowThatHandedTheDragOver) {
  TestAppContext cx;
  const WindowId a{1, 0};
  const WindowId b{2, 0};
  cx.update([&](App& app) {
    auto drag = [&](const char* name) {
      return AnyDrag{tip(app), AnyDragValue::of(std::make_shared<std::string>(name)), {}, std::nullopt, nullptr};
    };
    // The name carried by the active drag, or an empty text when none is active, so each step
    // below can be checked with one comparison.
    auto active = [&]() -> std::string {
      const AnyDrag* d = app.active_drag();
      return d ? *d->value.get<std::string>() : "";
    };
    EXPECT_FALSE(app.hand_active_drag_to_platform(a)) << "no drag to hand over";
    EXPECT_FALSE(app.platform_drag_window());
    app.set_active_drag(drag("first"));
    // Takes the active drag away from the application and keeps it under window `a`. From here the
    // drag is either held for the platform or lent back, and each step is valid in just one of
    // these.
    EXPECT_TRUE(app.hand_active_drag_to_platform(a));
    EXPECT_EQ(active(), "");
    // The other window can neither bring the drag back nor end it, and its attempts leave the
    // hand-over as it was.
    EXPECT_FALSE(app.restore_platform_drag(b));
    EXPECT_FALSE(app.end_platform_drag(b));
    EXPECT_FALSE(app.hand_restored_drag_to_platform(a)) << "nothing was lent back";
    // A second drag handed over, by another window, replaces the first.
    app.set_active_drag(drag("second"));
    // There is room for one drag handed over at a time. After this `a` has nothing to restore, as
    // the next check shows.
    EXPECT_TRUE(app.hand_active_drag_to_platform(b));
    EXPECT_FALSE(app.restore_platform_drag(a));
    EXPECT_TRUE(app.restore_platform_drag(b));
    EXPECT_EQ(active(), "second");
    EXPECT_FALSE(app.restore_platform_drag(b)) << "already lent back";
    EXPECT_FALSE(app.hand_restored_drag_to_platform(a));
    // Returns the lent drag to the platform, which is what happens when it leaves the window
    // again. A second call fails, since nothing is lent any longer.
    EXPECT_TRUE(app.hand_restored_drag_to_platform(b));
    EXPECT_EQ(active(), "");
    EXPECT_FALSE(app.hand_restored_drag_to_platform(b)) << "the platform holds it already";
    // Lent back once more on purpose, so that the end arrives while the drag is active in the
    // window and has to clear both places.
    EXPECT_TRUE(app.restore_platform_drag(b));
    EXPECT_TRUE(app.end_platform_drag(b));
    EXPECT_EQ(active(), "") << "ending drops the drag lent back too";
    EXPECT_FALSE(app.platform_drag_window());
    EXPECT_FALSE(app.end_platform_drag(b));
  });
}

// A button whose click listeners change with `generation`: two at first
// (the first moves to the next generation, and draws a frame at once when
// `draw` says so), then one with a tooltip, then none.
Build changing_button(Log log, std::shared_ptr<int> generation, bool draw) {
  return [log, generation, draw](Window&, App&) {
    Div target = box(0, 0, 100, 100).id("button").background(Fill(k_black));
    if (*generation == 0) {
      Div with = std::move(target)
                     .on_click([log, generation, draw](const ClickEvent&, Window& window, App& app) {
                       // The name is logged before anything else, so the order in the log is the
                       // order of the calls even when a frame is drawn inside this listener.
                       log->push_back("a");
                       *generation = 1;
                       window.refresh();
                       // Drawing here replaces the window's current frame while the click is still
                       // being handed out, listeners included. The running dispatch must therefore
                       // not depend on the frame it came from staying current.
                       if (draw)
                         std::move(window.draw(app)).clear(app);
                     })
                     .on_click([log](const ClickEvent&, Window&, App&) { log->push_back("b"); });
      target = std::move(with);
    } else if (*generation == 1) {
      Div with = std::move(target)
                     .on_click([log](const ClickEvent&, Window&, App&) { log->push_back("c"); })
                     .tooltip([](Window&, App& app) { return tip(app); });
      target = std::move(with);
    }
    return into_any_element(sized(div(), 400, 300).child(std::move(target)));
  };
}

// An element's listeners are those of the frame last drawn: one dropped
// from the build is gone with the next frame, though the element keeps its
// state.
TEST(Clicks, EachFrameHasTheListenersAndTooltipItsBuildGave) {
  Log log = std::make_shared<std::vector<std::string>>();
  auto generation = std::make_shared<int>(0);
  Harness h(changing_button(log, generation, false));
  h.press(50, 50);
  h.release(50, 50);
  // Both listeners of the pressed frame run, although the first has already moved the build on to
  // the next generation.
  EXPECT_EQ(*log, (std::vector<std::string>{"a", "b"}));
  h.press(50, 50);
  h.release(50, 50);
  // The frame requested after the release was built for generation 1, so the second click meets
  // the one new listener. The two old ones do not run again beside it.
  EXPECT_EQ(*log, (std::vector<std::string>{"a", "b", "c"})) << "the next frame's listener only";

  *generation = 2;
  h.frame();
  h.press(50, 50);
  h.release(50, 50);
  EXPECT_EQ(*log, (std::vector<std::string>{"a", "b", "c"})) << "a listener left out of the build is gone";
  h.move(60, 60);
  // A second is longer than the 700 ms a tooltip waits, so one still attached to the element would
  // be showing.
  h.advance(1s);
  EXPECT_FALSE(h.shows(k_red)) << "so is a tooltip";
}

// A frame drawn by a click listener leaves the element's other listeners
// running, and the new frame's listeners in place.
TEST(Clicks, AFrameDrawnByAClickListenerLetsTheOtherListenersRun) {
  Log log = std::make_shared<std::vector<std::string>>();
  auto generation = std::make_shared<int>(0);
  Harness h(changing_button(log, generation, true));
  h.press(50, 50);
  h.release(50, 50);
  // `b` belongs to the frame that `a` has replaced and is called nonetheless: the listeners of the
  // element being clicked see the event through. `c`, which came with the new frame, must not be
  // called for this click.
  EXPECT_EQ(*log, (std::vector<std::string>{"a", "b"}));
  h.press(50, 50);
  h.release(50, 50);
  EXPECT_EQ(*log, (std::vector<std::string>{"a", "b", "c"})) << "the frame drawn in between has its own listener";
}

// The event ends with the frame it was dispatched to: an enclosing
// element's listener of the replaced frame is not called, and the new
// frame, which has fewer listeners, is not walked in its place.
TEST(Clicks, AFrameDrawnByAClickListenerEndsTheEvent) {
  Log log = std::make_shared<std::vector<std::string>>();
  auto listening = std::make_shared<bool>(true);
  Harness h([log, listening](Window&, App&) {
    Div outer = sized(div(), 400, 300).id("outer");
    Div button = box(0, 0, 100, 100).id("button");
    if (!*listening)
      return into_any_element(std::move(outer).child(std::move(button)));
    Div with_click = std::move(button).on_click([log, listening](const ClickEvent&, Window& window, App& app) {
      log->push_back("button");
      *listening = false;
      // From the next build on neither element listens. Drawing at once puts that build in place
      // before the event would have reached the outer element.
      window.refresh();
      std::move(window.draw(app)).clear(app);
    });
    Div outer_with_click = std::move(outer).on_click([log](const ClickEvent&, Window&, App&) { log->push_back("outer"); });
    return into_any_element(std::move(outer_with_click).child(std::move(with_click)));
  });
  h.press(50, 50);
  h.release(50, 50);
  // The outer listener would have come after the button's. Its frame is gone by then, so the event
  // stops there, unlike for further listeners on the same element.
  EXPECT_EQ(*log, (std::vector<std::string>{"button"}));
  h.press(50, 50);
  h.release(50, 50);
  EXPECT_EQ(*log, (std::vector<std::string>{"button"})) << "the new frame listens to nothing";
}

TEST(Clicks, EnterOrSpaceClickAFocusedElementUnlessFocusMovesBetween) {
  // `refocus` moves the focus away and back between the key's press and its release; `expected` is
  // the whole log after the release.
  struct Case {
    const char* key;
    bool refocus;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"enter", false, {"key click"}},
      {"space", false, {"key click"}},
      {"enter", true, {}},
      {"a", false, {}},
  };
  for (const Case& c : cases) {
    Log log = std::make_shared<std::vector<std::string>>();
    auto handles = std::make_shared<std::vector<FocusHandle>>();
    Harness h([log, handles](Window&, App& app) {
      if (handles->empty()) {
        handles->emplace_back(app.focus_handles());
        handles->emplace_back(app.focus_handles());
      }
      return into_any_element(
          sized(div(), 400, 300)
              .child(box(0, 0, 50, 50).id("a").track_focus((*handles)[0]).on_click(
                  [log](const ClickEvent& click, Window&, App&) {
                    log->push_back(click.is_keyboard() ? "key click" : "click");
                  }))
              .child(box(100, 0, 50, 50).id("b").track_focus((*handles)[1])));
    });
    // The focus is set from outside and followed by a frame, so that the key press is dispatched
    // in a frame that knows the element as focused.
    in_window(h.cx, h.handle, [&](Window& window, App&) { window.focus((*handles)[0]); });
    h.frame();
    h.key(c.key, true);
    if (c.refocus) {
      // The same element has the focus again before the key comes up, so a check made at the
      // release alone would see no difference. The pending key press has to be dropped when the
      // focus changes.
      in_window(h.cx, h.handle, [&](Window& window, App&) {
        window.focus((*handles)[1]);
        window.focus((*handles)[0]);
      });
      h.frame();
    }
    // The click belongs to the release and not to the press, which leaves room for the focus
    // change above to cancel it.
    h.key(c.key, false);
    EXPECT_EQ(*log, c.expected) << c.key << (c.refocus ? " with a focus change" : "");
  }
}

TEST(Clicks, APressFocusesTheInnermostFocusableElementOnly) {
  auto handles = std::make_shared<std::vector<FocusHandle>>();
  Harness h([handles](Window&, App& app) {
    if (handles->empty()) {
      handles->emplace_back(app.focus_handles());
      handles->emplace_back(app.focus_handles());
    }
    return into_any_element(sized(div(), 400, 300).child(
        box(0, 0, 200, 200).id("outer").track_focus((*handles)[0]).child(
            sized(div(), 50, 50).id("inner").track_focus((*handles)[1]))));
  });
  // The point lies in both boxes, the inner one being at the outer's corner. The inner takes the
  // focus and the outer must not take it from there; a press at (100, 100) hits the outer alone.
  h.press(10, 10);
  EXPECT_EQ(in_window(h.cx, h.handle, [](Window& window, App&) { return window.focused(); }), (*handles)[1].id());
  h.press(100, 100);
  EXPECT_EQ(in_window(h.cx, h.handle, [](Window& window, App&) { return window.focused(); }), (*handles)[0].id());
}

TEST(Hover, ActiveStyleHoldsWhilePressedAndHoverCallbacksFollowThePointer) {
  Log log = std::make_shared<std::vector<std::string>>();
  Harness h(
      [log](Window&, App&) {
        return into_any_element(sized(div(), 400, 300).child(
            box(0, 0, 100, 100)
                .id("button")
                .background(Fill(k_black))
                .active([](StyleBuilder&& s) { return std::move(s).background(Fill(k_red)); })
                .on_hover([log](bool hovered, Window&, App&) { log->push_back(hovered ? "in" : "out"); })));
      },
      false);
  // The harness runs without the motion global here, so the pressed colour and the base colour can
  // each be compared exactly in the frame after the event.
  h.move(50, 50);
  h.press(50, 50);
  EXPECT_EQ(h.color_at(50, 50), k_red);
  h.release(50, 50);
  EXPECT_EQ(h.color_at(50, 50), k_black);
  h.move(300, 50);
  h.input(MouseExitEvent{{px(300), px(50)}, std::nullopt, {}});
  // The exit event finds the pointer already off the button and adds no second "out". The press
  // and release in between add nothing either; this button has no click listener, unlike the one
  // further below where a press shows in the log.
  EXPECT_EQ(*log, (std::vector<std::string>{"in", "out"}));
}

// A box that appears under a resting pointer learns that it is hovered
// only at paint: its request layout saw no hover and kept the base style
// alone, and paint's style must start from that, base and all.
TEST(Hover, ABoxAppearingUnderTheRestingPointerPaintsHoveredOverItsBase) {
  auto shown = std::make_shared<bool>(false);
  Harness h(
      [shown](Window&, App&) {
        Div root = sized(div(), 400, 300);
        if (*shown)
          root.push_child(into_any_element(box(100, 100, 100, 100)
                                               .id("box")
                                               .background(Fill(k_black))
                                               .border_widths(AbsoluteLength(px(2)))
                                               .border_color(k_red)
                                               .hover([](StyleBuilder&& s) { return std::move(s).background(Fill(k_white)); })));
        return into_any_element(std::move(root));
      },
      false);
  // The pointer comes to rest while the tree is still empty and does not move again until the box
  // has been checked, so no later pointer event can tell the box that it is hovered.
  h.move(150, 150);
  *shown = true;
  // The border's bands cover the point too, so the fill is found by colour.
  auto border_shows = [&] {
    // The border is found by its colour and its width of 2 together. It comes from the base style,
    // so its presence shows that hovering refined the base and did not replace it.
    for (const Quad& quad : h.window().last_drawn_scene()->quads())
      if (quad.border_color == k_red && quad.border_widths.top.value() == 2)
        return true;
    return false;
  };
  // Two frames, as they take different ways: in the first the box is new and has no earlier hover
  // to go by, in the second it was already there under the pointer.
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    testing::in_window(h.cx, h.handle, [](Window& window, App&) { window.refresh(); });
    h.frame();
    EXPECT_TRUE(h.shows(k_white));
    EXPECT_FALSE(h.shows(k_black));
    EXPECT_TRUE(border_shows());
  }
  // Once the pointer is gone the base fill must be back and the border still there, so nothing of
  // the hover style was kept in the base.
  h.move(300, 50);
  EXPECT_TRUE(h.shows(k_black));
  EXPECT_FALSE(h.shows(k_white));
  EXPECT_TRUE(border_shows());
}

// Clicks and a hover callback on an element without other listeners, over
// many frames: the callback's cells, made in the first frame, are refilled
// with the clicks in every later one.
TEST(Hover, AHoverCallbackAndClicksTogetherKeepWorkingFrameAfterFrame) {
  Log log = std::make_shared<std::vector<std::string>>();
  Harness h(
      [log](Window&, App&) {
        return into_any_element(sized(div(), 400, 300).child(
            box(0, 0, 100, 100)
                .id("button")
                .background(Fill(k_black))
                .on_click([log](const ClickEvent&, Window&, App&) { log->push_back("click"); })
                .on_hover([log](bool hovered, Window&, App&) { log->push_back(hovered ? "in" : "out"); })));
      },
      false);
  // Extra frames are put between the events, since each frame registers the listeners anew and the
  // hover state has to last across them.
  h.frame();
  h.move(50, 50);
  h.frame();
  h.press(50, 50);
  h.release(50, 50);
  h.move(300, 50);
  h.frame();
  // A pending press counts as not hovered for the callback.
  EXPECT_EQ(*log, (std::vector<std::string>{"in", "out", "click", "in", "out"}));
}

// ---------------------------------------------------------------------------
// The div's rarer members

// A title bar to drag the window by with a close button in it, over a plain
// window. The first area under the pointer answers, so the button blocks the
// bar behind it.
Build decorated() {
  return [](Window&, App&) {
    return into_any_element(sized(div(), 400, 300)
                                .child(box(0, 0, 400, 40).window_control_area(WindowControlArea::Drag))
                                .child(box(360, 0, 40, 40).window_control_area(WindowControlArea::Close).occlude())
                                .child(box(0, 40, 400, 260).id("content").on_click([](const ClickEvent&, Window&, App&) {})));
  };
}

TEST(WindowControls, TheDesktopsHitTestFindsTheControlAreaUnderThePointer) {
  Harness h(decorated());
  struct Case {
    float x, y;
    std::optional<WindowControlArea> area;
    const char* why;
  };
  const Case cases[] = {
      {100, 20, WindowControlArea::Drag, "the free stretch of the title bar"},
      {380, 20, WindowControlArea::Close, "the close button, which blocks the bar behind it"},
      {100, 200, std::nullopt, "the window's content is no control"},
      {100, 20, WindowControlArea::Drag, "back on the bar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The move comes first because the hit test takes no position: it answers for where the
    // pointer was last seen.
    h.move(c.x, c.y);
    // The close button lies inside the bar, so at 380 both areas are under the pointer. The bar is
    // asked about again at the end to show that the earlier answer does not stick.
    EXPECT_EQ(h.window().simulate_hit_test_window_control(), c.area);
  }
}

// Each child records its name when it is prepainted.
Div named_child(Log log, std::string name) {
  // The callback receives the bounds of the child's own children, so it runs as part of this
  // child's prepaint and its place in the log is the child's place in the order.
  return sized(div(), 10, 10).on_children_prepainted(
      [log, name](const std::vector<Bounds<Pixels>>&, Window&, App&) { log->push_back(name); });
}

TEST(Div, AChildPrepaintOrderPrepaintsInItsOrderAndPaintsInChildOrder) {
  struct Case {
    std::optional<std::vector<std::size_t>> order;
    std::vector<std::string> prepainted;
    const char* why;
  };
  const Case cases[] = {
      {std::nullopt, {"a", "b", "c"}, "without an order: child order"},
      {std::vector<std::size_t>{2, 0, 1}, {"c", "a", "b"}, "the order given"},
      {std::vector<std::size_t>{1, 9, 2, 0}, {"b", "c", "a"}, "an index past the children is skipped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto log = std::make_shared<std::vector<std::string>>();
    Harness h([log, order = c.order](Window&, App&) {
      // Cleared with each build, so the log holds the order of a single frame however many are
      // drawn.
      log->clear();
      // Three boxes over one another: the last painted shows on top.
      Div stack = sized(div(), 400, 300)
                      .child(named_child(log, "a").child(box(0, 0, 50, 50).background(Fill(k_black))))
                      .child(named_child(log, "b").child(box(0, 0, 50, 50).background(Fill(k_red))))
                      .child(named_child(log, "c").child(box(0, 0, 50, 50).background(Fill(k_white))));
      if (order)
        return into_any_element(std::move(stack).child_prepaint_order([order](Window&, App&) { return *order; }));
      return into_any_element(std::move(stack));
    });
    EXPECT_EQ(*log, c.prepainted);
    // White belongs to the last child. If painting followed the prepaint order, the case ending in
    // "b" would show red and the one ending in "a" black.
    EXPECT_EQ(h.color_at(25, 25), k_white) << "painted in child order whatever the prepaint order";
  }
}

TEST(Scrolling, AScrollAnchorRecordsItsPlaceInTheContentAndScrollsItIntoView) {
  ScrollHandle handle;
  ScrollAnchor anchor(handle);
  Harness h([handle, anchor](Window&, App&) {
    // The anchored box sits at 300 in content 500 high, in a container of 100, so the offset
    // needed to bring it to the top, −300, is within the 400 that can be scrolled.
    Div content = sized(div(), 100, 500).flex_shrink(0.0f).child(box(0, 300, 100, 20).anchor_scroll(anchor));
    return into_any_element(sized(div(), 400, 300).child(
        box(20, 10, 100, 100).id("scroll").track_scroll(handle).overflow_y_scroll().child(std::move(content))));
  });
  EXPECT_EQ(anchor.last_origin(), (Point<Pixels>{px(20), px(310)})) << "laid out at 300 in a container at (20, 10)";

  h.wheel(50, 50, ScrollDelta::pixels({px(0), px(-50)}));
  EXPECT_EQ(handle.offset().y.value(), -50);
  EXPECT_EQ(anchor.last_origin(), (Point<Pixels>{px(20), px(310)})) << "the scroll offset is not counted";

  // Only states the wish; the offset is read after a frame has been drawn. It replaces the −50 of
  // the wheel and is not added to it.
  anchor.scroll_to();
  h.frame();
  EXPECT_EQ(handle.offset(), (Point<Pixels>{px(0), px(-300)})) << "the anchored box's top at the viewport's top";
  EXPECT_EQ(anchor.last_origin(), (Point<Pixels>{px(20), px(310)}));
}

// An image cache of the test's own: every resource is `image`.
struct OwnImages {
  // Static because the cache is given a plain function to load through, which cannot carry
  // captured state. The test therefore fills these before use and clears them between its cases.
  static std::shared_ptr<const RenderImage> image;
  static std::vector<std::string> loaded;
  static std::optional<ImageResult> load(const AnyImageCache&, const Resource& resource, Window&, App&) {
    loaded.push_back(resource.debug_text());
    // The result is ready within the call, so an image can be drawn in the same frame without
    // waiting for a load to finish.
    return ImageResult(image);
  }
};
std::shared_ptr<const RenderImage> OwnImages::image;
std::vector<std::string> OwnImages::loaded;

struct Holder {};

TEST(Div, ImagesInsideADivWithAnImageCacheProviderLoadThroughItsCache) {
  OwnImages::image = testing::opaque_picture();
  for (bool provided : {false, true}) {
    SCOPED_TRACE(provided ? "with a provider" : "without one");
    OwnImages::loaded.clear();
    auto asked = std::make_shared<int>(0);
    auto current_in_prepaint = std::make_shared<bool>(false);
    auto holder = std::make_shared<std::optional<AnyEntity>>();
    Harness h([provided, asked, current_in_prepaint, holder](Window&, App& app) {
      // Created in the first render and kept: the cache refers to an entity, and a new one per
      // render would make it a different cache each time.
      if (!*holder)
        *holder = app.new_entity<Holder>([](Context<Holder>&) { return Holder{}; }).into_any();
      Div outer =
          sized(div(), 400, 300)
              .child(img(ImageSource("pictures/own.png")).size(Size<Length>{Length(px(40)), Length(px(40))}))
              .child(sized(div(), 10, 10)
                         .on_children_prepainted([current_in_prepaint](const std::vector<Bounds<Pixels>>&,
                                                                       Window& window, App&) {
                           *current_in_prepaint = window.image_cache().has_value();
                         }));
      if (!provided)
        return into_any_element(std::move(outer));
      return into_any_element(std::move(outer).image_cache_provider([asked, holder](Window&, App&) {
        ++*asked;
        return AnyImageCache{**holder, &OwnImages::load};
      }));
    });
    const std::size_t sprites = h.window().last_drawn_scene()->polychrome_sprites().size();
    if (provided) {
      EXPECT_EQ(sprites, 1u) << "the cache's image is drawn at once";
      EXPECT_FALSE(OwnImages::loaded.empty());
      EXPECT_EQ(OwnImages::loaded.front(), "Embedded(\"pictures/own.png\")");
      EXPECT_TRUE(*current_in_prepaint) << "the cache is current while the children prepaint";
      EXPECT_GT(*asked, 0);
      // The number of frames drawn is not fixed here, so the count is checked to be a multiple of
      // three, one call for each of the three phases an element goes through in a frame.
      EXPECT_EQ(*asked % 3, 0) << "asked once in each phase of each frame";
    } else {
      EXPECT_EQ(sprites, 0u) << "the asset source has no such picture";
      EXPECT_TRUE(OwnImages::loaded.empty());
      EXPECT_FALSE(*current_in_prepaint);
    }
  }
  // The picture is held in a static member and would otherwise outlive the test that made it.
  OwnImages::image.reset();
}

}  // namespace
}  // namespace fendrel
