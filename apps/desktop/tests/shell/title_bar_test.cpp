// The title bar in windows over the test platform: the row's width, the
// word beside the brand, the separators between inactive tabs, a tab's work
// mark with its description and its click, the tab menu that follows a new
// right-click, a tab drag, many tabs in a scrolling strip, every one of them
// built, the brand area as wide as the sidebar, and presses on
// controls that never move the window while presses on the free stretch
// and the brand do.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/shell/look.h"
#include "desktop/shell/project_bar/project_bar.h"
#include "tabs_fixture.h"

namespace desktop::shell {
namespace {

using fendrel::Pixels;
using fendrel::Window;

class TitleBarTest : public TabsFixture {
 public:
  // The 1 × 16 lines drawn between tabs, by their left edge.
  std::vector<float> separators() {
    return in_desktop([](Desktop&, Window& w, auto&) {
      std::vector<float> xs;
      for (const fendrel::Quad& quad : w.rendered_frame().scene.quads()) {
        if (std::abs(quad.bounds.size.width.value() - 1) < 0.01f && std::abs(quad.bounds.size.height.value() - 16) < 0.01f)
          xs.push_back(quad.bounds.origin.x.value());
      }
      std::sort(xs.begin(), xs.end());
      return xs;
    });
  }
  std::size_t window_moves() { return fendrel::testing::test_window(*cx, *window).window_moves(); }
  // A left press at `at` that then moves, as the start of a drag.
  void press_and_drag(fendrel::Point<Pixels> at) {
    fendrel::testing::TestWindow& w = fendrel::testing::test_window(*cx, *window);
    w.simulate_input(fendrel::MouseMoveEvent{at, std::nullopt, {}});
    w.simulate_input(fendrel::MouseDownEvent{at, fendrel::MouseButton::Left, 1, {}, false});
    const fendrel::Point<Pixels> on{Pixels(at.x.value() + 30), Pixels(at.y.value() + 12)};
    w.simulate_input(fendrel::MouseMoveEvent{on, fendrel::MouseButton::Left, {}});
    w.simulate_input(fendrel::MouseUpEvent{on, fendrel::MouseButton::Left, 1, {}});
    cx->run_until_parked();
    frame();
  }
};

struct TitleBarRun : TitleBarTest {
  void TestBody() override {}
};

TEST_F(TitleBarTest, TheRowLeavesTheWindowControlsTheirRoomAndNeverLess) {
  const std::pair<float, float> cases[] = {
      {1360, 1258}, {700, 598}, {103, 1}, {102, 0}, {101, 0}, {0, 0}, {-5, 0}, {NAN, 0}, {INFINITY, 0},
  };
  for (const auto& [window, row] : cases)
    EXPECT_EQ(project_bar::row_width(window), row) << window;
}

TEST_F(TitleBarTest, TheWordShowsFromSevenHundredPixels) {
  auto toggle_x = [](float width) {
    TitleBarRun run;
    run.open_tabs(1, 0, "Ai", {Pixels(width), Pixels(600)});
    // No sidebar: the brand area is only as wide as what it holds.
    run.act([](Desktop& d, Window&, auto&) {
      d.sidebar = false;
      d.narrow_sidebar = false;
    });
    const std::optional<fendrel::A11yRect> toggle = run.bounds_starting("Toggle sidebar");
    EXPECT_TRUE(toggle) << width;
    return toggle ? toggle->x0 : -1;
  };
  const int narrow = toggle_x(699);
  const int wide = toggle_x(700);
  EXPECT_GT(wide, narrow + 40) << "the word Tavrolith sits before the switch at 700, not at 699";
}

TEST_F(TitleBarTest, SeparatorsFollowInactiveTabsBesideInactiveNeighbours) {
  struct Case {
    const char* what;
    std::optional<std::size_t> active;
    // The tabs whose right edge carries a line.
    std::vector<std::size_t> after;
  };
  const Case cases[] = {
      {"B active: none", 1, {}},
      {"no active tab: after A and B", std::nullopt, {0, 1}},
      {"A active: after B", 0, {1}},
      {"C active: after A", 2, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TitleBarRun run;
    run.open_tabs(3, c.active);
    if (!c.active)
      run.act([](Desktop& d, Window&, auto&) { d.projects.active.reset(); });
    std::vector<float> expected;
    for (const std::size_t tab : c.after) {
      const std::optional<fendrel::A11yRect> close = run.bounds_of("Close p" + std::to_string(tab));
      ASSERT_TRUE(close);
      // The line sits 4 beyond the tab, whose padding ends 4 after its
      // close button: 8 past the button less the line's own width.
      expected.push_back(static_cast<float>(close->x1) + 7);
    }
    const std::vector<float> drawn = run.separators();
    ASSERT_EQ(drawn.size(), expected.size());
    for (std::size_t i = 0; i < drawn.size(); ++i)
      EXPECT_NEAR(drawn[i], expected[i], 1.0f);
  }
}

TEST_F(TitleBarTest, TheWorkMarkNamesTheMostUrgentKindAndOpensItsThread) {
  open_tabs(2, 0);
  add_thread(1, "Summarise the logs", TabsThread::Running);
  const std::uint64_t waiting = add_thread(1, "Ask before deleting", TabsThread::Waiting);
  add_thread(1, "Build the docs", TabsThread::Running);
  add_thread(0, "Old answer", TabsThread::Seen);
  frame();
  const std::vector<std::string> shown = labels();
  EXPECT_NE(std::find(shown.begin(), shown.end(), "p1: 1 waiting for you; 2 running. Open conversation"), shown.end());
  EXPECT_TRUE(std::none_of(shown.begin(), shown.end(),
                           [](const std::string& l) { return l.starts_with("p0: "); }))
      << "a project whose threads are all seen shows no mark";
  ASSERT_TRUE(click("p1: 1 waiting for you; 2 running. Open conversation"));
  EXPECT_EQ(active_folder(), folders[1]);
  EXPECT_EQ(mode(), Mode::Ai);
  const ai::Ai& a = page_of(panel(1));
  EXPECT_EQ(a.threads.at(a.selected).id, waiting) << "the waiting thread is selected";
}

TEST_F(TitleBarTest, ARightClickOpensTheTabMenuAndAnotherMovesIt) {
  open_tabs(3, 0);
  const fendrel::A11yRect first = *bounds_of("Switch to " + folders[0].string());
  const fendrel::A11yRect third = *bounds_of("Switch to " + folders[2].string());
  click_at(centre_of(first), fendrel::MouseButton::Right);
  in_desktop([&](Desktop& d, Window&, auto&) {
    ASSERT_TRUE(d.tab_menu);
    EXPECT_EQ(d.tab_menu->first, folders[0]);
  });
  EXPECT_TRUE(bounds_of("Close project"));
  // The press outside the menu closes it first, then the tab opens its own.
  click_at(centre_of(third), fendrel::MouseButton::Right);
  in_desktop([&](Desktop& d, Window&, auto&) {
    ASSERT_TRUE(d.tab_menu);
    EXPECT_EQ(d.tab_menu->first, folders[2]);
    EXPECT_EQ(d.tab_menu->second.x.value(), static_cast<float>(third.x0 + third.x1) / 2);
  });
  ASSERT_TRUE(click("Close project"));
  EXPECT_EQ(tab_folders(), (std::vector<std::filesystem::path>{folders[0], folders[1]}));
  EXPECT_FALSE(in_desktop([](Desktop& d, Window&, auto&) { return d.tab_menu.has_value(); }));
  // A left press elsewhere closes an open menu without acting.
  click_at(centre_of(first), fendrel::MouseButton::Right);
  click_at({Pixels(700), Pixels(500)});
  EXPECT_FALSE(in_desktop([](Desktop& d, Window&, auto&) { return d.tab_menu.has_value(); }));
  EXPECT_EQ(tab_folders().size(), 2u);
  // "Move to new window" asks for the pressed tab's window 32 pixels away.
  const fendrel::Point<Pixels> origin = in_desktop(
      [](Desktop&, Window& w, auto&) { return w.platform_window().window_bounds().bounds().origin; });
  click_at(centre_of(*bounds_of("Switch to " + folders[1].string())), fendrel::MouseButton::Right);
  ASSERT_TRUE(click("Move to new window"));
  const auto opened = cx->update([&](fendrel::App& app) { return app_windows::siblings(*window, app); });
  ASSERT_EQ(opened.size(), 1u);
  const fendrel::Point<Pixels> placed = fendrel::testing::in_window(
      *cx, opened[0].first, [](Window& w, fendrel::App&) { return w.platform_window().window_bounds().bounds().origin; });
  EXPECT_EQ(placed.x.value(), origin.x.value() + 32);
  EXPECT_EQ(placed.y.value(), origin.y.value() + 32);
  EXPECT_EQ(cx->update([&](fendrel::App& app) { return opened[0].second.read(app).projects.tabs.at(0).path; }), folders[1]);
  EXPECT_FALSE(in_desktop([](Desktop& d, Window&, auto&) { return d.tab_menu.has_value(); }));
}

// The first project opened into an empty strip, in a window opened without
// tabs or one whose every tab was closed, gets its whole width, as its name
// shows, and keeps it as a second tab comes.
TEST_F(TitleBarTest, TheFirstTabOpenedIntoAnEmptyStripHasItsWholeWidth) {
  for (const bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "after every tab was closed" : "in a window opened without tabs");
    TitleBarRun run;
    run.open_tabs(closed ? 1 : 0, closed ? std::optional<std::size_t>(0) : std::nullopt);
    if (closed) {
      run.act([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.close_tab(0, w, dcx); });
      run.frame();
      ASSERT_TRUE(run.tab_folders().empty());
    }
    run.frame();
    const std::filesystem::path first = run.state.root() / "work/first-project";
    const std::filesystem::path second = run.state.root() / "work/second-project";
    std::filesystem::create_directories(first);
    std::filesystem::create_directories(second);
    run.act([&](Desktop& d, Window& w, Desktop::Cx& dcx) { d.set_project(first, w, dcx); });
    for (int i = 0; i < 3; ++i)
      run.frame();
    const std::optional<fendrel::A11yRect> tab = run.bounds_of("first-project");
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->x1 - tab->x0, 184) << "the only tab has its whole width";
    const std::optional<fendrel::A11yRect> name = run.bounds_of("Switch to " + first.string());
    ASSERT_TRUE(name);
    EXPECT_GT(name->x1 - name->x0, 100) << "its name has room";
    run.act([&](Desktop& d, Window& w, Desktop::Cx& dcx) { d.set_project(second, w, dcx); });
    run.frame();
    run.frame();
    for (const char* shown : {"first-project", "second-project"}) {
      const std::optional<fendrel::A11yRect> now = run.bounds_of(shown);
      ASSERT_TRUE(now) << shown;
      EXPECT_EQ(now->x1 - now->x0, 184) << shown;
    }
    // A window too narrow for the active tab narrows it; widened again, the
    // tab has its whole width back.
    run.act([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.close_tab(0, w, dcx); });
    fendrel::testing::TestWindow& shown = fendrel::testing::test_window(*run.cx, *run.window);
    shown.simulate_resize({Pixels(420), Pixels(860)});
    for (int i = 0; i < 3; ++i)
      run.frame();
    const std::optional<fendrel::A11yRect> narrow = run.bounds_of("second-project");
    ASSERT_TRUE(narrow);
    EXPECT_LT(narrow->x1 - narrow->x0, 184) << "the narrow window narrows the only tab";
    shown.simulate_resize({Pixels(1360), Pixels(860)});
    for (int i = 0; i < 3; ++i)
      run.frame();
    const std::optional<fendrel::A11yRect> wide = run.bounds_of("second-project");
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->x1 - wide->x0, 184) << "widened, the window gives the tab its width back";
  }
}

// The tab's menu has the popover look on its floating surface: under a
// preset whose floating surfaces are raised, not glass, the popover's
// shadows are drawn around it.
TEST_F(TitleBarTest, TheTabMenuHasThePopoverLooksShadows) {
  open_tabs(2, 0);
  cx->update([](fendrel::App& app) {
    settings::Settings look = built_in_look();
    look.theme = tavrolith_ui::theme::ThemeChoice::Gruvbox;
    apply_look(look, app);
  });
  frame();
  click_at(centre_of(*bounds_of("Switch to " + folders[1].string())), fendrel::MouseButton::Right);
  const std::optional<fendrel::A11yRect> item = bounds_of("Move to new window");
  ASSERT_TRUE(item);
  const std::size_t shadows = in_desktop([&](Desktop&, Window& w, auto&) {
    std::size_t around = 0;
    for (const fendrel::Shadow& shadow : w.rendered_frame().scene.shadows()) {
      const float x0 = shadow.bounds.origin.x.value();
      const float width = shadow.bounds.size.width.value();
      if (shadow.inset == 0 && std::abs(x0 - static_cast<float>(item->x0 - 6)) < 4 && std::abs(width - 220) < 6)
        ++around;
    }
    return around;
  });
  EXPECT_GE(shadows, 3u) << "the popover's ring and two drop shadows";
}

TEST_F(TitleBarTest, ATabsButtonsActivateAndClose) {
  open_tabs(3, 0);
  ASSERT_TRUE(click("Switch to " + folders[1].string()));
  EXPECT_EQ(active_folder(), folders[1]);
  ASSERT_TRUE(click("Close p2"));
  EXPECT_EQ(tab_folders(), (std::vector<std::filesystem::path>{folders[0], folders[1]}));
  EXPECT_EQ(active_folder(), folders[1]);
}

TEST_F(TitleBarTest, DraggingATabRecordsItsDrag) {
  open_tabs(2, 0);
  const fendrel::A11yRect tab = *bounds_of("Switch to " + folders[1].string());
  fendrel::testing::TestWindow& w = fendrel::testing::test_window(*cx, *window);
  const fendrel::Point<Pixels> from = centre_of(tab);
  w.simulate_input(fendrel::MouseMoveEvent{from, std::nullopt, {}});
  w.simulate_input(fendrel::MouseDownEvent{from, fendrel::MouseButton::Left, 1, {}, false});
  w.simulate_input(fendrel::MouseMoveEvent{{Pixels(from.x.value() + 60), Pixels(from.y.value() + 200)},
                                           fendrel::MouseButton::Left, {}});
  cx->run_until_parked();
  in_desktop([&](Desktop& d, Window&, Desktop::Cx& dcx) {
    ASSERT_TRUE(d.drag);
    std::optional<fendrel::Entity<TabDrag>> dragged = d.drag->upgrade();
    ASSERT_TRUE(dragged) << "the drag's entity lives while the drag lasts";
    EXPECT_EQ(dragged->read(dcx.app()).path, folders[1]);
    EXPECT_EQ(dragged->read(dcx.app()).label.view(), "p1");
  });
  EXPECT_EQ(window_moves(), 0u) << "a tab drag is not a window move";
  w.simulate_input(fendrel::MouseUpEvent{{Pixels(from.x.value() + 60), Pixels(from.y.value() + 200)},
                                         fendrel::MouseButton::Left, 1, {}});
  cx->run_until_parked();
}

TEST_F(TitleBarTest, ManyTabsKeepTheirWidthAndTheStripScrollsToTheActiveOne) {
  open_tabs(20, 19);
  frame();
  frame();
  // The tabs wholly in view: the strip clips the others at its ends.
  const int strip_left = bounds_starting("Toggle sidebar")->x1 + 12;
  const int strip_right = bounds_starting("Open a project tab")->x0;
  std::vector<int> widths;
  for (const auto& [text, rect] : root_view_labelled(*cx, *window)) {
    if (text.starts_with("Switch to ") && rect.x0 > strip_left && rect.x1 < strip_right)
      widths.push_back(rect.x1 - rect.x0);
  }
  EXPECT_GE(widths.size(), 4u);
  ASSERT_FALSE(widths.empty());
  const int kept = widths.front();
  EXPECT_TRUE(std::all_of(widths.begin(), widths.end(), [&](int width) { return width == kept; }))
      << "every tab keeps its width";
  const fendrel::A11yRect active = *bounds_of("Switch to " + folders[19].string());
  EXPECT_GT(active.x0, 0);
  EXPECT_LT(active.x1, 1360 - 102) << "the active tab is scrolled into view";
  EXPECT_LT(in_desktop([](Desktop& d, Window&, auto&) { return d.tab_scroll.offset().x.value(); }), 0.0f);
  // Back to the first: the strip scrolls the other way.
  act([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.activate_tab(0, w, dcx); });
  frame();
  const fendrel::A11yRect first = *bounds_of("Switch to " + folders[0].string());
  EXPECT_GT(first.x0, 0);
}

// Every tab is built, those scrolled out of the strip too, so a reader
// finds each one by its name.
TEST_F(TitleBarTest, EveryTabIsBuiltWhereverTheStripIsScrolled) {
  open_tabs(30, 29);
  frame();
  frame();
  for (std::size_t active : {std::size_t{29}, std::size_t{0}, std::size_t{15}}) {
    SCOPED_TRACE(active);
    act([&](Desktop& d, Window& w, Desktop::Cx& dcx) { d.activate_tab(active, w, dcx); });
    frame();
    const std::vector<std::string> shown = labels();
    for (std::size_t i = 0; i < folders.size(); ++i)
      EXPECT_NE(std::find(shown.begin(), shown.end(), "Close " + folders[i].filename().string()), shown.end()) << i;
  }
}

// The brand area is as wide as the sidebar beneath it, in a window too
// narrow to leave the strip a whole tab as well.
TEST_F(TitleBarTest, TheBrandAreaKeepsTheSidebarsWidth) {
  open_tabs(1, 0, "Files", {Pixels(520), Pixels(600)});
  act([](Desktop& d, Window&, auto&) { d.narrow_sidebar = true; });
  frame();
  frame();
  const float sidebar = page_of(files_page()).shown_sidebar_width();
  ASSERT_GT(sidebar, 0.0f) << "the files page shows its sidebar";
  const std::optional<fendrel::A11yRect> tab = bounds_starting("Switch to ");
  ASSERT_TRUE(tab);
  // The strip starts after the brand area, the row's gap and its margin,
  // and its first tab after its padding.
  EXPECT_GE(static_cast<float>(tab->x0), sidebar + 6 + 12 + 10 - 1);
}

TEST_F(TitleBarTest, PressesOnControlsNeverMoveTheWindowAndTheFreeStretchDoes) {
  open_tabs(2, 0);
  add_thread(0, "Running", TabsThread::Running);
  frame();
  struct Case {
    const char* what;
    std::optional<std::string> label;
    fendrel::Point<Pixels> at;
    bool moves;
  };
  const Case cases[] = {
      {"a tab", "Switch to " + folders[1].string(), {}, false},
      {"the sidebar switch", "Toggle sidebar", {}, false},
      {"the menu trigger", "Open a project tab", {}, false},
      {"the working button", "Working: ", {}, false},
      {"the brand image", std::nullopt, {Pixels(24), Pixels(22)}, true},
      {"the free stretch", std::nullopt, {Pixels(1360 - 102 - 120), Pixels(22)}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fendrel::Point<Pixels> at = c.at;
    if (c.label) {
      const std::optional<fendrel::A11yRect> rect = bounds_starting(*c.label);
      ASSERT_TRUE(rect);
      at = centre_of(*rect);
    }
    const std::size_t before = window_moves();
    press_and_drag(at);
    EXPECT_EQ(window_moves(), before + (c.moves ? 1 : 0));
    act([](Desktop& d, Window&, auto&) {
      d.working_open = false;
      d.menu_open = false;
    });
  }
}

TEST_F(TitleBarTest, BadFolderNamesAreDrawnAsReplacementCharactersAndCut) {
  open_tabs(1, 0);
  const std::string base = state.root().string() + "/work/";
  const std::string long_name(300 * 1024, 'x');
  struct Case {
    const char* what;
    std::string path;
    std::string shown;
  };
  const Case cases[] = {
      {"bytes that are no UTF-8", base + "caf\xFF\xFE", "caf\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"control characters", base + "bell\x07tab\x1B", "bell\xE2\x90\x87tab\xE2\x90\x9B"},
      {"a name of 300 KB", base + long_name, std::string(200, 'x') + "\xE2\x80\xA6"},
  };
  act([&](Desktop& d, Window&, auto&) {
    for (const Case& c : cases)
      d.projects.tabs.push_back({std::filesystem::path(c.path), Mode::Ai, true});
  });
  const std::vector<std::string> shown = labels();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Close " + c.shown), shown.end());
  }
  // Activating each gives a title of the same shown name.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    act([&](Desktop& d, Window& w, Desktop::Cx& dcx) { d.activate_tab(i + 1, w, dcx); });
    EXPECT_EQ(title(), cases[i].shown + " · Tavrolith") << cases[i].what;
  }
}

TEST_F(TitleBarTest, TwoHundredTabsDrawAndClose) {
  open_tabs(0, std::nullopt);
  act([&](Desktop& d, Window& w, Desktop::Cx& dcx) {
    for (std::size_t i = 0; i < 200; ++i)
      d.projects.tabs.push_back({state.root() / ("work/t" + std::to_string(i)), Mode::Ai, true});
    d.activate_tab(199, w, dcx);
  });
  frame();
  EXPECT_TRUE(bounds_of("Close t199"));
  // Closing the active last tab activates the new last one, in view.
  for (std::size_t i = 199; i > 194; --i)
    ASSERT_TRUE(click("Close t" + std::to_string(i))) << i;
  EXPECT_EQ(tab_folders().size(), 195u);
  EXPECT_EQ(active_folder(), state.root() / "work/t194");
}

}  // namespace
}  // namespace desktop::shell
