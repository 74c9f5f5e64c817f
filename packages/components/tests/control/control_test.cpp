// The kit's control helpers in a window: a disabled control takes no focus
// and no clicks, the focus ring follows the kind of the last input, and one
// element id keeps one focus handle across frames and controls.
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/keystrokes.h"
#include "fendrel/testing/pointer_fixture.h"
#include "fendrel/window/window.h"
#include "tavrolith_components/control/control.h"

namespace tavrolith_components::control {
namespace {

using fendrel::App;
using fendrel::ElementId;
using fendrel::SharedString;
using fendrel::Window;
using fendrel::testing::PointerWindow;

// What the controls of the last frame saw. Plain value.
struct ControlSeen {
  std::vector<bool> rings;
  std::vector<fendrel::FocusHandle> handles;
  int clicks = 0;
};

// Controls side by side, 100 × 40 each, under the ids given.
PointerWindow::Build control_row(std::shared_ptr<ControlSeen> seen, bool enabled, std::vector<const char*> ids) {
  return [seen, enabled, ids](Window& window, App& app) {
    seen->rings.clear();
    seen->handles.clear();
    fendrel::Div row = fendrel::div().display(fendrel::Display::Flex);
    const ClickHandler on_click = std::make_shared<const std::function<void(const fendrel::ClickEvent&, Window&, App&)>>(
        [seen](const fendrel::ClickEvent&, Window&, App&) { ++seen->clicks; });
    for (const char* id : ids) {
      const ElementId element_id(SharedString::from_static(id));
      fendrel::Stateful<fendrel::Div> element = fendrel::testing::sized(fendrel::div(), 100, 40).id(element_id);
      Interactive control = interactive(std::move(element), element_id, enabled, on_click, window, app);
      seen->rings.push_back(control.focus_ring);
      if (enabled)
        seen->handles.push_back(focus_handle(element_id, window, app));
      row = auto(std::move(row)).child(std::move(control.element));
    }
    return fendrel::into_any_element(std::move(row));
  };
}

TEST(ControlInteractive, ADisabledControlTakesNoFocusNoClickAndShowsNoRing) {
  auto seen = std::make_shared<ControlSeen>();
  PointerWindow w(control_row(seen, false, {"off"}));
  w.click(50, 20);
  EXPECT_EQ(seen->clicks, 0);
  std::optional<fendrel::FocusId> focused;
  w.with_window([&](Window& window, App&) { focused = window.focused(); });
  EXPECT_FALSE(focused.has_value()) << "no handle to focus";
  ASSERT_EQ(seen->rings.size(), 1u);
  EXPECT_FALSE(seen->rings[0]);

  // Even when the id's handle holds the focus (an enabled control of the same
  // id focused it), the disabled control reports no ring.
  auto enabled = std::make_shared<ControlSeen>();
  PointerWindow both([enabled, seen](Window& window, App& app) -> fendrel::AnyElement {
    fendrel::Div row = fendrel::div().display(fendrel::Display::Flex);
    const ElementId id(SharedString::from_static("shared"));
    enabled->handles = {focus_handle(id, window, app)};
    Interactive off = interactive(fendrel::testing::sized(fendrel::div(), 100, 40).id(id), id, false, {}, window, app);
    seen->rings = {off.focus_ring};
    return fendrel::into_any_element(std::move(row).child(std::move(off.element)));
  });
  fendrel::testing::simulate_keystrokes(both.window(), "a");
  both.with_window([&](Window& window, App&) { window.focus(enabled->handles.at(0)); });
  both.with_window([&](Window& window, App&) { EXPECT_EQ(window.focused(), enabled->handles.at(0).id()); });
  EXPECT_FALSE(seen->rings.at(0));
}

TEST(ControlInteractive, AClickFocusesWithoutARingAndTheKeyboardShowsIt) {
  auto seen = std::make_shared<ControlSeen>();
  PointerWindow w(control_row(seen, true, {"switch"}));
  ASSERT_EQ(seen->rings.size(), 1u);
  EXPECT_FALSE(seen->rings[0]) << "nothing focused yet";
  w.click(50, 20);
  w.frame();
  EXPECT_EQ(seen->clicks, 1);
  w.with_window([&](Window& window, App&) { EXPECT_EQ(window.focused(), seen->handles.at(0).id()); });
  EXPECT_FALSE(seen->rings[0]) << "focused by the mouse: no ring";

  // Tab moves focus away and back to the only tab stop; the last input is
  // the keyboard's now.
  fendrel::testing::simulate_keystrokes(w.window(), "tab");
  w.with_window([](Window& window, App&) { window.focus_next(); });
  w.frame();
  w.with_window([&](Window& window, App&) {
    EXPECT_EQ(window.focused(), seen->handles.at(0).id());
    EXPECT_EQ(window.last_input_modality(), fendrel::InputModality::Keyboard);
  });
  EXPECT_TRUE(seen->rings[0]) << "reached from the keyboard: the ring shows";

  w.click(50, 20);
  w.frame();
  EXPECT_FALSE(seen->rings[0]) << "a click again hides it";
  EXPECT_EQ(seen->clicks, 2);
}

TEST(ControlFocusHandle, OneIdKeepsOneTabStopHandle) {
  auto seen = std::make_shared<ControlSeen>();
  PointerWindow w(control_row(seen, true, {"same", "same", "different"}));
  ASSERT_EQ(seen->handles.size(), 3u);
  const fendrel::FocusHandle first = seen->handles[0];
  EXPECT_EQ(seen->handles[1], first) << "two controls of one id share one handle";
  EXPECT_NE(seen->handles[2], first) << "another id has its own";
  EXPECT_TRUE(first.tab_stop());
  EXPECT_TRUE(seen->handles[2].tab_stop());
  w.frame();
  w.frame();
  EXPECT_EQ(seen->handles.at(0), first) << "the handle survives re-rendering";
}

}  // namespace
}  // namespace tavrolith_components::control
