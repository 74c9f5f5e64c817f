// The Files page's making and release, and its answers about unsaved work
// and an agent undo's reservation, on real project folders.
#include "desktop/files/files.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "desktop/files/syntax.h"
#include "files_fixture.h"
#include "fendrel/testing/keystrokes.h"
#include "fendrel_component/highlighter/registry.h"

namespace desktop::files::test {
namespace {

TEST(FilesPage, ANewPageStartsItsFirstListingAndIndexAtOnce) {
  FilesHarness h({"a.txt=one\n", "src/"}, false);
  // The harness would run the work to its end if it made the page itself. make_page only starts
  // it, so the block below sees the listing and the index build still under way.
  h.make_page();
  {
    const Files& f = h.files();
    EXPECT_TRUE(f.documents.empty());
    EXPECT_FALSE(f.editor);
    EXPECT_FALSE(f.active_path);
    EXPECT_EQ(f.search_mode, SearchMode::Closed);
    EXPECT_FLOAT_EQ(f.sidebar_width, 280);
    EXPECT_TRUE(f.sidebar_shown);
    EXPECT_EQ(f.revealed_sidebar, RevealedSidebar::Never);
    EXPECT_EQ(f.tree_generation, 1u) << "the first refresh";
    EXPECT_EQ(f.in_flight, 1u) << "the project folder is being listed";
    EXPECT_TRUE(f.loading.contains(""));
    EXPECT_TRUE(f.indexing);
    ASSERT_TRUE(f.index_files);
    EXPECT_TRUE(f.index_files->empty()) << "searches before the first index find nothing";
    EXPECT_FALSE(f.index_cancel->load());
    EXPECT_FALSE(f.search_cancel->load());
  }
  h.cx.run_until_parked();
  const Files& f = h.files();
  EXPECT_EQ(f.in_flight, 0u);
  EXPECT_FALSE(f.indexing);
  // The tree holds one file and one folder, and the folder adds no entry to the index.
  EXPECT_EQ(f.index_files->size(), 1u);
  // row_labels puts two spaces before a label for each level of depth and a "/" after an expanded
  // row. A bare "src" is therefore a folder at the top level that is still closed.
  EXPECT_EQ(h.row_labels(), (std::vector<std::string>{"src", "a.txt"})) << "folders first, none opened";
  EXPECT_TRUE(f.index_status.starts_with("1 file · ")) << f.index_status;
}

TEST(FilesPage, TheHighlightAdjustmentsRunOnceForTwoPages) {
  FilesHarness h;
  auto& registry = fendrel_component::highlighter::LanguageRegistry::singleton();
  // The harness has already made its page, so this count includes what that page registered. The
  // registry is shared by the whole process, so the number itself means nothing here and is only
  // compared with a later reading.
  const std::uint64_t after_first = registry.generation();
  const auto tsx = registry.language("tsx");
  ASSERT_TRUE(tsx);
  EXPECT_NE(tsx->highlights.view().find(syntax::k_jsx_additions), std::string_view::npos)
      << "the first page registered the JSX rules";
  fendrel::testing::in_window(h.cx, h.window, [&](Window& w, App& app) {
    const Entity<Files> second =
        app.new_entity<Files>([&](PageCx& fcx) { return Files::make(h.root / "other", w, fcx); });
    static_cast<void>(second);
  });
  h.cx.run_until_parked();
  EXPECT_EQ(registry.generation(), after_first) << "a second page registers nothing";
}

// Unsaved work as the window's close guards and the thread delete ask for it.
TEST(FilesPage, UnsavedBuffersFollowTheTextTheUndoAndTheSave) {
  FilesHarness h({"a.txt=abc\n", "b.txt=b\n"});
  EXPECT_FALSE(h.unsaved()) << "no documents";
  h.open("a.txt");
  h.open("b.txt");
  EXPECT_FALSE(h.unsaved()) << "two clean documents";
  // Typing goes to the shown editor, which is that of b.txt as the last file opened, hence
  // documents[1] below.
  h.type("x");
  EXPECT_TRUE(h.unsaved()) << "one typed character";
  // Typing "x" and deleting it restores the saved text. The edited flag must fall back to false
  // with it, so it can't be a mark that any edit sets for good.
  h.edit_shown([](EditorState& e, Window& w, fendrel::Context<EditorState>& ecx) { e.backspace(w, ecx); });
  EXPECT_FALSE(h.read([](const Files& f, const App&) { return f.documents[1].edited; })) << "typed back out";
  EXPECT_FALSE(h.unsaved());

  // The path belongs to no open document, yet the reservation alone must make the page count as
  // unsaved. ASSERT_TRUE leaves only the lambda when it fails, not the test.
  h.run([](Files& f, Window&, PageCx& fcx) { ASSERT_TRUE(f.begin_ai_undo("elsewhere.txt", fcx)); });
  EXPECT_TRUE(h.unsaved()) << "an undo is reserved";
  // files() hands out a reference to the page's own state, so this releases the reservation itself
  // and not that of a copy.
  h.files().ai_undo_path.reset();
  EXPECT_FALSE(h.unsaved());

  // Text that changed without an edit event still counts.
  h.edit_shown([](EditorState& e, Window& w, fendrel::Context<EditorState>& ecx) { e.set_value(std::string_view("changed"), w, ecx); });
  // The flag still says clean while the next line expects unsaved work, so has_unsaved_buffers
  // must not rest on the flag alone.
  EXPECT_FALSE(h.read([](const Files& f, const App&) { return f.documents[1].edited; }));
  EXPECT_TRUE(h.unsaved());
}

TEST(FilesPage, AnUndoReservationIsRefusedWhileAnotherRunsOrTheFileHasUnsavedWork) {
  struct Case {
    const char* why;
    std::function<void(FilesHarness&)> arrange;
    const char* path;
    // Empty where the reservation must succeed, otherwise the exact message of the refusal.
    std::optional<std::string_view> refusal;
  };
  // The doubled separator matters because std::filesystem::path compares by element: "src//a.txt"
  // equals "src/a.txt" as a path but not as a string, so the edited document must still be found.
  const Case cases[] = {
      {"a file with no document", [](FilesHarness&) {}, "b.txt", std::nullopt},
      {"a clean document", [](FilesHarness&) {}, "src/a.txt", std::nullopt},
      {"an edited document", [](FilesHarness& h) { h.type("x"); }, "src/a.txt", k_undo_unsaved},
      {"the same path with a doubled separator", [](FilesHarness& h) { h.type("x"); }, "src//a.txt", k_undo_unsaved},
      {"a document being saved", [](FilesHarness& h) { h.files().documents[0].saving = true; }, "src/a.txt",
       k_undo_unsaved},
      {"another undo running", [](FilesHarness& h) { h.files().ai_undo_path = "b.txt"; }, "src/a.txt",
       k_undo_running},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Each case gets its own page and project, as a reservation or a saving mark left by one would
    // decide the next.
    FilesHarness fresh({"src/a.txt=abc\n", "b.txt=b\n"});
    fresh.open("src/a.txt");
    c.arrange(fresh);
    // Read after arrange, so it holds "b.txt" when another undo is running and nothing in the
    // other cases. A refusal must leave either as it was.
    const std::optional<std::filesystem::path> before = fresh.files().ai_undo_path;
    const base::Result<void> reserved =
        fresh.now([&](Files& f, Window&, PageCx& fcx) { return f.begin_ai_undo(c.path, fcx); });
    if (!c.refusal) {
      EXPECT_TRUE(reserved);
      EXPECT_EQ(fresh.files().ai_undo_path, std::optional<std::filesystem::path>(c.path));
      // In the first case this asks for the very path already reserved, in the second for another
      // one. Both must be refused.
      const base::Result<void> second =
          fresh.now([&](Files& f, Window&, PageCx& fcx) { return f.begin_ai_undo("b.txt", fcx); });
      ASSERT_FALSE(second) << "one undo at a time";
      EXPECT_EQ(second.error().message, k_undo_running);
    } else {
      ASSERT_FALSE(reserved);
      EXPECT_EQ(reserved.error().message, *c.refusal);
      EXPECT_EQ(fresh.files().ai_undo_path, before) << "nothing is reserved";
    }
    fresh.cx.run_until_parked();
  }
}

TEST(FilesPage, DroppingThePageCancelsItsIndexBuildAndSearch) {
  FilesHarness h({"a.txt"}, false);
  h.make_page();
  // These copies share ownership of the flags, so they can still be read once the page that holds
  // them is gone.
  const std::shared_ptr<std::atomic<bool>> index = h.files().index_cancel;
  const std::shared_ptr<std::atomic<bool>> search = h.files().search_cancel;
  EXPECT_FALSE(index->load());
  h.page.reset();
  // Resetting the handle happens outside any update. This empty one gives the application a turn
  // to release the page before the flags are read, as the harness's destructor does.
  h.cx.update([](App&) {});
  h.cx.run_until_parked();
  EXPECT_TRUE(index->load()) << "the build running on its threads stops";
  EXPECT_TRUE(search->load());
}

// Keystrokes of both windows pass the page's interceptor, also once the
// page is gone; the query input's own typing runs a search.
TEST(FilesPage, KeystrokesOfEitherWindowAndOfAGonePageAreLeftAlone) {
  FilesHarness h({"readme.md"});
  const fendrel::AnyWindowHandle other = fendrel::testing::open_view<fendrel::testing::Blank>(
      h.cx, [](fendrel::Context<fendrel::testing::Blank>&) { return fendrel::testing::Blank{}; });
  // type_query edits the input directly, without a keystroke or an open palette. The search it
  // starts has run only after the next line.
  h.type_query("re");
  h.cx.run_until_parked();
  // With one file in the project, the only possible match is entry 0.
  EXPECT_EQ(h.files().file_results, (std::vector<std::size_t>{0})) << "typing in the query searches";
  for (const fendrel::AnyWindowHandle window : {h.window, other})
    fendrel::testing::simulate_keystrokes(fendrel::testing::test_window(h.cx, window), "a down escape");
  h.cx.run_until_parked();
  EXPECT_EQ(h.files().file_results, (std::vector<std::size_t>{0}));
  h.page.reset();
  h.cx.update([](App&) {});
  // Nothing is expected of the page after this. The keys must simply pass through both windows
  // without reaching for the released page.
  for (const fendrel::AnyWindowHandle window : {h.window, other})
    fendrel::testing::simulate_keystrokes(fendrel::testing::test_window(h.cx, window), "a enter");
  h.cx.run_until_parked();
}

}  // namespace
}  // namespace desktop::files::test
