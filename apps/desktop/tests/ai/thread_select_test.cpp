// Choosing threads and providers: the remembered provider that fresh
// threads start with, the provider of a fresh thread, selecting a thread
// (its history, popups and the undo state), revealing and scrolling to a
// row, pins placed at a rank, and the two column dividers.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/ai/ai.h"
#include "desktop/ai/preferences.h"
#include "desktop/ai/thread_view/thread_view.h"
#include "panel_fixture.h"

namespace desktop::ai {
namespace {

namespace protocol = engine::protocol;
using Cx = fendrel::Context<Ai>;

// Sets just the provider and the two check states. The path and the installation detail keep their
// defaults, so a test that depends on them assigns them to the returned status afterwards.
protocol::ProviderStatus select_status(protocol::Provider provider, protocol::CheckState installed,
                                       protocol::CheckState compatible) {
  protocol::ProviderStatus status;
  status.provider = provider;
  status.installation.state = installed;
  status.compatibility.state = compatible;
  return status;
}

// SetUp opens the panel before each test body, so every test begins with a live window. The
// helpers change and read state through the harness, because building a thread needs both the
// window and the panel's context.
struct ThreadSelect : ::testing::Test {
  testing::PanelHarness h;
  void SetUp() override { h.open(); }

  // Replaces the whole preferences global, so settings other than the provider go back to their
  // defaults. Passing nullopt still leaves a global in place, which is a different state from
  // having no preferences at all.
  void remember(std::optional<protocol::Provider> provider) {
    h.cx.update([&](fendrel::App& app) {
      preferences::Preferences remembered;
      remembered.provider = provider;
      app.set_global(std::move(remembered));
    });
  }
  std::optional<protocol::Provider> chosen() {
    return h.read([](const Ai& ai, const fendrel::App& app) { return ai.chosen(app); });
  }
  // Threads 1 … n, newest first by id, thread 1 current.
  void threads(std::size_t n) {
    // The thread at index i gets id i + 1, so after threads(3) index 2 holds id 3. Tests below
    // pass an index to some calls and an id to others, and rely on this offset to tell them apart.
    h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) {
      ai.threads.clear();
      for (std::size_t i = 1; i <= n; ++i) {
        Thread made = Ai::thread(i, fendrel::SharedString("thread " + std::to_string(i)), {}, window, cx);
        // Each thread gets its own creation time, 1001 for id 1, 1002 for id 2 and so on, so an
        // order by creation has no ties.
        made.created = 1'000 + static_cast<std::int64_t>(i);
        ai.threads.push_back(std::move(made));
      }
      ai.selected = 0;
      // Keeps ids unique: with n = 3 the ids 1 to 3 are taken, so the next thread added must start
      // at 4.
      ai.next_id = n + 1;
    });
  }
  std::uint64_t current() {
    return h.read([](const Ai& ai, const fendrel::App&) { return ai.threads[ai.selected].id; });
  }
};

// Each case sets the remembered provider and the list of check results, then asks which provider a
// fresh thread would get. Either failed check on the remembered provider gives nullopt, while a
// failure of another provider has no effect.
TEST_F(ThreadSelect, ChosenIsTheRememberedProviderOnlyWhileItIsUsable) {
  using protocol::CheckState;
  using protocol::Provider;
  // Has to come before the loop: remember() installs the global and nothing in this test removes
  // it again.
  EXPECT_EQ(chosen(), std::nullopt) << "no preferences at all";
  struct Case {
    const char* why;
    std::optional<Provider> remembered;
    std::vector<protocol::ProviderStatus> statuses;
    std::optional<Provider> expected;
  };
  const Case cases[] = {
      {"nothing remembered", std::nullopt, {}, std::nullopt},
      {"never checked counts as usable", Provider::Claude, {}, Provider::Claude},
      {"checked and fine", Provider::Claude, {select_status(Provider::Claude, CheckState::Passed, CheckState::Passed)},
       Provider::Claude},
      {"not installed", Provider::Claude, {select_status(Provider::Claude, CheckState::Failed, CheckState::Passed)},
       std::nullopt},
      {"an unsupported version", Provider::Claude,
       {select_status(Provider::Claude, CheckState::Passed, CheckState::Failed)}, std::nullopt},
      {"another provider failed", Provider::Claude,
       {select_status(Provider::Codex, CheckState::Failed, CheckState::Failed)}, Provider::Claude},
  };
  for (const Case& c : cases) {
    remember(c.remembered);
    // The whole list is replaced, so a failed check from one case cannot decide the next one.
    h.update([&](Ai& ai, fendrel::Window&, Cx&) { ai.providers = c.statuses; });
    EXPECT_EQ(chosen(), c.expected) << c.why;
  }
}

// Follows the provider through three starts: an empty thread that is reused, a second thread that
// is added, and one added while the remembered provider cannot be used.
TEST_F(ThreadSelect, FreshThreadsStartAsTheChosenProvider) {
  remember(protocol::Provider::Pi);
  // The panel's first thread is empty: New thread reuses it, started as Pi.
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.new_thread(window, cx); });
  EXPECT_EQ(h.thread([](const Thread& t, fendrel::App&) { return t.provider; }), protocol::Provider::Pi);
  // A named thread no longer counts as empty, so this call adds a second thread where the call
  // before reused the first. Without the flag the count would stay at 1.
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.threads[0].named = true; ai.new_thread(window, cx); });
  const auto [count, provider, first] = h.read([](const Ai& ai, const fendrel::App&) {
    return std::tuple(ai.threads.size(), ai.threads[ai.selected].provider, ai.selected);
  });
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(first, 0u) << "the new thread comes first and is current";
  EXPECT_EQ(provider, protocol::Provider::Pi);
  // Remembered but not installed: the new thread keeps the current one's.
  h.update([](Ai& ai, fendrel::Window&, Cx&) {
    ai.providers = {select_status(protocol::Provider::Pi, protocol::CheckState::Failed, protocol::CheckState::Passed)};
    // Codex differs from the remembered Pi, so a thread that wrongly started as the uninstalled
    // provider would show up in the expectation below.
    ai.threads[ai.selected].provider = protocol::Provider::Codex;
  });
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.add_thread(fendrel::SharedString("x"), window, cx); });
  EXPECT_EQ(h.thread([](const Thread& t, fendrel::App&) { return t.provider; }), protocol::Provider::Codex);
}

// Covers the order of the checks. Claude fails both and gets only the installation message, Codex
// fails just the second and gets the version message, and Pi has no status at all, which counts as
// no problem.
TEST_F(ThreadSelect, ProviderProblemsNameTheInstallationFirst) {
  using protocol::CheckState;
  h.update([](Ai& ai, fendrel::Window&, Cx&) {
    ai.providers = {select_status(protocol::Provider::Claude, CheckState::Failed, CheckState::Failed),
                    select_status(protocol::Provider::Codex, CheckState::Passed, CheckState::Failed)};
  });
  const auto problems = h.read([](const Ai& ai, const fendrel::App&) {
    return std::vector{ai.provider_problem(protocol::Provider::Claude), ai.provider_problem(protocol::Provider::Codex),
                       ai.provider_problem(protocol::Provider::Pi)};
  });
  EXPECT_EQ(problems[0], "Claude Code is not installed. Set it up in AI settings.");
  EXPECT_EQ(problems[1], "This Codex version is not supported. Update it, then refresh.");
  EXPECT_EQ(problems[2], std::nullopt);
}

// An agent that was found but cannot run is not called missing: the picker
// says what the check found, as the settings page does.
TEST_F(ThreadSelect, AFoundAgentThatCannotRunIsNotCalledMissing) {
  struct Case {
    const char* why;
    std::optional<std::filesystem::path> path;
    std::string detail;
    std::string problem;
  };
  const std::string old_node = "Pi needs Node.js 22.19 or newer, but found v18.19.0. Update Node.js, then refresh.";
  const std::string no_node = "Pi needs Node.js 22.19 or newer. Install Node.js, then refresh.";
  const std::string failing = "Executable failed its version check (exit status 1)";
  // The second and the last case both lack a path, yet only the last gets the general sentence, so
  // the path alone cannot decide the message. In the first three cases the detail comes back word
  // for word.
  const Case cases[] = {
      {"found with a Node.js too old", "/p/node_modules/.bin/../@mariozechner/pi-coding-agent/dist/cli.js", old_node,
       old_node},
      {"the package found without any Node.js", std::nullopt, no_node, no_node},
      {"found, failing its version check", "/usr/local/bin/pi", failing, failing},
      {"nothing found", std::nullopt, "Pi is not installed or its package could not be found.",
       "Pi is not installed. Set it up in AI settings."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    h.update([&](Ai& ai, fendrel::Window&, Cx&) {
      // Installation is Failed in every case, so the differences in the answer come from the path
      // and the detail alone. Compatibility is Unknown, as a program that never ran has no version
      // to judge.
      protocol::ProviderStatus pi =
          select_status(protocol::Provider::Pi, protocol::CheckState::Failed, protocol::CheckState::Unknown);
      pi.path = c.path;
      pi.installation.detail = c.detail;
      ai.providers = {pi};
    });
    EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.provider_problem(protocol::Provider::Pi); }),
              c.problem);
  }
}

// The provider may change only while a thread has no messages, loaded or saved, is not running,
// and the wanted provider is usable. A refused change must leave the remembered provider alone
// too, so both values are checked in each case.
TEST_F(ThreadSelect, SelectProviderChangesOnlyAFreshThreadAndRemembersIt) {
  remember(std::nullopt);
  struct Case {
    const char* why;
    // Plain function pointers are enough because the lambdas capture nothing. Each one gets the
    // thread and the panel, since the last case spoils the provider list and not the thread.
    void (*prepare)(Thread&, Ai&);
    bool changes;
  };
  const Case cases[] = {
      {"fresh", [](Thread&, Ai&) {}, true},
      {"has a message", [](Thread& t, Ai&) { t.messages.mut().push_back(Message{}); }, false},
      {"has saved messages", [](Thread& t, Ai&) { t.history_start = 3; }, false},
      {"running", [](Thread& t, Ai&) { t.busy = true; }, false},
      {"the provider is not installed",
       [](Thread&, Ai& ai) {
         ai.providers = {select_status(protocol::Provider::Claude, protocol::CheckState::Failed,
                                       protocol::CheckState::Passed)};
       },
       false},
  };
  for (const Case& c : cases) {
    // Builds the thread anew for each case. Otherwise the message pushed by the second case would
    // still be there in the later ones, and they would be refused for the wrong reason.
    threads(1);
    h.update([&](Ai& ai, fendrel::Window&, Cx&) {
      // Cleared before prepare runs, because prepare may fill the list itself; clearing afterwards
      // would wipe out the failed status of the last case.
      ai.providers.clear();
      c.prepare(ai.threads[0], ai);
    });
    h.update([](Ai& ai, fendrel::Window&, Cx& cx) { ai.select_provider(protocol::Provider::Claude, cx); });
    const auto [provider, remembered] = h.read([](const Ai& ai, const fendrel::App& app) {
      return std::pair(ai.threads[0].provider, app.global<preferences::Preferences>().provider);
    });
    // The thread made by threads(1) stands at Codex here, so Codex after the call means that the
    // change was refused.
    EXPECT_EQ(provider, c.changes ? protocol::Provider::Claude : protocol::Provider::Codex) << c.why;
    EXPECT_EQ(remembered, c.changes ? std::optional(protocol::Provider::Claude) : std::nullopt) << c.why;
    // The first case remembers Claude. Without this reset the second case, which must remember
    // nothing, would still read Claude and fail.
    remember(std::nullopt);
  }
}

// Which of the panel's menus and popovers stand open.
struct OpenMenus {
  // The cases fill these fields by position, and all eight are bools, so a changed order here
  // would still compile while giving wrong expectations. Keep it the same as in the case table and
  // in the snapshot the test takes.
  bool context_menu, branch, context, options, limits, filter, thread_menu, group_menu;
  friend bool operator==(const OpenMenus&, const OpenMenus&) = default;
  // Lets a failed comparison print each menu by name, so the one that differs can be found without
  // counting through eight flags.
  friend std::ostream& operator<<(std::ostream& out, const OpenMenus& m) {
    return out << "context menu " << m.context_menu << ", branch " << m.branch << ", context " << m.context
               << ", options " << m.options << ", limits " << m.limits << ", filter " << m.filter << ", thread menu "
               << m.thread_menu << ", group menu " << m.group_menu;
  }
};

// Each opening closes the menus that its own list names and leaves the
// others as they stand: the context popover leaves the limits popover
// open, and the composer's popovers leave the thread list's filter.
TEST_F(ThreadSelect, EachOpeningClosesOnlyTheMenusOfItsList) {
  // The menus below refer to threads by id, 2 for the one already open and 3 for the one opened,
  // so both ids have to exist.
  threads(3);
  using Open = void (*)(Ai&, fendrel::Window&, Cx&);
  struct Case {
    const char* what;
    Open open;
    OpenMenus left;
  };
  // Each row gives what stands open afterwards, the menu just opened included. Opening the options
  // picker, for example, closes the context menu, the branch picker and the thread menu and leaves
  // the other four, while a thread menu closes everything but itself.
  const Case cases[] = {
      {"the options picker", [](Ai& ai, fendrel::Window& w, Cx& cx) { ai.set_options_open(true, w, cx); },
       {false, false, true, true, true, true, false, true}},
      {"the limits popover", [](Ai& ai, fendrel::Window& w, Cx& cx) { ai.open_limits(true, w, cx); },
       {false, false, false, false, true, true, false, true}},
      {"the context popover", [](Ai& ai, fendrel::Window& w, Cx& cx) { ai.open_context(true, w, cx); },
       {false, false, true, false, true, true, false, true}},
      {"the composer's context menu", [](Ai& ai, fendrel::Window& w, Cx& cx) { ai.set_context_menu_open(true, w, cx); },
       {true, false, true, false, true, true, true, true}},
      {"the branch picker", [](Ai& ai, fendrel::Window& w, Cx& cx) { ai.set_branch_open(true, w, cx); },
       {false, true, true, false, true, true, false, true}},
      {"the thread filter", [](Ai& ai, fendrel::Window& w, Cx& cx) { ai.set_filter_open(true, w, cx); },
       {true, true, true, true, true, true, false, false}},
      {"a thread menu", [](Ai& ai, fendrel::Window& w, Cx& cx) { ai.open_thread_menu(3, false, w, cx); },
       {false, false, false, false, false, false, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) {
      // Everything starts open, so a false in the result can only come from the opening under
      // test. The state is set again for each case because the case before has closed some of it.
      ai.menu_open = ai.branch_menu_open = ai.context_meter_open = ai.limits_open = ai.filter_open = true;
      // The picker's own opening does nothing while it is open.
      ai.options_open = std::string_view(c.what) != "the options picker";
      ai.menu_thread = 2;
      ai.renaming_group = fendrel::SharedString::from_static("Group");
      c.open(ai, window, cx);
    });
    // The thread menu and the group menu have no flag of their own: an optional that holds a value
    // means open. The thread menu case therefore checks that some thread's menu is open, not which
    // one.
    const OpenMenus left = h.read([](const Ai& ai, const fendrel::App&) {
      return OpenMenus{ai.menu_open,   ai.branch_menu_open, ai.context_meter_open, ai.options_open,
                       ai.limits_open, ai.filter_open,      ai.menu_thread.has_value(), ai.renaming_group.has_value()};
    });
    EXPECT_EQ(left, c.left);
  }
}

// Walks through the selections in order: the current thread again, a move during an undo, a move
// after it, and a thread whose history has to be read. Each step builds on the thread selected by
// the one before.
TEST_F(ThreadSelect, SelectingResetsThePopupsAndRecordsOnlyRealMoves) {
  threads(3);
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) {
    ai.menu_thread = 2;
    ai.menu_open = ai.options_open = ai.branch_menu_open = ai.limits_open = ai.context_meter_open = true;
    ai.quote = "quoted";
    ai.worktree_prompt = 1;
    // Index 0 is already current. Choosing it again must still clear the popups, the quote and the
    // worktree prompt, but must not add a visit, or going back would lead to the same thread.
    ai.select_thread(0, window, cx);
  });
  const auto reset = h.read([](const Ai& ai, const fendrel::App&) {
    return !ai.menu_thread && !ai.menu_open && !ai.options_open && !ai.branch_menu_open && !ai.limits_open &&
           !ai.context_meter_open && !ai.quote && !ai.worktree_prompt && ai.visits.back.empty();
  });
  EXPECT_TRUE(reset) << "the current thread again: popups reset, nothing recorded";

  // While a change is undone the undo message and the marked row stay.
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) {
    ai.undoing = true;
    ai.undo_message = "Undoing";
    ai.marked_row = std::pair<std::uint64_t, timeline::Row>{1, timeline::Row::message(4)};
    ai.select_thread(1, window, cx);
  });
  EXPECT_TRUE(h.read([](const Ai& ai, const fendrel::App&) { return ai.undo_message && ai.marked_row; }));
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) {
    // The flag has to be down before the selection, since the selection looks at it to decide
    // whether the undo message and the marked row are dropped.
    ai.undoing = false;
    ai.select_thread(2, window, cx);
  });
  EXPECT_TRUE(h.read([](const Ai& ai, const fendrel::App&) { return !ai.undo_message && !ai.marked_row; }));
  // The list holds the ids of the threads that were left, oldest first. Moving from index 0 to 1
  // records id 1, and from index 1 to 2 records id 2; the thread now current is not in it.
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.visits.back; }),
            (std::vector<std::uint64_t>{1, 2}));
  // A thread with saved messages but none loaded starts loading them (the
  // panel keeps its conversations in a file for this).
  engine::test::TempFolder storage;
  h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) {
    ai.persistence.emplace(storage.path() / "conversations.sqlite3");
    ai.persistence->loading = false;
    // A start of 5 with no messages in memory means that five earlier messages exist only in
    // storage, which is what makes the selection begin a read. Thread 2 keeps its default start
    // and so must not load anything.
    ai.threads[0].history_start = 5;
    ai.select_thread(0, window, cx);
    ai.select_thread(1, window, cx);
    // Checked inside the same update, while the read is still under way. Once the pending work has
    // run, the flag is down again, as the last expectations show.
    EXPECT_TRUE(ai.threads[0].loading_history);
    EXPECT_FALSE(ai.threads[1].loading_history);
  });
  // The file holds no such history: the read says so on the thread.
  h.cx.run_until_parked();
  h.thread([](const Thread& t, const fendrel::App&) {
    EXPECT_FALSE(t.loading_history);
    EXPECT_EQ(t.history_error, "Saved history is incomplete. It has been left unchanged.");
  });
}

TEST_F(ThreadSelect, RevealShowsTheListAndSectionThatHoldTheThread) {
  threads(3);
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) {
    // Thread 2 and its fork, thread 3, are both archived and thread 1 is not, so the archived list
    // holds just these two.
    ai.threads[1].archived = true;
    ai.threads[2].parent = 2;
    ai.threads[2].archived = true;
    ai.thread_view.group = thread_view::GroupBy::Custom;
    ai.thread_view.collapsed = {"ungrouped", "pinned"};
    // Takes an index, so 2 means the fork with id 3, whereas the parent set above is an id. The
    // fork has no group and is not pinned, so only "ungrouped" is opened and "pinned" stays
    // collapsed.
    ai.reveal_thread(2, cx);
    static_cast<void>(window);
  });
  const auto view = h.read([](const Ai& ai, const fendrel::App&) { return ai.thread_view; });
  EXPECT_TRUE(view.archived);
  EXPECT_EQ(view.collapsed, (std::set<std::string>{"pinned"}));
  // Scrolling asks for the thread's row: the section header is row 0.
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.scroll_to_thread(2); });
  const auto pending = h.read([](const Ai& ai, const fendrel::App&) { return ai.thread_list.pending_scroll(); });
  ASSERT_TRUE(pending.has_value());
  EXPECT_EQ(pending->item_index, 2u) << "header, parent, then the fork";
}

TEST_F(ThreadSelect, PinsArePlacedAtARankAndNumberedAgain) {
  threads(5);
  h.update([](Ai& ai, fendrel::Window&, Cx&) {
    // The ranks start with gaps, 0, 3 and 7, so the expectations also show that placing pins
    // numbers all of them again from 0 without holes.
    for (auto [id, rank] : {std::pair{1, 0}, {2, 3}, {3, 7}}) {
      Thread& t = ai.threads[*ai.thread_index(id)];
      t.pinned = true;
      t.pin_rank = rank;
    }
  });
  const auto pins = [&] {
    return h.read([](const Ai& ai, const fendrel::App&) {
      std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
      // Goes through the sorted order and also reports the stored rank, so a list in the right
      // order with stale ranks would still fail.
      for (std::size_t i : ai.sorted_threads())
        if (ai.threads[i].pinned)
          out.emplace_back(ai.threads[i].id, ai.threads[i].pin_rank);
      return out;
    });
  };
  using Pins = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
  // Thread 4 is not pinned yet, 2 is, and the second 4 is a repeat. Taking the moved ids out
  // leaves 1 and 3; inserting 4 and 2 at rank 1 gives 1, 4, 2, 3, with the repeat ignored.
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.place_pins({4, 2, 4}, 1); });
  EXPECT_EQ(pins(), (Pins{{1, 0}, {4, 1}, {2, 2}, {3, 3}}));
  // A rank past the end is cut to the end: with four pins in place, 99 puts thread 5 at rank 4.
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.place_pins({5}, 99); });
  EXPECT_EQ(pins(), (Pins{{1, 0}, {4, 1}, {2, 2}, {3, 3}, {5, 4}}));
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.place_pins({99, 3}, 0); });
  EXPECT_EQ(pins(), (Pins{{3, 0}, {1, 1}, {4, 2}, {2, 3}, {5, 4}})) << "a missing id is skipped";
}

TEST_F(ThreadSelect, DividersKeepTheirColumnsWithinBounds) {
  struct Case {
    const char* why;
    std::uint8_t which;
    float panel_width;
    float mouse_x;  // from the panel's left edge
    bool sidebar_visible;
    float expected;
  };
  constexpr float k_nan = std::numeric_limits<float>::quiet_NaN();
  // The sidebar takes the mouse position as its width, held between 200 and 480. The details
  // column is measured from the right: at 838 of 1240 there are 402 left, and the width is 2 less,
  // 400. At 1200 only 40 are left, which is raised to 240.
  const Case cases[] = {
      {"sidebar to the far left", Divider::k_sidebar, 1000, -50, true, 200},
      {"sidebar in between", Divider::k_sidebar, 1000, 300, true, 300},
      {"sidebar capped at 480", Divider::k_sidebar, 1000, 900, true, 480},
      {"a narrow panel keeps 200", Divider::k_sidebar, 500, 450, true, 200},
      {"a mouse that is no number", Divider::k_sidebar, 1000, k_nan, true, 480},
      // Available 1000 (sidebar 240 of 1240): the limit is 640.
      {"details limit", Divider::k_details, 1240, 0, true, 640},
      {"details at least 240", Divider::k_details, 1240, 1200, true, 240},
      {"details at most 720", Divider::k_details, 2400, 0, false, 720},
      {"details in between", Divider::k_details, 1240, 838, true, 400},
  };
  for (const Case& c : cases) {
    const float width = h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) {
      // Set again for each case, because the sidebar cases write this width and the details cases
      // subtract it: 1240 less 240 leaves the 1000 that their limit is based on.
      ai.sidebar_width = 240;
      ai.sidebar_visible = c.sidebar_visible;
      const Divider drag{c.which};
      // The panel starts at x = 100, not 0, so a width taken from the window position without
      // removing the panel's edge would be 100 off and fail the in-between cases.
      const fendrel::Bounds<fendrel::Pixels> panel{{fendrel::px(100), fendrel::px(0)},
                                                  {fendrel::px(c.panel_width), fendrel::px(700)}};
      fendrel::MouseMoveEvent move;
      move.position = {fendrel::px(100 + c.mouse_x), fendrel::px(10)};
      ai.drag_divider(fendrel::DragMoveEvent<Divider>{move, panel, drag}, window, cx);
      return c.which == Divider::k_sidebar ? ai.sidebar_width : ai.details_width;
    });
    EXPECT_FLOAT_EQ(width, c.expected) << c.why;
  }
}

}  // namespace
}  // namespace desktop::ai
