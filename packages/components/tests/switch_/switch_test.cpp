// The kit's switch: its geometry in both looks and every forced state, the
// text column's alignment, clicks and keys toggling through the caller,
// the focus ring only after keyboard input, and the thumb's spring.
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support_kit.h"
#include "fendrel/testing/keystrokes.h"
#include "fendrel/testing/pointer_fixture.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "tavrolith_components/switch_/switch.h"

namespace tavrolith_components::switch_ {
namespace {

using namespace fendrel;
using tavrolith_components::testing::Box;
using tavrolith_components::testing::kit_for_test;
using tavrolith_components::testing::quads_of;
using fendrel::testing::PointerWindow;
namespace color = theme::color;

TEST(SwitchGeometry, ControlHeightsAndCompactMetricsBySize) {
  struct Case {
    ControlSize size;
    float height;
    CompactMetrics metrics;
  };
  // The metrics read as track width and height, thumb width and height, and inset. The track is as
  // high as the control, and the thumb is as high as the track less the inset twice: 20 - 2 × 2 =
  // 16 for Small, 36 - 2 × 3 = 30 for XLarge.
  const Case cases[] = {
      {ControlSize::XSmall, 16, {36, 16, 21, 14, 1}}, {ControlSize::Small, 20, {44, 20, 26, 16, 2}},
      {ControlSize::Medium, 24, {54, 24, 32, 20, 2}}, {ControlSize::Large, 28, {64, 28, 38, 24, 2}},
      {ControlSize::XLarge, 36, {80, 36, 48, 30, 3}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(control_height(c.size), c.height);
    EXPECT_EQ(compact_metrics(c.size), c.metrics);
  }
  // A byte outside the scale counts as Small.
  EXPECT_EQ(control_height(static_cast<ControlSize>(200)), 20);
  EXPECT_EQ(compact_metrics(static_cast<ControlSize>(200)), compact_metrics(ControlSize::Small));
}

TEST(SwitchGeometry, ThumbPlacesPerLookSizeStateAndValue) {
  struct Case {
    // Chooses the look: true for the standard one, false for the compact one.
    bool standard;
    ControlSize size;
    ControlState state;
    bool checked;
    ThumbPlace place;
  };
  // Places are x, y, width, height and corner radius, relative to the track. A compact thumb that
  // is on ends one inset before the track's end: 44 - 2 - 26 = 16 for Small. Stretching keeps the
  // outer edge in place, so pressed it starts at 44 - 2 - 32 = 10, and when off it keeps x = 2. In
  // the standard look XLarge and Small share one size, the thumb is 16 px when off and 14 when on,
  // and pressing adds 4.
  const Case cases[] = {
      {false, ControlSize::Small, ControlState::Idle, false, {2, 2, 26, 16, 8}},
      {false, ControlSize::Small, ControlState::Idle, true, {16, 2, 26, 16, 8}},
      // Pressed stretches by round(0.35 × 16) = 6 towards the middle.
      {false, ControlSize::Small, ControlState::Pressed, true, {10, 2, 32, 16, 8}},
      {false, ControlSize::Small, ControlState::Pressed, false, {2, 2, 32, 16, 8}},
      // Hovered: 0.15 × 16 = 2.4 rounds to 2.
      {false, ControlSize::Small, ControlState::Hovered, true, {14, 2, 28, 16, 8}},
      {false, ControlSize::Small, ControlState::Focused, true, {16, 2, 26, 16, 8}},
      {false, ControlSize::Small, ControlState::Disabled, true, {16, 2, 26, 16, 8}},
      {false, ControlSize::XLarge, ControlState::Idle, true, {29, 3, 48, 30, 15}},
      // XSmall pressed: round(4.9) = 5.
      {false, ControlSize::XSmall, ControlState::Pressed, true, {36 - 1 - 26, 1, 26, 14, 7}},
      {true, ControlSize::XLarge, ControlState::Idle, true, {12, 0, 14, 14, 7}},
      {true, ControlSize::Small, ControlState::Idle, false, {-1, -1, 16, 16, 8}},
      {true, ControlSize::Small, ControlState::Pressed, true, {8, 0, 18, 14, 7}},
      {true, ControlSize::Small, ControlState::Pressed, false, {-1, -1, 20, 16, 8}},
      {true, ControlSize::Small, ControlState::Disabled, true, {12, 0, 14, 14, 7}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(thumb_place(c.standard, c.size, c.state, c.checked), c.place)
        << c.standard << " " << int(c.size) << " " << int(c.state) << " " << c.checked;
}

// Tab as the application binds it: the keystroke, then the next tab stop.
void press_tab(PointerWindow& w) {
  // The keystroke makes the keyboard the last input, which the focus ring depends on; focus_next
  // then does the moving.
  fendrel::testing::simulate_keystrokes(w.window(), "tab");
  w.with_window([](Window& window, App&) { window.focus_next(); });
}

// A switch at (20, 20) whose value lives in `on`.
struct SwitchHost {
  // Shared with the build callback, so a test sees the value after a toggle and the next build
  // draws it.
  std::shared_ptr<bool> on = std::make_shared<bool>(false);
  std::shared_ptr<int> toggles = std::make_shared<int>(0);
  // Receives the finished switch and may alter it or return another in its place. build() copies
  // it, so it must be set first.
  std::function<Switch(Switch)> dress = [](Switch s) { return s; };

  PointerWindow::Build build() const {
    return [on = on, toggles = toggles, dress = dress](Window&, App& app) {
      kit_for_test(app);
      // The switch is handed its value at each build. A toggle only reports the wanted value; the
      // callback must store it and ask for a redraw, or the switch would be drawn as before.
      Switch s = dress(Switch(ElementId("sw"), *on).on_toggle([on, toggles](bool next, Window& w, App&) {
        *on = next;
        ++*toggles;
        w.refresh();
      }));
      // The 20 px padding is the base of the window coordinates used in the tests below.
      return into_any_element(div().padding(DefiniteLength(px(20))).child(std::move(s)));
    };
  }
};

const theme::Kit& window_kit(PointerWindow& w) {
  // A pointer carries the kit out of the update callback; it stays valid while the window's
  // application keeps that kit active.
  const theme::Kit* kit = nullptr;
  w.cx.update([&](App& app) { kit = &kit_for_test(app); });
  return *kit;
}

TEST(SwitchWindow, DrawsTheCompactTrackAndThumbWhereTheTableSays) {
  SwitchHost host;
  PointerWindow w(host.build());
  const theme::Kit& kit = window_kit(w);
  const std::vector<Box> track = quads_of(w.scene(), kit.named(color::track_off));
  const std::vector<Box> thumb = quads_of(w.scene(), kit.named(color::thumb_off));
  ASSERT_EQ(track.size(), 1u);
  ASSERT_EQ(thumb.size(), 1u);
  // Small is the default size: a track of 44 × 20 at the padding's corner, and a thumb of 26 × 16
  // set in by 2.
  EXPECT_EQ(track[0], (Box{20, 20, 44, 20}));
  EXPECT_EQ(thumb[0], (Box{22, 22, 26, 16}));
}

TEST(SwitchWindow, AClickTogglesThroughTheCallerAndTheThumbTravels) {
  SwitchHost host;
  PointerWindow w(host.build());
  const theme::Kit& kit = window_kit(w);
  EXPECT_EQ(quads_of(w.scene(), kit.named(color::thumb_off)).at(0).x, 22) << "a new switch starts at its target";
  w.click(30, 30);
  EXPECT_EQ(*host.toggles, 1);
  EXPECT_TRUE(*host.on);
  // Draws the new value before the clock moves, so the steps below begin at the start of the
  // travel.
  w.frame();
  std::vector<float> lefts;
  for (int i = 0; i < 40; ++i) {
    w.advance(std::chrono::milliseconds(16));
    // The thumb is looked up by its exact on colour from the first step, so the colour must have
    // changed fully while the position is still under way. at(0) throws if it hasn't.
    lefts.push_back(quads_of(w.scene(), kit.named(color::thumb_on)).at(0).x);
  }
  EXPECT_GT(lefts.front(), 22);
  // The target is 36, the padding's 20 plus the thumb's 16 when on.
  EXPECT_LT(lefts.front(), 36) << "still on its way after one frame";
  EXPECT_NEAR(lefts.back(), 36, 0.01) << "settles at 20 + 16";
  int moving = 0;
  // Counts the steps in which the thumb moved, so a jump that happens to end in the right place
  // does not pass.
  for (std::size_t i = 1; i < lefts.size(); ++i)
    moving += lefts[i] != lefts[i - 1];
  EXPECT_GE(moving, 3) << "over several frames";
}

TEST(SwitchWindow, ReducedMotionJumps) {
  SwitchHost host;
  PointerWindow w(host.build());
  const theme::Kit& kit = window_kit(w);
  // Set before the click, so that the change of value already meets it. The clock is not advanced:
  // the thumb must be at its end in the very next frame.
  w.set_reduced_motion(true);
  w.click(30, 30);
  w.frame();
  EXPECT_EQ(quads_of(w.scene(), kit.named(color::thumb_on)).at(0).x, 36);
}

TEST(SwitchWindow, TabThenSpaceOrEnterToggles) {
  SwitchHost host;
  PointerWindow w(host.build());
  press_tab(w);
  fendrel::testing::simulate_keystrokes(w.window(), "space");
  w.frame();
  EXPECT_EQ(*host.toggles, 1);
  EXPECT_TRUE(*host.on);
  // No second Tab is pressed, so the focus must have survived the redraw after the first toggle.
  fendrel::testing::simulate_keystrokes(w.window(), "enter");
  w.frame();
  EXPECT_EQ(*host.toggles, 2);
  EXPECT_FALSE(*host.on);
}

TEST(SwitchWindow, TheRingShowsAfterKeyboardFocusOrWhenForced) {
  SwitchHost host;
  PointerWindow w(host.build());
  const theme::Kit& kit = window_kit(w);
  // Reads the current scene at each call, so the same lambda serves before and after every input.
  // A ring is a quad with the focus ring's border colour and a 2 px top border.
  const auto rings = [&] {
    int n = 0;
    for (const Quad& q : w.scene().quads())
      n += q.border_color == kit.named(color::focus_ring) && q.border_widths.top.value() == 2;
    return n;
  };
  EXPECT_EQ(rings(), 0);
  w.click(30, 30);
  w.frame();
  EXPECT_EQ(rings(), 0) << "focused by the mouse";
  // The switch is the only tab stop, so the focus comes back to where the click had put it. What
  // changes is the kind of the last input, and with it the ring.
  press_tab(w);
  EXPECT_GT(rings(), 0) << "reached from the keyboard";

  SwitchHost forced;
  // A forced state governs the look alone: the ring is drawn although nothing in this window has
  // the focus.
  forced.dress = [](Switch s) { return std::move(s).state(ControlState::Focused); };
  PointerWindow f(forced.build());
  int n = 0;
  for (const Quad& q : f.scene().quads())
    n += q.border_color == kit.named(color::focus_ring);
  EXPECT_GT(n, 0) << "Focused draws the ring without focus";
  EXPECT_FALSE(f.focused().has_value());
}

TEST(SwitchWindow, ADisabledSwitchTakesNoFocusNoClickAndNoKeys) {
  SwitchHost host;
  host.dress = [](Switch s) { return std::move(s).state(ControlState::Disabled).label(SharedString("Sync")); };
  PointerWindow w(host.build());
  // A click, a Tab and a key in turn, so the mouse and the keyboard both get a chance to focus or
  // toggle the switch.
  w.click(30, 30);
  press_tab(w);
  fendrel::testing::simulate_keystrokes(w.window(), "space");
  w.frame();
  EXPECT_EQ(*host.toggles, 0);
  EXPECT_FALSE(w.focused().has_value());
  const theme::Kit& kit = window_kit(w);
  EXPECT_TRUE(w.scene().quads().size() > 0);
  // The compact track is dimmed: its fill is drawn at half opacity.
  bool dimmed = false;
  // quads_of compares colours exactly and would miss a dimmed fill. The track is therefore
  // recognised by its width of 44 and by half the usual alpha, within a small tolerance.
  for (const Quad& q : w.scene().quads())
    dimmed |= q.background.tag == BackgroundTag::Solid &&
              std::abs(q.background.solid.a - kit.named(color::track_off).a * 0.5f) < 1e-3f &&
              q.bounds.size.width.value() == 44;
  EXPECT_TRUE(dimmed);
}

// The slot and the column's padding from the label or description line
// height against the track height.
TEST(SwitchWindow, TheTextColumnCentresItsFirstLineAgainstTheControl) {
  // text tells whether a text column is expected before the control; name labels the failures and
  // is also read by the test below.
  struct Case {
    const char* name;
    std::function<Switch(Switch)> dress;
    bool text;
  };
  const Case cases[] = {
      {"bare", [](Switch s) { return s; }, false},
      {"label", [](Switch s) { return std::move(s).label(SharedString("Sync")); }, true},
      {"hidden label with description",
       [](Switch s) { return std::move(s).label(SharedString("Sync")).hide_label().description(SharedString("Keep in step")); }, true},
      {"xlarge label", [](Switch s) { return std::move(s).label(SharedString("Sync")).size(ControlSize::XLarge); }, true},
  };
  for (const Case& c : cases) {
    SwitchHost host;
    host.dress = c.dress;
    PointerWindow w(host.build());
    const theme::Kit& kit = window_kit(w);
    const std::vector<Box> track = quads_of(w.scene(), kit.named(color::track_off));
    ASSERT_EQ(track.size(), 1u) << c.name;
    if (!c.text) {
      EXPECT_EQ(track[0].x, 20) << c.name << ": no text column before the control";
      EXPECT_EQ(track[0].y, 20) << c.name << ": the slot is as high as the track";
      continue;
    }
    // The padding's 20 plus the gap's 8 would be the track's place beside a column of no width.
    EXPECT_GT(track[0].x, 28) << c.name << ": the column comes first, then the 8 px gap";
    // The first line's height against the track's: the taller decides the
    // slot and the other is centred in it.
    const bool label = std::string(c.name).find("hidden") == std::string::npos;
    // Which line comes first is worked out from the case's name: a name containing "hidden" stands
    // for a column that starts with the description in small text. Renaming a case can therefore
    // change the height expected of it.
    const float line = label ? kit.body_text().line_height : kit.small_text().line_height;
    const float slot = std::max(line, track[0].h);
    // If the line is the taller, the track moves down by half the difference; a 24 px line beside
    // a 20 px track would put it at 22. If the track is the taller, it stays at 20.
    EXPECT_FLOAT_EQ(track[0].y, 20 + (slot - track[0].h) / 2) << c.name;
  }
}

TEST(SwitchWindow, AccessibilityReadsTheSwitchAndItsHiddenLabel) {
  SwitchHost host;
  host.dress = [](Switch s) { return std::move(s).label(SharedString("Sync")).hide_label().description(SharedString("Keep in step")); };
  PointerWindow w(host.build());
  // The tree is read after activation, the pending work and one more frame, in that order.
  w.window().simulate_a11y_activation();
  w.cx.run_until_parked();
  w.frame();
  const auto& updates = w.window().a11y_updates();
  ASSERT_FALSE(updates.empty());
  const A11yNode* found = nullptr;
  for (const auto& [id, node] : updates.back()->nodes)
    if (node.role == A11yRole::Switch)
      found = &node;
  ASSERT_NE(found, nullptr);
  // Hiding the label takes it off the screen, not out of the tree, so a reader still gets a name
  // for the switch.
  EXPECT_EQ(found->label, "Sync");
  EXPECT_EQ(found->description, "Keep in step");
  // An explicit False, which is more than a missing value: a reader can announce that the switch
  // is off.
  EXPECT_EQ(found->toggled, A11yToggled::False);
}

TEST(SwitchWindow, BadLabelsDrawAndNoCallbackIgnoresClicks) {
  SwitchHost host;
  // Ignores the switch it is given and returns a new one without on_toggle, so the host's callback
  // is not attached. The label starts with bytes that are not valid UTF-8, and the description is
  // empty.
  host.dress = [](Switch) {
    return Switch(ElementId("sw"), false).label(SharedString(std::string("\xff\xfe bad", 6))).description(SharedString(""));
  };
  PointerWindow w(host.build());
  w.click(30, 30);
  w.frame();
  EXPECT_EQ(*host.toggles, 0);
  // Taking focus depends on the switch being enabled, not on anyone listening for its toggles.
  EXPECT_TRUE(w.focused().has_value()) << "still takes focus without a callback";
}

}  // namespace
}  // namespace tavrolith_components::switch_
