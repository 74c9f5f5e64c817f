// The thread sidebar of the real program under a private X server, over a
// prepared conversations file in a temporary data folder, with the real
// engine and the engine tests' stand-in for Claude Code: threads of several
// dates list newest first with the done mark on the finished one; New
// thread, Control and Shift clicks and the arrow keys act on the rows; and a
// list grouped by date with a folded section comes back as it was after the
// program is closed and started again; a row's menu renames, files into a
// new group and deletes, and a restart keeps all three; the Arrange button
// lights while the list is grouped or sorted.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/ai/storage/database.h"
#include "desktop_testing/frame_trace.h"
#include "desktop_testing/state_files.h"
#include "desktop_testing/temp_state.h"
#include "desktop_testing/text_record.h"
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
  // With the frame trace on: a look at the window is taken while it rests.
  std::map<std::string, std::string> environment() const {
    return {{"TZ", "UTC0"}, {"TAVROLITH_CLAUDE", TAVROLITH_FAKE_CLAUDE}, {testing::k_frame_trace, "1"}};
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

// Where two shots' sidebar columns differ: how many pixels, their rows'
// span and the rows of the list they fall in.
std::string restart_where(const SidebarShot& a, const SidebarShot& b) {
  int differing = 0;
  int first = -1;
  int last = -1;
  for (int y = a.top; y < a.top + 420; ++y)
    for (int x = 0; x < 180; ++x)
      if (std::abs(a.luma(x, y) - b.luma(x, y)) > 40) {
        ++differing;
        first = first < 0 ? y : first;
        last = y;
      }
  if (differing == 0)
    return "the columns are the same";
  const auto row = [&](int y) { return (y - a.top - SidebarShot::k_list) / SidebarShot::k_row; };
  return std::to_string(differing) + " pixels differ, from y " + std::to_string(first) + " to " +
         std::to_string(last) + " (list rows " + std::to_string(row(first)) + " to " + std::to_string(row(last)) + ")";
}

// The window as it rests: read while the program's frame trace says no
// frame is asked for and none but the caret's blink came out meanwhile.
std::optional<SidebarShot> restart_still(testing::SidebarWindowRun& run) {
  return testing::traced_still(run.run(), [&] { return run.shot(); });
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
    // The fold's frames all out: the window as it rests.
    folded = restart_still(run);
    ASSERT_TRUE(folded) << "the window comes to rest";
    EXPECT_EQ(run.close(), 0);
  }
  const storage::Snapshot arranged = data.stored();
  EXPECT_EQ(arranged.view.group, ai::thread_view::GroupBy::Date);
  EXPECT_EQ(arranged.view.collapsed, (std::set<std::string>{"date:2"}));

  // 3. Started again: the same arrangement.
  {
    testing::SidebarWindowRun run(k_restart_title_bar);
    ASSERT_TRUE(run.start(TAVROLITH_PROGRAM, {}, data.environment()));
    std::optional<SidebarShot> last;
    EXPECT_TRUE(run.until([&](const SidebarShot& s) {
      last = s;
      return restart_difference(s, *folded) < 40;
    })) << "the list comes back grouped, with the section folded; " << (last ? restart_where(*last, *folded) : "no shot");
    EXPECT_EQ(run.close(), 0);
  }
}

// The Arrange button, lit or not, as the window shows it: the pixels of the
// box around the funnel the program painted (its icon's place in the frame
// record, grown to the button's square), read while the window rests.
struct ArrangeLook {
  std::vector<fendrel::testing::ScreenColor> pixels;
  std::string where;
};

std::optional<ArrangeLook> restart_arrange_look(SidebarRestart& data, const ai::thread_view::ThreadView& view,
                                                const std::filesystem::path& frames) {
  storage::Snapshot snapshot = data.stored();
  snapshot.view = view;
  data.restore(snapshot);
  std::filesystem::create_directories(frames);
  std::map<std::string, std::string> environment = data.environment();
  environment[testing::k_text_record] = frames.string();
  testing::SidebarWindowRun run(k_restart_title_bar);
  if (!run.start(TAVROLITH_PROGRAM, {}, environment))
    return std::nullopt;
  std::optional<testing::PaintedBox> funnel;
  const bool drawn = run.until([&](const SidebarShot& s) {
    const std::optional<fendrel::SavedTextRecord> frame = testing::program_text_record(frames);
    funnel = frame ? testing::painted_place(*frame, "ai-thread-filter", true) : std::nullopt;
    return funnel && s.titled(0);
  });
  EXPECT_TRUE(drawn) << run.stop();
  if (!drawn)
    return std::nullopt;
  const std::optional<SidebarShot> still = restart_still(run);
  EXPECT_TRUE(still) << "the window comes to rest";
  std::optional<ArrangeLook> look;
  if (still) {
    look.emplace();
    // The button's square reaches some 7 px past its 14 px icon on every side.
    const int left = static_cast<int>(funnel->left) - 7, top = static_cast<int>(funnel->top) - 7;
    const int right = static_cast<int>(funnel->right) + 7, bottom = static_cast<int>(funnel->bottom) + 7;
    look->where = std::to_string(left) + "," + std::to_string(top) + " to " + std::to_string(right) + "," +
                  std::to_string(bottom);
    for (int y = std::max(top, 0); y < std::min(bottom, still->image.height); ++y)
      for (int x = std::max(left, 0); x < std::min(right, still->image.width); ++x)
        look->pixels.push_back(still->image.at(x, y));
  }
  EXPECT_EQ(run.close(), 0);
  return look;
}

// How many pixels of two looks differ in some channel by more than the
// eight 8-bit steps that tell two inks apart (the screen's pixels are exact:
// the same picture reads the same).
int restart_arrange_difference(const ArrangeLook& a, const ArrangeLook& b) {
  if (a.pixels.size() != b.pixels.size())
    return std::numeric_limits<int>::max();
  int differing = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    const fendrel::testing::ScreenColor p = a.pixels[i], q = b.pixels[i];
    differing += std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)}) > 8;
  }
  return differing;
}

TEST(SidebarRestart, TheArrangeButtonLightsWhileTheListIsGroupedSortedOrHasFolds) {
  SidebarRestart data;
  data.prepare();
  const std::filesystem::path frames = data.state.root() / "frames";
  ai::thread_view::ThreadView plain;
  ai::thread_view::ThreadView by_date;
  by_date.group = ai::thread_view::GroupBy::Date;
  ai::thread_view::ThreadView by_name;
  by_name.sort = ai::thread_view::SortBy::Name;
  // Folds kept from a grouping no longer shown: what a Reset leaves.
  ai::thread_view::ThreadView folds_only;
  folds_only.collapsed = {"date:2"};
  // Each run writes its frames apart: the newest frame of a folder is the
  // one with the highest number, whichever run wrote it.
  const std::optional<ArrangeLook> resting = restart_arrange_look(data, plain, frames / "plain");
  const std::optional<ArrangeLook> grouped = restart_arrange_look(data, by_date, frames / "grouped");
  const std::optional<ArrangeLook> sorted = restart_arrange_look(data, by_name, frames / "sorted");
  const std::optional<ArrangeLook> folded = restart_arrange_look(data, folds_only, frames / "folded");
  ASSERT_TRUE(resting && grouped && sorted && folded);
  ASSERT_EQ(resting->where, grouped->where) << "the button stays in its place";
  EXPECT_GT(restart_arrange_difference(*resting, *grouped), 20) << "grouped by date, at " << grouped->where;
  EXPECT_GT(restart_arrange_difference(*resting, *sorted), 20) << "sorted by name, at " << sorted->where;
  EXPECT_LT(restart_arrange_difference(*grouped, *sorted), 10) << "lit alike";
  EXPECT_LT(restart_arrange_difference(*grouped, *folded), 10) << "folds alone light it too, at " << folded->where;
}

// How many pixels of the whole window differ between two shots.
int restart_changed(const SidebarShot& a, const SidebarShot& b) {
  int differing = 0;
  for (int y = 0; y < std::min(a.image.height, b.image.height); y += 2)
    for (int x = 0; x < std::min(a.image.width, b.image.width); x += 2)
      differing += std::abs(a.luma(x, y) - b.luma(x, y)) > 40;
  return differing;
}

// The messages the conversations file keeps for thread `id`.
std::int64_t restart_messages(const std::filesystem::path& file, std::int64_t id) {
  base::Result<storage::sqlite::Connection> connection = storage::sqlite::Connection::open(file.native());
  if (!connection)
    return -1;
  connection->busy_timeout(1000);
  base::Result<storage::sqlite::Statement> count =
      connection->prepare("SELECT count(*) FROM conversation_messages WHERE thread=?1");
  if (!count || !count->bind(1, id) || !count->step().value_or(false))
    return -1;
  return count->column_int64(0);
}

// Where the thread menu's rows stand below the trigger of the row they were
// opened on: the menu opens under the trigger, whose centre is 26 px into
// the row and 215 px from the window's left edge.
constexpr int k_menu_x = 300;
constexpr int k_menu_trigger = 26;
// The main page of a thread with no messages: the header, the working
// folder's three rows, then Rename, Pin to top and Move to group.
constexpr int k_menu_rename = 176;
constexpr int k_menu_move = 244;

// The centre of the red pixels between columns x0 and x1 below y0 (the
// first run of rows holding some), if any.
std::optional<std::pair<int, int>> restart_red(const SidebarShot& shot, int x0, int x1, int y0) {
  int top = -1, bottom = -1, left = x1, right = x0;
  for (int y = y0; y < shot.image.height; ++y) {
    bool any = false;
    for (int x = x0; x < x1 && x < shot.image.width; ++x) {
      const fendrel::testing::ScreenColor c = shot.image.at(x, y);
      if (c.r > c.g + 70 && c.r > c.b + 70) {
        any = true;
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
    if (any && top < 0)
      top = y;
    if (any)
      bottom = y;
    if (!any && top >= 0)
      break;
  }
  if (top < 0)
    return std::nullopt;
  return std::pair{(left + right) / 2, (top + bottom) / 2};
}

TEST(SidebarRestart, MenuRenameGroupAndDeleteLastAcrossARestart) {
  SidebarRestart data;
  data.prepare();
  ASSERT_GT(restart_messages(data.file, 4), 0) << "the finished thread's messages are saved";
  {
    testing::SidebarWindowRun run(k_restart_title_bar);
    ASSERT_TRUE(run.start(TAVROLITH_PROGRAM, {}, data.environment()));
    ASSERT_TRUE(run.until([](const SidebarShot& s) { return s.titled(3) && !s.titled(4); })) << run.stop();
    const auto trigger = [&](int row) { return k_restart_title_bar + SidebarShot::k_list + row * SidebarShot::k_row + k_menu_trigger; };
    const auto right_click_at = [&](int y) {
      fendrel::testing::XClient* x = run.run().client().value();
      x->move_pointer(run.facts().x + 90, run.facts().y + y);
      x->button(3, true);
      x->button(3, false);
    };
    const auto right_click = [&](int row) { right_click_at(trigger(row)); };
    // Each step starts from the window at rest and waits until it rests
    // again showing the step's outcome, so the next one lands on what the
    // window drew last and not on a frame of a menu still opening.
    const auto step = [&](auto&& act) {
      const std::optional<SidebarShot> before = restart_still(run);
      if (!before)
        return false;
      act();
      return testing::wait_for([&] {
        const std::optional<SidebarShot> now = restart_still(run);
        return now && restart_changed(*now, *before) > 30;
      });
    };

    // 1. The first row: right-click, Rename, a new name and Enter.
    ASSERT_TRUE(step([&] { right_click(0); })) << "the menu opens";
    ASSERT_TRUE(step([&] { run.click(k_menu_x, trigger(0) + k_menu_rename); })) << "the rename page";
    run.press("a", {"Control_L"});
    run.press("n", {"Shift_L"});
    for (const char* key : {"i", "g", "h", "t", "l", "y"})
      run.press(key);
    ASSERT_TRUE(step([&] { run.press("Return"); })) << "the menu closes";

    // 2. The second row into a new group "Ops" from the menu.
    ASSERT_TRUE(step([&] { right_click(1); }));
    ASSERT_TRUE(step([&] { run.click(k_menu_x, trigger(1) + k_menu_move); })) << "the group page";
    run.press("o", {"Shift_L"});
    run.press("p");
    run.press("s");
    ASSERT_TRUE(step([&] { run.press("Return"); })) << "moved into the group";

    // 3. The finished thread deleted through its confirm page. The list is
    // grouped now: "Ops" with its thread, then "No group" with three.
    const auto grouped_trigger = [&](int thread_row) {
      return k_restart_title_bar + SidebarShot::k_list + 2 * 34 + thread_row * SidebarShot::k_row + k_menu_trigger;
    };
    (void)trigger;
    ASSERT_TRUE(step([&] { right_click_at(grouped_trigger(3)); }));
    // Destructive rows and buttons take the danger colour: "Delete…" is
    // the red text in the menu's column, the confirm button the red one.
    std::optional<std::pair<int, int>> row;
    ASSERT_TRUE(run.until([&](const SidebarShot& s) { return (row = restart_red(s, 236, 300, grouped_trigger(3))).has_value(); }));
    ASSERT_TRUE(step([&] { run.click(row->first, row->second); })) << "the delete page";
    std::optional<std::pair<int, int>> confirm;
    ASSERT_TRUE(run.until([&](const SidebarShot& s) {
      return (confirm = restart_red(s, 320, 470, grouped_trigger(3))).has_value();
    }));
    ASSERT_TRUE(step([&] { run.click(confirm->first, confirm->second); })) << "deleted";
    EXPECT_EQ(run.close(), 0);
  }
  const storage::Snapshot saved = data.stored();
  std::map<std::uint64_t, const storage::SavedThread*> by_id;
  for (const storage::SavedThread& thread : saved.threads)
    by_id[thread.id] = &thread;
  ASSERT_TRUE(by_id.contains(1) && by_id.contains(2));
  EXPECT_EQ(by_id[1]->title, "Nightly");
  EXPECT_EQ(by_id[2]->group, std::optional<std::string>("Ops"));
  EXPECT_FALSE(by_id.contains(4)) << "the deleted thread";
  EXPECT_EQ(restart_messages(data.file, 4), 0) << "and its saved messages";

  // Started again and closed: what the program loaded and saved again
  // still holds the new name and the group, and no trace of the deleted
  // thread.
  {
    testing::SidebarWindowRun run(k_restart_title_bar);
    ASSERT_TRUE(run.start(TAVROLITH_PROGRAM, {}, data.environment()));
    EXPECT_TRUE(run.until([](const SidebarShot& s) { return s.titled(0); })) << run.stop();
    EXPECT_EQ(run.close(), 0);
  }
  const storage::Snapshot again = data.stored();
  ASSERT_EQ(again.threads.size(), 3u);
  for (const storage::SavedThread& thread : again.threads) {
    EXPECT_NE(thread.id, 4u);
    if (thread.id == 1) {
      EXPECT_EQ(thread.title, "Nightly");
    } else if (thread.id == 2) {
      EXPECT_EQ(thread.group, std::optional<std::string>("Ops"));
    }
  }
  EXPECT_EQ(again.view.group, ai::thread_view::GroupBy::Custom);
  EXPECT_EQ(restart_messages(data.file, 4), 0);
}

}  // namespace
}  // namespace desktop
