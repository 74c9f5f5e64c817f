// The Files page drawn in a window of the test platform over real project
// folders: the divider's drag and its limits, the tree's keys while the page
// itself holds the focus, row clicks, the sidebar's buttons, the tree's
// empty lines and error notice, the tab reveal, and input that is out of the
// ordinary (names that are not UTF-8 or hold a line break, a very long path,
// a tree of 100,000 rows, a window narrower than the sidebar).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "files/view_rig.h"

namespace desktop::files::test {
namespace {

using fendrel::A11yRole;
using fendrel::px;

std::vector<std::string> page_view_rows(FilesViewRig& rig) {
  std::vector<std::string> out;
  for (const ViewNode& node : rig.labelled())
    if (node.role == A11yRole::TreeItem)
      out.push_back(node.label + (node.selected.value_or(false) ? " *" : ""));
  return out;
}

TEST(FilesPageView, TheDividerKeepsTheSidebarBetween200And480AndTheCanvasAt400) {
  struct DragCase {
    const char* why;
    float page_width;
    float pointer;
    float width;
  };
  const DragCase cases[] = {
      {"below 200", 1000, 120, 200},
      {"in between", 1000, 340, 340},
      {"past 480", 1000, 700, 480},
      {"a 700 page keeps 400 for the canvas", 700, 500, 300},
      {"a page narrower than 600", 550, 400, 200},
  };
  for (const DragCase& c : cases) {
    SCOPED_TRACE(c.why);
    FilesViewRig rig({"a.txt"}, {px(c.page_width), px(400)});
    rig.drag({px(280), px(200)}, {270, (270 + c.pointer) / 2, c.pointer});
    EXPECT_EQ(rig.files().sidebar_width, c.width);
    const std::optional<ViewNode> row = rig.find("a.txt", A11yRole::TreeItem);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->bounds.x1, c.width - 6) << "the sidebar is drawn that wide";
  }

  // The window narrowed below the sidebar's width in the middle of a drag.
  FilesViewRig rig({"a.txt"}, {px(1000), px(400)});
  rig.move_to({px(280), px(200)});
  rig.input(fendrel::MouseDownEvent{{px(280), px(200)}, fendrel::MouseButton::Left, 1, {}, false});
  rig.input(fendrel::MouseMoveEvent{{px(300), px(200)}, fendrel::MouseButton::Left, {}});
  rig.input(fendrel::MouseMoveEvent{{px(420), px(200)}, fendrel::MouseButton::Left, {}});
  EXPECT_EQ(rig.files().sidebar_width, 420.0f);
  rig.test_window().simulate_resize({px(180), px(400)});
  rig.frame();
  rig.input(fendrel::MouseMoveEvent{{px(150), px(200)}, fendrel::MouseButton::Left, {}});
  rig.input(fendrel::MouseUpEvent{{px(150), px(200)}, fendrel::MouseButton::Left, 1, {}});
  EXPECT_EQ(rig.files().sidebar_width, 200.0f);
  rig.test_window().simulate_resize({px(1000), px(400)});
  EXPECT_TRUE(rig.find("a.txt", A11yRole::TreeItem)) << "the window still draws";

  // Without the sidebar there is no divider to grab.
  rig.act([](Files& f, fendrel::Window& w, FilesViewRig::Cx& c) { f.set_sidebar(false, w, c); });
  rig.frame();
  EXPECT_FALSE(rig.find("a.txt", A11yRole::TreeItem));
  rig.drag({px(200), px(200)}, {300, 400});
  EXPECT_EQ(rig.files().sidebar_width, 200.0f);
}

TEST(FilesPageView, ARowsTooltipLiesOverNoOtherRow) {
  FilesViewRig rig({"a.txt", "b.txt", "c.txt"}, {px(1000), px(400)});
  const std::optional<ViewNode> row = rig.find("a.txt", A11yRole::TreeItem);
  ASSERT_TRUE(row);
  rig.move_to({px(static_cast<float>(row->bounds.x0 + 40)), px(static_cast<float>((row->bounds.y0 + row->bounds.y1) / 2))});
  rig.cx.advance_clock(fendrel::k_tooltip_show_delay + std::chrono::milliseconds(100));
  rig.frame();
  const std::optional<std::pair<std::uint64_t, fendrel::Bounds<fendrel::Pixels>>> tip =
      fendrel::testing::in_window(rig.cx, *rig.window, [](fendrel::Window& w, fendrel::App&) { return w.tooltip_bounds(); });
  ASSERT_TRUE(tip) << "the row's tooltip shows";
  const fendrel::Bounds<fendrel::Pixels>& bubble = tip->second;
  for (const ViewNode& node : rig.labelled()) {
    if (node.role != A11yRole::TreeItem)
      continue;
    const bool apart = bubble.origin.x.value() >= node.bounds.x1 || bubble.right().value() <= node.bounds.x0 ||
                       bubble.origin.y.value() >= node.bounds.y1 || bubble.bottom().value() <= node.bounds.y0;
    EXPECT_TRUE(apart) << "the tooltip lies over the row " << node.label;
  }
}

TEST(FilesPageView, ArrowKeysMoveTheTreeWhileThePageHoldsTheFocusAndEnterOpensAFile) {
  FilesViewRig rig({"a/x.txt=x\n", "b/", "c.txt=c\n"});
  EXPECT_EQ(page_view_rows(rig), (std::vector<std::string>{"a", "b", "c.txt"}));
  ASSERT_TRUE(rig.press("a"));
  EXPECT_EQ(rig.focused(), std::optional(rig.files().focus_handle.id())) << "a row click focuses the page";
  EXPECT_EQ(page_view_rows(rig), (std::vector<std::string>{"a *", "x.txt", "b", "c.txt"})) << "the folder opened";

  const struct {
    const char* keys;
    std::vector<std::string> rows;
  } steps[] = {
      {"down", {"a", "x.txt *", "b", "c.txt"}},
      {"left", {"a *", "x.txt", "b", "c.txt"}},
      {"left", {"a *", "b", "c.txt"}},
      {"down right", {"a", "b *", "c.txt"}},
      {"end", {"a", "b", "c.txt *"}},
      {"x shift-a 1", {"a", "b", "c.txt *"}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.keys);
    rig.keys(step.keys);
    EXPECT_EQ(page_view_rows(rig), step.rows);
  }
  EXPECT_TRUE(rig.files().expanded.contains("b")) << "right opened the empty folder";
  EXPECT_TRUE(rig.files().documents.empty()) << "letters open nothing";

  rig.keys("enter");
  ASSERT_EQ(rig.files().documents.size(), 1u);
  EXPECT_EQ(rig.shown_text(), "c\n");
  EXPECT_EQ(rig.focused(), std::optional(rig.files().focus_handle.id())) << "the tree keeps the keys";

  // Keys typed into the editor are the editor's.
  rig.act([](Files& f, fendrel::Window& w, FilesViewRig::Cx& c) { f.focus_editor(w, c); });
  rig.keys("z");
  EXPECT_EQ(rig.shown_text(), "zc\n");
  EXPECT_EQ(page_view_rows(rig), (std::vector<std::string>{"a", "b", "c.txt *"}));
}

// A link (to a file or to a folder) and a pipe in the project have no row
// in the tree, so nothing can follow the link or open the pipe (whose open
// would wait for a writer); the files beside them still open.
TEST(FilesPageView, LinksAndPipesAreLeftOutOfTheTree) {
  FilesViewRig rig({"a.txt=a\n", "sub/b.txt=b\n"});
  std::filesystem::create_symlink(rig.root / "a.txt", rig.root / "link.txt");
  std::filesystem::create_directory_symlink(rig.root / "sub", rig.root / "linked");
  ASSERT_EQ(::mkfifo((rig.root / "pipe").c_str(), 0600), 0);
  ASSERT_TRUE(rig.press("Refresh files"));
  EXPECT_EQ(page_view_rows(rig), (std::vector<std::string>{"sub", "a.txt"}));
  for (const char* name : {"link.txt", "linked", "pipe"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(rig.press(name)) << "no row to press";
  }
  ASSERT_TRUE(rig.press("a.txt"));
  EXPECT_EQ(rig.files().documents.size(), 1u) << "a file still opens";
}

// The header's trigger and its three commands, clicked as a user clicks
// them.
TEST(FilesPageView, TheSidebarsButtonsSearchExpandCollapseAndRefresh) {
  FilesViewRig rig({"a/one.txt", "a/two.txt", "b/c/d.txt", "e.txt"});
  const std::vector<std::string> top = page_view_rows(rig);
  ASSERT_TRUE(rig.press("Expand project folders"));
  EXPECT_EQ(page_view_rows(rig), (std::vector<std::string>{"a", "one.txt", "two.txt", "b / c", "d.txt", "e.txt"}));
  EXPECT_FALSE(rig.files().expand_all) << "every folder listed";
  ASSERT_TRUE(rig.press("Collapse folders / stop expanding"));
  EXPECT_EQ(page_view_rows(rig), top);

  rig.write("f.txt", "");
  ASSERT_TRUE(rig.press("Refresh files"));
  EXPECT_EQ(page_view_rows(rig).back(), "f.txt") << "the new file is listed";
  EXPECT_EQ(rig.files().index_files->size(), 5u) << "and indexed";

  ASSERT_TRUE(rig.press("Search files"));
  EXPECT_EQ(rig.files().search_mode, SearchMode::FileNames);
  EXPECT_EQ(rig.focused(), std::optional(rig.query_focus()));
  EXPECT_TRUE(rig.find("Type to find a file by name or path.", A11yRole::Status));
}

TEST(FilesPageView, TheTreesEmptyLinesAndItsErrorNotice) {
  FilesViewRig rig({"a/"});
  EXPECT_EQ(rig.label_of(A11yRole::Status, "This"), "<none>") << "rows: no empty line";
  // A refresh lists the root again: before it lands the tree says so.
  rig.act_now([](Files& f, fendrel::Window&, FilesViewRig::Cx& c) { f.refresh(c); });
  EXPECT_EQ(rig.label_of(A11yRole::Status, "Loading", false), "Loading folders…");
  rig.frame();

  std::filesystem::remove_all(rig.root / "a");
  rig.act([](Files& f, fendrel::Window&, FilesViewRig::Cx& c) { f.refresh(c); });
  EXPECT_EQ(rig.label_of(A11yRole::Status, "This"), "This folder is empty.");

  // A folder that turned into a file fails to list: its notice names it.
  rig.write("b/inner.txt", "");
  rig.act([](Files& f, fendrel::Window&, FilesViewRig::Cx& c) { f.refresh(c); });
  std::filesystem::remove_all(rig.root / "b");
  rig.write("b", "now a file\n");
  ASSERT_TRUE(rig.press("b"));
  const std::optional<ViewNode> notice = rig.find("Couldn't open b", A11yRole::Alert);
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->description, std::optional<std::string>("Not a directory"));
  const std::vector<std::string> rows = page_view_rows(rig);
  ASSERT_TRUE(rig.press("Dismiss"));
  EXPECT_FALSE(rig.files().tree_error);
  EXPECT_FALSE(rig.find("Couldn't open b", A11yRole::Alert));
  EXPECT_EQ(page_view_rows(rig), rows) << "dismissing leaves the rows";

  // The project folder itself unreadable: the line and the notice.
  std::filesystem::remove_all(rig.root);
  rig.act([](Files& f, fendrel::Window&, FilesViewRig::Cx& c) { f.refresh(c); });
  EXPECT_EQ(rig.label_of(A11yRole::Status, "Folder"), "Folder unavailable.");
  EXPECT_TRUE(rig.find("Couldn't open this folder", A11yRole::Alert));
}

TEST(FilesPageView, TheFooterSaysWhatTheTreeIsDoing) {
  FilesViewRig rig({"a/b/c.txt", "d.txt"});
  const std::string done = rig.label_of(A11yRole::Status, "2 files");
  EXPECT_TRUE(done.starts_with("2 files · ")) << done;
  rig.set([](Files& f) { f.indexing = true; });
  EXPECT_EQ(rig.label_of(A11yRole::Status, "Index"), "Indexing filenames…");
  rig.set([](Files& f) { f.expand_all = true; });
  EXPECT_EQ(rig.label_of(A11yRole::Status, "Expand"), "Expanding folders…");
  rig.set([](Files& f) {
    f.indexing = false;
    f.expand_all = false;
    fs::Index index;
    index.files = f.index_files;
    index.elapsed_ms = 1400;
    index.truncated = true;
    f.index_status = index_status(index);
  });
  EXPECT_EQ(rig.label_of(A11yRole::Status, "2 files"), "2 files · 1.4 s · index limited to 250,000 files");
}

// Each reason of a reveal scrolls the strip to the active tab; a frame with
// nothing changed leaves a strip the user scrolled alone.
TEST(FilesPageView, TheActiveTabIsRevealedWhenTheLayoutMoves) {
  std::vector<std::string> tree;
  for (int i = 0; i < 10; ++i)
    tree.push_back("f" + std::to_string(i) + ".txt=" + std::to_string(i));
  FilesViewRig rig(tree);
  for (int i = 0; i < 10; ++i)
    rig.open("f" + std::to_string(i) + ".txt");
  rig.frame();
  const float revealed = rig.files().tab_scroll.offset().x.value();
  EXPECT_LT(revealed, 0.0f) << "the last tab was scrolled into view";
  rig.set([](Files& f) { f.tab_scroll.set_offset({px(0), px(0)}); });
  rig.frame();
  EXPECT_EQ(rig.files().tab_scroll.offset().x.value(), 0.0f) << "nothing moved: the user's scroll stays";
  rig.test_window().simulate_resize({px(900), px(640)});
  rig.frame();
  EXPECT_LT(rig.files().tab_scroll.offset().x.value(), 0.0f) << "a resize reveals it";
  rig.files().tab_scroll.set_offset({px(0), px(0)});
  rig.act([](Files& f, fendrel::Window& w, FilesViewRig::Cx& c) { f.set_sidebar(false, w, c); });
  rig.frame();
  EXPECT_LT(rig.files().tab_scroll.offset().x.value(), 0.0f) << "a sidebar toggle reveals it";
}

TEST(FilesPageView, OddNamesLongPathsAndHugeTreesDrawOnOneLineAndStayResponsive) {
  // A name that is not UTF-8 and one that holds a line break.
  const std::string deep = std::string(240, 'd');
  std::string long_path;
  for (int i = 0; i < 16; ++i)
    long_path += deep + "/";
  long_path += "end.txt";
  // Names with a right-to-left override and a zero width space, which
  // would otherwise pass for "evilexe.txt" and "ab", and one with an escape
  // character, which would pass for "ctl [31mred".
  FilesViewRig rig({"bad\xff.txt=bad\n", "two\nlines.txt=two\n", long_path + "=deep\n", "evil\u202Etxt.exe=x\n",
                    "a\u200Bb=y\n", "ctl\x1b[31mred=z\n"});
  std::vector<std::string> rows = page_view_rows(rig);
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0], deep);
  EXPECT_EQ(rows[1], "a<U+200B>b") << "a zero width space is shown";
  EXPECT_EQ(rows[2], "bad\xef\xbf\xbd.txt") << "shown lossily";
  EXPECT_EQ(rows[3], "ctl<U+001B>[31mred") << "an escape character is shown";
  EXPECT_EQ(rows[4], "evil<U+202E>txt.exe") << "a direction override is shown";
  EXPECT_EQ(rows[5], "two<U+000A>lines.txt") << "a line break is shown, on one line";
  const std::optional<ViewNode> odd = rig.find("two<U+000A>lines.txt", A11yRole::TreeItem);
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->bounds.y1 - odd->bounds.y0, 28) << "one row high";

  // A path of about 4,000 bytes: cut in the header, the buttons keep their
  // size.
  rig.open(long_path);
  EXPECT_EQ(rig.shown_text(), "deep\n");
  const std::optional<ViewNode> header = rig.find(std::string(long_path), A11yRole::Label);
  ASSERT_TRUE(header);
  const std::optional<ViewNode> copy = rig.find("Copy relative file path");
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->bounds.x1 - copy->bounds.x0, 28);
  EXPECT_LE(header->bounds.x1, copy->bounds.x0) << "the path stops before the buttons";

  // 100,000 rows: the end of the list draws, and only the rows in view are
  // built.
  rig.set([](Files& f) {
    f.rows.clear();
    f.rows.reserve(100'000);
    for (std::size_t i = 0; i < 100'000; ++i) {
      Row row;
      row.entry.path = "file-" + std::to_string(i) + ".txt";
      row.entry.name = row.entry.path.native();
      row.label = row.entry.name;
      row.paths.push_back(row.entry.path);
      f.rows.push_back(std::move(row));
    }
    f.tree_scroll.request_scroll_to_item(99'999, fendrel::ItemScrollAlignment::Nearest);
  });
  rows = page_view_rows(rig);
  EXPECT_LT(rows.size(), 40u) << "only the visible rows";
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back(), "file-99999.txt");
  rig.keys("escape");
  EXPECT_TRUE(rig.find("file-99999.txt", A11yRole::TreeItem)) << "the window answers";
}

}  // namespace
}  // namespace desktop::files::test
