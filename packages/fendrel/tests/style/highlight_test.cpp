// Tests of fendrel/style/highlight.h: applying and merging highlights, and
// combining highlighted ranges.
#include "fendrel/style/highlight.h"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "style/test_colors.h"

namespace fendrel {
namespace {

using style_tests::k_red;
using style_tests::k_blue;

// Puts highlights with few fields set through three operations: laying one on a TextStyle, merging
// two with highlight(), and combining two lists of ranges with combine_highlights(). Combining
// builds on merging: where ranges overlap, the expected style is the merge of the highlights
// active there, later ones on top. The small builders set one field each and leave the rest unset,
// so an expectation shows which side a value came from.
HighlightStyle colored(Hsla color) {
  HighlightStyle style;
  style.color = color;
  return style;
}

HighlightStyle weighted(float weight) {
  HighlightStyle style;
  style.font_weight = FontWeight{weight};
  return style;
}

// The parameter is optional so that the merging cases can also ask for a highlight whose fade is
// unset, which is not the same as a fade of 0.
HighlightStyle faded(std::optional<float> fade) {
  HighlightStyle style;
  style.fade_out = fade;
  return style;
}

TEST(HighlightTest, FadeOnTextMultipliesAlpha) {
  struct Case {
    float fade;
    float expected_alpha;
    const char* why;
  };
  // The alpha becomes alpha × (1 - fade), with the fade held between 0 and 1: 0.8 × 0.75 gives
  // 0.6, a fade of 2 counts as 1 and gives 0, and a fade of -1 counts as 0 and leaves 0.8.
  const Case cases[] = {
      {0.25f, 0.6f, "a quarter fade of alpha 0.8"},
      {2.0f, 0.0f, "a fade above 1 makes the text transparent"},
      {-1.0f, 0.8f, "a negative fade changes nothing"},
      {0.0f, 0.8f, "no fade"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.why);
    TextStyle style;
    style.color = hsla(0.3f, 0.5f, 0.5f, 0.8f);
    style.highlight(faded(test.fade));
    EXPECT_FLOAT_EQ(style.color.a, test.expected_alpha);
    // Putting the starting alpha back lets one comparison cover hue, saturation and lightness,
    // which must come through the fade exactly.
    EXPECT_EQ(style.color.with_alpha(0.8f), hsla(0.3f, 0.5f, 0.5f, 0.8f)) << "only the alpha changes";
  }
}

TEST(HighlightTest, HighlightOnTextStyle) {
  TextStyle style;
  style.color = hsla(0, 0, 0, 0.5f);
  style.underline = UnderlineStyle{Pixels(1), k_red, false};
  HighlightStyle highlight;
  highlight.color = hsla(0, 0, 1, 0.5f);
  highlight.font_weight = FontWeight::bold();
  highlight.font_style = FontStyle::Italic;
  highlight.background_color = k_blue;
  style.highlight(highlight);
  // The highlight's alpha is the weight of the blend: 0.5 × 1 + 0.5 × 0 gives a lightness of 0.5.
  // That alpha is used up in the blend and does not reach the text.
  EXPECT_FLOAT_EQ(style.color.l, 0.5f) << "half-transparent white laid over black";
  EXPECT_EQ(style.color.a, 0.5f) << "the text keeps its own alpha";
  EXPECT_EQ(style.font_weight, FontWeight::bold());
  EXPECT_EQ(style.font_style, FontStyle::Italic);
  EXPECT_EQ(style.background_color, k_blue);
  EXPECT_EQ(style.underline, (UnderlineStyle{Pixels(1), k_red, false})) << "unset fields change nothing";

  const TextStyle untouched = TextStyle{};
  TextStyle same = untouched;
  same.highlight(HighlightStyle{});
  EXPECT_EQ(same, untouched);
}

TEST(HighlightTest, MergingFades) {
  struct Case {
    std::optional<float> ours;
    std::optional<float> other;
    std::optional<float> expected;
    const char* why;
  };
  // Two fades merge as (other + 1) × ours, at most 1: (0.5 + 1) × 0.5 is 0.75, and (0.5 + 1) × 0.8
  // is 1.2, clamped to 1. An unset fade must not be read as 0 here, since (0.3 + 1) × 0 would lose
  // the other's 0.3.
  const Case cases[] = {
      {0.5f, 0.5f, 0.75f, "both half"},
      {0.8f, 0.5f, 1.0f, "clamped to 1"},
      {std::nullopt, 0.3f, 0.3f, "only the other"},
      {0.3f, std::nullopt, 0.3f, "only ours"},
      {std::nullopt, std::nullopt, std::nullopt, "neither"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.why);
    EXPECT_EQ(faded(test.ours).highlight(faded(test.other)).fade_out, test.expected);
  }
}

TEST(HighlightTest, MergingTakesTheOtherOnTop) {
  HighlightStyle ours = colored(hsla(0, 0, 0, 1));
  ours.font_weight = FontWeight::bold();
  ours.underline = UnderlineStyle{Pixels(1), std::nullopt, true};
  HighlightStyle other = colored(hsla(0, 0, 1, 0.5f));
  other.font_weight = FontWeight{300};

  const HighlightStyle merged = ours.highlight(other);
  // The ASSERT stops the test before the next line dereferences an empty optional.
  ASSERT_TRUE(merged.color);
  EXPECT_FLOAT_EQ(merged.color->l, 0.5f) << "colours present in both are blended";
  EXPECT_EQ(merged.font_weight, FontWeight{300}) << "the other's weight wins";
  EXPECT_EQ(merged.underline, ours.underline) << "a field only we set stays";
  EXPECT_EQ(HighlightStyle{}.highlight(colored(k_red)).color, k_red) << "a colour on one side only is taken as is";
}

// collect() drains the lazy sequence into a vector, so that a whole result can be compared at
// once. The order of the arguments matters, because entries of b are merged on top of those of a.
std::vector<HighlightedRange> combine(const std::vector<HighlightedRange>& a, const std::vector<HighlightedRange>& b) {
  return combine_highlights(a, b).collect();
}

TEST(HighlightTest, CombineSplitsAtEveryEndpoint) {
  // The expected style of an overlap between k_red and weighted(700). The comparison relies on
  // FontWeight::bold() being equal to a weight of 700.
  HighlightStyle red_and_bold = colored(k_red);
  red_and_bold.font_weight = FontWeight::bold();
  struct Case {
    std::vector<HighlightedRange> a;
    std::vector<HighlightedRange> b;
    std::vector<HighlightedRange> expected;
    const char* why;
  };
  // Ranges are half-open and cut at each endpoint: {0, 10} with {5, 15} has the endpoints 0, 5, 10
  // and 15 and gives three pieces, the middle one merged from both. Touching ranges {0, 4} and {4,
  // 6} therefore share no byte, and a stretch that no range covers gives no piece.
  const Case cases[] = {
      {{{{0, 10}, colored(k_red)}},
       {{{5, 15}, weighted(700)}},
       {{{0, 5}, colored(k_red)}, {{5, 10}, red_and_bold}, {{10, 15}, weighted(700)}},
       "overlapping ranges"},
      {{{{3, 3}, colored(k_red)}}, {}, {}, "an empty range yields nothing"},
      {{{{8, 4}, colored(k_red)}}, {{{1, 2}, colored(k_blue)}}, {{{1, 2}, colored(k_blue)}},
       "a reversed range is skipped"},
      {{{{2, 4}, colored(k_red)}}, {{{6, 8}, colored(k_blue)}}, {{{2, 4}, colored(k_red)}, {{6, 8}, colored(k_blue)}},
       "the gap between two ranges yields nothing"},
      {{{{0, 4}, colored(k_red)}, {{4, 6}, colored(k_blue)}},
       {},
       {{{0, 4}, colored(k_red)}, {{4, 6}, colored(k_blue)}},
       "touching ranges stay apart"},
      {{{{0, 6}, colored(k_red)}},
       {{{2, 4}, weighted(700)}},
       {{{0, 2}, colored(k_red)}, {{2, 4}, red_and_bold}, {{4, 6}, colored(k_red)}},
       "a range inside another"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.why);
    EXPECT_EQ(combine(test.a, test.b), test.expected);
  }
}

// Where two active highlights set the same field, the one with the higher
// index (b after a, later entries after earlier ones) wins, whatever the
// order in which the endpoints were met.
TEST(HighlightTest, CombineMergesInAscendingIndexOrder) {
  const std::vector<HighlightedRange> light{{{0, 10}, weighted(300)}};
  const std::vector<HighlightedRange> bold{{{0, 10}, weighted(700)}};
  // Each run combines anew and must give the same answer; swapping the lists must swap the winner.
  for (int run = 0; run < 3; ++run) {
    EXPECT_EQ(combine(light, bold), (std::vector<HighlightedRange>{{{0, 10}, weighted(700)}}));
    EXPECT_EQ(combine(bold, light), (std::vector<HighlightedRange>{{{0, 10}, weighted(300)}}));
  }
  const std::vector<HighlightedRange> many{
      {{0, 10}, weighted(100)}, {{2, 8}, weighted(200)}, {{4, 6}, weighted(300)}, {{0, 10}, weighted(400)}};
  // The endpoints 0, 2, 4, 6, 8 and 10 give five pieces. The last entry covers all of them and has
  // the highest index, so 400 wins even where entries 1 and 2 started later in the text.
  // Neighbouring pieces are not joined although their styles are equal.
  EXPECT_EQ(combine(many, {}), (std::vector<HighlightedRange>{{{0, 2}, weighted(400)},
                                                              {{2, 4}, weighted(400)},
                                                              {{4, 6}, weighted(400)},
                                                              {{6, 8}, weighted(400)},
                                                              {{8, 10}, weighted(400)}}));
  // Fades do not commute, so the order shows in the number itself.
  const std::vector<HighlightedRange> half{{{0, 4}, faded(0.5f)}};
  const std::vector<HighlightedRange> most{{{0, 4}, faded(0.8f)}};
  // Both ranges are {0, 4}, so the result is a single piece and at(0) holds the merge of the two
  // fades.
  EXPECT_FLOAT_EQ(combine(half, most).at(0).style.fade_out.value(), 0.9f) << "(0.8 + 1) × 0.5";
  EXPECT_FLOAT_EQ(combine(most, half).at(0).style.fade_out.value(), 1.0f) << "(0.5 + 1) × 0.8, clamped";
}

TEST(HighlightTest, CombineIsLazyAndIterable) {
  const std::vector<HighlightedRange> a{{{0, 2}, colored(k_red)}, {{4, 6}, colored(k_blue)}};
  CombinedHighlights combined = combine_highlights(a, {});
  std::vector<ByteRange> ranges;
  // Iterating takes the items out of combined itself, so the loop leaves nothing behind for
  // next().
  for (const HighlightedRange& range : combined) ranges.push_back(range.range);
  EXPECT_EQ(ranges, (std::vector<ByteRange>{{0, 2}, {4, 6}}));
  EXPECT_FALSE(combined.next()) << "the sequence is consumed once";
}

}  // namespace
}  // namespace fendrel
