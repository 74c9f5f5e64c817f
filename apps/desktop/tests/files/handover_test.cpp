// What other parts of the program hand the real Files page and take from it:
// the window's attach of an editor selection to the composer and its file
// commands, and an agent undo of one file as the agent panel runs it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/files/files.h"
#include "files_fixture.h"
#include "shell/root_view_fixture.h"

namespace desktop::files::test {
namespace {

struct FilesHandover : shell::RootViewFixture {
  Files& page() { return page_of(files_page()); }
};

TEST_F(FilesHandover, AnEditorSelectionReachesTheComposerAsAnAttachment) {
  open_with(1, "Files");
  make_panel(0);
  in_desktop([](shell::Desktop& d, Window& w, shell::Desktop::Cx& dcx) { d.set_mode(shell::Mode::Files, w, dcx); });
  open_document("src/lib.rs", "fn a() {}\nfn b() {}\nfn c() {}\n");
  const Entity<Files> shown = files_page();
  fendrel::testing::in_window(*cx, *window, [&](Window& w, App& app) {
    shown.update(app, [&](Files& f, PageCx& fcx) {
      f.open_file_with_focus("src/lib.rs", Selection{{1, 0}, {2, 0}}, false, w, fcx);
      // The document area's attach button emits what the page answers.
      const std::optional<AttachSelection> attached = f.selection_context(fcx.app());
      ASSERT_TRUE(attached);
      EXPECT_EQ(attached->attachment.lines, (std::optional<std::pair<std::uint64_t, std::uint64_t>>(std::pair(2u, 2u))));
      EXPECT_EQ(attached->attachment.content, std::optional<std::string>("fn b() {}\n"));
      fcx.emit(*attached);
    });
  });
  cx->run_until_parked();
  EXPECT_EQ(mode(), shell::Mode::Ai) << "the agent page shows the composer";
  const ai::Ai& agents = page_of(panel());
  ASSERT_EQ(agents.threads[agents.selected].attachments.size(), 1u);
  EXPECT_EQ(agents.threads[agents.selected].attachments[0].path, folders[0] / "src/lib.rs");
}

TEST_F(FilesHandover, TheWindowsCloseCommandAsksAboutUnsavedText) {
  open_with(1, "Files");
  open_document("a.txt", "a\n");
  type_in_document("x");
  focus_root();
  keys("ctrl-w");
  EXPECT_TRUE(page().close_prompt_open) << "the real question shows";
  EXPECT_EQ(page().documents.size(), 1u);
  const bool asked = fendrel::testing::in_window(*cx, *window, [](Window& w, App&) { return w.has_prompt(); });
  EXPECT_TRUE(asked);
}

// The agent panel reserves the page, writes the file back, clears the
// reservation and has the page reload that one file.
void handover_undo(FilesHarness& h, const std::filesystem::path& path, std::string_view restored,
                   std::optional<std::string>& refusal) {
  const base::Result<void> reserved = h.now([&](Files& f, Window&, PageCx& fcx) { return f.begin_ai_undo(path, fcx); });
  if (!reserved) {
    refusal = reserved.error().message;
    return;
  }
  h.write(path, restored);
  h.run([&](Files& f, Window& w, PageCx& fcx) {
    f.ai_undo_path.reset();
    f.reload_changed({path}, w, fcx);
    fcx.notify();
  });
}

TEST(FilesHandoverUndo, AnUndoReloadsACleanTabAndIsRefusedForUnsavedText) {
  FilesHarness h({"clean.txt=agent's text\n", "edited.txt=agent's text\n"});
  h.open("clean.txt");
  h.open("edited.txt");
  h.type("mine: ");
  std::optional<std::string> refusal;
  handover_undo(h, "clean.txt", "the user's text\n", refusal);
  EXPECT_FALSE(refusal);
  EXPECT_EQ(h.text_of(0), "the user's text\n") << "the clean tab shows the undone file";
  EXPECT_FALSE(h.files().ai_undo_path);

  handover_undo(h, "edited.txt", "the user's text\n", refusal);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(*refusal, k_undo_unsaved);
  EXPECT_EQ(h.disk("edited.txt"), "agent's text\n") << "nothing is written";
  EXPECT_EQ(h.text_of(1), "mine: agent's text\n");
}

}  // namespace
}  // namespace desktop::files::test
