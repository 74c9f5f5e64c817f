// The Files page's search palette in windows of the test platform: its key
// table, which acts only while the palette is open and only for keystrokes
// of the page's own window; choosing rows in both modes, with the first match
// of a text row selected; closing by Escape and the backdrop with the focus
// given back; the option buttons and mode tabs; the status line's texts; and
// queries and results out of the ordinary.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/files/palette.h"
#include "fendrel_component/input/input.h"
#include "files/view_rig.h"

namespace desktop::files::test {
namespace {

using fendrel::A11yRole;
using fendrel::px;
using Cx = FilesViewRig::Cx;

// A window of its own with a single-line input that has the focus.
struct PaletteViewOther {
  fendrel::Entity<QueryState> input;

  fendrel::Div render(fendrel::Window&, fendrel::Context<PaletteViewOther>&) {
    return fendrel::div().size(fendrel::testing::size_of(400, 100)).child(fendrel_component::input::Input(input));
  }
};

TEST(FilesPaletteView, ItsKeysActOnlyWhileItIsOpenAndOnlyInThePagesWindow) {
  FilesViewRig rig({"a.txt=a\n", "ab.txt=ab\n", "abc.txt=abc\n"});
  // The name search runs while the palette is still closed. All three names contain an a, so there
  // are rows an arrow could wrongly move through; with an empty list the selection of 0 below
  // would prove nothing.
  rig.set_query("a");
  rig.frame();
  ASSERT_EQ(rig.files().file_results.size(), 3u);
  // Closed: the arrows are the tree's (the page has the focus after a row
  // click, which opened the file) and the palette's selection stays.
  ASSERT_TRUE(rig.press("ab.txt"));
  rig.keys("down");
  EXPECT_EQ(rig.files().palette_selected, 0u);
  EXPECT_EQ(rig.files().selected, std::optional<std::filesystem::path>("abc.txt"));

  rig.open_palette(SearchMode::FileNames);
  EXPECT_EQ(rig.focused(), std::optional(rig.query_focus()));
  // The steps share one palette, so each starts where the last ended and their order matters. From
  // 0, down gives 1; down down reaches 2 and stops there, as there are three rows and no wrap to
  // 0; up gives 1; up up up stops at 0, where wrapping would end on 1. The down arrow or tab with
  // ctrl does nothing, while tab and shift-tab swap the modes.
  const struct {
    const char* keys;
    std::size_t selected;
    SearchMode mode;
  } steps[] = {
      {"down", 1, SearchMode::FileNames},
      {"down down", 2, SearchMode::FileNames},
      {"up", 1, SearchMode::FileNames},
      {"up up up", 0, SearchMode::FileNames},
      {"ctrl-down", 0, SearchMode::FileNames},
      {"ctrl-tab", 0, SearchMode::FileNames},
      {"alt-c", 0, SearchMode::FileNames},
      {"tab", 0, SearchMode::Text},
      {"shift-tab", 0, SearchMode::FileNames},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.keys);
    rig.keys(step.keys);
    EXPECT_EQ(rig.files().palette_selected, step.selected);
    EXPECT_EQ(rig.files().search_mode, step.mode);
    EXPECT_EQ(rig.query(), "a") << "no key reached the query";
  }
  EXPECT_FALSE(rig.files().match_case) << "alt-c belongs to text mode";
  EXPECT_EQ(rig.focused(), std::optional(rig.query_focus()));

  rig.keys("tab");
  for (const char* keys : {"alt-c", "alt-w", "alt-r"})
    rig.keys(keys);
  EXPECT_TRUE(rig.files().match_case);
  EXPECT_TRUE(rig.files().whole_word);
  EXPECT_TRUE(rig.files().use_regex);
  rig.keys("alt-r");
  EXPECT_FALSE(rig.files().use_regex);

  // Another window's keys are its own: its input types them and the page's
  // palette sees nothing.
  std::optional<fendrel::Entity<QueryState>> other_input;
  // The input can only be made once its window exists, as make and focus take the window, so the
  // builder fills other_input from inside and the optional is empty until then. The inner app
  // hides the outer one.
  const fendrel::AnyWindowHandle other = rig.cx.update([&](fendrel::App& app) {
    fendrel::WindowOptions options;
    options.window_bounds = fendrel::WindowBounds::windowed({{}, {px(400), px(100)}});
    return *app.open_window(std::move(options), [&](fendrel::Window& w, fendrel::App& app) {
      other_input = app.new_entity<QueryState>([&](fendrel::Context<QueryState>& qcx) { return QueryState::make(w, qcx); });
      other_input->update(app, [&](QueryState& q, fendrel::Context<QueryState>&) { q.focus(w, app); });
      return fendrel::AnyView(app.new_entity<PaletteViewOther>(
          [&](fendrel::Context<PaletteViewOther>&) { return PaletteViewOther{*other_input}; }));
    });
  });
  rig.cx.run_until_parked();
  fendrel::testing::draw_frame(rig.cx, other, true);
  // Back to file name mode in the page's window first. If the other window's keys leaked, its
  // escape would close the palette and its tab alone would go to text mode, so either would change
  // the mode checked below.
  rig.keys("tab");
  fendrel::testing::simulate_keystrokes(fendrel::testing::test_window(rig.cx, other), "down escape tab x");
  rig.frame();
  EXPECT_EQ(rig.files().search_mode, SearchMode::FileNames) << "escape and tab of the other window";
  EXPECT_EQ(rig.cx.update([&](fendrel::App& app) { return other_input->read(app).text().to_string(); }), "x");
  // The same key in the page's own window does close it, so the keys above failed to act because
  // of their window and not because the palette was stuck.
  rig.keys("escape");
  EXPECT_EQ(rig.files().search_mode, SearchMode::Closed);
  EXPECT_EQ(rig.focused(), std::optional(rig.editor_focus())) << "the row click opened a file: its editor";
  rig.keys("down");
  EXPECT_EQ(rig.files().search_mode, SearchMode::Closed) << "closed, the palette takes no key";
}

TEST(FilesPaletteView, ChoosingARowOpensItsFileAndATextRowSelectsItsLinesFirstMatch) {
  // The word foo stands on three lines but four times, since one line has it twice. The status
  // counts matching lines, hence 3 results; the rows add one header for each file, which gives 5.
  FilesViewRig rig({"notes.txt=one\nfoo bar foo\nfoo\n", "other/more.txt=xfoo\n"});
  rig.set_query("foo");
  rig.open_palette(SearchMode::Text);
  // A text search starts only after this wait, and the test clock moves only when told to. Without
  // this step no rows would exist yet.
  rig.cx.advance_clock(k_text_search_wait);
  rig.frame();
  EXPECT_TRUE(rig.find("3 results in 2 files", A11yRole::Status));
  ASSERT_EQ(rig.files().text_rows.size(), 5u) << "two header rows and three lines";
  // The first line row: "foo bar foo", its first foo.
  rig.keys("down enter");
  EXPECT_EQ(rig.files().search_mode, SearchMode::Closed);
  EXPECT_EQ(rig.files().active_path, std::optional<std::filesystem::path>("notes.txt"));
  // The first line and its line feed take offsets 0 to 3, so the first foo is 4 to 7. The second
  // one on that line would be 12 to 15.
  EXPECT_EQ(rig.shown_selection(), (std::pair<std::size_t, std::size_t>(4, 7)));
  EXPECT_EQ(rig.focused(), std::optional(rig.editor_focus())) << "the opened file has the keys";
  EXPECT_EQ(rig.files().palette_selected, 1u);

  // A header row, clicked: its file at its first match.
  rig.open_palette(SearchMode::Text);
  rig.cx.advance_clock(k_text_search_wait);
  ASSERT_TRUE(rig.press("other/more.txt"));
  EXPECT_EQ(rig.files().active_path, std::optional<std::filesystem::path>("other/more.txt"));
  EXPECT_EQ(rig.shown_selection(), (std::pair<std::size_t, std::size_t>(1, 4)));

  // File names: Enter on an empty list keeps the palette open.
  rig.set_query("zzz");
  rig.open_palette(SearchMode::FileNames);
  rig.keys("down enter");
  EXPECT_EQ(rig.files().search_mode, SearchMode::FileNames);
  rig.set_query("note");
  rig.frame();
  rig.keys("enter");
  EXPECT_EQ(rig.files().search_mode, SearchMode::Closed);
  EXPECT_EQ(rig.files().active_path, std::optional<std::filesystem::path>("notes.txt"));

  // A result whose file went since the search: opening it shows why.
  rig.write("gone.txt", "soon\n");
  // The order matters: the refresh puts gone.txt in the index and the search lists it, and only
  // then is it removed, with no second refresh. So the row is still there to choose while the read
  // behind it fails.
  rig.act([](Files& f, fendrel::Window&, Cx& c) { f.refresh(c); });
  rig.set_query("gone");
  rig.open_palette(SearchMode::FileNames);
  ASSERT_EQ(rig.files().file_results.size(), 1u);
  std::filesystem::remove(rig.root / "gone.txt");
  rig.keys("enter");
  EXPECT_FALSE(rig.files().editor);
  ASSERT_TRUE(rig.files().document_notice);
  EXPECT_TRUE(rig.find(*rig.files().document_notice, A11yRole::Status)) << "the read's reason shows as the notice";
}

TEST(FilesPaletteView, EscapeAndTheBackdropCloseItAndTheFocusGoesBack) {
  FilesViewRig rig({"a.txt=a\n"});
  rig.open_palette(SearchMode::FileNames);
  rig.keys("escape");
  EXPECT_EQ(rig.focused(), std::optional(rig.files().focus_handle.id()));

  rig.open("a.txt");
  rig.open_palette(SearchMode::FileNames);
  // The status line is used as a spot known to lie inside the panel. It has this text because the
  // query is still empty.
  const std::optional<ViewNode> status = rig.find("Type to find a file by name or path.", A11yRole::Status);
  ASSERT_TRUE(status);
  rig.click(FilesViewRig::middle(*status));
  EXPECT_EQ(rig.files().search_mode, SearchMode::FileNames) << "a click inside the panel keeps it";
  // This fixed point has to be inside the window but outside the panel. If the panel's size or
  // place changes so that it covers the point, choose another one.
  rig.click({px(500), px(630)});
  EXPECT_EQ(rig.files().search_mode, SearchMode::Closed) << "the dimmed area closes it";
  EXPECT_EQ(rig.focused(), std::optional(rig.editor_focus()));
  EXPECT_FALSE(rig.find("Type to find a file by name or path.", A11yRole::Status)) << "gone in the next frame";

  // The window's close-all.
  rig.open_palette(SearchMode::Text);
  rig.act([](Files& f, fendrel::Window& w, Cx& c) { f.dismiss_palette(w, c); });
  EXPECT_EQ(rig.files().search_mode, SearchMode::Closed);
  EXPECT_EQ(rig.focused(), std::optional(rig.editor_focus()));
}

TEST(FilesPaletteView, TheOptionButtonsAndTheModeTabsSearchAgain) {
  FilesViewRig rig({"a.txt=Foo\n", "b.txt=foo\n"});
  // The query is in neither file name, so file name mode finds 0 files, while both contents match
  // when case is ignored. With match case on, a.txt's Foo drops out and 1 result in 1 file
  // remains.
  rig.set_query("foo");
  rig.open_palette(SearchMode::FileNames);
  EXPECT_FALSE(rig.find("Match case · Alt+C")) << "options only in text mode";
  EXPECT_TRUE(rig.find("0 files", A11yRole::Status));
  ASSERT_TRUE(rig.press("Text", A11yRole::Button));
  EXPECT_EQ(rig.files().search_mode, SearchMode::Text);
  rig.cx.advance_clock(k_text_search_wait);
  EXPECT_TRUE(rig.find("2 results in 2 files", A11yRole::Status));
  ASSERT_TRUE(rig.press("Match case · Alt+C"));
  EXPECT_TRUE(rig.files().match_case);
  EXPECT_EQ(rig.focused(), std::optional(rig.query_focus())) << "the query keeps the keys";
  rig.cx.advance_clock(k_text_search_wait);
  EXPECT_TRUE(rig.find("1 result in 1 file", A11yRole::Status));
  ASSERT_TRUE(rig.press("Whole word · Alt+W"));
  ASSERT_TRUE(rig.press("Regular expression · Alt+R"));
  EXPECT_TRUE(rig.files().whole_word);
  EXPECT_TRUE(rig.files().use_regex);
  ASSERT_TRUE(rig.press("Files", A11yRole::Button));
  EXPECT_EQ(rig.files().search_mode, SearchMode::FileNames);
  EXPECT_EQ(rig.query(), "foo") << "the query stays";
}

TEST(FilesPaletteView, TheStatusLineSaysWhatTheResultsAre) {
  FilesViewRig rig({"a.txt"});
  struct StatusCase {
    const char* why;
    SearchMode mode;
    const char* query;
    std::size_t files;
    std::size_t hits;
    bool truncated;
    std::optional<std::string> error;
    bool searching;
    PaletteStatus status;
  };
  // Some cases set two things at once to fix which one wins: a blank query hides an error, and an
  // error hides that a search is running. Two spaces count as blank. In file name mode 100 rows
  // bring the best 100 note with the truncated flag off, while the cut text search has the flag
  // on.
  const StatusCase cases[] = {
      {"no query", SearchMode::FileNames, "  ", 0, 0, false, std::nullopt, false,
       {"Type to find a file by name or path.", false}},
      {"no query in text", SearchMode::Text, "", 0, 0, false, "ignored", false,
       {"Type to search file contents. Files ignored by .gitignore are skipped.", false}},
      {"an error", SearchMode::Text, "(", 0, 0, false, "Invalid regular expression: missing )", true,
       {"Invalid regular expression: missing )", true}},
      {"a name search's error is not shown", SearchMode::FileNames, "a", 1, 0, false, "x", false, {"1 file", false}},
      {"searching", SearchMode::FileNames, "a", 0, 0, false, std::nullopt, true, {"Searching…", false}},
      {"one hit", SearchMode::Text, "a", 1, 1, false, std::nullopt, false, {"1 result in 1 file", false}},
      {"cut at the limit", SearchMode::Text, "a", 40, 5000, true, std::nullopt, false,
       {"5,000 results in 40 files · showing the first 5,000", false}},
      {"the best hundred", SearchMode::FileNames, "a", 100, 0, false, std::nullopt, false,
       {"100 files · best 100", false}},
      {"two", SearchMode::FileNames, "a", 2, 0, false, std::nullopt, false, {"2 files", false}},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.why);
    // The query comes before the fields, because a change of query starts a search that writes
    // these same fields. In the other order it would overwrite the values of the case.
    rig.set_query(c.query);
    rig.set([&](Files& f) {
      f.search_mode = c.mode;
      // Only the number of results counts here, so every entry is position 0, the one file the rig
      // has. The list of the other mode is emptied, so nothing stays from the case before.
      f.file_results.assign(c.mode == SearchMode::FileNames ? c.files : 0, 0);
      f.text_files.assign(c.mode == SearchMode::Text ? c.files : 0, fs::TextFile{});
      f.text_hits = c.hits;
      f.text_truncated = c.truncated;
      f.search_error = c.error;
      f.searching = c.searching;
    });
    EXPECT_EQ(rig.read([](const Files& f, const fendrel::App& app) { return palette_status(f, app); }), c.status);
    EXPECT_TRUE(rig.find(c.status.text, A11yRole::Status, false)) << "the line shows it";
  }
}

TEST(FilesPaletteView, LongAndControlQueriesDrawAndLeaveThePaletteWorking) {
  FilesViewRig rig({"a.txt=a\n"});
  // A \x escape takes in every hex digit after it, so a letter from a to f placed right behind one
  // would change the character. Here a backslash, a bracket or the closing quote ends each.
  for (const std::string& query : {std::string(10'000, 'q'), std::string("a\x01\x02\tb\x1b[31m\x7f")}) {
    rig.set_query(query);
    rig.open_palette(SearchMode::FileNames);
    EXPECT_TRUE(rig.find("0 files", A11yRole::Status));
    rig.keys("tab");
    rig.cx.advance_clock(k_text_search_wait);
    EXPECT_TRUE(rig.find("0 results in 0 files", A11yRole::Status));
    rig.keys("escape");
    EXPECT_EQ(rig.files().search_mode, SearchMode::Closed);
  }
}

}  // namespace
}  // namespace desktop::files::test
