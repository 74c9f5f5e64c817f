// The agent page of the real program without a pointer, under a private X
// server with XTest keys only, over three saved threads: Tab reaches the
// thread list, whose keyboard row shows a focus ring and moves with the
// arrows; Shift+F10 and the Menu key open that row's menu, whose rows the
// arrows go through and Enter picks (the pin and the archive land in the
// saved conversations), Escape gives the keyboard back to the row, and
// Enter opens the row's thread, whose composer then shows a ring. In the
// conversation, Tab reaches the current message's buttons. The Arrange
// menu opens from its button's Enter and chooses from the keys.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/ai/storage/database.h"
#include "desktop_testing/frame_trace.h"
#include "desktop_testing/temp_state.h"
#include "fendrel/testing/test_fonts.h"
#include "sidebar_window.h"

namespace desktop {
namespace {

namespace storage = ai::storage;
using testing::SidebarShot;
using testing::SidebarWindowRun;

constexpr int k_title_bar = 44;
// How far two pixels' lumas are apart before they count as drawn apart.
constexpr int k_apart = 12;

struct ThreadKeys {
  testing::TempState state;
  std::filesystem::path project = state.root() / "project";
  std::filesystem::path file = state.data() / "conversations.sqlite3";
  SidebarWindowRun run{k_title_bar};

  // Three threads, the newest first in the list and current; `arrange`
  // changes the saved threads and their arrangement before the start, and
  // `drawn` tells when the list shows them (by default as its first three
  // rows). With `session` the current one holds its agent's session and its
  // prompt names its turn, so that the prompt offers all its buttons.
  void start(const std::function<void(storage::Snapshot&)>& arrange = {},
             std::function<bool(const SidebarShot&)> drawn = {}, bool session = false) {
    testing::write_agent_tab(state.data(), project);
    testing::write_bytes(state.data() / "ai-preferences.json", R"({"provider": "claude"})");
    storage::Snapshot snapshot = testing::three_threads(session);
    if (arrange)
      arrange(snapshot);
    ASSERT_TRUE(testing::save_three_threads(file, project, snapshot));
    // The pointer rests outside the window from before it maps: nothing
    // shows its hover, and no frame of its leaving comes out during a walk.
    run.pointer_outside();
    ASSERT_TRUE(run.start(TAVROLITH_PROGRAM, {},
                          {{"HOME", state.home().string()},
                           {"TAVROLITH_DATA_DIR", state.data().string()},
                           {"TAVROLITH_CLAUDE", TAVROLITH_FAKE_CLAUDE},
                           {"FONTCONFIG_FILE", fendrel::testing::test_fonts_config().string()},
                           {"TZ", "UTC0"},
                           {testing::k_frame_trace, "1"}}));
    if (!drawn)
      drawn = [](const SidebarShot& shot) { return shot.titled(0) && shot.titled(1) && shot.titled(2); };
    ASSERT_TRUE(run.until(drawn)) << run.stop();
  }
  // A look at the window once it rests (the caret's blink aside).
  SidebarShot still() {
    std::optional<SidebarShot> shot = testing::traced_still(run.run(), [&] { return run.shot(); });
    EXPECT_TRUE(shot) << "the window never came to rest";
    return shot ? std::move(*shot) : SidebarShot{};
  }
  // Every key here moves the focus or changes what shows, so the window
  // draws a frame for it: the look is taken once that frame is out and the
  // window rests again, never of the state before the key.
  SidebarShot after(const char* key, const std::vector<const char*>& held = {}) {
    const std::size_t mark = testing::traced_count(run.run());
    run.press(key, held);
    EXPECT_TRUE(testing::wait_for([&] { return drew_since(mark); })) << "the window drew nothing for " << key;
    return still();
  }
  // Whether a frame other than the caret's blink, which comes out at any
  // time while the composer has the keys, was drawn after the first `mark`.
  bool drew_since(std::size_t mark) {
    const std::vector<testing::TracedFrame> frames = testing::traced_frames(run.run());
    return frames.size() > mark &&
           testing::traced_changes(std::vector<testing::TracedFrame>(frames.begin() + static_cast<std::ptrdiff_t>(mark),
                                                                      frames.end())) > 0;
  }
  // A key that moves the focus (opening a menu from the keys moves it into
  // the menu): other frames come out meanwhile (the start's animations, the
  // usage limits read in the background, the save of a pick just made), so
  // the look waits for the frame the focus change asked for.
  SidebarShot moved(const char* key, const std::vector<const char*>& held = {}) {
    const std::size_t mark = testing::traced_count(run.run());
    run.press(key, held);
    EXPECT_TRUE(testing::wait_for([&] { return testing::traced_at_rest(run.run(), k_focus_moved, mark); }))
        << "the window drew no frame for the focus " << key << " moved";
    return still();
  }
  static constexpr const char* k_focus_moved = "fendrel::Window::focus(";
  // The window at rest once it shows what `shows` looks for (a key's
  // effect that can come a frame after the one the key asked for, or after
  // a frame of the background work), or the last look when it never does.
  SidebarShot showing(const std::function<bool(const SidebarShot&)>& shows) {
    SidebarShot shot;
    testing::wait_for([&] {
      shot = still();
      return shows(shot);
    });
    return shot;
  }
  std::optional<storage::SavedThread> stored(std::uint64_t id) { return testing::stored_thread(file, id); }
};

// How many pixels of the box differ between two looks.
int apart(const SidebarShot& a, const SidebarShot& b, int x0, int y0, int x1, int y1) {
  if (a.image.width != b.image.width || a.image.height != b.image.height)
    return std::max(a.image.width * a.image.height, 1);
  int count = 0;
  for (int y = std::max(y0, 0); y < std::min(y1, a.image.height); ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, a.image.width); ++x)
      count += std::abs(a.luma(x, y) - b.luma(x, y)) > k_apart;
  return count;
}
int apart(const SidebarShot& a, const SidebarShot& b) { return apart(a, b, 0, 0, a.image.width, a.image.height); }

// A ring around the row's body, which starts 6 px into the sidebar: its
// left edge, in the 8 px left of the row's text, differs from the look
// without one.
bool ringed(const SidebarShot& shot, const SidebarShot& plain, int row) {
  const int top = shot.row_top(row);
  return apart(shot, plain, 0, top + 8, 8, top + 44) >= 40;
}

// Tab from the start until the keys reach the thread list, which shows it
// with a ring on the current thread's row; false if 40 presses never do.
bool tab_to_list(ThreadKeys& t, const SidebarShot& plain) {
  for (int i = 0; i < 40; ++i)
    if (ringed(t.moved("Tab"), plain, 0))
      return true;
  return false;
}

// Where two looks differ: the bounding box and the count of the pixels.
struct Changed {
  int left = 0, top = 0, right = -1, bottom = -1, count = 0;
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};
Changed changed(const SidebarShot& a, const SidebarShot& b) {
  Changed box{a.image.width, a.image.height, -1, -1, 0};
  for (int y = 0; y < a.image.height; ++y)
    for (int x = 0; x < a.image.width; ++x)
      if (std::abs(a.luma(x, y) - b.luma(x, y)) > k_apart) {
        box.left = std::min(box.left, x), box.top = std::min(box.top, y);
        box.right = std::max(box.right, x), box.bottom = std::max(box.bottom, y);
        ++box.count;
      }
  return box;
}

// Shift+F10 and the Menu key open the keyboard row's menu, the arrows and
// Enter pick its entries, Escape hands the keys back to the row, and Enter
// opens the row's thread: all from the keys, with a ring on the row.
TEST(ThreadKeysRun, TheRowsMenuOpensAndPicksFromTheKeys) {
  ThreadKeys t;
  ASSERT_NO_FATAL_FAILURE(t.start());
  const SidebarShot plain = t.still();
  ASSERT_TRUE(tab_to_list(t, plain)) << "no Tab reached the thread list with a ring on the current thread's row\n"
                                     << t.run.stop();

  SidebarShot shot = t.after("Down");
  EXPECT_TRUE(ringed(shot, plain, 1) && !ringed(shot, plain, 0)) << "Down moves the ring to the next row";

  // Shift+F10: the menu of "Beta notes"; from its end, Up four times is
  // "Pin to top" (Delete…, Archive, Move to group…, Pin to top).
  const SidebarShot closed = shot;
  shot = t.moved("F10", {"Shift_L"});
  ASSERT_GT(apart(shot, closed), 3000) << "Shift+F10 opened no menu\n" << t.run.stop();
  for (int i = 0; i < 4; ++i)
    t.after("Up");
  shot = t.after("Return");
  EXPECT_TRUE(testing::wait_for([&] {
    const std::optional<storage::SavedThread> beta = t.stored(2);
    return beta && beta->pinned;
  })) << "Up and Enter in the menu did not pin the thread";
  // Pinned, it leads the list; the keys are back on its row.
  shot = t.still();
  EXPECT_TRUE(ringed(shot, plain, 0)) << "the menu's pick gives the keyboard back to the row";

  // The Menu key: Escape closes the menu onto the row again.
  const SidebarShot ringed_row = shot;
  shot = t.moved("Menu");
  ASSERT_GT(apart(shot, ringed_row), 3000) << "the Menu key opened no menu\n" << t.run.stop();
  shot = t.after("Escape");
  EXPECT_LT(apart(shot, ringed_row), 200) << "Escape closes the menu and the ring is back on the row";
  shot = t.moved("Menu");
  ASSERT_GT(apart(shot, ringed_row), 3000) << "the Menu key opened no menu again\n" << t.run.stop();
  t.after("Up");
  t.after("Up");
  t.after("Return");
  EXPECT_TRUE(testing::wait_for([&] {
    const std::optional<storage::SavedThread> beta = t.stored(2);
    return beta && beta->archived;
  })) << "Up, Up and Enter after the Menu key did not archive the thread";

  // Enter opens the keyboard row's thread: Alpha plan, then Gamma fix.
  // Its composer takes the keys, and shows it with a ring around its box,
  // beside which its blinking caret alone would be dark half the time.
  t.still();
  t.after("Down");
  shot = t.moved("Return");
  EXPECT_TRUE(testing::wait_for([&] {
    const std::optional<storage::Snapshot> snapshot = testing::stored_row(t.file).second;
    return snapshot && snapshot->active == 3;
  })) << "Enter on the row did not open its thread";
  // A move of the pointer (over the empty conversation) takes the ring
  // away: the keys no longer drive the window. Other frames (the opened
  // thread's own) may come out before the move's, so the looks are read
  // until the move's shows.
  t.run.x().move_pointer(t.run.facts().x + t.run.facts().width / 2, t.run.facts().y + 200);
  const int height = plain.image.height;
  EXPECT_TRUE(testing::wait_for([&] {
    return apart(shot, t.still(), 260, height - 160, plain.image.width / 2, height - 40) >= 200;
  })) << "the composer the keys reached shows no ring";
  EXPECT_EQ(t.run.close(), 0);
}

// A custom group's header is a stop of the thread list's keys, which show
// it with a ring and its "Group actions" button: Tab reaches the button,
// whose menu's entries Tab reaches and Space picks; Shift+F10 on a header
// opens the same menu, whose entries Down reaches and Enter picks, and
// Enter on a header folds its section. What the keys did lands in the saved
// conversations.
TEST(ThreadKeysRun, AGroupHeadersMenuOpensAndPicksFromTheKeys) {
  ThreadKeys t;
  // Alpha and Beta in "Work", Gamma in "Home": the groups go by name, so
  // the rows are the header "Home", Gamma, the header "Work", Alpha and
  // Beta. Headers are 30 px high, threads' rows 58: a thread's row starts
  // where the row `rows` threads and `headers` headers down would.
  const auto thread_top = [](const SidebarShot& shot, int rows, int headers) {
    return shot.row_top(rows) + 30 * headers;
  };
  // The thread's title line holds text, against its row's surface.
  const auto titled = [](const SidebarShot& shot, int top) {
    int ink = 0;
    for (int y = top + 8; y < top + 24; ++y)
      for (int x = 16; x < 140; ++x)
        ink += std::abs(shot.luma(x, y) - shot.luma(150, top + 48)) > 60;
    return ink > 20;
  };
  ASSERT_NO_FATAL_FAILURE(t.start(
      [](storage::Snapshot& snapshot) {
        snapshot.view.group = ai::thread_view::GroupBy::Custom;
        snapshot.threads[0].group = "Work";
        snapshot.threads[1].group = "Work";
        snapshot.threads[2].group = "Home";
      },
      [&](const SidebarShot& shot) {
        return titled(shot, thread_top(shot, 0, 1)) && titled(shot, thread_top(shot, 1, 2)) &&
               titled(shot, thread_top(shot, 2, 2));
      }));
  const SidebarShot plain = t.still();
  const int alpha = thread_top(plain, 1, 2);
  const int work = thread_top(plain, 1, 1);
  // The left side of a ring round the header's row, and the header's
  // button at its right end.
  const auto ring_apart = [&](const SidebarShot& a, const SidebarShot& b) {
    return apart(a, b, 0, work + 6, 8, work + 24);
  };
  const auto button_apart = [&](const SidebarShot& a, const SidebarShot& b) {
    return apart(a, b, 196, work, 244, work + 30);
  };
  // Tab reaches the list, whose keys are on the current thread, Alpha.
  bool reached = false;
  SidebarShot shot = plain;
  for (int i = 0; i < 40 && !reached; ++i) {
    shot = t.moved("Tab");
    reached = apart(shot, plain, 0, alpha + 8, 8, alpha + 44) >= 40;
  }
  ASSERT_TRUE(reached) << "no Tab reached the thread list with a ring on Alpha's row\n" << t.run.stop();
  const SidebarShot on_row = shot;
  t.after("Up");
  shot = t.showing([&](const SidebarShot& now) { return ring_apart(now, on_row) > 30; });
  ASSERT_GT(ring_apart(shot, on_row), 30) << "Up from Alpha shows no ring on the header of Work\n" << t.run.stop();
  EXPECT_GT(button_apart(shot, plain), 40) << "the header of Work with the keys shows no button";
  // Tab: the header's button, whose ring replaces the header's.
  const SidebarShot on_header = shot;
  shot = t.moved("Tab");
  EXPECT_GT(button_apart(shot, on_header), 40) << "Tab from the header shows no ring on its button";
  EXPECT_GT(ring_apart(shot, on_header), 30) << "the header's ring stays while its button has the keys";
  shot = t.after("space");
  ASSERT_GT(apart(shot, on_header), 3000) << "Space on the header's button opened no menu\n" << t.run.stop();
  // Opened from the keys, the menu's first row, Rename group, has them;
  // Tab reaches Remove group.
  t.moved("Tab");
  t.after("space");
  EXPECT_TRUE(testing::wait_for([&] {
    const std::optional<storage::SavedThread> first = t.stored(1);
    const std::optional<storage::SavedThread> second = t.stored(2);
    return first && second && !first->group && !second->group;
  })) << "Tab, Tab and Space in the menu of Work did not remove the group";
  const std::optional<storage::SavedThread> gamma = t.stored(3);
  EXPECT_TRUE(gamma && gamma->group == std::optional<std::string>("Home")) << "the other group stays";

  // The keys are back in the list: Home is its first row, the header of
  // Home, whose menu Shift+F10 opens on its first row, Rename group; Down
  // twice is "Archive all" (Remove group, Archive all).
  t.still();
  const SidebarShot closed = t.after("Home");
  shot = t.moved("F10", {"Shift_L"});
  ASSERT_GT(apart(shot, closed), 3000) << "Shift+F10 on the header opened no menu\n" << t.run.stop();
  for (int i = 0; i < 2; ++i)
    t.after("Down");
  t.after("Return");
  EXPECT_TRUE(testing::wait_for([&] {
    const std::optional<storage::SavedThread> archived = t.stored(3);
    return archived && archived->archived;
  })) << "Down and Enter in the menu of Home did not archive its thread";
  const std::optional<storage::SavedThread> first = t.stored(1);
  EXPECT_TRUE(first && !first->archived) << "a thread of no group stays";

  // "Archive all" left the keys in the list: Home is the header of the
  // threads of no group, where Enter folds the section and unfolds it.
  const auto folded = [&] {
    const std::optional<storage::Snapshot> snapshot = testing::stored_row(t.file).second;
    return snapshot && snapshot->view.collapsed.contains("ungrouped");
  };
  t.still();
  t.after("Home");
  t.after("Return");
  EXPECT_TRUE(testing::wait_for(folded)) << "Enter on the header of the threads of no group did not fold them";
  t.after("Return");
  EXPECT_TRUE(testing::wait_for([&] { return !folded(); })) << "Enter again did not unfold them";
  EXPECT_EQ(t.run.close(), 0);
}

// The "Arrange threads" button, the Tab stop just before the thread list,
// opens its menu on Enter; the arrows reach its choices, and Enter or
// Space on one chooses it as a click does, leaving the menu open for the
// next choice. The choices land in the saved arrangement.
TEST(ThreadKeysRun, TheArrangeMenuChoosesFromTheKeys) {
  ThreadKeys t;
  ASSERT_NO_FATAL_FAILURE(t.start());
  ASSERT_TRUE(tab_to_list(t, t.still())) << "no Tab reached the thread list\n" << t.run.stop();
  const SidebarShot on_button = t.moved("Tab", {"Shift_L"});
  t.moved("Return");
  const SidebarShot shot = t.showing([&](const SidebarShot& now) { return apart(now, on_button) > 3000; });
  ASSERT_GT(apart(shot, on_button), 3000) << "Enter on Arrange threads opened no menu\n" << t.run.stop();
  // Whether the saved arrangement comes to be as `is` wants.
  const auto saved = [&](const std::function<bool(const ai::thread_view::ThreadView&)>& is) {
    return testing::wait_for([&] {
      const std::optional<storage::Snapshot> snapshot = testing::stored_row(t.file).second;
      return snapshot && is(snapshot->view);
    });
  };
  using ai::thread_view::SortBy;
  // The last choice is "Name" (Reset shows only once the list is arranged).
  t.moved("End");
  t.after("Return");
  EXPECT_TRUE(saved([](const auto& view) { return view.sort == SortBy::Name; }))
      << "End and Enter in the Arrange menu did not sort the threads by name";
  // The menu stays open: Up is "Last activity", which Space chooses.
  t.moved("Up");
  t.after("space");
  EXPECT_TRUE(saved([](const auto& view) { return view.sort == SortBy::Activity; }))
      << "Up and Space in the Arrange menu did not sort the threads by activity";
  // Home is "Active"; Down, "Archived".
  t.moved("Home");
  t.moved("Down");
  t.after("Return");
  EXPECT_TRUE(saved([](const auto& view) { return view.archived; }))
      << "Home, Down and Enter in the Arrange menu did not show the archived threads";
  EXPECT_EQ(t.run.close(), 0);
}

// Every Tab stop of the agent page shows where the keyboard is: the look at
// each stop differs from the looks at the stops before and after it (where
// that stop's ring is gone) in more pixels than a caret's blink. The walk
// starts from the composer, which has the keys, and goes round once.
TEST(ThreadKeysRun, EveryTabStopOfTheAgentPageShowsTheKeyboard) {
  ThreadKeys t;
  ASSERT_NO_FATAL_FAILURE(t.start());
  // The first stop is the one after the composer: the composer's own look
  // is taken once the keys, not the start, gave it the focus.
  std::vector<SidebarShot> stops{t.moved("Tab")};
  bool round = false;
  for (int i = 0; i < 80 && !round; ++i) {
    stops.push_back(t.moved("Tab"));
    round = stops.size() > 2 && apart(stops.back(), stops.front()) < 60;
  }
  ASSERT_TRUE(round) << "Tab never came round in 80 presses\n" << t.run.stop();
  stops.pop_back();
  const std::size_t n = stops.size();
  std::vector<std::string> unmarked;
  for (std::size_t i = 0; i < n; ++i) {
    const SidebarShot& here = stops[i];
    const SidebarShot& before = stops[(i + n - 1) % n];
    const SidebarShot& next = stops[(i + 1) % n];
    int own = 0;
    for (int y = 0; y < here.image.height; ++y)
      for (int x = 0; x < here.image.width; ++x)
        own += std::abs(here.luma(x, y) - before.luma(x, y)) > k_apart &&
               std::abs(here.luma(x, y) - next.luma(x, y)) > k_apart;
    if (own < 60) {
      // Where this stop's look differs from the one before, to find it by.
      int l = here.image.width, tp = here.image.height, r = -1, b = -1;
      for (int y = 0; y < here.image.height; ++y)
        for (int x = 0; x < here.image.width; ++x)
          if (std::abs(here.luma(x, y) - before.luma(x, y)) > k_apart)
            l = std::min(l, x), tp = std::min(tp, y), r = std::max(r, x), b = std::max(b, y);
      unmarked.push_back("stop " + std::to_string(i) + " of " + std::to_string(n) + " (" + std::to_string(own) +
                         " own pixels; changed from the stop before in " + std::to_string(l) + "," +
                         std::to_string(tp) + " … " + std::to_string(r) + "," + std::to_string(b) + ")");
    }
  }
  std::string listed;
  for (const std::string& line : unmarked)
    listed += line + "\n";
  EXPECT_TRUE(unmarked.empty()) << "Tab stops that show no focus:\n" << listed;
  EXPECT_EQ(t.run.close(), 0);
}

// The buttons under a message, which the pointer shows by hovering it, are
// reached from the conversation by keys alone: Tab into the conversation
// makes its latest message current, Tab from the conversation goes to the
// current message's "Copy message", showing its ring, Tab and
// Shift+Tab go from button to button, Enter copies the message's text to
// the desktop's clipboard, Shift+Tab from the first button and Escape give
// the keys back to the conversation, Space presses "Rewind to here…", and
// Tab from the conversation then reaches the confirmation's buttons first.
TEST(ThreadKeysRun, TabFromTheConversationReachesTheCurrentMessagesButtons) {
  ThreadKeys t;
  ASSERT_NO_FATAL_FAILURE(t.start({}, {}, /*session=*/true));
  const SidebarShot plain = t.still();
  // The conversation is the stop after the thread list and its row's
  // "Thread actions".
  ASSERT_TRUE(tab_to_list(t, plain)) << "no Tab reached the thread list\n" << t.run.stop();
  t.moved("Tab");
  const SidebarShot on_reply = t.moved("Tab");
  // The keys arrive on the latest message, the reply; Up reaches the
  // prompt, whose buttons are "Copy message", "Edit message", "Rewind to
  // here…" and "Fork from here".
  const SidebarShot at_prompt = t.after("Up");
  EXPECT_GT(apart(at_prompt, on_reply, 260, 0, at_prompt.image.width, at_prompt.image.height), 40)
      << "Up from the conversation's reply moved nothing";

  const SidebarShot on_copy = t.moved("Tab");
  const SidebarShot on_edit = t.moved("Tab");
  // Between the two looks only the ring moved, from one button to the one
  // beside it: a small box, with a ring at either end.
  const Changed rings = changed(on_copy, on_edit);
  EXPECT_GE(rings.count, 40) << "the ring did not move from Copy to Edit";
  EXPECT_LE(rings.width(), 80) << "Tab and Tab changed more than two buttons' rings: " << rings.left << "," << rings.top
                               << " … " << rings.right << "," << rings.bottom;
  EXPECT_LE(rings.height(), 40) << "Tab and Tab changed more than two buttons' rings: " << rings.left << ","
                                << rings.top << " … " << rings.right << "," << rings.bottom;
  const int middle = (rings.left + rings.right) / 2;
  EXPECT_GE(apart(on_copy, on_edit, rings.left, rings.top, middle, rings.bottom + 1), 15)
      << "the first button shows no ring";
  EXPECT_GE(apart(on_copy, on_edit, middle + 1, rings.top, rings.right + 1, rings.bottom + 1), 15)
      << "the second button shows no ring";

  EXPECT_LT(apart(t.after("Tab", {"Shift_L"}), on_copy), 60) << "Shift+Tab did not go back to Copy message";
  t.run.press("Return", {});
  const std::string display = t.run.run().display_name();
  EXPECT_TRUE(testing::wait_for([&] { return testing::x_clipboard(display) == "Plan the work"; }))
      << "Enter on Copy message put '" << testing::x_clipboard(display) << "' on the clipboard";
  // Shift+Tab from the first button: the conversation, its ring around the
  // prompt again (once the copy's check mark has turned back).
  t.after("Tab", {"Shift_L"});
  EXPECT_TRUE(testing::wait_for([&] { return apart(t.still(), at_prompt) < 60; }))
      << "Shift+Tab from Copy message did not give the keys back to the conversation";
  t.moved("Tab");
  EXPECT_LT(apart(t.moved("Escape"), at_prompt), 60) << "Escape did not give the keys back to the conversation";

  // Space on "Rewind to here…" opens its confirmation; from the
  // conversation, Tab reaches its Cancel first, whose Enter closes it and
  // gives the keys back to the conversation.
  t.moved("Tab");
  t.moved("Tab");
  t.moved("Tab");
  const SidebarShot asked = t.after("space");
  ASSERT_GT(apart(asked, at_prompt), 1500) << "Space on Rewind to here… opened no confirmation\n" << t.run.stop();
  t.moved("Escape");
  t.moved("Tab");
  t.run.press("Return", {});
  EXPECT_TRUE(testing::wait_for([&] { return apart(t.still(), at_prompt) < 60; }))
      << "Enter on the confirmation's Cancel did not close it onto the conversation";

  // Past the last button ("Fork from here") Tab goes on, not round to the
  // first.
  for (int i = 0; i < 4; ++i)
    t.moved("Tab");
  EXPECT_GE(apart(t.moved("Tab"), on_copy, rings.left, rings.top, middle, rings.bottom + 1), 15)
      << "Tab past the last button came back to Copy message";
  EXPECT_EQ(t.run.close(), 0);
}

}  // namespace
}  // namespace desktop
