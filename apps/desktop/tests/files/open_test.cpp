// Opening documents on real project folders: the tree revealing the file,
// reads that a newer request overtakes, switching to an open tab, the
// notices of files that cannot be shown, selections, focus and the
// attachment of the editor's selection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/files/files.h"
#include "files_fixture.h"

namespace desktop::files::test {
namespace {

using fendrel_base::input::CursorSelection;

// Reads through `f.editor` without a check, so a document must be showing when this is called. The
// offsets it returns count bytes from the start of the text, not characters: an accented letter
// stored as two bytes moves the later offsets by two.
CursorSelection open_test_selection(FilesHarness& h) {
  return h.read([](const Files& f, const App& app) { return f.editor->read(app).selections().primary(); });
}

// Checks one request at two moments, first with the folder listings and the file read still
// pending, then with everything settled. The second half repeats it with another spelling of the
// path and with a file that needs no folder.
TEST(FilesOpen, AFileTwoFoldersDeepOpensItsFoldersAndIsSelected) {
  FilesHarness h({"a/b/c.txt=deep\n", "a/other.txt", "top.txt=top\n"});
  h.now([](Files& f, Window& w, PageCx& fcx) {
    // Set beforehand so that the false expected below shows that opening a file ends a running
    // expansion of the whole tree.
    f.expand_all = true;
    f.open_file("a/b/c.txt", w, fcx);
  });
  {
    const Files& f = h.files();
    EXPECT_FALSE(f.expand_all);
    EXPECT_TRUE(f.expanded.contains("a/b"));
    EXPECT_TRUE(f.expanded.contains("a"));
    // The request for "a/b" does not wait for the listing of "a" to come back; both are pending
    // before any work has run.
    EXPECT_EQ(f.loading, (PathSet{"a/b", "a"})) << "both folders are asked for";
    EXPECT_EQ(f.selected, std::optional<std::filesystem::path>("a/b/c.txt"));
    EXPECT_TRUE(f.reveal_pending) << "its row is not built yet";
    EXPECT_TRUE(f.loading_file);
    EXPECT_FALSE(f.editor) << "no editor while the file is read";
    EXPECT_EQ(f.active_path, std::optional<std::filesystem::path>("a/b/c.txt"));
  }
  // Lets the pending listings and the read finish. The state checked above exists only before this
  // call.
  h.cx.run_until_parked();
  EXPECT_EQ(h.row_labels(), (std::vector<std::string>{"a/", "  b/", "    c.txt", "  other.txt", "top.txt"}));
  EXPECT_FALSE(h.files().reveal_pending) << "the row was scrolled to";
  EXPECT_EQ(h.shown_text(), "deep\n");
  EXPECT_FALSE(h.files().loading_file);

  // A path written with doubled separators finds the same folders.
  h.run([](Files& f, Window&, PageCx& fcx) { f.collapse(fcx); });
  // The collapse before this makes the request open the folders again. Comparing the whole set
  // also catches a second entry stored under the raw spelling, such as "a//b".
  h.open("a//b/./c.txt");
  EXPECT_EQ(h.files().expanded, (PathSet{"a/b", "a"}));
  EXPECT_EQ(h.row_labels(), (std::vector<std::string>{"a/", "  b/", "    c.txt", "  other.txt", "top.txt"}));
  EXPECT_EQ(h.tabs(), (std::vector<std::string>{"a/b/c.txt"})) << "the open document";

  // Taken before the next request, since `children` would grow if opening "top.txt" listed a
  // further folder.
  const std::size_t listed = h.files().children.size();
  h.open("top.txt");
  EXPECT_EQ(h.files().children.size(), listed) << "a file in the project folder asks for no folder";
  EXPECT_EQ(h.tabs(), (std::vector<std::string>{"a/b/c.txt", "top.txt"})) << "tabs in opening order";
}

TEST(FilesOpen, OfTwoQuickOpensOnlyTheNewerShows) {
  FilesHarness h({"a.txt=a\n", "b.txt=b\n"});
  // Both requests are made in one step, before anything parks, so the second arrives while the
  // first read is still outstanding.
  h.now([](Files& f, Window& w, PageCx& fcx) {
    f.open_file("a.txt", w, fcx);
    f.open_file("b.txt", w, fcx);
  });
  h.cx.run_until_parked();
  EXPECT_EQ(h.tabs(), (std::vector<std::string>{"b.txt"})) << "the older read is dropped without a tab";
  EXPECT_EQ(h.shown_text(), "b\n");
}

TEST(FilesOpen, AnOpenFileIsSwitchedToWithoutReadingAndKeepsItsEdits) {
  FilesHarness h({"a.txt=a\n", "b.txt=b\n"});
  h.open("a.txt");
  // The letter lands before the "a", so the caret of a newly opened file is at the start of its
  // text.
  h.type("x");
  h.open("b.txt");
  // Gives the disk a text different from the tab's. A read on switching back would show this text
  // in place of the edited "xa\n".
  h.write("a.txt", "changed on disk\n");
  h.now([](Files& f, Window& w, PageCx& fcx) {
    // Counted on the edited text "xa\n", the request covers the "a", from offset 1 to offset 2.
    f.open_file_with_focus("a.txt", Selection{{0, 1}, {0, 2}}, false, w, fcx);
  });
  // Shown at once, with no read started.
  EXPECT_FALSE(h.files().loading_file);
  EXPECT_EQ(h.shown_text(), "xa\n");
  EXPECT_EQ(open_test_selection(h).start, 1u) << "the selection is applied";
  EXPECT_EQ(open_test_selection(h).end, 2u);
  // Gives a read that should not exist the time to land before the tabs and the edit mark are
  // checked. The order stays a, b although "a.txt" was activated last.
  h.cx.run_until_parked();
  EXPECT_EQ(h.tabs(), (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_TRUE(h.files().documents[0].edited);
}

// Every file that cannot be shown leaves its reason as the notice, adds no
// tab and still reveals the file in the tree.
TEST(FilesOpen, FilesThatCannotBeShownLeaveTheirNotice) {
  struct Case {
    const char* path;
    const char* notice;
  };
  const Case cases[] = {
      {"bin/blob.dat", "Binary file. Text preview is unavailable."},
      {"bin/latin1.txt", "This file is not UTF-8 text."},
      {"gone.txt", "No such file or directory (os error 2)"},
      {"../outside.txt", "This path is outside the project."},
      {"swapped", "This is not a regular file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    FilesHarness h({"swapped=was a file\n"});
    // The explicit length keeps the zero byte and what follows it; built from the bare literal,
    // the string would end after "ab" and the file would be plain text.
    h.write("bin/blob.dat", std::string("ab\0cd", 5));
    // The byte 0xE9 starts a three-byte sequence in UTF-8, but a line feed follows it, so the text
    // cannot be decoded.
    h.write("bin/latin1.txt", "caf\xe9\n");
    // The file really exists beside the project folder, so the expected notice must come from
    // where the path leads and not from a failed read.
    h.write("../outside.txt", "outside\n");
    // Listed as a file, then replaced by a folder before it is opened.
    std::filesystem::remove(h.root / "swapped");
    std::filesystem::create_directories(h.root / "swapped");
    h.open(c.path);
    const Files& f = h.files();
    EXPECT_EQ(f.document_notice, std::optional<std::string>(c.notice));
    EXPECT_TRUE(f.documents.empty());
    EXPECT_FALSE(f.editor);
    EXPECT_EQ(f.active_path, std::optional<std::filesystem::path>(c.path)) << "the header still names it";
    EXPECT_EQ(f.selected, std::optional<std::filesystem::path>(c.path));
    EXPECT_FALSE(f.loading_file);
  }
  // An absolute path handed to the change-file entry point meets the same project check as a
  // relative one that climbs out with "..".
  FilesHarness outside;
  outside.run([&](Files& f, Window& w, PageCx& fcx) {
    f.open_change_file(outside.state.root() / "elsewhere.txt", Position{0, 0}, w, fcx);
  });
  EXPECT_EQ(outside.files().document_notice, std::optional<std::string>("This path is outside the project."))
      << "a change file from outside the project";

  FilesHarness h({"bin/blob.dat=x\n"});
  // One zero byte, with its length given because the literal alone would make an empty string.
  h.write("bin/blob.dat", std::string("\0", 1));
  h.open("bin/blob.dat");
  EXPECT_TRUE(h.files().expanded.contains("bin")) << "its folder is opened";
  h.write("bin/blob.dat", "text now\n");
  // The same path is asked for again after its content became text, so an earlier failure must not
  // be remembered for the path.
  h.open("bin/blob.dat");
  EXPECT_FALSE(h.files().document_notice) << "a later request clears it";
}

TEST(FilesOpen, ACrLfFileOpensCleanWithLineFeedsOnly) {
  FilesHarness h({"dos.txt=one\r\ntwo\r\n", "mixed.txt=a\rb\r\nc\n"});
  h.open("dos.txt");
  EXPECT_EQ(h.shown_text(), "one\ntwo\n");
  {
    // The document holds two forms of the text: the bytes as they are on disk and the form with
    // line feeds that the editor shows. The file opens unedited even though the two differ.
    const Document& d = h.files().documents[0];
    EXPECT_EQ(d.line_ending, fs::LineEnding::CrLf);
    EXPECT_EQ(d.disk_text.view(), "one\r\ntwo\r\n");
    EXPECT_EQ(d.saved_text.view(), "one\ntwo\n");
    EXPECT_FALSE(d.edited);
    EXPECT_EQ(d.language, "plaintext");
  }
  EXPECT_FALSE(h.unsaved());
}

// Every CR LF pair reads as LF, whatever the first line break, and a reload
// of the same bytes gives the editor the same text and leaves it clean.
TEST(FilesOpen, MixedLineBreaksReadTheSameOnOpeningAndReloading) {
  struct Case {
    const char* bytes;
    const char* shown;
  };
  // Just the carriage return directly before a line feed is dropped, in a single pass. In the last
  // case "a\r\r\nb" becomes "a\r\nb", and the pair left in the result must not be converted again.
  const Case cases[] = {
      {"a\rb\r\nc\n", "a\rb\nc\n"},  // a lone carriage return stays
      {"a\nb\r\nc\r\n", "a\nb\nc\n"},
      {"a\r\nb\nc", "a\nb\nc"},
      {"a\r\r\nb", "a\r\nb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    FilesHarness h({std::string("opened.txt=") + c.bytes, "reloaded.txt=old\n"});
    h.open("opened.txt");
    EXPECT_EQ(h.shown_text(), c.shown);
    EXPECT_EQ(h.files().documents[0].saved_text.view(), c.shown);
    EXPECT_FALSE(h.files().documents[0].edited);
    // Opened with other content first, so the reload has to replace the text; this document is the
    // second tab, hence index 1 below.
    h.open("reloaded.txt");
    h.write("reloaded.txt", c.bytes);
    h.run([](Files& f, Window& w, PageCx& fcx) { f.reload_changed({"reloaded.txt"}, w, fcx); });
    EXPECT_EQ(h.shown_text(), c.shown) << "reloaded";
    EXPECT_EQ(h.files().documents[1].saved_text.view(), c.shown);
    EXPECT_FALSE(h.unsaved());
  }
}

TEST(FilesOpen, AnEditorShowsLineNumbersAndTheFindPanelAndDoesNotWrap) {
  FilesHarness h({"main.cpp=int main() {}\n"});
  h.open("main.cpp");
  h.read([](const Files& f, const App& app) -> bool {
    const EditorState& e = f.editor->read(app);
    EXPECT_FALSE(e.soft_wrap());
    EXPECT_TRUE(e.searchable());
    // Leaves early because the line number check reads through this result. A fatal gtest
    // assertion cannot be used here, as it returns without a value and this lambda returns a bool.
    if (!e.layout_mode().code_editor()) {
      ADD_FAILURE() << "a code editor's layout";
      return false;
    }
    EXPECT_TRUE(e.layout_mode().code_editor()->line_numbers);
    EXPECT_EQ(f.documents[0].language, "cpp");
    return true;
  });
}

// Positions past the end of the text or of a line are clamped.
TEST(FilesOpen, SelectionRequestsAreClampedToTheText) {
  struct Case {
    Selection request;
    std::size_t start;
    std::size_t end;
    const char* why;
  };
  // "ab\ncdé\nf": lines start at 0, 3 and 8.
  const Case cases[] = {
      {{{1, 1}, {1, 3}}, 4, 7, "inside a line, counted in characters"},
      {{{1, 0}, {1, 99}}, 3, 7, "a character past the line's end stops there"},
      {{{9, 0}, {9, 1}}, 8, 9, "a line past the end selects on the last line"},
      {{{0, 0}, {0, 0}}, 0, 0, "an empty selection is a caret"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FilesHarness h({"t.txt=ab\ncd\xc3\xa9\nf"});
    h.run([&](Files& f, Window& w, PageCx& fcx) { f.open_file_with_focus("t.txt", c.request, false, w, fcx); });
    EXPECT_EQ(open_test_selection(h).start, c.start);
    EXPECT_EQ(open_test_selection(h).end, c.end);
  }
}

TEST(FilesOpen, AChangeFileTakesTheFocusOnceLoadedUnlessTheFocusMoved) {
  FilesHarness h({"src/a.rs=fn a() {}\nfn b() {}\n"});
  h.now([](Files& f, Window& w, PageCx& fcx) { f.open_change_file("src/a.rs", Position{1, 3}, w, fcx); });
  EXPECT_EQ(h.focused(), std::optional<fendrel::FocusId>(h.files().focus_handle.id())) << "the page at once";
  h.cx.run_until_parked();
  EXPECT_EQ(h.focused(), std::optional<fendrel::FocusId>(h.editor_focus())) << "the editor once loaded";
  EXPECT_EQ(open_test_selection(h).start, 13u) << "the cursor at the position";
  EXPECT_EQ(open_test_selection(h).end, 13u);

  FilesHarness moved({"src/a.rs=fn a() {}\n"});
  moved.now([](Files& f, Window& w, PageCx& fcx) { f.open_change_file("src/a.rs", std::nullopt, w, fcx); });
  // The focus moves after the request and before the read is allowed to finish, the interval in
  // which taking it for the editor would interrupt the user.
  moved.focus(*moved.outside_focus);
  moved.cx.run_until_parked();
  EXPECT_EQ(moved.focused(), std::optional<fendrel::FocusId>(moved.outside_focus->id()))
      << "the user's focus elsewhere stays";
  EXPECT_EQ(moved.tabs(), (std::vector<std::string>{"src/a.rs"}));
}

TEST(FilesOpen, OpeningMovesTheFocusOnlyWhenTheEditorHadIt) {
  FilesHarness h({"a.txt=a\n", "b.txt=b\n", "c.txt=c\n"});
  h.open("a.txt");
  h.focus(*h.outside_focus);
  h.open("b.txt");
  EXPECT_EQ(h.focused(), std::optional<fendrel::FocusId>(h.outside_focus->id()));
  // Puts the focus into the editor of "b.txt" by rebuilding a handle from its id. The check after
  // the next open asks for the editor's id again, so it compares with the editor of "c.txt".
  h.focus(fendrel::FocusHandle::for_id(h.editor_focus(), h.cx.update([](App& app) { return app.focus_handles(); }))
              .value());
  h.open("c.txt");
  EXPECT_EQ(h.focused(), std::optional<fendrel::FocusId>(h.editor_focus())) << "the new editor takes it";
}

TEST(FilesOpen, TheSelectionContextAttachesTheSelectionOrTheWholeFile) {
  FilesHarness h({"src/notes.md=l1\nl2\nl3\nl4\nl5\nl6\n"});
  EXPECT_FALSE(h.read([](const Files& f, const App& app) { return f.selection_context(app); })) << "no editor";
  h.open("src/notes.md");
  // A freshly opened file has just a caret, so the attachment names the file and carries neither
  // text nor line numbers.
  const std::optional<AttachSelection> whole =
      h.read([](const Files& f, const App& app) { return f.selection_context(app); });
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->attachment.kind, engine::protocol::AttachmentKind::File);
  EXPECT_EQ(whole->attachment.name, "src/notes.md");
  EXPECT_EQ(whole->attachment.path, h.root / "src/notes.md");
  EXPECT_FALSE(whole->attachment.content);
  EXPECT_FALSE(whole->attachment.lines);

  h.type("x");
  h.run([](Files& f, Window& w, PageCx& fcx) { f.open_file_with_focus("src/notes.md", Selection{{2, 0}, {5, 0}}, false, w, fcx); });
  const std::optional<AttachSelection> lines =
      h.read([](const Files& f, const App& app) { return f.selection_context(app); });
  ASSERT_TRUE(lines);
  EXPECT_EQ(lines->attachment.kind, engine::protocol::AttachmentKind::Selection);
  EXPECT_EQ(lines->attachment.content, std::optional<std::string>("l3\nl4\nl5\n")) << "with the final line feed";
  EXPECT_EQ(lines->attachment.lines, (std::optional<std::pair<std::uint64_t, std::uint64_t>>(std::pair(3u, 5u))));

  // Three characters of the first line now cover "xl1". The file on disk still begins with "l1",
  // so the content has to come from the editor.
  h.run([](Files& f, Window& w, PageCx& fcx) { f.open_file_with_focus("src/notes.md", Selection{{0, 0}, {0, 3}}, false, w, fcx); });
  const std::optional<AttachSelection> edited =
      h.read([](const Files& f, const App& app) { return f.selection_context(app); });
  ASSERT_TRUE(edited);
  EXPECT_EQ(edited->attachment.content, std::optional<std::string>("xl1")) << "unsaved edits included";
  EXPECT_EQ(edited->attachment.lines, (std::optional<std::pair<std::uint64_t, std::uint64_t>>(std::pair(1u, 1u))));
}

TEST(FilesOpen, TheActiveTabIsRevealedNowAndAfterTheNextFrame) {
  FilesHarness h({"a.txt=a\n", "b.txt=b\n", "c.txt=c\n"});
  for (const char* path : {"a.txt", "b.txt", "c.txt"})
    h.open(path);
  // Reads the pending scroll request afresh at each call, so it can be checked again after the
  // request is cleared.
  auto requested = [&] { return h.files().tab_scroll.state()->scroll_to_item; };
  EXPECT_EQ(requested(), (std::optional<std::pair<std::size_t, fendrel::ScrollStrategy>>(
                             std::pair(std::size_t{2}, fendrel::ScrollStrategy::Nearest))))
      << "the new last tab";
  h.open("a.txt");
  EXPECT_EQ(requested()->first, 0u);
  // Clears the request made by opening the tab. One found after the simulated frame must therefore
  // be a second request.
  h.files().tab_scroll.state()->scroll_to_item.reset();
  fendrel::testing::test_window(h.cx, h.window).simulate_request_frame();
  h.cx.run_until_parked();
  ASSERT_TRUE(requested()) << "asked again once the strip laid its tabs out";
  EXPECT_EQ(requested()->first, 0u);
}

TEST(FilesOpen, TwoHundredTabsStayInOpeningOrder) {
  FilesHarness h;
  std::vector<std::string> paths;
  for (int i = 0; i < 200; ++i) {
    // The names run from f199 down to f0 while the contents count up, so sorting the tabs by name
    // would not give the opening order. The entry at index 17 is "f182.txt" and holds "text 17".
    paths.push_back("f" + std::to_string(199 - i) + ".txt");
    h.write(paths.back(), "text " + std::to_string(i) + "\n");
  }
  for (const std::string& path : paths)
    h.open(path);
  EXPECT_EQ(h.tabs(), paths);
  EXPECT_FALSE(h.unsaved());
  h.open(paths[17]);
  EXPECT_EQ(h.shown_text(), "text 17\n") << "switching among many tabs";
  EXPECT_EQ(h.tabs().size(), 200u);
}

TEST(FilesOpen, GroupedDigitsAndSamePaths) {
  struct Grouped {
    std::uint64_t n;
    const char* text;
  };
  // Covers the step from three digits to four, groups that are all zeros, and the largest 64-bit
  // value, whose 20 digits leave a first group of two.
  const Grouped numbers[] = {{0, "0"},        {12, "12"},         {999, "999"},
                             {1000, "1,000"}, {1234567, "1,234,567"}, {1000000, "1,000,000"},
                             {UINT64_MAX, "18,446,744,073,709,551,615"}};
  for (const Grouped& g : numbers)
    EXPECT_EQ(grouped(g.n), g.text) << g.n;

  struct Same {
    const char* a;
    const char* b;
    bool same;
  };
  // Doubled and trailing separators and "." parts do not matter, but ".." is not resolved:
  // "a/../b" differs from "b". The pair "a" and "" guards against taking a path that merely begins
  // with the other for the same one.
  const Same paths[] = {
      {"src/a.rs", "src/a.rs", true},   {"src//a.rs", "src/a.rs", true}, {"src/", "src", true},
      {"src/./a.rs", "src/a.rs", true}, {"src/a.rs", "src/b.rs", false}, {"a", "", false},
      {"", "", true},                   {"a/../b", "b", false},
  };
  for (const Same& p : paths)
    EXPECT_EQ(same_path(p.a, p.b), p.same) << p.a << " vs " << p.b;
}

}  // namespace
}  // namespace desktop::files::test
