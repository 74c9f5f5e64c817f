// The code editor's indentation and pair rules: the indent and outdent
// plans with carets and selections, the new line's indentation, the
// between-brackets test, stepping over closers, auto-closing, the pair one
// backspace deletes, and the matching and escape queries beneath them.
#include "fendrel_base/input/editor/indent.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel_base/input/base/layout_mode.h"
#include "fendrel_base/input/base/rope.h"
#include "fendrel_base/input/base/rope_ext.h"
#include "fendrel_base/input/editor/language.h"

namespace fendrel_base::input {
namespace {

using fendrel::ByteRange;
using fendrel::SharedString;

// Contexts read off the text as a small language would: after "//" on its
// line is a comment, between an unescaped double quote and the next one a
// string, everything else code.
class IndentRulesContexts final : public SyntaxContextProvider {
 public:
  // Reads the text afresh from its start up to the offset and keeps nothing between calls. Only
  // what stands before the offset counts: in x = "" offset 4, at the first quote, is code, and
  // offset 5, between the quotes, is inside a string.
  SyntaxContext context_at(const Rope& text, std::size_t offset) override {
    const std::string all = text.text_in(0, offset);
    bool in_string = false;
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (all[i] == '\n') {
        // A string left open ends with its line, unless a backslash stands right before the break,
        // since the branch for backslashes skips the character after one.
        in_string = false;
      } else if (!in_string && all.compare(i, 2, "//") == 0) {
        // The copy ends at the offset, so finding no break after the slashes means that the offset
        // is still on the comment's line.
        const std::size_t line_end = all.find('\n', i);
        if (line_end == std::string::npos)
          return SyntaxContext::Comment;
        // Stops one short of the break, so that the loop's own step lands on it and the next line
        // starts afresh.
        i = line_end - 1;
      } else if (all[i] == '\\') {
        // Passes over the escaped character, so a quote after a backslash neither opens nor closes
        // a string.
        ++i;
      } else if (all[i] == '"') {
        in_string = !in_string;
      }
    }
    return in_string ? SyntaxContext::String : SyntaxContext::Code;
  }
};

// One config and, when asked, the contexts above for every language name.
class IndentRulesLanguages final : public LanguageProvider {
 public:
  // Without contexts the provider stays null. With them one shared object serves all names, which
  // works because it holds no state.
  IndentRulesLanguages(std::shared_ptr<const LanguageConfig> config, bool contexts)
      : m_config(std::move(config)), m_contexts(contexts ? std::make_shared<IndentRulesContexts>() : nullptr) {}

  SharedString language_name(std::string_view name) const override { return SharedString(name); }
  // Ignores the name, so whatever language the editor asks for gets the config under test.
  std::shared_ptr<const LanguageConfig> config(std::string_view) const override { return m_config; }
  std::shared_ptr<SyntaxContextProvider> syntax_context_provider(std::string_view) const override {
    return m_contexts;
  }

 private:
  std::shared_ptr<const LanguageConfig> m_config;
  std::shared_ptr<SyntaxContextProvider> m_contexts;
};

LanguageConfig indent_rules_default() { return LanguageConfig::default_config(); }

// A code editor over `config` with its own registry, no application needed.
LayoutMode indent_rules_editor(LanguageConfig config = indent_rules_default(), bool contexts = true) {
  auto provider =
      std::make_shared<IndentRulesLanguages>(std::make_shared<const LanguageConfig>(std::move(config)), contexts);
  // The layout reaches the provider through this cell. Both are made anew on each call, so two
  // layouts never share their rules.
  auto settings = std::make_shared<LanguageSettingsCell>(LanguageSettings{{}, std::move(provider)});
  return LayoutMode::code_editor(EditorLanguage(SharedString("test"), std::move(settings)));
}

// A text with one caret marked "|": the text without it and the caret.
std::pair<Rope, std::size_t> indent_rules_caret(std::string_view marked) {
  const std::size_t caret = marked.find('|');
  // A fatal check cannot be used in a function that returns a value. For a text without a mark
  // this reports the marked text, and the erase below then throws because its position is past the
  // end.
  EXPECT_NE(caret, std::string_view::npos) << marked;
  std::string text(marked);
  // Removes the first mark only. What stands before it does not move, so its index is also the
  // caret's byte offset in the clean text.
  text.erase(caret, 1);
  return {Rope(text), caret};
}

// Selections written into the text: "|" a caret, "[...]" a selection whose
// head is its end, "{...}" one whose head is its start. They are listed in
// the order they appear, with ids 10, 11, ...
std::pair<std::string, std::vector<CursorSelection>> indent_rules_parse(std::string_view marked) {
  // Marks take no room in the text, so offsets are those of the clean text: "[a]b[c]" gives "abc"
  // with the selections 0 to 1, id 10, and 2 to 3, id 11.
  std::string text;
  std::vector<CursorSelection> selections;
  for (char c : marked) {
    const std::size_t at = text.size();
    const std::size_t id = 10 + selections.size();
    if (c == '|') {
      selections.push_back(CursorSelection{at, at, false, id, std::nullopt});
    } else if (c == '[' || c == '{') {
      // Starts out empty and gets its end from the closing mark. The preferred column is there so
      // that the tests can see whether a plan drops it or keeps it.
      selections.push_back(CursorSelection{at, at, c == '{', id, PreferredColumn{3, 1}});
    } else if (c == ']' || c == '}') {
      // Closes the selection opened last, so a closing mark needs one before it, and selections
      // written this way cannot nest or overlap.
      selections.back().end = at;
    } else {
      text.push_back(c);
    }
  }
  return {text, selections};
}

// The text after the plan's edits with its selections written in.
std::string indent_rules_render(std::string text, const IndentPlan& plan) {
  // Goes from the last edit to the first, because their offsets count in the text before any edit:
  // replacing an early one first would shift the places of those behind it. This relies on the
  // edits being in ascending order.
  for (auto edit = plan.edits.rbegin(); edit != plan.edits.rend(); ++edit)
    text.replace(edit->first.start, edit->first.end - edit->first.start, edit->second);
  struct Mark {
    std::size_t at;
    std::size_t order;
    char c;
  };
  // The plan's selections already count in the edited text, so their marks are placed in it
  // without any further shift.
  std::vector<Mark> marks;
  for (std::size_t i = 0; i < plan.selections.size(); ++i) {
    const CursorSelection& s = plan.selections[i];
    if (s.is_empty()) {
      marks.push_back({s.start, 2 * i, '|'});
      continue;
    }
    // The start takes an even number and the end the odd one after it, so marks that share an
    // offset come out in the order of the selections, each opening before its closing.
    marks.push_back({s.start, 2 * i, s.reversed ? '{' : '['});
    marks.push_back({s.end, 2 * i + 1, s.reversed ? '}' : ']'});
  }
  // The sort is not stable, so marks at one offset need the second key to come out in a fixed
  // order.
  std::ranges::sort(marks, [](const Mark& a, const Mark& b) { return a.at != b.at ? a.at < b.at : a.order < b.order; });
  std::string out;
  // The end of what has been copied so far. Two marks at one offset copy nothing between them, and
  // the last append adds the rest, or the whole text when there are no marks.
  std::size_t from = 0;
  for (const Mark& mark : marks) {
    out.append(text, from, mark.at - from);
    out.push_back(mark.c);
    from = mark.at;
  }
  out.append(text, from);
  return out;
}

// ---------------------------------------------------------------------------
// Matching and escapes

TEST(IndentRulesTest, TextMatchesOnlyOnCharacterBoundaries) {
  const Rope text("a\u00E9\u20ACb");  // a 0, é 1..3, € 3..6, b 6..7
  // The first answer is whether the text ends at the offset, the second whether it starts there.
  // Offset 3 stands between é and €, so é matches before it and € after it. The empty text matches
  // at character boundaries, the text's end included, but not inside a character or past the end.
  struct Case {
    std::size_t offset;
    std::string_view s;
    bool before;
    bool after;
  } cases[] = {
      {0, "", true, true},
      {3, "\u00E9", true, false},
      {3, "\u20AC", false, true},
      {1, "a", true, false},
      {1, "\u00E9\u20AC", false, true},
      {2, "", false, false},          // inside é
      {4, "\xAC", false, false},      // the last byte of €, cut off its lead
      {6, "\xAC", false, false},      // the match would start inside €
      {1, "\xC3", false, false},      // the match would end inside é
      {7, "b", true, false},
      {7, "", true, true},
      {8, "", false, false},          // past the end
      {1, "ab", false, false},        // longer than what stands before
      {6, "bc", false, false},        // runs past the end
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_before_matches(text, c.offset, c.s), c.before) << c.offset << " \"" << c.s << "\"";
    EXPECT_EQ(text_after_matches(text, c.offset, c.s), c.after) << c.offset << " \"" << c.s << "\"";
  }
}

TEST(IndentRulesTest, MatchingReadsAcrossChunks) {
  const std::string long_text = std::string(RopeChunk::k_max_bytes * 3, 'x') + "({})";
  const Rope text(long_text);
  // The place between "({" and "})", two bytes before the end.
  const std::size_t middle = long_text.size() - 2;
  // Longer than two full chunks, so no single chunk can hold the text looked for and the
  // comparison has to carry on across a border.
  EXPECT_TRUE(text_before_matches(text, middle, std::string(RopeChunk::k_max_bytes * 2, 'x') + "({"));
  EXPECT_TRUE(text_after_matches(text, middle - 2, "({})"));
  // Differs from the text in its last byte only, so the comparison must read to the very end to
  // see it.
  EXPECT_FALSE(text_after_matches(text, 0, std::string(RopeChunk::k_max_bytes * 2, 'x') + "y"));
}

TEST(IndentRulesTest, EscapedAfterAnOddNumberOfBackslashes) {
  // Backslashes pair off from the left of the unbroken run that ends at the offset, and one left
  // over escapes what follows. In a\\b\c the offset 5 has a run of one before it; the two behind
  // the b belong to another run.
  struct Case {
    std::string_view text;
    std::size_t offset;
    bool escaped;
  } cases[] = {
      {"ab", 1, false},        // no backslash
      {"\\a", 1, true},        // one
      {"\\\\a", 2, false},     // two
      {"\\\\\\a", 3, true},    // three
      {"a\\\\b\\c", 5, true},  // only the run right before counts
      {"\\", 0, false},        // at the start
      {"x\\", 99, true},       // past the end counts from the end
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_escaped_at(Rope(c.text), c.offset), c.escaped) << c.text << " at " << c.offset;
}

TEST(IndentRulesTest, WhiteSpaceAndUnits) {
  for (char32_t c : {U' ', U'\t', U'\v', U'\f', U'\n', U'\u00A0', U'\u2003', U'\u3000'})
    EXPECT_TRUE(is_white_space(c)) << static_cast<std::uint32_t>(c);
  // The zero-width space and the byte order mark show nothing on screen but lack Unicode's
  // White_Space property.
  for (char32_t c : {U'x', U'_', U'\u200B', U'\uFEFF'})
    EXPECT_FALSE(is_white_space(c)) << static_cast<std::uint32_t>(c);
  EXPECT_EQ(indent_unit(TabSize{4, false}), "    ");
  // With hard tabs the unit is a single tab character, not four of them; the width does not repeat
  // it.
  EXPECT_EQ(indent_unit(TabSize{4, true}), "\t");
  EXPECT_EQ(indent_unit(TabSize{}), "  ");
}

// ---------------------------------------------------------------------------
// Indent and outdent

TEST(IndentRulesTest, IndentPlans) {
  // Inline indenting puts the unit at the caret, block indenting at the start of each line
  // touched. A block includes the line its end stands on even at column 0, so in the case ending
  // before "l4" that line moves too, and the end moves with it. Outdenting needs the exact unit at
  // the line's start and leaves the line alone otherwise. In " | x|" the first two bytes go: the
  // caret at 1 falls back to 0 and the one at 3 moves to 1.
  struct Case {
    const char* name;
    std::string_view unit;
    bool outdent;
    bool block;
    std::string_view before;
    std::string_view after;
  } cases[] = {
      {"inline indent at two carets", "  ", false, false, "a|b\nc|d", "a  |b\nc  |d"},
      {"a selection elsewhere makes it a block, caret line included", "  ", false, false, "a|b\nc[d\ne]f",
       "  a|b\n  c[d\n  e]f"},
      {"block indent of a caret", "  ", false, true, "a|b\ncd", "  a|b\ncd"},
      {"block from mid line 3 to the start of line 5", "  ", false, true, "l0\nl1\nl[2\nl3\n]l4",
       "l0\nl1\n  l[2\n  l3\n  ]l4"},
      {"block keeps a reversed direction", "  ", false, true, "l0\nl1\nl{2\nl3\n}l4", "l0\nl1\n  l{2\n  l3\n  }l4"},
      {"block indents empty lines", "  ", false, true, "[a\n\nb]", "  [a\n  \n  b]"},
      {"two selections on one line indent it once", "  ", false, true, "[a]b[c]", "  [a]b[c]"},
      {"tab unit", "\t", false, true, "a\n[b]", "a\n\t[b]"},
      {"inline outdent, a line short of a unit", "    ", true, false, " |x", " |x"},
      {"inline outdent, a tab where the unit is spaces", "  ", true, false, "\t|x", "\t|x"},
      {"inline outdent, spaces where the unit is a tab", "\t", true, false, "  x|", "  x|"},
      {"inline outdent with a tab unit", "\t", true, false, "\tx|", "x|"},
      {"two carets on one line outdent it once", "  ", true, false, "  a|b|c", "a|b|c"},
      {"a caret inside the removed unit goes to the line start", "  ", true, false, " | x|", "|x|"},
      {"inline outdent only at each caret's own line", "  ", true, false, "  a\n  b|\n  c", "  a\nb|\n  c"},
      {"block outdent skips lines without a unit", "  ", true, true, "[  a\nb\n  c]", "[a\nb\nc]"},
      {"block outdent, an end inside a removed unit", "  ", true, true, "  a\n [ b\n  c]", "  a\n[b\nc]"},
      {"a line shorter than the unit never matches", "    ", true, true, "[  \n    x]", "[  \nx]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [text, list] = indent_rules_parse(c.before);
    const Selections selections(list);
    // The plan changes nothing itself: it lists edits against the text as given and the selections
    // as they stand after them, and the render below puts the two together.
    const IndentPlan plan = plan_indent(Rope(text), selections, c.unit, c.outdent, c.block);
    EXPECT_EQ(indent_rules_render(text, plan), c.after);
    ASSERT_EQ(plan.selections.size(), list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(plan.selections[i].id, list[i].id) << "selections keep their ids and order";
      // Checked only when something is edited, because a plan without edits hands the selections
      // back as they were, preferred column included.
      if (!plan.edits.empty()) {
        EXPECT_FALSE(plan.selections[i].preferred_column) << "moved selections drop the preferred column";
      }
    }
    // The render goes through the edits backwards and needs this order. One edit may end where the
    // next starts, but they may not overlap.
    for (std::size_t i = 1; i < plan.edits.size(); ++i)
      EXPECT_LE(plan.edits[i - 1].first.end, plan.edits[i].first.start) << "edits ascend and stay apart";
  }
}

TEST(IndentRulesTest, NothingToChangeGivesTheSelectionsBack) {
  // The lines start with two blanks and one, both short of the unit of four, so a block outdent
  // finds nothing to remove on either.
  auto [text, list] = indent_rules_parse("  [ab]\n x|");
  const Selections selections(list);
  const IndentPlan outdent = plan_indent(Rope(text), selections, "    ", true, true);
  EXPECT_TRUE(outdent.edits.empty());
  EXPECT_EQ(outdent.selections, list) << "preferred columns and directions untouched";
  // An empty unit would give edits that insert nothing, so the plan is expected to have none at
  // all.
  const IndentPlan empty_unit = plan_indent(Rope(text), selections, "", false, false);
  EXPECT_TRUE(empty_unit.edits.empty());
  EXPECT_EQ(empty_unit.selections, list);
}

// ---------------------------------------------------------------------------
// New lines

// A decrease pattern for "}" and "end" at a line's start and an increase
// pattern that only "{" and "do" at the very end of a line satisfy.
LanguageConfig indent_rules_patterned() {
  // The word boundaries keep "undo" from raising the indentation and "ending" from lowering it.
  // The first pattern leaves no room for blanks before the line's end, so text with trailing
  // blanks can match it only if they are cut off beforehand.
  base::Result<IndentationRules> rules = IndentationRules::make(R"((\{|\bdo)$)", R"(^\s*(\}|end\b))");
  EXPECT_TRUE(rules.has_value());
  return indent_rules_default().indentation_rules(std::move(*rules));
}

TEST(IndentRulesTest, NextLineIndentation) {
  enum class Layout { Default, Patterned, AutoIndentOff, Plain };
  // The base is the white space the line starts with, counted whole even when the caret stands
  // within it. An opener before the caret adds one unit: two blanks and "if x {" at width 4 give 2
  // + 4 = 6. The decrease pattern takes off at most one width from the end of the indentation:
  // before "}" six blanks leave 2, two leave none, and a tab followed by two blanks leaves the
  // tab.
  struct Case {
    const char* name;
    Layout layout;
    TabSize tab;
    std::string_view text;
    std::string_view indent;
  } cases[] = {
      {"after an opening brace", Layout::Default, {4, false}, "  if x {|", "      "},
      {"after an opener and trailing blanks", Layout::Default, {4, false}, "  if x {  \u3000|", "      "},
      {"hard tabs add a tab", Layout::Default, {4, true}, "\tif {|", "\t\t"},
      {"after a closer only copies", Layout::Default, {4, false}, "  f(x)|", "  "},
      {"caret inside the leading indentation", Layout::Default, {4, false}, "  |  x", "    "},
      {"Unicode spaces are indentation", Layout::Default, {2, false}, "\u00A0\u3000x|", "\u00A0\u3000"},
      {"the indentation ends at the line's text", Layout::Default, {2, false}, "  x  y|", "  "},
      {"only the caret's line counts", Layout::Default, {2, false}, "    a {\n b|", " "},
      {"no bracket fallback beside a closing brace", Layout::Default, {4, false}, "    |}", "    "},
      {"decrease pattern takes up to a width of spaces", Layout::Patterned, {4, false}, "      |}", "  "},
      {"decrease pattern with fewer spaces than a width", Layout::Patterned, {4, false}, "  |}", ""},
      {"decrease pattern takes a trailing tab", Layout::Patterned, {4, false}, "\t\t|end", "\t"},
      {"decrease pattern stops at a tab before spaces", Layout::Patterned, {4, false}, "\t  |}", "\t"},
      {"an increase pattern replaces the bracket fallback", Layout::Patterned, {4, false}, "  f(|", "  "},
      {"an increase pattern", Layout::Patterned, {4, false}, "  loop do|", "      "},
      {"an increase pattern sees no trailing blanks", Layout::Patterned, {4, false}, "  loop do \t|", "      "},
      {"opening wins over closing", Layout::Patterned, {4, false}, "  {|}", "      "},
      {"inside a string only copies", Layout::Default, {4, false}, "  x = \"{|", "  "},
      {"inside a comment only copies", Layout::Patterned, {4, false}, "  // {|", "  "},
      {"automatic indentation off", Layout::AutoIndentOff, {4, false}, "  {|", "  "},
      {"plain layout", Layout::Plain, {4, false}, "  {|", "  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutMode layout = c.layout == Layout::Plain       ? LayoutMode(PlainLayout{1, c.tab})
                        : c.layout == Layout::Patterned ? indent_rules_editor(indent_rules_patterned())
                                                        : indent_rules_editor();
    // Null for the plain layout, which got its tab size when it was built above.
    if (CodeEditorLayout* editor = layout.code_editor()) {
      editor->tab = c.tab;
      editor->auto_indent = c.layout != Layout::AutoIndentOff;
    }
    auto [text, caret] = indent_rules_caret(c.text);
    // The whole line is passed as the display line, as if nothing were wrapped. The next test
    // passes ends that fall inside the line.
    const std::size_t row = text.line_of_offset(caret);
    EXPECT_EQ(indent_of_next_line_at(text, layout, caret, text.line_start(row), line_end_offset(text, row)), c.indent);
  }
}

TEST(IndentRulesTest, NextLineAtAWrappedDisplayLine) {
  const LayoutMode layout = indent_rules_editor();
  // "ab" shown as one display line, the spaces after it starting the next.
  const Rope text("ab    cd {");
  EXPECT_EQ(indent_of_next_line_at(text, layout, 2, 0, 2), "    ") << "more white space after the display line";
  const Rope indented("      ab  cd {");
  // Six blanks before "ab" against two after it. The brace at the end of the text lies behind the
  // caret and adds nothing.
  EXPECT_EQ(indent_of_next_line_at(indented, layout, 8, 0, 8), "      ") << "the longer run wins";
  // 99 becomes 14, the end of the text, where the caret follows the brace: six blanks plus the
  // default unit of two make eight.
  EXPECT_EQ(indent_of_next_line_at(indented, layout, 99, 0, 99), "        ") << "offsets past the end clamp";
}

TEST(IndentRulesTest, BetweenBracketsOnlyForDifferingTexts) {
  // Both texts must stand at the caret, the opener right before it and the closer right after. A
  // quote pair does not count because its two texts are the same, and longer texts such as "begin"
  // and "end" are compared whole.
  const LanguageConfig config = indent_rules_default().brackets({{SharedString("("), SharedString(")")},
                                                                 {SharedString("\""), SharedString("\"")},
                                                                 {SharedString("begin"), SharedString("end")},
                                                                 {SharedString(""), SharedString("}")}});
  struct Case {
    std::string_view text;
    bool between;
  } cases[] = {
      {"f(|)", true}, {"\"|\"", false}, {"begin|end", true}, {"(|", false}, {"|)", false},
      {"{|}", false},  // not a bracket of this config
      {"|}", false},   // an empty opener is inert
  };
  for (const Case& c : cases) {
    auto [text, caret] = indent_rules_caret(c.text);
    EXPECT_EQ(is_between_brackets(text, config, caret), c.between) << c.text;
  }
  // The same text is between brackets under the default config, so the refusal in the table comes
  // from the pairs given there.
  auto [text, caret] = indent_rules_caret("{|}");
  EXPECT_TRUE(is_between_brackets(text, LanguageConfig::default_config(), caret));
}

// ---------------------------------------------------------------------------
// Pairs

// The block comment as a pair of its own, closed everywhere.
LanguageConfig indent_rules_block_comments() {
  // The last field lists the contexts in which a pair is not closed: none for the block comment,
  // strings for the quote. A comment is therefore still a place where this quote is closed.
  return indent_rules_default().auto_closing_pairs(
      {{SharedString("/*"), SharedString("*/"), {}},
       {SharedString("\""), SharedString("\""), {SyntaxContext::String}}});
}

// The case tables name a kind instead of holding a layout, because a layout is changed when a pair
// is recorded in it and each case needs a fresh one.
enum class IndentRulesLayout { Default, BlockComments, AutoCloseOff, Plain };

LayoutMode indent_rules_layout(IndentRulesLayout kind) {
  switch (kind) {
    case IndentRulesLayout::Default:
      return indent_rules_editor();
    case IndentRulesLayout::BlockComments:
      return indent_rules_editor(indent_rules_block_comments());
    case IndentRulesLayout::AutoCloseOff: {
      LayoutMode layout = indent_rules_editor();
      // The layout was built as a code editor one line above, so the pointer is not null.
      layout.code_editor()->auto_close = false;
      return layout;
    }
    case IndentRulesLayout::Plain:
      return LayoutMode(PlainLayout{});
  }
  // The switch returns for all four kinds; this gives the function a value for anything else.
  return LayoutMode();
}

TEST(IndentRulesTest, SkipOverClosers) {
  using enum IndentRulesLayout;
  // In code a matching closer is stepped over whoever typed it, unless a backslash escapes it. In
  // a comment the editor must have inserted it, as the record shows: in "// ()" the closer is at 4
  // to 5, so a record of {4, 5} counts and one of {4, 6} does not. A longer closer is passed one
  // character at a time, "*" first and then "/".
  struct Case {
    const char* name;
    IndentRulesLayout layout;
    std::string_view text;
    std::string_view typed;
    std::optional<ByteRange> record;  // an auto-closed pair
    bool steps;
  } cases[] = {
      {"a closer in code", Default, "f(|)", ")", std::nullopt, true},
      {"another closer", Default, "f(|)", "]", std::nullopt, false},
      {"after one backslash", Default, "f(\\|)", ")", std::nullopt, false},
      {"after two backslashes", Default, "f(\\\\|)", ")", std::nullopt, true},
      {"a quote inside its string", Default, "x = \"abc|\"", "\"", std::nullopt, true},
      {"an escaped quote inside a string", Default, "x = \"abc\\|\"", "\"", std::nullopt, false},
      {"a closer inside a comment", Default, "// (|)", ")", std::nullopt, false},
      {"a closer the editor inserted, in a comment", Default, "// (|)", ")", ByteRange{4, 5}, true},
      {"a record of another length does not count", Default, "// (|)", ")", ByteRange{4, 6}, false},
      {"the first character of a longer closer", BlockComments, "/*|*/", "*", std::nullopt, true},
      {"the last character of a longer closer", BlockComments, "/**|/", "/", std::nullopt, true},
      {"a character the closer does not have next", BlockComments, "/*|*/", "/", std::nullopt, false},
      {"two characters typed", Default, "f(|))", "))", std::nullopt, false},
      {"nothing typed", Default, "f(|)", "", std::nullopt, false},
      {"auto-closing off", AutoCloseOff, "f(|)", ")", std::nullopt, false},
      {"plain layout", Plain, "f(|)", ")", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutMode layout = indent_rules_layout(c.layout);
    // Takes the opener to be the one byte right before the closer, so a record has to start at 1
    // or later.
    if (c.record)
      layout.track_auto_closed_pair(ByteRange{c.record->start - 1, c.record->start}, *c.record);
    auto [text, caret] = indent_rules_caret(c.text);
    const std::optional<std::size_t> target = skip_over_target(text, layout, caret, c.typed);
    // The target is the offset behind the typed character: in "f()" the caret at 2 moves to 3 and
    // nothing is inserted.
    EXPECT_EQ(target, c.steps ? std::optional(caret + c.typed.size()) : std::nullopt);
  }
}

TEST(IndentRulesTest, AutoCloseTargets) {
  using enum IndentRulesLayout;
  // The target's number is where the opener starts, which is the caret only when the opener is one
  // character long. "f" and a typed "(" give 1; "x /" and a typed "*" give 2, the place of the
  // slash, though the caret is at 3. The character after the caret may be white space, a closer or
  // a mark such as ";", but not a letter. A quote also looks back, so the apostrophe in "don't"
  // gets no partner.
  struct Case {
    const char* name;
    IndentRulesLayout layout;
    std::string_view text;
    std::string_view typed;
    std::optional<AutoCloseTarget> target;
  } cases[] = {
      {"at the end", Default, "f|", "(", AutoCloseTarget{1, ")"}},
      {"before a space", Default, "|\u3000x", "[", AutoCloseTarget{0, "]"}},
      {"before a next character", Default, "|;", "{", AutoCloseTarget{0, "}"}},
      {"before a closer", Default, "(|)", "(", AutoCloseTarget{1, ")"}},
      {"before a letter", Default, "|x", "(", std::nullopt},
      {"before a non-ASCII letter", Default, "|\u00E9", "(", std::nullopt},
      {"a quote after a space", Default, "x |", "\"", AutoCloseTarget{2, "\""}},
      {"a quote after a letter", Default, "don|", "'", std::nullopt},
      {"a quote after a non-ASCII letter", Default, "\u00E9|", "\"", std::nullopt},
      {"a quote after a digit", Default, "1|", "\"", std::nullopt},
      {"a quote after a low line", Default, "_|", "'", std::nullopt},
      {"a quote after a backslash", Default, "\\|", "\"", std::nullopt},
      {"a quote after two backslashes", Default, "\\\\|", "\"", AutoCloseTarget{2, "\""}},
      {"an opener after a letter", Default, "f|", "[", AutoCloseTarget{1, "]"}},
      {"inside a string", Default, "\"ab |", "(", std::nullopt},
      {"inside a comment", Default, "// |", "(", std::nullopt},
      {"a two-character opener", BlockComments, "x /|", "*", AutoCloseTarget{2, "*/"}},
      {"half of a two-character opener", BlockComments, "x |", "*", std::nullopt},
      {"a quote the pair excludes only in strings", BlockComments, "// |", "\"", AutoCloseTarget{3, "\""}},
      {"auto-closing off", AutoCloseOff, "|", "(", std::nullopt},
      {"plain layout", Plain, "|", "(", std::nullopt},
      {"two characters typed", Default, "|", "((", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Constant, because asking for a target only reads the layout; recording the inserted pair is
    // a separate call.
    const LayoutMode layout = indent_rules_layout(c.layout);
    auto [text, caret] = indent_rules_caret(c.text);
    EXPECT_EQ(auto_close_target(text, layout, caret, c.typed), c.target);
  }
}

TEST(IndentRulesTest, TextAreaPairsCountEveryPlaceAsCode) {
  const LayoutMode layout = indent_rules_editor();
  auto [comment, caret] = indent_rules_caret("// |");
  // The same text and caret give no target in the table above, where the contexts say that this is
  // a comment.
  EXPECT_EQ(auto_close_target(comment, layout, caret, "(", PairContext::AlwaysCode), (AutoCloseTarget{3, ")"}));
  auto [pair, inside] = indent_rules_caret("// (|)");
  // The pair was not recorded, so it counts as typed by hand. It can go only because the place is
  // taken as code.
  EXPECT_EQ(pair_deletion_range(pair, layout, inside, PairContext::AlwaysCode), (ByteRange{3, 5}));

  // A pair never closed in code is never closed there.
  const LayoutMode code_only = indent_rules_editor(
      indent_rules_default().auto_closing_pairs({{SharedString("<"), SharedString(">"), {SyntaxContext::Code}}}));
  // Taking every place as code settles the context but does not lift a pair's own exclusions, and
  // code is on this pair's list, so even an empty text gets no closer.
  auto [empty, start] = indent_rules_caret("|");
  EXPECT_EQ(auto_close_target(empty, code_only, start, "<", PairContext::AlwaysCode), std::nullopt);
}

TEST(IndentRulesTest, BackspaceDeletesWholePairs) {
  // A pair typed by hand must stand in code, while a recorded one goes anywhere, though an escaped
  // opener keeps both from being deleted. In x = "" the caret at 5 is already inside a string, but
  // the opener at 4 is still in code, and the whole pair, 4 to 6, is deleted.
  struct Case {
    const char* name;
    std::string_view text;
    bool recorded;  // the pair around the caret was closed by the editor
    std::optional<ByteRange> range;
  } cases[] = {
      {"one the editor closed, inside a comment", "// (|)", true, ByteRange{3, 5}},
      {"typed by hand inside a comment", "// (|)", false, std::nullopt},
      {"typed by hand in code", "x(|)", false, ByteRange{1, 3}},
      {"an escaped opener", "\\(|)", false, std::nullopt},
      {"an escaped opener the editor closed", "\\(|)", true, std::nullopt},
      {"empty quotes typed by hand in code", "x = \"|\"", false, ByteRange{4, 6}},
      {"no pair around the caret", "(|]", false, std::nullopt},
      {"at the start", "|()", false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayoutMode layout = indent_rules_editor();
    auto [text, caret] = indent_rules_caret(c.text);
    // Records two one-byte ranges that meet at the caret, which fits the single-character pairs
    // marked in the table and needs a caret of at least 1.
    if (c.recorded)
      layout.track_auto_closed_pair(ByteRange{caret - 1, caret}, ByteRange{caret, caret + 1});
    EXPECT_EQ(pair_deletion_range(text, layout, caret), c.range);
  }

  // Both halves go at once, two bytes on either side of the caret at 2. The test contexts know
  // "//" only, so this opener counts as standing in code.
  auto [comment, caret] = indent_rules_caret("/*|*/");
  EXPECT_EQ(pair_deletion_range(comment, indent_rules_editor(indent_rules_block_comments()), caret),
            (ByteRange{0, 4}));
  EXPECT_EQ(pair_deletion_range(comment, LayoutMode(PlainLayout{}), caret), std::nullopt) << "no language outside";
}

TEST(IndentRulesTest, OffsetsOffTheTextClampInsteadOfAborting) {
  const Rope text("f\u00E9");  // é at 1..3
  const LayoutMode layout = indent_rules_editor();
  // 99 becomes 3, the end of the text, where nothing follows that could stop the closing.
  EXPECT_EQ(auto_close_target(text, layout, 99, "("), (AutoCloseTarget{3, ")"}));
  EXPECT_EQ(auto_close_target(text, layout, 2, "("), std::nullopt) << "inside é counts from its start, before é";
  // The caret lands at 2, behind the closer, so there is nothing left to step over.
  EXPECT_EQ(skip_over_target(Rope("()"), layout, 99, ")"), std::nullopt);
  // At 2 the character before the caret is the closer and none follows, so no pair surrounds it.
  EXPECT_EQ(pair_deletion_range(Rope("()"), layout, 99), std::nullopt);
  EXPECT_TRUE(is_escaped_at(Rope("\\\u00E9"), 2)) << "inside é counts from é's start, after the backslash";
  EXPECT_FALSE(is_escaped_at(Rope("\\\u00E9"), 4)) << "past the end counts from the end, after é";

  // Starts inside é and ends past the text. It is not empty, so the plan is a block one although
  // the flag is false.
  const Selections past_end(std::vector<CursorSelection>{{2, 99, false, 1, std::nullopt}});
  const IndentPlan plan = plan_indent(text, past_end, "  ", false, false);
  ASSERT_EQ(plan.edits.size(), 1u);
  EXPECT_EQ(plan.edits[0].first, (ByteRange{0, 0}));
  ASSERT_EQ(plan.selections.size(), 1u);
  // The start inside é first falls back to 1 and the end to 3; the two blanks inserted at 0 then
  // move them to 3 and 5.
  EXPECT_EQ(plan.selections[0].start, 3u);
  EXPECT_EQ(plan.selections[0].end, 5u);
}

}  // namespace
}  // namespace fendrel_base::input
