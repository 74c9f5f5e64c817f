// How text enters an input: typing with the code editor's aids, several
// cursors, the single-line clean-up, validation and mask, compositions,
// pastes, the program's setters and the platform's text-input bridge.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/app/app.h"
#include "fendrel/elements/canvas.h"
#include "fendrel/elements/div.h"
#include "fendrel/platform/clipboard.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/test_text_system.h"
#include "fendrel/testing/test_window.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/text_system/text_system.h"
#include "fendrel/text_system/window_text_system.h"
#include "fendrel/window/window.h"
#include "fendrel_base/input/base/entity_input_handler.h"
#include "fendrel_base/input/base/state.h"
#include "input_harness.h"

namespace fendrel_base::input {
namespace {

using fendrel::App;
using fendrel::Bounds;
using fendrel::ClipboardItem;
using fendrel::Context;
using fendrel::Pixels;
using fendrel::Point;
using fendrel::px;
using fendrel::SharedString;
using fendrel::Utf16Range;
using fendrel::Window;
using input_testing::cursor_selection;
using input_testing::InputHarness;

using Carets = std::vector<std::pair<std::size_t, std::size_t>>;


// The rules of a small language: parentheses, apostrophes and a
// two-character comment opener, with strings and comments shut out of the
// parentheses; its syntax source calls everything after a "#" a comment.
class EntryCommentContext final : public SyntaxContextProvider {
 public:
  // A '#' counts from anywhere earlier in the text, also from an earlier line, since no line break
  // ends the comment here. The text is taken up to the offset, so a '#' that starts right at the
  // offset does not count yet: in "# " offset 0 is code and offset 2 is a comment. String is not
  // among the answers.
  SyntaxContext context_at(const Rope& text, std::size_t offset) override {
    const std::string before = text.text_in(0, offset);
    return before.find('#') != std::string::npos ? SyntaxContext::Comment : SyntaxContext::Code;
  }
};

// Whatever name a language is asked for by, it gets the same configuration and the same kind of
// context provider, so a test may pick any name. A new provider per call costs nothing, as it
// holds no state.
class EntryLanguages final : public LanguageProvider {
 public:
  SharedString language_name(std::string_view name) const override { return SharedString(name); }
  std::shared_ptr<const LanguageConfig> config(std::string_view) const override { return m_config; }
  std::shared_ptr<SyntaxContextProvider> syntax_context_provider(std::string_view) const override {
    return std::make_shared<EntryCommentContext>();
  }

 private:
  // The parentheses are listed twice because the two lists serve different features: brackets feed
  // the questions about indentation and enclosing pairs, auto-closing pairs the typing aids. The
  // third part of a closing pair names the contexts in which it stays open. The comment's closer
  // starts with a space, so it is three bytes long, which the tracked ranges below depend on.
  std::shared_ptr<const LanguageConfig> m_config = std::make_shared<const LanguageConfig>(
      LanguageConfig::default_config()
          .brackets({{SharedString("("), SharedString(")")}})
          .auto_closing_pairs({{SharedString("("), SharedString(")"), {SyntaxContext::String, SyntaxContext::Comment}},
                               {SharedString("'"), SharedString("'"), {}},
                               {SharedString("/*"), SharedString(" */"), {}}}));
};

// A code editor speaking the small language.
class EditorEntry : public ::testing::Test {
 protected:
  // The harness member is complete before this body runs, so the editor already exists when the
  // language provider is registered. The tests type only afterwards.
  EditorEntry() {
    input.cx.update([](App& app) { set_language_provider(std::make_shared<EntryLanguages>(), app); });
  }
  // The text, with the caret at `caret`, and no history.
  void start(std::string_view text, std::size_t caret) {
    // The text goes in first because the caret's offset refers to it. History and events are
    // emptied last, so that steps() and the change count begin at zero even when a test calls
    // start() several times and earlier cases have typed something.
    input.set_text(text);
    input.select({cursor_selection(caret, caret, 0)});
    input.run([](auto& s, Window&, auto&) { s.history().clear(); });
    input.events.clear();
  }
  // Counts undo steps, not edits: letters that join an earlier step leave the number as it was.
  std::size_t steps() { return input.state().history().undo_stack().size(); }

  InputHarness<EditorMode> input;
};

// ---------------------------------------------------------------------------
// Typed text in the code editor

TEST_F(EditorEntry, TypedOpenersCloseByTheNextCharacterQuotesAndContexts) {
  // The two caret columns tell a closed pair from a lone character even where the texts look
  // alike: the caret belongs behind what was typed, in front of the closer that was added.
  struct Case {
    const char* why;
    std::string_view text;
    std::size_t caret;
    std::string_view typed;
    std::string_view after;
    std::size_t caret_after;
  };
  const Case cases[] = {
      {"an empty text closes", "", 0, "(", "()", 1},
      {"before a letter nothing closes", "a", 0, "(", "(a", 1},
      {"before white space", " ", 0, "(", "() ", 1},
      {"before a listed next character", ")", 0, "(", "())", 1},
      {"a quote after a letter stays alone", "a", 1, "'", "a'", 2},
      {"a quote after a digit", "1", 1, "'", "1'", 2},
      {"a quote after a low line", "_", 1, "'", "_'", 2},
      {"a quote after a backslash", "\\", 1, "'", "\\'", 2},
      {"a quote after a space closes", " ", 1, "'", " ''", 2},
      {"a comment shuts the parenthesis out", "# ", 2, "(", "# (", 3},
      {"a two-character opener closes with its whole closer", "/", 1, "*", "/* */", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // A fresh start keeps a pair tracked in one case from influencing the next.
    start(c.text, c.caret);
    input.type(c.typed);
    EXPECT_EQ(input.text(), c.after);
    EXPECT_EQ(input.carets(), (Carets{{c.caret_after, c.caret_after}}));
  }

  // The tracked opener of the two-character pair covers both characters.
  start("/", 1);
  input.type("*");
  const std::vector<AutoClosedPair>& pairs = input.state().layout_mode().auto_closed_pairs().pairs();
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].open, (ByteRange{0, 2}));
  EXPECT_EQ(pairs[0].close, (ByteRange{2, 5}));
}

TEST_F(EditorEntry, ACloserStepsOverTheOneClosingInsertedAndUndoRestoresTheCaret) {
  // The opener and the closer it brings must share one undo step. Were they two, the undo further
  // down would leave a lone "(" instead of the empty text.
  start("", 0);
  input.type("(");
  EXPECT_EQ(steps(), 1u);
  input.type(")");
  EXPECT_EQ(input.text(), "()");
  EXPECT_EQ(input.carets(), (Carets{{2, 2}}));
  EXPECT_EQ(steps(), 1u) << "stepping over records nothing";
  EXPECT_EQ(input.changes(), 1u) << "nor tells anyone";

  // The stepping over left the caret at 2 without a record, so undo goes straight to the insertion
  // of the pair. Redo then returns to the caret of that insertion, 1, and not to the 2 the caret
  // had moved on to.
  input.undo();
  EXPECT_EQ(input.text(), "");
  input.redo();
  EXPECT_EQ(input.text(), "()");
  EXPECT_EQ(input.carets(), (Carets{{1, 1}})) << "redo puts the caret between the two";

  // An escaped closer is inserted; after two backslashes it is stepped over.
  start("\\)", 1);
  input.type(")");
  // The text is a backslash and a closer, with the caret between them. The backslash escapes the
  // place, so the typed closer is a character of its own and two of them stand there.
  EXPECT_EQ(input.text(), "\\))");
  // Two backslashes escape each other, which leaves the place unescaped. The closer stepped over
  // came with the set text and not from an opener typed in this test.
  start("\\\\)", 2);
  input.type(")");
  EXPECT_EQ(input.text(), "\\\\)");
  EXPECT_EQ(input.carets(), (Carets{{3, 3}}));
}

TEST_F(EditorEntry, NoAidWithoutTheSwitchOrForTheProgram) {
  start(")", 0);
  // With no range given the text goes to the caret. The first call turns ")" into "))" with the
  // caret at 1, and the second puts "(" there, giving ")()". Had the opener been closed too, the
  // text would be four characters long.
  input.run([](auto& s, Window& w, auto& cx) { s.replace_text_in_range_silent(std::nullopt, ")", w, cx); });
  EXPECT_EQ(input.text(), "))") << "the program's closer is inserted";
  input.run([](auto& s, Window& w, auto& cx) { s.replace_text_in_range_silent(std::nullopt, "(", w, cx); });
  EXPECT_EQ(input.text(), ")()") << "the program's opener stands alone";

  start("", 0);
  // The switch lives in the code editor part of the layout mode and is read when a character is
  // typed, so flipping it takes effect at the next letter without rebuilding the input.
  input.run([](auto& s, Window&, auto&) { s.layout_mode().code_editor()->auto_close = false; });
  input.type("(");
  EXPECT_EQ(input.text(), "(");
}

// A text area laid out as a code editor closes pairs without asking its
// language for the place: a comment counts as code there, where the code
// editor keeps its parenthesis alone; neither steps over a closer there.
TEST(TextEntry, ATextAreaLaidOutAsCodeCountsEveryPlaceAsCode) {
  InputHarness<TextareaMode> area;
  // The provider has to be registered before the layout mode below is made, because the language
  // object is created from the app.
  area.cx.update([](App& app) { set_language_provider(std::make_shared<EntryLanguages>(), app); });
  area.run([](auto& s, Window&, auto& cx) {
    s.set_layout_mode(LayoutMode::code_editor(EditorLanguage::make(SharedString("small"), cx.app())));
  });
  area.set_text("# ");
  area.select({cursor_selection(2, 2, 0)});
  // The caret stands behind "# ", which the provider calls a comment. The closer appears all the
  // same, since the area does not ask. The closer typed next lands between the two at offset 3,
  // giving "# ())".
  area.type("(");
  EXPECT_EQ(area.text(), "# ()");
  area.type(")");
  EXPECT_EQ(area.text(), "# ())") << "a text area types its closer";

  // The same text, caret and key in a real code editor, as the counterpart: here the provider is
  // asked, and its answer keeps the parenthesis open.
  InputHarness<EditorMode> editor;
  editor.cx.update([](App& app) { set_language_provider(std::make_shared<EntryLanguages>(), app); });
  editor.set_text("# ");
  editor.select({cursor_selection(2, 2, 0)});
  editor.type("(");
  EXPECT_EQ(editor.text(), "# (");
}

// The area keeps the layout mode it was made with, unlike the one in the test above that was given
// a code editor's layout.
TEST(TextEntry, ATextAreaNeverClosesPairs) {
  InputHarness<TextareaMode> input;
  input.type("(");
  input.type(")");
  EXPECT_EQ(input.text(), "()");
  EXPECT_EQ(input.carets(), (Carets{{2, 2}})) << "the closer was typed, not stepped over";
}

// ---------------------------------------------------------------------------
// Several cursors

template <class M>
class SeveralCursors : public ::testing::Test {};
using MultiLineModes = ::testing::Types<TextareaMode, EditorMode>;
// The single-line mode is left out because the texts below rely on line breaks, which such an
// input drops.
TYPED_TEST_SUITE(SeveralCursors, MultiLineModes);

// The inserted text shifts each later cursor by what went in before it. With carets at 1, 3 and 5
// and one byte at each, the new places are 1+1, 3+2 and 5+3, that is 2, 5 and 8. An implementation
// that edits from the front without this shift would write into the wrong lines.
TYPED_TEST(SeveralCursors, TypingGoesToEveryCursorAsOneStepThatLaterTypingJoins) {
  InputHarness<TypeParam> input;
  input.set_text("a\nb\nc");
  input.select({cursor_selection(1, 1, 0), cursor_selection(3, 3, 1), cursor_selection(5, 5, 2)});
  input.type("x");
  EXPECT_EQ(input.text(), "ax\nbx\ncx");
  EXPECT_EQ(input.carets(), (Carets{{2, 2}, {5, 5}, {8, 8}}));
  // Joining has to work for the whole set of cursors at once: six inserted letters still make one
  // step, and a single undo takes them out of all three lines.
  input.type("y");
  EXPECT_EQ(input.text(), "axy\nbxy\ncxy");
  EXPECT_EQ(input.state().history().undo_stack().size(), 1u) << "the second letter joins the first";
  input.undo();
  EXPECT_EQ(input.text(), "a\nb\nc");

  // A cursor with a selection makes the step one of its own.
  input.select({cursor_selection(0, 1, 0), cursor_selection(2, 2, 1)});
  // The selection over "a" is replaced while the bare caret before "b" just inserts, both in the
  // same step. Replacing text is recorded as the kind Other, so it does not merge with plain
  // typing.
  input.type("z");
  EXPECT_EQ(input.text(), "z\nzb\nc");
  EXPECT_EQ(input.state().history().undo_stack().back().kind, EditKind::Other);

  // A range from the platform keeps only the primary cursor.
  input.select({cursor_selection(0, 0, 0), cursor_selection(2, 2, 1), cursor_selection(4, 4, 2)});
  // An explicit range speaks of one place, so it cannot be spread over several cursors. The "!"
  // goes in at unit 1, behind "z", and the remaining caret follows it to 2.
  input.run([](auto& s, Window& w, auto& cx) { s.replace_text_in_range(Utf16Range{1, 1}, "!", w, cx); });
  EXPECT_EQ(input.text(), "z!\nzb\nc");
  EXPECT_EQ(input.carets(), (Carets{{2, 2}}));
}

// ---------------------------------------------------------------------------
// Single-line inputs

TEST(TextEntry, ASingleLineDropsLineBreaksValidatesAndMasks) {
  InputHarness<InputMode> input;
  input.type("a\nb");
  EXPECT_EQ(input.text(), "ab");
  // The carriage return and the line feed are both dropped, so just "c" arrives at the caret
  // behind "ab". This entry skips the typing aids but not the clean-up.
  input.run([](auto& s, Window& w, auto& cx) { s.replace_text_in_range_silent(std::nullopt, "\r\nc", w, cx); });
  EXPECT_EQ(input.text(), "abc") << "the program's text is cleaned alike";

  // Digits only: a letter is refused, with no trace, also into an empty value.
  for (std::string_view held : {"12", ""}) {
    // The empty value is tried as well because refusing an edit there must leave it empty, without
    // a step that would undo nothing.
    SCOPED_TRACE(held);
    InputHarness<InputMode> digits;
    ASSERT_TRUE(digits.cx.with_app([&](App& app) {
      // Setting a pattern can fail, so its result is checked before anything is concluded from the
      // refusal below; without a pattern in place the letter would simply go in.
      return app.update_entity(*digits.input, [](auto& s, auto&) { return s.set_pattern("^[0-9]*$").has_value(); });
    }));
    digits.set_text(held);
    digits.type("a");
    EXPECT_EQ(digits.text(), held);
    EXPECT_TRUE(digits.state().history().undo_stack().empty());
    EXPECT_EQ(digits.changes(), 0u);
  }

  // A number mask rewrites the value; one undo brings the old one back.
  InputHarness<InputMode> number;
  // The mask groups the digits by a comma; the missing second argument leaves it without a setting
  // for the fraction.
  number.run([](auto& s, Window&, auto&) { s.set_mask_pattern(MaskPattern::number(U',', std::nullopt)); });
  number.set_text("123");
  number.select({cursor_selection(3, 3, 0)});
  // The new value is "1234", which the mask rewrites to "1,234". The caret must be moved by the
  // separator too: a plain insertion would leave it at 4, in front of the last digit, while it
  // belongs at 5. Because more than the typed letter changed, the step is of the kind Other and
  // holds the whole rewrite.
  number.type("4");
  EXPECT_EQ(number.text(), "1,234");
  EXPECT_EQ(number.carets(), (Carets{{5, 5}}));
  EXPECT_EQ(number.state().history().undo_stack().back().kind, EditKind::Other);
  number.undo();
  EXPECT_EQ(number.text(), "123");
  // The character takes three bytes in UTF-8 but one once converted. It has to be converted before
  // the grouping, which counts digits: "123" and the five give "1235", then "1,235". That the five
  // comes last also shows that undo put the caret back behind the "3".
  number.type("\xef\xbc\x95");  // a full-width five
  EXPECT_EQ(number.text(), "1,235") << "full-width digits are stored as ASCII";
}

TEST(TextEntry, PatternsSearchUnlessAnchoredAndABadOneIsRefused) {
  InputHarness<InputMode> input;
  // Asks the input for its verdict on a value without editing anything, so the text stays
  // untouched through the whole test.
  auto valid = [&](std::string_view value) {
    return input.cx.with_app([&](App& app) { return app.read_entity(*input.input).is_valid_input(value, app); });
  };
  // Hands the result on, so that a caller can read both success and the message of a failure.
  auto set = [&](std::string_view pattern) {
    return input.cx.with_app(
        [&](App& app) { return app.update_entity(*input.input, [&](auto& s, auto&) { return s.set_pattern(pattern); }); });
  };
  ASSERT_TRUE(set("[0-9]+"));
  EXPECT_TRUE(valid("12a")) << "found somewhere";
  ASSERT_TRUE(set("^[0-9]+$"));
  EXPECT_FALSE(valid("12a"));
  // The pattern in force demands at least one digit, so the empty value would fail it. It is let
  // through nevertheless; otherwise a user could not clear the field.
  EXPECT_TRUE(valid("")) << "the empty value always stands";

  // The parenthesis is never closed, so the expression cannot be built. The new pattern must be
  // built completely before it replaces the old one, or a failure would leave the input without
  // any rule.
  const base::Result<void> bad = set("(12");
  ASSERT_FALSE(bad);
  // A reverse search limited to position 0 is a test for a prefix. The reason after the colon
  // comes from further down and is not compared.
  EXPECT_EQ(bad.error().message.rfind("the input pattern \"(12\" is not valid: ", 0), 0u) << bad.error().message;
  ASSERT_TRUE(input.state().pattern());
  EXPECT_EQ(input.state().pattern()->pattern(), "^[0-9]+$") << "the old pattern stays";

  // The function is added to the pattern and does not replace it: "13" matches the digits-only
  // pattern, so its refusal comes from the function, while "14" passes both.
  input.run([](auto& s, Window&, auto&) {
    s.set_validate([](std::string_view value, App&) { return value != "13"; });
  });
  EXPECT_FALSE(valid("13"));
  EXPECT_TRUE(valid("14"));
}

// ---------------------------------------------------------------------------
// Compositions

template <class M>
class Composition : public ::testing::Test {};
using AllModes = ::testing::Types<InputMode, TextareaMode, EditorMode>;
// The suite runs in all three modes, so a test whose outcome depends on the mode branches on the
// type parameter.
TYPED_TEST_SUITE(Composition, AllModes);

// The order of the arguments differs from the handler's: text and inner selection come first here
// because most calls need no range. Without a range the handler replaces the running composition,
// or the selection if none is running.
template <class M>
void mark(InputHarness<M>& input, std::string_view text, std::optional<Utf16Range> selected = std::nullopt,
          std::optional<Utf16Range> range = std::nullopt) {
  input.run([&](auto& s, Window& w, auto& cx) { s.replace_and_mark_text_in_range(range, text, selected, w, cx); });
}

TYPED_TEST(Composition, IsOneUndoStepWithOneEventAtTheCommit) {
  InputHarness<TypeParam> input;
  input.set_text("x");
  input.select({cursor_selection(1, 1, 0)});
  mark(input, "k");
  // The second call carries the whole composed text again, not just what was added. It replaces
  // the marked "k", so the text becomes "xka" and not "xkka", and the marked bytes run from 1 to
  // 3.
  mark(input, "ka");
  EXPECT_EQ(input.text(), "xka");
  EXPECT_EQ(input.state().marked_range(), (ByteRange{1, 3}));
  EXPECT_EQ(input.changes(), 0u) << "nothing is told before the commit";
  // A commit arrives as ordinary text without a range. While a composition runs it takes the place
  // of the marked text; the events held back until now are told as one.
  input.type("か");
  EXPECT_EQ(input.text(), "xか");
  EXPECT_EQ(input.state().marked_range(), std::nullopt);
  EXPECT_EQ(input.changes(), 1u);
  EXPECT_EQ(input.state().history().undo_stack().size(), 1u);

  // Typing right after the commit starts a step of its own.
  input.type("y");
  EXPECT_EQ(input.state().history().undo_stack().size(), 2u);
  // The first undo removes the "y", the second the whole composition. If typing had joined the
  // composed step, one undo would have taken both away.
  input.undo();
  input.undo();
  EXPECT_EQ(input.text(), "x");
}

TYPED_TEST(Composition, AnEmptyTextCancelsAndASelectionIsReplaced) {
  InputHarness<TypeParam> input;
  input.set_text("abc");
  input.select({cursor_selection(1, 1, 0)});
  mark(input, "k");
  mark(input, "ka");
  // Empty marked text ends the composition and takes "ka" out again. As the text is then what it
  // was at the start, there is nothing left to undo.
  mark(input, "");
  EXPECT_EQ(input.text(), "abc");
  EXPECT_EQ(input.carets(), (Carets{{1, 1}}));
  EXPECT_EQ(input.state().marked_range(), std::nullopt);
  EXPECT_TRUE(input.state().history().undo_stack().empty()) << "a cancelled composition leaves no step";

  // Started over a selection, it replaces it; undo brings the text back.
  input.select({cursor_selection(0, 2, 0)});
  // The selected "ab" goes away with the first marked letter, and the commit turns "z" into "Z".
  // Both belong to one step, so a single undo must restore the selected text along with removing
  // the letter.
  mark(input, "z");
  input.type("Z");
  EXPECT_EQ(input.text(), "Zc");
  input.undo();
  EXPECT_EQ(input.text(), "abc");

  // An empty text with no composition deletes the selection as one step.
  input.select({cursor_selection(1, 3, 0)});
  // With no composition to cancel, the empty text acts on the selection: "bc" is deleted from
  // "abc". The step undone before does not count, because it has left the undo stack.
  mark(input, "");
  EXPECT_EQ(input.text(), "a");
  ASSERT_EQ(input.state().history().undo_stack().size(), 1u);
  EXPECT_EQ(input.state().history().undo_stack().back().kind, EditKind::Other);
}

TYPED_TEST(Composition, KeepsOnlyThePrimaryCursorAndPlacesTheInnerCaret) {
  InputHarness<TypeParam> input;
  input.set_text("abcd");
  // A single line is given no second cursor, so this part is compiled for the multi-line modes
  // alone.
  if constexpr (!std::is_same_v<TypeParam, InputMode>) {
    input.select({cursor_selection(1, 1, 0), cursor_selection(3, 3, 1)});
    // Marking at the primary caret drops the cursor at 3 at once. If it were merely hidden, the
    // commit would type a second "Q" before "d".
    mark(input, "q");
    input.type("Q");
    EXPECT_EQ(input.text(), "aQbcd");
    EXPECT_EQ(input.carets(), (Carets{{2, 2}})) << "the other cursor is gone, also after the commit";
    input.set_text("abcd");
  }
  struct Case {
    const char* why;
    std::optional<Utf16Range> selected;
    Carets caret;
  };
  // Offsets count UTF-16 units of the composed text. The input is emptied before every case, so
  // they are also the places in the whole text. The range 7 to 9 lies beyond the three letters;
  // both its ends are pulled back to 3, which leaves a bare caret.
  const Case cases[] = {
      {"inside: after the first letter", Utf16Range{1, 1}, {{1, 1}}},
      {"a span inside", Utf16Range{1, 3}, {{1, 3}}},
      {"beyond the text: at its end", Utf16Range{7, 9}, {{3, 3}}},
      {"none: at the end", std::nullopt, {{3, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    input.set_text("");
    mark(input, "abc", c.selected);
    EXPECT_EQ(input.carets(), c.caret);
    // The composition is ended here so that the next case does not set its text while one is still
    // running.
    input.run([](auto& s, Window& w, auto& cx) { s.unmark_text(w, cx); });
  }
}

TEST(TextEntry, UnmarkKeepsTheComposedTextAsOneStep) {
  InputHarness<TextareaMode> input;
  // Ending without a composition must stay harmless; an empty step here would make the undo at the
  // end of the test ambiguous.
  input.run([](auto& s, Window& w, auto& cx) { s.unmark_text(w, cx); });
  EXPECT_TRUE(input.state().history().undo_stack().empty()) << "no composition: nothing to end";
  mark(input, "n");
  mark(input, "ni");
  mark(input, "nih");
  // Unlike a commit this brings no new text: the marked letters stay as they are and just lose the
  // mark. Three updates went in, yet undo goes back to the text before the first one and not to
  // "ni".
  input.run([](auto& s, Window& w, auto& cx) { s.unmark_text(w, cx); });
  EXPECT_EQ(input.text(), "nih");
  EXPECT_EQ(input.state().marked_range(), std::nullopt);
  input.undo();
  EXPECT_EQ(input.text(), "") << "one undo removes the whole composition";
}

// ---------------------------------------------------------------------------
// Pastes

TEST(TextEntry, PastedLinesGoOnePerCursorWhenTheCountsMatch) {
  // The pasted text is divided at line feeds, and the pieces are dealt out one per cursor if there
  // are as many of them as cursors. Otherwise each cursor gets the whole text.
  struct Case {
    const char* why;
    std::string_view pasted;
    std::size_t cursors;
    std::string_view after;
  };
  // Cursors at the start of each of the lines "1", "2", "3", "4".
  const Case cases[] = {
      {"as many lines as cursors", "a\nb\nc", 3, "a1\nb2\nc3\n4"},
      {"fewer cursors", "a\nb\nc", 2, "a\nb\nc1\na\nb\nc2\n3\n4"},
      {"more cursors", "a\nb\nc", 4, "a\nb\nc1\na\nb\nc2\na\nb\nc3\na\nb\nc4"},
      {"two lines to three cursors go whole to each", "a\nb", 3, "a\nb1\na\nb2\na\nb3\n4"},
      {"a trailing line feed makes one piece more", "a\nb\nc\n", 3, "a\nb\nc\n1\na\nb\nc\n2\na\nb\nc\n3\n4"},
      {"line feeds after carriage returns stay as pieces", "x\r\ny\r\nz", 3, "x\r1\ny\r2\nz3\n4"},
  };
  // "a\nb\nc\n" makes four pieces, the last of them empty, so three cursors each get all of it.
  // "x\r\ny\r\nz" makes the three pieces "x\r", "y\r" and "z", which match three cursors; the
  // carriage returns stay in the text because the division is at the line feed alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    InputHarness<TextareaMode> input;
    input.set_text("1\n2\n3\n4");
    std::vector<CursorSelection> cursors;
    // Each line is one digit and a line feed, two bytes, so line i starts at 2 * i: 0, 2, 4 and 6.
    for (std::size_t i = 0; i < c.cursors; ++i)
      cursors.push_back(cursor_selection(2 * i, 2 * i, i));
    input.select(cursors);
    input.run([&](auto& s, Window& w, auto& cx) {
      s.insert_clipboard(ClipboardItem::new_string(std::string(c.pasted)), w, cx);
    });
    EXPECT_EQ(input.text(), c.after);
    // However many cursors received text and whichever way it was dealt out, one undo has to take
    // the paste back.
    EXPECT_EQ(input.state().history().undo_stack().size(), 1u);
  }
}

TEST(TextEntry, PasteCleansForOneLineAndIgnoresItemsWithoutText) {
  InputHarness<InputMode> line;
  line.run([](auto& s, Window& w, auto& cx) { s.insert_clipboard(ClipboardItem::new_string("a\r\nb\nc"), w, cx); });
  EXPECT_EQ(line.text(), "abc");

  InputHarness<EditorMode> editor;
  editor.run([](auto& s, Window& w, auto& cx) { s.insert_clipboard(ClipboardItem::new_string("("), w, cx); });
  EXPECT_EQ(editor.text(), "(") << "a paste gets no typing aid";

  InputHarness<TextareaMode> area;
  area.set_text("keep");
  // An item may hold entries without any text among them. Such an item, an item with no entries
  // and one whose text is empty must all leave the value alone and tell nobody, through either way
  // of pasting.
  ClipboardItem image;
  image.entries.emplace_back(fendrel::Image(fendrel::ImageFormat::Png, {1, 2, 3}));
  for (const ClipboardItem& item : {image, ClipboardItem{}, ClipboardItem::new_string("")}) {
    area.run([&](auto& s, Window& w, auto& cx) {
      s.insert_clipboard(item, w, cx);
      s.paste(item, w, cx);
    });
  }
  EXPECT_EQ(area.text(), "keep");
  EXPECT_EQ(area.changes(), 0u);

  // The platform's paste types the text, aids and all.
  InputHarness<EditorMode> typed;
  // The two ways in differ on purpose here: insert_clipboard puts the parenthesis in as it is,
  // while paste sends it down the path of typed text, where the closer is added.
  typed.run([](auto& s, Window& w, auto& cx) { s.paste(ClipboardItem::new_string("("), w, cx); });
  EXPECT_EQ(typed.text(), "()");
}

TEST(TextEntry, TextThatIsNotUtf8IsRepairedAtEveryEntry) {
  // The literal is split because a hexadecimal escape takes in every hexadecimal digit that
  // follows. Written together, the "b" would become part of the escape. The byte 0xff cannot occur
  // in UTF-8 at all.
  const std::string bad = "a\xff" "b";
  // The one bad byte turns into the three bytes of the replacement character U+FFFD, so offsets
  // behind it shift by two; the neighbours "a" and "b" survive.
  const std::string repaired = "a\xef\xbf\xbd" "b";
  InputHarness<TextareaMode> input;
  input.type(bad);
  EXPECT_EQ(input.text(), repaired) << "typed";
  // The text is emptied between the entries, since typing, composing and pasting insert at the
  // caret and would otherwise add to the earlier result. Setting the value replaces everything and
  // needs no such step.
  input.set_text("");
  mark(input, bad);
  input.run([](auto& s, Window& w, auto& cx) { s.unmark_text(w, cx); });
  EXPECT_EQ(input.text(), repaired) << "composed";
  input.set_text("");
  input.run([&](auto& s, Window& w, auto& cx) { s.insert_clipboard(ClipboardItem::new_string(bad), w, cx); });
  EXPECT_EQ(input.text(), repaired) << "pasted";
  input.run([&](auto& s, Window& w, auto& cx) { s.set_value(bad, w, cx); });
  EXPECT_EQ(input.text(), repaired) << "set";
}

// ---------------------------------------------------------------------------
// Program edits

TYPED_TEST(Composition, SettersPassDisabledAndReadOnlyInputsAndKeepThemSo) {
  for (const bool disabled : {true, false}) {
    SCOPED_TRACE(disabled ? "disabled" : "read-only");
    InputHarness<TypeParam> input;
    input.set_text("ab");
    // The flag is set after the starting text. Each round uses an input of its own, so that just
    // one of the two flags is on.
    input.run([&](auto& s, Window&, auto& cx) { disabled ? s.set_disabled(true, cx) : s.set_readonly(true, cx); });
    input.type("x");
    mark(input, "y");
    input.run([](auto& s, Window& w, auto& cx) {
      s.paste(ClipboardItem::new_string("p"), w, cx);
      // The silent replacement counts among the refused edits although it skips the typing aids:
      // it shares the path of the user's text, not that of the setters below.
      s.replace_text_in_range_silent(std::nullopt, "q", w, cx);
    });
    EXPECT_EQ(input.text(), "ab") << "the user's edits are refused";

    input.run([](auto& s, Window& w, auto& cx) { s.replace_text("cd", w, cx); });
    EXPECT_EQ(input.text(), "cd");
    input.run([](auto& s, Window& w, auto& cx) { s.insert("!", w, cx); });
    // The place of the "!" is left open; what matters is that it went in at all.
    EXPECT_EQ(input.text().find('!') != std::string::npos, true);
    input.run([](auto& s, Window& w, auto& cx) { s.set_value(std::string("set"), w, cx); });
    EXPECT_EQ(input.text(), "set");
    input.run([](auto& s, Window& w, auto& cx) { s.clean(w, cx); });
    EXPECT_EQ(input.text(), "");
    // The setters have to get past the flag for the moment of their edit. This catches one that
    // switches the flag off and forgets to switch it on again, which would leave the input open to
    // the user.
    EXPECT_EQ(disabled ? input.state().disabled() : input.state().readonly(), true);
  }
}

TYPED_TEST(Composition, SetValueLeavesNoStepAndNoEvent) {
  InputHarness<TypeParam> input;
  input.type("a");
  input.events.clear();
  // The typed "a" left a step behind, and setting the value must drop that too. Its offsets belong
  // to the old text, and an undo across the change would bring back a value the program has
  // replaced.
  input.run([](auto& s, Window& w, auto& cx) { s.set_value(SharedString("hello"), w, cx); });
  EXPECT_EQ(input.text(), "hello");
  EXPECT_EQ(input.changes(), 0u);
  EXPECT_TRUE(input.state().history().undo_stack().empty());
  // A single line puts the caret behind the new value, "hello" having five bytes; the multi-line
  // modes put it at the start.
  const std::size_t caret = std::is_same_v<TypeParam, InputMode> ? 5 : 0;
  EXPECT_EQ(input.carets(), (Carets{{caret, caret}}));
  input.undo();
  EXPECT_EQ(input.text(), "hello");
  // The silence must end with the call. If events or history stayed switched off, this letter
  // would go in untold.
  input.type("!");
  EXPECT_EQ(input.changes(), 1u) << "typing tells again";
}

// The value's tokens come with it, unless the text that went in is not the
// content's (repaired, or a line break a single line drops), a mask is
// active or the input is a code editor; a plain string brings none.
TYPED_TEST(Composition, SetValueTakesTheContentsTokensWhenItsTextWentInUnchanged) {
  constexpr bool editor = std::is_same_v<TypeParam, EditorMode>;
  constexpr bool single_line = std::is_same_v<TypeParam, InputMode>;
  // The token stands for a longer value but shows as "@tok". In "a @tok b" that covers the bytes 2
  // to 6, the span used throughout this test.
  const InlineToken token(std::string("file:@tok"), "@tok");
  struct Case {
    const char* what;
    std::string text;
    bool with_span;
    bool masked;
    bool kept;
  };
  // The expectation is worked out per mode. A line break, for example, goes into a text area
  // unchanged and keeps the token there, while a single line drops it and a code editor takes no
  // tokens anyway. In the repaired text the token stands before the bad byte, so its span would
  // still fit, but any change to the text gives up the tokens.
  const Case cases[] = {
      {"content with a token", "a @tok b", true, false, !editor},
      {"a plain string", "a @tok b", false, false, false},
      {"a text that is repaired", "a @tok \xff", true, false, false},
      {"a line break", "a @tok\nb", true, false, !editor && !single_line},
      {"a number mask", "a @tok b", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InputHarness<TypeParam> input;
    // The mask must be active before the value arrives, because it is then that the tokens are
    // accepted or turned away.
    if (c.masked)
      input.run([](auto& s, Window&, auto&) { s.set_mask_pattern(MaskPattern::number(U',', std::nullopt)); });
    InputContent content{SharedString(c.text), {}};
    if (c.with_span)
      content.tokens.push_back({token, {2, 6}});
    input.run([&](auto& s, Window& w, auto& cx) { s.set_value(content, w, cx); });
    // An input without tokens has no store at all, rather than an empty one, so the pointer itself
    // is the answer. It is checked before the store is read.
    const InlineTokenStore* store = input.state().token_store();
    ASSERT_EQ(store != nullptr, c.kept);
    if (c.kept) {
      ASSERT_EQ(store->size(), 1u);
      EXPECT_EQ(store->spans()[0], (InlineTokenSpan{token, {2, 6}}));
    }
  }
  // A plain string over a draft with a token takes the token away.
  InputHarness<TypeParam> input;
  // Both values have the same text, so this shows that the tokens are not kept merely because the
  // text did not change.
  input.run([&](auto& s, Window& w, auto& cx) {
    s.set_value(InputContent{SharedString("a @tok b"), {{token, {2, 6}}}}, w, cx);
    s.set_value(std::string("a @tok b"), w, cx);
  });
  EXPECT_EQ(input.state().token_store(), nullptr);
}

TYPED_TEST(Composition, ReplaceAllAndCleanAreOneStepWithOneEvent) {
  InputHarness<TypeParam> input;
  input.set_text("one\ntwo");
  if constexpr (!std::is_same_v<TypeParam, InputMode>)
    input.select({cursor_selection(0, 0, 0), cursor_selection(2, 2, 1), cursor_selection(4, 4, 2)});
  // The text is replaced once as a whole and not once per cursor; three cursors would otherwise
  // leave "fives" three times. One cursor remains, at the place a set value would give it.
  input.run([](auto& s, Window& w, auto& cx) { s.replace_all("fives", w, cx); });
  EXPECT_EQ(input.text(), "fives");
  const std::size_t caret = std::is_same_v<TypeParam, InputMode> ? 5 : 0;
  EXPECT_EQ(input.carets(), (Carets{{caret, caret}}));
  EXPECT_EQ(input.changes(), 1u);

  // The count of changes goes from 1 to 2 over the next two calls: the marked letter is not told,
  // the cleaning is.
  mark(input, "k");
  input.run([](auto& s, Window& w, auto& cx) { s.clean(w, cx); });
  EXPECT_EQ(input.text(), "");
  EXPECT_EQ(input.state().marked_range(), std::nullopt) << "cleaning ends a composition";
  EXPECT_EQ(input.carets(), (Carets{{0, 0}}));
  EXPECT_EQ(input.changes(), 2u);
  input.undo();
  // The text before the cleaning depends on the mode, because the "k" was marked at the end of a
  // single line but at the start of the others. For that reason the test asks just that the text
  // is not empty.
  EXPECT_NE(input.text(), "") << "one undo brings the text back";
}

TEST(TextEntry, InsertGoesToTheCaretAndReplaceToEveryCursor) {
  InputHarness<TextareaMode> input;
  input.set_text("a\nb\nc");
  const std::vector<CursorSelection> three = {cursor_selection(1, 1, 0), cursor_selection(3, 3, 1),
                                              cursor_selection(5, 5, 2)};
  input.select(three);
  // Every cursor takes part, so a dash goes to the end of all three lines.
  input.run([](auto& s, Window& w, auto& cx) { s.replace("-", w, cx); });
  EXPECT_EQ(input.text(), "a-\nb-\nc-");
  input.set_text("a\nb\nc");
  input.select(three);
  // The same cursors, but the text goes to the primary one alone, and the others are gone
  // afterwards: one caret remains, behind the "+" at 2.
  input.run([](auto& s, Window& w, auto& cx) { s.insert("+", w, cx); });
  EXPECT_EQ(input.text(), "a+\nb\nc");
  EXPECT_EQ(input.carets(), (Carets{{2, 2}}));
}

TEST(TextEntry, DefaultValueAndPresentation) {
  InputHarness<InputMode> input;
  input.run([](auto& s, Window&, auto& cx) {
    s.set_mask_pattern(MaskPattern::number(U',', std::nullopt));
    // auto(...) makes a temporary from the moved state, on which the chained setters run, and the
    // result is assigned back. The mask is set beforehand so that the default value passes through
    // it: the two full-width digits, three bytes each, are stored as "12".
    s = auto(std::move(s)).default_value("\xef\xbc\x91\xef\xbc\x92", cx).placeholder(SharedString("Amount"));
  });
  EXPECT_EQ(input.text(), "12");
  EXPECT_TRUE(input.state().history().undo_stack().empty());
  const InputPresentation line = input.state().presentation();
  EXPECT_EQ(line.placeholder.view(), "Amount");
  EXPECT_EQ(line.mask_placeholder, std::nullopt) << "a number mask has no placeholder";
  EXPECT_EQ(std::pair(line.multi_line, line.code_editor), std::pair(false, false));

  InputHarness<TextareaMode> area;
  EXPECT_EQ(std::pair(area.state().presentation().multi_line, area.state().presentation().code_editor),
            std::pair(true, false));
  InputHarness<EditorMode> editor;
  EXPECT_EQ(std::pair(editor.state().presentation().multi_line, editor.state().presentation().code_editor),
            std::pair(true, true));
  // The literal reads as "a", three backslashes and "b". A place is escaped if an odd number of
  // backslashes stands directly before it: three before offset 4, two before offset 3, none before
  // offset 0.
  editor.set_text("a\\\\\\b");
  EXPECT_TRUE(editor.state().is_escaped_at(4)) << "three backslashes";
  EXPECT_FALSE(editor.state().is_escaped_at(3)) << "two";
  EXPECT_FALSE(editor.state().is_escaped_at(0));
}

// ---------------------------------------------------------------------------
// Indentation and pairs

TYPED_TEST(SeveralCursors, IndentingIsOneStepThatRestoresTextAndSelections) {
  InputHarness<TypeParam> input;
  input.set_text("a\nbb\nc");
  // The selection runs from the end of the first line to the end of the second and has its moving
  // end in front. It covers no letter of the first line but still touches it.
  const std::vector<CursorSelection> before = {cursor_selection(1, 4, 0, true)};
  input.select(before);
  bool handled = false;
  input.run([&](auto& s, Window& w, auto& cx) { handled = s.apply_indent(false, false, w, cx); });
  EXPECT_TRUE(handled);
  // One level is two spaces. The start lies behind one inserted level and moves from 1 to 3, the
  // end behind two and moves from 4 to 8.
  EXPECT_EQ(input.text(), "  a\n  bb\nc") << "a selection indents every line it touches";
  EXPECT_EQ(input.carets(), (Carets{{3, 8}}));
  EXPECT_TRUE(input.state().selections().primary().reversed) << "the direction stays";
  input.undo();
  EXPECT_EQ(input.text(), "a\nbb\nc");
  // Comparing the lists whole covers the direction as well as the two offsets, so undo has to
  // store the selection and not just the text.
  EXPECT_EQ(input.state().selections().list(), before);

  // Two carets on one line outdent it once.
  input.set_text("    x");
  // The carets share a line, so the level must be removed per line and not per cursor; otherwise
  // all four spaces would go. The caret at 5 moves back by two to 3, while the one at 1 stood
  // inside the removed spaces and stops at 0 instead of running below it.
  input.select({cursor_selection(1, 1, 0), cursor_selection(5, 5, 1)});
  input.run([&](auto& s, Window& w, auto& cx) { handled = s.apply_indent(true, false, w, cx); });
  EXPECT_EQ(input.text(), "  x");
  EXPECT_EQ(input.carets(), (Carets{{0, 0}, {3, 3}})) << "a caret inside the removed level goes to its start";

  // A read-only input lets the key go on; a single line never indents.
  input.run([](auto& s, Window&, auto& cx) { s.set_readonly(true, cx); });
  // A false result tells the caller that the key was not used, so that it can serve something
  // else, such as moving the focus.
  input.run([&](auto& s, Window& w, auto& cx) { handled = s.apply_indent(false, true, w, cx); });
  EXPECT_FALSE(handled);
  EXPECT_EQ(input.text(), "  x");
  InputHarness<InputMode> line;
  line.run([&](auto& s, Window& w, auto& cx) { handled = s.apply_indent(false, false, w, cx); });
  EXPECT_FALSE(handled);
}

TEST_F(EditorEntry, EnterIndentationAndBackspacePairsFollowTheLanguage) {
  start("  f(", 4);
  // The line already has two spaces, and the opener before the caret adds a level of two, which
  // makes four.
  EXPECT_EQ(input.state().indent_of_next_line_at(4), "    ") << "one level more after an opener";
  // The answer covers both spaces although the caret stands between them; it is not cut at the
  // caret.
  EXPECT_EQ(input.state().indent_of_next_line_at(1), "  ") << "inside the indentation: all of it";
  start("()", 1);
  // Both sides of the offset must match: at 1 the opener is before and the closer after, at 0
  // nothing comes before.
  EXPECT_TRUE(input.state().is_between_brackets(1));
  EXPECT_FALSE(input.state().is_between_brackets(0));

  // Between a pair the editor closed itself a backspace takes both; between
  // hand-typed ones in a comment only the opener goes.
  start("", 0);
  input.type("(");
  // The range spans opener and closer together, so that deleting it once removes both.
  EXPECT_EQ(input.state().pair_deletion_range(1), (ByteRange{0, 2}));
  start("# ()", 3);
  // No range means that the backspace is an ordinary one. The pair looks the same as in the next
  // case, and only the "#" before it changes the answer.
  EXPECT_EQ(input.state().pair_deletion_range(3), std::nullopt);
  start("x ()", 3);
  EXPECT_EQ(input.state().pair_deletion_range(3), (ByteRange{2, 4})) << "hand-typed, in code";
}

// ---------------------------------------------------------------------------
// The platform's questions

TEST(TextEntry, ThePlatformAsksInUtf16) {
  InputHarness<TextareaMode> input;
  // The emoji takes four bytes but two UTF-16 units, so the text is 6 bytes and 4 units long. The
  // selection is set in bytes, the answers come in units; confusing the two would give 6 where 4
  // is expected.
  input.set_text("ab\xf0\x9f\x98\x80");  // a, b and an emoji of two units
  input.select({cursor_selection(0, 6, 0, true)});
  EXPECT_EQ(input.state().selected_text_range(), (fendrel::UTF16Selection{{0, 4}, true}));
  // The input stays disabled for the rest of the test, so the ranges below are answered in that
  // state too.
  input.run([](auto& s, Window&, auto& cx) { s.set_disabled(true, cx); });
  EXPECT_EQ(input.state().selected_text_range().range, (Utf16Range{0, 4})) << "disabled inputs answer too";
  EXPECT_EQ(input.state().marked_text_range(), std::nullopt);

  struct Case {
    const char* why;
    Utf16Range asked;
    std::string_view text;
    Utf16Range adjusted;
  };
  // Unit 3 is the second half of the emoji's surrogate pair and cannot begin a piece of text, so
  // the start moves back to 2. Ends past the text become 4, its length. A reversed range is handed
  // back as it was asked, with no text.
  const Case cases[] = {
      {"past the end: clamped", {1, 100}, "b\xf0\x9f\x98\x80", {1, 4}},
      {"inside the emoji: from its start", {3, 4}, "\xf0\x9f\x98\x80", {2, 4}},
      {"wholly past the end", {7, 9}, "", {4, 4}},
      {"reversed: no text", {2, 1}, "", {2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The adjusted range is a second result written through the argument. A caller needs it to
    // know which text it really got.
    Utf16Range adjusted;
    EXPECT_EQ(input.state().text_for_range(c.asked, adjusted), c.text);
    EXPECT_EQ(adjusted, c.adjusted);
  }

  // A masked input keeps its text from the input method.
  input.run([](auto& s, Window&, auto&) { s.set_masked(true); });
  // The range must not give the text away but still has to be answered, because the platform goes
  // on using it for placing the caret.
  Utf16Range adjusted;
  EXPECT_EQ(input.state().text_for_range({0, 2}, adjusted), "");
  EXPECT_EQ(adjusted, (Utf16Range{0, 2})) << "the range is still reported";
}

// A hand-built last frame: lines "ab" and "cd|ef" (wrapped after "cd"),
// 10 px per character, rows 20 px high, the text 4 px right and the first
// line 6 px below the element's top; the element at (100, 50).
class EntryGeometry : public ::testing::Test {
 protected:
  // Setting the layout by hand replaces a paint, which these tests do not run. The layout must fit
  // the text set first, since questions about offsets consult both.
  EntryGeometry() {
    input.set_text("ab\ncdef");
    auto lines = std::make_shared<std::vector<LineLayout>>();
    lines->push_back(LineLayout{}.with_lines(shaped({"ab"})));
    // One line of text with two rows: a wrap adds a row but no line, so there are still two
    // entries in the list of lines.
    lines->push_back(LineLayout{}.with_lines(shaped({"cd", "ef"})));
    LastLayout last;
    last.line_height = px(20);
    last.space_width = px(10);
    last.alignment_width = px(200);
    last.lines = std::move(lines);
    // Byte offsets into the whole text: "ab" and its line feed take three bytes, so the second
    // line starts at 3.
    last.line_starts = {0, 3};
    last.first_line_top = px(6);
    last.text_left = px(4);
    input.run([&](auto& s, Window&, auto&) { s.set_last_layout(last, k_element); });
  }
  std::vector<fendrel::ShapedLine> shaped(std::vector<std::string_view> rows) {
    std::vector<fendrel::ShapedLine> out;
    for (std::string_view row : rows) {
      // The run covers the whole row, its length counted in bytes.
      const fendrel::TextRun run{row.size(), fendrel::Font{SharedString("Test Sans"), {}, {}, {}, {}},
                                 fendrel::Hsla::black(), std::nullopt, std::nullopt, std::nullopt};
      // An empty row gets an empty span, as a run of length zero describes no text. The span
      // points at the local run, which outlives the call that shapes the row.
      std::span<const fendrel::TextRun> runs(&run, row.empty() ? 0 : 1);
      out.push_back(window_text.shape_line(SharedString(row), px(16), runs, std::nullopt));
    }
    return out;
  }
  // The ranges are in UTF-16 units; this text is plain ASCII, so units and bytes agree.
  std::optional<Bounds<Pixels>> bounds(Utf16Range range) { return input.state().bounds_for_range(range, k_element); }
  std::optional<std::size_t> index(float x, float y) {
    return input.state().character_index_for_point(Point<Pixels>{px(x), px(y)});
  }

  // Right and bottom edges lie at 300 and 130, the values the tests for points probe.
  static constexpr Bounds<Pixels> k_element{{px(100), px(50)}, {px(200), px(80)}};
  // The members depend on each other in the order they are declared, and C++ builds them in that
  // order. The platform must come before the text system and that before the window's text system,
  // or shaping would work on something not yet built.
  std::shared_ptr<fendrel::testing::TestTextSystem> platform = std::make_shared<fendrel::testing::TestTextSystem>();
  std::shared_ptr<fendrel::TextSystem> text_system = fendrel::TextSystem::create(platform);
  fendrel::WindowTextSystem window_text{text_system};
  InputHarness<TextareaMode> input;
};

TEST_F(EntryGeometry, BoundsStandOnTheRowOfTheStart) {
  // The width is measured from a shaped letter, so the expected boxes follow the test text system
  // and not a number written here.
  const float width = shaped({"a"})[0].width().value();
  // Text coordinates are turned into window coordinates: the element's corner, plus 4 to the right
  // and 6 down, puts the first letter at (104, 56).
  const auto rect = [&](float x, float y, float w) {
    return Bounds<Pixels>{{px(100 + 4 + x), px(50 + 6 + y)}, {px(w), px(20)}};
  };
  EXPECT_EQ(bounds({1, 1}), rect(width, 0, 0)) << "a caret is zero wide";
  EXPECT_EQ(bounds({0, 2}), rect(0, 0, 2 * width));
  // Offset 5 is the "e" and also the end of the row "cd". At such a wrap the start belongs to the
  // row that follows. One row of the first line and one of the second lie above it, 20 each, hence
  // 40.
  EXPECT_EQ(bounds({5, 6}), rect(0, 40, width)) << "the second row of the wrapped second line";
  EXPECT_EQ(bounds({5, 99}), rect(0, 40, 2 * width)) << "an end past the text is clamped";

  // Scrolled so that only the second line shows: a range from the first
  // starts at the element's origin, moved right by the text's offset; its
  // end is placed where it shows, and a range shown nowhere is zero wide.
  input.run([&](auto& s, Window&, auto&) {
    // The copy shares the list of lines with the stored layout, so a new list is built instead of
    // changing the shared one. The list of starts has to shrink with it, since both are read by
    // the same index.
    LastLayout scrolled = *s.last_layout();
    auto only = std::make_shared<std::vector<LineLayout>>();
    only->push_back(LineLayout{}.with_lines(shaped({"cd", "ef"})));
    scrolled.lines = std::move(only);
    scrolled.line_starts = {3};
    s.set_last_layout(std::move(scrolled), k_element);
  });
  const auto at_origin = [&](float w) { return Bounds<Pixels>{{px(100 + 4), px(50)}, {px(w), px(20)}}; };
  // Offset 4 lies behind the "c", one width into the visible row, so the box reaches from the
  // text's left edge to there. A start that is not shown takes the element's top, 50, and not the
  // first line's 56.
  EXPECT_EQ(bounds({0, 4}), at_origin(width)) << "a start above the view";
  EXPECT_EQ(bounds({0, 1}), at_origin(0)) << "neither end in view";

  // Without a stored layout there is nothing to measure by, so even the valid empty range gets no
  // box.
  InputHarness<TextareaMode> unpainted;
  EXPECT_EQ(unpainted.state().bounds_for_range({0, 0}, k_element), std::nullopt);
}

TEST_F(EntryGeometry, PointsHitCharactersOnlyInsideThePaintedRows) {
  const float width = shaped({"a"})[0].width().value();
  EXPECT_EQ(index(104 + 1, 56 + 1), 0u);
  // The y of 56 + 21 is the second row, the first of the line that starts at 3; one letter further
  // right gives 4. One row lower the wrapped row starts at 5, so the same x gives 6.
  EXPECT_EQ(index(104 + width + 1, 56 + 21), 4u) << "the second line";
  EXPECT_EQ(index(104 + width + 1, 56 + 41), 6u) << "its wrapped row";
  // A point beside the text gets no answer, rather than the nearest character.
  EXPECT_EQ(index(104 + 5 * width, 56 + 1), std::nullopt) << "right of a row's end";
  // Three rows of 20 end at 116. The point at 117 is still inside the element, so it is the
  // missing row that refuses it.
  EXPECT_EQ(index(104 + 1, 56 + 61), std::nullopt) << "below the last line";
  // The edges are half open: 100 + 200 is already outside, and so is 50 + 80 in the next check.
  EXPECT_EQ(index(300, 60), std::nullopt) << "the right edge is outside";
  EXPECT_EQ(index(150, 130), std::nullopt) << "the bottom edge is outside";
}

// ---------------------------------------------------------------------------
// Through the window

// A view that paints one input, made at its first frame, and hands the
// window its text-input handler.
fendrel::Size<fendrel::Length> entry_size() {
  // The view and its canvas share this size, which is why the handler later reports bounds of 200
  // by 100.
  return {fendrel::Length(px(200)), fendrel::Length(px(100))};
}

using EntrySlot = std::shared_ptr<std::optional<fendrel::Entity<InputBaseState<TextareaMode>>>>;
// The slot is shared with the test, which has no other way to reach the input, as the view makes
// it itself during its first frame.
struct EntryView {
  EntrySlot slot;
  fendrel::Div render(Window& window, Context<EntryView>& cx) {
    using State = InputBaseState<TextareaMode>;
    // Made once and kept: render runs for every frame, and a new input each time would lose text
    // and focus.
    if (!*slot) {
      App& app = cx;
      *slot = app.new_entity<State>([&](Context<State>& input_cx) { return State::make(window, input_cx); });
    }
    return fendrel::div()
        .size(entry_size())
        .child(fendrel::canvas([](Bounds<Pixels>, Window&, App&) {},
                               [entity = **slot](Bounds<Pixels> bounds, fendrel::NoState&, Window& window, App& app) {
                                 // The handler is offered while painting, with the bounds known by
                                 // then, so a change of focus reaches the platform with the next
                                 // frame and not before.
                                 handle_input(entity, bounds, window, app);
                               })
                   .size(entry_size()));
  }
};

TEST(TextEntry, TheWindowsPlatformHandlerReachesTheFocusedInputOnly) {
  fendrel::testing::TestAppContext cx;
  EntrySlot slot = std::make_shared<std::optional<fendrel::Entity<InputBaseState<TextareaMode>>>>();
  const fendrel::AnyWindowHandle window =
      fendrel::testing::open_view<EntryView>(cx, [&](Context<EntryView>&) { return EntryView{slot}; });
  fendrel::testing::TestWindow& platform = fendrel::testing::test_window(cx, window);
  // Three steps in this order: the window is marked as needing a frame, the platform asks for one,
  // and the work that it queued is run to its end. Without the mark the request could pass without
  // painting.
  auto redraw = [&] {
    fendrel::testing::in_window(cx, window, [](Window& w, App&) { w.refresh(); });
    platform.simulate_request_frame();
    cx.run_until_parked();
  };
  // The first frame also creates the input, so the slot must not be read earlier.
  redraw();
  ASSERT_TRUE(*slot);
  const fendrel::Entity<InputBaseState<TextareaMode>> input = **slot;
  auto text = [&] { return cx.with_app([&](App& app) { return input.read(app).text().to_string(); }); };
  EXPECT_EQ(platform.input_handler(), nullptr) << "an unfocused input gets no text";

  // Focusing alone is not enough; the redraw behind it lets the paint hand over the handler.
  fendrel::testing::in_window(cx, window, [&](Window& w, App& app) { w.focus(input.read(app).focus_handle()); });
  redraw();
  ASSERT_NE(platform.input_handler(), nullptr);
  platform.input_handler()->replace_and_mark_text_in_range(std::nullopt, "k", std::nullopt);
  EXPECT_EQ(platform.input_handler()->marked_text_range(), (Utf16Range{0, 1}));
  // The commit replaces the marked "k", and the next text follows it. Its bad byte is repaired on
  // this way in too, so the value ends in U+FFFD.
  platform.input_handler()->replace_text_in_range(std::nullopt, "か");
  platform.input_handler()->replace_text_in_range(std::nullopt, "a\xff");
  cx.run_until_parked();
  EXPECT_EQ(text(), "かa\xef\xbf\xbd");
  EXPECT_EQ(platform.input_handler()->marked_text_range(), std::nullopt);

  // The element's side of the handler: what the shell does not call
  // through the bridge answers as well.
  fendrel::InputHandler& element = dynamic_cast<fendrel::WindowInputHandler&>(*platform.input_handler()).element_handler();
  fendrel::testing::in_window(cx, window, [&](Window& w, App& app) {
    element.paste(ClipboardItem::new_string("xy"), w, app);
    element.paste(ClipboardItem{}, w, app);
    EXPECT_EQ(element.element_bounds(w, app), (Bounds<Pixels>{{px(0), px(0)}, {px(200), px(100)}}))
        << "the bounds it was painted at";
    EXPECT_EQ(element.character_index_for_point({px(1), px(1)}, w, app), std::nullopt)
        << "the view paints no text element, so the input was never laid out";
    element.set_selected_text_range({0, 1}, w, app);
    // The offset is in units: one each for "か", "a", the replacement character, "x" and "y" make
    // 5, although the text has nine bytes. The empty item pasted in between added nothing, and the
    // requested range 0 to 1 left no trace.
    EXPECT_EQ(element.selected_text_range(false, w, app), (fendrel::UTF16Selection{{5, 5}, false}))
        << "the platform cannot move the selection";
    // The length and the editable range are answered with nothing, meaning unknown, not zero or
    // empty.
    EXPECT_EQ(element.text_length_utf16(w, app), std::nullopt);
    EXPECT_EQ(element.text_input_editable_range(w, app), std::nullopt);
    EXPECT_TRUE(element.prefers_ime_for_printable_keys(w, app));
    EXPECT_TRUE(element.apple_press_and_hold_enabled());
    EXPECT_TRUE(element.accepts_text_input(w, app));
  });
  cx.run_until_parked();
  EXPECT_EQ(text(), "かa\xef\xbf\xbdxy") << "a paste types its text; an item without text changes nothing";
}

}  // namespace
}  // namespace fendrel_base::input
