// Replacing find matches, in all three modes: the refusals, the current
// match and where the index and the view go after it, a replacement that
// holds the query, every match at once as one undoable edit that keeps the
// tokens, the cursors and the decorations outside the matches, repaired
// replacement text, and matches made stale by edits while find was closed.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel_base/input/base/state.h"
#include "input_harness.h"

namespace fendrel_base::input {
namespace {

using fendrel::ByteRange;
using fendrel::Context;
using fendrel::Window;
using input_testing::cursor_selection;
using input_testing::InputHarness;

using Carets = std::vector<std::pair<std::size_t, std::size_t>>;

// An input with find open on it and its two replace operations.
template <class M>
class Replacer {
 public:
  using State = InputBaseState<M>;

  // A searchable input holding `text`, find active on `query`.
  void start(std::string_view text, std::string_view query) {
    // The query goes in before the text, so the matches exist once start() returns and the tests
    // read them without a further step. The change count still stands at 0 afterwards: the refusal
    // cases expect exactly that.
    input.run([&](State& s, Window&, Context<State>& cx) {
      s.set_searchable(true, cx);
      s.update_search_query(query, CaseFolding::Exact, cx);
    });
    input.set_text(text);
  }
  // The result leaves the callback through a local captured by reference, which relies on run()
  // calling the callback before it returns. replace_all() hands out its count the same way.
  bool replace_current(std::string_view replacement) {
    bool replaced = false;
    input.run([&](State& s, Window& w, Context<State>& cx) {
      replaced = s.replace_current_search_match(replacement, w, cx);
    });
    return replaced;
  }
  std::size_t replace_all(std::string_view replacement) {
    std::size_t count = 0;
    input.run([&](State& s, Window& w, Context<State>& cx) {
      count = s.replace_all_search_matches(replacement, w, cx);
    });
    return count;
  }
  // Moves the index straight in the matcher, past the input state, so a later scrolled() reports
  // the replacement under test and not this setup step. The matcher limits an index that is too
  // large to the last match.
  void set_current(std::size_t index) {
    input.run([&](State& s, Window&, Context<State>&) { s.search().matcher().set_current(index); });
  }
  const SearchMatcher& matcher() { return input.state().search().matcher(); }
  // Returns a copy of the list, so an expectation keeps its values even if a later replacement
  // makes the matches again.
  std::vector<ByteRange> matches() { return *matcher().matches(); }
  std::optional<ScrollRequest> scrolled() { return input.state().last_scroll_request(); }

  // Doubles as the expected last field of the scroll requests that go towards the end: true for
  // the code editor, false for the other two modes.
  static constexpr bool k_editor = is_editor_mode<M>;
  InputHarness<M> input;
};

template <class M>
class SearchReplaceTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test and mode, so no text, history or scroll request
  // carries over from one test to the next.
  Replacer<M> t;
};
using SearchReplaceModes = ::testing::Types<InputMode, TextareaMode, EditorMode>;
TYPED_TEST_SUITE(SearchReplaceTest, SearchReplaceModes);

TYPED_TEST(SearchReplaceTest, AnInputThatMayNotBeChangedOrHasNoMatchesKeepsItsText) {
  using State = InputBaseState<TypeParam>;
  struct Case {
    const char* why;
    // A plain function pointer, so the setup lambdas in the table cannot capture; all they need
    // comes through their parameters.
    void (*setup)(State&, Context<State>&);
    const char* query;
  };
  const Case cases[] = {
      {"disabled", [](State& s, Context<State>& cx) { s.set_disabled(true, cx); }, "x"},
      {"read-only", [](State& s, Context<State>& cx) { s.set_readonly(true, cx); }, "x"},
      {"no permission to replace", [](State& s, Context<State>& cx) { s.set_replace_enabled(false, cx); }, "x"},
      {"no matches", [](State&, Context<State>&) {}, "zzz"},
      {"no query", [](State&, Context<State>&) {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Replacer<TypeParam> r;
    r.start("a x b x", c.query);
    // The setup runs after start(), so in the first three cases the matches 2..3 and 6..7 are
    // already there and the switch alone makes the replacement fail. In the last two cases nothing
    // is switched and the match list is empty.
    r.input.run([&](State& s, Window&, Context<State>& cx) { c.setup(s, cx); });
    EXPECT_FALSE(r.replace_current("y"));
    EXPECT_EQ(r.replace_all("y"), 0u);
    EXPECT_EQ(r.input.text(), "a x b x");
    EXPECT_EQ(r.input.changes(), 0u);
    EXPECT_TRUE(r.input.state().history().undo_stack().empty());
    EXPECT_EQ(r.scrolled(), std::nullopt) << "nothing to scroll to";
  }
}

TYPED_TEST(SearchReplaceTest, TheCurrentMatchGoesAndTheNextTakesItsIndexUntilTheLastWrapsToTheFirst) {
  this->t.start("x1 x2 x3", "x");
  ASSERT_EQ(this->t.matches(), (std::vector<ByteRange>{{0, 1}, {3, 4}, {6, 7}}));
  // Starts from the middle match, so that the first replacement has a following match and the
  // second one has none.
  this->t.set_current(1);

  // A middle match: the index stays and names the next match; the view
  // follows forward to that match, the code editor keeping its margin.
  ASSERT_TRUE(this->t.replace_current("yy"));
  EXPECT_EQ(this->t.input.text(), "x1 yy2 x3");
  // The replacement is one byte longer than the match, so the old 6..7 becomes 7..8. The old 3..4
  // is gone and index 1 names its successor.
  EXPECT_EQ(this->t.matches(), (std::vector<ByteRange>{{0, 1}, {7, 8}}));
  EXPECT_EQ(this->t.matcher().current(), 1u);
  // The 7 is the end of 6..7 in the text before the edit. Measured after the edit, that match
  // would end at 8.
  EXPECT_EQ(this->t.scrolled(), (ScrollRequest{7, ScrollRule::TowardsEnd, this->t.k_editor}))
      << "the end of the next match, before the replacement";
  EXPECT_EQ(this->t.input.changes(), 1u);

  // The last match: the first becomes current and the view may go back.
  ASSERT_TRUE(this->t.replace_current("z"));
  EXPECT_EQ(this->t.input.text(), "x1 yy2 z3");
  EXPECT_EQ(this->t.matches(), (std::vector<ByteRange>{{0, 1}}));
  // Index 1 would lie past the one match left, so it goes round to 0. The request then names
  // offset 1, the end of 0..1, with no margin even in the code editor.
  EXPECT_EQ(this->t.matcher().current(), 0u);
  EXPECT_EQ(this->t.scrolled(), (ScrollRequest{1, ScrollRule::Either, false}));

  // The only match is its own successor.
  ASSERT_TRUE(this->t.replace_current(""));
  EXPECT_EQ(this->t.input.text(), "1 yy2 z3") << "an empty replacement deletes";
  EXPECT_TRUE(this->t.matches().empty());
  // With an empty list the call reports false and must not count as a change: the total below
  // stays at the three replacements that succeeded.
  EXPECT_FALSE(this->t.replace_current("q"));
  EXPECT_EQ(this->t.input.changes(), 3u) << "one change per replacement";

  // Each replacement is an undo step of its own.
  this->t.input.undo();
  EXPECT_EQ(this->t.input.text(), "x1 yy2 z3");
}

TYPED_TEST(SearchReplaceTest, AReplacementHoldingTheQueryLeavesTheCurrentMatchInIt) {
  this->t.start("ab-ab", "ab");
  ASSERT_TRUE(this->t.replace_current("<ab>"));
  EXPECT_EQ(this->t.input.text(), "<ab>-ab");
  // Index 0 now names 1..3 inside the inserted text and not the old second match, so replacing
  // once more would work on the same place and give "<<ab>>-ab".
  EXPECT_EQ(this->t.matches(), (std::vector<ByteRange>{{1, 3}, {5, 7}}));
  EXPECT_EQ(this->t.matcher().current(), 0u) << "the match inside the replacement";
}

TYPED_TEST(SearchReplaceTest, ReplaceAllReplacesTheMatchesOfTheTextAsItStoodAsOneEdit) {
  struct Case {
    const char* why;
    const char* text;
    const char* query;
    const char* replacement;
    std::size_t count;
    const char* after;
  };
  // Each count is the number of matches in the starting text: "x x" gives 2 although "xx xx" holds
  // four. The byte 0xFF is not valid UTF-8 and arrives as U+FFFD, three bytes long. That expected
  // literal is split before the b because b is a hex digit and would otherwise be read as part of
  // the escape.
  const Case cases[] = {
      {"plain", "a-b-c", "-", "+", 2, "a+b+c"},
      {"the replacement holds the query", "x x", "x", "xx", 2, "xx xx"},
      {"the replacement makes a new match", "aab", "ab", "a", 1, "aa"},
      {"an empty replacement deletes", "a-b-c", "-", "", 2, "abc"},
      {"longer and shorter", "one two one", "one", "1", 2, "1 two 1"},
      {"text that is not UTF-8 is repaired", "a-b", "-", "\xff", 1, "a\xEF\xBF\xBD" "b"},
      {"multi-byte text", "é-é-é", "é", "e", 3, "e-e-e"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Replacer<TypeParam> r;
    r.start(c.text, c.query);
    EXPECT_EQ(r.replace_all(c.replacement), c.count);
    EXPECT_EQ(r.input.text(), c.after);
    EXPECT_EQ(r.input.changes(), 1u) << "one change event";
    EXPECT_EQ(r.input.state().history().undo_stack().size(), 1u) << "one undo step";
    // The request names offset 0 whatever the case, even where the first match starts later, as in
    // "a-b-c" with its match at 1..2.
    EXPECT_EQ(r.scrolled(), (ScrollRequest{0, ScrollRule::TowardsEnd, r.k_editor}));
    // One undo must bring back the whole starting text, however many matches were replaced.
    r.input.undo();
    EXPECT_EQ(r.input.text(), c.text);
  }
}

TYPED_TEST(SearchReplaceTest, OneUndoAfterReplaceAllRestoresTextCaretsAndATokenOutsideTheMatches) {
  using State = InputBaseState<TypeParam>;
  const std::string text = "ab @tok ab ab";
  this->t.start(text, "ab");
  this->t.input.run([&](State& s, Window&, Context<State>& cx) {
    s.install_tokens(InputContent{fendrel::SharedString(text), {{InlineToken("file:@tok", "@tok"), {3, 7}}}}, cx);
  });
  // A caret after the token, a selection in the middle match, and a caret
  // at the end.
  this->t.input.select({cursor_selection(7, 7, 1), cursor_selection(9, 10, 2), cursor_selection(13, 13, 3)});

  EXPECT_EQ(this->t.replace_all("xyz"), 3u);
  EXPECT_EQ(this->t.input.text(), "xyz @tok xyz xyz");
  // Asserted and not merely expected, since the next lines read through this pointer and take the
  // first span.
  ASSERT_NE(this->t.input.state().token_store(), nullptr);
  ASSERT_EQ(this->t.input.state().token_store()->size(), 1u);
  EXPECT_EQ(this->t.input.state().token_store()->spans()[0].range, (ByteRange{4, 8})) << "the token moved along";
  EXPECT_EQ(this->t.input.carets(), (Carets{{8, 8}, {12, 12}, {16, 16}}))
      << "the cursors follow the text; one inside a match ends after its replacement";
  EXPECT_EQ(this->t.input.changes(), 1u);

  // The history holds the matched and inserted texts only.
  const UndoTransaction& step = this->t.input.state().history().undo_stack().back();
  std::size_t kept = 0;
  for (const Change& change : step.changes)
    kept += change.old_text.size() + change.new_text.size();
  // Three matches of 2 bytes and three replacements of 3 give 15. A record of the whole text
  // before and after would hold 13 + 16 = 29 bytes, so this sum catches a step that stores more
  // than the matches.
  EXPECT_EQ(kept, 3u * (2 + 3));

  this->t.input.undo();
  EXPECT_EQ(this->t.input.text(), text);
  ASSERT_NE(this->t.input.state().token_store(), nullptr);
  ASSERT_EQ(this->t.input.state().token_store()->size(), 1u);
  EXPECT_EQ(this->t.input.state().token_store()->spans()[0].range, (ByteRange{3, 7}));
  // The selection 9..10 comes back as it was, not as a caret moved back from 12, so undo must
  // restore recorded selections.
  EXPECT_EQ(this->t.input.carets(), (Carets{{7, 7}, {9, 10}, {13, 13}}));

  this->t.input.redo();
  EXPECT_EQ(this->t.input.text(), "xyz @tok xyz xyz");
  EXPECT_EQ(this->t.input.carets(), (Carets{{8, 8}, {12, 12}, {16, 16}}));
}

TYPED_TEST(SearchReplaceTest, AMatchInsideATokenReplacesTheWholeToken) {
  using State = InputBaseState<TypeParam>;
  const std::string text = "ab @ab";
  this->t.start(text, "ab");
  this->t.input.run([&](State& s, Window&, Context<State>& cx) {
    s.install_tokens(InputContent{fendrel::SharedString(text), {{InlineToken("file:@ab", "@ab"), {3, 6}}}}, cx);
  });
  // The second match is 4..6, inside the token at 3..6. Its edit widens to the whole token, so the
  // @ goes too and the result is "c c", not "c @c". It still counts as one replacement.
  EXPECT_EQ(this->t.replace_all("c"), 2u);
  EXPECT_EQ(this->t.input.text(), "c c") << "an edit never cuts a token";
  EXPECT_TRUE(this->t.input.state().token_store()->empty());
  this->t.input.undo();
  EXPECT_EQ(this->t.input.text(), text);
  EXPECT_EQ(this->t.input.state().token_store()->size(), 1u);
}

TYPED_TEST(SearchReplaceTest, MatchesMadeStaleByEditsWhileFindWasClosedAreMadeAgain) {
  using State = InputBaseState<TypeParam>;
  this->t.start("x-x", "x");
  this->t.input.run([](State& s, Window&, Context<State>& cx) { s.close_search(cx); });
  this->t.input.select({cursor_selection(0, 0)});
  // Typed at offset 0 with find closed, which moves the old matches by one byte while the matcher
  // keeps its list.
  this->t.input.type("x");
  ASSERT_EQ(this->t.input.text(), "xx-x");
  ASSERT_EQ(this->t.matches(), (std::vector<ByteRange>{{0, 1}, {2, 3}})) << "the old ranges, of the old text";

  // Index 1 tells the two outcomes apart. Carried over to the new list it would name 1..2 and give
  // "xy-x"; starting again at the first match gives "yx-x".
  this->t.set_current(1);
  ASSERT_TRUE(this->t.replace_current("y"));
  EXPECT_EQ(this->t.input.text(), "yx-x")
      << "the first match of the new text: a new list starts again at its first match";

  EXPECT_EQ(this->t.replace_all("z"), 2u);
  EXPECT_EQ(this->t.input.text(), "yz-z");
}

TEST(SearchReplaceLine, ASingleLineInputDropsLineBreaksAndRefusesAValueItsChecksRefuse) {
  using State = InputBaseState<InputMode>;
  Replacer<InputMode> t;
  t.start("a-b-c", "-");
  // Both line breaks are dropped from the replacement before it is inserted, so just the +
  // remains, and both matches still count.
  EXPECT_EQ(t.replace_all("\n+\r"), 2u);
  EXPECT_EQ(t.input.text(), "a+b+c");

  Replacer<InputMode> checked;
  checked.start("1-2-3", "-");
  checked.input.run([](State& s, Window&, Context<State>&) {
    // The check sees the value the edit would produce, here "1x2x3" for all matches or "1x2-3" for
    // the first one, and refuses it because of the x.
    s.set_validate([](std::string_view value, fendrel::App&) { return value.find('x') == std::string_view::npos; });
  });
  EXPECT_EQ(checked.replace_all("x"), 0u);
  EXPECT_FALSE(checked.replace_current("x"));
  EXPECT_EQ(checked.input.text(), "1-2-3");
  EXPECT_EQ(checked.input.changes(), 0u);
  EXPECT_EQ(checked.matcher().current(), 0u);
  // The same input then takes a replacement that passes the check, so a refusal leaves the matches
  // and the current index usable.
  EXPECT_TRUE(checked.replace_current("+"));
  EXPECT_EQ(checked.input.text(), "1+2-3");
}

TEST(SearchReplaceEditor, DecorationsOutsideTheMatchesMoveWithTheText) {
  using State = InputBaseState<EditorMode>;
  Replacer<EditorMode> t;
  t.start("ab cd ab", "ab");
  t.input.run([](State& s, Window&, Context<State>&) {
    s.extras().text_decorations.set(DecorationCollectionId{1}, {TextDecoration{{3, 5}, {}}});
  });
  EXPECT_EQ(t.replace_all("wxyz"), 2u);
  EXPECT_EQ(t.input.text(), "wxyz cd wxyz");
  const auto layers = t.input.state().decoration_layers();
  ASSERT_EQ(layers.size(), 1u);
  ASSERT_EQ(layers[0].size(), 1u);
  // The decoration lies on "cd". Just the first match stands before it, and that grows from 2 to 4
  // bytes, so 3..5 moves by 2 to 5..7. The second replacement must not move it.
  EXPECT_EQ(layers[0][0].range, (ByteRange{5, 7}));
}

}  // namespace
}  // namespace fendrel_base::input
