// The base popover in a window on the test platform: every cause that opens
// or closes it (trigger presses, Enter and Space on the trigger, Escape and
// Enter in the panel, presses outside, a dismiss request from its content,
// the owner's open value) with the open flag, the open-change calls, the
// registration and where the focus ends; presses answered before a render;
// a popover created open; the panel's place near the window's edge; and a
// popover without trigger, one toggled four times before a render and one
// that leaves the tree while open.
#include "fendrel_base/popover/popover.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fendrel/elements/div.h"
#include "fendrel/testing/keystrokes.h"
#include "fendrel/testing/pointer_fixture.h"
#include "fendrel/view/view.h"
#include "fendrel/window/dismiss_event.h"
#include "fendrel_base/global_state/global_state.h"
#include "fendrel_base/global_state/init.h"

namespace fendrel_base::popover {
namespace {

using namespace fendrel;
using fendrel::testing::PointerWindow;

// The colours double as names: shows() and panel_bounds() find a box in the drawn scene by its
// colour, so each must stay different from the others.
constexpr Hsla k_trigger{0.3f, 0.5f, 0.5f, 1.0f};
constexpr Hsla k_panel{0.1f, 0.8f, 0.6f, 1.0f};
constexpr Hsla k_inner{0.7f, 0.6f, 0.4f, 1.0f};
constexpr Hsla k_outside{0.5f, 0.3f, 0.3f, 1.0f};

// The cases fill this with designated initialisers, which must follow the order of declaration.
// Moving a field can stop them from compiling.
struct Config {
  bool with_trigger = true;
  bool default_open = false;
  bool close_on_click_outside = true;
  bool track_inner = false;
  // Unset, the popover keeps its own open state. A set value is handed over in every build and so
  // holds the popover there until the owner changes it or lets go.
  std::optional<bool> open{};
  MouseButton button = MouseButton::Left;
  // The trigger wrapper's place; the trigger is 80 × 20.
  float x = 100;
  float y = 50;
  // Unset: the popover's own defaults.
  std::optional<AnchorCorner> anchor{};
  std::optional<float> gap{};
};

// The owner of the popover: its settings, what the popover told it, and the
// focus handles of the trigger, of a box inside the panel and of a box
// outside the popover.
struct Owner {
  // Shared by the view, the popover's callbacks and the test, so what a callback writes during a
  // frame can be checked right after it.
  explicit Owner(Config setup) : setup(setup) {}
  Config setup;
  // When false, build() leaves the popover out of the tree, which is how a test makes it go away
  // while open.
  bool shown = true;
  // The argument of each on_open_change call, in order. Changes made by the owner itself are
  // silent and leave no entry.
  std::vector<bool> changes;
  int content_calls = 0;
  // Optional because a handle can only be made from the App, which is first at hand in build().
  std::optional<FocusHandle> trigger_focus;
  std::optional<FocusHandle> inner_focus;
  std::optional<FocusHandle> outside_focus;
  // Set whenever the content is built, so it stays empty until the panel first shows. It is weak
  // so that the owner does not keep the state alive: the tests check that the state goes away with
  // its element or window.
  std::optional<WeakEntity<PopoverState>> state;
  // What the last `on_position` call told.
  std::optional<positioner::ResolvedPosition> placed;
  Bounds<Pixels> trigger_bounds{};
};

Div box(Hsla color, float x, float y, float w, float h) {
  // Absolute placement keeps the boxes out of the flow, so adding one does not move the others and
  // the press coordinates stay valid.
  Div d = div().background(Fill(color));
  d.style().position = Position::Absolute;
  d.style().inset.left = Length(px(x));
  d.style().inset.top = Length(px(y));
  d.style().size.width = Length(px(w));
  d.style().size.height = Length(px(h));
  return d;
}

// A 400 × 300 window: a focusable box at (300, 200) 60 × 40 and the popover,
// whose 120 × 60 panel holds a focusable box at its top left (40 × 20) and a
// "done" box at (60, 0) that asks for a dismissal when clicked.
AnyElement build(const std::shared_ptr<Owner>& owner, App& app) {
  Owner& o = *owner;
  const Config& s = o.setup;
  // The handles are made once and reused in later builds. New ones in each build would have new
  // ids, and the focus would be lost between frames.
  if (!o.trigger_focus) {
    o.trigger_focus.emplace(app.focus_handles());
    o.inner_focus.emplace(app.focus_handles());
    o.outside_focus.emplace(app.focus_handles());
  }
  Div root = div().child(box(k_outside, 300, 200, 60, 40).track_focus(*o.outside_focus));
  root.style().size.width = Length(relative(1));
  root.style().size.height = Length(relative(1));
  if (!o.shown)
    return into_any_element(std::move(root));

  Popover p =
      popover("menu")
          .default_open(s.default_open)
          .close_on_click_outside(s.close_on_click_outside)
          .mouse_button(s.button)
          .on_open_change([owner](const bool& open, Window&, App&) { owner->changes.push_back(open); })
          .content([owner](PopoverState&, Window&, Context<PopoverState>& cx) {
            ++owner->content_calls;
            // The content builder is where the test gets hold of the state, since its context
            // belongs to the PopoverState.
            owner->state = cx.weak_entity();
            Stateful<Div> done = div().id("done");
            // The handler holds the state weakly and looks it up on the click, so drawn content
            // does not keep a removed popover alive. If the state is gone, the click does nothing.
            std::move(done).on_click([weak = cx.weak_entity()](const ClickEvent&, Window&, App& app) {
              if (std::optional<Entity<PopoverState>> state = weak.upgrade())
                app.update_entity(*state, [](PopoverState&, Context<PopoverState>& cx) { cx.emit(DismissEvent{}); });
            });
            done.style().position = Position::Absolute;
            done.style().inset.left = Length(px(60));
            done.style().inset.top = Length(px(0));
            done.style().size.width = Length(px(40));
            done.style().size.height = Length(px(20));
            Div content = box(k_panel, 0, 0, 120, 60);
            // In the flow, so that the panel has the content's size.
            content.style().position = Position::Relative;
            return std::move(content)
                .child(box(k_inner, 0, 0, 40, 20).track_focus(*owner->inner_focus))
                .child(std::move(done));
          });
  // The setters from here on are called on the moved popover and their results dropped. They
  // change p itself, so settings can be added one at a time and p used again below.
  if (s.with_trigger) {
    // Fills the 80 × 20 wrapper exactly. The handle comes from the owner, so the test can focus
    // the trigger and recognise it afterwards.
    std::move(p).trigger(
        [owner](bool, Window&, App&) { return box(k_trigger, 0, 0, 80, 20).track_focus(*owner->trigger_focus); });
  }
  if (s.track_inner)
    std::move(p).track_focus(*o.inner_focus);
  // open() is called only when the owner has a value. Passing a default here would turn every
  // popover in these tests into one held by its owner.
  if (s.open)
    std::move(p).open(*s.open);
  if (s.anchor)
    std::move(p).anchor(*s.anchor);
  if (s.gap)
    std::move(p).gap(px(*s.gap));
  // Keeps what the popover reports about its place, so that it can be compared with where the
  // panel is really drawn.
  std::move(p).on_position([owner](const positioner::ResolvedPosition& placed, Bounds<Pixels> trigger) {
    owner->placed = placed;
    owner->trigger_bounds = trigger;
  });
  p.style().position = Position::Absolute;
  p.style().inset.left = Length(px(s.x));
  p.style().inset.top = Length(px(s.y));
  p.style().size.width = Length(px(80));
  p.style().size.height = Length(px(20));
  root.push_child(into_any_element(std::move(p)));
  return into_any_element(std::move(root));
}

// One window with one popover, ready for input: the trigger has been measured and holds the focus,
// and a default popover is closed.
struct Harness {
  explicit Harness(Config setup)
      : owner(std::make_shared<Owner>(setup)), window([o = owner](Window&, App& app) { return build(o, app); }) {
    window.cx.update([](App& app) { fendrel_base::init(app); });
    // The popup measures its trigger in the first frame.
    window.frame();
    // The handles exist because the window has already run build(). With the focus here, a key
    // press reaches the trigger, and a closing popover has a place to give the focus back to.
    focus(*owner->trigger_focus);
  }

  void focus(const FocusHandle& handle) {
    window.with_window([&](Window& w, App&) { w.focus(handle); });
  }
  void keys(const char* keys) {
    // The keys go to whatever holds the focus. The frame after them lets the effects show before
    // the test looks.
    fendrel::testing::simulate_keystrokes(window.window(), keys);
    window.frame();
  }
  void press(float x, float y, MouseButton button = MouseButton::Left) {
    const Point<Pixels> at{px(x), px(y)};
    // The pointer is moved there first, as with a real mouse, and then pressed and released at the
    // same point, which makes a full click.
    window.move(x, y);
    window.input(MouseDownEvent{at, button, 1, {}, false});
    window.input(MouseUpEvent{at, button, 1, {}});
  }
  void press_trigger(MouseButton button = MouseButton::Left) {
    // 10 px inside the trigger's corner, taken from the setup so that it also hits in the cases
    // that move the popover.
    press(owner->setup.x + 10, owner->setup.y + 10, button);
  }
  void set_open(std::optional<bool> open) {
    // Only the setting changes here. The popover learns of it when the refreshed window builds its
    // view again.
    owner->setup.open = open;
    window.with_window([](Window& w, App&) { w.refresh(); });
  }
  bool registered() {
    // GlobalState::init serves as the way to reach the state and runs on each query, so the tests
    // count on it keeping what is already registered.
    return window.cx.update([](App& app) { return GlobalState::init(app).has_open_deferred_popover(); });
  }
  bool panel_shown() { return window.shows(k_panel); }
  // The panel's content as drawn.
  std::optional<Bounds<float>> panel_bounds() {
    // Takes the first quad in the panel's colour, in window coordinates. No such quad means that
    // the panel is not drawn.
    for (const Quad& quad : window.scene().quads())
      if (quad.background.solid == k_panel)
        return Bounds<float>{{quad.bounds.origin.x.value(), quad.bounds.origin.y.value()},
                             {quad.bounds.size.width.value(), quad.bounds.size.height.value()}};
    return std::nullopt;
  }
  // "trigger", "panel", "inner", "outside", "none" or "elsewhere".
  std::string focus_name() {
    const std::optional<FocusId> focused = window.focused();
    if (!focused)
      return "none";
    if (*focused == owner->trigger_focus->id())
      return "trigger";
    if (*focused == owner->inner_focus->id())
      return "inner";
    if (*focused == owner->outside_focus->id())
      return "outside";
    // The panel's own handle lives in the popover state, so it can be compared only while that
    // state is alive. If the content was never built or the state is gone, the answer falls
    // through to "elsewhere".
    if (std::optional<Entity<PopoverState>> state = (owner->state ? owner->state->upgrade() : std::nullopt)) {
      const bool panel =
          window.cx.update([&](App& app) { return app.read_entity(*state).focus_handle.id() == *focused; });
      if (panel)
        return "panel";
    }
    return "elsewhere";
  }

  // Must stay declared before the window: members are initialised in this order, and the window's
  // view copies this pointer.
  std::shared_ptr<Owner> owner;
  PointerWindow window;
};

// One user action with the name it has in a failure message. The cases below are lists of these,
// run in order on a fresh Harness.
struct Step {
  const char* what;
  std::function<void(Harness&)> run;
};

const Step press_trigger{"trigger press", [](Harness& h) { h.press_trigger(); }};
const Step right_press_trigger{"right trigger press", [](Harness& h) { h.press_trigger(MouseButton::Right); }};
const Step enter{"enter", [](Harness& h) { h.keys("enter"); }};
const Step space{"space", [](Harness& h) { h.keys("space"); }};
const Step escape{"escape", [](Harness& h) { h.keys("escape"); }};
// (20, 250) lies outside the trigger, the panel and the focusable box, so the press gives no
// element of the test the focus.
const Step press_blank{"press on nothing", [](Harness& h) { h.press(20, 250); }};
const Step right_press_blank{"right press on nothing", [](Harness& h) { h.press(20, 250, MouseButton::Right); }};
// Inside the box at (300, 200), which can take the focus, unlike the blank spot.
const Step press_outside_box{"press on the focusable box", [](Harness& h) { h.press(320, 210); }};
// The panel of a default setup starts at (100, 74), so (110, 80) falls in the 40 × 20 box at its
// top left.
const Step press_inner{"press inside the panel", [](Harness& h) { h.press(110, 80); }};
// The done box covers x from 160 to 200 and y from 74 to 94 in a default setup, so (170, 80) hits
// it. With another place, anchor or gap the point would miss.
const Step click_done{"click on done", [](Harness& h) { h.press(170, 80); }};
const Step focus_trigger{"focus moved to the trigger", [](Harness& h) { h.focus(*h.owner->trigger_focus); }};
// Moves the focus without a press, so that nothing closes the popover as an outside press would.
const Step focus_outside{"focus moved outside", [](Harness& h) { h.focus(*h.owner->outside_focus); }};
// What a panel's own code does to close it, away from any press.
const Step dismiss{"dismissal asked by code", [](Harness& h) {
                     // Needs a popover that has been opened before, since the owner's weak handle
                     // is set by the content. ASSERT_TRUE returns from this lambda only, so the
                     // case still goes on to its checks.
                     std::optional<Entity<PopoverState>> state = h.owner->state->upgrade();
                     ASSERT_TRUE(state);
                     h.window.cx.update([&](App& app) {
                       app.update_entity(*state,
                                         [](PopoverState&, Context<PopoverState>& cx) { cx.emit(DismissEvent{}); });
                     });
                     h.window.frame();
                   }};
const Step owner_opens{"owner sets open", [](Harness& h) { h.set_open(true); }};
const Step owner_closes{"owner sets closed", [](Harness& h) { h.set_open(false); }};
const Step owner_lets_go{"owner lets go", [](Harness& h) { h.set_open(std::nullopt); }};
// Both presses reach the window before it draws again.
const Step two_presses{"two trigger presses in one frame", [](Harness& h) {
                         // The events go straight to the window and not through press(), after
                         // whose input calls the tests already see the new state drawn.
                         const float x = h.owner->setup.x + 10, y = h.owner->setup.y + 10;
                         const Point<Pixels> at{px(x), px(y)};
                         h.window.move(x, y);
                         for (int i = 0; i < 2; ++i) {
                           h.window.window().simulate_input(MouseDownEvent{at, MouseButton::Left, 1, {}, false});
                           h.window.window().simulate_input(MouseUpEvent{at, MouseButton::Left, 1, {}});
                         }
                         h.window.frame();
                       }};

TEST(PopoverTest, EachCauseOpensOrClosesWithItsCallbackFocusAndRegistration) {
  // The expected on_open_change calls. Cases where only the owner opens or closes expect none.
  const std::vector<bool> none = {};
  const std::vector<bool> opened = {true};
  const std::vector<bool> opened_closed = {true, false};
  struct Case {
    const char* why;
    Config setup;
    std::vector<Step> steps;
    bool open;
    std::vector<bool> changes;
    const char* focus;
  };
  // The flags and the focus are checked once, after the last step, while changes covers the whole
  // run. In the held-open case Escape reports false, but the setup still says open, so the next
  // build opens the panel again without a call: changes is {false} and the panel shows.
  const Case cases[] = {
      {"a trigger press opens and focuses the panel", {}, {press_trigger}, true, opened, "panel"},
      {"Enter on the trigger opens", {}, {enter}, true, opened, "panel"},
      {"Space on the trigger opens", {}, {space}, true, opened, "panel"},
      {"a trigger press while open closes once", {}, {enter, press_trigger}, false, opened_closed, "trigger"},
      {"Enter on the trigger while open closes", {}, {enter, focus_trigger, enter}, false, opened_closed, "trigger"},
      {"Escape in the panel closes and gives the focus back", {}, {enter, escape}, false, opened_closed, "trigger"},
      {"Enter in the panel reaches the trigger wrapper and closes",
       {},
       {press_trigger, enter},
       false,
       opened_closed,
       "trigger"},
      {"a press on nothing outside closes", {}, {enter, press_blank}, false, opened_closed, "trigger"},
      {"a right press outside closes too", {}, {enter, right_press_blank}, false, opened_closed, "trigger"},
      {"a press on a focusable box outside closes and focuses it",
       {},
       {enter, press_outside_box},
       false,
       opened_closed,
       "outside"},
      {"Escape from an element inside the panel gives the focus back",
       {},
       {enter, press_inner, escape},
       false,
       opened_closed,
       "trigger"},
      {"a press inside the panel keeps it open", {}, {enter, press_inner}, true, opened, "inner"},
      {"close_on_click_outside off: a press outside keeps it open",
       {.close_on_click_outside = false},
       {enter, press_blank},
       true,
       opened,
       "panel"},
      {"a dismissal from the content closes", {}, {enter, click_done}, false, opened_closed, "trigger"},
      {"a dismissal with the focus moved out leaves the focus",
       {},
       {enter, focus_outside, dismiss},
       false,
       opened_closed,
       "outside"},
      {"the owner closing it with the focus moved out leaves the focus",
       {},
       {owner_opens, focus_outside, owner_closes},
       false,
       none,
       "outside"},
      {"track_focus takes the focus on opening", {.track_inner = true}, {enter}, true, opened, "inner"},
      {"track_focus: Escape gives the focus back",
       {.track_inner = true},
       {enter, escape},
       false,
       opened_closed,
       "trigger"},
      {"two presses before a render toggle once (the second focuses the trigger)",
       {},
       {two_presses},
       true,
       opened,
       "trigger"},
      {"a right-button popover ignores left presses",
       {.button = MouseButton::Right},
       {press_trigger},
       false,
       none,
       "trigger"},
      {"a right-button popover opens on a right press",
       {.button = MouseButton::Right},
       {right_press_trigger},
       true,
       opened,
       "panel"},
      {"the owner opens it silently and the focus moves in", {}, {owner_opens}, true, none, "panel"},
      {"the owner closes it silently and the focus comes back",
       {},
       {owner_opens, owner_closes},
       false,
       none,
       "trigger"},
      {"held open: Escape tells the owner, the next render opens it again",
       {},
       {owner_opens, escape},
       true,
       {false},
       "panel"},
      {"held open, then let go: Escape closes for good",
       {},
       {owner_opens, owner_lets_go, escape},
       false,
       {false},
       "trigger"},
  };
  for (const Case& c : cases) {
    std::string steps;
    // Joins the step names with commas, so a failure shows the whole sequence that led to it.
    for (const Step& step : c.steps)
      steps += std::string(steps.empty() ? "" : ", ") + step.what;
    SCOPED_TRACE(std::string(c.why) + " (" + steps + ")");
    Harness h(c.setup);
    for (const Step& step : c.steps)
      step.run(h);
    EXPECT_EQ(h.panel_shown(), c.open);
    // The registration follows the open flag in all of these cases. A popover created open
    // differs, as the next test shows.
    EXPECT_EQ(h.registered(), c.open);
    EXPECT_EQ(h.owner->changes, c.changes);
    EXPECT_EQ(h.focus_name(), c.focus);
  }
}

TEST(PopoverTest, APopoverCreatedOpenShowsItsPanelWithoutTakingTheFocus) {
  Harness h({.default_open = true});
  EXPECT_TRUE(h.panel_shown());
  EXPECT_EQ(h.focus_name(), "trigger");
  // Being created open runs no opening step: the panel shows, but the focus stays on the trigger
  // and nothing is registered until a later opening.
  EXPECT_FALSE(h.registered());
  // A press on the trigger: the panel's outside press closes it, the
  // trigger's own listener sees the change and adds nothing.
  h.press_trigger();
  EXPECT_FALSE(h.panel_shown());
  // A single false. Had the trigger's listener answered the same press as well, a true would
  // follow and the panel would be back.
  EXPECT_EQ(h.owner->changes, std::vector<bool>{false});
  EXPECT_EQ(h.focus_name(), "trigger");
  // From now on it behaves as any other.
  h.press_trigger();
  EXPECT_TRUE(h.panel_shown());
  EXPECT_TRUE(h.registered());
  EXPECT_EQ(h.owner->changes, (std::vector<bool>{false, true}));
  EXPECT_EQ(h.focus_name(), "panel");
}

TEST(PopoverTest, ThePanelShowsOnceTheTriggerIsMeasuredAndStaysInsideTheWindow) {
  // Created open, so the very first frames show whether the panel waits for
  // its trigger's box.
  {
    // Uses a window of its own because Harness draws another frame while it is being set up, which
    // would hide the frame without a panel.
    PointerWindow window([](Window&, App&) {
      Popover p = popover("menu").default_open(true).content([](PopoverState&, Window&, Context<PopoverState>&) {
        Div content = box(k_panel, 0, 0, 120, 60);
        content.style().position = Position::Relative;
        return content;
      });
      std::move(p).trigger([](bool, Window&, App&) { return box(k_trigger, 0, 0, 80, 20); });
      p.style().size.width = Length(px(80));
      p.style().size.height = Length(px(20));
      return into_any_element(div().child(std::move(p)));
    });
    const std::uint64_t first = fendrel::testing::frames_drawn(window.cx, window.handle);
    ASSERT_EQ(first, 1u);
    EXPECT_FALSE(window.shows(k_panel));
    // The next frame, which only the measurement asked for.
    window.cx.run_until_parked();
    // With must_render false the window draws only if something has asked for it, so a second
    // frame proves that the measurement made the request.
    window.window().simulate_request_frame({.must_present = false, .must_render = false});
    EXPECT_EQ(fendrel::testing::frames_drawn(window.cx, window.handle), 2u);
    EXPECT_TRUE(window.shows(k_panel));
  }

  struct Case {
    const char* why;
    Config setup;
    // The panel as found in the scene, checked apart from the place the popover reported.
    Bounds<float> panel;
    positioner::ResolvedPosition placed;
  };
  const auto at = [](float x, float y) { return Bounds<float>{{x, y}, {120, 60}}; };
  const auto resolved = [](float x, float y) {
    return positioner::ResolvedPosition{{{px(x), px(y)}, {px(120), px(60)}}, std::nullopt};
  };
  // The window is 400 × 300. Default: 50 + 20 + 4 = 74 down. Right edge: 400 − 8 − 120 = 272.
  // Bottom edge: 300 − 8 − 60 = 232. BottomRight puts the panel's right edge on the trigger's, 280
  // − 120 = 160, and its top at 150 − 6 − 60 = 84. RightCenter gives 200 − 6 − 120 = 74, and the
  // trigger's middle at 160 less half the panel's height is 130.
  const Case cases[] = {
      {"by default below the trigger's left edge, 4 px away", {}, at(100, 74), resolved(100, 74)},
      {"near the right edge it moves left to keep 8 px", {.x = 310}, at(272, 74), resolved(272, 74)},
      // Below would leave the window: it moves up over its trigger, and is
      // not flipped above it.
      {"near the bottom edge it moves up to keep 8 px", {.y = 260}, at(100, 232), resolved(100, 232)},
      {"above the trigger's right edge, 6 px away",
       {.x = 200, .y = 150, .anchor = AnchorCorner::BottomRight, .gap = 6},
       at(160, 84),
       resolved(160, 84)},
      {"left of the trigger, vertically centred",
       {.x = 200, .y = 150, .anchor = AnchorCorner::RightCenter, .gap = 6},
       at(74, 130),
       resolved(74, 130)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Harness h(c.setup);
    h.press_trigger();
    EXPECT_EQ(h.panel_bounds(), c.panel);
    EXPECT_EQ(h.owner->placed, c.placed);
    EXPECT_EQ(h.owner->trigger_bounds, (Bounds<Pixels>{{px(c.setup.x), px(c.setup.y)}, {px(80), px(20)}}));
  }
}

TEST(PopoverTest, WithoutATriggerNothingShowsAndTheContentIsNeverBuilt) {
  Harness h({.with_trigger = false, .default_open = true});
  h.window.frame();
  // The spot where the trigger would be. Without one, neither the press nor the key may open
  // anything.
  h.press(110, 60);
  h.keys("enter");
  EXPECT_FALSE(h.panel_shown());
  EXPECT_FALSE(h.window.shows(k_trigger));
  // Even default_open does not build the content here, so owner->state stays empty in this test.
  EXPECT_EQ(h.owner->content_calls, 0);
  EXPECT_TRUE(h.owner->changes.empty());
}

TEST(PopoverTest, OpenedAndClosedTwiceBeforeARenderEndsClosedWithTheFocusBack) {
  Harness h({});
  h.press_trigger();
  h.keys("escape");
  // This first round is needed to get the state: the content has to be built once before the owner
  // has a handle to it.
  ASSERT_EQ(h.owner->changes, (std::vector<bool>{true, false}));
  std::optional<Entity<PopoverState>> state = h.owner->state->upgrade();
  ASSERT_TRUE(state);
  h.window.with_window([&](Window& window, App& app) {
    app.update_entity(*state, [&](PopoverState& kept, Context<PopoverState>& cx) {
      // All four changes happen inside one update, so no frame is drawn between them and each has
      // to work from what the one before left.
      for (bool open : {true, false, true, false})
        kept.transition_to(open, true, window, cx);
    });
  });
  // The first two entries come from the press and Escape, the other four from the loop. None are
  // merged, though no frame lay between them.
  EXPECT_EQ(h.owner->changes, (std::vector<bool>{true, false, true, false, true, false}));
  EXPECT_FALSE(h.panel_shown());
  EXPECT_FALSE(h.registered());
  // The second opening must not lose the trigger as the place that gets the focus back.
  EXPECT_EQ(h.focus_name(), "trigger");
  // A dismissal asked for by the first opening finds it closed.
  h.window.cx.update([&](App& app) {
    app.update_entity(*state, [](PopoverState&, Context<PopoverState>& cx) { cx.emit(DismissEvent{}); });
  });
  h.window.frame();
  // Still six entries: a dismissal of a closed popover is not reported as a change.
  EXPECT_EQ(h.owner->changes.size(), 6u);
  h.press_trigger();
  EXPECT_TRUE(h.panel_shown());
  EXPECT_EQ(h.focus_name(), "panel");
}

TEST(PopoverTest, APopoverThatLeavesTheTreeWhileOpenIsNoLongerCountedAndComesBackClosed) {
  Harness h({});
  h.press_trigger();
  ASSERT_TRUE(h.registered());
  // A weak copy, so that holding it does not keep alive the state whose end is checked below.
  const WeakEntity<PopoverState> weak = *h.owner->state;
  h.owner->shown = false;
  h.window.with_window([](Window& w, App&) { w.refresh(); });
  h.window.frame();
  EXPECT_FALSE(h.panel_shown());
  // No strong handle is left once the element is out of the tree, so the state ends, and the
  // registration with it.
  EXPECT_FALSE(weak.upgrade().has_value());
  EXPECT_FALSE(h.registered());
  // Escape and presses find no popover to act on.
  h.keys("escape");
  h.press(20, 250);
  h.owner->shown = true;
  h.window.with_window([](Window& w, App&) { w.refresh(); });
  // The popover comes back with a new state, which starts closed because default_open is off.
  EXPECT_FALSE(h.panel_shown());
  // Leaving the tree while open reports no change: the opening press remains the only entry.
  EXPECT_EQ(h.owner->changes, std::vector<bool>{true});
  h.press_trigger();
  EXPECT_TRUE(h.panel_shown());
}

TEST(PopoverTest, AClosedWindowEndsTheRegistrationAndADismissalAfterItDoesNothing) {
  struct Case {
    const char* why;
    bool keep_state;
  };
  for (const Case& c :
       {Case{"the window's state goes with it", false}, Case{"a state held elsewhere outlives it", true}}) {
    SCOPED_TRACE(c.why);
    Harness h({});
    h.press_trigger();
    ASSERT_TRUE(h.registered());
    std::optional<Entity<PopoverState>> kept;
    // A strong handle, which keeps the state alive after its window has closed.
    if (c.keep_state)
      kept = h.owner->state->upgrade();
    h.window.window().simulate_close();
    // Lets the work left over from closing finish before the handles are looked at.
    h.window.cx.run_until_parked();
    EXPECT_EQ(h.owner->state->upgrade().has_value(), c.keep_state);
    // The registration lasts as long as the state does: it ends with the window in the first case
    // and stays while kept holds the state in the second.
    EXPECT_EQ(h.registered(), c.keep_state);
    if (kept) {
      h.window.cx.update([&](App& app) {
        app.update_entity(*kept, [](PopoverState&, Context<PopoverState>& cx) { cx.emit(DismissEvent{}); });
      });
      h.window.cx.run_until_parked();
      // A change of the open flag goes through transition_to, which takes a window. With the
      // window closed, the dismissal leaves the flag as it was and calls nothing.
      EXPECT_TRUE(h.window.cx.update([&](App& app) { return app.read_entity(*kept).open; }));
    }
    EXPECT_EQ(h.owner->changes, std::vector<bool>{true});
  }
}

}  // namespace
}  // namespace fendrel_base::popover
