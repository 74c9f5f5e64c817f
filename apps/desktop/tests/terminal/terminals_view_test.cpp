// The terminals page's view in a window of the test platform with the
// program's keys: the split key and the pane keys that only a split tab's
// context lets through, the divider's drag with its bounds, the sidebar's
// row buttons acting by the terminal's number, the names the buttons give,
// and the page without its sidebar.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "terminal/terminals_rig.h"

namespace desktop::terminal {
namespace {

using fendrel::px;

// Walks the whole context stack, so the answer does not depend on which element between the window
// and the focus adds "TerminalSplit". The tests draw a frame before they ask, since a change to
// the tabs has to reach the window first.
bool terminals_view_split_context(TerminalsRig& rig) {
  return fendrel::testing::in_window(rig.cx, *rig.window, [](fendrel::Window& w, fendrel::App&) {
    for (const fendrel::KeyContext& context : w.context_stack())
      if (context.contains("TerminalSplit"))
        return true;
    return false;
  });
}

// The bounds of the element labelled `label`, the first one whose middle
// lies between `top` and `bottom` when they are given.
std::optional<fendrel::A11yRect> terminals_view_find(const std::vector<std::pair<std::string, fendrel::A11yRect>>& shown,
                                                     const std::string& label, double top = -1e9, double bottom = 1e9) {
  // Labels repeat, as the rows share button names such as "Close terminal", so the vertical range
  // is what tells one row's button from another's. Only the middle is tested, ends included, so a
  // button need not lie wholly inside the range. The default limits let every position through.
  for (const auto& [text, bounds] : shown) {
    const double middle = (bounds.y0 + bounds.y1) / 2;
    if (text == label && middle >= top && middle <= bottom)
      return bounds;
  }
  return std::nullopt;
}

fendrel::Point<fendrel::Pixels> terminals_view_middle(const fendrel::A11yRect& r) {
  return {px(static_cast<float>((r.x0 + r.x1) / 2)), px(static_cast<float>((r.y0 + r.y1) / 2))};
}

// The pointer moves to the spot before the press, so that whatever depends on hover is settled
// there. Press and release share one point, which makes this a click and not a drag.
void terminals_view_click(TerminalsRig& rig, fendrel::Point<fendrel::Pixels> at) {
  rig.input(fendrel::MouseMoveEvent{at, std::nullopt, {}});
  rig.input(fendrel::MouseDownEvent{at, fendrel::MouseButton::Left, 1, {}, false});
  rig.input(fendrel::MouseUpEvent{at, fendrel::MouseButton::Left, 1, {}});
}

// Hovers the row of terminal `id` and clicks its button `label` ("Split
// terminal", "Close terminal", or the row's own name). False when the row
// or the button is not drawn.
bool terminals_view_press(TerminalsRig& rig, std::uint64_t id, const std::string& label) {
  // Builds the row's label from the terminal's present state, for instance "sh 2, Running". It
  // must equal the drawn label to the letter, because the lookup below compares whole strings.
  const std::string name = rig.cx.update([&](fendrel::App& app) {
    const Terminals& page = rig.page->read(app);
    const auto found = page.find(id, app);
    if (!found)
      return std::string();
    // `found` holds the tab's index first and the pane's index within that tab second. Both shift
    // when others close, which is why callers pass the number instead.
    const view::TerminalView& terminal = page.groups[found->first].panes[found->second].view.read(app);
    return fmt::format("{} {}, {}", session::shell().name, id, terminal.status().running ? "Running" : "Exited");
  });
  std::optional<fendrel::A11yRect> row = terminals_view_find(rig.labelled(), name);
  if (!row)
    return false;
  rig.input(fendrel::MouseMoveEvent{terminals_view_middle(*row), std::nullopt, {}});
  if (label == name) {
    terminals_view_click(rig, terminals_view_middle(*row));
    return true;
  }
  // The labels are read again after the hover, since the row's buttons need not be in the earlier
  // list. The row's own top and bottom then keep the search from returning the same button of
  // another row.
  const std::optional<fendrel::A11yRect> button = terminals_view_find(rig.labelled(), label, row->y0, row->y1);
  if (!button)
    return false;
  terminals_view_click(rig, terminals_view_middle(*button));
  return true;
}

TEST(TerminalsView, PaneKeysReachThePageOnlyWhileTheActiveTabIsSplit) {
  TerminalsRig rig({px(1000), px(600)}, true);
  rig.new_terminals(1);
  rig.frame();
  EXPECT_FALSE(terminals_view_split_context(rig));
  fendrel::testing::simulate_keystrokes(rig.test_window(), "alt-right");
  rig.frame();
  // With one pane there is no split context, so alt-right must neither add a pane nor move the
  // focus.
  EXPECT_EQ(rig.read().groups[0].panes.size(), 1u);
  EXPECT_EQ(rig.focused(), std::optional(rig.focus_of(0, 0))) << "the key stayed in the terminal";

  fendrel::testing::simulate_keystrokes(rig.test_window(), "ctrl-shift-5");
  rig.frame();
  ASSERT_EQ(rig.read().groups[0].panes.size(), 2u) << "the split key splits the focused terminal";
  EXPECT_EQ(rig.read().groups[0].focused, 1u);
  EXPECT_TRUE(terminals_view_split_context(rig));
  const struct {
    const char* keys;
    // Each step starts from the focus the previous one left, so their order matters. From pane 1,
    // alt-right wraps to 0 and then goes to 1; alt-left goes to 0 and then wraps to 1.
    std::size_t focused;
  } steps[] = {{"alt-right", 0}, {"alt-right", 1}, {"alt-left", 0}, {"alt-left", 1}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.keys);
    fendrel::testing::simulate_keystrokes(rig.test_window(), step.keys);
    rig.frame();
    EXPECT_EQ(rig.read().groups[0].focused, step.focused);
    // The page's record of the focused pane and the window's real keyboard focus are separate, and
    // both have to follow the key.
    EXPECT_EQ(rig.focused(), std::optional(rig.focus_of(0, step.focused)));
  }

  // A second tab of one pane: the context goes, and with it the steps.
  rig.new_terminals(1);
  rig.frame();
  EXPECT_FALSE(terminals_view_split_context(rig));
  fendrel::testing::simulate_keystrokes(rig.test_window(), "alt-left");
  rig.frame();
  EXPECT_EQ(rig.read().active, 1u);
  EXPECT_EQ(rig.focused(), std::optional(rig.focus_of(1, 0)));
  // The first tab, now in the background, still remembers pane 1: alt-left did not step a split
  // that is not active.
  EXPECT_EQ(rig.read().groups[0].focused, 1u);
}

// The expected width is the pointer's distance from the page's left edge, at most 480 and at most
// the page width less 400, but never under 200. A 700 page allows 300, so a pointer at 500 gives
// 300; a 550 page would allow only 150, and there the minimum of 200 wins over the canvas's 400.
TEST(TerminalsView, TheDividerKeepsTheSidebarBetween200And480AndTheCanvasAt400) {
  struct DragCase {
    const char* why;
    float page_width;
    float pointer;
    float width;
  };
  const DragCase cases[] = {
      {"below 200", 1000, 120, 200},       {"in between", 1000, 320, 320},
      {"past 480", 1000, 700, 480},        {"a 700 page keeps 400 for the canvas", 700, 500, 300},
      {"a page narrower than 600", 550, 400, 200}, {"left of the page", 1000, -50, 200},
  };
  for (const DragCase& c : cases) {
    SCOPED_TRACE(c.why);
    // The pointer and the page's left edge are both shifted by 30, so the result must equal the
    // unshifted drag done below.
    EXPECT_EQ(dragged_sidebar_width(c.pointer + 30, 30, c.page_width), c.width) << "a page 30 from the left";
    TerminalsRig rig({px(c.page_width), px(400)});
    rig.frame();
    // The divider starts at x 240, the sidebar's initial width, so the press has to land there to
    // take hold of it.
    const fendrel::Point<fendrel::Pixels> grip{px(240), px(200)};
    rig.input(fendrel::MouseMoveEvent{grip, std::nullopt, {}});
    rig.input(fendrel::MouseDownEvent{grip, fendrel::MouseButton::Left, 1, {}, false});
    // The drag passes through points on its way, for a pointer at 320 through 230, 275 and 320.
    // Only the last one decides the width.
    for (const float x : {230.0f, (230.0f + c.pointer) / 2, c.pointer})
      rig.input(fendrel::MouseMoveEvent{{px(x), px(200)}, fendrel::MouseButton::Left, {}});
    rig.input(fendrel::MouseUpEvent{{px(c.pointer), px(200)}, fendrel::MouseButton::Left, 1, {}});
    EXPECT_EQ(rig.read().sidebar_width, c.width);
  }
  // The window made narrow in the middle of a drag.
  TerminalsRig rig({px(1000), px(400)});
  rig.frame();
  rig.input(fendrel::MouseMoveEvent{{px(240), px(200)}, std::nullopt, {}});
  rig.input(fendrel::MouseDownEvent{{px(240), px(200)}, fendrel::MouseButton::Left, 1, {}, false});
  rig.input(fendrel::MouseMoveEvent{{px(300), px(200)}, fendrel::MouseButton::Left, {}});
  rig.input(fendrel::MouseMoveEvent{{px(420), px(200)}, fendrel::MouseButton::Left, {}});
  EXPECT_EQ(rig.read().sidebar_width, 420.0f);
  // The button is still down here. At 1000 the width of 420 was allowed, but 560 less 400 leaves
  // 160, so the next move must use the new page width and end at 200.
  rig.test_window().simulate_resize({px(560), px(400)});
  rig.frame();
  rig.input(fendrel::MouseMoveEvent{{px(430), px(200)}, fendrel::MouseButton::Left, {}});
  rig.input(fendrel::MouseUpEvent{{px(430), px(200)}, fendrel::MouseButton::Left, 1, {}});
  EXPECT_EQ(rig.read().sidebar_width, 200.0f);
}

TEST(TerminalsView, RowButtonsActOnTheirOwnTerminalAfterOthersClosed) {
  TerminalsRig rig({px(1000), px(600)});
  rig.new_terminals(3);
  rig.frame();
  ASSERT_EQ(rig.ids(), (std::vector<std::uint64_t>{1, 2, 3}));
  // The names and the buttons a row gives.
  const auto shown = rig.labelled();
  EXPECT_TRUE(terminals_view_find(shown, "New terminal"));
  EXPECT_TRUE(terminals_view_find(shown, "sh 1, Running"));

  ASSERT_TRUE(terminals_view_press(rig, 1, "Close terminal"));
  EXPECT_EQ(rig.ids(), (std::vector<std::uint64_t>{2, 3}));
  ASSERT_TRUE(terminals_view_press(rig, 3, "Split terminal"));
  // Closing terminal 1 freed its number and the new pane takes it, so the tabs are now {2} and {3,
  // 1}. A number therefore names a terminal only while that terminal is open.
  EXPECT_EQ(rig.ids(), (std::vector<std::uint64_t>{2, 3, 1})) << "the new pane opens right of terminal 3";
  EXPECT_EQ(rig.read().active, 1u);
  EXPECT_EQ(rig.read().groups[1].focused, 1u);
  ASSERT_TRUE(terminals_view_press(rig, 2, "sh 2, Running"));
  EXPECT_EQ(rig.read().active, 0u) << "the row activates its own tab";
  EXPECT_EQ(rig.focused(), std::optional(rig.focus_of(0, 0)));
  ASSERT_TRUE(terminals_view_press(rig, 3, "Close terminal"));
  EXPECT_EQ(rig.ids(), (std::vector<std::uint64_t>{2, 1})) << "terminal 3 went, its tab kept the new pane";

  // A click on the drawn close button of a terminal that went since the
  // frame was drawn closes nothing, whatever now sits at its place.
  const auto before_close = rig.labelled();
  const std::optional<fendrel::A11yRect> row = terminals_view_find(before_close, "sh 2, Running");
  ASSERT_TRUE(row);
  // The hover comes while terminal 2 is still open, so that its close button is drawn and its
  // place can be noted.
  rig.input(fendrel::MouseMoveEvent{terminals_view_middle(*row), std::nullopt, {}});
  const std::optional<fendrel::A11yRect> close =
      terminals_view_find(rig.labelled(), "Close terminal", row->y0, row->y1);
  ASSERT_TRUE(close);
  // No frame is drawn between this close and the click, which goes straight to the test window, so
  // the click meets the button drawn for terminal 2. Terminal 1 has moved up to the first tab by
  // then and must survive.
  rig.close(0, 0);
  rig.test_window().simulate_input(
      fendrel::MouseDownEvent{terminals_view_middle(*close), fendrel::MouseButton::Left, 1, {}, false});
  rig.test_window().simulate_input(fendrel::MouseUpEvent{terminals_view_middle(*close), fendrel::MouseButton::Left, 1, {}});
  rig.frame();
  EXPECT_EQ(rig.ids(), (std::vector<std::uint64_t>{1}));
}

TEST(TerminalsView, AnExitedShellNamesItsCodeAndThePageWithoutSidebarShowsOnlyTheCanvas) {
  TerminalsRig rig({px(1000), px(600)});
  rig.new_terminals(2);
  rig.type(0, 0, "exit 3\r");
  // The shell ends in its own process, so its exit arrives some time after the keys. The frame
  // drawn afterwards carries the new label.
  ASSERT_TRUE(rig.pump_until([&] { return !rig.view(0, 0).status().running; }));
  rig.frame();
  EXPECT_TRUE(terminals_view_find(rig.labelled(), "sh 1, Exited with code 3"));
  EXPECT_TRUE(terminals_view_find(rig.labelled(), "sh 2, Running"));

  rig.act([](Terminals& t, fendrel::Window&, Terminals::Cx& c) {
    t.sidebar = false;
    // The field is set directly, so the page has to be told that it changed for the next frame to
    // leave the sidebar out.
    c.notify();
  });
  rig.frame();
  const auto shown = rig.labelled();
  EXPECT_FALSE(terminals_view_find(shown, "New terminal"));
  EXPECT_FALSE(terminals_view_find(shown, "sh 2, Running"));
  // Nothing to grab where the divider was.
  rig.input(fendrel::MouseMoveEvent{{px(240), px(200)}, std::nullopt, {}});
  rig.input(fendrel::MouseDownEvent{{px(240), px(200)}, fendrel::MouseButton::Left, 1, {}, false});
  rig.input(fendrel::MouseMoveEvent{{px(400), px(200)}, fendrel::MouseButton::Left, {}});
  rig.input(fendrel::MouseUpEvent{{px(400), px(200)}, fendrel::MouseButton::Left, 1, {}});
  // The same drag with a sidebar would give 400 on this page, so an unchanged 240 shows that
  // nothing took the press.
  EXPECT_EQ(rig.read().sidebar_width, 240.0f);
}

}  // namespace
}  // namespace desktop::terminal
