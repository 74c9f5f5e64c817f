// The text element's style runs: which lines go to the highlighter and in
// which groups, how syntax, semantic tokens, decorations, diagnostics and the
// definition link merge and are cut to the highlighted lines, and how runs
// are made, split at the composition, sliced per row, recoloured over colour
// swatches and moved onto character boundaries.
#include "fendrel_base/input/base/element/runs.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace fendrel_base::input {
namespace {

using fendrel::ByteRange;
using fendrel::HighlightedRange;
using fendrel::HighlightStyle;
using fendrel::Hsla;
using fendrel::hsla;
using fendrel::px;
using fendrel::TextRun;
using fendrel::UnderlineStyle;

// Each colour in this palette is opaque. run_for_style blends a style's colour over the base
// colour, so an alpha of 1 comes through unchanged and tests can compare a run's colour directly
// with these constants. No two entries are equal, which lets a comparison tell which source won.
constexpr Hsla k_runs_syntax = hsla(0.0f, 0.8f, 0.5f, 1.0f);
constexpr Hsla k_runs_semantic = hsla(0.3f, 0.8f, 0.5f, 1.0f);
constexpr Hsla k_runs_decoration = hsla(0.6f, 0.8f, 0.5f, 1.0f);
constexpr Hsla k_runs_link = hsla(0.7f, 0.9f, 0.4f, 1.0f);
constexpr Hsla k_runs_error = hsla(0.0f, 1.0f, 0.5f, 1.0f);
constexpr Hsla k_runs_warning = hsla(0.1f, 1.0f, 0.5f, 1.0f);
constexpr Hsla k_runs_info = hsla(0.55f, 1.0f, 0.5f, 1.0f);
constexpr Hsla k_runs_hint = hsla(0.0f, 0.0f, 0.6f, 1.0f);

// Sets the colour alone and leaves the other fields at their defaults, so a merge with such a
// style changes nothing but the colour.
HighlightStyle runs_colored(Hsla color) {
  HighlightStyle style;
  style.color = color;
  return style;
}

// Answers every request with one piece over the whole range in the syntax
// colour and remembers what it was asked for.
class RunsHighlighter final : public InputHighlighter {
 public:
  // Ranges in call order, one entry per call to styles(). Tests that look at it use a new
  // highlighter, since nothing clears it.
  std::vector<ByteRange> requests;

  fendrel::SharedString language() const override { return fendrel::SharedString("test"); }
  void update(std::optional<InputEdit>, const Rope&, bool, fendrel::Window&,
              fendrel::Context<InputBaseState<EditorMode>>&) override {}
  void update_batch(std::span<const HighlighterEdit>, const Rope&, bool, fendrel::Window&,
                    fendrel::Context<InputBaseState<EditorMode>>&) override {}
  // The piece returned is exactly as long as the request, so a cut anywhere else in a merged list
  // must come from another source or from the clipping.
  std::vector<HighlightedRange> styles(ByteRange range, const HighlightStyleResolver&) override {
    requests.push_back(range);
    return {{range, runs_colored(k_runs_syntax)}};
  }
  std::vector<FoldRange> fold_ranges(const Rope&) override { return {}; }
  std::vector<FoldRange> fold_ranges_for_edit(std::size_t, std::size_t, const Rope&) override { return {}; }
};

class RunsResolver final : public HighlightStyleResolver {
 public:
  // The transparent comparator std::less<> lets find() take a string_view without building a
  // std::string for each lookup.
  std::map<std::string, HighlightStyle, std::less<>> styles;

  // An unknown name gives nullopt, which is not the same as an empty style: the link test relies
  // on it to tell an unresolved link from one without formatting.
  std::optional<HighlightStyle> style(std::string_view name) const override {
    auto found = styles.find(name);
    if (found == styles.end())
      return std::nullopt;
    return found->second;
  }
};

// Sources over `text` with every severity colour set and nothing else.
HighlightSources runs_sources(const Rope& text, std::span<const std::size_t> lines, ByteRange visible,
                              InputHighlighter* highlighter, const HighlightStyleResolver& resolver) {
  // The diagnostics field is left out of the initializer and keeps its default; tests that need
  // diagnostics set the pointer afterwards. The line list arrives as a span, which owns nothing,
  // so callers keep the vector in a named local until highlight_styles has returned.
  return HighlightSources{.text = text,
                          .visible_lines = lines,
                          .visible_bytes = visible,
                          .highlighter = highlighter,
                          .resolver = resolver,
                          .error_color = k_runs_error,
                          .warning_color = k_runs_warning,
                          .info_color = k_runs_info,
                          .hint_color = k_runs_hint,
                          .semantic_tokens = {},
                          .decoration_layers = {},
                          .link = std::nullopt,
                          .masked = false};
}

// Writes half-open ranges as text such as "[24,48)[72,80)", so a failed comparison prints both
// lists in readable form.
std::string runs_describe_ranges(const std::vector<ByteRange>& ranges) {
  std::string out;
  for (ByteRange range : ranges) out += "[" + std::to_string(range.start) + "," + std::to_string(range.end) + ")";
  return out;
}

// Leaves the styles out and shows only where the pieces were cut; tests that use it check the
// styles separately.
std::string runs_describe(const std::vector<HighlightedRange>& styles) {
  std::vector<ByteRange> ranges;
  for (const HighlightedRange& style : styles) ranges.push_back(style.range);
  return runs_describe_ranges(ranges);
}

std::vector<std::size_t> runs_lens(const std::vector<TextRun>& runs) {
  std::vector<std::size_t> lens;
  for (const TextRun& run : runs) lens.push_back(run.len);
  return lens;
}

// The alpha of 0.8 is neither 0 nor 1, so fading, halving or replacing it gives a visibly
// different number. The length stays at its default and must be set by whoever needs it.
TextRun runs_base() {
  TextRun run;
  run.font.family = fendrel::SharedString("Body");
  run.color = hsla(0.6f, 0.2f, 0.3f, 0.8f);
  return run;
}

// Replaces the base colour instead of blending with it, so the run has exactly the colour passed
// in, whatever its alpha.
TextRun runs_run(std::size_t len, Hsla color) {
  TextRun run = runs_base();
  run.len = len;
  run.color = color;
  return run;
}

// "a", a line of exactly the limit, "c", a line one byte over it, "e".
std::string runs_long_lines_text() {
  return "a\n" + std::string(k_max_highlight_line_bytes, 'b') + "\nc\n" +
         std::string(k_max_highlight_line_bytes + 1, 'd') + "\ne";
}

// Twelve lines "line NN\n" of 8 bytes each: line i starts at 8 × i.
std::string runs_twelve_lines() {
  std::string text;
  for (int line = 0; line < 12; ++line)
    text += "line " + std::string(line < 10 ? "0" : "") + std::to_string(line) + "\n";
  return text;
}

// ---------------------------------------------------------------------------
// Line groups

TEST(ElementRunsLineGroups, GroupsConsecutiveLinesAndIsolatesLongOnes) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::size_t> lines;
    std::vector<HighlightLineGroup> groups;
  };
  const std::vector<Case> cases = {
      {"a line at the limit joins its neighbours, one over it stands alone",
       runs_long_lines_text(),
       {0, 1, 2, 3, 4},
       {{0, 2, false}, {3, 3, true}, {4, 4, false}}},
      {"a long first and last line", runs_long_lines_text(), {3, 4}, {{3, 3, true}, {4, 4, false}}},
      {"folded lines split the groups", runs_twelve_lines(), {3, 4, 5, 9}, {{3, 5, false}, {9, 9, false}}},
      {"no visible lines", runs_twelve_lines(), {}, {}},
      {"lines past the text count as empty", "ab\ncd", {1, 7, 8}, {{1, 1, false}, {7, 8, false}}},
      {"the largest index does not wrap into line 0",
       "ab",
       {std::numeric_limits<std::size_t>::max(), 0},
       {{std::numeric_limits<std::size_t>::max(), std::numeric_limits<std::size_t>::max(), false}, {0, 0, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rope text(c.text);
    EXPECT_EQ(highlight_line_groups(text, c.lines), c.groups);
  }
}

// ---------------------------------------------------------------------------
// The highlight list

TEST(ElementRunsHighlightStyles, LongLineGetsTheDefaultStyleAndSplitsTheRequests) {
  Rope text(runs_long_lines_text());
  const std::vector<std::size_t> lines = {0, 1, 2, 3, 4};
  RunsHighlighter highlighter;
  NoHighlightStyles resolver;
  // The long line and its break cover the bytes from long_start up to last_start. Taking the
  // offsets from the rope keeps the test valid if the limit changes.
  const std::size_t long_start = text.line_start(3);
  const std::size_t last_start = text.line_start(4);
  auto list = highlight_styles(runs_sources(text, lines, {0, text.len()}, &highlighter, resolver));
  ASSERT_TRUE(list);
  // The long line is never asked for; each group's range takes its last
  // line break along.
  EXPECT_EQ(runs_describe_ranges(highlighter.requests),
            runs_describe_ranges({{0, long_start}, {last_start, text.len()}}));
  // The long line is missing from the requests but present among the highlighted ranges, since it
  // still takes up space in the list.
  EXPECT_EQ(runs_describe_ranges(list->highlighted),
            runs_describe_ranges({{0, long_start}, {long_start, last_start}, {last_start, text.len()}}));
  // The middle piece carries an empty style rather than being left out. Runs are laid end to end
  // by length alone, so a gap here would shift the styling of the last line onto the long one.
  const std::vector<HighlightedRange> expected = {{{0, long_start}, runs_colored(k_runs_syntax)},
                                                  {{long_start, last_start}, HighlightStyle{}},
                                                  {{last_start, text.len()}, runs_colored(k_runs_syntax)}};
  EXPECT_EQ(list->styles, expected);
}

TEST(ElementRunsHighlightStyles, FoldedLinesAreNeitherRequestedNorStyled) {
  Rope text(runs_twelve_lines());
  const std::vector<std::size_t> lines = {3, 4, 5, 9};
  RunsHighlighter highlighter;
  RunsResolver resolver;
  // The resolver knows the link style on purpose. Otherwise the link would be missing because it
  // has no style, and the test would not show that it was cut away.
  resolver.styles["link_text"] = runs_colored(k_runs_link);
  DiagnosticSet diagnostics(text);
  Diagnostic diagnostic;
  diagnostic.range = {{7, 1}, {7, 4}};
  diagnostics.set_diagnostics({diagnostic});

  HighlightSources sources = runs_sources(text, lines, {24, 79}, &highlighter, resolver);
  // Semantic tokens, a diagnostic and a link that reach into lines 6 to 8.
  sources.semantic_tokens = {{{40, 80}, runs_colored(k_runs_semantic)}};
  sources.diagnostics = &diagnostics;
  sources.link = ByteRange{56, 60};
  auto list = highlight_styles(sources);
  ASSERT_TRUE(list);
  EXPECT_EQ(runs_describe_ranges(highlighter.requests), "[24,48)[72,80)");
  EXPECT_EQ(runs_describe_ranges(list->highlighted), "[24,48)[72,80)");
  // Laid end to end the pieces address the visible lines and their breaks.
  EXPECT_EQ(runs_describe(list->styles), "[24,40)[40,48)[72,80)");
  EXPECT_EQ(list->styles[0].style, runs_colored(k_runs_syntax));
  // The one token over bytes 40 to 80 comes out as two pieces, 40 to 48 and 72 to 80, with the
  // folded part removed from its middle.
  EXPECT_EQ(list->styles[1].style.color, k_runs_semantic);
  EXPECT_EQ(list->styles[2].style.color, k_runs_semantic);
  // Both the diagnostic and the link would add an underline, so its absence from each piece shows
  // that neither leaked out of the fold.
  for (const HighlightedRange& piece : list->styles) EXPECT_FALSE(piece.style.underline);
}

TEST(ElementRunsHighlightStyles, DiagnosticKeepsTheSyntaxColourAndTakesItsSeverityColour) {
  struct Case {
    DiagnosticSeverity severity;
    Hsla color;
  };
  // The values cast from 4 and 200 check that a severity without a colour of its own falls back to
  // the hint colour instead of losing its squiggle.
  const std::vector<Case> cases = {{DiagnosticSeverity::Error, k_runs_error},
                                   {DiagnosticSeverity::Warning, k_runs_warning},
                                   {DiagnosticSeverity::Information, k_runs_info},
                                   {DiagnosticSeverity::Hint, k_runs_hint},
                                   {static_cast<DiagnosticSeverity>(4), k_runs_hint},
                                   {static_cast<DiagnosticSeverity>(200), k_runs_hint}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.severity));
    Rope text("let x = 1;");
    const std::vector<std::size_t> lines = {0};
    RunsHighlighter highlighter;
    NoHighlightStyles resolver;
    DiagnosticSet diagnostics(text);
    Diagnostic diagnostic;
    // Column 4 is the "x", so a single byte gets the squiggle and the line is cut into three
    // pieces: 0 to 4, 4 to 5 and 5 to 10.
    diagnostic.range = {{0, 4}, {0, 5}};
    diagnostic.severity = c.severity;
    diagnostics.set_diagnostics({diagnostic});
    HighlightSources sources = runs_sources(text, lines, {0, 10}, &highlighter, resolver);
    sources.diagnostics = &diagnostics;
    auto list = highlight_styles(sources);
    ASSERT_TRUE(list);
    // The severity colour goes to the underline only; the text keeps its syntax colour. The true
    // in the third field makes the line a squiggle.
    HighlightStyle squiggled = runs_colored(k_runs_syntax);
    squiggled.underline = UnderlineStyle{px(1), c.color, true};
    const std::vector<HighlightedRange> expected = {{{0, 4}, runs_colored(k_runs_syntax)},
                                                    {{4, 5}, squiggled},
                                                    {{5, 10}, runs_colored(k_runs_syntax)}};
    EXPECT_EQ(list->styles, expected);
  }
}

// The ranges overlap in steps so that each layer is seen both covered and uncovered: semantic
// tokens over 0 to 4, the decoration over 2 to 6 and the diagnostic over 3 to 5, with syntax below
// them all.
TEST(ElementRunsHighlightStyles, SourcesMergeDiagnosticsOverDecorationsOverSemanticOverSyntax) {
  Rope text("abcdefgh");
  const std::vector<std::size_t> lines = {0};
  NoHighlightStyles resolver;
  DiagnosticSet diagnostics(text);
  Diagnostic diagnostic;
  diagnostic.range = {{0, 3}, {0, 5}};
  diagnostics.set_diagnostics({diagnostic});
  HighlightStyle decorated = runs_colored(k_runs_decoration);
  // The decoration brings its own underline, thicker and not a squiggle, so the test can see which
  // of the two underlines survives where the diagnostic overlaps it.
  decorated.underline = UnderlineStyle{px(2), k_runs_decoration, false};
  const std::vector<TextDecoration> layer = {{{2, 6}, decorated}};
  const std::vector<std::span<const TextDecoration>> layers = {layer};
  // No severity was set on the diagnostic, so this also fixes that the default one draws in the
  // error colour.
  const UnderlineStyle squiggle{px(1), k_runs_error, true};

  // Builds everything but the masked flag the same way for both calls, so any difference between
  // the two results comes from masking.
  auto run = [&](bool masked) {
    RunsHighlighter highlighter;
    HighlightSources sources = runs_sources(text, lines, {0, 8}, &highlighter, resolver);
    sources.semantic_tokens = {{{0, 4}, runs_colored(k_runs_semantic)}};
    sources.diagnostics = &diagnostics;
    sources.decoration_layers = layers;
    sources.masked = masked;
    return highlight_styles(sources);
  };
  auto with = [](Hsla color, std::optional<UnderlineStyle> underline) {
    HighlightStyle style = runs_colored(color);
    style.underline = underline;
    return style;
  };

  auto shown = run(false);
  ASSERT_TRUE(shown);
  // Pieces are cut wherever any source starts or ends, here at 2, 3, 4, 5 and 6. The pieces 3 to 4
  // and 4 to 5 look the same but stay apart, because the semantic token below the decoration ends
  // at 4. Within 3 to 5 the diagnostic replaces the decoration's underline but leaves its colour.
  const std::vector<HighlightedRange> expected = {
      {{0, 2}, with(k_runs_semantic, std::nullopt)},    {{2, 3}, with(k_runs_decoration, decorated.underline)},
      {{3, 4}, with(k_runs_decoration, squiggle)},      {{4, 5}, with(k_runs_decoration, squiggle)},
      {{5, 6}, with(k_runs_decoration, decorated.underline)}, {{6, 8}, with(k_runs_syntax, std::nullopt)}};
  EXPECT_EQ(shown->styles, expected);

  // A masked input keeps its bullets free of decorations.
  auto masked = run(true);
  ASSERT_TRUE(masked);
  // Only decorations are dropped when masked. The cuts at 2 and 6 disappear with them, while
  // semantic colours and the squiggle stay, so the cuts left are 3, 4 and 5.
  const std::vector<HighlightedRange> expected_masked = {{{0, 3}, with(k_runs_semantic, std::nullopt)},
                                                         {{3, 4}, with(k_runs_semantic, squiggle)},
                                                         {{4, 5}, with(k_runs_syntax, squiggle)},
                                                         {{5, 8}, with(k_runs_syntax, std::nullopt)}};
  EXPECT_EQ(masked->styles, expected_masked);
}

TEST(ElementRunsHighlightStyles, LinkTakesTheResolverStyleWithAPlainUnderline) {
  Rope text("abcdefgh");
  const std::vector<std::size_t> lines = {0};
  HighlightStyle link_style = runs_colored(k_runs_link);
  // The theme's own underline differs from the expected one in thickness, colour and shape, so the
  // test notices if any part of it gets through.
  link_style.underline = UnderlineStyle{px(3), k_runs_error, true};
  RunsResolver knows_link;
  knows_link.styles["link_text"] = link_style;
  RunsResolver knows_nothing;

  {
    RunsHighlighter highlighter;
    HighlightSources sources = runs_sources(text, lines, {0, 8}, &highlighter, knows_link);
    sources.link = ByteRange{1, 3};
    auto list = highlight_styles(sources);
    ASSERT_TRUE(list);
    HighlightStyle linked = runs_colored(k_runs_link);
    // The link's underline is fixed at one pixel without a squiggle, whatever the resolver
    // returned. It has no colour of its own.
    linked.underline = UnderlineStyle{px(1), std::nullopt, false};
    const std::vector<HighlightedRange> expected = {
        {{0, 1}, runs_colored(k_runs_syntax)}, {{1, 3}, linked}, {{3, 8}, runs_colored(k_runs_syntax)}};
    EXPECT_EQ(list->styles, expected);
  }
  {
    RunsHighlighter highlighter;
    HighlightSources sources = runs_sources(text, lines, {0, 8}, &highlighter, knows_nothing);
    sources.link = ByteRange{1, 3};
    auto list = highlight_styles(sources);
    ASSERT_TRUE(list);
    // A link whose style the resolver does not know adds neither a style nor a cut: the line stays
    // a single piece.
    const std::vector<HighlightedRange> expected = {{{0, 8}, runs_colored(k_runs_syntax)}};
    EXPECT_EQ(list->styles, expected);
  }
}

TEST(ElementRunsHighlightStyles, WithoutHighlighterOnlyDecorationsOverTheVisibleBytesAndNoTokensOrLink) {
  Rope text("one\ntwo\nthree");
  const std::vector<std::size_t> lines = {1, 2};
  NoHighlightStyles resolver;
  const std::vector<TextDecoration> inside = {{{5, 7}, runs_colored(k_runs_decoration)}};
  const std::vector<TextDecoration> outside = {{{0, 3}, runs_colored(k_runs_decoration)}};
  const std::vector<std::span<const TextDecoration>> inside_layers = {inside};
  const std::vector<std::span<const TextDecoration>> outside_layers = {outside};

  // No highlighter and no decorations give nullopt rather than a list of unstyled pieces, which
  // tells the caller to take the plain path.
  HighlightSources sources = runs_sources(text, lines, {4, 13}, nullptr, resolver);
  EXPECT_FALSE(highlight_styles(sources)) << "nothing to compose: the plain path";

  sources.decoration_layers = outside_layers;
  EXPECT_FALSE(highlight_styles(sources)) << "a decoration off screen composes nothing";

  sources.decoration_layers = inside_layers;
  auto list = highlight_styles(sources);
  ASSERT_TRUE(list);
  // Even without a highlighter the list covers the visible bytes from 4 to 13 without gaps. The
  // parts beside the decoration get empty styles, so that piece lengths still add up to the right
  // offsets.
  const std::vector<HighlightedRange> expected = {
      {{4, 5}, HighlightStyle{}}, {{5, 7}, runs_colored(k_runs_decoration)}, {{7, 13}, HighlightStyle{}}};
  EXPECT_EQ(list->styles, expected);
  // This list records highlighted line groups, and without a highlighter there are none, although
  // the styles are not empty.
  EXPECT_TRUE(list->highlighted.empty());

  // A language server's tokens and the definition link come with syntax
  // highlighting: without a highlighter they add nothing.
  RunsResolver knows_link;
  knows_link.styles["link_text"] = runs_colored(k_runs_link);
  // The token spans all the visible bytes and the resolver knows the link, so nothing but the null
  // highlighter can keep them out.
  HighlightSources served = runs_sources(text, lines, {4, 13}, nullptr, knows_link);
  served.semantic_tokens = {{{4, 13}, runs_colored(k_runs_semantic)}};
  served.link = ByteRange{8, 11};
  EXPECT_FALSE(highlight_styles(served)) << "tokens and a link alone: the plain path";
  served.decoration_layers = inside_layers;
  auto decorated = highlight_styles(served);
  ASSERT_TRUE(decorated);
  EXPECT_EQ(decorated->styles, expected) << "the decorations and nothing else";

  // The decorations inside the visible range are still set here. Masking drops them, which leaves
  // nothing to compose.
  sources.masked = true;
  EXPECT_FALSE(highlight_styles(sources)) << "a masked input without highlighter has no list";

  sources.masked = false;
  // With the mask off, the same decorations would give a list again, so it is the reversed range
  // alone that yields nullopt.
  sources.visible_bytes = {13, 4};
  EXPECT_FALSE(highlight_styles(sources)) << "a reversed visible range is empty";
}

TEST(ElementRunsClipStyles, CutsToEachRangeAndDropsTheRest) {
  struct Case {
    const char* name;
    std::vector<ByteRange> styles;
    std::vector<ByteRange> ranges;
    std::string expected;
  };
  // In the first case the style 2 to 18 meets three ranges and yields 2 to 5, 10 to 12 and 15 to
  // 18. Pieces that touch, such as 1 to 3 and 3 to 4, are not joined. In the fifth case, a search
  // that moved forward to the reversed style's start at 9 would leave the range 0 to 5 behind and
  // lose the valid style 1 to 2.
  const std::vector<Case> cases = {
      {"a style over a gap gives one piece per range", {{2, 18}}, {{0, 5}, {10, 12}, {15, 20}}, "[2,5)[10,12)[15,18)"},
      {"styles outside every range vanish", {{0, 2}, {5, 10}, {20, 30}}, {{2, 5}, {10, 20}}, ""},
      {"styles in several ranges", {{0, 3}, {3, 6}, {6, 9}}, {{1, 4}, {5, 7}}, "[1,3)[3,4)[5,6)[6,7)"},
      {"empty and reversed styles do not move past later ranges", {{9, 3}, {4, 4}, {1, 2}}, {{0, 5}}, "[1,2)"},
      {"no ranges", {{0, 10}}, {}, ""},
      {"empty ranges", {{0, 10}}, {{3, 3}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<HighlightedRange> styles;
    for (ByteRange range : c.styles) styles.push_back({range, runs_colored(k_runs_syntax)});
    std::vector<HighlightedRange> clipped = clip_styles_to_ranges(styles, c.ranges);
    EXPECT_EQ(runs_describe(clipped), c.expected);
    // Clipping may change a piece's range but never its style.
    for (const HighlightedRange& piece : clipped) EXPECT_EQ(piece.style, runs_colored(k_runs_syntax));
  }
}

// ---------------------------------------------------------------------------
// Runs

TEST(ElementRunsRunForStyle, AppliesEveryFieldTheStyleSets) {
  const TextRun base = runs_base();
  HighlightStyle style;
  // A half transparent colour makes the blend with the base matter; an opaque one would simply
  // replace it.
  style.color = hsla(0.1f, 0.5f, 0.5f, 0.5f);
  style.font_weight = fendrel::FontWeight::bold();
  style.font_style = fendrel::FontStyle::Italic;
  style.fade_out = 0.25f;
  style.background_color = k_runs_info;
  style.underline = UnderlineStyle{px(2), k_runs_error, true};
  style.strikethrough = fendrel::StrikethroughStyle{px(1), k_runs_hint};

  TextRun run = run_for_style(base, style, 7, false);
  // The order is blend first, then fade. A fade_out of 0.25 leaves three quarters of the blended
  // alpha, hence the factor 0.75.
  Hsla color = base.color.blend(*style.color);
  color.a *= 0.75f;
  EXPECT_EQ(run.len, 7u);
  EXPECT_EQ(run.color, color);
  EXPECT_EQ(run.font.family, base.font.family);
  EXPECT_EQ(run.font.weight, fendrel::FontWeight::bold());
  EXPECT_EQ(run.font.style, fendrel::FontStyle::Italic);
  EXPECT_EQ(run.background_color, k_runs_info);
  EXPECT_EQ(run.underline, style.underline);
  EXPECT_EQ(run.strikethrough, style.strikethrough);

  // An empty style leaves the base as it was.
  TextRun plain = base;
  plain.len = 3;
  // Only the length may differ from the base. This covers the whole run, including fields the
  // style could have set.
  EXPECT_EQ(run_for_style(base, HighlightStyle{}, 3, false), plain);
}

TEST(ElementRunsRunForStyle, FadeIsClampedAndANaNFadesNothing) {
  struct Case {
    float fade;
    float alpha;
  };
  const float base_alpha = runs_base().color.a;
  // The fade is held between 0 and 1 before use. With a base alpha of 0.8, a fade of 0.5 gives
  // 0.4, 2 gives 0 and -1 leaves 0.8. A NaN fails every ordered comparison and can slip through a
  // simple clamp, so it needs its own rule: no fade at all.
  const std::vector<Case> cases = {{0.5f, base_alpha * 0.5f},
                                   {2.0f, 0.0f},
                                   {-1.0f, base_alpha},
                                   {std::numeric_limits<float>::quiet_NaN(), base_alpha}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fade);
    HighlightStyle style;
    style.fade_out = c.fade;
    EXPECT_FLOAT_EQ(run_for_style(runs_base(), style, 1, false).color.a, c.alpha);
  }
}

TEST(ElementRunsRunForStyle, DisabledHalvesTheAlphaOfEveryRun) {
  HighlightStyle faded;
  faded.fade_out = 0.5f;
  HighlightStyle translucent = runs_colored(hsla(0.3f, 0.5f, 0.5f, 0.4f));
  HighlightStyle underlined;
  underlined.underline = UnderlineStyle{px(1), k_runs_error, true};
  // One piece for each way a run gets its alpha: untouched base, opaque colour, fade, translucent
  // colour, and a style that sets no colour. The halving has to come after all of these.
  const std::vector<HighlightedRange> styles = {{{0, 2}, HighlightStyle{}},
                                                {{2, 4}, runs_colored(k_runs_syntax)},
                                                {{4, 6}, faded},
                                                {{6, 8}, translucent},
                                                {{8, 10}, underlined}};
  const UnderlineStyle underline = marked_text_underline(runs_base().color);
  // The marked range 3 to 5 cuts two of the pieces, so the lengths are 2, 1, 1, 1, 1, 2, 2 and
  // runs made by the split are checked as well.
  const std::optional<ByteRange> marked = ByteRange{3, 5};
  std::vector<TextRun> enabled = runs_from_styles(styles, runs_base(), false, marked, underline);
  std::vector<TextRun> disabled = runs_from_styles(styles, runs_base(), true, marked, underline);
  // The loop below indexes both vectors together, so equal lengths must be certain before it
  // starts.
  ASSERT_EQ(runs_lens(enabled), runs_lens(disabled));
  for (std::size_t i = 0; i < enabled.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(disabled[i].color.a, enabled[i].color.a * 0.5f);
    // With the colour put back, the two runs must be equal. Disabling therefore leaves underlines
    // at full strength, the composition's included.
    TextRun restored = disabled[i];
    restored.color = enabled[i].color;
    EXPECT_EQ(restored, enabled[i]);
  }
}

TEST(ElementRunsImeSplit, MarkedPartCarriesTheUnderline) {
  struct Case {
    const char* name;
    std::size_t len;
    // The bytes of the text the run stands for, in the same offsets as the marked range. The run
    // itself knows only its length.
    ByteRange covered;
    std::optional<ByteRange> marked;
    std::vector<std::size_t> lens;
    // Which of the parts is the underlined one, if any.
    std::optional<std::size_t> underlined;
  };
  // For a run over 20 to 30, marking 24 to 26 gives lengths 4, 2 and 4. Marked text reaching past
  // the run is cut to it, so 28 to 35 underlines only the last 2 bytes. Ends are exclusive, so a
  // range starting at 30 only touches the run and splits nothing. An empty run gives no parts,
  // even when the marked range surrounds it.
  const std::vector<Case> cases = {
      {"inside the run", 10, {20, 30}, ByteRange{24, 26}, {4, 2, 4}, 1},
      {"at the run's start", 10, {20, 30}, ByteRange{20, 22}, {2, 8}, 0},
      {"at the run's end", 10, {20, 30}, ByteRange{28, 35}, {8, 2}, 1},
      {"over the whole run", 10, {20, 30}, ByteRange{0, 99}, {10}, 0},
      {"no marked text", 10, {20, 30}, std::nullopt, {10}, std::nullopt},
      {"touching the run", 10, {20, 30}, ByteRange{30, 32}, {10}, std::nullopt},
      {"reversed marked range", 10, {20, 30}, ByteRange{26, 24}, {10}, std::nullopt},
      {"an empty run", 0, {20, 20}, ByteRange{18, 22}, {}, std::nullopt},
  };
  const UnderlineStyle underline = marked_text_underline(k_runs_syntax);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextRun run = runs_run(c.len, k_runs_syntax);
    run.strikethrough = fendrel::StrikethroughStyle{px(1), k_runs_hint};
    run.background_color = k_runs_info;
    ImeSplitRuns parts = split_run_for_ime_underline(run, c.covered, c.marked, underline);
    // One marked range makes at most two cuts, so three parts are the maximum, and they must fit
    // the inline storage.
    EXPECT_TRUE(parts.is_inline());
    std::vector<std::size_t> lens;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      lens.push_back(parts[i].len);
      // Each part is a copy of the run with a new length, so strikethrough and background must
      // survive on both sides of the cut.
      TextRun expected = run;
      expected.len = parts[i].len;
      // An empty optional never equals an index, so the cases without marked text expect no
      // underline on any part.
      if (c.underlined == i)
        expected.underline = underline;
      EXPECT_EQ(parts[i], expected) << "part " << i;
    }
    EXPECT_EQ(lens, c.lens);
  }
}

TEST(ElementRunsFromStyles, MarkedTextInsideAndAtTheStartOfAPiece) {
  // The pieces start at byte 10, not 0, which shows that the marked range is measured in text
  // offsets and not from the first run.
  const std::vector<HighlightedRange> styles = {{{10, 16}, runs_colored(k_runs_syntax)},
                                                {{16, 20}, HighlightStyle{}}};
  const TextRun base = runs_base();
  const UnderlineStyle underline = marked_text_underline(base.color);
  EXPECT_EQ(underline, (UnderlineStyle{px(1), base.color, false}));

  std::vector<TextRun> inside = runs_from_styles(styles, base, false, ByteRange{12, 14}, underline);
  // The piece 10 to 16 is split into 2, 2 and 2 by the marked range 12 to 14; the piece 16 to 20
  // stays whole.
  EXPECT_EQ(runs_lens(inside), (std::vector<std::size_t>{2, 2, 2, 4}));
  EXPECT_FALSE(inside[0].underline);
  EXPECT_EQ(inside[1].underline, underline);
  EXPECT_FALSE(inside[2].underline);
  EXPECT_EQ(inside[1].color, k_runs_syntax);
  EXPECT_EQ(inside[3].color, base.color);

  std::vector<TextRun> at_start = runs_from_styles(styles, base, false, ByteRange{16, 18}, underline);
  // Marked text starting exactly on a piece boundary leaves no empty run in front of it: 6, then 2
  // underlined, then the remaining 2.
  EXPECT_EQ(runs_lens(at_start), (std::vector<std::size_t>{6, 2, 2}));
  EXPECT_EQ(at_start[1].underline, underline);
  EXPECT_FALSE(at_start[2].underline);

  // A reversed piece makes no run and shifts nothing.
  const std::vector<HighlightedRange> reversed = {{{9, 3}, runs_colored(k_runs_syntax)}, {{3, 5}, HighlightStyle{}}};
  // The length of the piece 9 to 3 would wrap to a huge number in unsigned arithmetic. It has to
  // be skipped, and only the two bytes of 3 to 5 remain.
  EXPECT_EQ(runs_lens(runs_from_styles(reversed, base, false, std::nullopt, underline)),
            (std::vector<std::size_t>{2}));
}

TEST(ElementRunsPlain, OneBaseRunSplitAtTheComposition) {
  TextRun base = runs_base();
  // These three settings must not reach the result: plain runs take the font and colour from the
  // base and drop its underline, background and strikethrough.
  base.underline = UnderlineStyle{px(2), k_runs_error, true};
  base.background_color = k_runs_info;
  base.strikethrough = fendrel::StrikethroughStyle{px(1), k_runs_hint};
  const UnderlineStyle underline = marked_text_underline(base.color);

  std::vector<TextRun> whole = plain_runs(base, 9, std::nullopt, underline);
  ASSERT_EQ(runs_lens(whole), (std::vector<std::size_t>{9}));
  EXPECT_EQ(whole[0].color, base.color);
  EXPECT_EQ(whole[0].font, base.font);
  EXPECT_FALSE(whole[0].underline);
  EXPECT_FALSE(whole[0].background_color);
  EXPECT_FALSE(whole[0].strikethrough);

  std::vector<TextRun> composing = plain_runs(base, 9, ByteRange{3, 6}, underline);
  // The composition 3 to 6 splits the nine bytes into three equal runs, and only the middle one
  // carries the underline.
  EXPECT_EQ(runs_lens(composing), (std::vector<std::size_t>{3, 3, 3}));
  EXPECT_EQ(composing[1].underline, underline);

  // Empty text has no run at all, even with a marked range that claims a byte of it.
  EXPECT_TRUE(plain_runs(base, 0, ByteRange{0, 1}, underline).empty());
}

// ---------------------------------------------------------------------------
// Per row

TEST(ElementRunsForRange, ClipsTheRunsToTheWindow) {
  const std::vector<TextRun> runs = {runs_run(5, k_runs_syntax), runs_run(5, k_runs_semantic),
                                     runs_run(5, k_runs_link)};
  struct Case {
    const char* name;
    // Added to both ends of the range to find the window within the runs laid end to end.
    std::size_t offset;
    ByteRange range;
    std::vector<std::size_t> lens;
    std::vector<Hsla> colors;
  };
  // With offset 5 the range 1 to 8 becomes 6 to 13: 4 bytes from the second run, which covers 5 to
  // 10, and 3 from the third. In the last case the sums would wrap to 0 and 1 and wrongly return
  // the first byte of the first run, so the overflow has to give an empty result.
  const std::vector<Case> cases = {
      {"starts in one run and ends in the next", 0, {3, 7}, {2, 2}, {k_runs_syntax, k_runs_semantic}},
      {"the offset shifts the window", 5, {1, 8}, {4, 3}, {k_runs_semantic, k_runs_link}},
      {"exactly one run", 5, {0, 5}, {5}, {k_runs_semantic}},
      {"across all runs", 0, {0, 15}, {5, 5, 5}, {k_runs_syntax, k_runs_semantic, k_runs_link}},
      {"past the runs", 10, {6, 9}, {}, {}},
      {"an empty window", 0, {5, 5}, {}, {}},
      {"a reversed window", 0, {9, 2}, {}, {}},
      {"an offset that would wrap", std::numeric_limits<std::size_t>::max(), {1, 2}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TextRun> clipped = runs_for_range(runs, c.offset, c.range);
    EXPECT_EQ(runs_lens(clipped), c.lens);
    for (std::size_t i = 0; i < clipped.size() && i < c.colors.size(); ++i) EXPECT_EQ(clipped[i].color, c.colors[i]);
  }
}

TEST(ElementRunsBgSegments, TextOverASwatchTurnsBlackOrWhiteForContrast) {
  const Hsla text = k_runs_syntax;
  const Hsla black = Hsla::black();
  const Hsla white = Hsla::white();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    // The text offset of the first run. Swatch ranges are given in text offsets, so they can only
    // be matched to the runs through it.
    std::size_t start;
    std::vector<std::size_t> runs;
    std::vector<ColorSegment> segments;
    std::vector<std::size_t> lens;
    std::vector<Hsla> colors;
  };
  // A lightness of at least one half gives black text, anything lower white. A NaN compares false
  // and so ends up with white. In the row starting at 100 the runs cover 100 to 104 and 104 to
  // 108, so the swatch 102 to 106 cuts both and the boundary at 104 stays. Empty and reversed
  // swatches cut nothing.
  const std::vector<Case> cases = {
      {"a white swatch", 0, {10}, {{{2, 5}, hsla(0, 0, 1, 1)}}, {2, 3, 5}, {text, black, text}},
      {"a black swatch", 0, {10}, {{{2, 5}, hsla(0, 0, 0, 1)}}, {2, 3, 5}, {text, white, text}},
      {"lightness one half counts as light", 0, {4}, {{{0, 4}, hsla(0.5f, 1, 0.5f, 1)}}, {4}, {black}},
      {"a lightness that is not a number", 0, {4}, {{{0, 2}, hsla(0, 0, nan, 1)}}, {2, 2}, {white, text}},
      {"a swatch over two runs, the row starting at 100",
       100,
       {4, 4},
       {{{102, 106}, hsla(0, 0, 1, 1)}},
       {2, 2, 2, 2},
       {text, black, black, text}},
      {"two swatches in one run", 0, {10}, {{{1, 3}, hsla(0, 0, 1, 1)}, {{5, 7}, hsla(0, 0, 0, 1)}},
       {1, 2, 2, 2, 3}, {text, black, text, white, text}},
      {"a swatch elsewhere", 0, {5}, {{{50, 60}, hsla(0, 0, 1, 1)}}, {5}, {text}},
      {"an empty swatch", 0, {5}, {{{3, 3}, hsla(0, 0, 1, 1)}, {{4, 2}, hsla(0, 0, 1, 1)}}, {5}, {text}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TextRun> runs;
    for (std::size_t len : c.runs) {
      TextRun run = runs_run(len, text);
      // Gives each run something besides colour to lose, so the check below sees that recolouring
      // leaves the rest alone.
      run.underline = UnderlineStyle{px(1), k_runs_error, true};
      runs.push_back(run);
    }
    std::vector<TextRun> split = split_runs_by_bg_segments(c.start, runs, c.segments);
    EXPECT_EQ(runs_lens(split), c.lens);
    for (std::size_t i = 0; i < split.size() && i < c.colors.size(); ++i) {
      EXPECT_EQ(split[i].color, c.colors[i]) << "run " << i;
      EXPECT_EQ(split[i].underline, runs[0].underline) << "run " << i;
    }
  }
}

// The literal is written in two parts because a hex escape takes in all the hex digits that follow
// it, and "b" is one.
TEST(ElementRunsAlign, BoundariesInsideACharacterMoveToItsEnd) {
  // "a€b": the euro sign takes bytes 1 to 3.
  const std::string text = "a\xE2\x82\xAC"
                           "b";
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::size_t> runs;
    // Empty when the runs need no change, so that the caller can keep the runs it has.
    std::optional<std::vector<std::size_t>> aligned;
    // The colour index (into the input runs) of each aligned run.
    std::vector<std::size_t> sources;
  };
  // With runs of 2, 2 and 1 the first boundary falls at byte 2, inside the euro sign, and moves to
  // 4. The second is already at 4, so its run has nothing left and is dropped, leaving 4 and 1
  // from the first and third inputs. Runs reaching past the text are cut to its end.
  const std::vector<Case> cases = {
      {"already aligned", text, {1, 3, 1}, std::nullopt, {}},
      {"no runs", text, {}, std::nullopt, {}},
      {"a boundary inside the character; the next run becomes empty", text, {2, 2, 1},
       std::vector<std::size_t>{4, 1}, {0, 2}},
      {"a boundary inside the character; the next run keeps the rest", text, {3, 2}, std::vector<std::size_t>{4, 1},
       {0, 1}},
      {"runs past the text", "ab", {1, 5}, std::vector<std::size_t>{1, 1}, {0, 1}},
      {"an empty first run", text, {0, 2, 3}, std::vector<std::size_t>{4, 1}, {1, 2}},
  };
  const std::vector<Hsla> colors = {k_runs_syntax, k_runs_semantic, k_runs_link};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TextRun> runs;
    for (std::size_t i = 0; i < c.runs.size(); ++i) runs.push_back(runs_run(c.runs[i], colors[i]));
    auto aligned = align_runs_to_char_boundaries(c.text, runs);
    // Checks that both sides agree on whether anything changed, before either optional is
    // dereferenced.
    ASSERT_EQ(aligned.has_value(), c.aligned.has_value());
    if (!aligned)
      continue;
    EXPECT_EQ(runs_lens(*aligned), *c.aligned);
    for (std::size_t i = 0; i < aligned->size() && i < c.sources.size(); ++i)
      EXPECT_EQ((*aligned)[i].color, colors[c.sources[i]]) << "run " << i;
  }
}

TEST(ElementRunsPlaceholder, EachLineGetsItsOwnSliceOfTheRuns) {
  struct Case {
    std::string text;
    std::vector<std::size_t> runs;
    std::vector<std::string> lines;
    std::vector<std::vector<std::size_t>> lens;
  };
  // The runs are in alternating colours; the offsets count each line feed.
  const std::vector<Case> cases = {
      {"a\n", {1, 1, 4}, {"a", ""}, {{1}, {}}},
      {"ab\ncd", {3, 2}, {"ab", "cd"}, {{2}, {2}}},
      {"ab\ncd", {1, 3, 1}, {"ab", "cd"}, {{1, 1}, {1, 1}}},
      {"", {3}, {""}, {{}}},
      {"\n\n", {2}, {"", "", ""}, {{}, {}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<TextRun> runs;
    for (std::size_t i = 0; i < c.runs.size(); ++i)
      runs.push_back(runs_run(c.runs[i], i % 2 == 0 ? k_runs_syntax : k_runs_semantic));
    std::vector<PlaceholderLine> lines = placeholder_line_runs(c.text, runs);
    // The loop reads both lists by the same index, so a missing or extra line has to stop the test
    // here.
    ASSERT_EQ(lines.size(), c.lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].text, c.lines[i]);
      EXPECT_EQ(runs_lens(lines[i].runs), c.lens[i]) << "line " << i;
    }
  }
  // The second line's run is the one after the line feed.
  std::vector<TextRun> runs = {runs_run(3, k_runs_syntax), runs_run(2, k_runs_semantic)};
  std::vector<PlaceholderLine> lines = placeholder_line_runs("ab\ncd", runs);
  ASSERT_EQ(lines.size(), 2u);
  // The second line starts at byte 3. Had the line feed not been counted, its slice would be 2 to
  // 4 and take one byte from each run, giving two runs instead of one.
  ASSERT_EQ(lines[1].runs.size(), 1u);
  EXPECT_EQ(lines[1].runs[0].color, k_runs_semantic);
}

}  // namespace
}  // namespace fendrel_base::input
