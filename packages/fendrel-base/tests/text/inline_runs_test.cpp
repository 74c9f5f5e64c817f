// Inline runs: merging highlights (in a fixed order for equal ranges), runs
// and size ranges built from them, glyph boxes and row spans of laid-out
// text in the monospace test font (10 px per character), the two-point
// selection rule, multi-click ranges, and the bounded map of retained
// layouts.
#include "fendrel_base/text/inline_runs.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fendrel/testing/window_fixture.h"

namespace fendrel_base::text {
namespace {

using namespace fendrel;
using fendrel::testing::draw_frame;
using fendrel::testing::open_view;
using fendrel::testing::sized;
using fendrel::testing::TestAppContext;
using fendrel::testing::Tree;

// Leaves every other style field at its default, so what a merge changes can be traced to the
// colour alone.
InlineHighlight runs_colored(Hsla color) {
  InlineHighlight h;
  h.style.color = color;
  return h;
}

InlineHighlight runs_bold() {
  InlineHighlight h;
  h.style.font_weight = FontWeight::bold();
  return h;
}

// One opaque colour and one at half alpha. Blending them gives a different result in each order:
// blue over red is a mix, while the opaque red over blue replaces it.
const Hsla runs_red{0, 1, 0.5f, 1};
const Hsla runs_half_blue{0.66f, 1, 0.5f, 0.5f};

TEST(CombineHighlightsTest, OverlapsSplitAndMerge) {
  const InlineHighlight bold = runs_bold();
  const InlineHighlight red = runs_colored(runs_red);
  // The entries {3, 3} and {9, 4} are an empty range and a reversed one. Both must vanish without
  // a trace: neither may cut the bold range at 3, 4 or 9, nor colour anything.
  const std::vector<HighlightEntry> a = {{{0, 10}, bold}, {{3, 3}, red}, {{9, 4}, red}};
  const std::vector<HighlightEntry> b = {{{5, 15}, red}};
  InlineHighlight both;
  // Bold is the base and red goes over it, because a's entries come before b's. The edges 0, 5, 10
  // and 15 then give three pieces, with both styles in force from 5 to 10.
  both.style = bold.style.highlight(red.style);
  const std::vector<HighlightEntry> expected = {{{0, 5}, bold}, {{5, 10}, both}, {{10, 15}, red}};
  EXPECT_EQ(combine_highlights(a, b), expected);
  EXPECT_TRUE(combine_highlights({}, {}).empty());
  // Adjacent equal pieces stay apart; gaps stay uncovered.
  const std::vector<HighlightEntry> apart = {{{0, 2}, bold}, {{2, 4}, bold}, {{6, 8}, bold}};
  // The ranges 0 to 2 and 2 to 4 touch and carry the same style, yet stay two entries. Bytes 4 to
  // 6 get no entry at all, so callers must fill gaps with the base style themselves.
  EXPECT_EQ(combine_highlights(apart, {}), apart);
}

TEST(CombineHighlightsTest, EqualRangesMergeInTheOrderGiven) {
  // Many highlights over one range: the fold follows the order given, in
  // every run, whatever the sort does with equal positions.
  std::vector<HighlightEntry> many;
  // Starts from an empty style and takes each highlight on top of the earlier ones, which is the
  // result the merge has to reproduce.
  HighlightStyle folded;
  for (int i = 0; i < 60; ++i) {
    // Alpha climbs from 0.3 to 0.89 and never reaches 1, so each colour lets the ones below show
    // through. Were two entries swapped, the final colour would shift.
    InlineHighlight h = runs_colored(Hsla{static_cast<float>(i) / 60.0f, 1, 0.5f, 0.3f + 0.01f * i});
    // The family is not part of the style, so the fold does not cover it. The last entry given
    // wins, hence family59 below.
    h.font_family = SharedString("family" + std::to_string(i));
    folded = folded.highlight(h.style);
    many.push_back({{2, 7}, h});
  }
  // The same input is merged again and again, since an order that is right once could be luck when
  // all positions compare equal.
  for (int run = 0; run < 5; ++run) {
    const std::vector<HighlightEntry> out = combine_highlights(many, {});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].first, (ByteRange{2, 7}));
    EXPECT_EQ(out[0].second.style, folded);
    EXPECT_EQ(out[0].second.font_family, SharedString("family59"));
  }
  // a's before b's: swapping the lists swaps which colour lies on top.
  const std::vector<HighlightEntry> red = {{{0, 4}, runs_colored(runs_red)}};
  const std::vector<HighlightEntry> blue = {{{0, 4}, runs_colored(runs_half_blue)}};
  const std::vector<HighlightEntry> red_under = combine_highlights(red, blue);
  const std::vector<HighlightEntry> blue_under = combine_highlights(blue, red);
  ASSERT_EQ(red_under.size(), 1u);
  ASSERT_EQ(blue_under.size(), 1u);
  EXPECT_EQ(red_under[0].second.style.color, runs_red.blend(runs_half_blue));
  EXPECT_EQ(blue_under[0].second.style.color, runs_half_blue.blend(runs_red));
  // Keeps the two checks above meaningful: if both orders gave the same colour, they would pass
  // whichever list lay on top.
  EXPECT_NE(red_under[0].second.style.color, blue_under[0].second.style.color);
}

TEST(TextRunsTest, RunsCoverTheText) {
  TextStyle style;
  style.color = Hsla::black();
  // Bold covers bytes 4 to 8. In a text of 12 that leaves 4 plain bytes on each side; in a text of
  // 8 the highlight ends with the text, and no empty run may follow it.
  const std::vector<HighlightEntry> one = {{{4, 8}, runs_bold()}};
  struct Case {
    const char* name;
    std::size_t length;
    std::vector<HighlightEntry> highlights;
    // Expected run lengths in text order. They add up to the text length, and a zero never
    // appears: an empty text has no runs rather than one empty run, and a highlight starting at 0
    // has no plain run before it.
    std::vector<std::size_t> lens;
  };
  const Case cases[] = {
      {"one highlight", 12, one, {4, 4, 4}},
      {"none", 12, {}, {12}},
      {"empty text", 0, {}, {}},
      {"to the end", 8, one, {4, 4}},
      {"from the start", 6, {{{0, 2}, runs_bold()}}, {2, 4}},
  };
  for (const Case& c : cases) {
    std::vector<std::size_t> lens;
    for (const TextRun& run : text_runs(c.length, style, c.highlights))
      lens.push_back(run.len);
    EXPECT_EQ(lens, c.lens) << c.name;
  }
  const std::vector<TextRun> runs = text_runs(12, style, one);
  EXPECT_EQ(runs[0].font.weight, FontWeight::normal());
  EXPECT_EQ(runs[1].font.weight, FontWeight::bold());
  // Compares the whole run, not just its weight. Both plain runs are 4 bytes long, so they are
  // equal only if nothing of the highlight carries over into the text after it.
  EXPECT_EQ(runs[2], runs[0]);
}

TEST(TextRunsTest, ColoursFadesAndFamilies) {
  TextStyle style;
  // A base alpha of 0.8 differs from the blue's 0.5 and from the red's 1, so the result shows
  // which alpha was kept.
  style.color = Hsla{0, 0, 0, 0.8f};
  struct Case {
    const char* name;
    InlineHighlight highlight;
    float alpha;
  };
  InlineHighlight faded;
  faded.style.fade_out = 1.0f;
  InlineHighlight below_zero;
  // A negative fade must not make text more opaque: without the lower limit, 0.8 * (1 + 0.5) would
  // give 1.2.
  below_zero.style.fade_out = -0.5f;
  InlineHighlight half;
  half.style.fade_out = 0.5f;
  InlineHighlight red_faded = runs_colored(runs_red);
  // The colour is applied before the fade. Opaque red first brings alpha to 1, then the fade
  // leaves 1 * (1 - 0.25) = 0.75; fading the base alone would give 0.6. The half fade above has no
  // colour, so it gives 0.8 * 0.5 = 0.4.
  red_faded.style.fade_out = 0.25f;
  const Case cases[] = {
      {"a translucent colour keeps the base alpha", runs_colored(runs_half_blue), 0.8f},
      {"fade 1 is transparent", faded, 0.0f},
      {"a fade below 0 counts as 0", below_zero, 0.8f},
      {"half", half, 0.4f},
      // An opaque colour replaces the base one, alpha included.
      {"an opaque colour, then the fade", red_faded, 0.75f},
  };
  for (const Case& c : cases) {
    const std::vector<TextRun> runs = text_runs(3, style, std::vector<HighlightEntry>{{{0, 3}, c.highlight}});
    ASSERT_EQ(runs.size(), 1u) << c.name;
    EXPECT_FLOAT_EQ(runs[0].color.a, c.alpha) << c.name;
  }
  InlineHighlight mono;
  mono.font_family = SharedString("Mono");
  mono.size_scale = 0.5f;
  // The highlight covers the middle byte of three, so the runs are one byte each and the outer two
  // keep the family of the base style.
  const std::vector<TextRun> runs = text_runs(3, style, std::vector<HighlightEntry>{{{1, 2}, mono}});
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[1].font.family, SharedString("Mono"));
  EXPECT_EQ(runs[0].font.family, style.font_family);
}

TEST(TextSizeRangesTest, EqualScalesJoin) {
  InlineHighlight small;
  small.size_scale = 0.8f;
  // Bold sets no scale, so bytes 4 to 6 stay at 1 and join the uncovered bytes 6 to 10 into one
  // range. Unlike runs, size ranges split only where the scale changes.
  const std::vector<HighlightEntry> highlights = {{{2, 4}, small}, {{4, 6}, runs_bold()}};
  const std::vector<std::pair<ByteRange, float>> expected = {{{0, 2}, 1.0f}, {{2, 4}, 0.8f}, {{4, 10}, 1.0f}};
  EXPECT_EQ(text_size_ranges(10, highlights), expected);
  EXPECT_TRUE(text_size_ranges(0, {}).empty());
  InlineHighlight nan;
  // NaN is not equal to itself, so two neighbouring NaN ranges never count as the same scale: they
  // stay two ranges, and the call still has to end normally.
  nan.size_scale = std::numeric_limits<float>::quiet_NaN();
  const auto with_nan = text_size_ranges(4, std::vector<HighlightEntry>{{{0, 2}, nan}, {{2, 4}, nan}});
  EXPECT_EQ(with_nan.size(), 2u);
}

// Lays out `text` in a box `width` wide and hands out its measured layout.
class MeasuredText : public ::testing::Test {
 protected:
  // The layout has no measurements until a frame has been drawn, so the handle is saved while the
  // view is built and returned after the draw. This relies on copies of a TextLayout sharing what
  // the draw measures.
  TextLayout measure(std::string text, float width) {
    // Held by shared pointer and captured by value, because the view keeps the closure and may run
    // it after this function has returned.
    auto layout = std::make_shared<TextLayout>();
    const AnyWindowHandle window = open_view<Tree>(cx, [text, width, layout](auto&) {
      return Tree{[text, width, layout](Window&, App&) {
        // The handle must be taken from the element before the element is moved into the tree
        // below.
        StyledText styled{SharedString(text)};
        *layout = styled.text_layout();
        return into_any_element(sized(div(), width, 200).child(std::move(styled)));
      }};
    });
    draw_frame(cx, window, true);
    return *layout;
  }

  TestAppContext cx;
};

TEST_F(MeasuredText, GlyphBoxesAlignAndCountRowsOverHardLines) {
  const TextLayout two_lines = measure("ab\ncde", 200);
  const std::vector<GlyphBox> left = glyph_boxes(two_lines, TextAlign::Left, px(200));
  // The newline is byte 2 and gets no box, so the ranges jump from 1-2 to 3-4. It still moves the
  // row number on, and x starts again at 0.
  const std::vector<GlyphBox> expected = {
      {0, 1, 0, px(0), px(10)},  {1, 2, 0, px(10), px(20)}, {3, 4, 1, px(0), px(10)},
      {4, 5, 1, px(10), px(20)}, {5, 6, 1, px(20), px(30)},
  };
  EXPECT_EQ(left, expected);

  // Each row is aligned by its own width: "ab" is 20 px wide and starts at 200 - 20 = 180, "cde"
  // is 30 px wide and starts at 170. Centred, "ab" starts at (200 - 20) / 2 = 90.
  const std::vector<GlyphBox> right = glyph_boxes(two_lines, TextAlign::Right, px(200));
  ASSERT_EQ(right.size(), 5u);
  EXPECT_EQ(right[1].right, px(200));
  EXPECT_EQ(right[0].left, px(180));
  EXPECT_EQ(right[4].right, px(200));
  EXPECT_EQ(right[2].left, px(170));
  const std::vector<GlyphBox> center = glyph_boxes(two_lines, TextAlign::Center, px(200));
  EXPECT_EQ(center[0].left, px(90));
}

TEST_F(MeasuredText, RangeSpansAcrossAWrapAndApartOnOneRow) {
  // Six characters fit in 60 px, but the break falls at the space, so "efgh" moves down as a
  // whole. The space keeps a box on the first row, which makes nine boxes, and byte 5 opens the
  // second row.
  const TextLayout wrapped = measure("abcd efgh", 60);
  const std::vector<GlyphBox> boxes = glyph_boxes(wrapped, TextAlign::Left, px(60));
  ASSERT_EQ(boxes.size(), 9u);
  EXPECT_EQ(boxes[5].line, 1u);
  EXPECT_EQ(boxes[5].left, px(0));
  const std::vector<RowSpan> across = range_boxes(boxes, 2, 7);
  // Bytes 2 to 5 are "cd" and the space, at x 20 to 50 on row 0. Bytes 5 to 7 are "ef", at 0 to 20
  // on row 1.
  const std::vector<RowSpan> expected = {{0, px(20), px(50)}, {1, px(0), px(20)}};
  EXPECT_EQ(across, expected);
  // The text ends at byte 9, so a range starting there meets no box and gives no span, not an
  // empty one.
  EXPECT_TRUE(range_boxes(boxes, 9, 12).empty());
  EXPECT_EQ(range_boxes(boxes, 0, 1), (std::vector<RowSpan>{{0, px(0), px(10)}}));

  // Boxes of one row that do not touch, as mixed-direction text gives.
  const std::vector<GlyphBox> mixed = {{0, 1, 0, px(40), px(50)}, {1, 2, 0, px(0), px(10)}, {2, 3, 0, px(10), px(20)}};
  // Spans come out from left to right, not in byte order: byte 0 lies at 40 to 50 and comes last,
  // while bytes 1 and 2 touch at x 10 and join.
  const std::vector<RowSpan> apart = {{0, px(0), px(20)}, {0, px(40), px(50)}};
  EXPECT_EQ(range_boxes(mixed, 0, 3), apart);

  // Appended after spans of another range, which stay apart even where
  // they touch the new ones.
  std::vector<RowSpan> buffer = {{0, px(0), px(40)}};
  // The span already in the buffer overlaps 0 to 20 and touches 40 to 50. Joining must therefore
  // look no further back than the first span this call adds.
  append_range_boxes(mixed, 0, 3, buffer);
  const std::vector<RowSpan> both = {{0, px(0), px(40)}, {0, px(0), px(20)}, {0, px(40), px(50)}};
  EXPECT_EQ(buffer, both);
}

TEST(PointInTextSelectionTest, CharacterMiddlesDecide) {
  struct Case {
    const char* name;
    Point<Pixels> a;
    Point<Pixels> b;
    std::vector<float> selected_x;
  };
  // Every case tests a row whose top is at y 0 and which is 26 px high, with characters 10 px wide
  // starting at x 0, 10 and so on to 50.
  auto pt = [](float x, float y) { return Point<Pixels>{px(x), px(y)}; };
  const Case cases[] = {
      {"both on the row, inclusive", pt(15, 5), pt(35, 5), {10, 20, 30}},
      {"both on the row, reversed", pt(35, 20), pt(15, 5), {10, 20, 30}},
      {"whole row between", pt(50, -10), pt(0, 40), {0, 10, 20, 30, 40, 50}},
      {"lower point exactly on the row's bottom", pt(50, -10), pt(0, 26), {0, 10, 20, 30, 40, 50}},
      {"upper above, lower on the row", pt(0, -10), pt(25, 10), {0, 10, 20}},
      {"upper on the row, lower below", pt(25, 10), pt(0, 40), {20, 30, 40, 50}},
      {"both below", pt(0, 30), pt(50, 40), {}},
      {"both above", pt(0, -20), pt(50, -1), {}},
  };
  // A character counts by its middle, x + 5, with both ends included. Points at x 15 and 35 hit
  // the middles of the characters at 10 and 30 exactly, so both are selected. A lower point at y
  // 26 is already below the row: its x of 0 no longer matters and the whole row is taken.
  for (const Case& c : cases) {
    std::vector<float> got;
    for (float x = 0; x <= 50; x += 10)
      if (point_in_text_selection(px(x), px(0), px(10), c.a, c.b, px(26)))
        got.push_back(x);
    EXPECT_EQ(got, c.selected_x) << c.name;
  }
}

TEST_F(MeasuredText, MultiClickEdgesWordsAndLines) {
  const TextLayout layout = measure("hello world", 200);
  // Exactly the size of the text: 11 characters of 10 px by one 26 px line. The right and bottom
  // edges are outside, so x 110 and y 26 find nothing, while (0, 0) is inside.
  const Bounds<Pixels> bounds{{px(0), px(0)}, {px(110), px(26)}};
  struct Case {
    const char* name;
    Point<Pixels> at;
    // In these cases 0 selects the word under the point and 1 the whole text. x 75 falls in byte
    // 7, inside "world", which spans bytes 6 to 11.
    int mode;
    std::optional<ByteRange> range;
  };
  const Case cases[] = {
      {"a word", {px(75), px(10)}, 0, ByteRange{6, 11}},
      {"the first word", {px(0), px(0)}, 0, ByteRange{0, 5}},
      {"the whole text", {px(75), px(10)}, 1, ByteRange{0, 11}},
      {"right edge", {px(110), px(10)}, 0, std::nullopt},
      {"bottom edge", {px(15), px(26)}, 0, std::nullopt},
      {"left of the bounds", {px(-1), px(10)}, 0, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(selection_for_multi_click("hello world", layout, bounds, c.at, c.mode), c.range) << c.name;
  // Inside the bounds but past the glyphs.
  const Bounds<Pixels> wide{{px(0), px(0)}, {px(200), px(100)}};
  // Being inside the bounds is not enough: the point must also hit the text, and there is no
  // fallback to the nearest word.
  EXPECT_EQ(selection_for_multi_click("hello world", layout, wide, {px(150), px(60)}, 0), std::nullopt);
}

RetainedLayout runs_entry(const SharedInlineState& state) {
  RetainedLayout entry;
  // The entry does not keep its state alive. The eviction test relies on this when it resets a
  // state and expects the entry to count as gone.
  entry.owner = state;
  entry.text = SharedString("x");
  return entry;
}

TEST(RetainedLayoutMapTest, BoundedDroppingTheLeastRecentlyUsed) {
  RetainedLayoutMap map;
  // Holds every state alive, so that the first eviction can be decided by use alone.
  std::vector<SharedInlineState> states;
  for (std::size_t i = 0; i < RetainedLayoutMap::k_capacity; ++i) {
    states.push_back(new_inline_state());
    map.insert(RetainedLayoutMap::key_of(states.back()), runs_entry(states.back()));
  }
  EXPECT_EQ(map.size(), 4096u);
  // Using the first entry (taken and parked again) makes the second the
  // least recently used.
  std::optional<RetainedLayout> first = map.take(states[0]);
  ASSERT_TRUE(first);
  // Taking removes the entry, and inserting it again puts it at the most recently used end, so
  // states[1] is now the next to go.
  map.insert(RetainedLayoutMap::key_of(states[0]), std::move(*first));
  states.push_back(new_inline_state());
  map.insert(RetainedLayoutMap::key_of(states.back()), runs_entry(states.back()));
  // The map was full, so the new entry pushes out exactly one old one, states[1].
  EXPECT_EQ(map.size(), 4096u);
  EXPECT_TRUE(map.contains(RetainedLayoutMap::key_of(states[0])));
  EXPECT_FALSE(map.contains(RetainedLayoutMap::key_of(states[1])));
  EXPECT_TRUE(map.contains(RetainedLayoutMap::key_of(states[2])));
  // The keys run from least to most recently used, so the front is the next to be evicted.
  EXPECT_EQ(map.keys_by_use().front(), RetainedLayoutMap::key_of(states[2]));
  EXPECT_EQ(map.keys_by_use().back(), RetainedLayoutMap::key_of(states.back()));

  // Entries of states that are gone go first, before any live one.
  const SharedInlineState oldest_alive = states[2];
  // Resetting a state does not touch the map: its entry stays and still takes up room until a
  // later insertion clears it.
  states[100].reset();
  states[200].reset();
  // The first insertion finds the map full, drops the two dead entries and adds its own: 4096 - 2
  // + 1 = 4095. The second brings it back to 4096 without evicting anything.
  for (int i = 0; i < 2; ++i) {
    states.push_back(new_inline_state());
    map.insert(RetainedLayoutMap::key_of(states.back()), runs_entry(states.back()));
  }
  // The first insertion swept the two, the second found room: every live
  // entry stayed.
  EXPECT_EQ(map.size(), 4096u);
  EXPECT_TRUE(map.contains(RetainedLayoutMap::key_of(oldest_alive)));
  // By use alone this entry would have been the first to go, so its place at the front shows that
  // dead entries were preferred over it.
  EXPECT_EQ(map.keys_by_use().front(), RetainedLayoutMap::key_of(oldest_alive));
}

TEST(RetainedLayoutMapTest, OnlyTheLiveOwnerTakesItsEntry) {
  RetainedLayoutMap map;
  SharedInlineState state = new_inline_state();
  SharedInlineState other = new_inline_state();
  // An entry under this key that names another owner is dropped when met.
  map.insert(RetainedLayoutMap::key_of(state), runs_entry(other));
  // A failed take still changes the map: the entry with the wrong owner is removed, which the size
  // of 0 confirms.
  EXPECT_FALSE(map.take(state));
  EXPECT_EQ(map.size(), 0u);
  map.insert(RetainedLayoutMap::key_of(state), runs_entry(state));
  const std::optional<RetainedLayout> taken = map.take(state);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->text, SharedString("x"));
  // A take hands the entry over, so a second one finds nothing until someone inserts it again.
  EXPECT_FALSE(map.take(state));
}

}  // namespace
}  // namespace fendrel_base::text
