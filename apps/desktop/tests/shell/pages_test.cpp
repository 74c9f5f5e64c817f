// The window's mode pages, their events and the frame's hand-offs beyond
// the keys: switching to the mode already shown, the settings page closed by
// its key and by any mode, the palettes of background tabs, the first
// terminal, the window's keys after a page focused what it does not draw,
// the agent panel's change notifications (the working list, and tabs and the
// window waiting for their panel), a folder made ready twice, moving the
// active tab, stepping through the threads, the glass appearance, the tab
// menu, the narrow mark, the start-up hints, the values each frame hands
// the pages, and the rail under the settings, in a zoomed and in a
// narrowing window.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/ai/events.h"
#include "desktop/commands/actions.h"
#include "desktop/files/files.h"
#include "desktop/git/git.h"
#include "desktop/shell/desktop.h"
#include "desktop/terminal/terminals.h"
#include "fendrel/a11y/a11y_node.h"
#include "fendrel/platform/platform.h"
#include "fendrel/scene/scene.h"
#include "fendrel/testing/test_window.h"
#include "fendrel/window/frame.h"
#include "root_view_fixture.h"

namespace desktop::shell {

using namespace commands;

namespace {

using fendrel::Entity;
using fendrel::Window;

// The window's focused element, as an id.
std::optional<fendrel::FocusId> pages_focused(RootViewFixture& f) {
  return f.in_desktop([](Desktop&, Window& w, auto&) { return w.focused(); });
}

// The bounds of the accessible element labelled `label` in a fresh frame.
std::optional<fendrel::A11yRect> pages_bounds_of(RootViewFixture& f, std::string_view label) {
  for (const auto& [name, bounds] : root_view_announced(*f.cx, *f.window)) {
    if (name == label)
      return bounds;
  }
  return std::nullopt;
}

// Clicks the centre of the accessible element labelled `label`; false when
// the frame shows none.
bool pages_click(RootViewFixture& f, std::string_view label) {
  const std::optional<fendrel::A11yRect> bounds = pages_bounds_of(f, label);
  if (!bounds)
    return false;
  const fendrel::Point<fendrel::Pixels> at{fendrel::Pixels(static_cast<float>(bounds->x0 + bounds->x1) / 2),
                                           fendrel::Pixels(static_cast<float>(bounds->y0 + bounds->y1) / 2)};
  fendrel::testing::TestWindow& w = fendrel::testing::test_window(*f.cx, *f.window);
  w.simulate_input(fendrel::MouseDownEvent{at, fendrel::MouseButton::Left, 1, {}, false});
  w.simulate_input(fendrel::MouseUpEvent{at, fendrel::MouseButton::Left, 1, {}});
  f.cx->run_until_parked();
  f.frame();
  return true;
}

// Whether a fresh frame has an accessible element of author id `id`.
bool pages_authored(RootViewFixture& f, std::string_view id) {
  fendrel::testing::TestWindow& w = fendrel::testing::test_window(*f.cx, *f.window);
  w.simulate_a11y_activation();
  f.cx->run_until_parked();
  fendrel::testing::draw_frame(*f.cx, *f.window, true);
  if (w.a11y_updates().empty())
    return false;
  for (const auto& [node_id, node] : w.a11y_updates().back()->nodes) {
    if (node.author_id == id)
      return true;
  }
  return false;
}

// The fill of the root element: the last drawn of the quads that cover the
// whole window (the window's own root draws one below it).
fendrel::Hsla pages_window_fill(RootViewFixture& f) {
  return f.in_desktop([](Desktop&, Window& w, auto&) {
    const fendrel::Size<fendrel::Pixels> size = w.viewport_size();
    std::optional<fendrel::Quad> top;
    for (const fendrel::Quad& quad : w.rendered_frame().scene.quads()) {
      const bool covers = quad.bounds.origin.x.value() == 0 && quad.bounds.origin.y.value() == 0 &&
                          quad.bounds.size.width.value() >= size.width.value() &&
                          quad.bounds.size.height.value() >= size.height.value();
      if (covers && (!top || quad.order > top->order))
        top = quad;
    }
    return top ? top->background.solid : fendrel::Hsla{};
  });
}

// The keys that belong to an inner element resolve only inside it: the
// terminal's split key and the settings page's escape; and the table's keys
// that a terminal takes back resolve to nothing inside one.
TEST_F(RootViewFixture, InnerContextKeysResolveOnlyInsideTheirElement) {
  open_with(1);
  cx->update([](fendrel::App& app) {
    struct Case {
      const char* chord;
      std::initializer_list<const char*> contexts;
      const char* action;  // nullptr: nothing, or masked
    };
    const Case cases[] = {
        {"ctrl-shift-5", {"Tavrolith", "TerminalSplit", "TavrolithTerminal"}, "tavrolith::SplitTerminal"},
        {"ctrl-shift-5", {"Tavrolith"}, nullptr},
        {"ctrl-s", {"Tavrolith", "TavrolithTerminal"}, nullptr},
        {"ctrl-k", {"Tavrolith", "TerminalSplit", "TavrolithTerminal"}, nullptr},
        {"ctrl-k", {"Tavrolith"}, "tavrolith::SearchThreads"},
        {"ctrl-s", {"Tavrolith"}, "tavrolith::SaveFile"},
        {"ctrl-3", {"Tavrolith", "TavrolithTerminal"}, "tavrolith::ShowTerminal"},
        {"escape", {"Tavrolith", "TavrolithSettings"}, "tavrolith::CloseSettings"},
        {"escape", {"Tavrolith"}, nullptr},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.chord) + " in " + *std::prev(c.contexts.end()));
      std::vector<fendrel::KeyBinding> found;
      const fendrel::Action* action = root_view_resolved(app, c.chord, c.contexts, found);
      if (c.action == nullptr) {
        EXPECT_EQ(action, nullptr);
      } else {
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->name(), std::string_view(c.action));
      }
    }
  });
}

// Switching to the mode already shown moves no focus, yet closes palettes,
// cancels a shortcut recording and saves the tab; in the terminals it
// focuses the terminal again, and the first switch there opens exactly one.
TEST_F(RootViewFixture, TheShownModeAgainKeepsTheFocusButStillClosesPalettesAndSaves) {
  open_with(1, "Files");
  const Entity<files::Files> page = files_page();
  page_of(page).search_mode = files::SearchMode::FileNames;
  const fendrel::FocusHandle page_focus = page_of(page).focus_handle;
  in_desktop([&](Desktop& d, Window& w, auto&) {
    w.focus(page_focus);
    d.recording = settings_page::Recording{std::nullopt, "show-files", {}};
  });
  frame();
  cx->run_until_parked();
  const std::uint64_t jobs = in_desktop([](Desktop& d, Window&, auto&) { return d.save_jobs; });
  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.set_mode(Mode::Files, w, dcx); });
  frame();
  EXPECT_EQ(pages_focused(*this), std::optional<fendrel::FocusId>(page_focus.id())) << "the focus stays";
  EXPECT_EQ(page_of(page).search_mode, files::SearchMode::Closed) << "the palette is closed";
  in_desktop([&](Desktop& d, Window&, auto&) {
    EXPECT_FALSE(d.recording) << "the recording is cancelled";
    EXPECT_GT(d.save_jobs, jobs) << "the tab is saved";
  });

  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.set_mode(Mode::Terminal, w, dcx); });
  focus_root();
  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.set_mode(Mode::Terminal, w, dcx); });
  const terminal::Terminals& terminals = page_of(terminals_page());
  EXPECT_EQ(terminals.groups.size(), 1u) << "one terminal for the first switch, none for the second";
  EXPECT_EQ(pages_focused(*this), std::optional<fendrel::FocusId>(terminal_focus()))
      << "the second switch focuses it again";
}

// The settings page closes by its key, giving the focus back, and by any
// mode, the one shown included, which leaves the focus on the root, where
// the page keys still work.
TEST_F(RootViewFixture, TheSettingsPageClosesByEscapeAndByAnyModeKey) {
  open_with(1, "Files");
  keys("ctrl-,");
  const fendrel::FocusHandle settings_focus =
      in_desktop([](Desktop& d, Window&, auto&) { return d.settings_focus; });
  ASSERT_TRUE(in_desktop([](Desktop& d, Window&, auto&) { return d.settings_open; }));
  EXPECT_EQ(pages_focused(*this), std::optional<fendrel::FocusId>(settings_focus.id()));
  keys("escape");
  const fendrel::FocusHandle root = in_desktop([](Desktop& d, Window&, auto&) { return d.focus; });
  EXPECT_FALSE(in_desktop([](Desktop& d, Window&, auto&) { return d.settings_open; }));
  EXPECT_EQ(pages_focused(*this), std::optional<fendrel::FocusId>(root.id()));

  keys("ctrl-,");
  keys("ctrl-2");
  EXPECT_FALSE(in_desktop([](Desktop& d, Window&, auto&) { return d.settings_open; }))
      << "the key of the mode already shown closes the settings";
  EXPECT_EQ(mode(), Mode::Files);
  EXPECT_EQ(pages_focused(*this), std::optional<fendrel::FocusId>(root.id()));
  keys("ctrl-4");
  EXPECT_EQ(mode(), Mode::Git) << "the root takes the next page key";
}

// A mode key or a rail button puts the focus on the window's root, which
// keeps it while the new page is drawn; the terminals page then focuses its
// terminal and the agent page its composer.
TEST_F(RootViewFixture, AModeKeyOrTheRailPutsTheFocusOnTheRootThenOnTheTerminalOrTheComposer) {
  open_with(1, "Ai");
  const fendrel::FocusId root = in_desktop([](Desktop& d, Window&, auto&) { return d.focus.id(); });
  auto composer = [&] {
    return in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) {
      const ai::Ai& a = d.ai(w, dcx)->read(dcx.app());
      return a.threads.at(a.selected).composer.read(dcx.app()).focus_handle().id();
    });
  };
  struct Step {
    const char* how;  // a chord, or a rail button's label
    bool rail;
    Mode mode;
  };
  const Step steps[] = {
      {"ctrl-2", false, Mode::Files},
      {"Git · Ctrl+4", true, Mode::Git},
      {"ctrl-3", false, Mode::Terminal},
      {"Files · Ctrl+2", true, Mode::Files},
      {"ctrl-1", false, Mode::Ai},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.how);
    if (step.rail)
      ASSERT_TRUE(pages_click(*this, step.how));
    else
      keys(step.how);
    ASSERT_EQ(mode(), step.mode);
    for (int i = 0; i < 3; ++i) {
      fendrel::testing::test_window(*cx, *window).simulate_request_frame({.must_present = false, .must_render = true});
      cx->run_until_parked();
    }
    const fendrel::FocusId expected =
        step.mode == Mode::Terminal ? terminal_focus() : step.mode == Mode::Ai ? composer() : root;
    EXPECT_EQ(pages_focused(*this), std::optional<fendrel::FocusId>(expected));
  }
}

TEST_F(RootViewFixture, ClosingPalettesReachesTheThreadSearchOfABackgroundTab) {
  open_with(2);
  make_panel(1);
  make_panel(0);
  page_of(panel(1)).search_open = true;
  keys("ctrl-2");
  EXPECT_FALSE(page_of(panel(1)).search_open);
}

// A mode switch focuses the window's root, so the next key reaches the
// window whatever the page draws.
TEST_F(RootViewFixture, AModeKeyLeavesTheWindowAnsweringTheNextKey) {
  open_with(1, "Files");
  keys("ctrl-1");
  ASSERT_EQ(mode(), Mode::Ai);
  keys("ctrl-2");
  EXPECT_EQ(mode(), Mode::Files) << "the key after showing the agent page still reaches the window";
  keys("ctrl-1");
  keys("ctrl-5");
  keys("ctrl-4");
  EXPECT_EQ(mode(), Mode::Git);
  keys("ctrl-3");
  EXPECT_EQ(mode(), Mode::Terminal);
  EXPECT_EQ(pages_focused(*this), std::optional<fendrel::FocusId>(terminal_focus()))
      << "the page focuses the terminal it opened";
}

// The panel's change notifications: the window redraws only for a changed
// summary or an open working list, and the tabs and the window that wait
// for their panel are taken up again.
TEST_F(RootViewFixture, PanelNotificationsRefreshTheWorkingListAndFinishWaitingCloses) {
  open_with(2);
  make_panel(1);
  make_panel(0);
  cx->run_until_parked();
  frame();
  std::size_t redraws = 0;
  fendrel::Subscription counted = cx->update([&](fendrel::App& app) {
    return app.observe(*desktop, [&](Entity<Desktop>, fendrel::App&) { ++redraws; });
  });
  auto notify_panel = [&](std::size_t tab) {
    Entity<ai::Ai> made = panel(tab);
    cx->update([&](fendrel::App& app) { made.update(app, [](ai::Ai&, fendrel::Context<ai::Ai>& acx) { acx.notify(); }); });
    cx->run_until_parked();
  };
  notify_panel(0);
  EXPECT_EQ(redraws, 0u) << "an unchanged summary redraws nothing";

  in_desktop([](Desktop& d, Window&, auto&) { d.working_open = true; });
  redraws = 0;
  notify_panel(0);
  EXPECT_GT(redraws, 0u) << "the open working list is refreshed";
  EXPECT_FALSE(in_desktop([](Desktop& d, Window&, auto&) { return d.working_open; })) << "closed once empty";

  // A tab waiting for its panel is closed at the panel's next notification;
  // one whose tab has gone meanwhile is dropped without a call.
  in_desktop([&](Desktop& d, Window&, auto&) {
    d.close_after_save.insert(folders[0]);
    d.close_after_save.insert(folders[1]);
    d.projects.tabs.pop_back();
  });
  notify_panel(0);
  notify_panel(1);
  EXPECT_EQ(in_desktop([](Desktop& d, Window&, auto&) { return d.projects.tabs.size(); }), 0u)
      << "the waiting tab is closed";
  EXPECT_TRUE(in_desktop([](Desktop& d, Window&, auto&) { return d.close_after_save.empty(); }));

  // The window's close that waited for its panels happens now.
  in_desktop([](Desktop& d, Window&, auto&) { d.close_wait = true; });
  notify_panel(1);
  EXPECT_TRUE(cx->update([&](fendrel::App& app) { return app.windows().empty(); })) << "the window has closed";
}

TEST_F(RootViewFixture, AFolderReadyTwiceKeepsItsPageAndIsRecordedAgain) {
  open_with(1);
  const std::filesystem::path worktree = state.root() / "work/p0-wt";
  emit_from_panel(0, ai::workspace::WorkspaceReady{worktree});
  const Entity<files::Files> first = in_desktop([&](Desktop& d, Window&, auto&) { return d.files.at(worktree); });
  const std::size_t pages = in_desktop([](Desktop& d, Window&, auto&) { return d.files.size(); });
  page_of(panel()).file_pages.erase(worktree);
  emit_from_panel(0, ai::workspace::WorkspaceReady{worktree});
  in_desktop([&](Desktop& d, Window&, Desktop::Cx& dcx) {
    EXPECT_EQ(d.files.size(), pages) << "no second page";
    EXPECT_EQ(d.files.at(worktree), first);
    const auto recorded = d.ais.at(folders[0]).read(dcx.app()).file_pages.find(worktree);
    ASSERT_NE(recorded, d.ais.at(folders[0]).read(dcx.app()).file_pages.end());
    EXPECT_EQ(recorded->second.upgrade(), std::optional<Entity<files::Files>>(first)) << "recorded again";
  });
}

TEST_F(RootViewFixture, MovingTheActiveTabPlacesItsWindowThirtyTwoPixelsAway) {
  open_with(2, "Ai", 1);
  const fendrel::Point<fendrel::Pixels> origin = in_desktop(
      [](Desktop&, Window& w, auto&) { return w.platform_window().window_bounds().bounds().origin; });
  focus_root();
  dispatch(MoveProject{});
  const auto opened = cx->update([&](fendrel::App& app) { return app_windows::siblings(*window, app); });
  ASSERT_EQ(opened.size(), 1u);
  const fendrel::Point<fendrel::Pixels> placed = fendrel::testing::in_window(
      *cx, opened[0].first, [](Window& w, fendrel::App&) { return w.platform_window().window_bounds().bounds().origin; });
  EXPECT_EQ(placed.x.value(), origin.x.value() + 32);
  EXPECT_EQ(placed.y.value(), origin.y.value() + 32);
  EXPECT_EQ(cx->update([&](fendrel::App& app) { return opened[0].second.read(app).projects.tabs.at(0).path; }), folders[1]);

  struct Empty : RootViewFixture {
    void TestBody() override {}
  } none;
  none.open_with(0);
  none.dispatch(MoveProject{});
  EXPECT_EQ(none.cx->update([](fendrel::App& app) { return app.windows().size(); }), 1u) << "no tab, no move";
}

// Stepping through the visible threads wraps at the ends and starts from
// an end when the current thread is hidden; with none shown nothing moves.
TEST_F(RootViewFixture, ThreadStepsWrapAndStartFromAnEndWhenTheCurrentIsHidden) {
  open_with(1);
  in_desktop([&](Desktop& d, Window& w, Desktop::Cx& dcx) {
    d.ais.at(folders[0]).update(dcx.app(), [&](ai::Ai& a, fendrel::Context<ai::Ai>& acx) {
      a.add_thread(fendrel::SharedString("second"), w, acx);
      a.add_thread(fendrel::SharedString("third"), w, acx);
    });
  });
  ASSERT_EQ(page_of(panel()).threads.size(), 3u);
  struct Case {
    std::size_t current;
    std::vector<std::size_t> archived;
    bool forward;
    std::size_t expected;
    const char* why;
  };
  const Case cases[] = {
      {2, {}, true, 0, "after the last, the first"},
      {0, {}, false, 2, "before the first, the last"},
      {0, {}, true, 1, "the next one"},
      {1, {1}, true, 0, "the current hidden: forward takes the first shown"},
      {1, {1}, false, 2, "the current hidden: backward takes the last shown"},
      {1, {0, 1, 2}, true, 1, "none shown: nothing moves"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ai::Ai& a = page_of(panel());
    for (std::size_t i = 0; i < a.threads.size(); ++i)
      a.threads[i].archived = std::find(c.archived.begin(), c.archived.end(), i) != c.archived.end();
    a.selected = c.current;
    focus_root();
    if (c.forward)
      dispatch(NextThread{});
    else
      dispatch(PreviousThread{});
    EXPECT_EQ(page_of(panel()).selected, c.expected);
  }
}

TEST_F(RootViewFixture, TheGlassPresetBlursTheWindowUntilABackgroundIsLoading) {
  open_with(1, "Files");
  fendrel::testing::TestWindow& w = fendrel::testing::test_window(*cx, *window);
  auto look = [&](settings::ThemeChoice theme) {
    in_desktop([&](Desktop& d, Window& win, Desktop::Cx& dcx) {
      d.settings.theme = theme;
      d.apply_settings(win, dcx);
    });
    frame();
  };
  look(settings::ThemeChoice::Tavrolith);
  EXPECT_EQ(w.background_appearance(), fendrel::WindowBackgroundAppearance::Opaque);
  look(settings::ThemeChoice::TavrolithGlass);
  EXPECT_EQ(w.background_appearance(), fendrel::WindowBackgroundAppearance::Blurred);
  const float see_through = pages_window_fill(*this).a;
  EXPECT_LT(see_through, 1.0f) << "the glass shows through the window's colour";
  in_desktop([](Desktop& d, Window&, Desktop::Cx& dcx) {
    d.pending_background = "/pictures/dunes.png";
    dcx.notify();
  });
  frame();
  EXPECT_EQ(w.background_appearance(), fendrel::WindowBackgroundAppearance::Opaque) << "while a background loads";
  EXPECT_EQ(pages_window_fill(*this).a, 1.0f) << "the window's colour is opaque meanwhile";
}

// The tab menu of a window with one tab cannot move it; with two it can,
// and "Close project" closes the tab the menu was opened on.
TEST_F(RootViewFixture, TheTabMenuMovesOnlyWithTwoTabsAndClosesItsOwnTab) {
  struct Case {
    std::size_t tabs;
    bool moves;
  };
  for (const Case& c : {Case{1, false}, Case{2, true}}) {
    SCOPED_TRACE(c.tabs);
    struct Run : RootViewFixture {
      void TestBody() override {}
    } run;
    run.open_with(c.tabs);
    std::filesystem::path folder = run.folders.back();
    auto open_menu = [&] {
      run.in_desktop([&](Desktop& d, Window&, Desktop::Cx& dcx) {
        d.tab_menu = std::pair{folder, fendrel::Point<fendrel::Pixels>{fendrel::Pixels(300), fendrel::Pixels(60)}};
        dcx.notify();
      });
      run.frame();
    };
    open_menu();
    ASSERT_TRUE(pages_click(run, "Move to new window"));
    const auto opened = run.cx->update([&](fendrel::App& app) { return app_windows::siblings(*run.window, app); });
    EXPECT_EQ(opened.size(), c.moves ? 1u : 0u);
    if (c.moves) {
      // The tab went with the move; the menu is opened on the one left.
      EXPECT_EQ(run.cx->update([&](fendrel::App& app) { return opened[0].second.read(app).projects.tabs.at(0).path; }),
                folder);
      folder = run.folders.front();
    }
    open_menu();
    ASSERT_TRUE(pages_click(run, "Close project"));
    // The moved tab left with the move, so the close takes the last one.
    EXPECT_EQ(run.in_desktop([](Desktop& d, Window&, auto&) { return d.projects.tabs.size(); }),
              c.tabs - (c.moves ? 2u : 1u))
        << "its own tab is closed";
    EXPECT_FALSE(run.in_desktop([&](Desktop& d, Window&, auto&) { return d.tab_of(folder).has_value(); }));
    EXPECT_FALSE(run.in_desktop([](Desktop& d, Window&, auto&) { return d.tab_menu.has_value(); }));
  }
}

// 700 logical pixels are wide: the settings list their sections beside the
// page and the narrow flag is reset; one pixel less is narrow, and the
// sections move into the page's header.
TEST_F(RootViewFixture, SevenHundredPixelsAreWideAndOneLessIsNarrow) {
  open_with(1, "Files", 0, {fendrel::Pixels(700), fendrel::Pixels(860)});
  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) {
    d.narrow_sidebar = true;
    d.show_settings(w, dcx);
  });
  frame();
  EXPECT_TRUE(pages_authored(*this, "settings-sections"));
  EXPECT_FALSE(pages_authored(*this, "settings-sections-inline"));
  EXPECT_FALSE(in_desktop([](Desktop& d, Window&, auto&) { return d.narrow_sidebar; })) << "reset when drawn wide";

  fendrel::testing::test_window(*cx, *window).simulate_resize({fendrel::Pixels(699), fendrel::Pixels(860)});
  frame();
  EXPECT_TRUE(pages_authored(*this, "settings-sections-inline"));
  EXPECT_FALSE(pages_authored(*this, "settings-sections"));
  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) {
    d.narrow_sidebar = true;
    d.close_settings(w, dcx);
  });
  frame();
  EXPECT_TRUE(page_of(files_page()).sidebar_shown) << "the narrow flag shows the sidebar";
  in_desktop([](Desktop& d, Window&, Desktop::Cx& dcx) {
    d.narrow_sidebar = false;
    dcx.notify();
  });
  frame();
  EXPECT_FALSE(page_of(files_page()).sidebar_shown);
}

// A panel of the window built from the state files gets the start-up hints;
// a panel of any other window does not.
TEST_F(RootViewFixture, OnlyThePrimaryWindowsPanelsRunTheStartUpHints) {
  open_with(2);
  EXPECT_TRUE(in_desktop([](Desktop& d, Window&, auto&) { return d.primary; }));
  EXPECT_TRUE(page_of(panel(0)).import.hints);
  in_desktop([](Desktop& d, Window&, auto&) { d.primary = false; });
  make_panel(1);
  EXPECT_FALSE(page_of(panel(1)).import.hints);
  EXPECT_EQ(page_of(panel(1)).provider_checks, 0u) << "no provider check is asked for";
  EXPECT_FALSE(page_of(panel(1)).import.finder) << "no listing of past chats starts";
}

// Each frame hands the shown page its values: the source-control page its
// visibility (every other one hidden), the sidebar flag, whether an agent
// runs in its folder and the writer; the terminals and the agent panel the
// sidebar flag. With the settings page open only the visibility goes out.
TEST_F(RootViewFixture, TheFrameHandsTheShownPageItsValues) {
  open_with(2, "Git");
  const Entity<git::Git> first = in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { return *d.git(w, dcx); });
  frame();
  EXPECT_TRUE(page_of(first).visible);
  EXPECT_TRUE(page_of(first).sidebar_open);
  EXPECT_FALSE(page_of(first).responding) << "no panel yet, and none is made for this";
  EXPECT_TRUE(in_desktop([](Desktop& d, Window&, auto&) { return d.ais.empty(); }));

  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.activate_tab(1, w, dcx); });
  frame();
  const Entity<git::Git> second = in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { return *d.git(w, dcx); });
  EXPECT_FALSE(page_of(first).visible) << "a background tab's page is hidden";
  EXPECT_TRUE(page_of(second).visible);

  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { static_cast<void>(d.ai(w, dcx)); });
  page_of(panel(1)).threads[0].busy = true;
  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.toggle_sidebar(w, dcx); });
  frame();
  EXPECT_TRUE(page_of(second).responding) << "a thread runs in the page's folder";
  EXPECT_FALSE(page_of(second).sidebar_open);
  page_of(panel(1)).threads[0].busy = false;

  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.show_settings(w, dcx); });
  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.toggle_sidebar(w, dcx); });
  frame();
  EXPECT_FALSE(page_of(second).visible) << "no page shows under the settings";
  EXPECT_FALSE(page_of(second).sidebar_open) << "nothing else is handed over under the settings";
  EXPECT_TRUE(page_of(second).responding);

  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.set_mode(Mode::Terminal, w, dcx); });
  frame();
  EXPECT_FALSE(page_of(second).visible);
  EXPECT_TRUE(page_of(terminals_page()).sidebar);
  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.toggle_sidebar(w, dcx); });
  frame();
  EXPECT_FALSE(page_of(terminals_page()).sidebar);
  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.set_mode(Mode::Ai, w, dcx); });
  frame();
  EXPECT_FALSE(page_of(panel(1)).sidebar_visible);
}

// The rail's mode items that are drawn selected: a selected item's button
// is 56 pixels wide and reaches the rail's edge, the others 48.
std::vector<std::string> pages_rail_selected(RootViewFixture& f) {
  std::vector<std::string> out;
  for (const auto& [label, bounds] : root_view_announced(*f.cx, *f.window)) {
    if (bounds.x1 - bounds.x0 == 56)
      out.push_back(label);
  }
  return out;
}

// With the settings page open no mode item is selected; clicking the item
// of the mode shown closes the page and selects it again.
TEST_F(RootViewFixture, NoModeIsSelectedUnderTheSettingsAndTheShownModesItemClosesThem) {
  open_with(1, "Files");
  EXPECT_EQ(pages_rail_selected(*this), std::vector<std::string>{"Files \u00b7 Ctrl+2"});
  keys("ctrl-,");
  EXPECT_EQ(pages_rail_selected(*this), std::vector<std::string>{});
  ASSERT_TRUE(pages_click(*this, "Files \u00b7 Ctrl+2"));
  EXPECT_FALSE(in_desktop([](Desktop& d, Window&, auto&) { return d.settings_open; }));
  EXPECT_EQ(mode(), Mode::Files);
  EXPECT_EQ(pages_rail_selected(*this), std::vector<std::string>{"Files \u00b7 Ctrl+2"});
}

// Zooming changes the window's logical height: 860 pixels at 200 percent
// hold 430, and the rail turns compact.
TEST_F(RootViewFixture, ZoomingCanTurnTheRailCompact) {
  open_with(1, "Files");
  auto row_height = [&] {
    const std::optional<fendrel::A11yRect> bounds = pages_bounds_of(*this, "Files \u00b7 Ctrl+2");
    return bounds ? bounds->y1 - bounds->y0 : 0.0;
  };
  EXPECT_EQ(row_height(), 48);
  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.set_zoom(200, w, dcx); });
  EXPECT_EQ(row_height(), 30 * 2) << "30 logical pixels, drawn twice as large";
  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.set_zoom(100, w, dcx); });
  EXPECT_EQ(row_height(), 48);
}

// As the window narrows the page gives way and the rail keeps its width at
// the window's right edge; nothing overflows past it.
TEST_F(RootViewFixture, TheRailKeepsItsPlaceAsTheWindowNarrows) {
  open_with(1, "Files");
  for (const float width : {1360.0f, 900.0f, 700.0f, 699.0f, 480.0f, 320.0f}) {
    SCOPED_TRACE(width);
    fendrel::testing::test_window(*cx, *window).simulate_resize({fendrel::Pixels(width), fendrel::Pixels(860)});
    const std::optional<fendrel::A11yRect> settings = pages_bounds_of(*this, "Settings \u00b7 Ctrl+,");
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->x1 - settings->x0, 36);
    EXPECT_EQ(settings->x0, width - 64 + 14) << "centred in the 64-pixel rail at the right edge";
  }
}

}  // namespace
}  // namespace desktop::shell
