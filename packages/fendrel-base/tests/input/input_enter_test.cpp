// The inputs' Enter and indentation commands: a single line hands every
// Enter on, a text area breaks lines bare or submits, a code editor indents
// the new line by its language and splits a bracket pair, several cursors
// break in one undo step, and Tab, Shift-Tab and the block indents change
// what they should, or let the key go on where the input takes none.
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

namespace fendrel_base::input {
namespace {

using fendrel::App;
using fendrel::SharedString;
using fendrel::Window;
using input_testing::cursor_selection;
using input_testing::InputHarness;

using EnterCarets = std::vector<std::pair<std::size_t, std::size_t>>;

// Runs a handler as the view's listener does: propagation cleared first;
// answers whether the handler let the key go on.
template <class M, class F>
bool ent_run_key(InputHarness<M>& h, F&& handler) {
  bool passed = false;
  h.run([&](InputBaseState<M>& s, Window& w, fendrel::Context<InputBaseState<M>>& cx) {
    cx.app().set_propagate_event(false);
    handler(s, w, cx);
    passed = cx.app().propagate_event();
    cx.app().set_propagate_event(true);
  });
  return passed;
}

template <class M>
bool ent_press(InputHarness<M>& h, Enter action) {
  return ent_run_key(h, [&](auto& s, Window& w, auto& cx) { s.enter(action, w, cx); });
}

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
void ent_start(InputHarness<M>& h, std::string_view marked) {
  auto [text, caret] = ent_caret(marked);
  h.set_text(text);
  h.select({cursor_selection(caret, caret, 0)});
  h.run([](auto& s, Window&, auto&) { s.history().clear(); });
  h.events.clear();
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

  InputHarness<EditorMode> h;
};

// ---------------------------------------------------------------------------
// Enter

TEST(EnterSingleLine, NeverChangesTheTextAndHandsEveryEnterOn) {
  const Enter presses[] = {{false, false}, {false, true}, {true, false}, {true, true}};
  for (const Enter& press : presses) {
    SCOPED_TRACE(testing::Message() << "secondary " << press.secondary << " shift " << press.shift);
    InputHarness<InputMode> h;
    ent_start(h, "ab|c");
    h.select({cursor_selection(1, 2, 0)});
    h.run([](auto& s, Window&, auto&) { s.history().set_merge_blocked(false); });
    EXPECT_TRUE(ent_press(h, press));
    EXPECT_EQ(h.text(), "abc");
    EXPECT_EQ(h.carets(), (EnterCarets{{1, 2}}));
    EXPECT_EQ(h.events, (std::vector{InputEvent::enter_pressed(press.secondary, press.shift)}));
    EXPECT_TRUE(h.state().history().merge_blocked()) << "the next edit starts its own undo step";
  }
}

TEST(EnterTextArea, SubmitsOrBreaksTheLineByTheOptionAndShift) {
  struct Case {
    const char* why;
    bool submits;
    Enter press;
    std::string_view after;
    bool passed;
  } cases[] = {
      {"a plain Enter breaks the line", false, {false, false}, "ab\ncd", false},
      {"Shift-Enter breaks it too", false, {false, true}, "ab\ncd", false},
      {"secondary-Enter breaks it too", false, {true, false}, "ab\ncd", false},
      {"a submitting area hands Enter on", true, {false, false}, "abcd", true},
      {"and secondary-Enter", true, {true, false}, "abcd", true},
      {"Shift-Enter still breaks the line", true, {false, true}, "ab\ncd", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    InputHarness<TextareaMode> h;
    h.run([&](auto& s, Window&, auto&) { s.set_enter_submits(c.submits); });
    ent_start(h, "ab|cd");
    EXPECT_EQ(ent_press(h, c.press), c.passed);
    EXPECT_EQ(h.text(), c.after);
    const std::size_t caret = c.passed ? 2 : 3;
    EXPECT_EQ(h.carets(), (EnterCarets{{caret, caret}}));
    // The event comes after the change, once.
    std::vector<InputEvent> events;
    if (!c.passed)
      events.push_back(InputEvent::changed());
    events.push_back(InputEvent::enter_pressed(c.press.secondary, c.press.shift));
    EXPECT_EQ(h.events, events);
  }
}

// The text area's line feed is bare: no indentation is copied, not even
// after an opener or between brackets.
TEST(EnterTextArea, InsertsABareLineFeed) {
  struct Case {
    std::string_view before;
    std::string_view after;
    std::size_t caret;
  } cases[] = {
      {"    indented|", "    indented\n", 13},
      {"  f {|", "  f {\n", 6},
      {"  {|}", "  {\n}", 4},
      {"\tx|", "\tx\n", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    InputHarness<TextareaMode> h;
    ent_start(h, c.before);
    EXPECT_FALSE(ent_press(h, {}));
    EXPECT_EQ(h.text(), c.after);
    EXPECT_EQ(h.carets(), (EnterCarets{{c.caret, c.caret}}));
  }
  // A selection is replaced by the line feed.
  InputHarness<TextareaMode> h;
  ent_start(h, "  abcd");
  h.select({cursor_selection(3, 5, 0, true)});
  ent_press(h, {});
  EXPECT_EQ(h.text(), "  a\nd");
  EXPECT_EQ(h.carets(), (EnterCarets{{4, 4}}));
}

template <class M>
class EnterSeveralCursors : public ::testing::Test {};
using EnterMultiLineModes = ::testing::Types<TextareaMode, EditorMode>;
TYPED_TEST_SUITE(EnterSeveralCursors, EnterMultiLineModes);

TYPED_TEST(EnterSeveralCursors, BreakEveryLineInOneUndoStep) {
  InputHarness<TypeParam> h;
  ent_start(h, "  a|\n  b\n  c");
  h.type("x");  // typing before the line breaks stays its own step
  h.select({cursor_selection(12, 12, 0), cursor_selection(4, 4, 1), cursor_selection(7, 8, 2)});
  h.events.clear();
  const std::size_t steps = h.state().history().undo_stack().size();
  EXPECT_FALSE(ent_press(h, {}));
  // The code editor carries each line's indentation down; a text area
  // does not.
  const std::string_view after =
      is_editor_mode<TypeParam> ? "  ax\n  \n  \n  \n  c\n  " : "  ax\n\n  \n\n  c\n";
  EXPECT_EQ(h.text(), after);
  EXPECT_EQ(h.carets().size(), 3u);
  EXPECT_EQ(h.events, (std::vector{InputEvent::changed(), InputEvent::enter_pressed(false, false)}))
      << "one replacement for all three";
  EXPECT_EQ(h.state().history().undo_stack().size(), steps + 1);
  h.undo();
  EXPECT_EQ(h.text(), "  ax\n  b\n  c");
  EnterCarets carets = h.carets();
  std::ranges::sort(carets);
  EXPECT_EQ(carets, (EnterCarets{{4, 4}, {7, 8}, {12, 12}}));
  h.undo();
  EXPECT_EQ(h.text(), "  a\n  b\n  c");
}

TYPED_TEST(EnterSeveralCursors, OverlappingSelectionsBreakOnce) {
  InputHarness<TypeParam> h;
  ent_start(h, "abcdef");
  h.select({cursor_selection(1, 4, 0), cursor_selection(2, 5, 1)});
  ent_press(h, {});
  EXPECT_EQ(h.text(), "a\nf");
  EXPECT_EQ(h.carets(), (EnterCarets{{2, 2}}));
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
    EXPECT_FALSE(ent_press(h, {}));
    auto [after, caret] = ent_caret(c.after);
    EXPECT_EQ(h.text(), after);
    EXPECT_EQ(h.carets(), (EnterCarets{{caret, caret}}));
    EXPECT_EQ(h.events.back(), InputEvent::enter_pressed(false, false));
  }
}

TEST_F(EnterEditor, TheSplitIsOneUndoStepThatRestoresTheCaret) {
  ent_start(h, "  {|}");
  h.run([](auto& s, Window&, auto&) { s.layout_mode().code_editor()->tab = TabSize{4, true}; });
  ent_press(h, {});
  EXPECT_EQ(h.text(), "  {\n  \t\n  }") << "hard tabs indent the middle line by a tab";
  EXPECT_EQ(h.carets(), (EnterCarets{{7, 7}}));
  EXPECT_EQ(h.state().history().undo_stack().size(), 1u);
  h.undo();
  EXPECT_EQ(h.text(), "  {}");
  EXPECT_EQ(h.carets(), (EnterCarets{{3, 3}}));
  h.redo();
  EXPECT_EQ(h.carets(), (EnterCarets{{7, 7}})) << "the caret after the split is recorded";
}

TEST_F(EnterEditor, WithoutAutomaticIndentationOnlyTheIndentationIsCopied) {
  h.run([](auto& s, Window&, auto&) { s.layout_mode().code_editor()->auto_indent = false; });
  ent_start(h, "  f{|}");
  ent_press(h, {});
  EXPECT_EQ(h.text(), "  f{\n  }");
  EXPECT_EQ(h.carets(), (EnterCarets{{7, 7}}));
}

TEST_F(EnterEditor, ASelectionIsReplacedByTheIndentedLineBreak) {
  ent_start(h, "  a{bc}d");
  h.select({cursor_selection(4, 6, 0)});
  ent_press(h, {});
  EXPECT_EQ(h.text(), "  a{\n  }d") << "no split: the selection was not empty, and its head follows no opener";
  EXPECT_EQ(h.carets(), (EnterCarets{{7, 7}}));
}

TEST_F(EnterEditor, SubmittingHandsEnterOnAndShiftEnterStillIndents) {
  h.run([](auto& s, Window&, auto&) { s.set_enter_submits(true); });
  ent_start(h, "  f(|");
  EXPECT_TRUE(ent_press(h, {}));
  EXPECT_EQ(h.text(), "  f(");
  EXPECT_EQ(h.events, (std::vector{InputEvent::enter_pressed(false, false)}));
  EXPECT_FALSE(ent_press(h, {false, true}));
  EXPECT_EQ(h.text(), "  f(\n    ");
  EXPECT_EQ(h.events.back(), InputEvent::enter_pressed(false, true));
}

TEST_F(EnterEditor, EnterDropsTheShownInlineCompletion) {
  ent_start(h, "  x|");
  h.run([](auto& s, Window&, auto&) { s.extras().inline_completion.text = "yz"; });
  ent_press(h, {});
  EXPECT_EQ(h.text(), "  x\n  ") << "the ghost text is not taken in";
  EXPECT_FALSE(h.state().extras().inline_completion.is_shown());
}

TEST(EnterRefused, AnInputThatMayNotChangeKeepsItsTextAndHandsEnterOn) {
  for (const bool disabled : {false, true}) {
    SCOPED_TRACE(disabled ? "disabled" : "read-only");
    InputHarness<TextareaMode> area;
    ent_start(area, "a|b");
    area.run([&](auto& s, Window&, auto& cx) { disabled ? s.set_disabled(true, cx) : s.set_readonly(true, cx); });
    EXPECT_TRUE(ent_press(area, {}));
    EXPECT_EQ(area.text(), "ab");
    EXPECT_EQ(area.carets(), (EnterCarets{{1, 1}}));
    EXPECT_EQ(area.events, (std::vector{InputEvent::enter_pressed(false, false)}));

    InputHarness<EditorMode> editor;
    ent_start(editor, "{|}");
    editor.run([&](auto& s, Window&, auto& cx) { disabled ? s.set_disabled(true, cx) : s.set_readonly(true, cx); });
    EXPECT_TRUE(ent_press(editor, {}));
    EXPECT_EQ(editor.text(), "{}");
    EXPECT_EQ(editor.carets(), (EnterCarets{{1, 1}})) << "no split moves the caret";
  }
}

// ---------------------------------------------------------------------------
// Indentation

enum class EntKey { Tab, ShiftTab, Indent, Outdent };

template <class M>
bool ent_indent_key(InputHarness<M>& h, EntKey key) {
  return ent_run_key(h, [&](auto& s, Window& w, auto& cx) {
    switch (key) {
      case EntKey::Tab:
        s.indent_inline(w, cx);
        return;
      case EntKey::ShiftTab:
        s.outdent_inline(w, cx);
        return;
      case EntKey::Indent:
        s.indent_block(w, cx);
        return;
      case EntKey::Outdent:
        s.outdent_block(w, cx);
        return;
    }
  });
}

template <class M>
class EnterIndentation : public ::testing::Test {};
TYPED_TEST_SUITE(EnterIndentation, EnterMultiLineModes);

TYPED_TEST(EnterIndentation, TabAndShiftTabAtCaretsAndOverLines) {
  struct Case {
    const char* why;
    EntKey key;
    std::string_view before;
    std::pair<std::size_t, std::size_t> selection;
    std::string_view after;
    std::pair<std::size_t, std::size_t> selection_after;
  } cases[] = {
      {"Tab over three lines indents all three", EntKey::Tab, "a\nb\nc", {0, 5}, "  a\n  b\n  c", {2, 11}},
      {"empty lines too", EntKey::Tab, "a\n\nc", {1, 3}, "  a\n  \n  c", {3, 9}},
      {"a selection ending at a line start takes that line", EntKey::Tab, "a\nb", {0, 2}, "  a\n  b", {2, 6}},
      {"Tab mid-word inserts at the caret", EntKey::Tab, "abcd", {2, 2}, "ab  cd", {4, 4}},
      {"Shift-Tab mid-line outdents from the line start", EntKey::ShiftTab, "    abc", {5, 5}, "  abc", {3, 3}},
      {"Shift-Tab on one space changes nothing", EntKey::ShiftTab, " x", {2, 2}, " x", {2, 2}},
      {"Shift-Tab leaves a tab alone when the unit is spaces", EntKey::ShiftTab, "\tx", {1, 1}, "\tx", {1, 1}},
      {"Shift-Tab in the removed unit goes to its start", EntKey::ShiftTab, "  x", {1, 1}, "x", {0, 0}},
      {"Shift-Tab over lines outdents those with a unit", EntKey::ShiftTab, "  a\n b\n    c", {0, 12},
       "a\n b\n  c", {0, 8}},
      {"Indent at a caret indents its line", EntKey::Indent, "ab", {1, 1}, "  ab", {3, 3}},
      {"Outdent at a caret outdents its line", EntKey::Outdent, "  ab", {3, 3}, "ab", {1, 1}},
      {"Indent keeps a reversed selection's direction", EntKey::Indent, "a\nb", {3, 0}, "  a\n  b", {7, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    InputHarness<TypeParam> h;
    ent_start(h, c.before);
    const auto [from, to] = c.selection;
    h.select({cursor_selection(std::min(from, to), std::max(from, to), 0, to < from)});
    EXPECT_FALSE(ent_indent_key(h, c.key)) << "the input takes the key";
    EXPECT_EQ(h.text(), c.after);
    const CursorSelection& s = h.state().selections().primary();
    EXPECT_EQ(std::pair(s.reversed ? s.end : s.start, s.head()), c.selection_after);
    const bool changed = c.before != c.after;
    EXPECT_EQ(h.state().history().undo_stack().size(), changed ? 1u : 0u);
    if (changed) {
      h.undo();
      EXPECT_EQ(h.text(), c.before);
    }
  }
}

TYPED_TEST(EnterIndentation, HardTabsIndentByATabAndEachKeyIsOneStep) {
  InputHarness<TypeParam> h;
  ent_start(h, "x|");
  h.run([](auto& s, Window&, auto&) {
    if (CodeEditorLayout* editor = s.layout_mode().code_editor())
      editor->tab = TabSize{4, true};
    else
      s.layout_mode().plain()->tab = TabSize{4, true};
  });
  ent_indent_key(h, EntKey::Tab);
  ent_indent_key(h, EntKey::Tab);
  EXPECT_EQ(h.text(), "x\t\t");
  EXPECT_EQ(h.state().history().undo_stack().size(), 2u) << "two Tabs never merge";
  ent_indent_key(h, EntKey::Indent);
  EXPECT_EQ(h.text(), "\tx\t\t");
  h.undo();
  EXPECT_EQ(h.text(), "x\t\t");
}

TYPED_TEST(EnterIndentation, AnInputThatMayNotChangeLetsTheKeysGoOn) {
  for (const bool disabled : {false, true}) {
    SCOPED_TRACE(disabled ? "disabled" : "read-only");
    InputHarness<TypeParam> h;
    ent_start(h, "  a|");
    h.run([&](auto& s, Window&, auto& cx) { disabled ? s.set_disabled(true, cx) : s.set_readonly(true, cx); });
    for (const EntKey key : {EntKey::Tab, EntKey::ShiftTab, EntKey::Indent, EntKey::Outdent})
      EXPECT_TRUE(ent_indent_key(h, key));
    EXPECT_EQ(h.text(), "  a");
  }
}

// An auto-growing text area and a single line take no indentation: every
// indent key goes on to the elements around them (Tab moves the focus).
TEST(EnterIndentationRefused, AutoGrowingAreasAndSingleLinesHandTheKeysOn) {
  InputHarness<TextareaMode> area;
  area.run([](auto& s, Window&, auto&) { s.set_layout_mode(AutoGrowLayout::make(1, 5)); });
  ent_start(area, "  a\n  b");
  area.select({cursor_selection(0, 7, 0)});
  InputHarness<InputMode> line;
  ent_start(line, "  ab|");
  for (const EntKey key : {EntKey::Tab, EntKey::ShiftTab, EntKey::Indent, EntKey::Outdent}) {
    EXPECT_TRUE(ent_indent_key(area, key));
    EXPECT_TRUE(ent_indent_key(line, key));
  }
  EXPECT_EQ(area.text(), "  a\n  b");
  EXPECT_EQ(area.carets(), (EnterCarets{{0, 7}}));
  EXPECT_TRUE(area.state().history().undo_stack().empty());
  EXPECT_EQ(line.text(), "  ab");
  EXPECT_EQ(line.carets(), (EnterCarets{{4, 4}}));

  // The same text area with the plain layout indents.
  area.run([](auto& s, Window&, auto&) { s.set_layout_mode(PlainLayout{}); });
  EXPECT_FALSE(ent_indent_key(area, EntKey::Tab));
  EXPECT_EQ(area.text(), "    a\n    b");
}

}  // namespace
}  // namespace fendrel_base::input
