// The code editor's language rules as plain values: the default config,
// indentation decisions with and without patterns, closing pairs, the
// built-in provider, highlight styles and the editor colours resolved
// against the base theme.
#include "fendrel_base/input/editor/language.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel_base/theme/theme.h"

namespace fendrel_base::input {
namespace {

using fendrel::Hsla;
using fendrel::SharedString;

// An owning copy of one closing pair, so that lists read from different configs can be compared by
// value.
struct PairView {
  std::string open;
  std::string close;
  std::vector<SyntaxContext> excluded;

  // The lists compare in order: an excluded list of String then Comment differs from one of
  // Comment then String, and a failing test then means either the contexts or their order changed.
  friend bool operator==(const PairView&, const PairView&) = default;
};

// Reads closing_pairs(), the list in effect after the fallback to brackets and the dropping of
// inert pairs, and not auto_closing_pairs(), the optional list as it was set. The order of the
// config's pairs is kept.
std::vector<PairView> closing_pairs_of(const LanguageConfig& config) {
  std::vector<PairView> pairs;
  for (const ClosingPair pair : config.closing_pairs())
    pairs.push_back({std::string(pair.open), std::string(pair.close),
                     std::vector<SyntaxContext>(pair.excluded_contexts.begin(), pair.excluded_contexts.end())});
  return pairs;
}

BracketPair bracket(const char* open, const char* close) { return {SharedString(open), SharedString(close)}; }

// For texts that are expected to compile; the test of bad patterns calls TextPattern::compile
// itself. The check is an EXPECT because an ASSERT cannot stand in a function that returns a
// value.
TextPattern pattern(const char* text) {
  base::Result<TextPattern> compiled = TextPattern::compile(text, "indentation pattern");
  EXPECT_TRUE(compiled) << compiled.error().message;
  return *compiled;
}

// ---------------------------------------------------------------------------
// The default config

TEST(LanguageConfigTest, DefaultHoldsTheThreeBracketsAndFiveClosingPairsOutsideStringsAndComments) {
  const LanguageConfig config = LanguageConfig::default_config();
  // Without rules, both indentation answers rest on the brackets alone.
  EXPECT_FALSE(config.indentation_rules());
  EXPECT_EQ(config.brackets(), (std::vector<BracketPair>{bracket("(", ")"), bracket("[", "]"), bracket("{", "}")}));
  // The list must be present, not merely equal in effect: an absent one would fall back to the
  // three brackets, without the quotes and without excluded contexts.
  ASSERT_TRUE(config.auto_closing_pairs());
  const std::vector<SyntaxContext> outside = {SyntaxContext::String, SyntaxContext::Comment};
  EXPECT_EQ(closing_pairs_of(config), (std::vector<PairView>{{"(", ")", outside},
                                                             {"[", "]", outside},
                                                             {"{", "}", outside},
                                                             {"\"", "\"", outside},
                                                             {"'", "'", outside}}));
  // Compared as one exact string, so a change in the order of these characters fails too.
  EXPECT_EQ(config.auto_close_next_chars(), ";:.,=}])>");
}

// ---------------------------------------------------------------------------
// Indentation decisions

struct IndentCase {
  // Names the row in the failure trace.
  const char* why;
  std::string text;
  // The two answers are independent: a row states both, so it also shows that the question it is
  // not about is answered with no.
  bool opens;
  bool closes;
};

TEST(LanguageConfigTest, DefaultIndentsAfterAnOpeningBracketAndNeverCloses) {
  const LanguageConfig config = LanguageConfig::default_config();
  // The decision skips white space at the end and then looks for an opening bracket. "call(   "
  // loses three spaces and ends in "(", so it opens; "call(arg" ends in a word, so it does not.
  // The ideographic space U+3000 is skipped like a tab, while a byte that is not UTF-8 is not
  // white space and hides the bracket before it.
  const std::vector<IndentCase> cases = {
      {"an opening parenthesis", "call(", true, false},
      {"spaces after it", "call(   ", true, false},
      {"a tab and an ideographic space after it", "list[\t\u3000", true, false},
      {"a brace", "fn main() {", true, false},
      {"a closing parenthesis", "call()", false, false},
      {"a word after a bracket", "call(arg", false, false},
      {"a text beginning with a closing brace", "}", false, false},
      {"the empty text", "", false, false},
      {"only white space", " \t ", false, false},
      {"a byte that is not UTF-8 after the bracket", "call(\xff", false, false},
      {"a stray continuation byte before spaces", "call(\x80  ", false, false},
  };
  for (const IndentCase& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(config.opens_indent(c.text), c.opens);
    EXPECT_EQ(config.closes_indent(c.text), c.closes);
  }
}

TEST(LanguageConfigTest, PatternsDecideWhenPresentAndAnchorsInsideThemApply) {
  // The increase pattern comes first, the decrease pattern second. Raw strings keep the
  // backslashes for the pattern compiler.
  base::Result<IndentationRules> rules = IndentationRules::make(R"(:\s*$)", R"(^\s*(\}|end\b))");
  ASSERT_TRUE(rules) << rules.error().message;
  // The default brackets are still in this config, which is what lets the "call(" row show that
  // they are not consulted for opening once an increase pattern exists.
  const LanguageConfig config = LanguageConfig::default_config().indentation_rules(*rules);
  // Traces: in "else:  " the colon matches, \s* takes the two spaces and $ holds. In "x = }" the
  // ^\s* takes nothing and x is neither a brace nor the word. In "ending" the \b fails, since a
  // letter follows "end". "  } else {" does not open although it ends in a bracket, because it has
  // no colon.
  const std::vector<IndentCase> cases = {
      {"the increase pattern found at the end", "if ready:", true, false},
      {"found before trailing spaces", "else:  ", true, false},
      {"a bracket no longer opens once a pattern decides", "call(", false, false},
      {"the decrease pattern anchored at the start", "  } else {", false, true},
      {"a word the pattern names", "end", false, true},
      {"the anchor keeps a later brace out", "x = }", false, false},
      {"a longer word is not the named one", "ending", false, false},
      {"text that is not UTF-8 around a match", "\xff:", true, false},
  };
  for (const IndentCase& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(config.opens_indent(c.text), c.opens);
    EXPECT_EQ(config.closes_indent(c.text), c.closes);
  }
}

TEST(LanguageConfigTest, AMissingPatternFallsBackToBracketsForOpeningAndToNoForClosing) {
  // Both patterns start out absent; setting one member leaves the other to its fallback.
  IndentationRules only_decrease;
  only_decrease.decrease_indent_pattern = pattern(R"(^\})");
  const LanguageConfig decrease = LanguageConfig::default_config().indentation_rules(only_decrease);
  // No increase pattern here, so the bracket at the end decides.
  EXPECT_TRUE(decrease.opens_indent("call("));
  EXPECT_TRUE(decrease.closes_indent("}"));

  // The other half: the increase pattern alone replaces the brackets, so "call(" stops opening,
  // and closing has no bracket fallback, so even "}" answers no.
  IndentationRules only_increase;
  only_increase.increase_indent_pattern = pattern(R"(do$)");
  const LanguageConfig increase = LanguageConfig::default_config().indentation_rules(only_increase);
  EXPECT_TRUE(increase.opens_indent("loop do"));
  EXPECT_FALSE(increase.opens_indent("call("));
  EXPECT_FALSE(increase.closes_indent("}"));
}

TEST(LanguageConfigTest, ABadPatternIsAnErrorThatQuotesIt) {
  struct BadPattern {
    const char* why;
    std::string pattern;
    // The pattern as the message shows it. Bytes that are not UTF-8 and line breaks come out as
    // escapes: the two bytes 0xff and + are quoted as the five characters \xff+, and the message
    // stays one readable line.
    std::string quoted;
  };
  const std::vector<BadPattern> cases = {
      {"an unclosed group", "(foo", "(foo"},
      {"a look-behind, which RE2 lacks", "(?<=x)y", "(?<=x)y"},
      {"a reversed class range", "[z-a]", "[z-a]"},
      {"a repetition past RE2's limit", "a{2000}", "a{2000}"},
      {"bytes that are not UTF-8", "\xff+", "\\xff+"},
      {"a line break in the pattern", "(\n", "(\\n"},
  };
  for (const BadPattern& c : cases) {
    SCOPED_TRACE(c.why);
    base::Result<TextPattern> compiled = TextPattern::compile(c.pattern, "indentation pattern");
    ASSERT_FALSE(compiled);
    const std::string prefix = "the indentation pattern \"" + c.quoted + "\" is not valid: ";
    // substr stops at the end of a shorter message, so a message that is too short shows up as a
    // mismatch and not as an exception.
    EXPECT_EQ(compiled.error().message.substr(0, prefix.size()), prefix) << compiled.error().message;
    EXPECT_GT(compiled.error().message.size(), prefix.size()) << "RE2's reason follows";
  }
  // The first pattern is valid and the second is not, so make() must check the decrease pattern as
  // well, and the message must quote that one.
  base::Result<IndentationRules> rules = IndentationRules::make(R"(\{$)", "(");
  ASSERT_FALSE(rules);
  EXPECT_NE(rules.error().message.find("\"(\""), std::string::npos) << rules.error().message;
}

TEST(LanguageConfigTest, CopiesOfAPatternShareOneCompiledExpression) {
  const TextPattern first = pattern(R"(\{\s*$)");
  const TextPattern copy = first;
  // Equal text would also hold for two separate copies; equal addresses show that both objects
  // read the same storage.
  EXPECT_EQ(copy.pattern().data(), first.pattern().data());
  EXPECT_TRUE(copy.is_match("{ "));
}

// ---------------------------------------------------------------------------
// Closing pairs

TEST(LanguageConfigTest, ClosingPairsFollowThePresenceOfTheAutoClosingList) {
  // Two of the four are inert: one has no opening text and one has no closing text. Only "()" and
  // the word pair "begin"/"end" can serve as closing pairs.
  const std::vector<BracketPair> brackets = {bracket("(", ")"), bracket("", "]"), bracket("<", ""),
                                             bracket("begin", "end")};
  struct ClosingCase {
    const char* why;
    LanguageConfig config;
    std::vector<PairView> pairs;
  };
  std::vector<ClosingCase> cases;
  // A default-built config has no auto-closing list, which is the state that triggers the
  // fallback. The pairs keep the order of the brackets.
  cases.push_back({"an absent list lets the brackets serve, with no excluded contexts",
                   LanguageConfig().brackets(brackets),
                   {{"(", ")", {}}, {"begin", "end", {}}}});
  // Present but empty is a different state from absent: it turns the fallback off, so the usable
  // brackets do not come through.
  cases.push_back({"a present empty list switches pairs off despite the brackets",
                   LanguageConfig().brackets(brackets).auto_closing_pairs({}),
                   {}});
  // The new list replaces the five default pairs and is not added to them. Of its three entries
  // the first lacks an opening and the third a closing, which leaves the backtick pair with its
  // own context.
  cases.push_back({"a present list is used as it is, inert pairs skipped",
                   LanguageConfig::default_config().auto_closing_pairs(
                       {{SharedString(""), SharedString(")"), {}},
                        {SharedString("`"), SharedString("`"), {SyntaxContext::Comment}},
                        {SharedString("/*"), SharedString(""), {}}}),
                   {{"`", "`", {SyntaxContext::Comment}}}});
  cases.push_back({"only inert brackets give nothing", LanguageConfig().brackets({bracket("", "")}), {}});
  for (const ClosingCase& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(closing_pairs_of(c.config), c.pairs);
  }
}

TEST(LanguageConfigTest, ABracketWithAnEmptyOpeningNeverOpensAnIndent) {
  // Every text ends with the empty string, so a plain test for the ending would make the first
  // bracket open after anything. The second bracket shows that the search goes on past the inert
  // one: "loop do " loses its space and ends in "do".
  const LanguageConfig config = LanguageConfig().brackets({bracket("", ")"), bracket("do", "end")});
  EXPECT_FALSE(config.opens_indent("any text"));
  EXPECT_FALSE(config.opens_indent(""));
  EXPECT_TRUE(config.opens_indent("loop do "));
}

// ---------------------------------------------------------------------------
// Providers and the registry

TEST(DefaultLanguagesTest, NamesAreLowerCasedAndEveryNameHasTheOneConfig) {
  const LanguageSettings settings = LanguageSettings::default_settings();
  EXPECT_TRUE(settings.configs.empty());
  // A reference into settings, which lives to the end of the test.
  const LanguageProvider& provider = *settings.provider;
  struct NameCase {
    std::string name;
    std::string normalised;
  };
  // Lower-casing goes beyond ASCII: the accented capital is folded, and the capital sigma at the
  // end of a word becomes its final form. Signs and the empty name pass unchanged, and a byte that
  // is not UTF-8 becomes U+FFFD.
  const std::vector<NameCase> names = {
      {"Rust", "rust"},
      {"rust", "rust"},
      {"TypeScript", "typescript"},
      {"ÉCOLE", "école"},
      {"ΟΔΟΣ", "οδος"},
      {"C++", "c++"},
      {"", ""},
      {"Bad\xff", "bad\uFFFD"},
  };
  // Even the empty name has a config; this one is the yardstick for the names below.
  const std::shared_ptr<const LanguageConfig> shared = provider.config("");
  ASSERT_TRUE(shared);
  EXPECT_EQ(closing_pairs_of(*shared), closing_pairs_of(LanguageConfig::default_config()));
  for (const NameCase& c : names) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(provider.language_name(c.name), c.normalised);
    // Comparing shared pointers compares addresses, so this asks for the same object and not for
    // an equal one.
    EXPECT_EQ(provider.config(c.name), shared) << "the same shared record";
    EXPECT_EQ(provider.syntax_context_provider(provider.language_name(c.name)), nullptr);
  }
  // The first config is still held here, so the second cannot be given its address by chance.
  EXPECT_NE(LanguageSettings::default_settings().provider->config("rust"), shared)
      << "each default registry builds its own config";
}

// ---------------------------------------------------------------------------
// Highlight styles and editor colours

TEST(HighlightStylesTest, NoHighlightStylesResolvesNoName) {
  const NoHighlightStyles none;
  for (const char* name : {"link_text", "keyword", ""})
    EXPECT_FALSE(none.style(name)) << name;
  // A freshly built style already holds a styles object, so callers can ask it without a null
  // check.
  EXPECT_FALSE(InputEditorStyle().highlight_styles->style("link_text")) << "the default style resolves nothing";
}

// A theme whose colour token i is (i / 100, 0.5, 0.25, 1), so a slot that
// reads the wrong token shows it.
theme::Theme numbered_theme() {
  theme::Theme theme;
  // The order here defines the index that token() takes: foreground is 1, popover 2,
  // muted_foreground 9, accent 10 and border 14. Moving an entry changes what the tests below
  // expect.
  Hsla* tokens[] = {&theme.tokens.colors.background,   &theme.tokens.colors.foreground,
                    &theme.tokens.colors.popover,      &theme.tokens.colors.popover_foreground,
                    &theme.tokens.colors.primary,      &theme.tokens.colors.primary_foreground,
                    &theme.tokens.colors.secondary,    &theme.tokens.colors.secondary_foreground,
                    &theme.tokens.colors.muted,        &theme.tokens.colors.muted_foreground,
                    &theme.tokens.colors.accent,       &theme.tokens.colors.accent_foreground,
                    &theme.tokens.colors.danger,       &theme.tokens.colors.danger_foreground,
                    &theme.tokens.colors.border,       &theme.tokens.colors.input_border,
                    &theme.tokens.colors.ring,         &theme.tokens.colors.selection};
  // The bound must equal the number of pointers above.
  for (int i = 0; i < 18; ++i)
    *tokens[i] = Hsla{static_cast<float>(i) / 100, 0.5f, 0.25f, 1};
  return theme;
}

// Uses the same division as numbered_theme(), so the floats agree bit for bit and can be compared
// with ==.
Hsla token(int index) { return {static_cast<float>(index) / 100, 0.5f, 0.25f, 1}; }

TEST(InputEditorStyleTest, UnsetSlotsTakeTheirThemeTokensAndTheCaretTheResolvedText) {
  const theme::Theme theme = numbered_theme();
  // The expected slots follow from the table above: text from foreground, muted text from
  // muted_foreground, background from popover, indent guides from border, selection from accent.
  const InputEditorStyle unset;
  const InputEditorStyle resolved = unset.resolved(theme);
  EXPECT_EQ(resolved.error_color, Hsla{}) << "the first four are used as they are";
  EXPECT_EQ(resolved.hint_color, Hsla{});
  EXPECT_EQ(resolved.text_color, token(1));
  EXPECT_EQ(resolved.muted_text_color, token(9));
  EXPECT_EQ(resolved.background_color, token(2));
  EXPECT_EQ(resolved.indent_guide_color, token(14));
  EXPECT_EQ(resolved.selection_color, (Hsla{0.10f, 0.5f, 0.25f, 0.4f})) << "token 10 at alpha 0.4";
  EXPECT_EQ(resolved.caret_color, token(1)) << "the text colour, itself from the theme";
  EXPECT_FALSE(resolved.line_highlight_color);
  EXPECT_EQ(resolved.highlight_styles, unset.highlight_styles) << "shared, not copied";

  // The built-in theme pins actual colours, so this part also fails when the base theme's own
  // values change.
  const InputEditorStyle light = unset.resolved(theme::Theme{});
  EXPECT_EQ(light.text_color, (Hsla{0, 0, 0.039f, 1}));
  EXPECT_EQ(light.muted_text_color, (Hsla{0, 0, 0.451f, 1}));
  EXPECT_EQ(light.background_color, Hsla::white());
  EXPECT_EQ(light.indent_guide_color, (Hsla{0, 0, 0.898f, 1}));
  EXPECT_EQ(light.selection_color, (Hsla{0, 0, 0.961f, 0.4f}));
}

TEST(InputEditorStyleTest, OnlyAnAlphaOfExactlyZeroCountsAsUnset) {
  const theme::Theme theme = numbered_theme();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  InputEditorStyle style;
  // The colours given at alpha 0 have hues that differ from the tokens, so a slot that kept the
  // given value can be told from one that took the theme's.
  style.error_color = {0.9f, 1, 0.5f, 0};
  style.text_color = {0.7f, 1, 0.5f, 0.01f};
  // NaN does not equal 0, so the unset test is false for it and the colour stays.
  style.muted_text_color = {0.7f, 1, 0.5f, nan};
  style.selection_color = {0.3f, 0.3f, 0.3f, 0};
  style.caret_color = {0.2f, 0.2f, 0.2f, 0};
  // An optional colour is unset when it is empty, whatever its alpha, so this invisible one is
  // kept.
  style.gutter_color = Hsla{0.6f, 0.6f, 0.6f, 0};
  auto fold_icon = std::make_shared<const FoldIconBuilder>();
  style.fold_icon = fold_icon;
  const InputEditorStyle resolved = style.resolved(theme);
  EXPECT_EQ(resolved.error_color, style.error_color) << "unchanged even at alpha 0";
  EXPECT_EQ(resolved.text_color, style.text_color) << "a small alpha is set";
  // A colour holding NaN never equals itself, so the alpha and the hue are checked apart.
  EXPECT_TRUE(std::isnan(resolved.muted_text_color.a)) << "NaN counts as set";
  EXPECT_EQ(resolved.muted_text_color.h, 0.7f);
  EXPECT_EQ(resolved.selection_color, (Hsla{0.10f, 0.5f, 0.25f, 0.4f})) << "the given hue does not survive";
  // The caret is filled in after the text colour: it takes hue 0.7 from the style and not token 1
  // from the theme.
  EXPECT_EQ(resolved.caret_color, style.text_color) << "the resolved text colour, given by the style";
  EXPECT_EQ(resolved.gutter_color, style.gutter_color) << "optional colours as they are";
  EXPECT_EQ(resolved.fold_icon, fold_icon);
}

}  // namespace
}  // namespace fendrel_base::input
