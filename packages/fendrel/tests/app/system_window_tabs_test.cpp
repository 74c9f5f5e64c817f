// The native tab groups' record: operations scripted as tables against real
// windows of the test platform, the empty record that shells without
// native tabs leave, and the stop when the record is missing.
#include "fendrel/app/system_window_tabs.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/expect_fatal.h"
#include "fendrel/testing/window_fixture.h"

namespace fendrel {
namespace {

using testing::TestAppContext;

// One scripted step. Windows are numbered 0 to 3, the four that the test opens for each case;
// steps other than Add leave the reported list empty.
struct TabOp {
  enum Kind { Add, Remove, Move, Merge, Next, Previous } kind;
  int window;
  // For Add: the windows the platform reports in the new window's group.
  std::vector<int> reported;
};

// A script and the state it must end in: the expected groups by key, as window numbers in tab
// order, and the window a selection activated, if any.
struct TabCase {
  const char* name;
  std::vector<TabOp> ops;
  std::map<std::size_t, std::vector<int>> groups;
  std::optional<int> activated;
};

TEST(SystemWindowTabs, OperationsAsATable) {
  using O = TabOp;
  // A new window joins the group that equals its list without itself: adding 2 with {0, 1, 2}
  // leaves {0, 1}, which is group 0, while {0, 2} leaves {0} and matches nothing. New keys come
  // from the largest one in use: in the third case keys 1 and 2 remain after group 0 is emptied,
  // so the next group gets 3 and the freed 0 is not reused.
  const std::vector<TabCase> cases{
      {"a list with the other windows of a group joins it",
       {{O::Add, 0, {0, 1}}, {O::Add, 2, {0, 1, 2}}},
       {{0, {0, 1, 2}}},
       {}},
      {"any other list makes a new group",
       {{O::Add, 0, {0, 1}}, {O::Add, 2, {0, 2}}},
       {{0, {0, 1}}, {1, {0, 2}}},
       {}},
      {"a new group goes one above the largest key",
       {{O::Add, 0, {0}}, {O::Add, 1, {1, 3}}, {O::Add, 2, {2, 3}}, {O::Remove, 0, {}}, {O::Add, 3, {3, 0, 1, 2}}},
       {{1, {1, 3}}, {2, {2, 3}}, {3, {3, 0, 1, 2}}},
       {}},
      {"a list without the new window is dropped", {{O::Add, 0, {1, 2}}}, {}, {}},
      {"removing keeps the order and deletes an emptied group",
       {{O::Add, 0, {0, 1, 2}}, {O::Add, 3, {3}}, {O::Remove, 1, {}}, {O::Remove, 3, {}}},
       {{0, {0, 2}}},
       {}},
      {"moving the only tab of the only group leaves it under 0",
       {{O::Add, 0, {0}}, {O::Move, 0, {}}},
       {{0, {0}}},
       {}},
      {"moving a tab out makes a group of its own",
       {{O::Add, 0, {0, 1}}, {O::Move, 1, {}}},
       {{0, {0}}, {1, {1}}},
       {}},
      {"merging starts with the window's own group under 0",
       {{O::Add, 0, {0, 1}}, {O::Add, 2, {2, 3}}, {O::Merge, 2, {}}},
       {{0, {2, 3, 0, 1}}},
       {}},
      {"merging a window in no group changes nothing",
       {{O::Add, 0, {0, 1}}, {O::Add, 2, {2}}, {O::Merge, 3, {}}},
       {{0, {0, 1}}, {1, {2}}},
       {}},
      {"next after the last tab is the first", {{O::Add, 0, {0, 1, 2}}, {O::Next, 2, {}}}, {{0, {0, 1, 2}}}, 0},
      {"previous before the first tab is the last", {{O::Add, 0, {0, 1, 2}}, {O::Previous, 0, {}}}, {{0, {0, 1, 2}}}, 2},
      {"next in a group of one is the window itself", {{O::Add, 1, {1}}, {O::Next, 1, {}}}, {{0, {1}}}, 1},
      {"selection for a window in no group activates nothing", {{O::Add, 0, {0, 1}}, {O::Next, 3, {}}}, {{0, {0, 1}}}, {}},
  };
  for (const TabCase& test : cases) {
    SCOPED_TRACE(test.name);
    // Each case gets its own app, so the record starts empty and keys count from 0 again.
    TestAppContext cx;
    std::vector<AnyWindowHandle> windows;
    for (int i = 0; i < 4; ++i)
      windows.push_back(testing::open_view<testing::Blank>(cx, [](auto&) { return testing::Blank{}; }));
    cx.run_until_parked();
    // Opening windows may leave one of them active. Clearing that means a window found active at
    // the end was activated by the script.
    cx.platform()->set_active_window(std::nullopt);
    // Builds the tab as the platform would report it. The last member is the time of last
    // activation, left at its initial value because this test does not look at it.
    auto tab_of = [&](int i) {
      return SystemWindowTab{windows[i].id, SharedString("window " + std::to_string(i)), windows[i], Instant{}};
    };
    // The whole script runs in one update, and the results are read after its flush.
    cx.update([&](App& app) {
      for (const TabOp& op : test.ops) {
        const WindowId id = windows[op.window].id;
        switch (op.kind) {
          case O::Add: {
            std::vector<SystemWindowTab> tabs;
            for (int i : op.reported)
              tabs.push_back(tab_of(i));
            SystemWindowTabController::add_tab(app, id, std::move(tabs));
            break;
          }
          case O::Remove:
            static_cast<void>(SystemWindowTabController::remove_tab(app, id));
            break;
          case O::Move:
            // Moving 1 out of {0, 1} leaves {0} under key 0 and puts 1 under the next key, 1.
            SystemWindowTabController::move_tab_to_new_window(app, id);
            break;
          case O::Merge:
            // The window's own group goes first and the others are appended: from {0, 1} and {2,
            // 3}, merging at 2 gives {2, 3, 0, 1}. All of it ends up under key 0, whatever key the
            // window's group had.
            SystemWindowTabController::merge_all_windows(app, id);
            break;
          case O::Next:
            SystemWindowTabController::select_next_tab(app, id);
            break;
          case O::Previous:
            SystemWindowTabController::select_previous_tab(app, id);
            break;
        }
      }
    });
    std::map<std::size_t, std::vector<int>> groups;
    cx.with_app([&](App& app) {
      for (const auto& [key, tabs] : app.global<SystemWindowTabController>().tab_groups()) {
        // The entry is made before any tab is looked at, so a group left empty in the record would
        // appear as an extra key and fail the comparison.
        std::vector<int>& numbers = groups[key];
        for (const SystemWindowTab& tab : tabs)
          for (int i = 0; i < 4; ++i)
            if (windows[i].id == tab.id)
              numbers.push_back(i);
      }
    });
    EXPECT_EQ(groups, test.groups);
    std::optional<int> activated;
    for (int i = 0; i < 4; ++i)
      if (cx.platform()->active_window() == windows[i].id)
        activated = i;
    EXPECT_EQ(activated, test.activated);
  }
}

TEST(SystemWindowTabs, ActivationStampsTheTabAndClosingRemovesIt) {
  TestAppContext cx;
  AnyWindowHandle first = testing::open_view<testing::Blank>(cx, [](auto&) { return testing::Blank{}; });
  AnyWindowHandle second = testing::open_view<testing::Blank>(cx, [](auto&) { return testing::Blank{}; });
  cx.update([&](App& app) {
    // One report for the first window puts both tabs into a single new group, under key 0. Both
    // start with the initial Instant{}, so a later stamp stands out.
    SystemWindowTabController::add_tab(app, first.id,
                                       {{first.id, SharedString("a"), first, Instant{}},
                                        {second.id, SharedString("b"), second, Instant{}}});
  });
  // Time has to move on first, so that the stamp lies after the initial value.
  cx.advance_clock(std::chrono::seconds(5));
  testing::test_window(cx, first).simulate_active_status_change(true);
  cx.run_until_parked();
  cx.with_app([&](App& app) {
    const auto& tabs = app.global<SystemWindowTabController>().tab_groups().at(0);
    EXPECT_GT(tabs[0].last_active, Instant{});
    // The stamp belongs to the activated tab alone; its neighbour in the group keeps the initial
    // value.
    EXPECT_EQ(tabs[1].last_active, Instant{});
  });
  // Closing goes through the window's own path, with no call to remove_tab in the test. The group
  // survives under key 0 because the second tab is still in it.
  testing::test_window(cx, first).simulate_close();
  cx.run_until_parked();
  cx.with_app([&](App& app) {
    const auto& groups = app.global<SystemWindowTabController>().tab_groups();
    // These two stop the lambda on failure, because the line after them indexes into the group and
    // would read past an empty one.
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(groups.at(0).size(), 1u);
    EXPECT_EQ(groups.at(0)[0].id, second.id);
  });
}

TEST(SystemWindowTabs, ShellsWithoutNativeTabsLeaveTheRecordEmpty) {
  TestAppContext cx;
  // Opening a window is the one step taken before the checks: it must add no tab, and visible()
  // already reads false afterwards.
  static_cast<void>(testing::open_view<testing::Blank>(cx, [](auto&) { return testing::Blank{}; }));
  cx.with_app([](App& app) {
    const SystemWindowTabController& controller = app.global<SystemWindowTabController>();
    EXPECT_TRUE(controller.tab_groups().empty());
    EXPECT_EQ(controller.visible(), false);
  });
  // The first report stands; a later one does not change it.
  cx.update([](App& app) { SystemWindowTabController::init_visible(app, true); });
  cx.with_app([](App& app) { EXPECT_EQ(app.global<SystemWindowTabController>().visible(), false); });
}

TEST(SystemWindowTabs, EveryOperationStopsOnAMissingRecordNamingItsType) {
  TestAppContext cx;
  AnyWindowHandle window = testing::open_view<testing::Blank>(cx, [](auto&) { return testing::Blank{}; });
  // Spelled out in full, not built from type_name, so renaming the type or moving it to another
  // namespace means changing this text too.
  const std::string stop = "no state of type fendrel::app::SystemWindowTabController exists";
  cx.update([&](App& app) {
    // The window is opened while the record still exists; from here on it is missing for each call
    // below. None of them may create it on demand, or the calls after it would no longer stop.
    static_cast<void>(app.remove_global<SystemWindowTabController>());
    EXPECT_FATAL(SystemWindowTabController::init_visible(app, true), stop);
    EXPECT_FATAL(SystemWindowTabController::add_tab(app, window.id, {}), stop);
    EXPECT_FATAL(static_cast<void>(SystemWindowTabController::remove_tab(app, window.id)), stop);
    EXPECT_FATAL(SystemWindowTabController::move_tab_to_new_window(app, window.id), stop);
    EXPECT_FATAL(SystemWindowTabController::merge_all_windows(app, window.id), stop);
    EXPECT_FATAL(SystemWindowTabController::select_next_tab(app, window.id), stop);
    EXPECT_FATAL(SystemWindowTabController::select_previous_tab(app, window.id), stop);
    EXPECT_FATAL(SystemWindowTabController::update_last_active(app, window.id), stop);
    // Puts the record back before the update ends. The window is still open, and closing a window
    // takes its tab out of the record.
    SystemWindowTabController::init(app);
  });
}

}  // namespace
}  // namespace fendrel
