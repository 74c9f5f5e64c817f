// The unstyled button, checkbox and switch in a window on the test platform,
// with input delivered through the window's input callback: the value a click
// or Enter or Space asks for, focus and the tab order, disabled controls and
// the presses they stop, the order of style slots, and what assistive
// technology reads.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/keystrokes.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel_base/button/button.h"
#include "fendrel_base/checkbox/checkbox.h"
#include "fendrel_base/control.h"
#include "fendrel_base/progress/progress.h"
#include "fendrel_base/switch/switch.h"
#include "fendrel/testing/pointer_fixture.h"

namespace fendrel_base {
namespace {

using namespace fendrel;
using checkbox::CheckboxState;
using fendrel::testing::PointerWindow;

// Draws one control of a chosen kind beside a second button and checks what input makes it report.
// An Owner holds the settings and the log; build reads it on each render and its listeners write
// back into the same shared object, so a changed setting shows once a new frame is drawn. Harness
// ties an Owner to a window, and expected_click gives the report due for the value last drawn. The
// later tests read the accessibility tree through A11yWindow, or check the arrow keys of a radio
// set, first as a plain function and then through the focus.
enum class Kind { Button, Checkbox, Switch };

std::string kind_name(Kind kind) {
  switch (kind) {
    case Kind::Button:
      return "button";
    case Kind::Checkbox:
      return "checkbox";
    case Kind::Switch:
      return "switch";
  }
  return "?";
}

constexpr Kind k_kinds[] = {Kind::Button, Kind::Checkbox, Kind::Switch};

// The three colours differ in hue alone, so the one read back at a pixel tells which style was
// applied last: the caller's own, the state slot or the disabled slot.
const Hsla k_plain{0.0f, 1.0f, 0.5f, 1.0f};
const Hsla k_on{0.33f, 1.0f, 0.5f, 1.0f};
const Hsla k_off{0.66f, 1.0f, 0.5f, 1.0f};

// What the owner of the controls keeps, and what they reported.
struct Owner {
  // Tests fill an Owner with designated initializers, which C++ accepts only in declaration order,
  // so moving a field can stop them from compiling.
  Kind kind = Kind::Button;
  bool on = false;  // button: selected; checkbox: checked; switch: checked
  // Read for a checkbox alone, where it takes precedence over on.
  bool indeterminate = false;
  bool disabled = false;
  bool with_handler = true;
  // The owner updates its value from each report; the control still shows
  // the old one until the next render.
  bool follow = true;
  std::optional<FocusHandle> tracked = {};
  // One entry for each report, in the order they came, so a test can tell a missing report from a
  // doubled one.
  std::vector<std::string> reports = {};
  int outer_left_presses = 0;
  int outer_right_presses = 0;
};

StyleRefinement background(Hsla color) {
  StyleRefinement style;
  style.background = Fill(color);
  return style;
}

// The control under test at (10, 10), 40 × 20; an enabled button at (60, 10)
// after it in the tab order; all inside a container that counts the presses
// that reach it.
AnyElement build(const std::shared_ptr<Owner>& owner) {
  Owner& o = *owner;
  const Size<Length> size{Length(px(40)), Length(px(20))};
  // Each kind has its own builder type, so the branch taken erases it into this slot. Every kind
  // must fill it, because the end of the function dereferences it without a check.
  std::optional<AnyElement> control;
  switch (o.kind) {
    case Kind::Button: {
      button::Button b = button::button("control")
                             .selected(o.on)
                             .disabled(o.disabled)
                             .accessibility_label(SharedString("Save"))
                             .size(size)
                             .background(Fill(k_plain))
                             .styles([](button::ButtonStyles styles) {
                               styles.selected = background(k_on);
                               styles.disabled = background(k_off);
                               return styles;
                             });
      // auto(std::move(b)) moves the builder into a temporary, so the setter runs on a fresh
      // object and its result can be assigned to b without b being source and target at once. The
      // other optional settings below use the same form.
      if (o.tracked)
        b = auto(std::move(b)).track_focus(*o.tracked);
      if (o.with_handler)
        b = auto(std::move(b)).on_click([owner](const ClickEvent&, Window&, App&) { owner->reports.push_back("click"); });
      control.emplace(into_any_element(std::move(b)));
      break;
    }
    case Kind::Checkbox: {
      // Three states come from two flags, and indeterminate is tested first: on=true with
      // indeterminate=true still gives Indeterminate.
      const CheckboxState state = o.indeterminate ? CheckboxState::Indeterminate
                                  : o.on          ? CheckboxState::Checked
                                                  : CheckboxState::Unchecked;
      checkbox::Checkbox c = checkbox::checkbox("control")
                                 .state(state)
                                 .disabled(o.disabled)
                                 .accessibility_label(SharedString("Wrap lines"))
                                 .size(size)
                                 .background(Fill(k_plain))
                                 .styles([](checkbox::CheckboxStyles styles) {
                                   styles.checked = background(k_on);
                                   styles.disabled = background(k_off);
                                   return styles;
                                 });
      if (o.tracked)
        c = auto(std::move(c)).track_focus(*o.tracked);
      if (o.with_handler)
        c = auto(std::move(c)).on_change([owner](CheckboxState requested, const ClickEvent&, Window&, App&) {
          owner->reports.push_back(requested == CheckboxState::Checked ? "checked" : "unchecked");
          // A following owner takes the requested state and clears indeterminate too; if that flag
          // stayed set, the next build would draw the mixed state again and hide the new value.
          if (owner->follow) {
            owner->on = requested == CheckboxState::Checked;
            owner->indeterminate = false;
          }
        });
      control.emplace(into_any_element(std::move(c)));
      break;
    }
    case Kind::Switch: {
      // Takes a plain bool where the checkbox takes a state, so there is no mixed state and
      // indeterminate is not read in this branch.
      switch_::Switch s = switch_::switch_("control")
                              .checked(o.on)
                              .disabled(o.disabled)
                              .accessibility_label(SharedString("Sync"))
                              .size(size)
                              .background(Fill(k_plain))
                              .styles([](switch_::SwitchStyles styles) {
                                styles.checked = background(k_on);
                                styles.disabled = background(k_off);
                                return styles;
                              });
      if (o.tracked)
        s = auto(std::move(s)).track_focus(*o.tracked);
      if (o.with_handler)
        s = auto(std::move(s)).on_change([owner](bool requested, const ClickEvent&, Window&, App&) {
          owner->reports.push_back(requested ? "on" : "off");
          if (owner->follow)
            owner->on = requested;
        });
      control.emplace(into_any_element(std::move(s)));
      break;
    }
  }
  // The layout gives the positions the tests click: the padding puts the control at x = 10, and 10
  // + 40 + a gap of 10 puts the second button at x = 60. The point (20, 15) lies in the control,
  // which spans 10 to 50 by 10 to 30. The container's own listeners count the presses that get
  // past it.
  return into_any_element(
      div()
          .padding(DefiniteLength(px(10)))
          .display(Display::Flex)
          .gap(Size<DefiniteLength>{DefiniteLength(px(10)), DefiniteLength(px(10))})
          .size(Size<Length>{Length(px(400)), Length(px(300))})
          .on_mouse_down(MouseButton::Left, [owner](const MouseDownEvent&, Window&, App&) { ++owner->outer_left_presses; })
          .on_mouse_down(MouseButton::Right,
                         [owner](const MouseDownEvent&, Window&, App&) { ++owner->outer_right_presses; })
          .child(std::move(*control))
          .child(button::button("next").size(size).accessibility_label(SharedString("Next"))));
}

struct Harness {
  explicit Harness(std::shared_ptr<Owner> owner)
      : owner(owner), window([owner](Window&, App&) { return build(owner); }) {}

  // Presses and releases each keystroke, then draws. Tab and Shift-Tab walk
  // the tab order, as the application's key tables make them do.
  void keys(std::initializer_list<std::string_view> keystrokes) {
    for (std::string_view text : keystrokes) {
      if (text == "tab" || text == "shift-tab") {
        window.with_window([&](Window& w, App&) { text == "tab" ? w.focus_next() : w.focus_prev(); });
        continue;
      }
      fendrel::testing::simulate_keystrokes(window.window(), text);
      window.frame();
    }
  }

  std::shared_ptr<Owner> owner;
  PointerWindow window;
};

// The report due for one click on a control drawn with these values. A checkbox asks for checked
// unless it is plainly checked: drawn mixed it asks for checked, drawn with on=true and
// indeterminate=false it asks for unchecked. A button reports the same word whether it is selected
// or not.
std::string expected_click(Kind kind, bool on, bool indeterminate = false) {
  switch (kind) {
    case Kind::Button:
      return "click";
    case Kind::Checkbox:
      return on && !indeterminate ? "unchecked" : "checked";
    case Kind::Switch:
      return on ? "off" : "on";
  }
  return "";
}

TEST(BaseControlsTest, AClickReportsTheValueItAsksFor) {
  struct Case {
    Kind kind;
    bool on;
    bool indeterminate;
  };
  const Case cases[] = {{Kind::Button, false, false},  {Kind::Button, true, false},    {Kind::Checkbox, false, false},
                        {Kind::Checkbox, true, false}, {Kind::Checkbox, false, true}, {Kind::Switch, false, false},
                        {Kind::Switch, true, false}};
  for (const Case& c : cases) {
    auto owner = std::make_shared<Owner>(Owner{.kind = c.kind, .on = c.on, .indeterminate = c.indeterminate});
    Harness h(owner);
    h.window.click(20, 15);
    EXPECT_EQ(owner->reports, std::vector<std::string>{expected_click(c.kind, c.on, c.indeterminate)})
        << kind_name(c.kind) << " on=" << c.on << " indeterminate=" << c.indeterminate;
    // The press reached the container too: an enabled control stops nothing.
    EXPECT_EQ(owner->outer_left_presses, 1) << kind_name(c.kind);
  }
}

// A control takes its request from the value it was drawn with, not from a running state of its
// own. For a checkbox drawn unchecked both clicks ask for checked; the next frame draws it
// checked, and the third click asks for unchecked.
TEST(BaseControlsTest, TwoClicksBeforeARenderAskForTheSameValue) {
  for (Kind kind : k_kinds) {
    auto owner = std::make_shared<Owner>(Owner{.kind = kind});
    Harness h(owner);
    // No frame between the clicks: both reach the listeners of one render,
    // though the owner already took the first report.
    for (int i = 0; i < 2; ++i) {
      h.window.window().simulate_input(MouseDownEvent{{px(20), px(15)}, MouseButton::Left, 1, {}, false});
      h.window.window().simulate_input(MouseUpEvent{{px(20), px(15)}, MouseButton::Left, 1, {}});
    }
    const std::string once = expected_click(kind, false);
    EXPECT_EQ(owner->reports, (std::vector<std::string>{once, once})) << kind_name(kind);
    // After a render the control shows, and asks for, the owner's value.
    h.window.frame();
    h.window.click(20, 15);
    if (kind != Kind::Button) {
      EXPECT_EQ(owner->reports.back(), expected_click(kind, true)) << kind_name(kind);
    }
  }
}

TEST(BaseControlsTest, EnterOrSpaceOnTheFocusedControlClicksIt) {
  for (Kind kind : k_kinds) {
    for (std::string_view key : {"enter", "space"}) {
      // With follow off the owner's value stays false, so the redraw after a key cannot change
      // what the next key would ask for.
      auto owner = std::make_shared<Owner>(Owner{.kind = kind, .follow = false});
      Harness h(owner);
      h.keys({"tab"});
      h.keys({key});
      EXPECT_EQ(owner->reports, std::vector<std::string>{expected_click(kind, false)}) << kind_name(kind) << " " << key;
      // With a modifier held the key is not a click.
      h.keys({std::string(key) == "enter" ? "shift-enter" : "ctrl-space", "alt-enter", "shift-space"});
      EXPECT_EQ(owner->reports.size(), 1u) << kind_name(kind) << " " << key;
    }
  }
}

TEST(BaseControlsTest, DisabledControlsTakeNoFocusLeaveTheTabOrderAndReportNothing) {
  for (Kind kind : k_kinds) {
    auto owner = std::make_shared<Owner>(Owner{.kind = kind, .disabled = true});
    Harness h(owner);
    h.window.click(20, 15);
    EXPECT_TRUE(owner->reports.empty()) << kind_name(kind);
    EXPECT_EQ(h.window.focused(), std::nullopt) << kind_name(kind);
    // Tab goes straight to the next button; Space there clicks it, not us.
    h.keys({"tab"});
    const std::optional<FocusId> next = h.window.focused();
    // Without this, an empty focus here and after shift-tab would compare equal and the check
    // below would prove nothing.
    ASSERT_TRUE(next) << kind_name(kind);
    // Going back from the only tab stop wraps round to it again, so the focus stays where it is.
    // Were the disabled control a stop, shift-tab would land there.
    h.keys({"shift-tab"});
    EXPECT_EQ(h.window.focused(), next) << kind_name(kind) << ": the disabled control is no tab stop";
    h.keys({"space"});
    EXPECT_TRUE(owner->reports.empty()) << kind_name(kind);
  }
}

TEST(BaseControlsTest, DisabledButtonsAndSwitchesStopLeftPressesButCheckboxesDoNot) {
  for (Kind kind : k_kinds) {
    auto owner = std::make_shared<Owner>(Owner{.kind = kind, .disabled = true});
    Harness h(owner);
    h.window.click(20, 15);
    // Left and right are counted apart, because stopping applies to the left button alone: the
    // right press must reach the container from all three kinds.
    h.window.input(MouseDownEvent{{px(20), px(15)}, MouseButton::Right, 1, {}, false});
    h.window.input(MouseUpEvent{{px(20), px(15)}, MouseButton::Right, 1, {}});
    EXPECT_EQ(owner->outer_left_presses, kind == Kind::Checkbox ? 1 : 0) << kind_name(kind);
    EXPECT_EQ(owner->outer_right_presses, 1) << kind_name(kind);
  }
  // Enabled, the same presses all reach the container.
  auto owner = std::make_shared<Owner>(Owner{.kind = Kind::Switch});
  Harness h(owner);
  h.window.click(20, 15);
  EXPECT_EQ(owner->outer_left_presses, 1);
}

TEST(BaseControlsTest, AControlWithoutAHandlerTakesFocusAndIgnoresClicks) {
  for (Kind kind : k_kinds) {
    auto owner = std::make_shared<Owner>(Owner{.kind = kind, .with_handler = false});
    Harness h(owner);
    h.window.click(20, 15);
    EXPECT_TRUE(h.window.focused()) << kind_name(kind);
    h.keys({"space"});
    EXPECT_TRUE(owner->reports.empty()) << kind_name(kind);
  }
}

TEST(BaseControlsTest, ATrackedHandleIsTheOneThatTakesFocus) {
  for (Kind kind : k_kinds) {
    auto owner = std::make_shared<Owner>(Owner{.kind = kind});
    Harness h(owner);
    // A focus handle comes from the app's own table, which the test can reach once the window
    // exists. It is therefore set on the Owner after the first build and needs the extra frame to
    // reach the control.
    FocusHandle handle = h.window.cx.update([](App& app) { return FocusHandle(app.focus_handles()); });
    owner->tracked = handle;
    h.window.frame();
    h.window.click(20, 15);
    EXPECT_EQ(h.window.focused(), handle.id()) << kind_name(kind);
  }
}

// The caller's style, then the state slot, then the disabled slot.
TEST(BaseControlsTest, TheDisabledSlotWinsOverTheStateSlotWhichWinsOverTheCallersStyle) {
  struct Case {
    bool on;
    bool disabled;
    Hsla shown;
  };
  // The last row orders the two slots: with on and disabled both set, either colour could show,
  // and k_off means that the disabled slot was applied after the state slot. The second and third
  // rows show that each slot alone covers k_plain.
  const Case cases[] = {{false, false, k_plain}, {true, false, k_on}, {false, true, k_off}, {true, true, k_off}};
  for (Kind kind : k_kinds) {
    for (const Case& c : cases) {
      auto owner = std::make_shared<Owner>(Owner{.kind = kind, .on = c.on, .disabled = c.disabled});
      Harness h(owner);
      EXPECT_EQ(h.window.color_at(20, 15), c.shown) << kind_name(kind) << " on=" << c.on << " disabled=" << c.disabled;
    }
  }
}

// ---------------------------------------------------------------------------
// Accessibility

struct A11yWindow {
  // The order matters: activation first, then the work it queued, then a frame drawn with
  // accessibility on, whose update node() reads.
  explicit A11yWindow(PointerWindow::Build build) : window(std::move(build)) {
    window.window().simulate_a11y_activation();
    window.cx.run_until_parked();
    window.frame();
  }
  // Searches the latest update and returns null if there is no update or no match. The first match
  // wins, so labels within one test must differ. The pointer leads into the stored update, so use
  // it before another frame is drawn.
  const A11yNode* node(std::string_view label) {
    const auto& updates = window.window().a11y_updates();
    if (updates.empty())
      return nullptr;
    for (const auto& [id, node] : updates.back()->nodes)
      if (node.label == label)
        return &node;
    return nullptr;
  }
  PointerWindow window;
};

TEST(BaseControlsTest, AssistiveTechnologyReadsRolesToggledStatesAndValues) {
  A11yWindow a11y([](Window&, App&) {
    using checkbox::checkbox;
    return into_any_element(
        div()
            .child(button::button("b").accessibility_label(SharedString("Save")))
            .child(button::button("r").role(RoleSetting::named(A11yRole::Link)).accessibility_label(SharedString("Open")))
            .child(checkbox("c0").state(CheckboxState::Unchecked).accessibility_label(SharedString("c0")))
            .child(checkbox("c1").state(CheckboxState::Checked).accessibility_label(SharedString("c1")))
            .child(checkbox("c2").state(CheckboxState::Indeterminate).accessibility_label(SharedString("c2")))
            .child(switch_::switch_("s").checked(true).accessibility_label(SharedString("Sync")))
            .child(progress::progress("p0").value(42.5f).accessibility_label(SharedString("p0")))
            .child(progress::progress("p1").value(150).accessibility_label(SharedString("p1")))
            .child(progress::progress("p2").value(-3).accessibility_label(SharedString("p2")))
            .child(progress::progress("p3").value(10).indeterminate(true).accessibility_label(SharedString("p3"))));
  });
  struct Expected {
    std::string_view label;
    A11yRole role;
    std::optional<A11yToggled> toggled;
    std::optional<double> value;
  };
  // 150 and -3 are expected unchanged: a value outside the range is passed on, not clamped, while
  // the range itself stays 0 to 100. For p3 the indeterminate flag drops the value of 10. The
  // numbers compare exactly because 42.5, 150 and -3 have exact float forms.
  const Expected expected[] = {
      {"Save", A11yRole::Button, std::nullopt, std::nullopt},
      {"Open", A11yRole::Link, std::nullopt, std::nullopt},
      {"c0", A11yRole::CheckBox, A11yToggled::False, std::nullopt},
      {"c1", A11yRole::CheckBox, A11yToggled::True, std::nullopt},
      {"c2", A11yRole::CheckBox, A11yToggled::Mixed, std::nullopt},
      {"Sync", A11yRole::Switch, A11yToggled::True, std::nullopt},
      {"p0", A11yRole::ProgressIndicator, std::nullopt, 42.5},
      {"p1", A11yRole::ProgressIndicator, std::nullopt, 150},
      {"p2", A11yRole::ProgressIndicator, std::nullopt, -3},
      {"p3", A11yRole::ProgressIndicator, std::nullopt, std::nullopt},
  };
  for (const Expected& e : expected) {
    const A11yNode* node = a11y.node(e.label);
    ASSERT_NE(node, nullptr) << e.label;
    EXPECT_EQ(node->role, e.role) << e.label;
    EXPECT_EQ(node->toggled, e.toggled) << e.label;
    EXPECT_EQ(node->numeric_value, e.value) << e.label;
    if (e.role == A11yRole::ProgressIndicator) {
      EXPECT_EQ(node->min_numeric_value, 0.0) << e.label;
      EXPECT_EQ(node->max_numeric_value, 100.0) << e.label;
    }
  }
}

// A button its owner keeps a chosen state for reads it out whatever its
// role: an item of a set as selected, any other button as toggled; a
// button without one, or only drawn as selected (highlighted), reads
// neither.
TEST(BaseControlsTest, AButtonsChosenStateReadsForEveryRole) {
  A11yWindow a11y([](Window&, App&) {
    const auto made = [](const char* label, std::optional<bool> selected, A11yRole role, bool highlighted = false) {
      button::Button b = button::button(label).role(RoleSetting::named(role)).accessibility_label(SharedString(label));
      // Calling selected(false) and not calling it differ: the first makes \"released\" read as
      // toggled False, the second leaves \"plain\" with no state at all.
      if (selected)
        b = auto(std::move(b)).selected(*selected);
      return std::move(b).highlighted(highlighted);
    };
    return into_any_element(div()
                                .child(made("pressed", true, A11yRole::Button))
                                .child(made("released", false, A11yRole::Button))
                                .child(made("plain", std::nullopt, A11yRole::Button))
                                .child(made("lit", std::nullopt, A11yRole::Button, true))
                                .child(made("item", true, A11yRole::MenuItem))
                                .child(made("radio", true, A11yRole::RadioButton))
                                .child(made("other radio", false, A11yRole::RadioButton))
                                .child(made("tab", true, A11yRole::Tab)));
  });
  struct Expected {
    std::string_view label;
    std::optional<A11yToggled> toggled;
    std::optional<bool> selected;
  };
  // The role decides which of the two fields carries the state, and the other must stay empty: a
  // selected tab sets selected and leaves toggled out, a selected menu item does the reverse.
  const Expected expected[] = {
      {"pressed", A11yToggled::True, std::nullopt}, {"released", A11yToggled::False, std::nullopt},
      {"plain", std::nullopt, std::nullopt},        {"lit", std::nullopt, std::nullopt},
      {"item", A11yToggled::True, std::nullopt},    {"radio", std::nullopt, true},
      {"other radio", std::nullopt, false},         {"tab", std::nullopt, true},
  };
  for (const Expected& e : expected) {
    const A11yNode* node = a11y.node(e.label);
    ASSERT_NE(node, nullptr) << e.label;
    EXPECT_EQ(node->toggled, e.toggled) << e.label;
    EXPECT_EQ(node->selected, e.selected) << e.label;
  }
}

TEST(BaseControlsTest, TheButtonsRoleSettingHasThreeCases) {
  A11yWindow a11y([](Window&, App&) {
    button::Button kept = button::button("kept").role(RoleSetting::keep()).accessibility_label(SharedString("kept"));
    // The role is written to the element directly, which needs a named variable rather than one
    // chained expression. keep() then leaves that role alone, whereas \"own\", with no role
    // setting, reads as Button.
    kept.interactivity().role = A11yRole::MenuItem;
    return into_any_element(
        div()
            .child(button::button("own").accessibility_label(SharedString("own")))
            .child(std::move(kept))
            .child(button::button("named").role(RoleSetting::named(A11yRole::Tab)).accessibility_label(
                SharedString("named"))));
  });
  ASSERT_NE(a11y.node("own"), nullptr);
  EXPECT_EQ(a11y.node("own")->role, A11yRole::Button);
  ASSERT_NE(a11y.node("kept"), nullptr);
  EXPECT_EQ(a11y.node("kept")->role, A11yRole::MenuItem);
  ASSERT_NE(a11y.node("named"), nullptr);
  EXPECT_EQ(a11y.node("named")->role, A11yRole::Tab);
}

TEST(BaseControlsTest, TheArrowsStepThroughASetAsGtksRadioButtonsDo) {
  struct Case {
    const char* key;
    std::size_t at;
    std::size_t count;
    std::optional<std::size_t> reached;
  };
  // Right and down go forward, left and up go back, and both wrap: right from 2 of 3 gives 0, left
  // from 0 gives 2. In a set of one, left from 0 comes back to 0. A modifier, another key, a
  // position past the end (3 of 3) or an empty set (0 of 0) gives no step, written {}.
  const Case cases[] = {
      {"right", 0, 3, 1}, {"down", 1, 3, 2}, {"right", 2, 3, 0},         {"left", 0, 3, 2},
      {"up", 1, 3, 0},    {"left", 0, 1, 0}, {"ctrl-right", 0, 3, {}},   {"shift-up", 1, 3, {}},
      {"tab", 0, 3, {}},  {"space", 0, 3, {}}, {"right", 3, 3, {}},      {"down", 0, 0, {}},
  };
  for (const Case& c : cases) {
    const auto keystroke = Keystroke::parse(c.key);
    ASSERT_TRUE(keystroke.has_value()) << c.key;
    EXPECT_EQ(radio_step(*keystroke, c.at, c.count), c.reached) << c.key << " from " << c.at << " of " << c.count;
  }
}

// Three radio buttons in a set whose container takes the arrows, and a
// button outside it: an arrow moves the focus within the set and chooses
// the one it reaches; outside the set, or with a modifier, it does nothing.
TEST(BaseControlsTest, AnArrowInASetMovesTheFocusAndChoosesTheChoiceReached) {
  struct Set {
    std::vector<FocusHandle> focus;
    std::vector<std::size_t> chosen;
  };
  auto set = std::make_shared<Set>();
  PointerWindow window([set](Window&, App& app) {
    // Build runs again for later frames, so the handles are made once and kept. New ones each time
    // would have new ids, and the focus set in one frame would match no button in the next.
    if (set->focus.empty())
      for (int i = 0; i < 3; ++i)
        set->focus.push_back(FocusHandle(app.focus_handles()).tab_stop(true));
    std::vector<RadioChoice> choices;
    Div row = div().display(Display::Flex).size(Size<Length>{Length(px(300)), Length(px(40))});
    for (std::size_t i = 0; i < 3; ++i) {
      // choices and the buttons must share the handle at each index, because the key handler moves
      // the focus through choices while the buttons are what hold it on screen.
      choices.push_back({set->focus[i], [set, i](Window&, App&) { set->chosen.push_back(i); }});
      row = auto(std::move(row))
                .child(button::button(ElementId::named_integer(SharedString("choice"), i))
                           .track_focus(set->focus[i])
                           .size(Size<Length>{Length(px(40)), Length(px(20))}));
    }
    // The handler sits on the row, so it hears keys while the focus is within the row; the button
    // outside is a sibling, and its keys do not pass through.
    return into_any_element(div()
                                .child(std::move(row).on_key_down(radio_keys(std::move(choices))))
                                .child(button::button("outside").size(Size<Length>{Length(px(40)), Length(px(20))})));
  });
  const auto at = [&]() -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < set->focus.size(); ++i)
      if (window.focused() == set->focus[i].id())
        return i;
    return std::nullopt;
  };
  window.with_window([](Window& w, App&) { w.focus_next(); });
  ASSERT_EQ(at(), std::optional<std::size_t>(0));
  // Starts from 0 and visits 1, 2, 0, 2, 1, so both ways of wrapping occur: right from 2 to 0 and
  // left from 0 to 2.
  const std::pair<const char*, std::size_t> steps[] = {{"right", 1}, {"down", 2}, {"right", 0}, {"left", 2}, {"up", 1}};
  std::vector<std::size_t> expected;
  for (const auto& [key, reached] : steps) {
    fendrel::testing::simulate_keystrokes(window.window(), key);
    window.frame();
    EXPECT_EQ(at(), std::optional<std::size_t>(reached)) << key;
    expected.push_back(reached);
    EXPECT_EQ(set->chosen, expected) << key;
  }
  fendrel::testing::simulate_keystrokes(window.window(), "ctrl-right");
  window.frame();
  EXPECT_EQ(at(), std::optional<std::size_t>(1)) << "an arrow with a modifier moved the focus";
  window.with_window([](Window& w, App&) {
    w.focus_next();
    w.focus_next();
  });
  ASSERT_EQ(at(), std::nullopt);
  const std::optional<FocusId> outside = window.focused();
  fendrel::testing::simulate_keystrokes(window.window(), "right");
  window.frame();
  EXPECT_EQ(window.focused(), outside) << "an arrow outside the set moved the focus";
  // Still the five entries from the loop: neither the arrow with a modifier nor the one outside
  // chose anything.
  EXPECT_EQ(set->chosen, expected);
}

}  // namespace
}  // namespace fendrel_base
