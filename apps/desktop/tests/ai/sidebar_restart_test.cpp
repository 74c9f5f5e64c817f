// The thread sidebar of the real program under a private X server, over a
// prepared conversations file in a temporary data folder, with the real
// engine and the engine tests' stand-in for Claude Code: threads of several
// dates list newest first with the done mark on the finished one; New
// thread, Control and Shift clicks and the arrow keys act on the rows; and a
// list grouped by date with a folded section comes back as it was after the
// program is closed and started again.
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/ai/storage/database.h"
#include "desktop_testing/state_files.h"
#include "desktop_testing/temp_state.h"
#include "sidebar_window.h"

namespace desktop {
namespace {

namespace storage = ai::storage;
using desktop::testing::SidebarShot;

// The program's title bar stands above the agent page.
constexpr int k_restart_title_bar = 44;

struct SidebarRestart {
  testing::TempState state;
  std::filesystem::path project = state.root() / "work" / "web";
  std::filesystem::path file = state.data() / "conversations.sqlite3";

  void prepare() {
    testing::write_agent_tab(state.data(), project);
    // Four threads of four dates: a minute, two days, ten days and sixty
    // days old; the oldest ended its turn unseen.
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    const std::vector<std::pair<const char*, std::int64_t>> made = {
        {"Fix the flaky watcher test", 60}, {"Review the storage layer", 2 * 86400},
        {"Write the release notes", 10 * 86400}, {"Port the build to presets", 60 * 86400}};
    storage::Snapshot snapshot;
    for (std::size_t i = 0; i < made.size(); ++i) {
      storage::SavedThread thread;
      thread.id = i + 1;
      thread.title = made[i].first;
      thread.named = true;
      thread.created = thread.activity = now - made[i].second;
      thread.provider = engine::protocol::Provider::Claude;
      snapshot.threads.push_back(std::move(thread));
    }
    storage::SavedThread& finished = snapshot.threads.back();
    finished.turn = 1;
    finished.last_outcome = engine::protocol::TurnStatus::Completed;
    finished.unseen = true;
    finished.session_id = "fake-session-1";
    finished.messages = storage::Shared<storage::SavedMessage>(
        {storage::SavedMessage{ai::Role::User, fendrel::SharedString("port it"), {}, {}, now - 60 * 86400, 0},
         storage::SavedMessage{ai::Role::Assistant, fendrel::SharedString("Done."), std::string("1:m1"), {},
                               now - 60 * 86400, now - 60 * 86400}});
    snapshot.active = 1;
    snapshot.next_id = 5;
    snapshot.imports_settled = true;
    base::Result<std::int64_t> saved = storage::database::save(file, project.native(), 0, snapshot, std::nullopt);
    ASSERT_TRUE(saved.has_value()) << saved.error().message;
  }
  std::map<std::string, std::string> environment() const {
    return {{"TZ", "UTC0"}, {"TAVROLITH_CLAUDE", TAVROLITH_FAKE_CLAUDE}};
  }
  // The stored snapshot, as the program left it.
  storage::Snapshot stored() {
    std::optional<storage::Snapshot> row = testing::stored_row(file).second;
    EXPECT_TRUE(row.has_value());
    return row.value_or(storage::Snapshot{});
  }
  void restore(const storage::Snapshot& snapshot) {
    base::Result<storage::sqlite::Connection> connection = storage::database::connection(file);
    ASSERT_TRUE(connection.has_value());
    auto update = connection->prepare("UPDATE conversations SET snapshot=?1").value();
    const std::string text = storage::database::json(snapshot).value();
    ASSERT_TRUE(update.bind(1, std::string_view(text)));
    ASSERT_TRUE(update.run());
  }
};

// Whether the run-state bar of the row is the done mark's green.
bool restart_done_mark(const SidebarShot& shot, int row) {
  int green = 0;
  for (int y = shot.row_top(row) + 33; y < shot.row_top(row) + 41; ++y)
    for (int x = 14; x < 34; ++x) {
      const fendrel::testing::ScreenColor c = shot.image.at(x, y);
      green += c.g > c.r + 40 && c.g > c.b + 10;
    }
  return green > 20;
}

// The sidebar's column left of the rows' ages, which move with the clock.
int restart_difference(const SidebarShot& a, const SidebarShot& b) {
  int differing = 0;
  for (int y = a.top; y < a.top + 420; ++y)
    for (int x = 0; x < 180; ++x)
      differing += std::abs(a.luma(x, y) - b.luma(x, y)) > 40;
  return differing;
}

TEST(SidebarRestart, ThreadsOfSeveralDatesTheirSelectionAndTheirArrangementAcrossARestart) {
  SidebarRestart data;
  data.prepare();

  // 1. The prepared threads, newest first, the finished one's row marked.
  {
    testing::SidebarWindowRun run(k_restart_title_bar);
    ASSERT_TRUE(run.start(TAVROLITH_PROGRAM, {}, data.environment()));
    ASSERT_TRUE(run.until([](const SidebarShot& s) {
      return s.titled(0) && s.titled(1) && s.titled(2) && s.titled(3) && !s.titled(4) && s.current(4) == 0;
    })) << run.stop();
    EXPECT_TRUE(run.until([](const SidebarShot& s) { return restart_done_mark(s, 3) && !restart_done_mark(s, 0); }))
        << "the done mark on the oldest row";

    // New thread: a row at the top, current.
    run.click_new_thread();
    ASSERT_TRUE(run.until([](const SidebarShot& s) { return s.titled(4) && s.current(5) == 0; })) << "New thread";
    // Control and Shift: the selection from the anchor, the current row
    // staying.
    run.click_row(2, {"Control_L"});
    EXPECT_TRUE(run.until([](const SidebarShot& s) { return s.badge(2) && !s.badge(1) && s.current(5) == 0; }))
        << "Control-click";
    run.click_row(4, {"Shift_L"});
    EXPECT_TRUE(run.until([](const SidebarShot& s) { return s.badge(2) && s.badge(3) && s.badge(4) && !s.badge(1); }))
        << "Shift-click";
    run.press("Down", {"Alt_L"});
    EXPECT_TRUE(run.until([](const SidebarShot& s) { return s.current(5) == 1; })) << "Alt+Down steps";
    EXPECT_EQ(run.close(), 0);
  }
  // The close saved the new thread and the current one.
  storage::Snapshot saved = data.stored();
  ASSERT_EQ(saved.threads.size(), 5u);
  EXPECT_EQ(saved.active, 1u) << "the thread the step landed on";

  // 2. Grouped by date (written into the file: the Arrange menu's choices
  // come with the thread menu), a section folded with a click.
  saved.view.group = ai::thread_view::GroupBy::Date;
  data.restore(saved);
  std::optional<SidebarShot> folded;
  {
    testing::SidebarWindowRun run(k_restart_title_bar);
    ASSERT_TRUE(run.start(TAVROLITH_PROGRAM, {}, data.environment()));
    // Today (two rows), Previous 7 days, Previous 30 days, Older: the second
    // header stands 150 px into the list.
    std::optional<SidebarShot> grouped;
    ASSERT_TRUE(run.until([&](const SidebarShot& s) {
      grouped = s;
      return s.titled(0) && s.titled(1);
    })) << run.stop();
    run.click(90, k_restart_title_bar + SidebarShot::k_list + 150 + 17);
    ASSERT_TRUE(run.until([&](const SidebarShot& s) { return restart_difference(s, *grouped) > 200; }))
        << "the section folds";
    // Settled: two looks alike.
    ASSERT_TRUE(run.until([&](const SidebarShot& s) {
      const bool same = folded && restart_difference(s, *folded) == 0;
      folded = s;
      return same;
    }));
    EXPECT_EQ(run.close(), 0);
  }
  const storage::Snapshot arranged = data.stored();
  EXPECT_EQ(arranged.view.group, ai::thread_view::GroupBy::Date);
  EXPECT_EQ(arranged.view.collapsed, (std::set<std::string>{"date:2"}));

  // 3. Started again: the same arrangement.
  {
    testing::SidebarWindowRun run(k_restart_title_bar);
    ASSERT_TRUE(run.start(TAVROLITH_PROGRAM, {}, data.environment()));
    EXPECT_TRUE(run.until([&](const SidebarShot& s) { return restart_difference(s, *folded) < 40; }))
        << "the list comes back grouped, with the section folded";
    EXPECT_EQ(run.close(), 0);
  }
}

}  // namespace
}  // namespace desktop
