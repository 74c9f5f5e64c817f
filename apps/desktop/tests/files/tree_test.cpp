// The Files page's tree on real folders: lazy listings at most four at a
// time, chains of single folders as one row, ignored folders, expand and
// collapse all, keyboard moves, coalesced rebuilds, the depth limit, the
// refresh and its index line, and project folders that vanish.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/files/files.h"
#include "desktop/files/tree.h"
#include "files_fixture.h"

namespace desktop::files::test {
namespace {

// The row is an index into the rows as they are now, so a toggle moves the rows below it. run()
// returns once the listings have settled; the tests that need to see work under way use now().
void tree_test_toggle(FilesHarness& h, std::size_t row) {
  h.run([&](Files& f, Window&, PageCx& fcx) { f.toggle(f.rows.at(row), fcx); });
}
void tree_test_expand(FilesHarness& h) {
  h.run([](Files& f, Window&, PageCx& fcx) { f.expand(fcx); });
}

// The labels read as follows: two spaces for each level of depth, a "/" at the end of an open
// folder, folders before files. The map of children holds one entry for each folder that was
// listed, the project folder included.
TEST(FilesTree, FoldersAreListedOnlyWhenOpened) {
  FilesHarness h({"src/main.cpp", "src/util/", "README.md"});
  EXPECT_EQ(h.files().children.size(), 1u) << "only the project folder";
  EXPECT_EQ(h.row_labels(), (std::vector<std::string>{"src", "README.md"}));
  tree_test_toggle(h, 0);
  EXPECT_EQ(h.row_labels(), (std::vector<std::string>{"src/", "  util", "  main.cpp", "README.md"}));
  EXPECT_EQ(h.files().selected, std::optional<std::filesystem::path>("src"));
  EXPECT_FALSE(h.files().children.contains("src/util")) << "a closed sub-folder is not listed";
  tree_test_toggle(h, 0);
  EXPECT_EQ(h.row_labels(), (std::vector<std::string>{"src", "README.md"}));
  EXPECT_TRUE(h.files().children.contains("src")) << "the listing stays cached";
}

// Expanding asks for six listings at once. Four run, two wait in the queue, and loading holds both
// kinds, so it has six entries.
TEST(FilesTree, AtMostFourListingsRunAndRowsWaitForTheBatch) {
  FilesHarness h({"d1/x/", "d1/f", "d2/x/", "d2/f", "d3/x/", "d3/f", "d4/x/", "d4/f", "d5/x/", "d5/f", "d6/x/",
                  "d6/f"});
  h.now([](Files& f, Window&, PageCx& fcx) { f.expand(fcx); });
  EXPECT_EQ(h.files().in_flight, 4u);
  EXPECT_EQ(h.files().load_queue.size(), 2u);
  EXPECT_EQ(h.files().loading.size(), 6u);
  // A copy, since the rows are compared after the first listing has landed. The loop below starts
  // with one entry in children, the project folder, and stops at the second.
  const std::vector<Row> before = h.files().rows;
  // One listing lands while others still run: the rows wait for the batch.
  while (h.files().children.size() < 2 && h.cx.dispatcher()->tick()) {
  }
  EXPECT_EQ(h.files().rows, before);
  EXPECT_TRUE(h.files().rows_task) << "a coalesced rebuild is armed";
  EXPECT_EQ(h.files().in_flight, 4u) << "the next queued folder took its place";
  h.cx.run_until_parked();
  EXPECT_FALSE(h.files().rows_task) << "the last listing rebuilt at once";
  EXPECT_FALSE(h.files().expand_all) << "nothing is left to open";
  // Six folders with a sub-folder and a file each: 6 x 3 = 18 rows.
  EXPECT_EQ(h.files().rows.size(), 18u);
}

// Looks at the timer alone, without a listing whose end would rebuild the rows by itself.
TEST(FilesTree, TheArmedRebuildRunsAfterItsBatch) {
  FilesHarness h({"a/x.txt", "b.txt"});
  // Opening and closing the folder leaves its listing in the cache, so the change below needs
  // nothing from the disk.
  tree_test_toggle(h, 0);
  tree_test_toggle(h, 0);
  ASSERT_EQ(h.row_labels(), (std::vector<std::string>{"a", "b.txt"}));
  // Changes the set of open folders behind the page's back and then asks for a rebuild, so the new
  // rows can come only from the timer.
  h.now([](Files& f, Window&, PageCx& fcx) {
    f.expanded.insert("a");
    f.schedule_rows(fcx);
  });
  // One millisecond short of the 16 after which the rebuild runs: 15 leave the old rows, the next
  // one brings the new.
  h.cx.advance_clock(std::chrono::milliseconds(15));
  EXPECT_EQ(h.row_labels(), (std::vector<std::string>{"a", "b.txt"}));
  h.cx.advance_clock(std::chrono::milliseconds(1));
  EXPECT_EQ(h.row_labels(), (std::vector<std::string>{"a/", "  x.txt", "b.txt"}));
  EXPECT_FALSE(h.files().rows_task);
}

// The row stands for three folders. Its entry is the innermost, whose contents are listed below
// it, and paths keeps the whole chain, so that one toggle can take a, a/b and a/b/c out of the
// open set together. If the inner ones stayed in the set, opening a again would show them open.
TEST(FilesTree, AChainOfSingleFoldersIsOneRowThatClosesAsAWhole) {
  FilesHarness h({"a/b/c/file.txt", "z.txt"});
  tree_test_toggle(h, 0);
  EXPECT_EQ(h.row_labels(), (std::vector<std::string>{"a / b / c/", "  file.txt", "z.txt"}))
      << "a lone sub-folder opens by itself, down the chain";
  EXPECT_EQ(h.files().rows[0].paths, (std::vector<std::filesystem::path>{"a", "a/b", "a/b/c"}));
  EXPECT_EQ(h.files().rows[0].entry.path, "a/b/c");
  tree_test_toggle(h, 0);
  EXPECT_EQ(h.row_labels(), (std::vector<std::string>{"a", "z.txt"}));
  EXPECT_TRUE(h.files().expanded.empty());
}

// A folder that .gitignore names may be opened by a click, but not by the two automatic ways: the
// opening of a lone sub-folder and expand all.
TEST(FilesTree, IgnoredFoldersOpenOnlyByHand) {
  FilesHarness h({".gitignore=build/\n", "x/build/out.o", "y/z/keep.txt", "y/build/"});
  tree_test_toggle(h, 0);  // x
  EXPECT_EQ(h.row_labels(), (std::vector<std::string>{"x/", "  build", "y", ".gitignore"}))
      << "the lone ignored folder is neither opened nor joined to the row";
  tree_test_expand(h);
  EXPECT_EQ(h.row_labels(),
            (std::vector<std::string>{"x/", "  build", "y/", "  build", "  z/", "    keep.txt", ".gitignore"}))
      << "expand all skips ignored folders";
  // Row 1 is now x/build. The click opens it although the chain rule and expand all both left it
  // closed.
  tree_test_toggle(h, 1);
  EXPECT_EQ(h.row_labels()[1], "  build/") << "opened by hand";
  EXPECT_EQ(h.row_labels()[2], "    out.o");
}

// Expand-all with every folder listed already has nothing left to open: it
// ends at once, so a folder opened by hand later opens alone.
TEST(FilesTree, AnExpandAllWithNothingToListEndsAtOnce) {
  FilesHarness h({".gitignore=deps/\n", "deps/pkg/lib/x.js", "src/a.c"});
  // Lists src and leaves deps alone, as it is ignored. The second call then finds nothing to list.
  tree_test_expand(h);
  h.run([](Files& f, Window&, PageCx& fcx) { f.expand(fcx); });
  EXPECT_FALSE(h.files().expand_all);
  // Were expand_all still set, the listing of deps would open what it finds. pkg is also the lone
  // sub-folder of deps, and it stays closed all the same.
  tree_test_toggle(h, 0);  // deps, by hand
  EXPECT_EQ(h.row_labels(), (std::vector<std::string>{"deps/", "  pkg", "src/", "  a.c", ".gitignore"}));
}

// p has a sub-folder and a file, so p and q keep rows of their own, while t, u and v hold one
// entry each and share a row. Collapse all empties the open set, nested folders included, and
// leaves the three entries at the top.
TEST(FilesTree, ExpandAllThenCollapseAll) {
  FilesHarness h({"p/q/r.txt", "p/s.txt", "t/u/v/w.txt", "top.txt"});
  tree_test_expand(h);
  EXPECT_EQ(h.row_labels(), (std::vector<std::string>{"p/", "  q/", "    r.txt", "  s.txt", "t / u / v/",
                                                      "  w.txt", "top.txt"}));
  EXPECT_FALSE(h.files().expand_all);
  h.run([](Files& f, Window&, PageCx& fcx) { f.collapse(fcx); });
  EXPECT_EQ(h.row_labels(), (std::vector<std::string>{"p", "t", "top.txt"}));
  EXPECT_TRUE(h.files().expanded.empty());
}

TEST(FilesTree, CollapseAllStopsQueuedListings) {
  FilesHarness h({"d1/s/", "d2/s/", "d3/s/", "d4/s/", "d5/s/", "d6/s/"});
  // Both calls run in one update, before a listing can land, so collapse meets four running
  // listings and two queued ones. It drops the queued ones and leaves the running ones to finish.
  h.now([](Files& f, Window&, PageCx& fcx) {
    f.expand(fcx);
    f.collapse(fcx);
  });
  EXPECT_TRUE(h.files().load_queue.empty());
  EXPECT_EQ(h.files().loading.size(), 4u) << "the running ones still run";
  h.cx.run_until_parked();
  const Files& f = h.files();
  // The project folder and d1 to d4 make five. Each of these four has a lone sub-folder, which
  // would have been opened and listed too had its parent still been open.
  EXPECT_EQ(f.children.size(), 5u) << "the four that ran land in the cache";
  EXPECT_FALSE(f.children.contains("d5"));
  EXPECT_FALSE(f.children.contains("d1/s")) << "they open nothing";
  EXPECT_TRUE(f.expanded.empty());
  EXPECT_EQ(h.row_labels(), (std::vector<std::string>{"d1", "d2", "d3", "d4", "d5", "d6"}));
}

// Rows: a/ (a1, a2), b (b1), c.txt, with a open.
TEST(FilesTree, EveryKeyOfTheTree) {
  struct Case {
    const char* key;
    // An empty value stands for no selection, before the key as well as after it.
    std::optional<const char*> selected;
    std::optional<const char*> after;
    std::vector<std::string> rows;
    const char* why;
  };
  const std::vector<std::string> open_a{"a/", "  a1.txt", "  a2.txt", "b", "c.txt"};
  // A missing selection, or one whose path has no row, counts as row 0. So "down" goes to row 1,
  // a/a1.txt, and "up" stays at row 0 and selects a. Left and right first close or open a folder
  // and move only when there is nothing to close or open: right on the open a steps to a1.txt,
  // left on a2.txt goes up to a.
  const Case cases[] = {
      {"down", std::nullopt, "a/a1.txt", open_a, "with nothing selected, the second row"},
      {"up", std::nullopt, "a", open_a, "with nothing selected, the first row"},
      {"up", "a", "a", open_a, "the first row stays"},
      {"down", "c.txt", "c.txt", open_a, "the last row stays"},
      {"home", "b", "a", open_a, ""},
      {"end", "a", "c.txt", open_a, ""},
      {"left", "a/a2.txt", "a", open_a, "to the parent"},
      {"left", "a", "a", {"a", "b", "c.txt"}, "an open folder closes"},
      {"left", "c.txt", "c.txt", open_a, "a top-level file has no parent"},
      {"right", "b", "b", {"a/", "  a1.txt", "  a2.txt", "b/", "  b1.txt", "c.txt"}, "a closed folder opens"},
      {"right", "a", "a/a1.txt", open_a, "an open folder steps in"},
      {"right", "c.txt", "c.txt", open_a, "a file does nothing"},
      {"enter", "a", "a", {"a", "b", "c.txt"}, "a folder toggles like a click"},
      {"tab", "b", "b", open_a, "other keys do nothing"},
      {"down", "gone/path", "a/a1.txt", open_a, "a selection without a row counts as the first"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + ": " + c.why);
    // A new project for each row, since some keys open or close folders and would change the rows
    // of the next case.
    FilesHarness h({"a/a1.txt", "a/a2.txt", "b/b1.txt", "c.txt"});
    tree_test_toggle(h, 0);
    h.files().selected = c.selected ? std::optional<std::filesystem::path>(*c.selected) : std::nullopt;
    h.run([&](Files& f, Window& w, PageCx& fcx) { f.tree_key(c.key, w, fcx); });
    EXPECT_EQ(h.files().selected, c.after ? std::optional<std::filesystem::path>(*c.after) : std::nullopt);
    EXPECT_EQ(h.row_labels(), c.rows);
    // Moving the selection does not open a document, and enter is pressed only on a folder in this
    // table. Enter on a file follows below.
    EXPECT_FALSE(h.files().active_path);
  }
  FilesHarness h({"a/a1.txt", "c.txt=see\n"});
  h.files().selected = "c.txt";
  h.run([](Files& f, Window& w, PageCx& fcx) { f.tree_key("enter", w, fcx); });
  EXPECT_EQ(h.shown_text(), "see\n") << "enter opens a file";

  FilesHarness empty;
  empty.run([](Files& f, Window& w, PageCx& fcx) { f.tree_key("down", w, fcx); });
  EXPECT_FALSE(empty.files().selected) << "no rows, nothing";
}

// The focus moves when it is on the sidebar or on the page itself, and it goes to the editor if a
// document is open, otherwise to the page. A focus held outside the page is left where it is.
TEST(FilesTree, LeavingTheSidebarGivesTheFocusToTheEditorOrThePage) {
  FilesHarness h({"a.txt=a\n"});
  const fendrel::FocusHandle sidebar = h.files().sidebar_focus;
  const fendrel::FocusId page = h.files().focus_handle.id();
  auto leave = [&] { h.run([](Files& f, Window& w, PageCx& fcx) { f.leave_sidebar(w, fcx); }); };
  h.focus(sidebar);
  leave();
  EXPECT_EQ(h.focused(), std::optional<fendrel::FocusId>(page)) << "no document: the page";
  h.open("a.txt");
  h.focus(sidebar);
  leave();
  EXPECT_EQ(h.focused(), std::optional<fendrel::FocusId>(h.editor_focus()));
  h.focus(h.files().focus_handle);
  leave();
  EXPECT_EQ(h.focused(), std::optional<fendrel::FocusId>(h.editor_focus())) << "from the page too";
  h.focus(*h.outside_focus);
  leave();
  EXPECT_EQ(h.focused(), std::optional<fendrel::FocusId>(h.outside_focus->id())) << "elsewhere: nothing";
}

// A refresh lists the open folders again and closes those that can't be listed. The selection
// stays when its path still exists.
TEST(FilesTree, ARefreshKeepsOpenFoldersThatStillExist) {
  FilesHarness h({"keep/k.txt", "keep/more/", "gone/g.txt"});
  // keep is toggled before gone because it lies lower: opening gone first would push keep from row
  // 1 to row 2.
  tree_test_toggle(h, 1);  // keep
  tree_test_toggle(h, 0);  // gone
  h.files().selected = "keep/k.txt";
  std::filesystem::remove_all(h.root / "gone");
  h.run([](Files& f, Window&, PageCx& fcx) { f.refresh(fcx); });
  const Files& f = h.files();
  EXPECT_TRUE(f.expanded.contains("keep"));
  EXPECT_FALSE(f.expanded.contains("gone"));
  ASSERT_TRUE(f.tree_error);
  EXPECT_EQ(f.tree_error->first.view(), "Couldn't open gone");
  EXPECT_EQ(f.tree_error->second.view(), "No such file or directory") << "cut before the error number";
  EXPECT_EQ(f.selected, std::optional<std::filesystem::path>("keep/k.txt"));
  EXPECT_EQ(h.row_labels(), (std::vector<std::string>{"keep/", "  more", "  k.txt"}));
  // gone left the open set in the first refresh, so this one does not try to list it and has no
  // error to report.
  h.run([](Files& f, Window&, PageCx& fcx) { f.refresh(fcx); });
  EXPECT_FALSE(h.files().tree_error) << "the next refresh clears it";

  // An open folder that became a file shows as a closed file.
  FilesHarness swapped({"was/inner.txt", "z.txt"});
  tree_test_toggle(swapped, 0);
  std::filesystem::remove_all(swapped.root / "was");
  // The path was open as a folder and is now a file. It must lose the open state, or the row would
  // be drawn as a folder with nothing to list.
  swapped.write("was", "now a file\n");
  swapped.run([](Files& f, Window&, PageCx& fcx) { f.refresh(fcx); });
  EXPECT_EQ(swapped.row_labels(), (std::vector<std::string>{"was", "z.txt"}));
}

// An empty path means the project folder itself. Bytes that are not UTF-8 are replaced in the
// title, as a file name may hold any bytes but the text shown may not. The detail loses its "(os
// error 13)" ending, and a text without such an ending stays whole.
TEST(FilesTree, ListingErrorsAndIndexLines) {
  EXPECT_EQ(listing_error_title(""), "Couldn't open this folder");
  EXPECT_EQ(listing_error_title("a/b"), "Couldn't open a/b");
  EXPECT_EQ(listing_error_title("caf\xe9"), "Couldn't open caf\xef\xbf\xbd");
  EXPECT_EQ(listing_error_detail("Permission denied (os error 13)"), "Permission denied");
  EXPECT_EQ(listing_error_detail("This path is outside the project."), "This path is outside the project.");

  struct Case {
    std::size_t files;
    unsigned elapsed_ms;
    std::size_t unreadable;
    bool truncated;
    const char* line;
  };
  // Times below 1,000 ms are shown in milliseconds, longer ones in seconds with one decimal: 1,437
  // ms gives 1.4 s. The unreadable part appears only when its count is not zero, and the note on
  // the limit only when the index was cut.
  const Case cases[] = {
      {1, 12, 0, false, "1 file · 12 ms"},
      {0, 0, 0, false, "0 files · 0 ms"},
      {3, 999, 0, false, "3 files · 999 ms"},
      {3, 1000, 0, false, "3 files · 1.0 s"},
      {12408, 1437, 0, false, "12,408 files · 1.4 s"},
      {5, 3, 2, false, "5 files · 3 ms · 2 unreadable"},
      {250000, 61234, 1204, true, "250,000 files · 61.2 s · 1,204 unreadable · index limited to 250,000 files"},
  };
  for (const Case& c : cases) {
    fs::Index index;
    // The status line uses only the number of files, so default entries will do.
    index.files = std::make_shared<const std::vector<fs::SearchFile>>(c.files);
    index.elapsed_ms = c.elapsed_ms;
    index.unreadable = c.unreadable;
    index.truncated = c.truncated;
    EXPECT_EQ(index_status(index), c.line);
  }
}

// Builds the two shapes of a deep tree: one where each level takes its own row and runs into the
// limit, and one that folds into a single row and doesn't.
TEST(FilesTree, RowsStopAtTheDepthLimit) {
  FilesHarness h;
  std::filesystem::path deep = h.root;
  for (int level = 0; level < 200; ++level) {
    deep /= "d" + std::to_string(level);
    // The file next to the following folder keeps the levels from joining into a chain, so that
    // each one adds to the depth.
    desktop::testing::write_bytes(deep / "f", "");
  }
  h.run([](Files& f, Window&, PageCx& fcx) { f.refresh(fcx); });
  tree_test_expand(h);
  std::size_t deepest = 0;
  for (const Row& row : h.files().rows)
    deepest = std::max(deepest, row.depth);
  EXPECT_EQ(deepest, 128u);
  // Depth 0 holds d0 alone; each of the depths 1 to 128 holds the next folder and a file f. That
  // makes 1 + 256 = 257 rows, and the folder at depth 128 shows but does not open.
  EXPECT_EQ(h.files().rows.size(), 1u + 128u * 2u);

  // Two hundred single folders make one row, however deep.
  FilesHarness chain;
  std::filesystem::path inner = chain.root;
  for (int level = 0; level < 200; ++level)
    inner /= "c" + std::to_string(level);
  std::filesystem::create_directories(inner);
  chain.run([](Files& f, Window&, PageCx& fcx) { f.refresh(fcx); });
  // A single toggle runs down all 200 folders, since each is the lone entry of the one above. The
  // limit is on the depth of rows and not of paths, and this row has depth 0.
  tree_test_toggle(chain, 0);
  ASSERT_EQ(chain.files().rows.size(), 1u);
  EXPECT_TRUE(chain.files().rows[0].label.starts_with("c0 / c1 / c2"));
  EXPECT_TRUE(chain.files().rows[0].label.ends_with("c198 / c199"));
  EXPECT_EQ(chain.files().rows[0].paths.size(), 200u);
}

// The files are written after the project was opened, yet no refresh is needed: wide is listed
// when it is toggled. The folder's own row and 2,000 files make 2,001.
TEST(FilesTree, AWideFolderListsWhole) {
  FilesHarness h({"wide/"});
  for (int i = 0; i < 2000; ++i)
    desktop::testing::write_bytes(h.root / "wide" / ("f" + std::to_string(i)), "");
  tree_test_toggle(h, 0);
  EXPECT_EQ(h.files().rows.size(), 2001u);
}

// With the folder gone, listing, indexing, saving, opening, reloading and expanding are tried in
// turn. They have to report the failure or do nothing, and the edited document must survive them
// with its text.
TEST(FilesTree, AProjectFolderThatVanishesFailsEveryAccessWithItsText) {
  FilesHarness h({"a.txt=a\n", "src/b.txt=b\n"});
  h.open("a.txt");
  h.type("x");
  std::filesystem::remove_all(h.root);
  h.run([](Files& f, Window&, PageCx& fcx) { f.refresh(fcx); });
  {
    const Files& f = h.files();
    ASSERT_TRUE(f.tree_error);
    EXPECT_EQ(f.tree_error->first.view(), "Couldn't open this folder");
    EXPECT_TRUE(f.rows.empty());
    EXPECT_TRUE(f.index_status.starts_with("0 files · ")) << f.index_status;
  }
  h.run([](Files& f, Window&, PageCx& fcx) { f.save_current(fcx); });
  EXPECT_TRUE(h.files().documents[0].save_error) << "the save says why";
  EXPECT_EQ(h.shown_text(), "xa\n") << "and keeps the edits";
  h.open("src/b.txt");
  EXPECT_TRUE(h.files().document_notice);
  h.run([](Files& f, Window& w, PageCx& fcx) { f.reload(w, fcx); });
  // There are no rows left to act on, so both calls must pass without effect.
  h.run([](Files& f, Window&, PageCx& fcx) {
    f.expand(fcx);
    f.collapse(fcx);
  });
  // The failed open of src/b.txt left a notice but no tab.
  EXPECT_EQ(h.tabs(), (std::vector<std::string>{"a.txt"}));

  // Taking away the permissions stops a process only if it is held to them, which the superuser is
  // not, so the rest runs only where they take effect.
  if (!permissions_bind())
    return;
  FilesHarness locked({"a.txt=a\n"});
  std::filesystem::permissions(locked.root, std::filesystem::perms::none);
  locked.run([](Files& f, Window&, PageCx& fcx) { f.refresh(fcx); });
  locked.open("a.txt");
  // Given back before the checks: a failing ASSERT_TRUE leaves the test at once, and the folder
  // would then stay locked and could not be emptied.
  std::filesystem::permissions(locked.root, std::filesystem::perms::owner_all);
  ASSERT_TRUE(locked.files().tree_error);
  EXPECT_EQ(locked.files().tree_error->second.view(), "Permission denied");
  EXPECT_TRUE(locked.files().document_notice);
}

}  // namespace
}  // namespace desktop::files::test
