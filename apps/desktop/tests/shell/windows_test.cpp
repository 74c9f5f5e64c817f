// Several windows: a new window's place and state, moving a tab with its
// live pages by the action, the menu's road and a drag, where a dropped
// tab's window opens, shared working folders, leaving, sharing and showing
// a folder where it is open; and a moved tab whose receiver has gone.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/ai/preferences.h"
#include "desktop/commands/actions.h"
#include "desktop_testing/state_files.h"
#include "fendrel/testing/test_display.h"
#include "windows_fixture.h"

namespace desktop::shell {

using namespace commands;

namespace {

using fendrel::Entity;
using fendrel::Pixels;
using fendrel::Point;
using fendrel::Window;

// Adds nothing to the fixture but the suite's name. The tests reach the first window through `act`
// and `in_desktop`, and another one through `act_in` and `in_other`. `in_other` does not run the
// app until it is parked, so a test that uses it to change something does that itself.
struct WindowsTest : WindowsFixture {};

// The paths keep the order of the tabs, so comparing the result with a list checks the places of
// the tabs as well as which ones are there.
std::vector<std::filesystem::path> windows_tab_paths(const projects::Projects& record) {
  std::vector<std::filesystem::path> out;
  for (const projects::Project& tab : record.tabs)
    out.push_back(tab.path);
  return out;
}

// The order is kept here too: entry 0 is the front of the recent list, which is the one the tests
// look at after a folder was used or a window left.
std::vector<std::filesystem::path> windows_recent_paths(const projects::Projects& record) {
  std::vector<std::filesystem::path> out;
  for (const projects::Project& entry : record.recent)
    out.push_back(entry.path);
  return out;
}

// A file that does not parse is recorded as a failure and read as an empty record. The check is an
// EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value, so the
// caller goes on with no tabs and no recent entries.
projects::Projects windows_file(const std::filesystem::path& path) {
  base::Result<projects::Projects> read = projects::Projects::parse(desktop::testing::file_bytes(path));
  EXPECT_TRUE(read) << path;
  return read ? *read : projects::Projects{};
}

TEST_F(WindowsTest, ANewWindowOpensBesideTheOpenerWithItsRecentListSettingsAndMutedSound) {
  open_tabs(2);
  act([](Desktop& d, Window& w, Desktop::Cx& dcx) {
    d.settings.zoom_percent = 120;
    d.settings.background_sound = true;
    d.take_settings(d.settings, w, dcx);
  });
  // Read before the new window opens, as the place and size it must be derived from: an opener at
  // (100, 80) gives a window at (132, 112) of the same size.
  const fendrel::Bounds<Pixels> opener = bounds_of_window(*window);
  const WindowDesktop second = open_second();
  const fendrel::Bounds<Pixels> opened = bounds_of_window(second.first);
  EXPECT_EQ(opened.origin.x.value(), opener.origin.x.value() + 32);
  EXPECT_EQ(opened.origin.y.value(), opener.origin.y.value() + 32);
  EXPECT_EQ(opened.size, opener.size);
  // The whole record is copied out of the first window, although just its recent list is compared:
  // the new window takes over that list but neither the tabs nor the active index.
  const projects::Projects recent = in_desktop([](Desktop& d, Window&, auto&) { return d.projects; });
  in_other(second, [&](Desktop& d, Window& w, auto&) {
    EXPECT_TRUE(d.projects.tabs.empty());
    // No active tab is an empty optional, not index 0, which would point past the end of an empty
    // tab list.
    EXPECT_FALSE(d.projects.active);
    EXPECT_EQ(d.projects.recent, recent.recent);
    EXPECT_EQ(d.settings.zoom_percent, 120);
    EXPECT_FLOAT_EQ(w.zoom(), 1.2f);
    // `background_sound` was turned on above, so the silence of the second window has to come from
    // this flag and not from the setting.
    EXPECT_TRUE(d.mute_sound) << "one window plays the sound";
    EXPECT_EQ(d.projects_path, std::optional<std::filesystem::path>(data() / "projects.json"));
    EXPECT_TRUE(d.primary) << "a copy of the opener's";
  });
  EXPECT_EQ(cx->update([&](fendrel::App& app) { return app.global<app_windows::Windows>().entries.front().first.id; }),
            second.first.id)
      << "the new window is the front-most";
}

// Each new window reads the agent preferences file again, so what was
// written there after the first window opened is what the panel uses now.
TEST_F(WindowsTest, ANewWindowReadsTheAgentPreferencesAgain) {
  open_tabs(1);
  // Gives none while no preferences have been stored in the app. The global is asked for first
  // because it need not exist before a window has read the file.
  const auto remembered = [&] {
    return cx->update([](fendrel::App& app) {
      return app.has_global<ai::preferences::Preferences>() ? app.global<ai::preferences::Preferences>().provider
                                                             : std::nullopt;
    });
  };
  // Written after `open_tabs`, so the first window cannot have picked this value up; finding it
  // later proves a read made for the new window.
  desktop::testing::write_bytes(data() / "ai-preferences.json", R"({"provider": "codex"})");
  open_second();
  EXPECT_EQ(remembered(), std::optional(engine::protocol::Provider::Codex));
  desktop::testing::write_bytes(data() / "ai-preferences.json", R"({"provider": "claude"})");
  // Not `open_second`, which expects exactly one other window: with this one there are two.
  act([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.new_window(w, dcx); });
  EXPECT_EQ(remembered(), std::optional(engine::protocol::Provider::Claude)) << "and again for the next one";
}

TEST_F(WindowsTest, AWindowsOnlyTabDoesNotMoveIntoANewWindow) {
  open_tabs(1);
  // The action names no folder and so applies to the active tab, here the single one. Moving it
  // would merely swap one window for another.
  dispatch(MoveProject{});
  EXPECT_EQ(window_count(), 1u) << "a window's only tab never moves into a new window";
  EXPECT_EQ(tab_folders().size(), 1u);
}

TEST_F(WindowsTest, MovingOneOfTwoTabsKeepsItsPanelDocumentsAndTerminals) {
  // The second argument is the active tab. It has to be tab 1, since `MoveProject` takes the
  // active tab and everything prepared below belongs to `folders[1]`.
  open_tabs(2, 1);
  const std::uint64_t thread = add_thread(1, "kept chat", TabsThread::Completed);
  const Entity<ai::Ai> moved_panel = panel(1);
  // The page is given a file with an edit that is not saved. After the move `has_unsaved_buffers`
  // looks for that edit, which a page loaded afresh from disk would have lost.
  const Entity<files::Files> moved_page = files_of(1, folders[1], {{"notes.md", true}});
  // Called for its effect, the page it returns being dropped: it creates the terminals of the
  // active tab, which the lookup by folder below relies on.
  act([](Desktop& d, Window& w, Desktop::Cx& dcx) { static_cast<void>(d.terminals_page(w, dcx)); });
  const Entity<terminal::Terminals> moved_terminals =
      in_desktop([&](Desktop& d, Window&, auto&) { return d.terminals.at(folders[1]); });
  const fendrel::Bounds<Pixels> opener = bounds_of_window(*window);
  dispatch(MoveProject{});

  // Has to stop the test when no window opened, because `front()` of an empty vector is undefined.
  ASSERT_EQ(others().size(), 1u);
  const WindowDesktop receiver = others().front();
  const fendrel::Bounds<Pixels> opened = bounds_of_window(receiver.first);
  EXPECT_EQ(opened.origin.x.value(), opener.origin.x.value() + 32);
  EXPECT_EQ(opened.origin.y.value(), opener.origin.y.value() + 32);
  in_other(receiver, [&](Desktop& d, Window&, Desktop::Cx& dcx) {
    EXPECT_EQ(windows_tab_paths(d.projects), std::vector<std::filesystem::path>{folders[1]});
    EXPECT_EQ(d.projects.active, std::optional<std::uint64_t>(0));
    // An ASSERT inside this lambda leaves the lambda, not the test. It guards the `at` lookups
    // that follow it, while the checks of the source window further down still run.
    ASSERT_TRUE(d.ais.contains(folders[1]));
    EXPECT_EQ(d.ais.at(folders[1]).entity_id(), moved_panel.entity_id()) << "the same panel, not a new one";
    EXPECT_TRUE(d.ais.at(folders[1]).read(dcx.app()).thread_index(thread)) << "its chat intact";
    ASSERT_TRUE(d.files.contains(folders[1]));
    EXPECT_EQ(d.files.at(folders[1]).entity_id(), moved_page.entity_id());
    EXPECT_TRUE(d.files.at(folders[1]).read(dcx.app()).has_unsaved_buffers(dcx.app())) << "the edit is still there";
    ASSERT_TRUE(d.terminals.contains(folders[1]));
    EXPECT_EQ(d.terminals.at(folders[1]).entity_id(), moved_terminals.entity_id());
    // The panel holds weak links to files pages, keyed by working folder. Upgrading the link and
    // comparing it with `moved_page` shows that the panel and the page still belong together after
    // both changed windows.
    const auto pointed = d.ais.at(folders[1]).read(dcx.app()).file_pages.find(folders[1]);
    ASSERT_NE(pointed, d.ais.at(folders[1]).read(dcx.app()).file_pages.end());
    EXPECT_EQ(pointed->second.upgrade(), std::optional<Entity<files::Files>>(moved_page));
    EXPECT_EQ(dcx.app().entity_window(moved_panel.entity_id())->id, receiver.first.id)
        << "the panel's changes redraw its new window";
  });
  in_desktop([&](Desktop& d, Window&, auto&) {
    EXPECT_EQ(windows_tab_paths(d.projects), std::vector<std::filesystem::path>{folders[0]});
    // Tab 1 was active and one tab is left, so the old index would point past the end; it has to
    // become 0.
    EXPECT_EQ(d.projects.active, std::optional<std::uint64_t>(0)) << "the source repairs its active tab";
    // Whatever the source keeps by folder must lose the moved one: the panel, the page and the
    // terminals, and also the record of working folders and the watch on the panel. An entry left
    // behind would tie the source to a project it no longer shows.
    EXPECT_FALSE(d.ais.contains(folders[1]));
    EXPECT_FALSE(d.files.contains(folders[1]));
    EXPECT_FALSE(d.terminals.contains(folders[1]));
    EXPECT_FALSE(d.file_roots.contains(folders[1]));
    EXPECT_FALSE(d.ai_watch.contains(folders[1]));
    EXPECT_EQ(windows_tab_paths(d.saved_projects), std::vector<std::filesystem::path>{folders[0]})
        << "the sender's next save no longer counts the tab";
  });
  // Both windows' saves leave the project in the file: it is open.
  const std::vector<std::filesystem::path> saved = windows_tab_paths(windows_file(data() / "projects.json"));
  // Looks for membership and not for order, since two windows with different tab lists write to
  // this one file.
  EXPECT_NE(std::find(saved.begin(), saved.end(), folders[0]), saved.end());
  EXPECT_NE(std::find(saved.begin(), saved.end(), folders[1]), saved.end());
}

TEST_F(WindowsTest, TheTabMenusMoveOpensTheTabInANewWindow) {
  open_tabs(3, 0);
  // Unlike the action, this call names its folder: tab 2 moves although tab 0 is active, and the
  // source's active tab stays as it was.
  act([&](Desktop& d, Window& w, Desktop::Cx& dcx) { d.move_to_new_window(folders[2], w, dcx); });
  ASSERT_EQ(others().size(), 1u);
  in_other(others().front(), [&](Desktop& d, Window&, auto&) {
    EXPECT_EQ(windows_tab_paths(d.projects), std::vector<std::filesystem::path>{folders[2]});
  });
  EXPECT_EQ(tab_folders(), (std::vector<std::filesystem::path>{folders[0], folders[1]}));
  EXPECT_EQ(active_folder(), std::optional<std::filesystem::path>(folders[0]));
}

TEST_F(WindowsTest, DraggingAWindowsOnlyTabOntoAnotherWindowMovesItThereAndClosesTheSource) {
  open_tabs(2, 0);
  const WindowDesktop second = open_second();
  // Leaves the first window with `folders[0]` alone and gives the second its first tab. The tab
  // dragged later is added behind it, hence the order 1, 0 and the active index 1 expected below.
  act([&](Desktop& d, Window& w, Desktop::Cx& dcx) { d.move_tab(folders[1], second, {}, w, dcx); });
  // Taken now because the first window, through which `panel_of` looks, is gone once the tab has
  // been dropped.
  const Entity<ai::Ai> dragged_panel = panel_of(0);
  cx->run_until_parked();
  // The handle must live until the release: `drag_tab` gives the desktop just a weak one, and
  // without this local the drag would have lost its payload.
  const Entity<TabDrag> dragged = drag_tab(folders[0]);
  // Released right of the first window's content, inside the second.
  const fendrel::Bounds<Pixels> first = bounds_of_window(*window);
  // The point is in the first window's coordinates. The second window has the same size and lies
  // 32 to the right and below, so its right edge is at width + 32: a point at width + 10 is
  // outside the first window and 22 inside the second.
  release_at({Pixels(first.size.width.value() + 10), Pixels(100)});
  EXPECT_FALSE(first_open()) << "the source closes without a prompt";
  EXPECT_TRUE(prompts->empty());
  in_other(second, [&](Desktop& d, Window& w, Desktop::Cx& dcx) {
    EXPECT_EQ(windows_tab_paths(d.projects), (std::vector<std::filesystem::path>{folders[1], folders[0]}));
    EXPECT_EQ(d.projects.active, std::optional<std::uint64_t>(1)) << "last and active";
    EXPECT_EQ(d.ais.at(folders[0]).entity_id(), dragged_panel.entity_id());
    EXPECT_TRUE(w.is_window_active()) << "the target comes to the front";
    static_cast<void>(dcx);
  });
}

TEST_F(WindowsTest, AReleaseInsideTheWindowOrOfTheOnlyTabInEmptySpaceOnlyEndsTheDrag) {
  open_tabs(1);
  Entity<TabDrag> dragged = drag_tab(folders[0]);
  // Inside the window's own content: the drag is over, and the tab stays where it is.
  release_at({Pixels(200), Pixels(10)});
  EXPECT_FALSE(in_desktop([](Desktop& d, Window&, auto&) { return d.drag.has_value(); }));
  dragged = drag_tab(folders[0]);
  // Left of and above the window, where no other window lies. For one of several tabs this would
  // open a window; the only tab stays.
  release_at({Pixels(-400), Pixels(-300)});
  EXPECT_EQ(window_count(), 1u) << "the only tab stays";
  EXPECT_EQ(tab_folders().size(), 1u);
  // A drag whose payload is gone, and a release with no drag.
  {
    // The inner block gives up the strong handle at its end while the desktop still has its weak
    // one. The first release after it meets that dead drag, and the second finds none.
    Entity<TabDrag> gone = drag_tab(folders[0]);
    static_cast<void>(gone);
  }
  release_at({Pixels(-400), Pixels(-300)});
  release_at({Pixels(-400), Pixels(-300)});
  EXPECT_EQ(window_count(), 1u);
}

TEST_F(WindowsTest, ATabDroppedInEmptySpaceOpensItsWindowInsideTheDisplay) {
  open_tabs(2, 1);
  // A single display with its origin at (0, 0), so the limits expected below are simply its width
  // and height less those of the window.
  platform().set_displays({std::make_shared<fendrel::testing::TestDisplay>(
      fendrel::DisplayId{1}, fendrel::Bounds<Pixels>{{}, {Pixels(1920), Pixels(1080)}})});
  const fendrel::Bounds<Pixels> first = bounds_of_window(*window);
  // One of two tabs, so that dropping it in empty space may open a window; the handle is again
  // kept alive across the release.
  const Entity<TabDrag> dragged = drag_tab(folders[1]);
  // Near the display's right edge: the new window is pulled back inside.
  release_at({Pixels(1900 - first.origin.x.value()), Pixels(500 - first.origin.y.value())});
  ASSERT_EQ(others().size(), 1u);
  const fendrel::Bounds<Pixels> opened = bounds_of_window(others().front().first);
  // With the pointer at x 1900, a window of the opener's width would reach past 1920, so its right
  // edge is put on the display's edge. The bottom edge is brought to 1080 in the same way.
  EXPECT_EQ(opened.origin.x.value(), 1920 - first.size.width.value());
  EXPECT_EQ(opened.origin.y.value(), 1080 - first.size.height.value());
}

// The origin is the pointer less (160, 20), which leaves the pointer over the new window's top
// edge region, and is then held inside the visible area. For the first case 900 - 160 = 740 and
// 400 - 20 = 380, which already fits.
TEST(WindowsPlaces, TheDroppedWindowsOriginFitsTheVisibleArea) {
  using Bounds = fendrel::Bounds<Pixels>;
  const fendrel::Size<Pixels> size{Pixels(800), Pixels(600)};
  // The area starts at y 30 and ends at 30 + 1050 = 1080. A window of 800 by 600 can therefore
  // have its origin from 0 to 1120 across and from 30 to 480 down.
  const Bounds screen{{Pixels(0), Pixels(30)}, {Pixels(1920), Pixels(1050)}};
  struct Case {
    Point<Pixels> point;
    // None stands for a point on no display; the origin is then not limited at all.
    std::optional<Bounds> visible;
    fendrel::Size<Pixels> size;
    float x, y;
  };
  // The second case comes to (-60, 15) and is raised to (0, 30); the third comes to (1740, 1050)
  // and is lowered to (1120, 480). When the window is larger than the area the two limits cross,
  // and the upper left one wins, so that the title bar stays in reach.
  const Case cases[] = {
      {{Pixels(900), Pixels(400)}, screen, size, 740, 380},
      {{Pixels(100), Pixels(35)}, screen, size, 0, 30},
      {{Pixels(1900), Pixels(1070)}, screen, size, 1120, 480},
      // Larger than the visible area: at its origin.
      {{Pixels(900), Pixels(400)}, screen, {Pixels(3000), Pixels(2000)}, 0, 30},
      // A display without size: its origin.
      {{Pixels(900), Pixels(400)}, Bounds{{Pixels(50), Pixels(60)}, {}}, size, 50, 60},
      // No display at all: where the pointer is.
      {{Pixels(-5000), Pixels(9000)}, std::nullopt, size, -5160, 8980},
  };
  for (const Case& c : cases) {
    // The results are compared exactly, which floats allow here because the values are whole
    // numbers.
    const Point<Pixels> origin = drop_origin(c.point, c.size, c.visible);
    EXPECT_EQ(origin.x.value(), c.x) << c.point.x.value();
    EXPECT_EQ(origin.y.value(), c.y) << c.point.y.value();
  }
  // The near edges belong to the area and the far ones do not, so two displays side by side never
  // both claim a point. By the same rule an area without size contains nothing, not even its own
  // origin.
  EXPECT_TRUE(contains_point(screen, {Pixels(0), Pixels(30)}));
  EXPECT_FALSE(contains_point(screen, {Pixels(1920), Pixels(100)})) << "the far edge is outside";
  EXPECT_FALSE(contains_point(Bounds{}, {Pixels(0), Pixels(0)}));
}

TEST_F(WindowsTest, ASharedWorkingFolderStaysAndAReceiversOwnFilesPageIsKept) {
  open_tabs(2, 0);
  const std::filesystem::path shared = state.root() / "work/shared";
  std::filesystem::create_directories(shared);
  // Both projects ask for the same working folder and get one page, because a window keeps its
  // pages by folder. Moving one project must then not take the page from the other.
  const Entity<files::Files> kept = files_of(0, shared);
  const Entity<files::Files> same = files_of(1, shared);
  ASSERT_EQ(kept.entity_id(), same.entity_id()) << "one page per working folder";
  act([&](Desktop& d, Window& w, Desktop::Cx& dcx) { d.move_to_new_window(folders[1], w, dcx); });
  ASSERT_EQ(others().size(), 1u);
  const WindowDesktop receiver = others().front();
  in_desktop([&](Desktop& d, Window&, auto&) {
    ASSERT_TRUE(d.files.contains(shared));
    EXPECT_EQ(d.files.at(shared).entity_id(), kept.entity_id()) << "the source keeps the shared page";
  });
  in_other(receiver, [&](Desktop& d, Window&, auto&) {
    ASSERT_TRUE(d.files.contains(shared)) << "the receiver makes its own";
    EXPECT_NE(d.files.at(shared).entity_id(), kept.entity_id());
    // `file_roots` lists the working folders by project, so the moved project still knows the
    // shared folder even though the page for it is a new one.
    EXPECT_TRUE(d.file_roots.at(folders[1]).contains(shared));
  });

  // A receiver with its own page of a moved folder keeps it.
  const Entity<files::Files> theirs = in_other(receiver, [&](Desktop& d, Window& w, Desktop::Cx& dcx) {
    // The receiver opens a page of `folders[0]` on behalf of its own project `folders[1]`, before
    // that folder arrives as a tab.
    return d.files_for(folders[0], folders[1], w, dcx);
  });
  const Entity<files::Files> mine = files_of(0, folders[0]);
  // Two pages of one folder meet here. The receiver's wins, since its project is already using it,
  // and the one that comes with the tab is not put in its place.
  act([&](Desktop& d, Window& w, Desktop::Cx& dcx) { d.move_tab(folders[0], receiver, {}, w, dcx); });
  in_other(receiver, [&](Desktop& d, Window&, auto&) {
    EXPECT_EQ(d.files.at(folders[0]).entity_id(), theirs.entity_id());
    EXPECT_NE(d.files.at(folders[0]).entity_id(), mine.entity_id());
  });
}

TEST_F(WindowsTest, ALeavingWindowsTabsBecomeRecentEverywhereAndLeaveTheProjectsFile) {
  open_tabs(3, 0);
  const WindowDesktop second = open_second();
  act([&](Desktop& d, Window& w, Desktop::Cx& dcx) { d.move_tab(folders[1], second, {}, w, dcx); });
  act([&](Desktop& d, Window& w, Desktop::Cx& dcx) { d.move_tab(folders[2], second, {}, w, dcx); });
  // The second window shows p1 and p2, p1 active.
  act_in(second, [&](Desktop& d, Window& w, Desktop::Cx& dcx) { d.activate_tab(0, w, dcx); });
  // This asks the desktop for leave to close but does not remove the window, which is why its
  // state can still be read below. The work it starts is finished by `run_until_parked`.
  const bool closed = in_other(second, [](Desktop& d, Window& w, Desktop::Cx& dcx) { return d.request_window_close(w, dcx); });
  EXPECT_TRUE(closed);
  cx->run_until_parked();
  // The active tab first, then the others from last to first.
  in_desktop([&](Desktop& d, Window&, auto&) {
    const std::vector<std::filesystem::path> recent = windows_recent_paths(d.projects);
    // Guards the two lookups by index that follow.
    ASSERT_GE(recent.size(), 2u);
    EXPECT_EQ(recent[0], folders[1]);
    EXPECT_EQ(recent[1], folders[2]);
  });
  in_other(second, [&](Desktop& d, Window&, auto&) {
    EXPECT_TRUE(d.projects.tabs.empty());
    const std::vector<std::filesystem::path> recent = windows_recent_paths(d.projects);
    EXPECT_EQ(recent.at(0), folders[1]);
    EXPECT_EQ(recent.at(1), folders[2]);
  });
  const projects::Projects file = windows_file(data() / "projects.json");
  // The tabs of the window that left are out of the file, while the tab of the window still open
  // remains.
  EXPECT_EQ(windows_tab_paths(file), std::vector<std::filesystem::path>{folders[0]});
  EXPECT_EQ(windows_recent_paths(file).at(0), folders[1]);
}

TEST_F(WindowsTest, LeavingTheLastWindowAndSharingAListAlreadyThereChangeNothing) {
  open_tabs(2, 0);
  const projects::Projects before = in_desktop([](Desktop& d, Window&, auto&) { return d.projects; });
  const std::string file = desktop::testing::file_bytes(data() / "projects.json");
  // With no other window there is nobody to hand the tabs to, so they must stay open in the record
  // and in the file, ready for the next start. Both are compared, the file byte for byte.
  act([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.leave(w, dcx); });
  EXPECT_EQ(in_desktop([](Desktop& d, Window&, auto&) { return d.projects; }), before);
  EXPECT_EQ(desktop::testing::file_bytes(data() / "projects.json"), file);

  const WindowDesktop second = open_second();
  // Taken after the window has opened, when it already has the opener's recent list; sharing that
  // same list again must not add or reorder anything.
  const projects::Projects theirs = in_other(second, [](Desktop& d, Window&, auto&) { return d.projects; });
  act([](Desktop& d, Window& w, Desktop::Cx& dcx) { d.share(false, w, dcx); });
  EXPECT_EQ(in_other(second, [](Desktop& d, Window&, auto&) { return d.projects; }), theirs)
      << "the receiver already begins with the list";
  // A changed list goes to the front of the other's.
  act([&](Desktop& d, Window& w, Desktop::Cx& dcx) { d.activate_tab(1, w, dcx); });
  EXPECT_EQ(windows_recent_paths(in_other(second, [](Desktop& d, Window&, auto&) { return d.projects; })).at(0),
            folders[1]);
}

TEST_F(WindowsTest, AFolderOpenElsewhereIsShownThere) {
  open_tabs(2, 0);
  const WindowDesktop second = open_second();
  act([&](Desktop& d, Window& w, Desktop::Cx& dcx) { d.move_tab(folders[1], second, {}, w, dcx); });
  act_in(second, [&](Desktop& d, Window& w, Desktop::Cx& dcx) {
    const std::filesystem::path extra = state.root() / "work/extra";
    std::filesystem::create_directories(extra);
    // Gives the second window another tab, which becomes active. Otherwise `folders[1]` would be
    // active there from the start and the check of index 0 below would prove nothing.
    d.set_project(extra, w, dcx);
  });
  // Puts the first window in front, so that finding the second one active afterwards is the work
  // of `set_project`.
  in_desktop([](Desktop&, Window& w, auto&) { w.platform_window().activate(); });
  // Appending an empty name gives the path a trailing separator, and such a path does not compare
  // equal to `folders[1]`. The search has to find the open folder in this spelling too.
  act([&](Desktop& d, Window& w, Desktop::Cx& dcx) { d.set_project(folders[1] / "", w, dcx); });
  EXPECT_EQ(tab_folders(), std::vector<std::filesystem::path>{folders[0]}) << "no tab added here";
  in_other(second, [&](Desktop& d, Window& w, auto&) {
    EXPECT_EQ(d.projects.active, std::optional<std::uint64_t>(0)) << "its tab is active there";
    EXPECT_TRUE(w.is_window_active()) << "and its window in front";
  });
  // No window has this folder, so the answer is false and nothing is brought to the front.
  EXPECT_FALSE(in_desktop([&](Desktop& d, Window& w, Desktop::Cx& dcx) {
    return d.show_elsewhere(state.root() / "work/none", w, dcx);
  }));
}

TEST_F(WindowsTest, AMoveWhoseReceiverClosedGoesBackToItsSourceOrSavesItsChats) {
  open_tabs(2, 1);
  const std::uint64_t thread = add_thread(1, "unsaved chat", TabsThread::Seen);
  const Entity<ai::Ai> moved_panel = panel(1);
  const WindowDesktop second = open_second();
  // The receiver goes in the same update that moves the tab.
  cx->update([&](fendrel::App& app) {
    // The window is removed first, and the move below still names it as receiver. One enclosing
    // update holds both steps, so the app does not settle in between.
    static_cast<void>(app.update_window(second.first, [](fendrel::AnyView&, Window& w, fendrel::App&) { w.remove_window(); }));
    static_cast<void>(app.update_window(*window, [&](fendrel::AnyView&, Window& w, fendrel::App& app) {
      app.update_entity(*desktop, [&](Desktop& d, Desktop::Cx& dcx) { d.move_tab(folders[1], second, {}, w, dcx); });
    }));
  });
  cx->run_until_parked();
  EXPECT_EQ(window_count(), 1u);
  in_desktop([&](Desktop& d, Window&, Desktop::Cx& dcx) {
    // The tab is back behind `folders[0]`, with the same panel and its chat: the move hands over
    // live entities, so a move that fails must return them.
    EXPECT_EQ(windows_tab_paths(d.projects), (std::vector<std::filesystem::path>{folders[0], folders[1]}))
        << "taken back by its source";
    ASSERT_TRUE(d.ais.contains(folders[1]));
    EXPECT_EQ(d.ais.at(folders[1]).entity_id(), moved_panel.entity_id());
    EXPECT_TRUE(d.ais.at(folders[1]).read(dcx.app()).thread_index(thread));
  });

  // Source and receiver both gone: the panel writes its chats first.
  const WindowDesktop third = open_second();
  // The stored revision before the move; any later write of this project's chats has to raise it.
  const std::int64_t before = tabs_stored_revision(data() / "conversations.sqlite3", folders[1]);
  cx->update([&](fendrel::App& app) {
    static_cast<void>(app.update_window(third.first, [](fendrel::AnyView&, Window& w, fendrel::App&) { w.remove_window(); }));
    static_cast<void>(app.update_window(*window, [&](fendrel::AnyView&, Window& w, fendrel::App& app) {
      app.update_entity(*desktop, [&](Desktop& d, Desktop::Cx& dcx) {
        d.move_tab(folders[1], third, {}, w, dcx);
        // The source goes right after handing over the tab, so nobody is left to take the panel
        // back and writing its chats is the one way to keep them.
        w.remove_window();
      });
    }));
  });
  cx->run_until_parked();
  EXPECT_GT(tabs_stored_revision(data() / "conversations.sqlite3", folders[1]), before) << "the chat was written";
}

}  // namespace
}  // namespace desktop::shell
