// The terminals page over real shells (/bin/sh) in a window of the test
// platform: first sizes and numbers, the split widths, where splits start,
// the focus and active tab after closes, stepping between panes, shells
// that exit, activation with and without scrolling the sidebar, commands
// typed into a new tab, a shell that cannot start, ids that are gone, a
// page moved to another window, and the bad input the page must survive.
#include "desktop/terminal/terminals.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/text.h"
#include "terminal/terminals_rig.h"

namespace desktop::terminal {
namespace {

using namespace std::chrono_literals;
using fendrel::App;
using fendrel::Entity;
using fendrel::px;
using fendrel::Window;
using view::TerminalEvent;
using view::TerminalView;

// ---------------------------------------------------------------------------
// Sizes and numbers

TEST(TerminalsPage, FirstSizeNumbersAndTheirReuse) {
  TerminalsRig rig;
  rig.new_terminals(1);
  ASSERT_EQ(rig.read().groups.size(), 1u);
  EXPECT_EQ(rig.view(0, 0).session().size(), (session::Size{24, 80, 8, 17})) << "the first terminal's size";
  EXPECT_EQ(rig.id(0, 0), 1u);
  EXPECT_EQ(rig.view(0, 0).cwd(), rig.folder);
  EXPECT_EQ(rig.focused(), std::optional(rig.focus_of(0, 0))) << "a new terminal has the focus";
  rig.new_terminals(2);
  EXPECT_EQ(rig.ids(), (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_EQ(rig.read().active, 2u) << "the newest tab is active";
  rig.close(0, 0);
  rig.new_terminals(1);
  EXPECT_EQ(rig.ids(), (std::vector<std::uint64_t>{2, 3, 1})) << "the smallest free number comes back";
  rig.new_terminals(1);
  EXPECT_EQ(rig.ids(), (std::vector<std::uint64_t>{2, 3, 1, 4}));
}

// Each case: the active tab's panes, the focused one's columns, and what
// the next terminal gets.
TEST(TerminalsPage, NewPanesShareTheActiveTabsWidthDownToTwoColumns) {
  struct SizeCase {
    const char* why;
    std::size_t panes;
    std::uint16_t focused_columns;
    bool split;
    std::uint16_t expected;
  };
  const SizeCase cases[] = {
      {"a pane of 100 split gives half", 1, 100, true, 50},
      {"two panes of 50 split give a third each", 2, 50, true, 33},
      {"3 × 2 ÷ 3", 2, 3, true, 2},
      {"one column still gives the floor", 2, 1, true, 2},
      {"a new tab gets every pane's width", 2, 40, false, 80},
      {"a new tab's width saturates", 2, 40000, false, 65535},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.why);
    TerminalsRig rig;
    rig.new_terminals(1);
    for (std::size_t n = 1; n < c.panes; ++n)
      rig.split();
    ASSERT_EQ(rig.read().groups[0].panes.size(), c.panes);
    rig.resize(0, c.panes - 1, c.focused_columns);
    const session::Size before = rig.view(0, c.panes - 1).session().size();
    if (c.split)
      rig.split();
    else
      rig.new_terminals(1);
    const std::size_t g = rig.read().active;
    const std::size_t i = rig.read().groups[g].focused;
    const session::Size got = rig.view(g, i).session().size();
    EXPECT_EQ(got.columns, c.expected);
    EXPECT_EQ(got.lines, before.lines);
    EXPECT_EQ(got.cell_width, before.cell_width);
    EXPECT_EQ(got.cell_height, before.cell_height);
  }
}

// ---------------------------------------------------------------------------
// Where terminals start

TEST(TerminalsPage, SplitsStartInTheFocusedTerminalsFolderNewTabsInThePages) {
  TerminalsRig rig;
  rig.new_terminals(1);
  const std::filesystem::path moved = rig.state.root() / "worktree";
  std::filesystem::create_directories(moved);
  rig.act([&](Terminals& t, Window&, Terminals::Cx&) { t.folder = moved; });
  rig.split();
  ASSERT_EQ(rig.read().groups[0].panes.size(), 2u);
  EXPECT_EQ(rig.read().groups[0].focused, 1u) << "the new pane is right of the focused one and focused";
  EXPECT_EQ(rig.focused(), std::optional(rig.focus_of(0, 1)));
  EXPECT_EQ(rig.view(0, 1).cwd(), rig.folder);
  // The shell itself runs there: a relative file lands in the first folder.
  EXPECT_TRUE(rig.ran(0, 1, "pwd >split-pwd", rig.folder / "split-pwd"));
  EXPECT_EQ(terminals_file(rig.folder / "split-pwd"), rig.folder.string() + "\n");
  rig.new_terminals(1);
  EXPECT_EQ(rig.view(1, 0).cwd(), moved) << "a new tab starts in the replaced folder";
  EXPECT_TRUE(rig.ran(1, 0, "pwd >tab-pwd", moved / "tab-pwd"));
}

// ---------------------------------------------------------------------------
// Closing

TEST(TerminalsPage, ClosingAPaneFocusesTheSensibleNeighbour) {
  struct CloseCase {
    const char* why;
    std::size_t focused;
    std::size_t closed;
    // The index the page then focuses, and which of A, B, C it is.
    std::size_t focused_after;
    char terminal;
  };
  const CloseCase cases[] = {
      {"closing left of the focused keeps it", 1, 0, 0, 'B'},
      {"closing the focused focuses the one in its place", 1, 1, 1, 'C'},
      {"closing right of the focused keeps it", 1, 2, 1, 'B'},
      {"closing the focused last one focuses the new last", 2, 2, 1, 'B'},
  };
  for (const CloseCase& c : cases) {
    SCOPED_TRACE(c.why);
    TerminalsRig rig;
    rig.new_terminals(1);
    rig.split();
    rig.split();
    const std::vector<std::uint64_t> abc = rig.ids();
    rig.act([&](Terminals& t, Window& w, Terminals::Cx& cx) {
      t.groups[0].focused = c.focused;
      t.focus_active(w, cx);
    });
    rig.close(0, c.closed);
    ASSERT_EQ(rig.read().groups[0].panes.size(), 2u);
    EXPECT_EQ(rig.read().groups[0].focused, c.focused_after);
    EXPECT_EQ(rig.id(0, c.focused_after), abc[static_cast<std::size_t>(c.terminal - 'A')]);
    EXPECT_EQ(rig.focused(), std::optional(rig.focus_of(0, c.focused_after)));
  }
  // A pane closed while another element has the focus leaves it there.
  TerminalsRig rig;
  rig.new_terminals(1);
  rig.split();
  const fendrel::FocusId elsewhere = rig.read().focus_handle.id();
  rig.act([](Terminals& t, Window& w, Terminals::Cx&) { w.focus(t.focus_handle); });
  rig.close(0, 1);
  EXPECT_EQ(rig.focused(), std::optional(elsewhere));
  EXPECT_EQ(rig.read().groups[0].focused, 0u);
}

TEST(TerminalsPage, ClosingATabKeepsOrMovesTheActiveOne) {
  struct TabCase {
    const char* why;
    std::size_t active;
    std::size_t closed;
    std::size_t active_after;
    std::size_t tab;  // which of T0, T1, T2 is then active
  };
  const TabCase cases[] = {
      {"closing before the active keeps it", 1, 0, 0, 1},
      {"closing the active activates the one in its place", 1, 1, 1, 2},
      {"closing after the active keeps it", 1, 2, 1, 1},
      {"closing the active last one activates the new last", 2, 2, 1, 1},
  };
  for (const TabCase& c : cases) {
    SCOPED_TRACE(c.why);
    TerminalsRig rig;
    rig.new_terminals(3);
    const std::vector<std::uint64_t> tabs = rig.ids();
    rig.act([&](Terminals& t, Window& w, Terminals::Cx& cx) {
      t.active = c.active;
      t.focus_active(w, cx);
    });
    rig.close(c.closed, 0);
    ASSERT_EQ(rig.read().groups.size(), 2u);
    EXPECT_EQ(rig.read().active, c.active_after);
    EXPECT_EQ(rig.id(c.active_after, 0), tabs[c.tab]);
    if (c.closed == c.active) {
      EXPECT_EQ(rig.focused(), std::optional(rig.focus_of(c.active_after, 0))) << "the focus follows";
    }
  }
  // The only tab closed leaves an empty page with the page focused.
  TerminalsRig rig;
  rig.new_terminals(1);
  const pid_t shell = rig.view(0, 0).session().pid();
  rig.close(0, 0);
  EXPECT_TRUE(rig.read().groups.empty());
  EXPECT_EQ(rig.focused(), std::optional(rig.read().focus_handle.id()));
  EXPECT_TRUE(testing::wait_for([&] { return testing::group_gone(shell); })) << "the closed shell ends";
}

// ---------------------------------------------------------------------------
// Stepping between panes

TEST(TerminalsPage, NextAndPreviousWrapAndDoNothingInOnePane) {
  TerminalsRig rig;
  rig.new_terminals(1);
  const auto step = [&](bool next) {
    rig.act([&](Terminals& t, Window& w, Terminals::Cx& c) { next ? t.focus_next(w, c) : t.focus_previous(w, c); });
    return rig.read().groups[rig.read().active].focused;
  };
  EXPECT_EQ(step(true), 0u);
  EXPECT_EQ(step(false), 0u);
  EXPECT_EQ(rig.focused(), std::optional(rig.focus_of(0, 0)));
  rig.split();
  rig.split();
  ASSERT_EQ(rig.read().groups[0].focused, 2u);
  EXPECT_EQ(step(true), 0u) << "from the rightmost to the leftmost";
  EXPECT_EQ(rig.focused(), std::optional(rig.focus_of(0, 0)));
  EXPECT_EQ(step(false), 2u) << "from the leftmost to the rightmost";
  EXPECT_EQ(step(false), 1u);
  EXPECT_EQ(rig.focused(), std::optional(rig.focus_of(0, 1)));
}

// ---------------------------------------------------------------------------
// What the terminals report

TEST(TerminalsPage, CodeZeroClosesAtOnceAndCodeOneWaitsForAKey) {
  TerminalsRig rig;
  rig.new_terminals(2);
  rig.type(1, 0, "exit 0\r");
  ASSERT_TRUE(rig.pump_until([&] { return rig.read().groups.size() == 1; })) << rig.screen(1, 0);
  EXPECT_EQ(rig.read().active, 0u);
  EXPECT_EQ(rig.focused(), std::optional(rig.focus_of(0, 0))) << "the focus moved on from the closed terminal";
  rig.type(0, 0, "exit 1\r");
  ASSERT_TRUE(rig.pump_until([&] { return !rig.view(0, 0).status().running; }));
  rig.frame();
  EXPECT_EQ(rig.read().groups.size(), 1u) << "an exit with a code keeps its pane";
  EXPECT_EQ(rig.view(0, 0).status().exit_code, std::optional<std::int32_t>(1));
  fendrel::testing::simulate_keystrokes(rig.test_window(), "x");
  EXPECT_TRUE(rig.pump_until([&] { return rig.read().groups.empty(); })) << "any key closes it";
}

TEST(TerminalsPage, ClickingAPaneActivatesItWithoutScrollingTheSidebarARowDoes) {
  TerminalsRig rig;
  rig.new_terminals(20);
  rig.split();
  rig.frame();
  const std::size_t last = rig.read().groups.size() - 1;
  // The list is scrolled to the end; back at the top, the active tab's row
  // is out of view.
  fendrel::ScrollHandle list = rig.read().scroll;
  list.set_offset({px(0), px(0)});
  rig.frame();
  ASSERT_EQ(rig.read().groups[last].focused, 1u);
  // A click into the left pane of the canvas.
  const fendrel::Point<fendrel::Pixels> inside{px(rig.read().sidebar_width + 60), px(200)};
  rig.input(fendrel::MouseDownEvent{inside, fendrel::MouseButton::Left, 1, {}, false});
  rig.input(fendrel::MouseUpEvent{inside, fendrel::MouseButton::Left, 1, {}});
  EXPECT_EQ(rig.read().groups[last].focused, 0u) << "the clicked pane is the tab's focused one";
  EXPECT_EQ(rig.focused(), std::optional(rig.focus_of(last, 0)));
  EXPECT_EQ(rig.read().scroll.offset().y.value(), 0.0f) << "the sidebar keeps its place";
  // Activating from the sidebar scrolls the tab into view.
  const std::uint64_t right = rig.id(last, 1);
  rig.act([&](Terminals& t, Window& w, Terminals::Cx& c) { t.activate(right, w, c); });
  rig.frame();
  EXPECT_LT(rig.read().scroll.offset().y.value(), 0.0f) << "the list scrolled to the active tab";
  EXPECT_EQ(rig.read().groups[last].focused, 1u);
  EXPECT_EQ(rig.focused(), std::optional(rig.focus_of(last, 1)));
  // Another tab's terminal from the sidebar.
  const std::uint64_t first = rig.id(0, 0);
  rig.act([&](Terminals& t, Window& w, Terminals::Cx& c) { t.activate(first, w, c); });
  rig.frame();
  EXPECT_EQ(rig.read().active, 0u);
  // Scrolled up to the first row, above which only the list's padding is.
  EXPECT_GE(rig.read().scroll.offset().y.value(), -6.0f) << "the first tab back in view";
  EXPECT_EQ(rig.focused(), std::optional(rig.focus_of(0, 0)));
}

// ---------------------------------------------------------------------------
// Typing a command into a new tab

TEST(TerminalsPage, RunTypesTheCommandAndAReturnOnlyWhenAsked) {
  TerminalsRig rig;
  const std::filesystem::path ran = rig.folder / "ran";
  const std::filesystem::path waiting = rig.folder / "waiting";
  rig.act([&](Terminals& t, Window& w, Terminals::Cx& c) {
    t.run("echo run-$((6*7)) >" + ran.string(), true, w, c);
  });
  ASSERT_EQ(rig.read().groups.size(), 1u);
  EXPECT_TRUE(rig.pump_until([&] { return terminals_file(ran) == "run-42\n"; })) << rig.screen(0, 0);
  rig.act([&](Terminals& t, Window& w, Terminals::Cx& c) { t.run("echo typed >" + waiting.string(), false, w, c); });
  ASSERT_EQ(rig.read().groups.size(), 2u);
  EXPECT_TRUE(rig.pump_until([&] { return rig.screen(1, 0).find("echo typed >") != std::string::npos; }))
      << rig.screen(1, 0);
  EXPECT_FALSE(std::filesystem::exists(waiting)) << "the command waits on the prompt";
  rig.type(1, 0, "\r");
  EXPECT_TRUE(rig.pump_until([&] { return terminals_file(waiting) == "typed\n"; }));
}

// ---------------------------------------------------------------------------
// A login shell that cannot start

// The shell is read once per process: the program runs again for this
// test with SHELL pointing at a link that is removed once a tab is open.
void terminals_with_vanishing_shell() {
  std::string report;
  // The state's folder goes before the child's _Exit, which runs no destructor.
  {
    testing::TempState state;
    const std::filesystem::path link = state.root() / "sh";
    std::filesystem::create_symlink("/bin/sh", link);
    ::setenv("SHELL", link.c_str(), 1);
    {
      fendrel::testing::TestAppContext cx;
      std::optional<Entity<Terminals>> page;
      std::optional<fendrel::AnyWindowHandle> window;
      cx.update([&](App& app) {
        page = app.new_entity<Terminals>([&](Terminals::Cx& c) { return Terminals(state.root(), c.app()); });
        fendrel::WindowOptions options;
        options.window_bounds = fendrel::WindowBounds::windowed({{}, {px(800), px(500)}});
        window = *app.open_window(std::move(options), [&](Window&, App&) { return fendrel::AnyView(*page); });
      });
      const auto act = [&](auto f) {
        fendrel::testing::in_window(cx, *window, [&](Window& w, App& app) {
          page->update(app, [&](Terminals& t, Terminals::Cx& c) { f(t, w, c); });
        });
        cx.run_until_parked();
      };
      const auto state_of = [&](const char* step) {
        const Terminals& t = cx.update([&](App& app) -> const Terminals& { return page->read(app); });
        std::size_t panes = 0;
        for (const Group& g : t.groups)
          panes += g.panes.size();
        report += fmt::format("{}: {} tabs {} panes [{}]\n", step, t.groups.size(), panes, t.error.value_or("-"));
      };
      act([](Terminals& t, Window& w, Terminals::Cx& c) { t.new_terminal(w, c); });
      state_of("started");
      std::filesystem::remove(link);
      act([](Terminals& t, Window& w, Terminals::Cx& c) { t.new_terminal(w, c); });
      state_of("new");
      act([](Terminals& t, Window& w, Terminals::Cx& c) { t.split(w, c); });
      state_of("split");
      act([](Terminals& t, Window& w, Terminals::Cx& c) { t.run("echo never", true, w, c); });
      state_of("run");
      std::filesystem::create_symlink("/bin/sh", link);
      act([](Terminals& t, Window& w, Terminals::Cx& c) { t.new_terminal(w, c); });
      state_of("back");
      cx.update([&](App&) { page.reset(); });
      cx.run_until_parked();
    }
  }
  std::fprintf(stderr, "%s", base::unicode::escape_controls(report).c_str());
  std::fflush(stderr);
  std::_Exit(0);
}

TEST(TerminalsPage, AShellThatCannotStartShowsWhyAndKeepsTheTabs) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(terminals_with_vanishing_shell(), ::testing::ExitedWithCode(0),
              "started: 1 tabs 1 panes \\[-\\]\\\\n"
              "new: 1 tabs 1 panes \\[Could not start sh: [^]]+\\]\\\\n"
              "split: 1 tabs 1 panes \\[Could not start sh: [^]]+\\]\\\\n"
              "run: 1 tabs 1 panes \\[Could not start sh: [^]]+\\]\\\\n"
              "back: 2 tabs 2 panes \\[-\\]\\\\n");
}

// ---------------------------------------------------------------------------
// Terminals that are gone

TEST(TerminalsPage, EventsAndButtonsOfATerminalNoLongerOnThePageDoNothing) {
  TerminalsRig rig;
  rig.new_terminals(2);
  rig.split();
  const Entity<TerminalView> kept = rig.read().groups[1].panes[1].view;
  const std::uint64_t gone = rig.id(1, 1);
  rig.close(1, 1);
  const std::vector<std::uint64_t> before = rig.ids();
  const std::size_t active = rig.read().active;
  // The view still lives through the test's handle and reports.
  for (const TerminalEvent event : {TerminalEvent::Activate, TerminalEvent::Exited, TerminalEvent::Close}) {
    fendrel::testing::in_window(rig.cx, *rig.window, [&](Window&, App& app) {
      kept.update(app, [&](TerminalView&, fendrel::Context<TerminalView>& c) { c.emit(event); });
    });
    rig.cx.run_until_parked();
  }
  rig.act([&](Terminals& t, Window& w, Terminals::Cx& c) {
    t.activate(gone, w, c);
    t.split_terminal(gone, w, c);
    t.close_terminal(gone, w, c);
  });
  EXPECT_EQ(rig.ids(), before);
  EXPECT_EQ(rig.read().active, active);
  EXPECT_FALSE(rig.read().error);
}

// ---------------------------------------------------------------------------
// A page moved to another window

TEST(TerminalsPage, AMovedPageStillClosesAnExitedShellOnlyOnceWatchedThere) {
  for (const bool watched : {true, false}) {
    SCOPED_TRACE(watched ? "watched in the new window" : "not watched");
    TerminalsRig rig;
    rig.new_terminals(2);
    const fendrel::AnyWindowHandle second = rig.cx.update([&](App& app) { return rig.open(app, {px(900), px(500)}); });
    if (watched)
      rig.act([](Terminals& t, Window& w, Terminals::Cx& c) { t.watch_window(w, c); }, second);
    ASSERT_TRUE(fendrel::testing::test_window(rig.cx, *rig.window).simulate_close());
    rig.cx.run_until_parked();
    rig.type(0, 0, "exit 0\r");
    // A code of 0 closes in the same update that applies the exit.
    ASSERT_TRUE(rig.pump_until([&] { return rig.read().groups.size() == 1 || !rig.view(0, 0).status().running; }));
    EXPECT_EQ(rig.read().groups.size(), watched ? 1u : 2u);
    // The second window keeps the page's terminals working.
    rig.window = second;
    rig.frame();
    if (watched) {
      EXPECT_TRUE(rig.ran(0, 0, "echo alive >alive", rig.folder / "alive"));
    }
  }
}

// ---------------------------------------------------------------------------
// Bad input

TEST(TerminalsPage, AHundredTabsAVanishedFolderAndTwoColumnPanesLeaveThePageUsable) {
  TerminalsRig rig({px(1000), px(600)});
  // A shell that exits before it printed anything.
  rig.new_terminals(1);
  rig.type(0, 0, "exit\r");
  EXPECT_TRUE(rig.pump_until([&] { return rig.read().groups.empty(); }));

  // A hundred tabs, drawn, then closed from the first.
  rig.new_terminals(100);
  ASSERT_EQ(rig.read().groups.size(), 100u);
  EXPECT_EQ(rig.ids().back(), 100u);
  rig.frame();
  std::vector<pid_t> shells;
  for (std::size_t g = 0; g < 100; ++g)
    shells.push_back(rig.view(g, 0).session().pid());
  while (!rig.read().groups.empty())
    rig.close(0, 0);
  rig.frame();
  EXPECT_TRUE(testing::wait_for([&] {
    for (const pid_t shell : shells)
      if (!testing::group_gone(shell))
        return false;
    return true;
  })) << "no shell is left behind";

  // The focused terminal's folder is gone before a split, then the page's:
  // no shell starts anywhere else, and the page names the folder.
  const std::filesystem::path doomed = rig.state.root() / "doomed";
  std::filesystem::create_directories(doomed);
  rig.act([&](Terminals& t, Window&, Terminals::Cx&) { t.folder = doomed; });
  rig.new_terminals(1);
  std::filesystem::remove_all(doomed);
  const std::string unavailable = "The terminal's working folder is unavailable: " + doomed.string() +
                                  ". Restore it before opening a terminal; no other folder was used.";
  rig.split();
  ASSERT_EQ(rig.read().groups[0].panes.size(), 1u);
  EXPECT_EQ(rig.read().error, std::optional(unavailable));
  rig.act([&](Terminals& t, Window& w, Terminals::Cx& tcx) { t.new_terminal(w, tcx); });
  EXPECT_EQ(rig.read().groups.size(), 1u);
  EXPECT_EQ(rig.read().error, std::optional(unavailable));
  rig.frame();
  rig.close(0, 0);
  rig.act([&](Terminals& t, Window&, Terminals::Cx&) { t.folder = rig.folder; });
  rig.new_terminals(1);
  EXPECT_FALSE(rig.read().error);

  // Splitting down to two columns, drawn each time.
  for (int n = 0; n < 6; ++n) {
    rig.resize(0, rig.read().groups[0].focused, 2);
    rig.split();
    rig.frame();
  }
  EXPECT_EQ(rig.read().groups[0].panes.size(), 7u);
  EXPECT_TRUE(rig.ran(0, 6, "echo narrow >" + (rig.folder / "narrow").string(), rig.folder / "narrow"));
}

}  // namespace
}  // namespace desktop::terminal
