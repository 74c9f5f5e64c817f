// Saving, closing and reloading documents on real files: line endings kept,
// text typed during a save, outside changes and read-only files refused,
// the close question and the tab that takes a closed one's place, and
// reloads that touch only text the user has not changed.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/files/files.h"
#include "files_fixture.h"

namespace desktop::files::test {
namespace {

// The harness's run also lets the work it started finish, so when this returns the save has ended,
// written or refused. A test that has to look in during a save calls save_current through now
// instead.
void save_test_save(FilesHarness& h) {
  h.run([](Files& f, Window&, PageCx& fcx) { f.save_current(fcx); });
}
void save_test_close(FilesHarness& h, const std::filesystem::path& path) {
  h.run([&](Files& f, Window& w, PageCx& fcx) { f.close_document(path, w, fcx); });
}
// The reference points into the page's documents, so take it again after anything that opens or
// closes a tab. The at call throws when there is no such tab.
const Document& save_test_tab(FilesHarness& h, std::size_t index = 0) { return h.files().documents.at(index); }

TEST(FilesSave, TheSavedFileKeepsItsLineEndings) {
  struct Case {
    // The editor shows each CR LF pair as a line feed and the save puts the pair back. Typing goes
    // in at the start of a file just opened, so x and a line feed typed before a\r\nb\r\n are
    // written as x\r\na\r\nb\r\n.
    const char* disk;
    const char* typed;
    const char* written;
    const char* why;
  };
  const Case cases[] = {
      {"a\r\nb\r\n", "x\n", "x\r\na\r\nb\r\n", "CR LF pairs for every line feed"},
      {"a\rb\r\nc\r\n", "x", "xa\rb\r\nc\r\n", "a lone carriage return kept in a CR LF file"},
      {"a\rb\nc\n", "x", "xa\rb\nc\n", "a lone carriage return kept in a LF file"},
      {"no line break", "x", "xno line break", "a file without line breaks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FilesHarness h;
    h.write("f.txt", c.disk);
    h.open("f.txt");
    h.type(c.typed);
    save_test_save(h);
    EXPECT_EQ(h.disk("f.txt"), c.written);
    const Document& d = save_test_tab(h);
    // Two texts are kept because they differ in CR LF files: after the first case disk_text is
    // x\r\na\r\nb\r\n and saved_text is x\na\nb\n. Comparing the editor with the first would make
    // every such file look edited.
    EXPECT_EQ(d.disk_text.view(), c.written) << "the text on disk is what the next save expects";
    EXPECT_EQ(d.saved_text.view(), h.shown_text()) << "the editor's text is the clean one";
    EXPECT_FALSE(d.edited);
    EXPECT_FALSE(d.saving);
    EXPECT_FALSE(d.save_error);
  }
}

TEST(FilesSave, TextTypedDuringASaveKeepsTheTabEditedForTheNextSave) {
  FilesHarness h({"f.txt=abc\n"});
  h.open("f.txt");
  h.type("1");
  // The harness's now does not wait for the write, which leaves the save running for the checks
  // and the typing that follow.
  h.now([](Files& f, Window&, PageCx& fcx) { f.save_current(fcx); });
  EXPECT_TRUE(save_test_tab(h).saving);
  EXPECT_FALSE(save_test_tab(h).save_error);
  h.now([](Files& f, Window&, PageCx& fcx) { f.save_current(fcx); });  // a second save while one runs does nothing
  h.type("2");
  h.cx.run_until_parked();
  EXPECT_EQ(h.disk("f.txt"), "1abc\n") << "the text taken when the save started";
  EXPECT_TRUE(save_test_tab(h).edited);
  EXPECT_FALSE(save_test_tab(h).saving);
  EXPECT_TRUE(h.unsaved());
  // This save is accepted only because the first one also moved disk_text on to 1abc; against the
  // old abc the file would look changed by another program.
  save_test_save(h);
  EXPECT_EQ(h.disk("f.txt"), "12abc\n");
  EXPECT_FALSE(save_test_tab(h).edited);
  EXPECT_FALSE(h.unsaved());
}

TEST(FilesSave, SavesThatCannotWriteKeepTheEditsAndTheDisk) {
  struct Case {
    const char* why;
    std::function<void(FilesHarness&)> meanwhile;
    std::optional<std::string> error;
    const char* disk_after;
  };
  // By default permissions replaces all mode bits, so the second case leaves the owner the right
  // to read and nothing else; the test can still read the file to compare it.
  const Case cases[] = {
      {"another program changed the file", [](FilesHarness& h) { h.write("f.txt", "theirs\n"); },
       "The file changed on disk. Your edits are kept here. Copy them before closing and reopening the file to load "
       "the disk version.",
       "theirs\n"},
      {"the file is read only",
       [](FilesHarness& h) { std::filesystem::permissions(h.root / "f.txt", std::filesystem::perms::owner_read); },
       "This file is read only on disk.", "mine\n"},
      {"the file is gone", [](FilesHarness& h) { std::filesystem::remove(h.root / "f.txt"); },
       "No such file or directory (os error 2)", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FilesHarness h({"f.txt=mine\n"});
    h.open("f.txt");
    h.type("edit ");
    c.meanwhile(h);
    save_test_save(h);
    const Document& d = save_test_tab(h);
    EXPECT_EQ(d.save_error, c.error);
    EXPECT_TRUE(d.edited);
    EXPECT_FALSE(d.saving);
    // The tab's disk_text stays at what it was loaded from, even where the disk now has theirs.
    // Taking over the new text would let the next save overwrite it without a word.
    EXPECT_EQ(d.disk_text.view(), "mine\n");
    EXPECT_EQ(h.shown_text(), "edit mine\n") << "the edits stay";
    if (c.disk_after) {
      EXPECT_EQ(h.disk("f.txt"), c.disk_after) << "the disk stays as it was";
    } else {
      EXPECT_FALSE(std::filesystem::exists(h.root / "f.txt"));
    }
    EXPECT_TRUE(desktop::testing::temporary_files(h.root).empty()) << "no temporary file is left";
  }
}

TEST(FilesSave, NothingIsSavedWhileAnUndoReservesTheFileOrWithoutEdits) {
  FilesHarness h({"f.txt=abc\n"});
  h.open("f.txt");
  h.run([](Files& f, Window&, PageCx& fcx) { ASSERT_TRUE(f.begin_ai_undo("f.txt", fcx)); });
  h.type("x");
  save_test_save(h);
  EXPECT_EQ(h.disk("f.txt"), "abc\n") << "the agent panel is writing this file";
  EXPECT_FALSE(save_test_tab(h).saving);
  h.files().ai_undo_path.reset();

  FilesHarness quiet({"f.txt=abc\n"});
  quiet.open("f.txt");
  // Unlike typing, set_value changes the text without marking the tab. The save goes by the mark,
  // while the close question tested below also notices a text that differs.
  quiet.edit_shown([](EditorState& e, Window& w, fendrel::Context<EditorState>& ecx) { e.set_value(std::string_view("other"), w, ecx); });
  save_test_save(quiet);
  EXPECT_EQ(quiet.disk("f.txt"), "abc\n") << "a tab not marked edited is not saved";
}

// ---------------------------------------------------------------------------
// Closing

TEST(FilesClose, TheQuestionBeforeEditsAreThrownAway) {
  struct Case {
    const char* why;
    std::function<void(FilesHarness&)> arrange;
    bool asks;
    // Position among the prompt's buttons: 0 is Keep editing, 1 is Discard changes. It may be
    // empty only where asks is false, as the loop otherwise reads it without a check.
    std::optional<std::size_t> answer;
    bool kept;
  };
  const Case cases[] = {
      {"a clean tab", [](FilesHarness&) {}, false, std::nullopt, false},
      {"an edited tab kept", [](FilesHarness& h) { h.type("x"); }, true, 0, true},
      {"an edited tab discarded", [](FilesHarness& h) { h.type("x"); }, true, 1, false},
      // The text differs though no edit marked the tab: it asks too.
      {"an unmarked change discarded",
       [](FilesHarness& h) {
         h.edit_shown([](EditorState& e, Window& w, fendrel::Context<EditorState>& ecx) { e.set_value(std::string_view("zz"), w, ecx); });
       },
       true, 1, false},
      {"an unmarked change kept",
       [](FilesHarness& h) {
         h.edit_shown([](EditorState& e, Window& w, fendrel::Context<EditorState>& ecx) { e.set_value(std::string_view("zz"), w, ecx); });
       },
       true, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FilesHarness h({"f.txt=abc\n"});
    h.open("f.txt");
    c.arrange(h);
    const std::string before = h.shown_text();
    save_test_close(h, "f.txt");
    EXPECT_EQ(h.prompt().has_value(), c.asks);
    EXPECT_EQ(h.files().close_prompt_open, c.asks);
    if (c.asks) {
      EXPECT_EQ(h.prompt_text(),
                "This file has unsaved changes | Keep editing to save your changes, or discard them and close the "
                "file. | Keep editing | Discard changes");
      EXPECT_EQ(h.tabs().size(), 1u) << "nothing closes while it asks";
      h.answer(*c.answer);
    }
    EXPECT_FALSE(h.files().close_prompt_open);
    EXPECT_FALSE(h.prompt());
    EXPECT_EQ(h.tabs().size(), c.kept ? 1u : 0u);
    if (c.kept) {
      EXPECT_EQ(h.shown_text(), before) << "with its edits";
    }
  }
}

TEST(FilesClose, ASecondRequestWhileTheQuestionShowsIsIgnored) {
  FilesHarness h({"f.txt=abc\n", "g.txt=g\n"});
  h.open("g.txt");
  h.open("f.txt");
  // The tab of f.txt was opened last, so it is the shown one and gets the x, while g.txt stays
  // clean and would close at once if the question did not hold it back.
  h.type("x");
  save_test_close(h, "f.txt");
  const std::optional<fendrel::EntityId> asked = h.prompt();
  ASSERT_TRUE(asked);
  save_test_close(h, "f.txt");
  save_test_close(h, "g.txt");
  EXPECT_EQ(h.prompt(), asked) << "the same question";
  EXPECT_EQ(h.tabs(), (std::vector<std::string>{"g.txt", "f.txt"})) << "the clean tab is not closed meanwhile";
  h.answer(1);
  EXPECT_EQ(h.tabs(), (std::vector<std::string>{"g.txt"}));
  // A save running or an undo of the file keeps the tab without a question.
  h.type("y");
  h.now([](Files& f, Window&, PageCx& fcx) { f.save_current(fcx); });
  // The request comes while the save is still running. The run inside this helper then lets the
  // save end, which leaves the tab clean for the next part, where only the undo can keep it open.
  save_test_close(h, "g.txt");
  EXPECT_FALSE(h.prompt());
  EXPECT_EQ(h.tabs().size(), 1u);
  h.run([](Files& f, Window&, PageCx& fcx) { ASSERT_TRUE(f.begin_ai_undo("g.txt", fcx)); });
  save_test_close(h, "g.txt");
  EXPECT_EQ(h.tabs().size(), 1u);
}

TEST(FilesClose, TheTabThatTakesAClosedOnesPlaceOpens) {
  struct Case {
    const char* active;
    const char* closed;
    std::optional<std::string> shown;
    std::vector<std::string> left;
  };
  // Closing the shown tab shows the one that moves into its position, here c.txt at position 1;
  // the last tab has none behind it, so the one before it is shown. Closing b.txt while a.txt is
  // shown changes nothing but the list.
  const Case cases[] = {
      {"b.txt", "b.txt", "c.txt", {"a.txt", "c.txt"}},
      {"c.txt", "c.txt", "b.txt", {"a.txt", "b.txt"}},
      {"a.txt", "b.txt", "a.txt", {"a.txt", "c.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.closed);
    FilesHarness h({"a.txt=a\n", "b.txt=b\n", "c.txt=c\n"});
    for (const char* path : {"a.txt", "b.txt", "c.txt"})
      h.open(path);
    // A second open of the same path only shows its tab: the order stays a, b, c, as left
    // requires. The generation is read after it, so that only the close can change it.
    h.open(c.active);
    const std::uint64_t generation = h.files().open_generation;
    save_test_close(h, c.closed);
    EXPECT_EQ(h.tabs(), c.left);
    EXPECT_EQ(h.files().active_path, std::optional<std::filesystem::path>(c.shown));
    EXPECT_EQ(h.shown_text(), c.shown->substr(0, 1) + "\n");
    if (std::string(c.active) != c.closed) {
      EXPECT_EQ(h.files().open_generation, generation) << "a tab that was not shown leaves the shown one alone";
    }
  }
}

TEST(FilesClose, ClosingTheOnlyTabGivesThePageTheEditorsFocus) {
  FilesHarness h({"a.txt=a\n"});
  h.run([](Files& f, Window& w, PageCx& fcx) { f.open_change_file("a.txt", std::nullopt, w, fcx); });
  ASSERT_EQ(h.focused(), std::optional<fendrel::FocusId>(h.editor_focus()));
  save_test_close(h, "a.txt");
  EXPECT_TRUE(h.tabs().empty());
  EXPECT_FALSE(h.files().active_path);
  EXPECT_FALSE(h.files().editor);
  EXPECT_EQ(h.focused(), std::optional<fendrel::FocusId>(h.files().focus_handle.id()));

  // Closing another tab while a file is read leaves that read to finish.
  FilesHarness reading({"a.txt=a\n", "b.txt=b\n"});
  reading.open("a.txt");
  // Both calls go in one step, so the read of b.txt has not ended when a.txt closes. The close
  // must neither cancel it nor leave the page without a shown file.
  reading.now([](Files& f, Window& w, PageCx& fcx) {
    f.open_file("b.txt", w, fcx);
    f.close_document("a.txt", w, fcx);
  });
  reading.cx.run_until_parked();
  EXPECT_EQ(reading.tabs(), (std::vector<std::string>{"b.txt"}));
  EXPECT_EQ(reading.shown_text(), "b\n");
}

// ---------------------------------------------------------------------------
// Reloading

TEST(FilesReload, ChangedFilesReloadOnlyCleanTabs) {
  FilesHarness h({"clean.txt=one\n", "edited.txt=two\n", "deleted.txt=three\n", "binary.txt=four\n"});
  for (const char* path : {"clean.txt", "edited.txt", "deleted.txt", "binary.txt"})
    h.open(path);
  // The last file opened was binary.txt, so edited.txt has to be shown again before the typing.
  // Tabs keep the order of opening, which gives positions 0 to 3 below.
  h.run([](Files& f, Window& w, PageCx& fcx) { f.open_file("edited.txt", w, fcx); });
  h.type("mine ");
  h.write("clean.txt", "new\r\ncontent\r\n");
  h.write("edited.txt", "theirs\n");
  std::filesystem::remove(h.root / "deleted.txt");
  // The length is needed: built from the pointer alone the string would end at the zero byte and
  // be empty. That byte is what makes the file count as binary.
  h.write("binary.txt", std::string("\0", 1));
  const std::uint64_t listed = h.files().tree_generation;
  h.run([](Files& f, Window& w, PageCx& fcx) {
    // The path not-open.txt has no tab and must not get one: four remain. Five paths still cause
    // one tree refresh, as the generation goes up by 1.
    f.reload_changed({"clean.txt", "edited.txt", "deleted.txt", "binary.txt", "not-open.txt"}, w, fcx);
  });
  EXPECT_EQ(h.text_of(0), "new\ncontent\n") << "a clean tab takes the new text";
  EXPECT_EQ(save_test_tab(h, 0).line_ending, fs::LineEnding::CrLf) << "and its line ending";
  EXPECT_EQ(save_test_tab(h, 0).disk_text.view(), "new\r\ncontent\r\n");
  EXPECT_FALSE(save_test_tab(h, 0).edited);
  EXPECT_EQ(h.text_of(1), "mine two\n") << "an edited tab keeps its edits";
  EXPECT_EQ(save_test_tab(h, 1).disk_text.view(), "two\n") << "so that its save reports the change";
  EXPECT_EQ(h.text_of(2), "three\n") << "a deleted file's tab stays";
  EXPECT_EQ(h.text_of(3), "four\n") << "a file that turned binary stays";
  EXPECT_EQ(h.files().tree_generation, listed + 1) << "the tree is refreshed";
  EXPECT_EQ(h.tabs().size(), 4u);
}

TEST(FilesReload, AnUnchangedFileKeepsTheEditorAndAChangedOneItsCursor) {
  FilesHarness h({"f.txt=abc\ndef\n"});
  h.open("f.txt");
  h.type("x");
  save_test_save(h);
  // The undo history serves as the trace of a replaced text, since the content would be the same
  // either way. It must not be empty at the start, or the comparison would prove nothing.
  const std::size_t history = h.read([](const Files& f, const App& app) {
    return f.editor->read(app).history().undo_stack().size();
  });
  ASSERT_GT(history, 0u);
  h.run([](Files& f, Window& w, PageCx& fcx) { f.reload_changed({"f.txt"}, w, fcx); });
  EXPECT_EQ(h.read([](const Files& f, const App& app) { return f.editor->read(app).history().undo_stack().size(); }),
            history)
      << "the same text on disk leaves the editor alone";

  // The text before the cursor stays: so does the cursor.
  h.edit_shown([](EditorState& e, Window&, fendrel::Context<EditorState>&) { e.set_cursor_to(2); });
  h.write("f.txt", "xabc\ndef\nmore\n");
  h.run([](Files& f, Window& w, PageCx& fcx) { f.reload_changed({"f.txt"}, w, fcx); });
  EXPECT_EQ(h.shown_text(), "xabc\ndef\nmore\n");
  EXPECT_EQ(h.read([](const Files& f, const App& app) { return f.editor->read(app).selections().primary().head(); }),
            2u);
  // The text after it stays: the cursor keeps its distance from the end.
  h.write("f.txt", "new start\nxabc\ndef\nmore\n");
  h.run([](Files& f, Window& w, PageCx& fcx) { f.reload_changed({"f.txt"}, w, fcx); });
  // The old text has 14 characters and the cursor at 2, so 12 lie behind it. The new one has 24,
  // and 24 - 12 = 12.
  EXPECT_EQ(h.read([](const Files& f, const App& app) { return f.editor->read(app).selections().primary().head(); }),
            12u);
}

TEST(FilesReload, AReloadOpensAShownPathWhoseReadFailed) {
  FilesHarness h({"a.txt=a\n"});
  // The zero byte makes the open fail, so late.txt becomes the shown path with a notice and no
  // tab, which is the state the reload has to get out of.
  h.write("late.txt", std::string("\0", 1));
  h.open("a.txt");
  h.open("late.txt");
  ASSERT_TRUE(h.files().document_notice);
  h.write("late.txt", "readable now\n");
  h.write("a.txt", "A\n");
  h.run([](Files& f, Window& w, PageCx& fcx) { f.reload(w, fcx); });
  EXPECT_EQ(h.tabs(), (std::vector<std::string>{"a.txt", "late.txt"}));
  EXPECT_EQ(h.shown_text(), "readable now\n");
  EXPECT_EQ(h.text_of(0), "A\n") << "the open tabs are reloaded too";
}

}  // namespace
}  // namespace desktop::files::test
