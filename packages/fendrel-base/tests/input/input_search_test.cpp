// The input's side of find, in all three modes: opening the session from the
// selection (the query it seeds, the current match from the top of the
// view, the same query kept as it was, a masked input's text kept out of
// it), replace mode against the input's settings and read-only switch, an
// input that offers no find, and edits while the session is active or
// closed.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel_base/input/base/state.h"
#include "input_harness.h"

namespace fendrel_base::input {
namespace {

using fendrel::ByteRange;
using fendrel::Context;
using fendrel::Window;
using input_testing::InputHarness;

// Equal `start` and `end` give a plain caret. The other fields keep their defaults, so the
// selections made here differ only in the range they cover.
CursorSelection search_test_selection(std::size_t start, std::size_t end) {
  CursorSelection s;
  s.start = start;
  s.end = end;
  return s;
}

// Each test body runs once per mode, with `TypeParam` as the mode. The base class depends on it,
// so the tests must reach the members below through `this->`.
template <class M>
class InputSearchTest : public ::testing::Test {
 protected:
  using State = InputBaseState<M>;

  // A searchable input holding `text`.
  void start(std::string_view text) {
    // Find is switched on explicitly, because `open_search` refuses an input that isn't
    // searchable.
    input.run([](State& s, Window&, Context<State>& cx) { s.set_searchable(true, cx); });
    input.set_text(text);
  }
  // Gives back what `open_search` answered: false when the input refuses the request, true
  // otherwise, even if the session was already open.
  bool open(SearchRequest request) {
    bool handled = false;
    input.run([&](State& s, Window&, Context<State>& cx) { handled = s.open_search(request, cx); });
    return handled;
  }
  // A reference into the live state, so each call sees the session as the last edit or request
  // left it. It is const: changes go through `input.run`.
  const SearchSession& session() { return input.state().search(); }
  // Copies the ranges out, so a list taken before an edit would not change with it. They are byte
  // offsets, end exclusive.
  std::vector<ByteRange> matches() { return *session().matcher().matches(); }

  InputHarness<M> input;
};
using InputSearchModes = ::testing::Types<InputMode, TextareaMode, EditorMode>;
TYPED_TEST_SUITE(InputSearchTest, InputSearchModes);

// The selection isn't empty, so the query that stays empty shows that a refused request seeds
// nothing, and the count at zero that it isn't recorded as an opening either.
TYPED_TEST(InputSearchTest, AnInputThatOffersNoFindIgnoresTheRequest) {
  using State = InputBaseState<TypeParam>;
  this->input.run([](State& s, Window&, Context<State>& cx) { s.set_searchable(false, cx); });
  this->input.set_text("one two");
  this->input.select({search_test_selection(0, 3)});
  // Taken after the set-up, so that only notifications caused by the two requests could make a
  // difference.
  const int notified = this->input.notifications;
  EXPECT_FALSE(this->open(SearchRequest::Find));
  EXPECT_FALSE(this->open(SearchRequest::Replace));
  EXPECT_EQ(this->input.state().search_open_count(), 0u);
  EXPECT_FALSE(this->session().open());
  EXPECT_FALSE(this->session().active());
  EXPECT_EQ(this->session().query(), "");
  EXPECT_EQ(this->input.notifications, notified) << "nothing to redraw";

  // Turning find off closes a session that is open.
  this->start("one two");
  this->input.select({search_test_selection(0, 3)});
  ASSERT_TRUE(this->open(SearchRequest::Find));
  this->input.run([](State& s, Window&, Context<State>& cx) { s.set_searchable(false, cx); });
  EXPECT_FALSE(this->session().open());
  EXPECT_FALSE(this->session().active());
  // The matcher holds its own copy of the text. With the session closed it still has the text from
  // before this edit.
  this->input.type("x");
  EXPECT_EQ(this->session().matcher().text().to_string(), "one two") << "edits no longer match";
}

// One session is carried through the whole test, and each step builds on the text, query and
// folding left by the one before, so the order of the steps matters.
TYPED_TEST(InputSearchTest, TheSelectionSeedsTheQueryAndTypingUpdatesTheMatches) {
  this->start("one two One two");
  this->input.select({search_test_selection(0, 3)});
  const int notified = this->input.notifications;
  ASSERT_TRUE(this->open(SearchRequest::Find));
  EXPECT_EQ(this->input.state().search_open_count(), 1u);
  EXPECT_GT(this->input.notifications, notified);
  EXPECT_TRUE(this->session().open());
  EXPECT_TRUE(this->session().active());
  EXPECT_FALSE(this->session().replace_mode());
  EXPECT_EQ(this->session().query(), "one");
  EXPECT_EQ(this->matches(), (std::vector<ByteRange>{{0, 3}, {8, 11}})) << "a new session folds ASCII case";
  EXPECT_FALSE(this->session().match_anchor().has_value()) << "nothing laid out";

  // Typing with find open matches the new text.
  this->input.select({search_test_selection(15, 15)});
  // The text was 15 bytes long, so the space lands at 15 and the new match covers 16 to 19.
  this->input.type(" ONE");
  EXPECT_EQ(this->matches(), (std::vector<ByteRange>{{0, 3}, {8, 11}, {16, 19}}));
  // "two" is as long as the "one" it replaces: the first match goes and the other two keep their
  // offsets.
  this->input.edit({{{0, 3}, "two"}});
  EXPECT_EQ(this->matches(), (std::vector<ByteRange>{{8, 11}, {16, 19}}));
  this->input.undo();
  EXPECT_EQ(this->matches().size(), 3u) << "undo is an edit too";

  // The panel's own query, and a closed panel that no longer follows edits.
  using State = InputBaseState<TypeParam>;
  // Exact folding drops "one" at 0 and "One" at 8, which leaves only the capitals at 16.
  this->input.run(
      [](State& s, Window&, Context<State>& cx) { s.update_search_query("ONE", CaseFolding::Exact, cx); });
  EXPECT_EQ(this->matches(), (std::vector<ByteRange>{{16, 19}}));
  this->input.run([](State& s, Window&, Context<State>& cx) { s.close_search(cx); });
  EXPECT_FALSE(this->session().open());
  // The text now ends in "ONE ONE", but the list still has one match, since a closed session isn't
  // matched again.
  this->input.type(" ONE");
  EXPECT_EQ(this->matches(), (std::vector<ByteRange>{{16, 19}}));

  // Opening again counts again and catches up with the text.
  ASSERT_TRUE(this->open(SearchRequest::Find));
  EXPECT_EQ(this->input.state().search_open_count(), 2u);
  EXPECT_EQ(this->session().query(), "ONE") << "an empty selection keeps the query";
  // The exact folding is kept along with the query: the lower-case "one" at 0 and "One" at 8 stay
  // out.
  EXPECT_EQ(this->matches(), (std::vector<ByteRange>{{16, 19}, {20, 23}}));

  // A masked input's selection stays out of the panel.
  this->input.run([](State& s, Window&, Context<State>&) { s.set_masked(true); });
  // This selects "two", which would replace the query if the input weren't masked.
  this->input.select({search_test_selection(4, 7)});
  ASSERT_TRUE(this->open(SearchRequest::Find));
  EXPECT_EQ(this->session().query(), "ONE");

  // The program's whole new value is matched too.
  this->input.run([](State& s, Window& w, Context<State>& cx) { s.set_value(std::string_view("one ONE"), w, cx); });
  // The folding is still exact, so "one" at 0 to 3 is no match.
  EXPECT_EQ(this->matches(), (std::vector<ByteRange>{{4, 7}}));
}

TYPED_TEST(InputSearchTest, TheSameQueryKeepsItsMatchesAndCurrent) {
  this->start("ab ab ab");
  this->input.select({search_test_selection(3, 5)});
  ASSERT_TRUE(this->open(SearchRequest::Find));
  // Counted from zero, so this is the third match, at 6 to 8. It is set inside `run` because
  // `session()` is const.
  this->input.run([](auto& s, Window&, auto&) { s.search().matcher().set_current(2); });
  const auto list = this->session().matcher().matches();

  // The selection is exactly the query in use: nothing recompiled or matched
  // again, the current match stays.
  this->input.select({search_test_selection(6, 8)});
  // The selection is another "ab" than the one that opened the session: its text is compared with
  // the query, not its place.
  ASSERT_TRUE(this->open(SearchRequest::Find));
  EXPECT_EQ(this->session().matcher().matches(), list);
  EXPECT_EQ(this->session().matcher().current(), 2u);
  this->input.select({search_test_selection(6, 6)});
  ASSERT_TRUE(this->open(SearchRequest::Find));
  EXPECT_EQ(this->session().matcher().matches(), list);
  EXPECT_EQ(this->session().matcher().current(), 2u);
  // All three requests count, including the two that found the session open and changed nothing in
  // it.
  EXPECT_EQ(this->input.state().search_open_count(), 3u);
}

// The matches are 0 to 2, 3 to 5, 6 to 8 and 9 to 11. The current one is the first whose end is at
// or after the anchor: for 5 that is the match ending at 5, for 6 the one ending at 8. An anchor
// of 30 is past them all and falls back to the last.
TYPED_TEST(InputSearchTest, ANewQueryStartsAtTheTopOfTheView) {
  using State = InputBaseState<TypeParam>;
  struct Case {
    std::size_t first_visible;
    std::size_t current;
    const char* why;
  };
  const Case cases[] = {
      {0, 0, "the view at the top"},
      {5, 1, "a match ending at the anchor counts"},
      {6, 2, "the first match that ends after it"},
      {30, 3, "every match above the view: the last"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // A fresh input for each case, since a query already in use would keep its current match and
    // ignore the anchor.
    InputHarness<TypeParam> input;
    input.set_text("ab ab ab ab");
    input.select({search_test_selection(0, 2)});
    input.run([&](State& s, Window&, Context<State>& cx) {
      s.set_searchable(true, cx);
      LastLayout layout;
      // The first line start is what the session takes as its anchor, so the layout has to be in
      // place before `open_search` runs.
      layout.line_starts = {c.first_visible};
      s.set_last_layout(std::move(layout), {});
      // A failed ASSERT leaves only this lambda, so the expectations after `run` are still
      // checked.
      ASSERT_TRUE(s.open_search(SearchRequest::Find, cx));
    });
    EXPECT_EQ(input.state().search().match_anchor(), c.first_visible);
    EXPECT_EQ(input.state().search().matcher().current(), c.current);
    // The same query again: no anchor, the current match stays.
    input.run([](State& s, Window&, Context<State>& cx) { ASSERT_TRUE(s.open_search(SearchRequest::Find, cx)); });
    // The layout is still set, so the anchor is absent because the query is unchanged, not for
    // want of a laid-out line.
    EXPECT_FALSE(input.state().search().match_anchor().has_value());
    EXPECT_EQ(input.state().search().matcher().current(), c.current);
  }
}

TYPED_TEST(InputSearchTest, ReplaceModeNeedsAnInputThatTakesReplacements) {
  using State = InputBaseState<TypeParam>;
  // One value per case, so at most one restriction applies at a time and a refused replace mode
  // can be traced to it.
  enum class Setting { None, Readonly, Disabled, ReplaceOff };
  struct Case {
    SearchRequest request;
    Setting setting;
    bool replace_mode;
    const char* why;
  };
  const Case cases[] = {
      {SearchRequest::Replace, Setting::None, true, "replace asked for and allowed"},
      {SearchRequest::Find, Setting::None, false, "find only"},
      {SearchRequest::Replace, Setting::Readonly, false, "a read-only input opens for finding only"},
      {SearchRequest::Replace, Setting::Disabled, false, "a disabled input too"},
      {SearchRequest::Replace, Setting::ReplaceOff, false, "the input offers no replace"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    InputHarness<TypeParam> input;
    input.run([&](State& s, Window&, Context<State>& cx) {
      s.set_searchable(true, cx);
      // Each switch is set in every case, on or off, and before the request, because replace mode
      // is decided while opening.
      s.set_readonly(c.setting == Setting::Readonly, cx);
      s.set_disabled(c.setting == Setting::Disabled, cx);
      s.set_replace_enabled(c.setting != Setting::ReplaceOff, cx);
      ASSERT_TRUE(s.open_search(c.request, cx));
    });
    EXPECT_TRUE(input.state().search().open()) << "the panel opens either way";
    EXPECT_EQ(input.state().search().replace_mode(), c.replace_mode);
  }

  // Switching to read-only, or replace off, ends replace mode at once.
  for (const bool readonly : {true, false}) {
    InputHarness<TypeParam> input;
    input.run([&](State& s, Window&, Context<State>& cx) {
      s.set_searchable(true, cx);
      ASSERT_TRUE(s.open_search(SearchRequest::Replace, cx));
      // Checked first, so that the false below means replace mode ended rather than never began.
      ASSERT_TRUE(s.search().replace_mode());
      if (readonly)
        s.set_readonly(true, cx);
      else
        s.set_replace_enabled(false, cx);
    });
    EXPECT_FALSE(input.state().search().replace_mode()) << (readonly ? "read-only" : "replace off");
    // Only replacing is withdrawn; the session stays open for finding, without another request.
    EXPECT_TRUE(input.state().search().open());
  }
}

}  // namespace
}  // namespace fendrel_base::input
