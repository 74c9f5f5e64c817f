// The input state on the test platform, in all three modes: what a new input
// holds, the edit pipeline (several carets, overlapping and repeated ranges
// with and without tokens, disabled and read-only inputs, the events it
// emits, the rows of an auto-growing text area), the history and its replay
// (grouping, restored cursors, tokens that come back as tokens), the token
// operations and their refusals, and the highlighter's calls.
#include "fendrel_base/input/base/state.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/testing/keystrokes.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/window/window.h"
#include "fendrel_base/input/base/rope_ext.h"
#include "input_harness.h"

namespace fendrel_base::input {
namespace {

using fendrel::App;
using fendrel::ByteRange;
using fendrel::Context;
using fendrel::Entity;
using fendrel::Window;
using fendrel::testing::TestAppContext;
using input_testing::InputHarness;

// Builds a cursor with an explicit id; a caret is a selection whose start equals its end. The
// other fields keep their defaults, so a test that needs a preferred column has to set it
// afterwards.
CursorSelection selection(std::size_t start, std::size_t end, std::size_t id) {
  CursorSelection s;
  s.start = start;
  s.end = end;
  s.id = id;
  return s;
}

// Derives the first constructor argument from the path and passes the path itself as the second.
// Two tokens made from the same path therefore compare equal, which the undo checks rely on when
// they look for a restored token.
InlineToken file_token(std::string_view path) { return InlineToken(std::string("file:") + std::string(path), path); }

// Holds no state of its own: each typed test builds its own harness for TypeParam in its body, so
// nothing carries over from one mode to the next.
template <class M>
class InputStateTest : public ::testing::Test {};
using InputModes = ::testing::Types<InputMode, TextareaMode, EditorMode>;
TYPED_TEST_SUITE(InputStateTest, InputModes);

TYPED_TEST(InputStateTest, ANewInputIsEmptyWithOneCaret) {
  InputHarness<TypeParam> input;
  const auto& state = input.state();
  EXPECT_EQ(state.text().len(), 0u);
  ASSERT_EQ(state.selections().size(), 1u);
  // The default selection already occupies one id, which is why the next id checked below is 1 and
  // not 0.
  EXPECT_EQ(state.selections().primary(), CursorSelection{});
  EXPECT_EQ(state.placeholder().view(), "");
  EXPECT_TRUE(state.history().undo_stack().empty());
  EXPECT_FALSE(state.disabled());
  EXPECT_FALSE(state.readonly());
  EXPECT_FALSE(state.masked());
  EXPECT_TRUE(state.soft_wrap());
  EXPECT_EQ(state.searchable(), is_editor_mode<TypeParam>);
  EXPECT_EQ(state.next_selection_id(), 1u);
  EXPECT_EQ(state.edit_version(), 0u);
  EXPECT_TRUE(state.focus_handle().tab_stop());
  EXPECT_EQ(state.layout_mode().is_code_editor(), is_editor_mode<TypeParam>);
  // Only the code editor starts with two rows; a text area starts with one, just as a single-line
  // input does.
  EXPECT_EQ(state.layout_mode().rows(), is_editor_mode<TypeParam> ? 2u : 1u);
  EXPECT_EQ(state.layout_mode().tab_size()->tab_size, 2u);
  EXPECT_FALSE(state.layout_mode().tab_size()->hard_tabs);
  ASSERT_TRUE(state.number_step().has_value());
  EXPECT_EQ(state.number_step()->step, 1.0);
  EXPECT_EQ(state.number_step()->step_fn, nullptr);
  EXPECT_FALSE(state.font_override().has_value());
  EXPECT_EQ(state.hovered_diagnostic(), nullptr);
  EXPECT_EQ(state.search_open_count(), 0u);
  EXPECT_FALSE(state.search().active());
  EXPECT_TRUE(state.replace_enabled());
  EXPECT_TRUE(state.context_menu_enabled());
  EXPECT_TRUE(state.emit_changes());
  EXPECT_FALSE(state.selecting());
  EXPECT_FALSE(state.programmatic_input());
  EXPECT_FALSE(state.enter_submits());
  EXPECT_FALSE(state.clear_on_escape());
  EXPECT_FALSE(state.needs_full_refresh());
  EXPECT_EQ(state.text_align(), fendrel::TextAlign::Left);
  EXPECT_FALSE(state.last_layout().has_value());
  EXPECT_FALSE(state.editor_style().highlight_styles->style("keyword").has_value()) << "resolves no names";
}

TYPED_TEST(InputStateTest, AnEditAtThreeCaretsIsOneEditWithOneUndoStep) {
  InputHarness<TypeParam> input;
  input.set_text("ab\ncd\nef");
  // The ids 0, 5 and 6 have a gap on purpose: carets numbered afresh as 0, 1, 2 would fail the id
  // check below, while kept ids pass it.
  input.select({selection(1, 1, 0), selection(4, 4, 5), selection(7, 7, 6)});
  // The three ranges are offsets in the text before the edit. Each inserted letter pushes the
  // later carets along by one, so 1, 4 and 7 end up at 1+1, 4+2 and 7+3, that is 2, 6 and 10.
  input.edit({{{1, 1}, "x"}, {{4, 4}, "x"}, {{7, 7}, "x"}});
  EXPECT_EQ(input.text(), "axb\ncxd\nexf");
  EXPECT_EQ(input.carets(), (std::vector<std::pair<std::size_t, std::size_t>>{{2, 2}, {6, 6}, {10, 10}}));
  std::vector<std::size_t> ids;
  for (const CursorSelection& s : input.state().selections())
    ids.push_back(s.id);
  EXPECT_EQ(ids, (std::vector<std::size_t>{0, 5, 6})) << "each caret keeps its id";
  // The whole list lands in one undo step and one change event, so the single undo below takes
  // back all three letters.
  EXPECT_EQ(input.state().history().undo_stack().size(), 1u);
  EXPECT_EQ(input.changes(), 1u);

  input.undo();
  EXPECT_EQ(input.text(), "ab\ncd\nef");
  EXPECT_EQ(input.carets(), (std::vector<std::pair<std::size_t, std::size_t>>{{1, 1}, {4, 4}, {7, 7}}))
      << "the carets as they were";
}

TYPED_TEST(InputStateTest, DisabledAndReadOnlyInputsIgnoreEdits) {
  for (const bool disabled : {true, false}) {
    SCOPED_TRACE(disabled ? "disabled" : "read-only");
    InputHarness<TypeParam> input;
    input.set_text("abc");
    // The flag is set after the text, so there is something to protect: "abc" must survive the
    // typing, the explicit edit and the undo that follow.
    input.run([&](auto& s, Window&, auto& cx) {
      if (disabled)
        s.set_disabled(true, cx);
      else
        s.set_readonly(true, cx);
    });
    // Read after set_text, so a later difference could only come from the three calls below. The
    // empty undo stack at the end also shows that set_text leaves no step behind.
    const auto version = input.state().edit_version();
    input.type("x");
    input.edit({{{0, 1}, "y"}});
    input.undo();
    EXPECT_EQ(input.text(), "abc");
    EXPECT_EQ(input.changes(), 0u);
    EXPECT_EQ(input.state().edit_version(), version);
    EXPECT_TRUE(input.state().history().undo_stack().empty());
  }
}

TYPED_TEST(InputStateTest, ReplacementListsWithoutTokens) {
  struct Case {
    const char* what;
    std::vector<Replacement> edits;
    std::string text;
    std::size_t changed_events;
  };
  // In the first case 2..4 goes first, giving "abYef", and then 1..3, which now covers "bY",
  // becomes X: "aXef". In the second, "1" is inserted at 2 and "2" then goes in at the same
  // offset, in front of it. These results hold for an input without tokens; with tokens, such
  // ranges are merged instead.
  const Case cases[] = {
      {"two overlapping ranges, applied from the larger start down", {{{1, 3}, "X"}, {{2, 4}, "Y"}}, "aXef", 1},
      {"the same empty range twice: the one listed second lands first", {{{2, 2}, "1"}, {{2, 2}, "2"}}, "ab21cdef", 1},
      {"five replacements emit one change",
       {{{0, 0}, "1"}, {{1, 1}, "2"}, {{2, 2}, "3"}, {{3, 3}, "4"}, {{4, 4}, "5"}},
       "1a2b3c4d5ef",
       1},
      {"a range past the end is cut at the end", {{{4, 99}, "!"}}, "abcd!", 1},
      {"an empty list does nothing", {}, "abcdef", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InputHarness<TypeParam> input;
    input.set_text("abcdef");
    // Whatever the length of the list, one call emits at most one change event, and none when the
    // list is empty.
    input.edit(c.edits);
    EXPECT_EQ(input.text(), c.text);
    EXPECT_EQ(input.changes(), c.changed_events);
  }
}

TYPED_TEST(InputStateTest, ReplacingARangeByItsOwnTextRecordsNothingButStillChanges) {
  InputHarness<TypeParam> input;
  input.set_text("hello");
  input.select({selection(1, 4, 0)});
  // The replacement equals the text at 1..4, so there is nothing for undo to restore and no step
  // is recorded. The caller still gets its change event and a caret at 4, the end of the replaced
  // text.
  input.edit({{{1, 4}, "ell"}});
  EXPECT_EQ(input.text(), "hello");
  EXPECT_TRUE(input.state().history().undo_stack().empty());
  EXPECT_EQ(input.changes(), 1u);
  EXPECT_EQ(input.carets(), (std::vector<std::pair<std::size_t, std::size_t>>{{4, 4}})) << "collapsed to a caret";
  input.type("!");
  EXPECT_EQ(input.state().history().undo_stack().size(), 1u) << "the next letter starts a step of its own";
}

TYPED_TEST(InputStateTest, TheHistoryGroupsTypingAndRestoresCursors) {
  InputHarness<TypeParam> input;
  input.type("a");
  input.type("b");
  input.type("c");
  EXPECT_EQ(input.state().history().undo_stack().size(), 1u) << "three letters, one step";
  input.type("\n");
  // A single-line input drops the line feed before it reaches the history, so the step count stays
  // at one; the other two modes keep it and open a second step.
  if constexpr (std::is_same_v<TypeParam, InputMode>) {
    EXPECT_EQ(input.text(), "abc") << "a single line drops line breaks";
    EXPECT_EQ(input.state().history().undo_stack().size(), 1u);
  } else {
    EXPECT_EQ(input.state().history().undo_stack().size(), 2u) << "a line break is a step of its own";
  }
  // In the multi-line modes the first undo removes the line break and the second removes the three
  // letters. In a single-line input the first undo already empties the text and the second finds
  // nothing to do.
  input.undo();
  input.undo();
  EXPECT_EQ(input.text(), "");
  // One redo replays the step with the three letters and not the line break, so the text is "abc"
  // with the caret at 3 in all three modes.
  input.redo();
  EXPECT_EQ(input.text(), "abc");
  EXPECT_EQ(input.carets(), (std::vector<std::pair<std::size_t, std::size_t>>{{3, 3}}));

  // Three backspaces, then one undo: the characters and the caret before
  // the first backspace come back.
  InputHarness<TypeParam> back;
  back.set_text("hello");
  back.select({selection(5, 5, 0)});
  // Removes 4..5, then 3..4, then 2..3, as three presses of backspace would, leaving "he".
  for (std::size_t end = 5; end > 2; --end) {
    // The hint is given before each of the three edits, because the ranges alone do not say that
    // they come from backspace. Edits hinted alike and touching one another are joined into one
    // step, so a single undo restores them together.
    back.run([](auto& s, Window&, auto&) { s.history().set_kind_hint(EditKind::DeleteBackward); });
    back.edit({{{end - 1, end}, ""}});
  }
  EXPECT_EQ(back.text(), "he");
  back.undo();
  EXPECT_EQ(back.text(), "hello");
  EXPECT_EQ(back.carets(), (std::vector<std::pair<std::size_t, std::size_t>>{{5, 5}}));
}

TYPED_TEST(InputStateTest, EveryHistoryStepCountsAVersionAndRestoredCaretsStayInTheText) {
  InputHarness<TypeParam> input;
  input.set_text("abcdef");
  const auto version = input.state().edit_version();
  // Both offsets refer to "abcdef", so the result is "1abc2def".
  input.edit({{{0, 0}, "1"}, {{3, 3}, "2"}});
  EXPECT_EQ(input.state().edit_version(), version + 2) << "one per replaced range";
  // The first two bytes are already "1a", so the text stays as it is and no step is recorded, yet
  // the version still moves by one. Code that compares versions to detect a change may thus see a
  // new version over equal text.
  input.edit({{{0, 2}, "1a"}});
  EXPECT_EQ(input.state().edit_version(), version + 3) << "also when nothing is recorded";

  // An undo step whose selections lie past the text's end now.
  InputHarness<TypeParam> clamp;
  clamp.select({selection(0, 0, 0)});
  // Records one step for six letters, whose cursor positions reach up to offset 6.
  clamp.type("abcdef");
  clamp.run([](auto& s, Window&, auto&) {
    // While the history is suspended, the edit below shortens the text to "ab" without recording a
    // step, so the recorded offsets no longer fit the text.
    s.history().set_suspended(true);
  });
  clamp.edit({{{0, 6}, "ab"}});
  clamp.run([](auto& s, Window&, auto&) { s.history().set_suspended(false); });
  // The undo replays a step made for six bytes on a text of two. The check is on the bounds alone:
  // whatever the text becomes, no restored selection may end past it.
  clamp.undo();
  for (const CursorSelection& s : clamp.state().selections())
    EXPECT_LE(s.end, clamp.state().text().len());
}

TEST(InputStateTextarea, NewCaretsFollowTheReplacementsNotTheOldSelections) {
  // An explicit range that no selection covers: one caret after its text,
  // with a fresh id; every other cursor goes.
  InputHarness<TextareaMode> input;
  input.set_text("one two three");
  // Neither caret touches "three" at 8..13, so neither can pass its id on to the caret left by the
  // edit.
  input.select({selection(0, 0, 0), selection(4, 4, 3)});
  // The range is in UTF-16 code units; the text is plain ASCII, so 8..13 are the same numbers in
  // bytes. "three" becomes "3", and the new caret stands after it at 9.
  input.run([](auto& s, Window& w, auto& cx) { s.replace_text_in_range(fendrel::Utf16Range{8, 13}, "3", w, cx); });
  EXPECT_EQ(input.text(), "one two 3");
  ASSERT_EQ(input.state().selections().size(), 1u);
  EXPECT_EQ(input.carets(), (std::vector<std::pair<std::size_t, std::size_t>>{{9, 9}}));
  EXPECT_EQ(input.state().selections().primary().id, input.state().next_selection_id() - 1) << "a fresh id";

  // A selection widened to cover a token does not keep its id.
  InputHarness<TextareaMode> tokens;
  tokens.set_text("a @tok b");
  tokens.run([](auto& s, Window&, auto& cx) {
    s.install_tokens(InputContent{fendrel::SharedString("a @tok b"), {{file_token("@tok"), {2, 6}}}}, cx);
  });
  // The selection 3..5 lies inside the token at 2..6. Typing widens it to the whole token, so "x"
  // replaces four bytes and the text becomes "a x b" and not "a @xk b".
  tokens.select({selection(3, 5, 7)});
  tokens.type("x");
  EXPECT_EQ(tokens.text(), "a x b");
  EXPECT_NE(tokens.state().selections().primary().id, 7u);

  // Deleting backward over a selection records, as the selection before,
  // a caret at the selection's end.
  InputHarness<TextareaMode> back;
  back.set_text("hello world");
  back.select({selection(0, 5, 0)});
  // The hint is what makes the difference: undo then restores a caret at 5, where the removed
  // selection ended, and not the selection 0..5 itself.
  back.run([](auto& s, Window&, auto&) { s.history().set_kind_hint(EditKind::DeleteBackward); });
  back.edit({{{0, 5}, ""}});
  back.undo();
  EXPECT_EQ(back.text(), "hello world");
  EXPECT_EQ(back.carets(), (std::vector<std::pair<std::size_t, std::size_t>>{{5, 5}}));
}

TEST(InputStateTextarea, AnAutoGrowingTextAreaKeepsItsRowsBetweenItsBounds) {
  InputHarness<TextareaMode> input;
  // The bounds are set before the text, so that each set_text below works the rows out against 3
  // and 8: twelve lines are cut to 8, and a single line is raised to 3.
  input.run([](auto& s, Window&, auto&) { s.set_layout_mode(AutoGrowLayout::make(3, 8)); });
  input.set_text("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12");
  EXPECT_EQ(input.state().layout_mode().rows(), 8u);
  input.set_text("one row");
  EXPECT_EQ(input.state().layout_mode().rows(), 3u);

  // Passing the larger bound first gives the same layout as make(4, 9), so callers need not sort
  // the two values.
  const AutoGrowLayout reversed = AutoGrowLayout::make(9, 4);
  EXPECT_EQ(reversed.min_rows, 4u) << "bounds given the wrong way round are swapped";
  EXPECT_EQ(reversed.max_rows, 9u);
}

TYPED_TEST(InputStateTest, TextThatIsNotUtf8IsRepairedOnTheWayIn) {
  InputHarness<TypeParam> input;
  // The literal is split because a hex escape swallows all hex digits after it, and "b" is one of
  // them. The input has two bad bytes: FF, which cannot occur in UTF-8, and C3, a lead byte with
  // nothing after it.
  input.type("a\xFF" "b\xC3");
  // Each bad byte becomes U+FFFD, three bytes in UTF-8, so the text grows from four bytes to
  // eight. Offsets taken from the unrepaired string do not fit the stored text.
  EXPECT_EQ(input.text(), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

// ---------------------------------------------------------------------------
// Tokens


TEST(InputStateTokens, TokensStayWholeForCaretsRangesAndEdits) {
  InputHarness<TextareaMode> input;
  input.set_text("see @a.cpp and @b.cpp");
  // The content repeats the text set above, because spans are installed only when their text
  // matches the input's. The spans are half-open byte ranges: "@a.cpp" is 4..10 and "@b.cpp" is
  // 15..21.
  input.run([](auto& s, Window&, auto& cx) {
    s.install_tokens(InputContent{fendrel::SharedString("see @a.cpp and @b.cpp"),
                                  {{file_token("@a.cpp"), {4, 10}}, {file_token("@b.cpp"), {15, 21}}}},
                     cx);
  });
  ASSERT_NE(input.state().token_store(), nullptr);
  struct Case {
    std::size_t start, end;
    ByteRange expected;
    const char* what;
  };
  // Token ends are treated as outside: an offset equal to a token's start or end stays put, and
  // only one strictly inside moves. An empty range moves to the token's end as a whole, while a
  // non-empty range grows outward on both sides.
  const Case cases[] = {
      {6, 6, {10, 10}, "a caret inside a token goes to its end"},
      {4, 4, {4, 4}, "a caret at its start stays"},
      {10, 10, {10, 10}, "and at its end"},
      {6, 17, {4, 21}, "a range from one token's middle to another's takes both whole"},
      {0, 4, {0, 4}, "a range ending where a token starts is not widened"},
      {10, 15, {10, 15}, "nor one starting where a token ends"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(input.state().normalize_token_range(c.start, c.end), c.expected);
  }

  // Typing over half a token takes the whole token.
  input.edit({{{6, 8}, "X"}});
  // The requested 6..8 grew to 4..10, so six bytes were replaced by one; the second token moves
  // back by five, from 15..21 to 10..16.
  EXPECT_EQ(input.text(), "see X and @b.cpp");
  EXPECT_EQ(input.state().token_store()->size(), 1u);
  EXPECT_EQ(input.state().token_store()->spans()[0].range, (ByteRange{10, 16})) << "the other token moved";

  // Undo brings the removed token back as a token, with one change event.
  input.events.clear();
  input.undo();
  EXPECT_EQ(input.text(), "see @a.cpp and @b.cpp");
  // An assertion and not an expectation, because the next line indexes the first span and must not
  // run on an empty list.
  ASSERT_EQ(input.state().token_store()->size(), 2u);
  EXPECT_EQ(input.state().token_store()->spans()[0].token, file_token("@a.cpp"));
  EXPECT_EQ(input.changes(), 1u);
}

// The two tokens share the border at offset 10, which is the end of one and the start of the next.
// A caret there belongs to neither and stays.
TEST(InputStateTokens, RequestedRangesAroundOneTokenAndTwoAdjacentOnes) {
  InputHarness<TextareaMode> input;
  const std::string text = "abcd@token@next tail";
  input.set_text(text);
  input.run([&](auto& s, Window&, auto& cx) {
    s.install_tokens(InputContent{fendrel::SharedString(text),
                                  {{file_token("@token"), {4, 10}}, {file_token("@next"), {10, 15}}}},
                     cx);
  });
  struct Case {
    std::size_t start, end;
    ByteRange expected;
  };
  // A reversed range counts as a caret at its start, and then follows the caret rule: 8..6 becomes
  // a caret at 8, inside the first token, and goes to 10, while 3..2 simply becomes a caret at 3.
  // The range 8..12 reaches into both tokens and grows to 4..15.
  const Case cases[] = {
      {6, 6, {10, 10}}, {4, 4, {4, 4}},   {10, 10, {10, 10}}, {6, 8, {4, 10}}, {2, 6, {2, 10}},
      {6, 9, {4, 10}},  {8, 6, {10, 10}}, {3, 2, {3, 3}},     {8, 12, {4, 15}}, {16, 18, {16, 18}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(input.state().normalize_token_range(c.start, c.end), c.expected) << c.start << ".." << c.end;

  // A number mask keeps no tokens.
  InputHarness<TextareaMode> number;
  number.set_text("12");
  number.run([](auto& s, Window&, auto& cx) {
    // The mask has to be in place before the install, since that is the call that declines the
    // tokens. The span itself is well formed, so the mask is what keeps the store null.
    s.set_mask_pattern(MaskPattern::number(std::nullopt, std::nullopt));
    s.install_tokens(InputContent{fendrel::SharedString("12"), {{file_token("1"), {0, 1}}}}, cx);
  });
  EXPECT_EQ(number.state().token_store(), nullptr);
}

TEST(InputStateTokens, WithTokensOverlappingAndRepeatedRangesMerge) {
  InputHarness<TextareaMode> input;
  input.set_text("abcdef @t");
  input.run([](auto& s, Window&, auto& cx) {
    s.install_tokens(InputContent{fendrel::SharedString("abcdef @t"), {{file_token("@t"), {7, 9}}}}, cx);
  });
  // Same edits as in the case without tokens, but another result: 1..3 and 2..4 become one range
  // 1..4 that takes "Y", giving "aYef" where the other path gives "aXef". The token at 7..9 is not
  // touched; its presence alone selects the merging path.
  input.edit({{{1, 3}, "X"}, {{2, 4}, "Y"}});
  EXPECT_EQ(input.text(), "aYef @t") << "one range, with the text of the larger start";
  // Two insertions at the same offset also count as one range here, so "2" is dropped. Without
  // tokens both would have been inserted.
  input.edit({{{0, 0}, "1"}, {{0, 0}, "2"}});
  EXPECT_EQ(input.text(), "1aYef @t") << "only the first of two equal ranges";
}

TEST(InputStateTokens, ReplaceTokenPlacesATokenOrRefusesInOrder) {
  InputHarness<TextareaMode> input;
  input.set_text("hello ");
  // Returns what replace_token reports: an empty optional means success, and a value is the reason
  // for the refusal.
  auto place = [&](std::size_t start, std::size_t end, InlineToken token) {
    std::optional<ReplaceTokenError> result;
    input.run([&](auto& s, Window& w, auto& cx) { result = s.replace_token(start, end, token, w, cx); });
    return result;
  };
  EXPECT_EQ(place(6, 6, file_token("@main.cpp")), std::nullopt);
  EXPECT_EQ(input.text(), "hello @main.cpp");
  ASSERT_EQ(input.state().token_store()->size(), 1u);
  // The token waiting to be placed is gone once the call returns, so it cannot attach itself to a
  // later edit.
  EXPECT_EQ(input.state().pending_token(), std::nullopt);
  // "@main.cpp" is nine bytes long and was placed at 6, so the caret stands right after it at 15.
  EXPECT_EQ(input.carets(), (std::vector<std::pair<std::size_t, std::size_t>>{{15, 15}}));
  const std::size_t steps = input.state().history().undo_stack().size();
  // The range is exactly the span of the token already there. The call reports success and adds no
  // undo step, so repeating it leaves no empty step for the user to undo.
  EXPECT_EQ(place(6, 15, file_token("@main.cpp")), std::nullopt) << "the same token again changes nothing";
  EXPECT_EQ(input.state().history().undo_stack().size(), steps);

  // One way to be turned down: setup brings a fresh input into the blocking state, and expected
  // holds the refusal, with an inner token error where the token or its range is to blame.
  struct Refusal {
    const char* what;
    std::function<void(InputBaseState<TextareaMode>&)> setup;
    std::size_t start, end;
    InlineToken token;
    ReplaceTokenError expected;
  };
  // Each entry has one cause, so the expected reason is unambiguous. Ranges are judged more
  // strictly than in a plain edit: 0..99 is refused here and not cut at the end, and 3..2 is
  // refused and not turned into a caret.
  const Refusal refusals[] = {
      {"during a composition", [](auto& s) { s.set_marked_range(ByteRange{0, 1}); }, 0, 0, file_token("@x"),
       {TokenRefusal::Composing}},
      {"a masked input", [](auto& s) { s.set_masked(true); }, 0, 0, file_token("@x"), {TokenRefusal::Unsupported}},
      {"a number input", [](auto& s) { s.set_mask_pattern(MaskPattern::number(std::nullopt, std::nullopt)); }, 0, 0,
       file_token("@x"), {TokenRefusal::Unsupported}},
      {"a token text with a line feed", [](auto&) {}, 0, 0, file_token("@a\nb"),
       {TokenRefusal::Token, InlineTokenError::InvalidToken}},
      {"an empty label", [](auto&) {}, 0, 0, file_token("@x").with_label(""),
       {TokenRefusal::Token, InlineTokenError::InvalidToken}},
      {"a reversed range", [](auto&) {}, 3, 2, file_token("@x"),
       {TokenRefusal::Token, InlineTokenError::RangeOutOfBounds}},
      {"a range past the end", [](auto&) {}, 0, 99, file_token("@x"),
       {TokenRefusal::Token, InlineTokenError::RangeOutOfBounds}},
      {"a validation that fails", [](auto& s) { s.set_validate([](std::string_view, App&) { return false; }); }, 0, 0,
       file_token("@x"), {TokenRefusal::Rejected}},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    // A new input for each case, because the setups leave masks, marked ranges and validators
    // behind that would mix with the next refusal.
    InputHarness<TextareaMode> other;
    other.set_text("hello");
    other.run([&](auto& s, Window&, auto&) { r.setup(s); });
    std::optional<ReplaceTokenError> result;
    other.run([&](auto& s, Window& w, auto& cx) { result = s.replace_token(r.start, r.end, r.token, w, cx); });
    EXPECT_EQ(result, r.expected);
    EXPECT_EQ(other.text(), "hello") << "nothing changed";
    EXPECT_EQ(other.state().token_store(), nullptr);
  }

  // Into a read-only input, which stays read-only; one undo takes the
  // token's text and the token together.
  InputHarness<TextareaMode> locked;
  locked.set_text("hi ");
  locked.run([](auto& s, Window&, auto& cx) { s.set_readonly(true, cx); });
  std::optional<ReplaceTokenError> result;
  // A token is placed by code and not by typing, so the read-only flag does not block it. Callers
  // that must respect the flag have to check it themselves.
  locked.run([&](auto& s, Window& w, auto& cx) { result = s.replace_token(3, 3, file_token("@a"), w, cx); });
  EXPECT_EQ(result, std::nullopt);
  EXPECT_EQ(locked.text(), "hi @a");
  EXPECT_TRUE(locked.state().readonly());
  locked.run([](auto& s, Window&, auto& cx) { s.set_readonly(false, cx); });
  locked.undo();
  EXPECT_EQ(locked.text(), "hi ");
  // Undo may leave an empty store or none, and both mean that no token is left; code that reads
  // the store has to handle both.
  EXPECT_TRUE(locked.state().token_store() == nullptr || locked.state().token_store()->empty());
}

TEST(InputStateTokens, ActivationAndInstallingTokens) {
  InputHarness<TextareaMode> input;
  input.set_text("a @t b");
  const InputContent content{fendrel::SharedString("a @t b"), {{file_token("@t"), {2, 4}}}};
  input.run([&](auto& s, Window&, auto& cx) { s.install_tokens(content, cx); });
  auto activation = [&](std::size_t offset) {
    return input.state().token_activation(offset, {}, TokenActionTrigger{}).has_value();
  };
  // The token is installed, and offset 2 is its start, but without a click callback in the
  // presentation there is nothing to activate.
  EXPECT_FALSE(activation(2)) << "no activation callback installed";
  InlineTokenPresentation presentation;
  // The body is empty because the test asks whether a callback is there, not what it does.
  presentation.on_click = std::make_shared<const InlineTokenPresentation::OnClick>(
      [](const InlineTokenClickEvent&, Window&, App&) {});
  input.run([&](auto& s, Window&, auto& cx) { s.install_token_presentation(presentation, cx); });
  EXPECT_TRUE(activation(2));
  EXPECT_FALSE(activation(3)) << "only the token's start activates it";

  struct Install {
    const char* what;
    std::vector<InlineTokenSpan> spans;
    bool installed;
  };
  // The cases share one input, so their order matters: the first leaves a store behind, and the
  // second shows that a refused list also removes the tokens that were there before. One bad span
  // rejects its whole list.
  const Install installs[] = {
      {"ordered spans inside the text", {{file_token("@t"), {2, 4}}}, true},
      {"spans out of order", {{file_token("b"), {5, 6}}, {file_token("@t"), {2, 4}}}, false},
      {"overlapping spans", {{file_token("@t"), {2, 4}}, {file_token("t b"), {3, 6}}}, false},
      {"a span past the end", {{file_token("b!"), {5, 7}}}, false},
      {"an empty list", {}, false},
  };
  for (const Install& c : installs) {
    SCOPED_TRACE(c.what);
    input.run([&](auto& s, Window&, auto& cx) {
      s.install_tokens(InputContent{fendrel::SharedString("a @t b"), c.spans}, cx);
    });
    EXPECT_EQ(input.state().token_store() != nullptr, c.installed);
  }
  input.run([&](auto& s, Window&, auto& cx) {
    s.install_tokens(InputContent{fendrel::SharedString("other text"), {{file_token("ot"), {0, 2}}}}, cx);
  });
  EXPECT_EQ(input.state().token_store(), nullptr) << "a value of another text installs nothing";

  // Cutting a character: "é" is two bytes.
  InputHarness<TextareaMode> accented;
  accented.set_text("caf\xC3\xA9");
  accented.run([](auto& s, Window&, auto& cx) {
    s.install_tokens(InputContent{fendrel::SharedString("caf\xC3\xA9"), {{file_token("x"), {3, 4}}}}, cx);
  });
  // The span 3..4 ends between the two bytes of "é", which takes up 3..5. It is inside the text
  // and in order, but it is not on character boundaries, so nothing is installed.
  EXPECT_EQ(accented.state().token_store(), nullptr);
}

// ---------------------------------------------------------------------------
// The code editor

// Counts the highlighter calls it gets.
class CountingHighlighter final : public InputHighlighter {
 public:
  // The counts are shared with the test, first for single updates and second for batches, so they
  // outlive this object when a language change destroys it.
  explicit CountingHighlighter(std::shared_ptr<std::pair<int, int>> calls) : m_calls(std::move(calls)) {}
  fendrel::SharedString language() const override { return fendrel::SharedString("test"); }
  void update(std::optional<InputEdit>, const Rope&, bool, Window&, Context<InputBaseState<EditorMode>>&) override {
    ++m_calls->first;
  }
  void update_batch(std::span<const HighlighterEdit> edits, const Rope&, bool, Window&,
                    Context<InputBaseState<EditorMode>>&) override {
    ++m_calls->second;
    batch_sizes.push_back(edits.size());
  }

  // The edits each batch held.
  std::vector<std::size_t> batch_sizes;
  // The three queries below return nothing, so the tests depend on the calls made and not on
  // styles or folds.
  std::vector<fendrel::HighlightedRange> styles(ByteRange, const HighlightStyleResolver&) override { return {}; }
  std::vector<FoldRange> fold_ranges(const Rope&) override { return {}; }
  std::vector<FoldRange> fold_ranges_for_edit(std::size_t, std::size_t, const Rope&) override { return {}; }

 private:
  std::shared_ptr<std::pair<int, int>> m_calls;
};

TEST(InputStateEditor, TheHighlighterHearsEachSingleEditAndOneBatchForSeveral) {
  InputHarness<EditorMode> input;
  auto calls = std::make_shared<std::pair<int, int>>();
  auto made = std::make_shared<int>(0);
  CountingHighlighter* highlighter = nullptr;
  input.run([&](auto& s, Window&, auto&) {
    // The factory is set before the first edit, because the highlighter is built on demand by an
    // edit that finds none.
    s.layout_mode().code_editor()->highlighter_factory = std::make_shared<const HighlighterFactory>(
        [calls, made, &highlighter](fendrel::SharedString) -> std::unique_ptr<InputHighlighter> {
          ++*made;
          auto made_one = std::make_unique<CountingHighlighter>(calls);
          // A plain pointer for looking inside; the input owns the object through the returned
          // unique_ptr. It is valid until the language changes below, so the batch sizes are read
          // before that.
          highlighter = made_one.get();
          return made_one;
        });
  });
  input.type("a");
  input.type("b");
  // The letter that caused the highlighter to be built is reported to it as well, so two letters
  // give two single updates.
  EXPECT_EQ(*calls, std::make_pair(2, 0));
  input.edit({{{0, 0}, "1"}, {{1, 1}, "2"}});
  EXPECT_EQ(*calls, std::make_pair(2, 1));
  EXPECT_EQ(*made, 1);
  ASSERT_NE(highlighter, nullptr);
  EXPECT_EQ(highlighter->batch_sizes, std::vector<std::size_t>{2}) << "the batch holds both edits";

  input.run([](auto& s, Window&, auto&) { s.language(fendrel::SharedString("rust")); });
  EXPECT_EQ(input.state().layout_mode().code_editor()->language->name().view(), "rust");
  // The slot for the highlighter stays and its content becomes null, so code that borrows it has
  // to check for null between a language change and the next edit.
  EXPECT_EQ(*input.state().layout_mode().code_editor()->highlighter->borrow(), nullptr)
      << "the old language's highlighter is dropped";
  input.type("c");
  EXPECT_EQ(*made, 2) << "and the next edit builds one for the new language";
}

TEST(InputStateEditor, AnEditDropsTheDiagnostics) {
  InputHarness<EditorMode> input;
  input.set_text("let x = 1;");
  input.run([](auto& s, Window&, auto&) {
    DiagnosticSet* set = s.layout_mode().diagnostics();
    // Guards the dereference below. Inside a lambda, a failed assertion returns from the lambda
    // alone, and the test body goes on.
    ASSERT_NE(set, nullptr);
    set->reset(s.text());
  });
  input.type("!");
  EXPECT_TRUE(input.state().layout_mode().code_editor()->diagnostics.is_empty());
}


// ---------------------------------------------------------------------------
// The caret blink of inputs in a window

// Two text areas drawn as focusable boxes, so that focus and blur reach
// their listeners as they do for a rendered input.
struct TwoInputs {
  std::vector<Entity<InputBaseState<TextareaMode>>> inputs;

  fendrel::Div render(Window&, Context<TwoInputs>& cx) {
    fendrel::Div row = fendrel::div();
    // Each pass moves the row into a new temporary and chains on that, so the result is not
    // assigned from the very object being overwritten. The box takes the focus handle of the input
    // itself, which ties focus in the window to the input's state.
    for (const auto& input : inputs)
      row = auto(std::move(row)).child(
          fendrel::testing::sized(fendrel::div(), 100, 20).track_focus(input.read(cx.app()).focus_handle()));
    return row;
  }
};

// Opens one window with two inputs and records their events by index. Time stands still except in
// wait(), so the tests can check the caret at exact moments.
class InputCaretTest : public ::testing::Test {
 protected:
  using State = InputBaseState<TextareaMode>;

  InputCaretTest() {
    // The view starts with no inputs, because creating one takes the window, which exists only
    // once this call has returned. The inputs are added in the step that follows.
    m_window = fendrel::testing::open_view<TwoInputs>(m_cx, [this](Context<TwoInputs>& c) {
      m_root = c.weak_entity();
      return TwoInputs{};
    });
    fendrel::testing::in_window(m_cx, m_window, [&](Window& window, App& app) {
      for (int i = 0; i < 2; ++i) {
        Entity<State> input = app.new_entity<State>([&](Context<State>& cx) { return State::make(window, cx); });
        // The index is captured by value, so each listener keeps writing to its own event list
        // after the loop has ended.
        m_subscriptions.push_back(app.subscribe<InputEvent>(
            input, [this, i](Entity<State>, const InputEvent& event, App&) { m_events[i].push_back(event.kind); }));
        m_root->upgrade()->update(app, [&](TwoInputs& root, Context<TwoInputs>& cx) {
          root.inputs.push_back(input);
          cx.notify();
        });
      }
    });
    // The window is made active before the first frame, so that a test can focus an input and see
    // its caret start without further setup.
    fendrel::testing::test_window(m_cx, m_window).simulate_active_status_change(true);
    frame();
  }

  // Refresh asks for a redraw, the simulated request draws it, and running until parked finishes
  // the work this started. Checks made after this call see the settled state.
  void frame() {
    fendrel::testing::in_window(m_cx, m_window, [](Window& w, App&) { w.refresh(); });
    fendrel::testing::test_window(m_cx, m_window).simulate_request_frame();
    m_cx.run_until_parked();
  }
  Entity<State> input(int i) {
    return m_cx.with_app([&](App& app) { return m_root->upgrade()->read(app).inputs[static_cast<std::size_t>(i)]; });
  }
  // Looks the cursor up anew on each call. The reference points into the app's storage, so use it
  // at once and do not keep it across steps that run the app.
  const BlinkCursor& caret(int i) {
    Entity<State> in = input(i);
    return m_cx.with_app([&](App& app) -> const BlinkCursor& { return in.read(app).blink_cursor().read(app); });
  }
  void focus(int i) {
    Entity<State> in = input(i);
    fendrel::testing::in_window(m_cx, m_window, [&](Window& w, App& app) {
      in.update(app, [&](State& s, Context<State>&) { s.focus(w, app); });
    });
    // Focus changes reach their listeners with a drawn frame, so one is drawn here and callers can
    // check carets and events right away.
    frame();
  }
  void key(std::string_view keys) {
    fendrel::testing::simulate_keystrokes(fendrel::testing::test_window(m_cx, m_window), keys);
    m_cx.run_until_parked();
  }
  // Advancing the clock makes timers due, and running until parked executes them; both are needed
  // before a check.
  void wait(fendrel::Duration d) {
    m_cx.advance_clock(d);
    m_cx.run_until_parked();
  }

  // Declared first and so destroyed last: the subscriptions and handles below are released while
  // the app they belong to still exists.
  TestAppContext m_cx;
  fendrel::AnyWindowHandle m_window;
  std::optional<fendrel::WeakEntity<TwoInputs>> m_root;
  std::vector<fendrel::Subscription> m_subscriptions;
  std::vector<InputEvent::Kind> m_events[2];
};

TEST_F(InputCaretTest, TypingHoldsTheCaretThenItBlinksAndBlurHidesIt) {
  using std::chrono::milliseconds;
  EXPECT_FALSE(caret(0).shows_caret()) << "a new input's caret is hidden";
  focus(0);
  EXPECT_TRUE(caret(0).visible()) << "focusing shows the caret at once";
  EXPECT_EQ(m_events[0], (std::vector<InputEvent::Kind>{InputEvent::Kind::Focused}));

  // A keystroke holds the caret solid until 300 ms after the last one.
  key("a");
  wait(milliseconds(200));
  key("b");
  // This is 450 ms after "a" but 250 ms after "b". The caret is still held, so the second key has
  // replaced the first key's 300 ms limit and not merely waited beside it.
  wait(milliseconds(250));
  EXPECT_TRUE(caret(0).paused()) << "250 ms after the last keystroke it is still held";
  EXPECT_TRUE(caret(0).shows_caret());
  wait(milliseconds(100));
  EXPECT_FALSE(caret(0).paused());
  // The phase is read and not assumed, since the test cares that it flips within a period, not
  // which half comes first.
  const bool phase = caret(0).visible();
  wait(milliseconds(500));
  EXPECT_NE(caret(0).visible(), phase) << "then it blinks every 500 ms";

  // Focusing twice runs one cycle: the older step is stale.
  focus(0);
  focus(0);
  // The epoch counts blink steps. If both focus calls had left a cycle running, one period would
  // advance it by two.
  const std::uint64_t epoch = caret(0).epoch();
  wait(milliseconds(500));
  EXPECT_EQ(caret(0).epoch(), epoch + 1) << "one step per period, not two";

  // The other input takes the focus: this caret hides and stays hidden,
  // and keystrokes now go to the other one.
  focus(1);
  EXPECT_FALSE(caret(0).shows_caret());
  EXPECT_EQ(m_events[0].back(), InputEvent::Kind::Blurred);
  key("c");
  wait(milliseconds(1200));
  EXPECT_FALSE(caret(0).shows_caret());
  // Stopping resets the epoch to zero, so a step still scheduled from the earlier cycle has no
  // matching epoch and cannot bring the caret back.
  EXPECT_EQ(caret(0).epoch(), 0u) << "stopped";
  EXPECT_TRUE(caret(1).shows_caret());

  // Activating the window again restarts only the focused input's caret.
  fendrel::testing::test_window(m_cx, m_window).simulate_active_status_change(false);
  frame();
  fendrel::testing::test_window(m_cx, m_window).simulate_active_status_change(true);
  frame();
  EXPECT_TRUE(caret(1).visible());
  EXPECT_FALSE(caret(0).shows_caret());
}


// A chip over a focused element: the chip of a disabled input stops key
// presses in the capture phase, an enabled input's chip lets them through.
struct ChipOverField {
  fendrel::FocusHandle field;
  bool disabled = false;
  // Shared because the view is moved into the window, while the test goes on reading the count
  // from outside.
  std::shared_ptr<int> heard = std::make_shared<int>(0);

  // The outer box listens in the capture phase, which runs from the outside in, so it sees a key
  // before the focused box inside does. If it stops the event there, the inner counter does not
  // move.
  fendrel::Div render(Window&, Context<ChipOverField>&) {
    return fendrel::testing::sized(fendrel::div(), 100, 20)
        .capture_key_down(token_chip_key_capture(disabled))
        .child(fendrel::testing::sized(fendrel::div(), 100, 20)
                   .track_focus(field)
                   .on_key_down([heard = heard](const fendrel::KeyDownEvent&, Window&, App&) { ++*heard; }));
  }
};

TEST(InputStateTokens, ADisabledInputsChipStopsKeyPresses) {
  for (const bool disabled : {true, false}) {
    SCOPED_TRACE(disabled ? "disabled" : "enabled");
    TestAppContext cx;
    std::shared_ptr<int> heard;
    std::optional<fendrel::FocusHandle> field;
    const auto window = fendrel::testing::open_view<ChipOverField>(cx, [&](Context<ChipOverField>& c) {
      // The counter and the focus handle are copied out before the view is handed over, as the
      // test has no other access to them later.
      ChipOverField view{fendrel::FocusHandle(c.app().focus_handles()), disabled};
      heard = view.heard;
      field = view.field;
      return view;
    });
    fendrel::testing::in_window(cx, window, [&](Window& w, App&) { w.focus(*field); });
    // Keys are routed through the elements of the last drawn frame, so the frame has to come after
    // the focus and before the keystrokes.
    fendrel::testing::draw_frame(cx, window, true);
    // Two separate key presses, "a" and "b", hence a count of 2 when they pass.
    fendrel::testing::simulate_keystrokes(fendrel::testing::test_window(cx, window), "a b");
    cx.run_until_parked();
    EXPECT_EQ(*heard, disabled ? 0 : 2);
  }
}

TYPED_TEST(InputStateTest, TheConversionsAndTheFindStateBeforeAnyFindPanel) {
  InputHarness<TypeParam> input;
  // In bytes the emoji takes up 1..5 and "b" starts at 5; in UTF-16 the emoji takes up 1..3 and
  // "b" starts at 3.
  input.set_text("a\xF0\x9F\x98\x80" "b");
  EXPECT_EQ(input.state().range_to_utf16({1, 5}), (fendrel::Utf16Range{1, 3})) << "the emoji is two code units";
  EXPECT_EQ(input.state().range_from_utf16({1, 3}), (ByteRange{1, 5}));
  // Unit 2 falls between the two surrogates and is rounded down to byte 1, so a range can come
  // back empty but does not split a character.
  EXPECT_EQ(input.state().range_from_utf16({1, 2}), (ByteRange{1, 1})) << "an end between the halves is the emoji's start";
  EXPECT_FALSE(input.state().search().active());
  // Without a laid-out frame, an edit drops the preferred columns.
  CursorSelection with_column = selection(6, 6, 0);
  // The column belongs to vertical movement and refers to a layout. With no frame laid out it
  // cannot be worked out again after the edit, so it is cleared and not kept with an old value.
  with_column.preferred_column = PreferredColumn{42, 3};
  input.select({with_column});
  input.type("c");
  EXPECT_FALSE(input.state().selections().primary().preferred_column.has_value());
}

}  // namespace
}  // namespace fendrel_base::input
