// The Files page's document canvas in a window of the test platform: the
// save, copy-path, close and attach buttons clicked as a user clicks them,
// with the save and close buttons held while a save runs; the tab's edited
// mark and the status line's states; and the messages that stand in for an
// editor.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/view_rig.h"

namespace desktop::files::test {
namespace {

using fendrel::A11yRole;
using fendrel::px;
using Cx = FilesViewRig::Cx;

std::vector<std::string> document_view_tabs(FilesViewRig& rig, bool settle = true) {
  std::vector<std::string> out;
  for (const ViewNode& node : rig.labelled(settle))
    if (node.role == A11yRole::Button && node.bounds.y1 <= 42 && node.bounds.x0 >= 280 &&
        !node.label.starts_with("Close "))
      out.push_back(node.label);
  return out;
}

void document_view_type(FilesViewRig& rig, std::string_view text) {
  fendrel::testing::in_window(rig.cx, *rig.window, [&](fendrel::Window& w, fendrel::App& app) {
    rig.page->read(app).editor.value().update(app, [&](EditorState& e, fendrel::Context<EditorState>& ecx) {
      e.replace_text_in_range(std::nullopt, text, w, ecx);
    });
  });
  rig.frame();
}

// Enter after a line that opens a block indents by the file's own unit: four
// spaces in a Python file indented by four, a tab in a file of tabs, and
// the language's four in a Python file that does not tell.
TEST(FilesDocumentView, NewLinesTakeTheFilesOwnIndentation) {
  struct Case {
    const char* file;
    const char* typed;
    const char* expected;
  };
  const Case cases[] = {
      {"four.py=class A:\n    def g(self):\n        pass\n", "def f():", "def f():\n    class A:"},
      {"two.py=if a:\n  b()\n", "def f():", "def f():\n  if a:"},
      {"tabs.py=if a:\n\tb()\n", "def f():", "def f():\n\tif a:"},
      {"flat.py=x = 1\n", "def f():", "def f():\n    x = 1"},
  };
  std::vector<std::string> tree;
  for (const Case& c : cases)
    tree.emplace_back(c.file);
  FilesViewRig rig(tree);
  for (const Case& c : cases) {
    const std::string name = std::string(c.file).substr(0, std::string(c.file).find('='));
    SCOPED_TRACE(name);
    rig.open(name);
    fendrel::testing::in_window(rig.cx, *rig.window, [&](fendrel::Window& w, fendrel::App& app) {
      w.focus(rig.page->read(app).editor.value().read(app).focus_handle());
    });
    document_view_type(rig, c.typed);
    rig.keys("enter");
    const std::string text = fendrel::testing::in_window(rig.cx, *rig.window, [&](fendrel::Window&, fendrel::App& app) {
      return rig.page->read(app).editor.value().read(app).text().to_string();
    });
    EXPECT_TRUE(text.starts_with(c.expected)) << text;
  }
}

TEST(FilesDocumentView, TheSaveCopyAndCloseButtonsActAndHoldWhileASaveRuns) {
  FilesViewRig rig({"src/a.txt=one\r\ntwo\r\n", "b.txt=b\n"});
  rig.open("b.txt");
  rig.open("src/a.txt");
  EXPECT_EQ(document_view_tabs(rig), (std::vector<std::string>{"b.txt", "a.txt"}));
  EXPECT_TRUE(rig.find("plaintext · UTF-8 · Saved", A11yRole::Status));

  // Nothing to save: the button does nothing.
  ASSERT_TRUE(rig.press("Save file"));
  EXPECT_FALSE(rig.files().documents[1].saving);

  document_view_type(rig, "zero\n");
  EXPECT_EQ(document_view_tabs(rig), (std::vector<std::string>{"b.txt", "• a.txt"}));
  EXPECT_TRUE(rig.find("plaintext · UTF-8 · Unsaved changes", A11yRole::Status));

  // The click starts the save; until it lands both buttons are held.
  ASSERT_TRUE(rig.press("Save file", std::nullopt, false));
  ASSERT_TRUE(rig.files().documents[1].saving);
  EXPECT_TRUE(rig.find("plaintext · UTF-8 · Saving…", A11yRole::Status, false));
  const std::vector<ViewNode> shown = rig.labelled(false);
  std::vector<ViewNode> closes;
  for (const ViewNode& node : shown)
    if (node.label.starts_with("Close ") && node.role == A11yRole::Button)
      closes.push_back(node);
  ASSERT_EQ(closes.size(), 2u);
  rig.click(FilesViewRig::middle(closes[1]), false);
  ASSERT_TRUE(rig.press("Save file", std::nullopt, false));
  rig.cx.run_until_parked();
  EXPECT_FALSE(rig.files().close_prompt_open) << "the close button was held";
  EXPECT_EQ(rig.files().documents.size(), 2u);
  EXPECT_EQ(rig.disk("src/a.txt"), "zero\r\none\r\ntwo\r\n") << "saved once, in the file's own line endings";
  EXPECT_TRUE(rig.find("plaintext · UTF-8 · Saved", A11yRole::Status));
  EXPECT_EQ(document_view_tabs(rig), (std::vector<std::string>{"b.txt", "a.txt"}));

  // The copy button copies the relative path with forward slashes.
  ASSERT_TRUE(rig.press("Copy relative file path"));
  const std::optional<fendrel::ClipboardItem> copied = rig.cx.platform()->read_from_clipboard();
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->text(), std::optional<std::string>("src/a.txt"));

  // A clean tab's close button closes it; the one left shows.
  ASSERT_TRUE(rig.press("Close b.txt", std::nullopt));
  EXPECT_EQ(rig.files().documents.size(), 1u);
  document_view_type(rig, "x");
  ASSERT_TRUE(rig.press("Close a.txt"));
  EXPECT_TRUE(rig.files().close_prompt_open) << "unsaved text is asked about";
  EXPECT_EQ(rig.files().documents.size(), 1u);
  // A tab's own button shows it.
}

TEST(FilesDocumentView, ATabsButtonShowsItsDocumentAndTheHeaderNamesIt) {
  FilesViewRig rig({"one.rs=fn main() {}\n", "two.md=# Two\n"});
  rig.open("one.rs");
  rig.open("two.md");
  EXPECT_TRUE(rig.find("two.md", A11yRole::Label));
  ASSERT_TRUE(rig.press("one.rs", A11yRole::Button));
  EXPECT_EQ(rig.files().active_path, std::optional<std::filesystem::path>("one.rs"));
  EXPECT_EQ(rig.shown_text(), "fn main() {}\n");
  EXPECT_TRUE(rig.find("one.rs", A11yRole::Label));
  EXPECT_TRUE(rig.find("rust · UTF-8 · Saved", A11yRole::Status));
}

// The attach button hands the agent the selected lines with their unsaved
// text, or the whole file when nothing is selected.
TEST(FilesDocumentView, TheAttachButtonHandsOnTheSelectionOrTheFile) {
  FilesViewRig rig({"src/a.txt=one\ntwo\nthree\n"});
  rig.open("src/a.txt");
  std::vector<AttachSelection> handed;
  const fendrel::Subscription watch = rig.cx.update([&](fendrel::App& app) {
    return app.subscribe<AttachSelection>(
        *rig.page, [&](fendrel::Entity<Files>, const AttachSelection& event, fendrel::App&) { handed.push_back(event); });
  });
  const char* attach = "Add to AI: the selected code with its unsaved edits, or this file";
  ASSERT_TRUE(rig.press(attach));
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0].attachment.kind, engine::protocol::AttachmentKind::File);
  EXPECT_EQ(handed[0].attachment.path, rig.root / "src/a.txt");
  EXPECT_EQ(handed[0].attachment.name, "src/a.txt");

  document_view_type(rig, "zero\n");
  fendrel::testing::in_window(rig.cx, *rig.window, [&](fendrel::Window&, fendrel::App& app) {
    rig.page->read(app).editor.value().update(app, [&](EditorState& e, fendrel::Context<EditorState>& ecx) {
      e.set_selected_range({5, 13}, ecx);
    });
  });
  ASSERT_TRUE(rig.press(attach));
  ASSERT_EQ(handed.size(), 2u);
  EXPECT_EQ(handed[1].attachment.kind, engine::protocol::AttachmentKind::Selection);
  EXPECT_EQ(handed[1].attachment.content, std::optional<std::string>("one\ntwo\n"));
  EXPECT_EQ(handed[1].attachment.lines, (std::optional<std::pair<std::uint64_t, std::uint64_t>>(std::pair(2, 3))));
  EXPECT_EQ(rig.disk("src/a.txt"), "one\ntwo\nthree\n") << "handing on saves nothing";

  // A file that cannot be shown has no editor, so nothing to attach.
  rig.write("pic.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  rig.open("pic.png");
  EXPECT_FALSE(rig.find(attach));
}

TEST(FilesDocumentView, MessagesStandInForTheEditor) {
  FilesViewRig rig({"a.txt=a\n"});
  rig.write("pic.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  // Nothing open: the page's name, no buttons, and the keys that help.
  EXPECT_TRUE(rig.find("Files", A11yRole::Label));
  EXPECT_TRUE(rig.find("Open a file to get started", A11yRole::Status));
  EXPECT_FALSE(rig.find("Copy relative file path"));
  EXPECT_FALSE(rig.find("Save file"));
  bool hinted = false;
  for (const ViewNode& node : rig.labelled())
    hinted = hinted || node.label == "Ctrl+P finds a file · Ctrl+Shift+F searches text";
  EXPECT_TRUE(hinted) << "the hint line names both keys";
  rig.cx.update([](fendrel::App& app) { commands::shortcuts::bind({{"find-file", ""}, {"find-text", ""}}, app); });
  hinted = false;
  for (const ViewNode& node : rig.labelled())
    hinted = hinted || node.label.find("finds a file") != std::string::npos;
  EXPECT_FALSE(hinted) << "both unbound: no hint";
  EXPECT_TRUE(rig.find("Open a file to get started", A11yRole::Status));
  rig.cx.update([](fendrel::App& app) { commands::shortcuts::bind({}, app); });

  // A file still being read, then one that cannot be shown.
  rig.act_now([](Files& f, fendrel::Window& w, Cx& c) { f.open_file("pic.png", w, c); });
  EXPECT_TRUE(rig.find("Loading file…", A11yRole::Status, false));
  rig.frame();
  EXPECT_TRUE(rig.find("Binary file. Text preview is unavailable.", A11yRole::Status));
  EXPECT_TRUE(rig.find("Copy relative file path")) << "the path can be copied";
  EXPECT_FALSE(rig.find("Save file")) << "no editor, no save";

  // While an agent's change to the shown file is undone, the editor takes
  // no typing.
  rig.open("a.txt");
  rig.set([](Files& f) { f.ai_undo_path = std::filesystem::path("a.txt"); });
  rig.act([](Files& f, fendrel::Window& w, Cx& c) { f.focus_editor(w, c); });
  rig.keys("q");
  EXPECT_EQ(rig.shown_text(), "a\n");
  rig.set([](Files& f) { f.ai_undo_path.reset(); });
  rig.keys("q");
  EXPECT_EQ(rig.shown_text(), "qa\n");
}

}  // namespace
}  // namespace desktop::files::test
