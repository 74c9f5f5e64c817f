// The window's root view over the test platform, with a real agent panel
// over the fake engine and the real mode pages: the keys and actions that
// reach each handler, the 32 actions the root answers, the mode pages made
// once per folder, the working folder, and the pages' events.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <filesystem>
#include <limits>
#include <map>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/ai/events.h"
#include "desktop/commands/actions.h"
#include "desktop/commands/shortcuts.h"
#include "desktop/shell/desktop.h"
#include "desktop/shell/notices.h"
#include "desktop/shell/panel_ops.h"
#include "desktop_testing/fake_engine.h"
#include "fendrel/keymap/key_context.h"
#include "fendrel/keymap/keymap.h"
#include "fendrel/platform/keystroke.h"
#include "fendrel/testing/keystrokes.h"
#include "fendrel/testing/test_window.h"
#include "fendrel_component/notification/list.h"
#include "fendrel_component/root/window_state.h"
#include "root_view_fixture.h"

namespace desktop::shell {

using namespace commands;

namespace {

using desktop::testing::write_bytes;
using fendrel::Entity;
using fendrel::Window;

// Asks the window whether a handler is on offer instead of dispatching, so actions with large
// effects, such as opening a folder chooser or a second window, can be tested side by side in one
// frame.
TEST_F(RootViewFixture, TheRootAnswersExactlyItsThirtyTwoActions) {
  open_with(1);
  std::vector<std::pair<std::string, bool>> answered;
  fendrel::testing::in_window(*cx, *window, [&](Window& w, fendrel::App& app) {
    // The stored flag says whether the answer was the expected one, not whether the action is
    // available: an action that is rightly unavailable is stored as true. The results are
    // collected here and judged by name after the window call returns.
    auto check = [&](const fendrel::Action& action, bool expected) {
      answered.emplace_back(std::string(action.name()), w.is_action_available(action, app) == expected);
    };
    check(ShowSettings{}, true), check(ZoomIn{}, true), check(ZoomOut{}, true), check(ResetZoom{}, true);
    check(OpenProject{}, true), check(CloseProject{}, true), check(NewWindow{}, true), check(MoveProject{}, true);
    check(ProjectMenu{}, true), check(NextProject{}, true), check(PreviousProject{}, true);
    check(ToggleSidebar{}, true), check(FindFile{}, true), check(FindText{}, true), check(SearchThreads{}, true);
    check(NewThread{}, true), check(PreviousThread{}, true), check(NextThread{}, true), check(ThreadBack{}, true);
    check(ThreadForward{}, true), check(JumpToThread(0), true), check(FindInThread{}, true);
    check(RefreshFiles{}, true), check(SaveFile{}, true), check(CloseFile{}, true), check(ShowAi{}, true);
    check(ShowFiles{}, true), check(ShowTerminal{}, true), check(NewTerminal{}, true), check(ShowGit{}, true);
    check(ShowAiSettings{}, true), check(ToggleDarkMode{}, true);
    // The terminals page's three and the settings page's own.
    check(SplitTerminal{}, false), check(FocusNextTerminal{}, false), check(FocusPreviousTerminal{}, false);
    check(CloseSettings{}, false);
  });
  std::size_t root = 0;
  for (const auto& [name, ok] : answered) {
    EXPECT_TRUE(ok) << name;
    root += ok ? 1 : 0;
  }
  // The 32 actions expected to be available and the 4 expected not to be make 36. Whoever adds an
  // action to the root adds a check above and raises this number, and the one in the test's name,
  // with it.
  EXPECT_EQ(answered.size(), 36u);
}

// Types the chords one after another into the same window, so each case starts from what the
// earlier ones left. Moving or removing a row can change what later rows should see.
TEST_F(RootViewFixture, EachDefaultChordReachesItsHandler) {
  open_with(3);
  // What a key did beside the mode it shows.
  enum class Effect { None, Chooser, Closed, MenuOpen, MenuShut, Active0, Active1, Opened, Gallery, Search };
  // A case with neither effect nor palette checks the mode alone. The mode is compared in every
  // case, also where the key is expected to leave it as it was.
  struct Case {
    const char* keys;
    Mode mode;
    Effect effect = Effect::None;
    // The files page's palette right after the keys.
    std::optional<files::SearchMode> palette = std::nullopt;
  };
  // The order carries the state. Closing leaves two of the three tabs, so ctrl-tab steps from 0 to
  // 1 and ctrl-shift-tab back to 0. The second ctrl-t needs the menu the first one opened. The
  // settings chord expects Files because the settings page is a flag beside the mode, and the mode
  // is still the one ctrl-shift-f set.
  const Case cases[] = {
      {"ctrl-o", Mode::Ai, Effect::Chooser},
      {"ctrl-shift-w", Mode::Ai, Effect::Closed},
      {"ctrl-t", Mode::Ai, Effect::MenuOpen},
      {"ctrl-t", Mode::Ai, Effect::MenuShut},
      {"ctrl-shift-n", Mode::Ai, Effect::Opened},
      {"ctrl-tab", Mode::Ai, Effect::Active1},
      {"ctrl-shift-tab", Mode::Ai, Effect::Active0},
      {"ctrl-2", Mode::Files},
      {"ctrl-4", Mode::Git},
      {"ctrl-5", Mode::AiSettings},
      {"ctrl-3", Mode::Terminal},
      {"ctrl-p", Mode::Files, Effect::None, files::SearchMode::FileNames},
      {"ctrl-shift-f", Mode::Files, Effect::None, files::SearchMode::Text},
      {"ctrl-,", Mode::Files, Effect::Gallery},
      {"ctrl-1", Mode::Ai},
      {"ctrl-k", Mode::Ai, Effect::Search},
      {"ctrl-n", Mode::Ai},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // The chord before may have left the focus in a page, a palette or the composer. Without
    // handing it back to the root, the next chord could be typed into that element or find no
    // dispatch path.
    focus_root();
    keys(c.keys);
    EXPECT_EQ(mode(), c.mode);
    in_desktop([&](Desktop& d, Window&, auto& dcx) {
      switch (c.effect) {
        case Effect::None:
          break;
        case Effect::Chooser:
          EXPECT_EQ(cx->platform()->path_prompts().size(), 1u) << "the folder chooser is asked";
          EXPECT_TRUE(d.opening);
          break;
        // Three tabs were written by open_with, and the active one, index 0, goes. The indexes in
        // the later cases count the two that remain.
        case Effect::Closed:
          EXPECT_EQ(d.projects.tabs.size(), 2u) << "the active tab is closed";
          break;
        case Effect::MenuOpen:
          EXPECT_TRUE(d.menu_open);
          break;
        case Effect::MenuShut:
          EXPECT_FALSE(d.menu_open);
          break;
        case Effect::Gallery:
          EXPECT_TRUE(d.settings_open);
          EXPECT_GE(d.gallery_requests, 1u) << "the page asks for the gallery";
          break;
        case Effect::Active0:
          EXPECT_EQ(d.projects.active, std::optional<std::uint64_t>(0));
          break;
        case Effect::Active1:
          EXPECT_EQ(d.projects.active, std::optional<std::uint64_t>(1));
          break;
        case Effect::Search:
          // Panels are keyed by folder, not by tab index, so the lookup goes through the active
          // tab's path. It throws if that tab has no panel, which the earlier frames drawn in the
          // agent page have made by now.
          EXPECT_TRUE(d.ais.at(d.projects.active_tab()->path).read(dcx.app()).search_open)
              << "the active tab's thread search opens";
          break;
        case Effect::Opened:
          // The count includes the test's own window, and ctrl-shift-n is the one case in the
          // table that opens another.
          EXPECT_EQ(dcx.app().windows().size(), 2u) << "a new window opened";
          break;
      }
    });
    // Read after the closure above has returned, since files_page() enters the window itself
    // through in_desktop.
    if (c.palette) {
      EXPECT_EQ(page_of(files_page()).search_mode, *c.palette);
    }
  }
  // The fixture's folders still lists the three folders as made, while the window's tabs have lost
  // the first. Tab 0 is therefore work/p1, which is folders[1], and that is the working folder
  // expected below.
  const terminal::Terminals& terminals = page_of(terminals_page());
  ASSERT_EQ(terminals.groups.size(), 1u) << "one terminal for ctrl-3";
  // The first tab was closed by its key: the terminal is the second one's.
  EXPECT_EQ(cx->update([&](fendrel::App& app) { return terminals.groups[0].panes[0].view.read(app).cwd(); }),
            folders[1]);
}

// The fixed zoom keys, every spelling of zoom-in included, typed into the window.
TEST_F(RootViewFixture, EachZoomChordReachesItsHandler) {
  open_with(1);
  // The percentages build on each other from 100: four spellings of zoom-in give 110, 120, 130 and
  // 140, one step out gives 130, and the reset returns to 100. The reset stands last so that it
  // has something to undo.
  const std::pair<const char*, std::uint16_t> cases[] = {
      {"ctrl-=", 110}, {"ctrl-+", 120}, {"ctrl-shift-=", 130}, {"ctrl-shift-+", 140},
      {"ctrl--", 130}, {"ctrl-0", 100},
  };
  for (const auto& [chord, percent] : cases) {
    focus_root();
    keys(chord);
    EXPECT_EQ(in_desktop([](Desktop& d, Window&, auto&) { return d.settings.zoom_percent; }), percent) << chord;
  }
}

// Goes round the focus: each chord is resolved against the panel's contexts by hand, its action
// name compared, and the action then dispatched to the window while the files page shows. That
// covers both halves, the binding and the root's handler, without a focused panel element.
TEST_F(RootViewFixture, EachThreadChordReachesItsHandlerInThePanelsContext) {
  open_with(1, "Files");
  make_panel(0);
  in_panel([](ai::Ai& ai, Window& w, ai::Ai::Cx& acx) {
    // Counts from the threads the panel already has, so it tops up to three instead of adding
    // three. With one present it adds "Thread 1" and "Thread 2".
    for (std::size_t made = ai.threads.size(); made < 3; ++made)
      ai.add_thread(fendrel::SharedString("Thread " + std::to_string(made)), w, acx);
  });
  // These are indexes into the panel's threads in the order they are listed, the same kind of
  // number as its selected field. The expected values below are taken from this list and not
  // written as constants, since the listed order need not be the order of creation.
  const std::vector<std::size_t> shown = page_of(panel()).visible_threads();
  ASSERT_GE(shown.size(), 2u);
  ASSERT_LT(shown.size(), 9u) << "some alt digits lie beyond the visible threads";
  // Each case starts on the first visible thread with the second behind it
  // in the visit history; "forward" first goes back once, so the first
  // thread lies ahead.
  struct Case {
    const char* chord;
    const char* action;
    std::size_t selected;  // the thread selected after
    bool forward = false;
  };
  // With the first thread selected and the second behind it, "alt-down" and "alt-left" both arrive
  // at shown[1], one by list order and one by history. The action name tells the two apart.
  std::vector<Case> cases = {
      {"alt-up", "tavrolith::PreviousThread", shown.back()},  // from the first it wraps
      {"alt-down", "tavrolith::NextThread", shown[1]},
      {"alt-left", "tavrolith::ThreadBack", shown[1]},
      {"alt-right", "tavrolith::ThreadForward", shown[0], true},
  };
  static const char* const digits[] = {"alt-1", "alt-2", "alt-3", "alt-4", "alt-5",
                                       "alt-6", "alt-7", "alt-8", "alt-9"};
  // Digit n + 1 jumps to the visible thread n. With three visible threads "alt-3" selects
  // shown[2], while "alt-4" to "alt-9" name none and must leave shown[0], which each case selected
  // beforehand. "alt-1" also ends on shown[0], so there the name and the mode carry the proof.
  for (std::size_t n = 0; n < 9; ++n)
    cases.push_back({digits[n], "tavrolith::JumpToThread", n < shown.size() ? shown[n] : shown[0]});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chord);
    // Back to the files page each time, or the check that the key shows the agent page would pass
    // on the mode left by the case before.
    in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.set_mode(Mode::Files, w, dcx); });
    in_panel([&](ai::Ai& ai, Window& w, ai::Ai::Cx& acx) {
      // Selecting the second thread and then the first is what writes the history: the last one
      // selected is current and the other lies one step back.
      ai.select_thread(shown[1], w, acx);
      ai.select_thread(shown[0], w, acx);
      if (c.forward)
        ai.revisit(true, w, acx);
    });
    // in_panel settles the app but draws nothing, so the window is drawn here before an action is
    // dispatched into it.
    frame();
    std::vector<fendrel::KeyBinding> found;
    // The resolved pointer refers to the first binding held in found. It is cloned into an owned
    // action because dispatching takes it by move, and a chord without a binding gives an empty
    // box that the assertion below catches.
    fendrel::BoxedAction action = cx->update([&](fendrel::App& app) -> fendrel::BoxedAction {
      const fendrel::Action* resolved = root_view_resolved(app, c.chord, {"Tavrolith", "TavrolithAi"}, found);
      return resolved ? resolved->boxed_clone() : nullptr;
    });
    ASSERT_TRUE(action);
    EXPECT_EQ(action->name(), c.action);
    fendrel::testing::in_window(*cx, *window, [&](Window& w, fendrel::App& app) {
      w.dispatch_action(std::move(action), app);
    });
    cx->run_until_parked();
    EXPECT_EQ(mode(), Mode::Ai) << "a thread key shows the agent page";
    EXPECT_EQ(page_of(panel()).selected, c.selected);
  }
  // "alt-left" and "alt-right" step between terminal splits inside one, and
  // the root alone binds no thread key.
  cx->update([&](fendrel::App& app) {
    std::vector<fendrel::KeyBinding> found;
    // The contexts run from the root inwards, as on a real dispatch path. The same two chords that
    // walk the thread history in the agent panel get another meaning here purely from this list.
    const std::initializer_list<const char*> split = {"Tavrolith", "TerminalSplit", "TavrolithTerminal"};
    const fendrel::Action* left = root_view_resolved(app, "alt-left", split, found);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->name(), std::string_view("tavrolith::FocusPreviousTerminal"));
    // This call refills found, so left no longer points at a binding that can be relied on. It has
    // to be checked before this line, as it is.
    const fendrel::Action* right = root_view_resolved(app, "alt-right", split, found);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->name(), std::string_view("tavrolith::FocusNextTerminal"));
    EXPECT_EQ(root_view_resolved(app, "alt-left", {"Tavrolith"}, found), nullptr);
    EXPECT_EQ(root_view_resolved(app, "alt-1", {"Tavrolith"}, found), nullptr);
  });
}

// The rail's buttons as the accessibility tree reports them: the label the
// rail gives each button is its tooltip text, and the bounds its row.
std::vector<std::pair<std::string, float>> root_view_rail_rows(fendrel::testing::TestAppContext& cx,
                                                               fendrel::AnyWindowHandle window) {
  // Takes in each labelled element of the window that has bounds, not just those of the rail. The
  // tests pick the rail's buttons out by their full text, key included.
  std::vector<std::pair<std::string, float>> out;
  for (const auto& [label, bounds] : root_view_announced(cx, window))
    out.emplace_back(label, static_cast<float>(bounds.y1 - bounds.y0));
  return out;
}

std::optional<float> root_view_rail_height(const std::vector<std::pair<std::string, float>>& rows,
                                           std::string_view label) {
  for (const auto& [name, height] : rows) {
    if (name == label)
      return height;
  }
  return std::nullopt;
}

// Every rail button names its key (its tooltip and the binding a reader
// hears beside its name), a rebound chord included;
// the compact rail's rows are 30 px (the other drawing of the rail, with
// 28 px rows, is not built: the table keeps the difference in sight).
TEST_F(RootViewFixture, RailTooltipsNameTheirKeysAndCompactRowsAreThirtyPixels) {
  struct Row {
    const char* label;
    float height;
    float other_drawing;  // the 28 px compact rows of the rail's second telling; 0: not told there
  };
  struct Case {
    float window_height;
    bool rebound;
    std::vector<Row> rows;
  };
  // The last two cases stand on either side of the switch: at 439 px the rail is compact, with 30
  // px for every row, and at 440 px the mode buttons get 48 and the two lower ones 36. The
  // appearance switch has no default chord, so its text ends without a key except in the rebound
  // case.
  const Case cases[] = {
      {860,
       true,
       {{"AI \u00b7 Ctrl+1", 48, 0},
        {"Files \u00b7 Alt+F", 48, 0},
        {"Terminal \u00b7 Ctrl+3", 48, 0},
        {"Git \u00b7 Ctrl+4", 48, 0},
        {"AI settings \u00b7 Ctrl+5", 48, 0},
        {"Switch to light appearance \u00b7 Ctrl+Alt+D", 36, 0},
        {"Settings \u00b7 Ctrl+,", 36, 0}}},
      {430,
       false,
       {{"AI \u00b7 Ctrl+1", 30, 28},
        {"Files \u00b7 Ctrl+2", 30, 28},
        {"Terminal \u00b7 Ctrl+3", 30, 28},
        {"Git \u00b7 Ctrl+4", 30, 28},
        {"AI settings \u00b7 Ctrl+5", 30, 28},
        {"Switch to light appearance", 30, 28},
        {"Settings \u00b7 Ctrl+,", 30, 28}}},
      {439, false, {{"AI \u00b7 Ctrl+1", 30, 28}, {"Switch to light appearance", 30, 28}, {"Settings \u00b7 Ctrl+,", 30, 28}}},
      {440, false, {{"AI \u00b7 Ctrl+1", 48, 0}, {"Switch to light appearance", 36, 0}, {"Settings \u00b7 Ctrl+,", 36, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window_height);
    // A fixture made by hand inside a test, one per window height, so no case inherits the chords
    // or the state of another. The empty TestBody makes the class concrete. GoogleTest does not
    // call SetUp on such an object, so what a case needs has to come from construction and
    // open_with.
    struct Run : RootViewFixture {
      void TestBody() override {}
    } run;
    run.open_with(1, "Ai", 0, {fendrel::Pixels(1360), fendrel::Pixels(c.window_height)});
    if (c.rebound) {
      run.cx->update([](fendrel::App& app) {
        // Binds anew with two overrides on top of the defaults. The first replaces a chord and the
        // second gives one to an action that had none, and the rail has to show both.
        shortcuts::bind({{"show-files", "alt-f"}, {"toggle-dark-mode", "ctrl-alt-d"}}, app);
      });
      run.frame();
    }
    const auto drawn = root_view_rail_rows(*run.cx, *run.window);
    for (const Row& row : c.rows) {
      SCOPED_TRACE(row.label);
      const std::optional<float> height = root_view_rail_height(drawn, row.label);
      ASSERT_TRUE(height) << "a rail button with this tooltip";
      EXPECT_FLOAT_EQ(*height, row.height);
      // Zero marks a row with no counterpart in the other drawing. Where there is one, 30 - 28
      // leaves the 2 px expected here.
      if (row.other_drawing != 0) {
        EXPECT_EQ(*height - row.other_drawing, 2.0f) << "the compact rows are the rail's own 30 px, not 28";
      }
    }
  }
}

// Six presets fix their own light or dark look: their rail has no light and
// dark switch, and the settings button follows the spacer directly.
TEST_F(RootViewFixture, SixPresetsDrawNoLightAndDarkSwitchOnTheRail) {
  using settings::ThemeChoice;
  struct Case {
    ThemeChoice theme;
    bool switch_shown;
  };
  const Case cases[] = {
      {ThemeChoice::Viduzevava, false}, {ThemeChoice::Graphite, false}, {ThemeChoice::Cocoa, false},
      {ThemeChoice::Sage, false},       {ThemeChoice::Dusk, false},     {ThemeChoice::Cobalt, false},
      {ThemeChoice::Tavrolith, true},   {ThemeChoice::TavrolithGlass, true}, {ThemeChoice::TokyoNight, true},
  };
  // One window goes through the nine themes in turn, so this also shows that the switch comes back
  // after themes that hide it.
  open_with(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.theme));
    in_desktop([&](Desktop& d, Window& w, Desktop::Cx& dcx) {
      // Changing the field alone is not taken as enough: apply_settings carries it to the window,
      // and the frame after it draws the rail from the new theme.
      d.settings.theme = c.theme;
      d.apply_settings(w, dcx);
    });
    frame();
    const auto drawn = root_view_rail_rows(*cx, *window);
    // Which of the two texts appears depends on the look in force, so either counts. The
    // comparison is exact and has no key in it. If the toggle were ever given a default chord, the
    // text would gain a suffix and this would have to follow.
    const bool shown = std::any_of(drawn.begin(), drawn.end(), [](const auto& row) {
      return row.first == "Switch to light appearance" || row.first == "Switch to dark appearance";
    });
    EXPECT_EQ(shown, c.switch_shown);
    ASSERT_TRUE(root_view_rail_height(drawn, "Settings \u00b7 Ctrl+,")) << "the settings button stays";
  }
}

// The keys reach the real page: the save writes the file, the refresh lists
// the tree again and the close drops the saved tab without asking.
TEST_F(RootViewFixture, FileKeysActOnlyOnTheFilesPageWithTheSettingsClosed) {
  // First the three keys with the files page open, then the same three actions with the settings
  // over it. The second half dispatches actions directly, so what is tested there is the handlers'
  // own refusal and not the routing of keys.
  open_with(1, "Files");
  open_document("a.txt", "one\n");
  // The text lands at the start of the new document, which is why "x" typed into "one" is saved as
  // "xone".
  type_in_document("x");
  // Listing counts vary with what ran before, so the test keeps the number and compares the
  // difference.
  const std::uint64_t listed = page_of(files_page()).tree_generation;
  focus_root();
  // The save has to come before ctrl-w below: the document closes without a question because
  // nothing in it is unsaved.
  keys("ctrl-s");
  EXPECT_EQ(desktop::testing::file_bytes(folders[0] / "a.txt"), "xone\n");
  keys("f5");
  EXPECT_EQ(page_of(files_page()).tree_generation, listed + 1) << "the refresh lists the tree again";
  keys("ctrl-w");
  EXPECT_TRUE(page_of(files_page()).documents.empty()) << "the saved tab closes without a question";

  // Writes the file afresh and types into it without saving. The editor then holds "ytwo" while
  // the disk holds "two", so a save that slipped through would show in the file, and a close would
  // show in the number of documents.
  open_document("a.txt", "two\n");
  type_in_document("y");
  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.show_settings(w, dcx); });
  // Taken after the settings page has opened, so that a listing caused by opening it is not
  // counted against the refresh.
  const std::uint64_t before = page_of(files_page()).tree_generation;
  dispatch(SaveFile{});
  dispatch(CloseFile{});
  dispatch(RefreshFiles{});
  EXPECT_EQ(desktop::testing::file_bytes(folders[0] / "a.txt"), "two\n") << "the settings page covers the files";
  EXPECT_EQ(page_of(files_page()).documents.size(), 1u);
  EXPECT_EQ(page_of(files_page()).tree_generation, before);
}

TEST_F(RootViewFixture, ProjectsWrapWithAndWithoutAnActiveIndex) {
  struct Case {
    std::optional<std::size_t> active;
    bool forward;
    std::size_t expected;
  };
  // Of three tabs, next from 2 wraps to 0 and previous from 0 wraps to 2. With no active tab both
  // step as if from 0, which gives 1 and 2.
  const Case cases[] = {{2, true, 0}, {0, false, 2}, {std::nullopt, true, 1}, {std::nullopt, false, 2}};
  for (const Case& c : cases) {
    struct Run : RootViewFixture {
      void TestBody() override {}
    } run;
    // The starting index reaches the window through projects.json, where a missing one is written
    // as null. That is why each case opens a window of its own.
    run.open_with(3, "Ai", c.active);
    if (c.forward)
      run.dispatch(NextProject{});
    else
      run.dispatch(PreviousProject{});
    EXPECT_EQ(run.in_desktop([](Desktop& d, Window&, auto&) { return d.projects.active; }),
              std::optional<std::uint64_t>(c.expected));
  }
  struct Empty : RootViewFixture {
    void TestBody() override {}
  } none;
  // The list of tabs is empty, but the file still says that tab 0 is active. The window must end
  // up with no active tab, and stepping must not invent one.
  none.open_with(0);
  none.dispatch(NextProject{});
  EXPECT_FALSE(none.in_desktop([](Desktop& d, Window&, auto&) { return d.projects.active.has_value(); }))
      << "no tabs, nothing";
}

// Uses dispatched actions instead of the alt digits, since the chords reach no further than the
// ninth thread and the index can hold any 64-bit value.
TEST_F(RootViewFixture, ThreadJumpsPastTheVisibleThreadsChangeOnlyTheMode) {
  open_with(1, "Files");
  make_panel(0);
  in_panel([](ai::Ai& ai, Window& w, ai::Ai::Cx& acx) {
    for (std::size_t made = ai.threads.size(); made < 2; ++made)
      ai.add_thread(fendrel::SharedString("Thread " + std::to_string(made)), w, acx);
  });
  const std::vector<std::size_t> shown = page_of(panel()).visible_threads();
  ASSERT_EQ(shown.size(), 2u);
  // Selects the second thread, so that a jump that fell back to the first one would be noticed.
  in_panel([&](ai::Ai& ai, Window& w, ai::Ai::Cx& acx) { ai.select_thread(shown[1], w, acx); });
  // With two visible threads, 3 lies past the end. The largest value is there for arithmetic:
  // adding one to it wraps to 0, which a careless bounds check would accept.
  for (const std::uint64_t index : {std::uint64_t{3}, std::numeric_limits<std::uint64_t>::max()}) {
    in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.set_mode(Mode::Files, w, dcx); });
    focus_root();
    dispatch(JumpToThread(index));
    EXPECT_EQ(mode(), Mode::Ai);
    EXPECT_EQ(page_of(panel()).selected, shown[1]) << index;
  }
  focus_root();
  // The counterpart: an index in range still moves the selection, so the unchanged selection above
  // was not a dead handler.
  dispatch(JumpToThread(0));
  EXPECT_EQ(page_of(panel()).selected, shown[0]);
}

// While the panel's saved chats load, or after their load failed, a
// thread key shows the agent page and does nothing more, and the thread
// search stays shut; once they are in, the same keys act.
TEST_F(RootViewFixture, WhileTheSavedChatsAreNotInTheThreadKeysDoNothingAndAFailedLoadRefusesTheSearch) {
  // Puts the panel into each of the two states by setting its persistence flags by hand, with no
  // real load running. Thread 1 of the visible list is selected, so a jump to 0 would be seen.
  open_with(1, "Files");
  make_panel(0);
  in_panel([](ai::Ai& ai, Window& w, ai::Ai::Cx& acx) {
    for (std::size_t made = ai.threads.size(); made < 2; ++made)
      ai.add_thread(fendrel::SharedString("Thread " + std::to_string(made)), w, acx);
  });
  const std::vector<std::size_t> shown = page_of(panel()).visible_threads();
  ASSERT_EQ(shown.size(), 2u);
  in_panel([&](ai::Ai& ai, Window& w, ai::Ai::Cx& acx) { ai.select_thread(shown[1], w, acx); });
  // The number before the cases, for showing that NewThread adds nothing while it is refused.
  const std::size_t threads = page_of(panel()).threads.size();
  struct Case {
    const char* why;
    bool loading;
    bool failed;
  };
  for (const Case& c : {Case{"loading", true, false}, Case{"load failed", false, true}}) {
    SCOPED_TRACE(c.why);
    // A reference to the live panel, not a copy, so the flags set through it are what the handlers
    // read.
    ai::Ai& held = page_of(panel());
    // emplace replaces what the previous case left, so the flags are set on a new object each
    // time. The path lies under the test's own state folder.
    held.persistence.emplace(state.root() / "chats.db");
    held.persistence->loading = c.loading;
    held.persistence->failed = c.failed;
    in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.set_mode(Mode::Files, w, dcx); });
    focus_root();
    dispatch(JumpToThread(0));
    EXPECT_EQ(mode(), Mode::Ai) << "the key still shows the agent page";
    EXPECT_EQ(page_of(panel()).selected, shown[1]) << "the jump is ignored";
    focus_root();
    dispatch(NewThread{});
    EXPECT_EQ(page_of(panel()).threads.size(), threads) << "no thread is added";
    EXPECT_EQ(page_of(panel()).selected, shown[1]);
    // The search is refused as well: it would list threads that are not
    // in yet.
    focus_root();
    keys("ctrl-k");
    EXPECT_FALSE(page_of(panel()).search_open) << "the thread search stays shut";
    // Reached after a failed expectation only. It shuts the search again so that the next case is
    // judged on its own.
    if (page_of(panel()).search_open)
      in_panel([](ai::Ai& ai, Window& w, ai::Ai::Cx& acx) { ai.close_search(w, acx); });
  }
  // A panel without persistence has no chats to wait for. From here the same jump and the same
  // chord as in the loop have to act.
  page_of(panel()).persistence.reset();
  focus_root();
  dispatch(JumpToThread(0));
  EXPECT_EQ(page_of(panel()).selected, shown[0]) << "the jump acts once the chats are in";
  focus_root();
  keys("ctrl-k");
  EXPECT_TRUE(page_of(panel()).search_open);
}

// Two halves: in the files page the action changes nothing, and in the agent page ctrl-f opens the
// find bar.
TEST_F(RootViewFixture, FindInThreadIsPassedOnOutsideTheAgentPage) {
  open_with(1, "Files");
  dispatch(FindInThread{});
  EXPECT_EQ(mode(), Mode::Files) << "the mode stays";
  keys("ctrl-1");
  // The request made in the files page must not be kept for later: showing the agent page
  // afterwards does not open the find bar.
  EXPECT_FALSE(page_of(panel()).find.shown);
  focus_root();
  keys("ctrl-f");
  EXPECT_TRUE(page_of(panel()).find.shown);
}

// Showing the terminals page by its own key already opens a terminal, as the ctrl-3 case above
// shows. Asking for a new one when there is no page yet must not add a second to that, so the
// count goes 1, 2, 3.
TEST_F(RootViewFixture, EachNewTerminalActionOpensExactlyOneTerminal) {
  open_with(1);
  keys("ctrl-shift-`");
  EXPECT_EQ(mode(), Mode::Terminal);
  EXPECT_EQ(page_of(terminals_page()).groups.size(), 1u);
  dispatch(NewTerminal{});
  EXPECT_EQ(page_of(terminals_page()).groups.size(), 2u);
  dispatch(NewTerminal{});
  EXPECT_EQ(page_of(terminals_page()).groups.size(), 3u);
  struct Empty : RootViewFixture {
    void TestBody() override {}
  } none;
  none.open_with(0);
  const Mode before = none.mode();
  // Were the window without tabs to start in the terminal mode, comparing the mode afterwards
  // would prove nothing.
  ASSERT_NE(before, Mode::Terminal);
  none.dispatch(NewTerminal{});
  EXPECT_EQ(none.mode(), before) << "without a tab the key does nothing at all, not even the mode";
  // The chord is tried as well as the action, because both have to stop before a terminals page is
  // made for a folder that does not exist.
  none.keys("ctrl-shift-`");
  EXPECT_EQ(none.mode(), before);
  EXPECT_TRUE(none.in_desktop([](Desktop& d, fendrel::Window&, auto&) { return d.terminals.empty(); }));
}

// Starts in the mode that shows the panel's settings page. That page is a flag on the panel,
// separate from the window's mode, and NewThread has to change both.
TEST_F(RootViewFixture, AThreadKeyHidesTheAgentSettingsPageFirst) {
  open_with(1, "AiSettings");
  EXPECT_TRUE(page_of(panel()).settings_open);
  dispatch(NewThread{});
  EXPECT_EQ(mode(), Mode::Ai);
  EXPECT_FALSE(page_of(panel()).settings_open);
  const ai::Ai& shown = page_of(panel());
  // Guards the index used on the next line.
  ASSERT_LT(shown.selected, shown.threads.size()) << "the new thread is selected";
  EXPECT_TRUE(shown.threads[shown.selected].messages->empty());
}

TEST_F(RootViewFixture, AnOverrideMovesAChordAndAnEmptyOneUnbindsIt) {
  open_with(1);
  cx->update([](fendrel::App& app) { shortcuts::bind({{"show-files", "alt-f"}, {"show-git", ""}}, app); });
  // The window opened in the agent page, so an old chord that still worked would show here as the
  // files mode.
  keys("ctrl-2");
  EXPECT_EQ(mode(), Mode::Ai) << "the default chord no longer acts";
  keys("alt-f");
  EXPECT_EQ(mode(), Mode::Files);
  // The mode is Files from the step before and must stay so: the default chord for Git has lost
  // its binding.
  keys("ctrl-4");
  EXPECT_EQ(mode(), Mode::Files) << "an empty override unbinds";
}

// Looks at the maps of pages after the first frame, before anything else has been asked for, and
// then asks twice for the same page to see that the map does not grow.
TEST_F(RootViewFixture, PagesAreMadeOncePerFolderAndOnlyWhenAsked) {
  open_with(2, "Ai");
  in_desktop([&](Desktop& d, Window& w, Desktop::Cx& dcx) {
    EXPECT_EQ(d.ais.size(), 1u) << "only the drawn tab's panel";
    EXPECT_EQ(d.files.size(), 1u) << "the panel made its project's files page";
    EXPECT_TRUE(d.gits.empty());
    EXPECT_TRUE(d.terminals.empty());
    const Entity<files::Files> first = *d.files_page(w, dcx);
    // A trailing slash makes a different path value for the same folder. Used as a key unchanged,
    // it would give the folder a second files page with documents of its own.
    std::filesystem::path slashed = folders[0].string() + "/";
    EXPECT_EQ(d.files_for(slashed, folders[0], w, dcx), first) << "\"p0/\" and \"p0\" are one key";
    EXPECT_EQ(d.file_roots.at(folders[0]).size(), 1u);
    EXPECT_EQ(*d.git(w, dcx), *d.git(w, dcx));
    EXPECT_EQ(d.gits.size(), 1u);
    // The number of watches kept for one panel. Watching a further event of the panel raises it.
    EXPECT_EQ(d.ai_watch.at(folders[0]).size(), 5u);
  });
}

// Sets the worktree on the thread by hand and then emits the event the panel would send, so no
// real git worktree is needed. The entity of the project's page is kept to compare with later.
TEST_F(RootViewFixture, TheWorkingFolderFollowsTheCurrentThreadsWorktree) {
  open_with(1, "Files");
  make_panel(0);
  const std::filesystem::path worktree = state.root() / "work/p0-wt";
  const Entity<files::Files> project_page = files_page();
  // A document in the project's page, to tell at the end whether that page was kept or made anew.
  open_document("kept.txt", "kept\n");
  page_of(panel()).threads[0].worktree = engine::worktrees::Worktree{worktree, worktree};
  emit_from_panel(0, ai::workspace::WorkspaceReady{worktree});
  in_desktop([&](Desktop& d, Window&, Desktop::Cx& dcx) {
    EXPECT_EQ(d.files.count(worktree), 1u);
    EXPECT_EQ(d.mode, Mode::Files) << "no mode change";
    // The panel gets hold of the page for the worktree too, not just the window.
    EXPECT_EQ(d.ais.at(folders[0]).read(dcx.app()).file_pages.count(worktree), 1u);
  });
  EXPECT_NE(files_page(), project_page);
  EXPECT_EQ(page_of(terminals_page()).folder, worktree);
  // No event is sent this time. The lookup reads the current thread's worktree when asked, so
  // clearing it is enough to bring back the project's page.
  page_of(panel()).threads[0].worktree.reset();
  EXPECT_EQ(files_page(), project_page);
  EXPECT_EQ(page_of(files_page()).documents.size(), 1u) << "with its earlier documents";
}

TEST_F(RootViewFixture, RunInTerminalActsOnlyForTheActiveTabAndRefusesControlCharacters) {
  open_with(2);
  // Each call activates its tab, so the order leaves tab 0 active and tab 1 in the background with
  // a panel of its own.
  make_panel(1);
  make_panel(0);
  emit_from_panel(1, ai::RunInTerminal{"make test", true});
  in_desktop([](Desktop& d, Window&, auto&) {
    EXPECT_TRUE(d.terminals.empty()) << "a background tab's command opens nothing";
    EXPECT_EQ(d.mode, Mode::Ai);
  });
  // The string with a NUL is built with its length, 3 + 1 + 4 = 8 characters. As a plain literal
  // it would end at the NUL and arrive as the harmless "nul".
  const std::vector<std::string> refused = {"ls\nrm -rf x", "ls\r", "echo \x1b[2J", std::string("nul\0here", 8),
                                            "tab\there"};
  for (const std::string& bad : refused)
    emit_from_panel(0, ai::RunInTerminal{bad, false});
  in_desktop([](Desktop& d, Window&, auto&) {
    EXPECT_TRUE(d.terminals.empty()) << "a refused command opens no terminal";
    EXPECT_EQ(d.mode, Mode::Ai) << "and changes no mode";
  });
  // The refusal is logged as well as shown, under the shell's own log target.
  EXPECT_FALSE(cx->logs().messages(fendrel::LogLevel::Warn, k_log_target).empty());
  frame();
  // The user sees why nothing happened: one error notice in the window, a
  // newer refusal replacing the one still shown.
  const std::vector<std::string> notices = root_view_notices(*cx, *window);
  // Five refusals were sent, and exactly one notice remains. Comparing the whole list also shows
  // that no other error came up.
  EXPECT_EQ(notices, std::vector<std::string>{k_unsendable_command_text});
  // After the refusals an ordinary command from the same panel still opens the terminals page with
  // one terminal.
  emit_from_panel(0, ai::RunInTerminal{"make test", true});
  EXPECT_EQ(mode(), Mode::Terminal);
  // The terminals page's own tests read what the shell then runs; the
  // typing waits on the clock, which moves on until it has typed.
  EXPECT_EQ(page_of(terminals_page()).groups.size(), 1u);
  // Seventy steps of 50 ms move the test clock on by 3.5 seconds. Settling after each step lets a
  // timer set by the one before run in its turn.
  for (int step = 0; step < 70; ++step) {
    cx->advance_clock(std::chrono::milliseconds(50));
    cx->run_until_parked();
  }
}

// A file named by the panel (a change card, a link in a reply) opens in the
// Files page of the panel's own tab, and only while that tab is shown.
TEST_F(RootViewFixture, OpenFileShowsTheFileInTheActiveTabsFilesPageOnly) {
  open_with(2);
  make_panel(1);
  make_panel(0);
  // The file exists in the first project alone. Both panels send the same relative path, so what
  // decides is the tab the request comes from.
  desktop::testing::write_bytes(folders.at(0) / "src" / "app.txt", "one\ntwo\nthree\n");
  const std::filesystem::path file = "src/app.txt";
  emit_from_panel(1, ai::changes::OpenFile{file, ai::changes::FilePosition{2, 0}});
  EXPECT_EQ(mode(), Mode::Ai) << "a background tab's request changes nothing";
  // files_page() gives the page of the active tab, which shows no document yet.
  EXPECT_EQ(page_of(files_page()).active_path, std::nullopt);

  emit_from_panel(0, ai::changes::OpenFile{file, ai::changes::FilePosition{2, 0}});
  EXPECT_EQ(mode(), Mode::Files);
  // The path is compared in its relative form: the page keeps documents by their place under its
  // folder.
  EXPECT_EQ(page_of(files_page()).active_path, std::optional<std::filesystem::path>(file));
}

TEST(ShellUnsendableCommand, ControlCharactersAreRefused) {
  // The check has to understand UTF-8: "ünïcode" passes although it has bytes above 0x7f, while
  // the pair c2 9b, which encodes the control character U+009B, is refused. That literal is split
  // because "2" is a hex digit and would otherwise be read as part of the escape. The case with a
  // NUL gives its length for the same reason as in the test above.
  const std::pair<std::string, bool> cases[] = {
      {"git status", false}, {"echo 'ünïcode'", false}, {"a\nb", true},     {"a\rb", true},
      {std::string("a\0b", 3), true}, {"a\tb", true},   {"\x7f", true},     {"\xc2\x9b" "2J", true},
      {"", false},
  };
  for (const auto& [command, refused] : cases)
    EXPECT_EQ(unsendable_command(command), refused) << command;
}

// The attention notices the window shows about `thread` of `project`.
std::size_t root_view_attention(RootViewFixture& f, const std::filesystem::path& project, std::uint64_t thread) {
  // Counts by looking for the attention key of the project and thread inside each notice's id, so
  // other notices do not disturb the result. Each comparison adds 0 or 1.
  return fendrel::testing::in_window(*f.cx, *f.window, [&](Window& w, fendrel::App& app) {
    std::size_t count = 0;
    const auto& list = fendrel_component::root::WindowState::read(w, app).notifications();
    for (const auto& group : list.read(app).visible_groups(app)) {
      for (const auto& entry : group.entries)
        count += entry.second.read(app).id().text().find(attention_key(project, thread)) != std::string::npos;
    }
    return count;
  });
}

TEST_F(RootViewFixture, AttentionRaisesANoticeUnlessTheUserIsReadingTheThread) {
  // Tab 0 ends up active in the agent page, with a panel behind it for tab 1. The cases then vary
  // one thing at a time: whose thread it is, whether it exists, and what covers it.
  open_with(2);
  make_panel(1);
  make_panel(0);
  const std::uint64_t own = page_of(panel(0)).threads[0].id;
  const std::uint64_t other = page_of(panel(1)).threads[0].id;
  // Takes away the attention notices left by earlier steps and moves the clock on before drawing.
  // Without it, a count of 1 further down could come from an older notice.
  auto clear = [&] {
    in_desktop([](Desktop&, Window& w, Desktop::Cx& dcx) {
      fendrel_component::root::WindowExt::remove_notification<ThreadAttention>(w, dcx.app());
    });
    cx->advance_clock(std::chrono::seconds(1));
    frame();
  };
  emit_from_panel(0, ai::Attention{own});
  frame();
  EXPECT_EQ(root_view_attention(*this, folders[0], own), 0u) << "read in the agent page";
  emit_from_panel(1, ai::Attention{other});
  frame();
  EXPECT_EQ(root_view_attention(*this, folders[1], other), 1u) << "a background tab's thread";
  // An id that neither of the test's panels has handed out, far beyond those in use.
  emit_from_panel(0, ai::Attention{own + 1000});
  frame();
  EXPECT_EQ(root_view_attention(*this, folders[0], own + 1000), 0u) << "an unknown thread is ignored";
  keys("ctrl-2");
  clear();
  emit_from_panel(0, ai::Attention{own});
  frame();
  EXPECT_EQ(root_view_attention(*this, folders[0], own), 1u) << "the same thread while the files show";
  keys("ctrl-1");
  // The mode is the agent page again, as in the first case, where no notice was raised. What
  // differs is the settings page on top, so the mode alone cannot decide whether the thread is
  // being read.
  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.show_settings(w, dcx); });
  clear();
  emit_from_panel(0, ai::Attention{own});
  frame();
  EXPECT_EQ(root_view_attention(*this, folders[0], own), 1u) << "the same thread while the settings page covers it";
}

// Sends the events from the Git page itself, in its own context, so they take the way through the
// window's subscription and no repository has to change.
TEST_F(RootViewFixture, SourceControlChangesReloadOnlyExistingPagesAndPassTheBranch) {
  open_with(1, "Git");
  const Entity<git::Git> no_panel_yet =
      in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { return *d.git(w, dcx); });
  fendrel::testing::in_window(*cx, *window, [&](Window&, fendrel::App& app) {
    no_panel_yet.update(app, [&](git::Git&, fendrel::Context<git::Git>& gcx) {
      gcx.emit(git::GitEvent{git::GitEvent::FilesChanged{folders[0], std::string("main")}});
    });
  });
  cx->run_until_parked();
  in_desktop([](Desktop& d, Window&, auto&) {
    // Both maps are read directly. Going through panel() or files_page() would throw or make the
    // very page whose absence is being checked.
    EXPECT_TRUE(d.ais.empty()) << "no panel, nobody to tell, and none is made for it";
    EXPECT_TRUE(d.files.empty()) << "a missing page is not made";
  });
  make_panel(0);
  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.set_mode(Mode::Git, w, dcx); });
  const Entity<git::Git> page = in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { return *d.git(w, dcx); });
  // Asking for the page also makes sure there is one, so the refresh counted below has something
  // to act on.
  const std::uint64_t listed = page_of(files_page()).tree_generation;
  // A thread works in a worktree folder of the project; the project's own
  // branch and the worktree's change apart.
  const std::filesystem::path elsewhere = state.root() / "work/nowhere";
  // The panel's own first reading of the project's branch is in.
  cx->run_until_parked();
  // If the first reading of the branch were still on its way, its result could arrive later and
  // overwrite the "main" set by hand below.
  ASSERT_TRUE(page_of(panel()).project_branch_read);
  in_panel([&](ai::Ai& ai, Window& w, ai::Ai::Cx& acx) {
    ai.add_thread(fendrel::SharedString("In a worktree"), w, acx);
    ai.threads.back().worktree = engine::worktrees::Worktree{elsewhere, elsewhere};
    // Thread and project start on different branches, so a change that reaches the wrong one of
    // them can be seen.
    ai.threads.back().worktree->branch = "tavrolith/nowhere";
    ai.project_branch = "main";
  });
  fendrel::testing::in_window(*cx, *window, [&](Window&, fendrel::App& app) {
    page.update(app, [&](git::Git&, fendrel::Context<git::Git>& gcx) {
      // Two events in one go. The first names the worktree and must change its thread's branch.
      // The second names the project without a branch and must refresh its files page while
      // leaving the branch alone. Together they raise the listing count by one.
      gcx.emit(git::GitEvent{git::GitEvent::FilesChanged{elsewhere, std::string("topic")}});
      gcx.emit(git::GitEvent{git::GitEvent::FilesChanged{folders[0], std::nullopt}});
    });
  });
  cx->run_until_parked();
  in_desktop([&](Desktop& d, Window&, auto&) { EXPECT_EQ(d.files.count(elsewhere), 0u) << "no page is made"; });
  EXPECT_EQ(page_of(panel()).threads.back().worktree->branch, "topic") << "the worktree's thread takes the branch";
  EXPECT_EQ(page_of(panel()).project_branch, std::optional<std::string>("main"))
      << "neither another folder's branch nor a change without one touches the project's";
  EXPECT_EQ(page_of(files_page()).tree_generation, listed + 1) << "the project's page is refreshed once";
  fendrel::testing::in_window(*cx, *window, [&](Window&, fendrel::App& app) {
    page.update(app, [&](git::Git&, fendrel::Context<git::Git>& gcx) {
      // The reverse of the first event: now the project's branch changes and the worktree's thread
      // has to keep "topic".
      gcx.emit(git::GitEvent{git::GitEvent::FilesChanged{folders[0], std::string("feature/x")}});
    });
  });
  cx->run_until_parked();
  EXPECT_EQ(page_of(panel()).project_branch, std::optional<std::string>("feature/x")) << "the project's branch";
  EXPECT_EQ(page_of(panel()).threads.back().worktree->branch, "topic");
  // The file has to be on disk before the event asks the files page to open it.
  desktop::testing::write_bytes(folders[0] / "a.txt", "a\n");
  fendrel::testing::in_window(*cx, *window, [&](Window&, fendrel::App& app) {
    page.update(app, [&](git::Git&, fendrel::Context<git::Git>& gcx) {
      gcx.emit(git::GitEvent{git::GitEvent::OpenInFiles{"a.txt"}});
    });
  });
  cx->run_until_parked();
  EXPECT_EQ(mode(), Mode::Files);
  EXPECT_EQ(page_of(files_page()).active_path, std::optional<std::filesystem::path>("a.txt"));
  EXPECT_EQ(page_of(files_page()).documents.size(), 1u) << "the file opens in the page";
}

// Builds the event a files page sends when a selection is attached, with no more than a name and a
// path: for ".../p0/a.txt" the name is "a.txt".
files::AttachSelection root_view_attachment(const std::filesystem::path& path) {
  files::AttachSelection event;
  event.attachment.name = path.filename().string();
  event.attachment.path = path;
  return event;
}

// Sends the same event from the same page twice. First the thread has a worktree, so the tab shows
// another page. Then the worktree is gone and the page is the tab's own again. Only the second may
// reach the panel.
TEST_F(RootViewFixture, ASelectionFromAPageTheTabNoLongerShowsIsIgnored) {
  open_with(1, "Files");
  make_panel(0);
  // The handle keeps the project's page within reach after the tab has turned to the worktree,
  // which is how a late event could come in.
  const Entity<files::Files> project_page = files_page();
  const std::filesystem::path worktree = state.root() / "work/p0-wt";
  page_of(panel()).threads[0].worktree = engine::worktrees::Worktree{worktree, worktree};
  fendrel::testing::in_window(*cx, *window, [&](Window&, fendrel::App& app) {
    project_page.update(app, [&](files::Files&, fendrel::Context<files::Files>& fcx) {
      fcx.emit(root_view_attachment(folders[0] / "a.txt"));
    });
  });
  cx->run_until_parked();
  EXPECT_EQ(mode(), Mode::Files);
  // A thread key or event normally switches to the agent page, so the unchanged mode above and the
  // empty list here together show that the event was dropped whole.
  EXPECT_TRUE(page_of(panel()).threads[page_of(panel()).selected].attachments.empty());
  page_of(panel()).threads[0].worktree.reset();
  fendrel::testing::in_window(*cx, *window, [&](Window&, fendrel::App& app) {
    project_page.update(app, [&](files::Files&, fendrel::Context<files::Files>& fcx) {
      fcx.emit(root_view_attachment(folders[0] / "a.txt"));
    });
  });
  cx->run_until_parked();
  EXPECT_EQ(mode(), Mode::Ai);
  ASSERT_EQ(page_of(panel()).threads[page_of(panel()).selected].attachments.size(), 1u);
  EXPECT_EQ(page_of(panel()).threads[page_of(panel()).selected].attachments[0].path, folders[0] / "a.txt");
}

TEST_F(RootViewFixture, EventsOfADroppedPanelReachNothing) {
  open_with(1);
  // Holds the panel alive past its removal from the window. Otherwise there would be nothing left
  // to send the events.
  Entity<ai::Ai> kept = panel();
  in_desktop([&](Desktop& d, Window&, auto&) {
    // The watches go together with the panel's entry. They are what carries its events to the
    // window, so with them left in place the kept panel would still be heard.
    d.ai_watch.erase(folders[0]);
    d.ais.erase(folders[0]);
  });
  // Read through the kept handle, since panel() looks in the map from which the entry was just
  // erased and would throw.
  const std::uint64_t thread = page_of(kept).threads[0].id;
  fendrel::testing::in_window(*cx, *window, [&](Window&, fendrel::App& app) {
    kept.update(app, [&](ai::Ai&, fendrel::Context<ai::Ai>& acx) {
      acx.emit(ai::Attention{thread});
      acx.emit(ai::RunInTerminal{"ls", true});
    });
  });
  cx->run_until_parked();
  frame();
  EXPECT_EQ(root_view_attention(*this, folders[0], thread), 0u) << "no notice";
  in_desktop([](Desktop& d, Window&, auto&) { EXPECT_TRUE(d.terminals.empty()); });
}

TEST_F(RootViewFixture, SetModeSavesTheTabAndTheSidebarTogglesByWidth) {
  open_with(1);
  keys("ctrl-2");
  cx->run_until_parked();
  // Reads projects.json back from the data folder, so this checks what was stored and not what the
  // window holds in memory.
  EXPECT_EQ(desktop::testing::read_projects_file(data()).tabs.at(0).mode, Mode::Files);
  // 1300 wide at 200 % holds 650 logical pixels: the narrow sidebar.
  fendrel::testing::test_window(*cx, *window).simulate_resize({fendrel::Pixels(1300), fendrel::Pixels(860)});
  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.set_zoom(200, w, dcx); });
  frame();
  keys("ctrl-b");
  in_desktop([](Desktop& d, Window&, auto&) {
    // There are two flags: the narrow one lives as long as the window stays narrow, and the other
    // belongs to the tab and is stored with it. Here the key turned on the first and left the
    // second as it was.
    EXPECT_TRUE(d.narrow_sidebar);
    EXPECT_TRUE(d.sidebar) << "a narrow window changes only its own flag";
  });
  in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.set_zoom(100, w, dcx); });
  // At 100 % the window holds 1300 logical pixels again. The narrow flag is cleared while drawing,
  // so the frame has to come before the check.
  frame();
  in_desktop([](Desktop& d, Window&, auto&) { EXPECT_FALSE(d.narrow_sidebar) << "reset when drawn wide"; });
  // The same key in a wide window now turns off the tab's own flag, which is the one that reaches
  // the file.
  keys("ctrl-b");
  in_desktop([](Desktop& d, Window&, auto&) { EXPECT_FALSE(d.sidebar); });
  cx->run_until_parked();
  EXPECT_FALSE(desktop::testing::read_projects_file(data()).tabs.at(0).sidebar_open);
}

}  // namespace
}  // namespace desktop::shell

namespace desktop::shell {
namespace {

TEST_F(RootViewFixture, TinyAndHugeWindowsDrawEveryModeWithoutHarm) {
  // Passes if nothing crashes or hangs, beyond the few values it compares: the modes and the
  // settings page are drawn at one pixel and at 10000.
  open_with(1, "Files");
  for (const auto& size : {fendrel::Size<fendrel::Pixels>{fendrel::Pixels(1), fendrel::Pixels(1)},
                           fendrel::Size<fendrel::Pixels>{fendrel::Pixels(10000), fendrel::Pixels(10000)}}) {
    fendrel::testing::test_window(*cx, *window).simulate_resize(size);
    for (const char* chord : {"ctrl-1", "ctrl-2", "ctrl-3", "ctrl-4", "ctrl-5", "ctrl-,"}) {
      SCOPED_TRACE(chord);
      focus_root();
      keys(chord);
    }
    in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) {
      // Far beyond the permitted range, to be held at 200 as checked after the frame. The menu is
      // placed at 9000, well outside the one-pixel window, so placing it has to cope with having
      // no room.
      d.set_zoom(65535, w, dcx);
      d.tab_menu = std::pair{d.projects.tabs[0].path, fendrel::Point<fendrel::Pixels>{fendrel::Pixels(9000), fendrel::Pixels(9000)}};
    });
    frame();
    in_desktop([](Desktop& d, Window& w, Desktop::Cx& dcx) {
      EXPECT_EQ(d.settings.zoom_percent, 200);
      // Menu and zoom go back to normal, so the second size starts from the same state as the
      // first.
      d.tab_menu.reset();
      d.set_zoom(100, w, dcx);
    });
    frame();
  }
  // Changing the zoom shows a label for a while, with a task that takes it away. Two seconds on
  // the test clock let that task run out.
  cx->advance_clock(std::chrono::seconds(2));
  cx->run_until_parked();
  in_desktop([](Desktop& d, Window&, auto&) { EXPECT_FALSE(d.zoom_task) << "the label's task ended"; });
}

}  // namespace
}  // namespace desktop::shell
