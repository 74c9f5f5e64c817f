// The project menu in a window over the test platform: its key table (no
// recent folders, three, wrapping both ways, home and end, enter on a row
// and on the browse button, escape, `Confirm`, a highlight past the end,
// keys it leaves alone, the keys while a folder opens), the rows' labels
// beside a second window, and where the focus goes when it closes.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/app_windows/app_windows.h"
#include "fendrel_base/actions/actions.h"
#include "tabs_fixture.h"

namespace desktop::shell {
namespace {

using fendrel::Window;
using Paths = std::vector<std::filesystem::path>;

class ProjectMenuTest : public TabsFixture {
 public:
  // A window with one tab and `recent` recent folders r0, r1, … on disk,
  // its menu open.
  void open_menu(std::size_t recent) {
    open_tabs(1, 0);
    for (std::size_t i = 0; i < recent; ++i) {
      recents.push_back(state.root() / ("work/r" + std::to_string(i)));
      std::filesystem::create_directories(recents.back());
    }
    act([&](Desktop& d, Window& w, Desktop::Cx& dcx) {
      d.projects.recent.clear();
      for (const std::filesystem::path& folder : recents)
        d.projects.recent.push_back({folder, Mode::Ai, true});
      d.show_project_menu(w, dcx);
    });
    frame();
  }
  std::size_t highlighted() {
    return in_desktop([](Desktop& d, Window&, auto&) { return d.menu_key; });
  }
  bool menu_open() {
    return in_desktop([](Desktop& d, Window&, auto&) { return d.menu_open; });
  }
  // The name of the node a reader finds focused in a fresh frame.
  std::optional<std::string> focused_label() {
    root_view_labelled(*cx, *window);
    const auto& updates = fendrel::testing::test_window(*cx, *window).a11y_updates();
    if (updates.empty())
      return std::nullopt;
    for (const auto& [id, node] : updates.back()->nodes)
      if (id == updates.back()->focus && node.label)
        return std::string(*node.label);
    return std::nullopt;
  }
  std::vector<std::filesystem::path> recents;
};

TEST_F(ProjectMenuTest, KeysMoveTheHighlightAroundTheRowsAndTheBrowseButton) {
  struct Case {
    const char* what;
    std::size_t recent;
    std::size_t from;
    const char* keys;
    std::size_t highlighted;
  };
  const Case cases[] = {
      {"no folders: up", 0, 0, "up", 0},
      {"no folders: down", 0, 0, "down", 0},
      {"no folders: home", 0, 0, "home", 0},
      {"no folders: end", 0, 0, "end", 0},
      {"up from the first row: the browse button", 3, 0, "up", 3},
      {"down from the browse button: the first row", 3, 3, "down", 0},
      {"down twice", 3, 0, "down down", 2},
      {"end", 3, 1, "end", 3},
      {"home", 3, 2, "home", 0},
      {"shift-down moves like down", 3, 0, "shift-down", 1},
      {"up from past the end comes back in range", 3, 7, "up", 2},
      {"down from past the end comes back in range", 3, 9, "down", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    struct Run : ProjectMenuTest {
      void TestBody() override {}
    } run;
    run.open_menu(c.recent);
    run.in_desktop([&](Desktop& d, Window&, auto&) { d.menu_key = c.from; });
    run.keys(c.keys);
    EXPECT_EQ(run.highlighted(), c.highlighted);
    EXPECT_TRUE(run.menu_open());
  }
}

// While a folder opens, the rows and the browse button are off for the
// pointer, but the key table holds as ever: the arrows, Home and End move
// the highlight, Enter reaches the open operations, which start nothing
// while an open runs, and Escape still closes the menu.
TEST_F(ProjectMenuTest, WhileAFolderOpensTheKeysMoveTheHighlightAndEnterStartsNothing) {
  open_menu(3);
  in_desktop([&](Desktop& d, Window&, auto&) {
    d.opening = true;
    d.menu_key = 1;
  });
  const std::pair<const char*, std::size_t> steps[] = {{"down", 2}, {"down", 3}, {"down", 0}, {"up", 3},
                                                        {"home", 0}, {"end", 3}, {"enter", 3}, {"up", 2}, {"enter", 2}};
  for (const auto& [key, highlight] : steps) {
    keys(key);
    EXPECT_EQ(highlighted(), highlight) << key;
    EXPECT_TRUE(menu_open()) << key;
  }
  EXPECT_TRUE(platform().path_prompts().empty());
  EXPECT_EQ(tab_folders().size(), 1u);
  keys("escape");
  EXPECT_FALSE(menu_open());
}

TEST_F(ProjectMenuTest, EnterAndConfirmOpenTheHighlightedRowOrBrowse) {
  struct Case {
    const char* what;
    std::size_t recent;
    std::size_t highlighted;
    bool confirm;
    // The recent folder opened, or the chooser asked.
    std::optional<std::size_t> opened;
  };
  const Case cases[] = {
      {"no folders: enter browses", 0, 0, false, std::nullopt},
      {"enter on a row opens it", 3, 1, false, 1},
      {"enter on the browse button browses", 3, 3, false, std::nullopt},
      {"a highlight past the end browses", 2, 5, false, std::nullopt},
      {"Confirm does what enter does", 3, 2, true, 2},
      {"Confirm on the browse button", 3, 3, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    struct Run : ProjectMenuTest {
      void TestBody() override {}
    } run;
    run.open_menu(c.recent);
    run.in_desktop([&](Desktop& d, Window&, auto&) { d.menu_key = c.highlighted; });
    if (c.confirm)
      run.dispatch(fendrel_base::actions::Confirm{});
    else
      run.keys("enter");
    if (c.opened) {
      EXPECT_EQ(run.active_folder(), run.recents[*c.opened]);
      EXPECT_TRUE(run.platform().path_prompts().empty());
      EXPECT_FALSE(run.menu_open()) << "opening a folder closes the menu";
    } else {
      EXPECT_EQ(run.platform().path_prompts().size(), 1u);
      EXPECT_EQ(run.tab_folders().size(), 1u);
    }
  }
}

// Closed, the menu gives the focus to the settings page while it shows and
// to the window's root otherwise, whatever had it before, its own button
// too.
TEST_F(ProjectMenuTest, EscapeAndTheActionCloseItAndGiveTheFocusToThePageOrTheRoot) {
  struct Case {
    const char* what;
    bool settings;
    bool by_action;
    bool by_button;
  };
  const Case cases[] = {
      {"escape gives the focus to the window's root, not to the composer", false, false, false},
      {"the action again gives the focus to the window's root", false, true, false},
      {"escape over the settings page gives it the focus", true, false, false},
      {"the action over the settings page gives it the focus", true, true, false},
      {"opened by its button, escape gives the focus to the window's root", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    struct Run : ProjectMenuTest {
      void TestBody() override {}
    } run;
    run.open_tabs(1, 0);
    if (c.settings)
      run.act([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.show_settings(w, dcx); });
    const std::optional<fendrel::FocusId> before =
        run.in_desktop([](Desktop&, Window& w, auto&) { return w.focused(); });
    run.in_desktop([&](Desktop& d, Window&, auto&) {
      ASSERT_TRUE(before);
      EXPECT_NE(*before, d.focus.id()) << "the tab's page has the focus, not the window's root";
      if (c.settings) {
        EXPECT_EQ(*before, d.settings_focus.id());
      }
    });
    if (c.by_button)
      ASSERT_TRUE(run.click_starting("Open a project tab"));
    else
      run.act([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.show_project_menu(w, dcx); });
    EXPECT_TRUE(run.menu_open());
    run.in_desktop([](Desktop& d, Window& w, auto&) {
      EXPECT_EQ(w.focused(), std::optional<fendrel::FocusId>(d.menu_focus.id())) << "the menu has the focus";
    });
    if (c.by_action)
      run.act([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.show_project_menu(w, dcx); });
    else
      run.keys("escape");
    EXPECT_FALSE(run.menu_open());
    run.in_desktop([&](Desktop& d, Window& w, auto&) {
      EXPECT_EQ(w.focused(), std::optional<fendrel::FocusId>(c.settings ? d.settings_focus.id() : d.focus.id()));
      EXPECT_EQ(d.settings_open, c.settings);
    });
  }
}

TEST_F(ProjectMenuTest, OtherKeysAreLeftAloneAndTheTriggerTogglesIt) {
  open_menu(3);
  in_desktop([](Desktop& d, Window&, auto&) { d.menu_key = 1; });
  keys("a");
  EXPECT_EQ(highlighted(), 1u);
  EXPECT_TRUE(menu_open());
  // A click on the trigger closes it and opens it again at the first row.
  ASSERT_TRUE(click_starting("Open a project tab"));
  EXPECT_FALSE(menu_open());
  ASSERT_TRUE(click_starting("Open a project tab"));
  EXPECT_TRUE(menu_open());
  EXPECT_EQ(highlighted(), 0u);
}

TEST_F(ProjectMenuTest, RowsSayWhetherThisOrAnotherWindowHasTheFolderOpen) {
  open_tabs(2, 0);
  const std::filesystem::path only_there = state.root() / "work/there";
  const std::filesystem::path nowhere = state.root() / "work/nowhere";
  std::filesystem::create_directories(only_there);
  // A second window with its own tabs: p1 (also a tab here) and `there`.
  std::optional<fendrel::AnyWindowHandle> second;
  cx->update([&](fendrel::App& app) {
    auto opened = app_windows::open(
        {{fendrel::Pixels(40), fendrel::Pixels(40)}, {fendrel::Pixels(1000), fendrel::Pixels(700)}},
        [&](Window& w, fendrel::Context<Desktop>& dcx) {
          Desktop made = Desktop::with_state(std::nullopt, w, dcx);
          made.projects.tabs = {{folders[1], Mode::Ai, true}, {only_there, Mode::Ai, true}};
          made.projects.active = 0;
          app_windows::front(w.handle(), dcx.weak_entity(), dcx.app());
          return made;
        },
        app);
    ASSERT_TRUE(opened);
    second = opened->first;
  });
  cx->run_until_parked();
  act([&](Desktop& d, Window& w, Desktop::Cx& dcx) {
    d.projects.recent = {{folders[0], Mode::Ai, true},
                         {folders[1], Mode::Ai, true},
                         {only_there, Mode::Ai, true},
                         {nowhere, Mode::Ai, true}};
    d.show_project_menu(w, dcx);
  });
  frame();
  // Each status label lies on its row; the row says "Open" and the path.
  std::vector<std::pair<std::string, fendrel::A11yRect>> labelled = root_view_labelled(*cx, *window);
  auto row_status = [&](const std::filesystem::path& folder) -> std::optional<std::string> {
    std::optional<fendrel::A11yRect> row;
    for (const auto& [text, rect] : labelled)
      if (text == "Open " + folder.string())
        row = rect;
    EXPECT_TRUE(row) << folder;
    if (!row)
      return std::nullopt;
    for (const auto& [text, rect] : labelled) {
      const bool inside = rect.y0 >= row->y0 && rect.y1 <= row->y1 && rect.x0 >= row->x0 && rect.x1 <= row->x1;
      if (inside && (text == "Open" || text == "Other window"))
        return text;
    }
    return std::nullopt;
  };
  EXPECT_EQ(row_status(folders[0]), std::optional<std::string>("Open"));
  EXPECT_EQ(row_status(folders[1]), std::optional<std::string>("Open")) << "open here and there: Open";
  EXPECT_EQ(row_status(only_there), std::optional<std::string>("Other window"));
  EXPECT_EQ(row_status(nowhere), std::nullopt);
  cx->update([&](fendrel::App& app) {
    static_cast<void>(app.update_window_id(second->id, [](fendrel::AnyView&, Window& w, fendrel::App&) {
      w.remove_window();
      return 0;
    }));
  });
  cx->run_until_parked();
}

// While the menu has the keys, a reader's focus is on the highlighted
// row, row by row as the keys move it, and on the browse button past the
// last folder.
TEST_F(ProjectMenuTest, TheHighlightedRowHasTheReadersFocus) {
  open_menu(2);
  const auto focused_on = [&](std::string_view end) {
    const std::optional<std::string> label = focused_label();
    return label && label->starts_with("Open ") && label->ends_with(end);
  };
  EXPECT_TRUE(focused_on("/work/r0")) << focused_label().value_or("nothing");
  const std::pair<const char*, const char*> steps[] = {
      {"down", "/work/r1"}, {"down", "Open another folder…"}, {"down", "/work/r0"}, {"up", "Open another folder…"}};
  for (const auto& [keystroke, end] : steps) {
    keys(keystroke);
    EXPECT_TRUE(focused_on(end)) << keystroke << ": " << focused_label().value_or("nothing");
  }
}

}  // namespace
}  // namespace desktop::shell
