// Managed tooltips in a window after the component library's start-up, on
// the virtual clock, with real pointer moves over component buttons: two
// buttons in a row at y 100 and one in the row below, each with a tooltip
// view of its own colour. The wait, the fade and rise, the slide along a
// row, the switch across rows, the grace, the press, the order of leave and
// enter, the button's own hover handler, reduced motion, a control that
// went away, what `apply` attaches, and a window without the state.
#include "fendrel_component/tooltip/managed.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/elements/animation.h"
#include "fendrel/testing/pointer_fixture.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel_base/root/root.h"
#include "fendrel_component/button/button.h"
#include "fendrel_component/checkbox.h"
#include "fendrel_component/init.h"
#include "fendrel_component/root/window_state.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::tooltip {
namespace {

using namespace fendrel;
using namespace std::chrono_literals;
using fendrel::testing::in_window;
using fendrel::testing::test_window;
using fendrel::testing::Tree;
using fendrel_base::tooltip::TooltipOverlay;
using fendrel_base::tooltip::TooltipRequest;

// The tips differ in hue alone, and colour_quad tells them apart by exact hue, saturation and
// lightness. A new tip or box needs a colour of its own, or a lookup may return another element's
// quad.
constexpr Hsla k_managed_tips[] = {{0.0f, 0.9f, 0.5f, 1.0f}, {0.3f, 0.9f, 0.5f, 1.0f}, {0.6f, 0.9f, 0.5f, 1.0f}};
// Button i's left edge and top.
constexpr float k_managed_left[] = {20, 120, 20};
// Buttons 0 and 1 share a top, which makes them one row; button 2 starts 60 px lower. All are 80
// px wide, so the centres of 0 and 1 lie 120 - 20 = 100 px apart, the distance the slide test
// expects.
constexpr float k_managed_top[] = {100, 100, 160};

// A tooltip's view: a 40 × 12 box of its colour.
struct ManagedTip {
  Hsla color;
  Div render(Window&, Context<ManagedTip>&) { return fendrel::testing::sized(div().background(Fill(color)), 40, 12); }
};

// What the window draws and what reached the buttons.
struct ManagedModel {
  // Read afresh at each build, so clearing an entry removes that button at the next frame().
  std::vector<bool> present{true, true, true};
  // Button 0's own hover callback: every change it heard.
  std::vector<bool> own_hovers;
  // Button 0 also has a text, which its builder must win over.
  bool with_text = true;
  // A box beside the buttons fading in over a second, as any timed
  // animation of a page does.
  bool with_fade = false;
};

// The hue 0.8 is used by no tip, so tip_quad cannot pick up this box.
constexpr Hsla k_managed_fading{0.8f, 0.9f, 0.5f, 1.0f};

// Holds one window and the model its content is built from. The helpers that send input, move the
// clock or touch the overlay all end by drawing a frame, so a check that follows them sees the
// redrawn state.
class ManagedTooltipTest : public ::testing::Test {
 protected:
  ManagedTooltipTest() {
    cx.update([](App& app) { fendrel_component::init(app); });
    handle = cx.update([&](App& app) {
      WindowOptions options;
      options.window_bounds = WindowBounds::windowed({{}, {px(400), px(300)}});
      base::Result<AnyWindowHandle> opened = app.open_window(std::move(options), [&](Window& w, App& app) {
        // The render closure takes its own shared_ptr. Members are destroyed in reverse order, so
        // the fixture's model goes before cx, and the copy keeps the model alive for as long as
        // the closure exists.
        Entity<Tree> content = app.new_entity<Tree>([this](Context<Tree>&) {
          return Tree{[model = model](Window&, App&) { return managed_build(model); }};
        });
        return AnyView(app.new_entity<fendrel_base::root::Root>(
            [&](Context<fendrel_base::root::Root>& rcx) { return fendrel_base::root::Root(AnyView(content), w, rcx); }));
      });
      // Throwing stops the set-up here, so no test body runs with an unset handle.
      if (!opened)
        throw std::runtime_error(opened.error().message);
      return *opened;
    });
    // Puts the pointer at (300, 280), below and to the right of the three buttons, and draws a
    // first frame, so a later move_to is a real entry.
    move_away();
  }

  // Runs at each render. A button keeps its index in its id even when another is absent, so
  // shown() can map an owner back to a position.
  static AnyElement managed_build(const std::shared_ptr<ManagedModel>& model) {
    Div root = div().size(Size<Length>{Length(relative(1)), Length(relative(1))});
    for (std::size_t i = 0; i < 3; ++i) {
      if (!model->present[i])
        continue;
      button::Button b(ElementId::named_integer(SharedString::from_static("managed"), i));
      // auto(...) moves b into a fresh temporary; the chain works on that, and its result is
      // assigned back, so b is not assigned from itself.
      b = auto(std::move(b))
              .label("Tool")
              .tooltip_builder([color = k_managed_tips[i]](Window&, App& app) {
                return AnyView(app.new_entity<ManagedTip>([&](Context<ManagedTip>&) { return ManagedTip{color}; }));
              });
      if (i == 0) {
        // The text is set after the builder, so finding the coloured view on screen also shows
        // that a later text does not displace it.
        if (model->with_text)
          b = auto(std::move(b)).tooltip("ignored");
        b = auto(std::move(b)).on_hover([model](bool hovered, Window&, App&) { model->own_hovers.push_back(hovered); });
      }
      // Fixed places and sizes keep the label's text metrics out of the layout; move_to and
      // press_on rely on the 80 × 24 size to hit the centre.
      b.style().position = Position::Absolute;
      b.style().inset.left = Length(px(k_managed_left[i]));
      b.style().inset.top = Length(px(k_managed_top[i]));
      b.style().size.width = Length(px(80));
      b.style().size.height = Length(px(24));
      root.push_child(into_any_element(std::move(b)));
    }
    if (model->with_fade) {
      Div box = fendrel::testing::sized(div().background(Fill(k_managed_fading)), 30, 30);
      box.style().position = Position::Absolute;
      box.style().inset.left = Length(px(300));
      box.style().inset.top = Length(px(20));
      root.push_child(into_any_element(with_animation(std::move(box), ElementId::name(SharedString::from_static("fading")),
                                                      Animation(1s), [](Div d, float progress) {
                                                        d.style().opacity = progress;
                                                        return d;
                                                      })));
    }
    return into_any_element(std::move(root));
  }

  // Asks for a redraw, then delivers a frame that must render, so a changed model reaches scene()
  // even without an input event.
  void frame() {
    in_window(cx, handle, [](Window& w, App&) { w.refresh(); });
    test_window(cx, handle).simulate_request_frame({.must_present = false, .must_render = true});
  }
  // The clock does not move here, so the frame after an event shows an animation it started at its
  // very beginning.
  void input(PlatformInput event) {
    test_window(cx, handle).simulate_input(std::move(event));
    frame();
  }
  // Adds half of the button's 80 × 24 to its corner: button 2 at (20, 160) is entered at (60,
  // 172).
  void move_to(std::size_t i) { input(MouseMoveEvent{{px(k_managed_left[i] + 40), px(k_managed_top[i] + 12)}, std::nullopt, {}}); }
  void move_away() { input(MouseMoveEvent{{px(300), px(280)}, std::nullopt, {}}); }
  void press_on(std::size_t i, MouseButton button) {
    input(MouseDownEvent{{px(k_managed_left[i] + 40), px(k_managed_top[i] + 12)}, button, 1, {}, false});
    input(MouseUpEvent{{px(k_managed_left[i] + 40), px(k_managed_top[i] + 12)}, button, 1, {}});
  }
  // One jump of the clock, then one frame, with nothing drawn in between. After wait(700ms) a
  // tooltip has just come up; a further wait(16ms) draws it 16 ms into its fade.
  void wait(Duration d) {
    cx.advance_clock(d);
    frame();
  }

  // Refers to the latest drawn scene, so it is read again after each frame. The quad helpers
  // return copies, which lets a test compare an earlier frame with a later one.
  const Scene& scene() { return *test_window(cx, handle).last_drawn_scene(); }
  // The drawn quad of button i's tooltip, whatever its alpha.
  std::optional<Quad> tip_quad(std::size_t i) { return colour_quad(k_managed_tips[i]); }
  // The drawn quad of colour `want`, whatever its alpha.
  std::optional<Quad> colour_quad(Hsla want) {
    for (const Quad& quad : scene().quads()) {
      const Hsla c = quad.background.solid;
      // Fading changes the alpha and leaves the other three components as given, so these can be
      // compared exactly. A quad at alpha 0 counts as not drawn, which is why a tooltip's first
      // frame gives no quad.
      if (c.h == want.h && c.s == want.s && c.l == want.l && c.a > 0)
        return quad;
    }
    return std::nullopt;
  }
  // Which button's tooltip the overlay shows (-1 for none; -2 for another
  // owner). A tooltip that has just come up is drawn fully transparent in
  // its first frame, so the overlay is asked rather than the scene.
  int shown() {
    const Entity<TooltipOverlay> kept = overlay();
    return cx.update([&](App& app) {
      const std::optional<TooltipRequest>& current = app.read_entity(kept).current();
      if (!current)
        return -1;
      // Tooltips of the real buttons are owned by the button's id; the "tip" ids further down
      // belong to requests a test makes by hand. Both give the index of the tip colour.
      for (std::size_t i = 0; i < 3; ++i)
        if (current->owner == ElementId::named_integer(SharedString::from_static("managed"), i))
          return static_cast<int>(i);
      for (std::size_t i = 0; i < 3; ++i)
        if (current->owner == ElementId::named_integer(SharedString::from_static("tip"), i))
          return static_cast<int>(i);
      return -2;
    });
  }

  Entity<TooltipOverlay> overlay() {
    return *in_window(cx, handle, [](Window& w, App& app) { return root::WindowState::tooltip_overlay(w, app); });
  }
  // Calls f with the overlay, the window and the overlay's context, then draws, so a test can act
  // on the overlay without a pointer event.
  template <class F>
  void with_overlay(F&& f) {
    const Entity<TooltipOverlay> kept = overlay();
    in_window(cx, handle, [&](Window& w, App& app) {
      kept.update(app, [&](TooltipOverlay& o, Context<TooltipOverlay>& ocx) { f(o, w, ocx); });
    });
    frame();
  }

  fendrel::testing::TestAppContext cx;
  std::shared_ptr<ManagedModel> model = std::make_shared<ManagedModel>();
  AnyWindowHandle handle;
};

TEST_F(ManagedTooltipTest, AFirstTooltipWaits700MsThenFadesInWhileRising4Px) {
  move_to(0);
  wait(650ms);
  EXPECT_EQ(shown(), -1);
  move_away();
  // 650 + 100 = 750 ms after the entry, past the delay, so a wait that leaving had not cancelled
  // would show here.
  wait(100ms);
  EXPECT_EQ(shown(), -1) << "left before 700 ms: nothing shows";

  move_to(0);
  wait(700ms);
  EXPECT_EQ(shown(), 0);
  wait(16ms);
  std::optional<Quad> first = tip_quad(0);
  ASSERT_TRUE(first) << "the builder's view, not the text";
  EXPECT_LT(first->background.solid.a, 0.5f);
  const float first_top = first->bounds.origin.y.value();
  wait(40ms);
  std::optional<Quad> middle = tip_quad(0);
  ASSERT_TRUE(middle);
  EXPECT_GT(middle->background.solid.a, first->background.solid.a);
  EXPECT_LT(middle->bounds.origin.y.value(), first_top);
  // The frames fall at 16, 56 and 156 ms of a 150 ms fade, so the last one must be fully opaque.
  wait(100ms);
  std::optional<Quad> settled = tip_quad(0);
  ASSERT_TRUE(settled);
  EXPECT_FLOAT_EQ(settled->background.solid.a, 1.0f);
  EXPECT_GT(first_top - settled->bounds.origin.y.value(), 1.0f);
  // The rise is measured from the 16 ms frame, when part of the 4 px was already covered, so the
  // rest must be less than 4.
  EXPECT_LT(first_top - settled->bounds.origin.y.value(), 4.0f) << "a 4-pixel rise, partly done at 16 ms";
}

TEST_F(ManagedTooltipTest, TheSameRowSlidesFromTheOldCentreAndAnotherRowSwitchesAtOnce) {
  move_to(0);
  wait(700ms);
  // Lets the fade and rise finish, so a_left is taken from a tooltip at rest.
  wait(200ms);
  const float a_left = tip_quad(0)->bounds.origin.x.value();

  // Button 1 lies 100 px to the right in the same row.
  move_to(1);
  std::optional<Quad> start = tip_quad(1);
  ASSERT_TRUE(start) << "shown at once, without the wait";
  EXPECT_EQ(shown(), 1);
  EXPECT_NEAR(start->bounds.origin.x.value(), a_left, 1.0f) << "starts where the old one stood";
  wait(100ms);
  const float middle = tip_quad(1)->bounds.origin.x.value();
  // At 100 ms of the 200 ms slide the tooltip must be more than 10 px from both ends; the wide
  // margin leaves the easing curve open.
  EXPECT_GT(middle, start->bounds.origin.x.value() + 10.0f);
  EXPECT_LT(middle, a_left + 100.0f - 10.0f);
  // 100 + 150 = 250 ms, past the end of the slide.
  wait(150ms);
  EXPECT_NEAR(tip_quad(1)->bounds.origin.x.value(), a_left + 100.0f, 1.0f);

  // Button 2 lies a row below: no animation.
  move_to(2);
  std::optional<Quad> below = tip_quad(2);
  ASSERT_TRUE(below);
  // Full alpha in the very frame of the move rules out a fade; equal bounds 16 ms later rule out a
  // slide or a rise.
  EXPECT_FLOAT_EQ(below->background.solid.a, 1.0f);
  wait(16ms);
  EXPECT_EQ(tip_quad(2)->bounds, below->bounds);
}

TEST_F(ManagedTooltipTest, TheGraceKeepsTheTooltipFor300MsThenTheFullWaitComesBack) {
  move_to(0);
  // The 700 ms wait plus 200 ms of showing.
  wait(900ms);
  move_away();
  wait(250ms);
  EXPECT_EQ(shown(), 0) << "within the grace";
  move_to(0);
  EXPECT_EQ(shown(), 0) << "back within 300 ms: it stays";
  move_away();
  // The grace counts from this second leave: 350 ms is past 300, while the 250 ms before the
  // return no longer count.
  wait(350ms);
  EXPECT_EQ(shown(), -1);
  move_to(1);
  wait(650ms);
  EXPECT_EQ(shown(), -1) << "after the grace the full wait again";
  wait(50ms);
  EXPECT_EQ(shown(), 1);
}

TEST_F(ManagedTooltipTest, ALeftOrRightPressHidesUntilThePointerComesBack) {
  for (MouseButton button : {MouseButton::Left, MouseButton::Right}) {
    SCOPED_TRACE(button == MouseButton::Left ? "left" : "right");
    move_to(1);
    wait(900ms);
    ASSERT_EQ(shown(), 1);
    press_on(1, button);
    EXPECT_EQ(shown(), -1);
    // Longer than the 700 ms delay, so a wait restarted by the press itself would show up here.
    wait(1000ms);
    EXPECT_EQ(shown(), -1) << "resting on stays without a tooltip";
    move_away();
    move_to(1);
    // The press ended the showing state, so coming back takes the full delay, 650 + 50 ms, and not
    // the instant switch between neighbours.
    wait(650ms);
    EXPECT_EQ(shown(), -1);
    wait(50ms);
    EXPECT_EQ(shown(), 1);
    move_away();
    // Outlasts the 300 ms grace, so the right-button round starts with nothing showing.
    wait(400ms);
  }
}

// Drives the overlay directly, because the order of leave and enter has to be chosen here and a
// pointer move would settle it by itself.
TEST_F(ManagedTooltipTest, ANeighboursTooltipStaysWhicheverOfLeaveAndEnterComesFirst) {
  struct Case {
    const char* name;
    bool first_shown;
    bool enter_first;
  };
  const Case cases[] = {
      {"shown, enter first", true, true},
      {"shown, leave first", true, false},
      {"waiting, enter first", false, true},
      {"waiting, leave first", false, false},
  };
  const ElementId a = ElementId::named_integer(SharedString::from_static("tip"), 0);
  const ElementId b = ElementId::named_integer(SharedString::from_static("tip"), 1);
  auto request = [&](std::size_t tip, const ElementId& owner) {
    TooltipRequest r = fendrel_base::tooltip::tooltip_request(
        [color = k_managed_tips[tip]](Window&, App& app) {
          return AnyView(app.new_entity<ManagedTip>([&](Context<ManagedTip>&) { return ManagedTip{color}; }));
        },
        Bounds<Pixels>{{px(20), px(40)}, {px(60), px(20)}});
    // The owner tells the requests apart: a leave names a, and must not take down what b has asked
    // for.
    r.owner = owner;
    return r;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case leaves b's tooltip up; hiding it makes each case start from nothing.
    with_overlay([](TooltipOverlay& o, Window&, Context<TooltipOverlay>& ocx) { o.hide(ocx); });
    with_overlay([&](TooltipOverlay& o, Window& w, Context<TooltipOverlay>& ocx) { o.request_show(request(0, a), w, ocx); });
    if (c.first_shown) {
      wait(700ms);
      ASSERT_EQ(shown(), 0);
    } else {
      // Less than 700 ms, so a's request is still waiting when the pointer changes over.
      wait(300ms);
    }
    auto enter = [&] {
      with_overlay([&](TooltipOverlay& o, Window& w, Context<TooltipOverlay>& ocx) { o.request_show(request(1, b), w, ocx); });
    };
    auto leave = [&] {
      with_overlay([&](TooltipOverlay& o, Window& w, Context<TooltipOverlay>& ocx) { o.request_hide(w, ocx, a); });
    };
    if (c.enter_first) {
      enter();
      leave();
    } else {
      leave();
      enter();
    }
    // With a tooltip already up, 400 ms outlasts the 300 ms grace that a's leave could have
    // started. With none up, b needs its own full 700 ms.
    wait(c.first_shown ? 400ms : 700ms);
    EXPECT_EQ(shown(), 1);
    wait(1000ms);
    EXPECT_EQ(shown(), 1) << "no grace runs out under it";
  }
}

TEST_F(ManagedTooltipTest, TheButtonsOwnHoverHandlerStillRuns) {
  move_to(0);
  wait(700ms);
  move_away();
  // Exactly one change each way: the fixture's first move, off the buttons, reports nothing.
  EXPECT_EQ(model->own_hovers, (std::vector<bool>{true, false}));
  // No time has passed since the leave, so the tooltip is still within its grace.
  EXPECT_EQ(shown(), 0) << "and the tooltip's listener ran too";
}

TEST_F(ManagedTooltipTest, UnderReducedMotionATooltipFadesAndSlidesAsTimedWhileOtherMotionIsStill) {
  model->with_fade = true;
  cx.update([](App& app) { app.set_reduced_motion(true); });
  frame();
  std::optional<Quad> fading = colour_quad(k_managed_fading);
  ASSERT_TRUE(fading);
  // The clock has not moved since the box appeared. An animation running as timed would be at
  // progress 0 here, hence transparent and not found at all.
  EXPECT_FLOAT_EQ(fading->background.solid.a, 1.0f) << "a page's timed animation shows its end at once";

  move_to(0);
  wait(700ms);
  wait(16ms);
  std::optional<Quad> first = tip_quad(0);
  ASSERT_TRUE(first);
  EXPECT_LT(first->background.solid.a, 0.5f) << "the tooltip's fade runs";
  const float first_top = first->bounds.origin.y.value();
  wait(150ms);
  std::optional<Quad> settled = tip_quad(0);
  ASSERT_TRUE(settled);
  EXPECT_FLOAT_EQ(settled->background.solid.a, 1.0f) << "over its 150 ms";
  EXPECT_GT(first_top - settled->bounds.origin.y.value(), 1.0f) << "and rises";

  // The slide along the row starts at the old centre and ends at the new
  // one after 200 ms.
  move_to(1);
  std::optional<Quad> slid = tip_quad(1);
  ASSERT_TRUE(slid);
  wait(100ms);
  std::optional<Quad> halfway = tip_quad(1);
  ASSERT_TRUE(halfway);
  EXPECT_GT(halfway->bounds.origin.x.value(), slid->bounds.origin.x.value());
  // 100 + 120 = 220 ms, just past the 200 ms slide, so the position read next is the final one.
  wait(120ms);
  std::optional<Quad> arrived = tip_quad(1);
  ASSERT_TRUE(arrived);
  EXPECT_GT(arrived->bounds.origin.x.value(), halfway->bounds.origin.x.value());
  wait(100ms);
  EXPECT_EQ(tip_quad(1)->bounds, arrived->bounds) << "at rest after 200 ms";
  EXPECT_FLOAT_EQ(colour_quad(k_managed_fading)->background.solid.a, 1.0f);
}

TEST_F(ManagedTooltipTest, AControlThatWentAwayBeforeItsDelayNeverShowsItsTooltip) {
  move_to(1);
  wait(300ms);
  // The button goes without any pointer event, so no leave is sent on its behalf. 300 + 500 = 800
  // ms then passes the delay.
  model->present[1] = false;
  frame();
  wait(500ms);
  EXPECT_EQ(shown(), -1);
  with_overlay([](TooltipOverlay& o, Window&, Context<TooltipOverlay>&) { EXPECT_FALSE(o.current()); });
}

TEST(ManagedTooltipApplyTest, OnlyARecordWithABuilderOrATextAttachesListeners) {
  struct Case {
    const char* name;
    ComponentTooltip record;
    bool attached;
  };
  const Case cases[] = {
      {"empty", ComponentTooltip{}, false},
      {"text", ComponentTooltip::from_text(SharedString::from_static("Hint")), true},
      {"builder", ComponentTooltip::custom([](Window&, App&) -> AnyView { throw std::logic_error("not called"); }),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fendrel_base::checkbox::Checkbox control =
        apply(c.record, fendrel_base::checkbox::checkbox(ElementId::name(SharedString::from_static("c"))));
    // A control without pointer listeners may have no extras at all, so a null pointer counts as
    // not attached.
    const PointerExtras* pointer = control.interactivity().pointer_extras_if();
    EXPECT_EQ(pointer != nullptr && pointer->hover_listener != nullptr, c.attached);
  }
}

TEST(ManagedTooltipApplyTest, AWindowWithoutTheComponentStateShowsNothingAndDoesNotFail) {
  fendrel::testing::PointerWindow w([](Window&, App& app) {
    // The content can be built more than once, so the theme is set up the first time alone. The
    // component library's init is not called, which leaves the window without its tooltip state.
    if (!app.has_global<theme::Theme>())
      theme::init(app);
    checkbox::Checkbox box(ElementId::name(SharedString::from_static("plain")));
    box = auto(std::move(box)).tooltip(ComponentTooltip::from_text(SharedString::from_static("Hint")));
    return into_any_element(std::move(box));
  });
  w.move(8, 8);
  // Goes past the 700 ms delay with the pointer at rest; the press, release and leave then take
  // the other listeners through the same window.
  w.advance(1000ms, 100ms);
  w.press(8, 8);
  w.release(8, 8);
  w.move(300, 250);
  SUCCEED();
}

}  // namespace
}  // namespace fendrel_component::tooltip
