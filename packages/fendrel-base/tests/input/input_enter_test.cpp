// The inputs' Enter and indentation keys, typed through the keymap into a
// rendered input: a single line hands every Enter on, a text area breaks
// lines bare or submits, a code editor indents the new line by its
// language and splits a bracket pair, several cursors break in one undo
// step, and Tab, Shift-Tab and the block indents change what they should,
// or let the key go on where the input takes none.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/app/app.h"
#include "fendrel/window/window.h"
#include "fendrel_base/input/actions.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel_base/input/editor/language.h"
#include "input_harness.h"
#include "input_view_harness.h"

namespace fendrel_base::input {
namespace {

using fendrel::App;
using fendrel::SharedString;
using fendrel::Window;
using input_testing::cursor_selection;
using input_testing::InputViewHarness;

using EnterCarets = std::vector<std::pair<std::size_t, std::size_t>>;

// The text with "|" marking the caret, and the caret.
std::pair<std::string, std::size_t> ent_caret(std::string_view marked) {
  const std::size_t at = marked.find('|');
  std::string text(marked);
  if (at == std::string_view::npos)
    return {text, text.size()};
  text.erase(at, 1);
  return {text, at};
}

template <class M>
void ent_select(InputViewHarness<M>& h, std::vector<CursorSelection> list) {
  h.run([&](auto& s, Window&, auto&) { s.set_selections(Selections(list)); });
}

// The marked text with its caret, no history, no events, nothing passed on.
template <class M>
void ent_start(InputViewHarness<M>& h, std::string_view marked) {
  auto [text, caret] = ent_caret(marked);
  h.set_text(text);
  ent_select(h, {cursor_selection(caret, caret, 0)});
  h.passed.clear();
}

template <class M>
EnterCarets ent_carets(InputViewHarness<M>& h) {
  EnterCarets out;
  for (const CursorSelection& s : h.state().selections())
    out.emplace_back(s.start, s.end);
  return out;
}

template <class M>
std::size_t ent_steps(InputViewHarness<M>& h) {
  return h.state().history().undo_stack().size();
}

// Whether the key's action went on past the input to the outer element.
template <class M>
bool ent_passed(InputViewHarness<M>& h, std::string_view action) {
  return std::ranges::find(h.passed, std::string(action)) != h.passed.end();
}

template <class M>
void ent_lock(InputViewHarness<M>& h, bool disabled) {
  h.run([&](auto& s, Window&, auto& cx) { disabled ? s.set_disabled(true, cx) : s.set_readonly(true, cx); });
}

// Runs a handler directly, as the view's listener would if it were still
// registered: propagation cleared first; whether the handler let the key go
// on.
template <class M, class F>
bool ent_call(InputViewHarness<M>& h, F&& handler) {
  bool passed = false;
  h.run([&](InputBaseState<M>& s, Window& w, fendrel::Context<InputBaseState<M>>& cx) {
    cx.app().set_propagate_event(false);
    handler(s, w, cx);
    passed = cx.app().propagate_event();
    cx.app().set_propagate_event(true);
  });
  return passed;
}

// A small language: between unescaped double quotes is a string, after a
// "#" on its line a comment, everything else code.
class EnterTestContexts final : public SyntaxContextProvider {
 public:
  SyntaxContext context_at(const Rope& text, std::size_t offset) override {
    const std::string before = text.text_in(0, offset);
    const std::size_t line = before.rfind('\n');
    const std::string_view row = std::string_view(before).substr(line == std::string::npos ? 0 : line + 1);
    bool in_string = false;
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (row[i] == '\\')
        ++i;
      else if (row[i] == '"')
        in_string = !in_string;
      else if (row[i] == '#' && !in_string)
        return SyntaxContext::Comment;
    }
    return in_string ? SyntaxContext::String : SyntaxContext::Code;
  }
};

// "plain": braces, parentheses and a quote-like pair of apostrophes, no
// indentation rules; "rules": the same with an increase pattern (a line
// ending in "{" or "do") and a decrease pattern (the rest begins with "}").
class EnterTestLanguages final : public LanguageProvider {
 public:
  SharedString language_name(std::string_view name) const override { return SharedString(name); }
  std::shared_ptr<const LanguageConfig> config(std::string_view name) const override {
    return name == "rules" ? m_rules : m_plain;
  }
  std::shared_ptr<SyntaxContextProvider> syntax_context_provider(std::string_view) const override {
    return std::make_shared<EnterTestContexts>();
  }

 private:
  static LanguageConfig brackets() {
    return LanguageConfig::default_config().brackets({{SharedString("{"), SharedString("}")},
                                                      {SharedString("("), SharedString(")")},
                                                      {SharedString("'"), SharedString("'")}});
  }
  std::shared_ptr<const LanguageConfig> m_plain = std::make_shared<const LanguageConfig>(brackets());
  std::shared_ptr<const LanguageConfig> m_rules = std::make_shared<const LanguageConfig>(
      brackets().indentation_rules(IndentationRules::make(R"((\{|\bdo)\s*$)", R"(^\s*\})").value()));
};

class EnterEditor : public ::testing::Test {
 protected:
  EnterEditor() {
    h.cx.update([](App& app) { set_language_provider(std::make_shared<EnterTestLanguages>(), app); });
    use_language("plain");
  }
  void use_language(std::string_view name) {
    h.run([&](auto& s, Window&, auto&) { s.language(SharedString(name)); });
  }

  InputViewHarness<EditorMode> h;
};

// ---------------------------------------------------------------------------
// Enter

TEST(EnterSingleLine, NeverChangesTheTextAndHandsEveryEnterOn) {
  struct Case {
    const char* keys;
    InputEvent event;
  } cases[] = {
      {"enter", InputEvent::enter_pressed(false, false)},
      {"shift-enter", InputEvent::enter_pressed(false, true)},
      {"ctrl-enter", InputEvent::enter_pressed(true, false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    InputViewHarness<InputMode> h;
    ent_start(h, "abc");
    ent_select(h, {cursor_selection(1, 2, 0)});
    h.run([](auto& s, Window&, auto&) { s.history().set_merge_blocked(false); });
    h.keys(c.keys);
    EXPECT_TRUE(ent_passed(h, "input::Enter"));
    EXPECT_EQ(h.text(), "abc");
    EXPECT_EQ(ent_carets(h), (EnterCarets{{1, 2}}));
    EXPECT_EQ(h.events, (std::vector{c.event}));
    EXPECT_TRUE(h.state().history().merge_blocked()) << "the next edit starts its own undo step";
  }
}

TEST(EnterTextArea, SubmitsOrBreaksTheLineByTheOptionAndShift) {
  struct Case {
    const char* why;
    bool submits;
    const char* keys;
    InputEvent event;
    std::string_view after;
  } cases[] = {
      {"a plain Enter breaks the line", false, "enter", InputEvent::enter_pressed(false, false), "ab\ncd"},
      {"Shift-Enter breaks it too", false, "shift-enter", InputEvent::enter_pressed(false, true), "ab\ncd"},
      {"secondary-Enter breaks it too", false, "ctrl-enter", InputEvent::enter_pressed(true, false), "ab\ncd"},
      {"a submitting area hands Enter on", true, "enter", InputEvent::enter_pressed(false, false), "abcd"},
      {"and secondary-Enter", true, "ctrl-enter", InputEvent::enter_pressed(true, false), "abcd"},
      {"Shift-Enter still breaks the line", true, "shift-enter", InputEvent::enter_pressed(false, true), "ab\ncd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    InputViewHarness<TextareaMode> h;
    h.run([&](auto& s, Window&, auto&) { s.set_enter_submits(c.submits); });
    ent_start(h, "ab|cd");
    h.keys(c.keys);
    const bool breaks = c.after != "abcd";
    EXPECT_EQ(ent_passed(h, "input::Enter"), !breaks);
    EXPECT_EQ(h.text(), c.after);
    const std::size_t caret = breaks ? 3 : 2;
    EXPECT_EQ(ent_carets(h), (EnterCarets{{caret, caret}}));
    // The event comes after the change, once.
    std::vector<InputEvent> events;
    if (breaks)
      events.push_back(InputEvent::changed());
    events.push_back(c.event);
    EXPECT_EQ(h.events, events);
  }
}

// The text area's line feed is bare: no indentation is copied, not even
// after an opener or between brackets.
TEST(EnterTextArea, InsertsABareLineFeed) {
  struct Case {
    std::string_view before;
    std::string_view after;
  } cases[] = {
      {"    indented|", "    indented\n|"},
      {"  f {|", "  f {\n|"},
      {"  {|}", "  {\n|}"},
      {"\tx|", "\tx\n|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    InputViewHarness<TextareaMode> h;
    ent_start(h, c.before);
    h.keys("enter");
    auto [after, caret] = ent_caret(c.after);
    EXPECT_EQ(h.text(), after);
    EXPECT_EQ(ent_carets(h), (EnterCarets{{caret, caret}}));
  }
  // A selection is replaced by the line feed.
  InputViewHarness<TextareaMode> h;
  ent_start(h, "  abcd");
  ent_select(h, {cursor_selection(3, 5, 0, true)});
  h.keys("enter");
  EXPECT_EQ(h.text(), "  a\nd");
  EXPECT_EQ(ent_carets(h), (EnterCarets{{4, 4}}));
}

template <class M>
class EnterSeveralCursors : public ::testing::Test {};
using EnterMultiLineModes = ::testing::Types<TextareaMode, EditorMode>;
TYPED_TEST_SUITE(EnterSeveralCursors, EnterMultiLineModes);

TYPED_TEST(EnterSeveralCursors, BreakEveryLineInOneUndoStep) {
  InputViewHarness<TypeParam> h;
  ent_start(h, "  a|\n  b\n  c");
  // Typing before the line breaks stays its own step.
  h.run([](auto& s, Window& w, auto& cx) { s.replace_text_in_range(std::nullopt, "x", w, cx); });
  ent_select(h, {cursor_selection(12, 12, 0), cursor_selection(4, 4, 1), cursor_selection(7, 8, 2)});
  h.events.clear();
  const std::size_t steps = ent_steps(h);
  h.keys("enter");
  // The code editor carries each line's indentation down; a text area
  // does not.
  const std::string_view after =
      is_editor_mode<TypeParam> ? "  ax\n  \n  \n  \n  c\n  " : "  ax\n\n  \n\n  c\n";
  EXPECT_EQ(h.text(), after);
  EXPECT_EQ(ent_carets(h).size(), 3u);
  EXPECT_EQ(h.events, (std::vector{InputEvent::changed(), InputEvent::enter_pressed(false, false)}))
      << "one replacement for all three";
  EXPECT_EQ(ent_steps(h), steps + 1);
  h.keys("ctrl-z");
  EXPECT_EQ(h.text(), "  ax\n  b\n  c");
  EnterCarets carets = ent_carets(h);
  std::ranges::sort(carets);
  EXPECT_EQ(carets, (EnterCarets{{4, 4}, {7, 8}, {12, 12}}));
  h.keys("ctrl-z");
  EXPECT_EQ(h.text(), "  a\n  b\n  c");
}

TYPED_TEST(EnterSeveralCursors, OverlappingSelectionsBreakOnce) {
  InputViewHarness<TypeParam> h;
  ent_start(h, "abcdef");
  ent_select(h, {cursor_selection(1, 4, 0), cursor_selection(2, 5, 1)});
  h.keys("enter");
  EXPECT_EQ(h.text(), "a\nf");
  EXPECT_EQ(ent_carets(h), (EnterCarets{{2, 2}}));
}

TEST_F(EnterEditor, TheNewLineFollowsTheLanguage) {
  struct Case {
    const char* why;
    const char* language;
    std::string_view before;
    std::string_view after;  // "|" marks the caret
  } cases[] = {
      {"the line's indentation is copied", "plain", "  x|", "  x\n  |"},
      {"an opener adds a level", "plain", "  f(|", "  f(\n    |"},
      {"the caret inside the indentation copies all of it", "plain", " | x", " \n  | x"},
      {"a bracket pair splits", "plain", "    {|}", "    {\n      |\n    }"},
      {"a pair with text after its closer", "plain", "f(|);", "f(\n  |\n);"},
      {"the split keeps a tab and a wide space", "plain", "\t\u3000{|}", "\t\u3000{\n\t\u3000  |\n\t\u3000}"},
      {"a quote-like pair never splits (its opener still adds a level)", "plain", "  '|'", "  '\n    |'"},
      {"inside a string no split", "plain", "  \"{|}\"", "  \"{\n  |}\""},
      {"in a comment no opener level", "plain", "  # {|", "  # {\n  |"},
      {"the decrease pattern takes a level", "rules", "    |}", "    \n  |}"},
      {"the increase pattern", "rules", "  loop do|", "  loop do\n    |"},
      {"opening beats closing", "rules", "  {|}", "  {\n    |\n  }"},
      {"without rules a closer after the caret keeps the level", "plain", "    |}", "    \n    |}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    use_language(c.language);
    ent_start(h, c.before);
    h.keys("enter");
    EXPECT_FALSE(ent_passed(h, "input::Enter"));
    auto [after, caret] = ent_caret(c.after);
    EXPECT_EQ(h.text(), after);
    EXPECT_EQ(ent_carets(h), (EnterCarets{{caret, caret}}));
    EXPECT_EQ(h.events.back(), InputEvent::enter_pressed(false, false));
  }
}

TEST_F(EnterEditor, TheSplitIsOneUndoStepThatRestoresTheCaret) {
  ent_start(h, "  {|}");
  h.run([](auto& s, Window&, auto&) { s.layout_mode().code_editor()->tab = TabSize{4, true}; });
  h.keys("enter");
  EXPECT_EQ(h.text(), "  {\n  \t\n  }") << "hard tabs indent the middle line by a tab";
  EXPECT_EQ(ent_carets(h), (EnterCarets{{7, 7}}));
  EXPECT_EQ(ent_steps(h), 1u);
  h.keys("ctrl-z");
  EXPECT_EQ(h.text(), "  {}");
  EXPECT_EQ(ent_carets(h), (EnterCarets{{3, 3}}));
  h.keys("ctrl-y");
  EXPECT_EQ(ent_carets(h), (EnterCarets{{7, 7}})) << "the caret after the split is recorded";
}

TEST_F(EnterEditor, WithoutAutomaticIndentationOnlyTheIndentationIsCopied) {
  h.run([](auto& s, Window&, auto&) { s.layout_mode().code_editor()->auto_indent = false; });
  ent_start(h, "  f{|}");
  h.keys("enter");
  EXPECT_EQ(h.text(), "  f{\n  }");
  EXPECT_EQ(ent_carets(h), (EnterCarets{{7, 7}}));
}

TEST_F(EnterEditor, ASelectionIsReplacedByTheIndentedLineBreak) {
  ent_start(h, "  a{bc}d");
  ent_select(h, {cursor_selection(4, 6, 0)});
  h.keys("enter");
  EXPECT_EQ(h.text(), "  a{\n  }d") << "no split: the selection was not empty, and its head follows no opener";
  EXPECT_EQ(ent_carets(h), (EnterCarets{{7, 7}}));
}

// A long line wrapped into rows gives the new line the indentation of the
// row the caret stands on: the line's own on its first row, none on a
// later row that begins with a word; the split follows the same row.
TEST_F(EnterEditor, AWrappedLineGivesTheCaretsRowsIndentationToTheNewLine) {
  std::string words;
  for (int i = 0; i < 40; ++i)
    words += "word ";
  struct Case {
    const char* what;
    std::string before;
    std::string after;  // what follows the caret's old place
  };
  const Case cases[] = {
      {"the first row", "    f(x|" + words, "\n    " + words},
      {"a later row", "    f(" + words + "x|", "\n"},
      {"a later row, the bracket split", "    f(" + words + "{|}", "\n  \n}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ent_start(h, c.before);
    const std::size_t caret = ent_carets(h)[0].first;
    const bool first_row = h.state().start_of_line_at(caret, false) == 0;
    ASSERT_EQ(first_row, std::string_view(c.what) == "the first row");
    h.keys("enter");
    EXPECT_EQ(h.text().substr(caret), c.after);
  }
}

TEST_F(EnterEditor, SubmittingHandsEnterOnAndShiftEnterStillIndents) {
  h.run([](auto& s, Window&, auto&) { s.set_enter_submits(true); });
  ent_start(h, "  f(|");
  h.keys("enter");
  EXPECT_TRUE(ent_passed(h, "input::Enter"));
  EXPECT_EQ(h.text(), "  f(");
  EXPECT_EQ(h.events, (std::vector{InputEvent::enter_pressed(false, false)}));
  h.passed.clear();
  h.keys("shift-enter");
  EXPECT_FALSE(ent_passed(h, "input::Enter"));
  EXPECT_EQ(h.text(), "  f(\n    ");
  EXPECT_EQ(h.events.back(), InputEvent::enter_pressed(false, true));
}

TEST_F(EnterEditor, EnterDropsTheShownInlineCompletion) {
  ent_start(h, "  x|");
  h.run([](auto& s, Window&, auto&) { s.extras().inline_completion.text = "yz"; });
  h.keys("enter");
  EXPECT_EQ(h.text(), "  x\n  ") << "the ghost text is not taken in";
  EXPECT_FALSE(h.state().extras().inline_completion.is_shown());
}

// A disabled or read-only input registers no Enter: the key goes on and the
// input tells nobody. A handler that runs anyway (the flag set after the
// last frame) changes nothing, hands the key on and still tells.
TEST(EnterRefused, AnInputThatMayNotChangeKeepsItsText) {
  for (const bool disabled : {false, true}) {
    SCOPED_TRACE(disabled ? "disabled" : "read-only");
    InputViewHarness<TextareaMode> area;
    ent_start(area, "a|b");
    ent_lock(area, disabled);
    area.keys("enter");
    EXPECT_TRUE(ent_passed(area, "input::Enter"));
    EXPECT_EQ(area.text(), "ab");
    EXPECT_TRUE(area.events.empty());
    EXPECT_TRUE(ent_call(area, [](auto& s, Window& w, auto& cx) { s.enter(Enter(), w, cx); }));
    EXPECT_EQ(area.text(), "ab");
    EXPECT_EQ(ent_carets(area), (EnterCarets{{1, 1}}));
    EXPECT_EQ(area.events, (std::vector{InputEvent::enter_pressed(false, false)}));

    InputViewHarness<EditorMode> editor;
    ent_start(editor, "{|}");
    ent_lock(editor, disabled);
    EXPECT_TRUE(ent_call(editor, [](auto& s, Window& w, auto& cx) { s.enter(Enter(), w, cx); }));
    EXPECT_EQ(editor.text(), "{}");
    EXPECT_EQ(ent_carets(editor), (EnterCarets{{1, 1}})) << "no split moves the caret";
  }
}

// ---------------------------------------------------------------------------
// Indentation

template <class M>
class EnterIndentation : public ::testing::Test {};
TYPED_TEST_SUITE(EnterIndentation, EnterMultiLineModes);

TYPED_TEST(EnterIndentation, TabAndShiftTabAtCaretsAndOverLines) {
  struct Case {
    const char* why;
    const char* keys;
    std::string_view before;
    std::pair<std::size_t, std::size_t> selection;  // anchor, head
    std::string_view after;
    std::pair<std::size_t, std::size_t> selection_after;
  } cases[] = {
      {"Tab over three lines indents all three", "tab", "a\nb\nc", {0, 5}, "  a\n  b\n  c", {2, 11}},
      {"empty lines too", "tab", "a\n\nc", {1, 3}, "  a\n  \n  c", {3, 9}},
      {"a selection ending at a line start takes that line", "tab", "a\nb", {0, 2}, "  a\n  b", {2, 6}},
      {"Tab mid-word inserts at the caret", "tab", "abcd", {2, 2}, "ab  cd", {4, 4}},
      {"Shift-Tab mid-line outdents from the line start", "shift-tab", "    abc", {5, 5}, "  abc", {3, 3}},
      {"Shift-Tab on one space changes nothing", "shift-tab", " x", {2, 2}, " x", {2, 2}},
      {"Shift-Tab leaves a tab alone when the unit is spaces", "shift-tab", "\tx", {1, 1}, "\tx", {1, 1}},
      {"Shift-Tab in the removed unit goes to its start", "shift-tab", "  x", {1, 1}, "x", {0, 0}},
      {"Shift-Tab over lines outdents those with a unit", "shift-tab", "  a\n b\n    c", {0, 12}, "a\n b\n  c",
       {0, 8}},
      {"Indent at a caret indents its line", "ctrl-]", "ab", {1, 1}, "  ab", {3, 3}},
      {"Outdent at a caret outdents its line", "ctrl-[", "  ab", {3, 3}, "ab", {1, 1}},
      {"Indent keeps a reversed selection's direction", "ctrl-]", "a\nb", {3, 0}, "  a\n  b", {7, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    InputViewHarness<TypeParam> h;
    ent_start(h, c.before);
    const auto [from, to] = c.selection;
    ent_select(h, {cursor_selection(std::min(from, to), std::max(from, to), 0, to < from)});
    h.keys(c.keys);
    EXPECT_TRUE(h.passed.empty()) << "the input takes the key";
    EXPECT_EQ(h.text(), c.after);
    const CursorSelection& s = h.state().selections().primary();
    EXPECT_EQ(std::pair(s.reversed ? s.end : s.start, s.head()), c.selection_after);
    const bool changed = c.before != c.after;
    EXPECT_EQ(ent_steps(h), changed ? 1u : 0u);
    if (changed) {
      h.keys("ctrl-z");
      EXPECT_EQ(h.text(), c.before);
    }
  }
}

TYPED_TEST(EnterIndentation, HardTabsIndentByATabAndEachKeyIsOneStep) {
  InputViewHarness<TypeParam> h;
  ent_start(h, "x|");
  h.run([](auto& s, Window&, auto&) {
    if (CodeEditorLayout* editor = s.layout_mode().code_editor())
      editor->tab = TabSize{4, true};
    else
      s.layout_mode().plain()->tab = TabSize{4, true};
  });
  h.keys("tab tab");
  EXPECT_EQ(h.text(), "x\t\t");
  EXPECT_EQ(ent_steps(h), 2u) << "two Tabs never merge";
  h.keys("ctrl-]");
  EXPECT_EQ(h.text(), "\tx\t\t");
  h.keys("ctrl-z");
  EXPECT_EQ(h.text(), "x\t\t");
}

const char* const k_ent_indent_keys[] = {"tab", "shift-tab", "ctrl-]", "ctrl-["};
const char* const k_ent_indent_actions[] = {"input::IndentInline", "input::OutdentInline", "input::Indent",
                                            "input::Outdent"};

// Each of the four indentation handlers called directly; whether all of
// them let the key go on.
template <class M>
bool ent_all_indents_pass(InputViewHarness<M>& h) {
  bool all = true;
  all = ent_call(h, [](auto& s, Window& w, auto& cx) { s.indent_inline(w, cx); }) && all;
  all = ent_call(h, [](auto& s, Window& w, auto& cx) { s.outdent_inline(w, cx); }) && all;
  all = ent_call(h, [](auto& s, Window& w, auto& cx) { s.indent_block(w, cx); }) && all;
  all = ent_call(h, [](auto& s, Window& w, auto& cx) { s.outdent_block(w, cx); }) && all;
  return all;
}

TYPED_TEST(EnterIndentation, AnInputThatMayNotChangeLetsTheKeysGoOn) {
  for (const bool disabled : {false, true}) {
    SCOPED_TRACE(disabled ? "disabled" : "read-only");
    InputViewHarness<TypeParam> h;
    ent_start(h, "  a|");
    ent_lock(h, disabled);
    for (std::size_t i = 0; i < 4; ++i) {
      h.keys(k_ent_indent_keys[i]);
      EXPECT_TRUE(ent_passed(h, k_ent_indent_actions[i])) << k_ent_indent_keys[i];
    }
    EXPECT_TRUE(ent_all_indents_pass(h)) << "the handlers, run anyway, refuse too";
    EXPECT_EQ(h.text(), "  a");
  }
}

// An auto-growing text area and a single line take no indentation: every
// indent key goes on to the elements around them (Tab moves the focus).
TEST(EnterIndentationRefused, AnAutoGrowingAreaHandsTheKeysOn) {
  InputViewHarness<TextareaMode> area;
  area.run([](auto& s, Window&, auto&) { s.set_layout_mode(AutoGrowLayout::make(1, 5)); });
  ent_start(area, "  a\n  b");
  ent_select(area, {cursor_selection(0, 7, 0)});
  for (std::size_t i = 0; i < 4; ++i) {
    area.keys(k_ent_indent_keys[i]);
    EXPECT_TRUE(ent_passed(area, k_ent_indent_actions[i])) << k_ent_indent_keys[i];
  }
  EXPECT_EQ(area.text(), "  a\n  b");
  EXPECT_EQ(ent_carets(area), (EnterCarets{{0, 7}}));
  EXPECT_EQ(ent_steps(area), 0u);

  // The same text area with the plain layout indents.
  area.run([](auto& s, Window&, auto&) { s.set_layout_mode(PlainLayout{}); });
  area.passed.clear();
  area.keys("tab");
  EXPECT_TRUE(area.passed.empty());
  EXPECT_EQ(area.text(), "    a\n    b");
}

TEST(EnterIndentationRefused, ASingleLineHandsTheKeysOnEvenToItsHandlers) {
  InputViewHarness<InputMode> line;
  ent_start(line, "  ab|");
  for (std::size_t i = 0; i < 4; ++i) {
    line.keys(k_ent_indent_keys[i]);
    EXPECT_TRUE(ent_passed(line, k_ent_indent_actions[i])) << k_ent_indent_keys[i];
  }
  EXPECT_TRUE(ent_all_indents_pass(line));
  EXPECT_EQ(line.text(), "  ab");
  EXPECT_EQ(ent_carets(line), (EnterCarets{{4, 4}}));
}

}  // namespace
}  // namespace fendrel_base::input
