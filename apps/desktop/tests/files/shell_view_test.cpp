// The real window with the real Files page in its Files mode, driven by the
// window's own keys: refresh, find file, find text, save and close reach the
// page; the sidebar toggle and the mode switch hand the page what the shell
// keeps in step (the sidebar flag, the focus out of a hidden sidebar, the
// palette closed with the window's others).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/files/files.h"
#include "files_support.h"
#include "shell/root_view_fixture.h"

namespace desktop::files::test {
namespace {

struct FilesShellView : shell::RootViewFixture {
  Files& page() { return page_of(files_page()); }
  std::optional<fendrel::FocusId> focused() {
    return fendrel::testing::in_window(*cx, *window, [](fendrel::Window& w, fendrel::App&) { return w.focused(); });
  }
  fendrel::FocusId query_focus() {
    const fendrel::Entity<QueryState> query = page().search_input;
    return cx->update([&](fendrel::App& app) { return query.read(app).focus_handle().id(); });
  }
  fendrel::FocusId editor_focus() {
    const fendrel::Entity<EditorState> editor = page().editor.value();
    return cx->update([&](fendrel::App& app) { return editor.read(app).focus_handle().id(); });
  }
};

TEST_F(FilesShellView, TheWindowsFileKeysReachTheRealPage) {
  open_with(1, "Files");
  make_tree(folders[0], {"a.txt=one\n", "src/b.txt=two\n"});
  keys("f5");
  EXPECT_EQ(page().index_files->size(), 2u) << "the refresh key listed and indexed the new files";
  ASSERT_EQ(page().rows.size(), 2u);

  keys("ctrl-p");
  EXPECT_EQ(page().search_mode, SearchMode::FileNames);
  EXPECT_EQ(focused(), std::optional(query_focus()));
  keys("b");
  ASSERT_EQ(page().file_results.size(), 1u);
  keys("enter");
  EXPECT_EQ(page().search_mode, SearchMode::Closed);
  EXPECT_EQ(page().active_path, std::optional<std::filesystem::path>("src/b.txt"));
  EXPECT_EQ(focused(), std::optional(editor_focus()));

  keys("ctrl-shift-f");
  EXPECT_EQ(page().search_mode, SearchMode::Text);
  EXPECT_EQ(focused(), std::optional(query_focus()));
  keys("o n e");
  cx->advance_clock(k_text_search_wait);
  frame();
  EXPECT_EQ(page().text_hits, 1u);
  keys("down enter");
  EXPECT_EQ(page().active_path, std::optional<std::filesystem::path>("a.txt"));
  keys("x");
  EXPECT_TRUE(page().documents.at(1).edited);
  keys("ctrl-s");
  EXPECT_EQ(desktop::testing::file_bytes(folders[0] / "a.txt"), "x\n") << "the match was selected: typing replaced it";
  keys("ctrl-w");
  EXPECT_EQ(page().documents.size(), 1u) << "the saved, active document closed";
  EXPECT_EQ(page().active_path, std::optional<std::filesystem::path>("src/b.txt"));

  // The sidebar toggle: the page draws without it and the focus leaves it.
  const fendrel::FocusHandle sidebar = page().sidebar_focus;
  in_desktop([&](shell::Desktop&, fendrel::Window& w, shell::Desktop::Cx&) { w.focus(sidebar); });
  keys("ctrl-b");
  EXPECT_FALSE(page().sidebar_shown);
  EXPECT_EQ(page().shown_sidebar_width(), 0.0f);
  EXPECT_EQ(focused(), std::optional(editor_focus()));
  keys("ctrl-b");
  EXPECT_TRUE(page().sidebar_shown);
  EXPECT_EQ(page().shown_sidebar_width(), 280.0f);

  // Switching modes closes the window's palettes, this one with them.
  keys("ctrl-p");
  EXPECT_EQ(page().search_mode, SearchMode::FileNames);
  keys("ctrl-1");
  EXPECT_EQ(page().search_mode, SearchMode::Closed);
  EXPECT_EQ(mode(), shell::Mode::Ai);
}

}  // namespace
}  // namespace desktop::files::test
