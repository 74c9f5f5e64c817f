// The input's deletion commands in all three modes, typed through the
// window's keymap into a focused input view: Backspace handing the key on
// at the start of the text, bracket pairs deleted together (or not), tokens
// and CR LF pairs as one step, folds, the undo steps the commands make, the
// line and word deletions per mode, and the inputs that refuse.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/app/app.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel_base/input/actions.h"
#include "fendrel_base/input/base/state.h"
#include "input_harness.h"
#include "input_view_harness.h"

namespace fendrel_base::input {
namespace {

using fendrel::App;
using fendrel::Pixels;
using fendrel::px;
using fendrel::SharedString;
using fendrel::Window;
using input_testing::cursor_selection;
using input_testing::InputHarness;
using input_testing::InputViewHarness;

using DelCarets = std::vector<std::pair<std::size_t, std::size_t>>;

enum class DelOp : std::uint8_t { Backspace, Delete, PreviousWord, NextWord, LineStart, LineEnd };

constexpr DelOp k_del_all_ops[] = {DelOp::Backspace, DelOp::Delete,    DelOp::PreviousWord,
                                   DelOp::NextWord,  DelOp::LineStart, DelOp::LineEnd};

const char* del_name(DelOp op) {
  switch (op) {
    case DelOp::Backspace: return "backspace";
    case DelOp::Delete: return "delete";
    case DelOp::PreviousWord: return "previous word";
    case DelOp::NextWord: return "next word";
    case DelOp::LineStart: return "to the line start";
    case DelOp::LineEnd: return "to the line end";
  }
  return "?";
}

// The default key of each deletion; the two line deletions have none.
const char* del_key(DelOp op) {
  switch (op) {
    case DelOp::Backspace: return "backspace";
    case DelOp::Delete: return "delete";
    case DelOp::PreviousWord: return "ctrl-backspace";
    case DelOp::NextWord: return "ctrl-delete";
    case DelOp::LineStart:
    case DelOp::LineEnd: return nullptr;
  }
  return nullptr;
}

fendrel::BoxedAction del_action(DelOp op) {
  switch (op) {
    case DelOp::Backspace: return Backspace().boxed_clone();
    case DelOp::Delete: return Delete().boxed_clone();
    case DelOp::PreviousWord: return DeleteToPreviousWordStart().boxed_clone();
    case DelOp::NextWord: return DeleteToNextWordEnd().boxed_clone();
    case DelOp::LineStart: return DeleteToBeginningOfLine().boxed_clone();
    case DelOp::LineEnd: return DeleteToEndOfLine().boxed_clone();
  }
  return Backspace().boxed_clone();
}

// A focused input rendered as a view, with the helpers these tests share
// with the method-level harness.
template <class M>
class DelInput {
 public:
  using State = InputBaseState<M>;

  DelInput() = default;
  explicit DelInput(fendrel::Size<Pixels> size) : view(size) {}

  template <class F>
  void run(F&& f) {
    view.run(std::forward<F>(f));
  }
  void set_text(std::string_view text) { view.set_text(text); }
  void select(std::vector<CursorSelection> list) {
    run([&](State& s, Window&, auto&) { s.set_selections(Selections(list)); });
  }
  void edit(std::vector<Replacement> edits) {
    run([&](State& s, Window& w, auto& cx) { s.replace_text_in_ranges(edits, w, cx); });
  }
  void type(std::string_view text) {
    run([&](State& s, Window& w, auto& cx) { s.replace_text_in_range(std::nullopt, text, w, cx); });
  }
  void undo() { view.keys("ctrl-z"); }
  const State& state() { return view.state(); }
  std::string text() { return view.text(); }
  DelCarets carets() {
    DelCarets out;
    for (const CursorSelection& s : state().selections())
      out.emplace_back(s.start, s.end);
    return out;
  }
  std::size_t changes() const {
    return static_cast<std::size_t>(std::ranges::count(view.events, InputEvent::changed()));
  }

  InputViewHarness<M> view;
  fendrel::testing::TestAppContext& cx = view.cx;
  std::vector<InputEvent>& events = view.events;
};

// Deletes through the view: the key through the keymap, or, for the line
// deletions, the action dispatched to the focused input. True when the
// action went on past the input to the element around it.
template <class M>
bool del_run(DelInput<M>& input, DelOp op) {
  input.view.passed.clear();
  if (const char* key = del_key(op)) {
    input.view.keys(key);
  } else {
    fendrel::testing::in_window(input.cx, input.view.window(),
                                [&](Window& w, App& app) { w.dispatch_action(del_action(op), app); });
    input.cx.run_until_parked();
    input.view.frame();
  }
  const std::string name(del_action(op)->name());
  EXPECT_LE(input.view.passed.size(), 1u);
  return std::ranges::count(input.view.passed, name) > 0;
}

// Runs one deletion as a listener that is still registered would, when the
// input was disabled or made read-only after its last frame: with dispatch
// stopped, so that the answer tells whether the handler handed it on.
template <class M>
bool del_call(InputHarness<M>& input, DelOp op) {
  bool passed = false;
  input.run([&](auto& s, Window& w, auto& cx) {
    cx.app().set_propagate_event(false);
    switch (op) {
      case DelOp::Backspace: s.backspace(w, cx); break;
      case DelOp::Delete: s.delete_forward(w, cx); break;
      case DelOp::PreviousWord: s.delete_previous_word(w, cx); break;
      case DelOp::NextWord: s.delete_next_word(w, cx); break;
      case DelOp::LineStart: s.delete_to_beginning_of_line(w, cx); break;
      case DelOp::LineEnd: s.delete_to_end_of_line(w, cx); break;
    }
    passed = cx.app().propagate_event();
    cx.app().set_propagate_event(true);
  });
  return passed;
}

// The text with one caret and no history or events yet.
template <class H>
void del_start(H& input, std::string_view text, std::vector<CursorSelection> selections) {
  input.set_text(text);
  input.select(std::move(selections));
  input.run([](auto& s, Window&, auto&) {
    s.history().clear();
    s.history().set_merge_blocked(false);
  });
  input.events.clear();
}

template <class H>
std::size_t del_steps(H& input) {
  return input.state().history().undo_stack().size();
}

// One key at one caret and what it leaves: the text and the caret.
struct DelCase {
  std::size_t caret;
  DelOp op;
  std::string_view after;
  std::size_t caret_after;
  const char* why;
};

// Runs the case on `text` (after `set_up`, given the state with the text
// in place) and checks that the key was taken and what it left.
template <class H>
void del_expect(H& input, std::string_view text, const DelCase& c,
                const std::function<void(typename H::State&, fendrel::Context<typename H::State>&)>& set_up = {}) {
  del_start(input, text, {cursor_selection(c.caret, c.caret, 0)});
  if (set_up)
    input.run([&](auto& s, Window&, auto& cx) { set_up(s, cx); });
  EXPECT_FALSE(del_run(input, c.op)) << "the key is taken";
  EXPECT_EQ(input.text(), c.after);
  EXPECT_EQ(input.carets(), (DelCarets{{c.caret_after, c.caret_after}}));
}

// A small language: parentheses, quotes and a two-character comment
// opener as pairs, with comments shut out of the parentheses; everything
// after a "#" is a comment.
class DelCommentContext final : public SyntaxContextProvider {
 public:
  SyntaxContext context_at(const Rope& text, std::size_t offset) override {
    return text.text_in(0, offset).find('#') != std::string::npos ? SyntaxContext::Comment : SyntaxContext::Code;
  }
};

class DelLanguages final : public LanguageProvider {
 public:
  SharedString language_name(std::string_view name) const override { return SharedString(name); }
  std::shared_ptr<const LanguageConfig> config(std::string_view) const override { return m_config; }
  std::shared_ptr<SyntaxContextProvider> syntax_context_provider(std::string_view) const override {
    return std::make_shared<DelCommentContext>();
  }

 private:
  std::shared_ptr<const LanguageConfig> m_config = std::make_shared<const LanguageConfig>(
      LanguageConfig::default_config()
          .brackets({{SharedString("("), SharedString(")")}})
          .auto_closing_pairs({{SharedString("("), SharedString(")"), {SyntaxContext::Comment}},
                               {SharedString("'"), SharedString("'"), {}},
                               {SharedString("/*"), SharedString(" */"), {}}}));
};

// A code editor view narrow enough that "aaaa bbbb cccc" wraps into rows
// of "aaaa ", "bbbb " and "cccc".
constexpr fendrel::Size<Pixels> k_del_narrow{px(136), px(200)};

// ---------------------------------------------------------------------------
// Handing the key on

template <class M>
void del_check_start_of_text() {
  DelInput<M> input;
  struct Case {
    std::vector<CursorSelection> selections;
    DelOp op;
    bool passed;
    std::string_view after;
    DelCarets carets;
    const char* why;
  };
  const Case cases[] = {
      {{cursor_selection(0, 0, 0)}, DelOp::Backspace, true, "ab", {{0, 0}}, "a lone caret at 0 hands the key on"},
      {{cursor_selection(0, 0, 0), cursor_selection(2, 2, 1)},
       DelOp::Backspace,
       false,
       "a",
       {{0, 0}, {1, 1}},
       "with a second caret that one deletes and the one at 0 deletes nothing"},
      {{cursor_selection(0, 1, 0)}, DelOp::Backspace, false, "b", {{0, 0}}, "a selection from 0 goes"},
      {{cursor_selection(0, 0, 0)}, DelOp::PreviousWord, false, "ab", {{0, 0}}, "only Backspace hands it on"},
      {{cursor_selection(2, 2, 0)}, DelOp::Delete, false, "ab", {{2, 2}}, "Delete at the end keeps the key"},
  };
  for (const Case& c : cases) {
    // A single line holds one cursor.
    if (std::is_same_v<M, InputMode> && c.selections.size() > 1)
      continue;
    SCOPED_TRACE(c.why);
    del_start(input, "ab", c.selections);
    EXPECT_EQ(del_run(input, c.op), c.passed);
    EXPECT_EQ(input.text(), c.after);
    EXPECT_EQ(input.carets(), c.carets);
    EXPECT_EQ(input.changes(), c.after == "ab" ? 0u : 1u) << "a deletion of nothing tells nobody";
    EXPECT_EQ(del_steps(input), c.after == "ab" ? 0u : 1u);
  }
}

TEST(InputDelete, BackspaceAtTheStartHandsTheKeyOnInEveryMode) {
  {
    SCOPED_TRACE("single line");
    del_check_start_of_text<InputMode>();
  }
  {
    SCOPED_TRACE("text area");
    del_check_start_of_text<TextareaMode>();
  }
  {
    SCOPED_TRACE("code editor");
    del_check_start_of_text<EditorMode>();
  }
}

TEST(InputDelete, DisabledAndReadOnlyInputsDeleteNothingAndHandTheKeysOn) {
  DelInput<TextareaMode> view;
  InputHarness<TextareaMode> input;
  for (const bool disabled : {true, false}) {
    SCOPED_TRACE(disabled ? "disabled" : "read-only");
    const auto refuse = [&](auto& s, Window&, auto& cx) {
      disabled ? s.set_disabled(true, cx) : s.set_readonly(true, cx);
    };
    const auto allow = [](auto& s, Window&, auto& cx) {
      s.set_disabled(false, cx);
      s.set_readonly(false, cx);
    };
    for (const DelOp op : k_del_all_ops) {
      SCOPED_TRACE(del_name(op));
      // The view registers no deletion: every key reaches the element
      // around the input.
      del_start(view, "ab cd", {cursor_selection(3, 3, 0)});
      view.run(refuse);
      EXPECT_TRUE(del_run(view, op));
      EXPECT_EQ(view.text(), "ab cd");
      EXPECT_EQ(view.changes(), 0u);
      view.run(allow);

      // A listener of an earlier frame still runs the handler: it changes
      // nothing and takes the key, but Backspace at the start hands it on.
      del_start(input, "ab cd", {cursor_selection(3, 3, 0)});
      input.run(refuse);
      EXPECT_FALSE(del_call(input, op));
      EXPECT_EQ(input.text(), "ab cd");
      EXPECT_EQ(input.carets(), (DelCarets{{3, 3}}));
      EXPECT_EQ(input.changes(), 0u);
      EXPECT_EQ(del_steps(input), 0u);
      input.select({cursor_selection(0, 0, 0)});
      EXPECT_EQ(del_call(input, op), op == DelOp::Backspace);
      EXPECT_EQ(input.text(), "ab cd");
      input.run(allow);
    }
  }
}

TEST(InputDelete, EveryDefaultKeyDeletes) {
  DelInput<TextareaMode> input;
  const std::pair<const char*, std::string_view> cases[] = {
      {"backspace", "ab c ef"},  {"shift-backspace", "ab c ef"}, {"delete", "ab cdef"},
      {"shift-delete", "ab cdef"}, {"ctrl-backspace", "ab  ef"},   {"ctrl-delete", "ab cd"},
  };
  for (const auto& [key, after] : cases) {
    SCOPED_TRACE(key);
    del_start(input, "ab cd ef", {cursor_selection(5, 5, 0)});
    input.view.keys(key);
    EXPECT_EQ(input.text(), after);
    EXPECT_TRUE(input.view.passed.empty());
  }
}

// ---------------------------------------------------------------------------
// Bracket pairs

class InputDeletePairs : public ::testing::Test {
 protected:
  InputDeletePairs() {
    input.cx.update([](App& app) { set_language_provider(std::make_shared<DelLanguages>(), app); });
  }
  DelInput<EditorMode> input;
};

TEST_F(InputDeletePairs, BothHalvesGoUnlessEscapedOrShutOutOfThePlace) {
  const std::pair<std::string_view, DelCase> cases[] = {
      {"x ()", {3, DelOp::Backspace, "x ", 2, "typed separately, in code"}},
      {"''", {1, DelOp::Backspace, "", 0, "a quote pair"}},
      {"/* */", {2, DelOp::Backspace, "", 0, "a pair of several characters on each side"}},
      {"# ()", {3, DelOp::Backspace, "# )", 2, "a comment shuts the parentheses out: only the opener"}},
      {"\\()", {2, DelOp::Backspace, "\\)", 1, "an escaped opener: only the opener"}},
      {"\\\\()", {3, DelOp::Backspace, "\\\\", 2, "two backslashes escape each other: both"}},
      {"(x)", {2, DelOp::Backspace, "()", 1, "not between the halves: one character"}},
      {"( )", {1, DelOp::Backspace, " )", 0, "a space between: only the opener"}},
      {"()", {1, DelOp::Delete, "(", 1, "delete takes one character"}},
  };
  for (const auto& [text, c] : cases) {
    SCOPED_TRACE(c.why);
    del_expect(input, text, c);
    EXPECT_EQ(input.changes(), 1u);
    ASSERT_EQ(del_steps(input), 1u);
    input.undo();
    EXPECT_EQ(input.text(), text) << "one undo step gives both halves back";
  }
}

TEST_F(InputDeletePairs, APairTheEditorClosedGoesWholeEvenWhereItWouldBeShutOut) {
  del_start(input, "", {cursor_selection(0, 0, 0)});
  input.type("(");
  ASSERT_EQ(input.text(), "()");
  // A comment opener put before the pair: the place is now a comment, but
  // the record of the closed pair still holds.
  input.edit({{{0, 0}, "#"}});
  input.select({cursor_selection(2, 2, 0)});
  input.run([](auto& s, Window&, auto&) { s.history().set_merge_blocked(true); });
  const std::size_t steps = del_steps(input);
  del_run(input, DelOp::Backspace);
  EXPECT_EQ(input.text(), "#");
  EXPECT_EQ(del_steps(input), steps + 1) << "a step of its own";
  EXPECT_EQ(input.state().history().undo_stack().back().kind, EditKind::Other);
  EXPECT_TRUE(input.state().layout_mode().auto_closed_pairs().pairs().empty()) << "the record goes with the pair";
}

TEST_F(InputDeletePairs, NoPairDeletionWithoutTheAidOrALoneCaret) {
  struct Case {
    std::function<void(InputBaseState<EditorMode>&)> set_up;
    std::vector<CursorSelection> selections;
    std::string_view after;
    const char* why;
  };
  const Case cases[] = {
      {[](auto& s) { s.layout_mode().code_editor()->auto_close = false; },
       {cursor_selection(1, 1, 0)},
       ")",
       "pairs switched off"},
      {[](auto&) {}, {cursor_selection(1, 1, 0), cursor_selection(2, 2, 1)}, "", "two carets: one character each"},
      {[](auto&) {}, {cursor_selection(0, 1, 0)}, ")", "a selection goes, nothing more"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    DelInput<EditorMode> editor;
    editor.cx.update([](App& app) { set_language_provider(std::make_shared<DelLanguages>(), app); });
    editor.run([&](auto& s, Window&, auto&) { c.set_up(s); });
    del_start(editor, "()", c.selections);
    del_run(editor, DelOp::Backspace);
    EXPECT_EQ(editor.text(), c.after);
  }
  // A text area has no language: one character.
  DelInput<TextareaMode> area;
  del_start(area, "()", {cursor_selection(1, 1, 0)});
  del_run(area, DelOp::Backspace);
  EXPECT_EQ(area.text(), ")");
}

// ---------------------------------------------------------------------------
// One step: characters, tokens and line breaks

template <class M>
void del_check_units() {
  DelInput<M> input;
  // With `token` set, "@tok" at 2..6 is an inline token.
  struct Case {
    std::string_view text;
    bool token;
    DelCase key;
  };
  const Case cases[] = {
      {"a @tok b", true, {6, DelOp::Backspace, "a  b", 2, "backspace right after a token: the whole token"}},
      {"a @tok b", true, {2, DelOp::Delete, "a  b", 2, "delete right before a token: the whole token"}},
      {"a @tok b", true, {7, DelOp::Backspace, "a @tokb", 6, "next to a token: one character"}},
      {"ab\r\ncd", false, {4, DelOp::Backspace, "abcd", 2, "backspace after CR LF: both"}},
      {"ab\r\ncd", false, {2, DelOp::Delete, "abcd", 2, "delete before CR LF: both"}},
      {"a\xc3\xa9z", false, {3, DelOp::Backspace, "az", 1, "a character of two bytes"}},
      {"a\xf0\x9f\x98\x80z", false, {1, DelOp::Delete, "az", 1, "a character of four bytes"}},
  };
  for (const Case& c : cases) {
    if constexpr (std::is_same_v<M, InputMode>) {
      if (std::string_view(c.text).find('\r') != std::string_view::npos)
        continue;  // a single line holds no line break
    }
    SCOPED_TRACE(c.key.why);
    del_expect(input, c.text, c.key, [&](auto& s, auto& cx) {
      if (c.token)
        s.install_tokens(InputContent{SharedString(c.text), {{InlineToken(std::string("file:@tok"), "@tok"), {2, 6}}}},
                         cx);
    });
    input.undo();
    EXPECT_EQ(input.text(), c.text);
    if (c.token) {
      ASSERT_NE(input.state().token_store(), nullptr);
      EXPECT_EQ(input.state().token_store()->spans().size(), 1u) << "undo puts the token back";
    }
  }
}

TEST(InputDelete, TokensCrLfPairsAndCharactersGoInOneStep) {
  {
    SCOPED_TRACE("single line");
    del_check_units<InputMode>();
  }
  {
    SCOPED_TRACE("text area");
    del_check_units<TextareaMode>();
  }
}

TEST(InputDelete, EveryCaretDeletesAndTheDeletionsAreOneStep) {
  DelInput<TextareaMode> input;
  struct Case {
    std::vector<CursorSelection> selections;
    DelOp op;
    std::string_view after;
    DelCarets carets;
    const char* why;
  };
  // "one two\nthree four": lines start at 0 and 8.
  const Case cases[] = {
      {{cursor_selection(3, 3, 0), cursor_selection(13, 13, 1)},
       DelOp::Backspace,
       "on two\nthre four",
       {{2, 2}, {11, 11}},
       "one character before each"},
      {{cursor_selection(4, 4, 0), cursor_selection(14, 14, 1)},
       DelOp::NextWord,
       "one \nthree ",
       {{4, 4}, {11, 11}},
       "a word after each"},
      {{cursor_selection(1, 1, 0), cursor_selection(2, 2, 1)},
       DelOp::Backspace,
       "e two\nthree four",
       {{0, 0}},
       "touching stretches merge and go once"},
      {{cursor_selection(10, 10, 0), cursor_selection(0, 3, 1)},
       DelOp::LineStart,
       " two\nree four",
       {{5, 5}, {0, 0}},
       "a selection and a caret; the primary stays first"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    del_start(input, "one two\nthree four", c.selections);
    input.run([](auto& s, Window& w, auto& cx) { s.focus(w, cx.app()); });  // a blinking caret
    del_run(input, c.op);
    EXPECT_EQ(input.text(), c.after);
    EXPECT_EQ(input.carets(), c.carets);
    EXPECT_EQ(input.changes(), 1u);
    const fendrel::Entity<BlinkCursor> blink = input.state().blink_cursor();
    EXPECT_TRUE(input.cx.with_app([&](App& app) { return app.read_entity(blink).paused(); })) << "held solid";
    EXPECT_FALSE(input.state().programmatic_input()) << "the flag is given back";
    ASSERT_EQ(del_steps(input), 1u);
    input.undo();
    EXPECT_EQ(input.text(), "one two\nthree four");
    EXPECT_EQ(input.state().selections().list(), c.selections) << "undo gives the cursors back as they were";
  }
}

TEST(InputDelete, WithASelectionEveryDeletionDeletesExactlyTheSelection) {
  DelInput<EditorMode> input;
  for (const DelOp op : k_del_all_ops) {
    SCOPED_TRACE(del_name(op));
    for (const bool reversed : {false, true}) {
      del_start(input, "one two\nthree", {cursor_selection(5, 10, 0, reversed)});
      EXPECT_FALSE(del_run(input, op));
      EXPECT_EQ(input.text(), "one tree");
      EXPECT_EQ(input.carets(), (DelCarets{{5, 5}}));
    }
  }
}

// ---------------------------------------------------------------------------
// Undo steps

TEST(InputDelete, ARunOfBackspacesIsOneStepAndASelectionStandsAlone) {
  DelInput<TextareaMode> input;
  using Keys = std::vector<DelOp>;
  struct Case {
    std::size_t caret;
    std::optional<std::pair<std::size_t, std::size_t>> selection;  // selected before the first key
    Keys keys;
    std::string_view after;
    std::size_t steps;
    const char* why;
  };
  const Case cases[] = {
      {6, std::nullopt, Keys(3, DelOp::Backspace), "abc", 1, "three backspaces"},
      {2, std::nullopt, Keys(3, DelOp::Delete), "abf", 1, "three deletes"},
      {6, std::nullopt, {DelOp::Backspace, DelOp::Delete}, "abcde", 1, "a delete at the text end changes nothing"},
      {4, std::nullopt, {DelOp::Backspace, DelOp::Delete}, "abcf", 2, "backspace then delete: two steps"},
      {6, std::pair{4, 6}, Keys(2, DelOp::Backspace), "abc", 2, "a selection, then one more: two steps"},
      {6, std::pair{2, 4}, Keys(2, DelOp::Delete), "abf", 2, "the same with delete"},
      {3, std::nullopt, {DelOp::LineEnd, DelOp::LineStart}, "", 2, "each line deletion stands alone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    del_start(input, "abcdef", {c.selection ? cursor_selection(c.selection->first, c.selection->second, 0)
                                            : cursor_selection(c.caret, c.caret, 0)});
    for (const DelOp op : c.keys)
      del_run(input, op);
    EXPECT_EQ(input.text(), c.after);
    EXPECT_EQ(del_steps(input), c.steps);
    for (std::size_t i = 0; i < c.steps; ++i)
      input.undo();
    EXPECT_EQ(input.text(), "abcdef");
    const CursorSelection first =
        c.selection ? cursor_selection(c.selection->first, c.selection->second, 0) : cursor_selection(c.caret, c.caret, 0);
    EXPECT_EQ(input.carets(), (DelCarets{{first.start, first.end}})) << "undo gives the first cursor back";
  }

  // A second caret at the start deletes nothing, and an edit that changes
  // nothing ends the step: each Backspace of the run is a step of its own.
  del_start(input, "abcdef", {cursor_selection(0, 0, 0), cursor_selection(6, 6, 1)});
  for (int i = 0; i < 3; ++i)
    del_run(input, DelOp::Backspace);
  EXPECT_EQ(input.text(), "abc");
  EXPECT_EQ(del_steps(input), 3u);
  for (int i = 0; i < 3; ++i)
    input.undo();
  EXPECT_EQ(input.text(), "abcdef");

  // Moving the caret between two backspaces ends the step.
  del_start(input, "abcdef", {cursor_selection(6, 6, 0)});
  del_run(input, DelOp::Backspace);
  input.run([](auto& s, Window& w, auto& cx) { s.left(w, cx); });
  del_run(input, DelOp::Backspace);
  EXPECT_EQ(input.text(), "abce");
  EXPECT_EQ(del_steps(input), 2u);

  // A single line keeps the same steps.
  DelInput<InputMode> line;
  del_start(line, "abcdef", {cursor_selection(6, 6, 0)});
  for (int i = 0; i < 3; ++i)
    del_run(line, DelOp::Backspace);
  EXPECT_EQ(line.text(), "abc");
  EXPECT_EQ(del_steps(line), 1u);
  line.undo();
  EXPECT_EQ(line.text(), "abcdef");
}

// ---------------------------------------------------------------------------
// Folds

TEST(InputDelete, BackspaceAndDeleteAtAFoldTakeItsHiddenLines) {
  DelInput<EditorMode> input;
  // a \n b b \n c c \n d: lines start at 0, 2, 5 and 8; lines 1 and 2 hide.
  const DelCase cases[] = {
      {8, DelOp::Backspace, "ad", 1, "backspace at the start of the fold's last line"},
      {1, DelOp::Delete, "ad", 1, "delete at the end of the fold's first line"},
      {9, DelOp::Backspace, "a\nbb\ncc\n", 8, "behind the fold: one character"},
      {0, DelOp::Delete, "\nbb\ncc\nd", 0, "before the end of the first line: one character"},
  };
  for (const DelCase& c : cases) {
    SCOPED_TRACE(c.why);
    del_expect(input, "a\nbb\ncc\nd", c, [](auto& s, auto&) {
      s.display_map().fold_map().set_candidates({FoldRange::make(0, 3)});
      s.display_map().fold_map().set_folded(0, true);
      s.display_map().refresh_folds();
    });
  }
}

// ---------------------------------------------------------------------------
// Line and word deletions

TEST(InputDelete, LineDeletionsReachTheEdgeOfTheLineOrTheText) {
  // "ab cd\nef gh\r\nij": lines start at 0, 6 and 13.
  constexpr std::string_view k_text = "ab cd\nef gh\r\nij";
  DelInput<TextareaMode> area;
  DelInput<EditorMode> editor;
  DelInput<InputMode> line;
  const DelCase area_cases[] = {
      {8, DelOp::LineStart, "ab cd\n gh\r\nij", 6, "to the line start"},
      {8, DelOp::LineEnd, "ab cd\nef\r\nij", 8, "to the line end, before its break"},
      {6, DelOp::LineStart, "ab cdef gh\r\nij", 5, "at the line start: the line feed before it"},
      {13, DelOp::LineStart, "ab cd\nef ghij", 11, "after CR LF: the pair"},
      {5, DelOp::LineEnd, "ab cdef gh\r\nij", 5, "at the line end: the line feed after it"},
      {11, DelOp::LineEnd, "ab cd\nef ghij", 11, "before CR LF: the pair"},
      {0, DelOp::LineStart, k_text, 0, "at the text start: nothing"},
      {15, DelOp::LineEnd, k_text, 15, "at the text end: nothing"},
  };
  for (const DelCase& c : area_cases) {
    SCOPED_TRACE(c.why);
    {
      SCOPED_TRACE("text area");
      del_expect(area, k_text, c);
    }
    {
      SCOPED_TRACE("code editor without wrapped rows");
      del_expect(editor, k_text, c);
    }
  }

  const DelCase line_cases[] = {
      {3, DelOp::LineStart, "cd ef", 0, "everything before the caret"},
      {3, DelOp::LineEnd, "ab ", 3, "everything after the caret"},
      {0, DelOp::LineStart, "ab cd ef", 0, "nothing before"},
      {8, DelOp::LineEnd, "ab cd ef", 8, "nothing after"},
  };
  for (const DelCase& c : line_cases) {
    SCOPED_TRACE(c.why);
    del_expect(line, "ab cd ef", c);
  }
}

TEST(InputDelete, OnAWrappedRowTheLineDeletionsTakeTheRowFirst) {
  DelInput<EditorMode> input(k_del_narrow);
  // "xy\naaaa bbbb cccc": the second line wraps into rows starting at 3, 8
  // and 13.
  constexpr std::string_view k_text = "xy\naaaa bbbb cccc";
  del_start(input, k_text, {cursor_selection(10, 10, 0)});
  std::vector<fendrel::ByteRange> rows;
  for (const LineItem& item : input.state().display_map().wrapper().line_tree())
    rows = item.wrap_ranges.to_vector();
  ASSERT_EQ(rows, (std::vector<fendrel::ByteRange>{{0, 5}, {5, 10}, {10, 14}})) << "rows start at 3, 8 and 13";
  del_run(input, DelOp::LineStart);
  EXPECT_EQ(input.text(), "xy\naaaa bb cccc") << "the row's start first";
  EXPECT_EQ(input.carets(), (DelCarets{{8, 8}}));
  del_run(input, DelOp::LineStart);
  EXPECT_EQ(input.text(), "xy\nbb cccc") << "then, at the row's start, the line's start";
  EXPECT_EQ(input.carets(), (DelCarets{{3, 3}}));
  del_run(input, DelOp::LineStart);
  EXPECT_EQ(input.text(), "xybb cccc") << "then the line feed";

  // The row's end first; at the wrap point the caret side decides the row.
  struct Case {
    std::size_t caret;
    bool affinity;
    std::string_view after;
    const char* why;
  };
  const Case cases[] = {
      {4, false, "xy\nabbbb cccc", "from inside the first row: to its end"},
      {8, true, "xy\naaaa ", "at the wrap point, drawn at the upper row's end: on to the line's end"},
      {8, false, "xy\naaaa cccc", "at the lower row's start: to that row's end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    del_start(input, k_text, {cursor_selection(0, 0, 0)});
    input.run([&](auto& s, Window& w, auto& cx) { s.move_to_with_affinity(c.caret, c.affinity, w, cx); });
    del_run(input, DelOp::LineEnd);
    EXPECT_EQ(input.text(), c.after);
  }
}

TEST(InputDelete, WordDeletionsFollowWordsAndAMaskedInputIsOneWord) {
  // f o o _ _ b a r , _ b a z
  // 0 1 2 3 4 5 6 7 8 9 . . 12
  constexpr std::string_view k_text = "foo  bar, baz";
  const std::pair<bool, DelCase> cases[] = {
      {false, {3, DelOp::NextWord, "foo, baz", 3, "the spaces and the next word"}},
      {false, {13, DelOp::PreviousWord, "foo  bar, ", 10, "the last word"}},
      {false, {9, DelOp::PreviousWord, "foo  bar baz", 8, "right after the comma: only the comma"}},
      {false, {0, DelOp::PreviousWord, k_text, 0, "nothing before the start"}},
      {true, {4, DelOp::NextWord, "foo ", 4, "masked: everything after the caret"}},
      {true, {4, DelOp::PreviousWord, " bar, baz", 0, "masked: everything before the caret"}},
  };
  DelInput<InputMode> input;
  for (const auto& [masked, c] : cases) {
    SCOPED_TRACE(c.why);
    del_expect(input, k_text, c, [masked = masked](auto& s, auto&) { s.set_masked(masked); });
  }
}

}  // namespace
}  // namespace fendrel_base::input
