// The working-threads indicator in windows over the test platform: the
// list's order (rank first, then tab order, then the panel's), windows
// without tabs or panels, the button's summary, the popover's rows and
// their clicks, the attention notices it removes, an outcome once seen,
// and a click on a row that a re-sort has moved.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel_component/notification/notification.h"
#include "fendrel_component/root/window_state.h"
#include "tabs_fixture.h"

namespace desktop::shell {
namespace {

using fendrel::Window;

class WorkingTest : public TabsFixture {
 public:
  // The listed threads' titles, in list order, and their projects.
  std::vector<std::pair<std::string, std::filesystem::path>> listed() {
    return in_desktop([](Desktop& d, Window&, Desktop::Cx& dcx) {
      std::vector<std::pair<std::string, std::filesystem::path>> out;
      for (const auto& [folder, thread] : d.working(dcx.app()))
        out.emplace_back(std::string(thread.title.view()), folder);
      return out;
    });
  }
  bool popover_open() {
    return in_desktop([](Desktop& d, Window&, auto&) { return d.working_open; });
  }
  bool has_indicator() {
    const std::vector<std::string> shown = labels();
    return std::any_of(shown.begin(), shown.end(), [](const std::string& l) { return l.starts_with("Working: "); });
  }
};

TEST_F(WorkingTest, ThreadsAreListedByRankThenTabThenPanelOrder) {
  open_tabs(2, 0);
  add_thread(0, "p0 running first", TabsThread::Running);
  add_thread(0, "p0 completed", TabsThread::Completed);
  add_thread(0, "p0 running second", TabsThread::Running);
  add_thread(1, "p1 stopped", TabsThread::Stopped);
  add_thread(1, "p1 running", TabsThread::Running);
  add_thread(1, "p1 waiting", TabsThread::Waiting);
  add_thread(1, "p1 failed", TabsThread::Failed);
  add_thread(1, "p1 seen", TabsThread::Seen);
  add_thread(1, "p1 stopping", TabsThread::Stopping);
  const std::vector<std::pair<std::string, std::filesystem::path>> expected = {
      {"p1 waiting", folders[1]},        {"p1 failed", folders[1]},          {"p0 running first", folders[0]},
      {"p0 running second", folders[0]}, {"p1 running", folders[1]},         {"p1 stopping", folders[1]},
      {"p0 completed", folders[0]},      {"p1 stopped", folders[1]},
  };
  EXPECT_EQ(listed(), expected);
  // Archived threads are not counted.
  const std::uint64_t archived = add_thread(0, "p0 archived", TabsThread::Waiting);
  change_thread(0, archived, [](ai::Thread& t) { t.archived = true; });
  EXPECT_EQ(listed(), expected);
}

TEST_F(WorkingTest, NoTabsOrNoPanelsShowNoIndicator) {
  open_tabs(0, std::nullopt);
  EXPECT_TRUE(listed().empty());
  EXPECT_FALSE(has_indicator());
  struct Run : WorkingTest {
    void TestBody() override {}
  } run;
  run.open_tabs(2, 0, "Files");
  EXPECT_TRUE(run.listed().empty()) << "tabs whose panels are not made yet";
  EXPECT_FALSE(run.has_indicator());
}

TEST_F(WorkingTest, TheButtonSummarisesAndItsRowsOpenTheirThreads) {
  open_tabs(2, 0);
  add_thread(0, "Tidy the parser", TabsThread::Running);
  const std::uint64_t waiting = add_thread(1, "Delete the cache?", TabsThread::Waiting);
  add_thread(1, "Write the notes", TabsThread::Running);
  frame();
  ASSERT_TRUE(bounds_of("Working: 1 waiting for you; 2 running"));
  // An attention notice waits in the window.
  in_desktop([](Desktop&, Window& w, Desktop::Cx& dcx) {
    fendrel_component::root::WindowExt::push_notification(
        w, dcx.app(),
        fendrel_component::notification::Notification::error(fendrel::SharedString::from_static("Delete the cache?"))
            .id<ThreadAttention>());
  });
  frame();
  ASSERT_EQ(root_view_notices(*cx, *window).size(), 1u);

  ASSERT_TRUE(click("Working: 1 waiting for you; 2 running"));
  EXPECT_TRUE(popover_open());
  // The notice leaves with its animation.
  cx->advance_clock(std::chrono::seconds(2));
  cx->run_until_parked();
  EXPECT_TRUE(root_view_notices(*cx, *window).empty()) << "opening it removes the attention notices";
  const std::vector<std::string> shown = labels();
  const std::string first = "Delete the cache? in p1: Waiting for you. ";
  const auto row = std::find_if(shown.begin(), shown.end(), [&](const std::string& l) { return l.starts_with(first); });
  ASSERT_NE(row, shown.end()) << "the waiting thread is listed first";
  // Closing it does not bring the notice back.
  ASSERT_TRUE(click("Working: 1 waiting for you; 2 running"));
  EXPECT_FALSE(popover_open());
  EXPECT_TRUE(root_view_notices(*cx, *window).empty());

  // A row of another tab opens its thread there, in the agent mode.
  act([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.set_mode(Mode::Files, w, dcx); });
  ASSERT_TRUE(click("Working: 1 waiting for you; 2 running"));
  ASSERT_TRUE(click_starting(first));
  EXPECT_FALSE(popover_open());
  EXPECT_EQ(active_folder(), folders[1]);
  EXPECT_EQ(mode(), Mode::Ai);
  const ai::Ai& a = page_of(panel(1));
  EXPECT_EQ(a.threads.at(a.selected).id, waiting);
}

TEST_F(WorkingTest, ASeenOutcomeLeavesTheListAndTheIndicatorGoes) {
  open_tabs(1, 0);
  const std::uint64_t done = add_thread(0, "Finished", TabsThread::Completed);
  frame();
  ASSERT_TRUE(click("Working: 1 completed, unseen"));
  EXPECT_TRUE(popover_open());
  change_thread(0, done, [](ai::Thread& t) { t.unseen = false; });
  frame();
  EXPECT_TRUE(listed().empty());
  EXPECT_FALSE(popover_open()) << "closed once nothing is listed";
  EXPECT_FALSE(has_indicator());
}

TEST_F(WorkingTest, ARowClickedAfterAReSortOpensTheThreadItWasBuiltWith) {
  open_tabs(1, 0);
  const std::uint64_t first = add_thread(0, "Running one", TabsThread::Running);
  const std::uint64_t second = add_thread(0, "Running two", TabsThread::Running);
  frame();
  ASSERT_TRUE(click("Working: 2 running"));
  const std::optional<fendrel::A11yRect> row = bounds_starting("Running one in p0");
  ASSERT_TRUE(row);
  // The second thread now waits: it sorts first, but the drawn rows are
  // the ones the click meets.
  fendrel::Entity<ai::Ai> made = panel(0);
  fendrel::testing::in_window(*cx, *window, [&](Window&, fendrel::App& app) {
    made.update(app, [&](ai::Ai& a, fendrel::Context<ai::Ai>&) { a.threads.at(*a.thread_index(second)).pending.emplace_back(); });
  });
  click_at(centre_of(*row));
  const ai::Ai& a = page_of(panel(0));
  EXPECT_EQ(a.threads.at(a.selected).id, first);
}

}  // namespace
}  // namespace desktop::shell
