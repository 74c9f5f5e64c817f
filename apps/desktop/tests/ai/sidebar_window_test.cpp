// The gallery's "sidebar" view in a real window under a private X server,
// driven by real clicks and keys: a plain click makes a row current,
// Control and Shift clicks select rows, Alt and the arrow keys step, and New
// thread adds a row at the top and makes it current. What the window shows
// is read from screenshots of the rows.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop_testing/temp_state.h"
#include "sidebar_window.h"

namespace desktop {
namespace {

using desktop::testing::SidebarShot;

TEST(SidebarWindow, ClicksKeysAndNewThreadMoveTheSelection) {
  testing::TempState state;
  testing::SidebarWindowRun run;
  // Twelve threads: the pinned fourth on top, then the others newest first.
  ASSERT_TRUE(run.start(TAVROLITH_DESKTOP_GALLERY, {"--view", "sidebar", "--threads", "12"},
                        {{"HOME", state.root().string()}, {"TZ", "UTC0"}}));
  ASSERT_TRUE(run.until([](const SidebarShot& s) { return s.current(7) == 0; })) << run.stop();

  run.click_row(2);
  EXPECT_TRUE(run.until([](const SidebarShot& s) { return s.current(7) == 2 && !s.badge(2); })) << "a plain click";

  run.click_row(4, {"Control_L"});
  EXPECT_TRUE(run.until([](const SidebarShot& s) { return s.badge(4) && !s.badge(3) && s.current(7) == 2; }))
      << "Control selects without moving the current row";

  run.click_row(6, {"Shift_L"});
  EXPECT_TRUE(run.until([](const SidebarShot& s) {
    return s.badge(4) && s.badge(5) && s.badge(6) && !s.badge(3) && !s.badge(7);
  })) << "Shift selects from the anchor to the clicked row";

  run.press("Down", {"Alt_L"});
  EXPECT_TRUE(run.until([](const SidebarShot& s) { return s.current(7) == 3; })) << "Alt+Down steps";
  run.press("Up", {"Alt_L"});
  run.press("Up", {"Alt_L"});
  EXPECT_TRUE(run.until([](const SidebarShot& s) { return s.current(7) == 1; })) << "Alt+Up steps back";

  // New thread: a plain click clears the selection first, then the new row
  // comes right under the pinned one, current.
  run.click_row(5);
  ASSERT_TRUE(run.until([](const SidebarShot& s) { return s.current(7) == 5 && !s.badge(4); }));
  run.click_new_thread();
  EXPECT_TRUE(run.until([](const SidebarShot& s) { return s.current(7) == 1; })) << "New thread";
  EXPECT_EQ(run.close(), 0);
}

}  // namespace
}  // namespace desktop
