/*
 * Checks how shaped lines are kept from frame to frame, telling hits from misses by how often the
 * platform was asked to shape a line. Marks from layout_mark() name ranges of a frame's uses,
 * which can be carried into the next frame or cut off. finish_frame() makes the current frame the
 * previous one, so the order of requests, marks and finishes decides the expected counts. The grid
 * test at the end needs no cache and snaps a shaped line directly.
 */
#include "fendrel/text_system/line_layout_cache.h"

#include <cmath>

#include <gtest/gtest.h>

#include "fendrel/testing/expect_fatal.h"
#include "support/text_system_fixture.h"

namespace fendrel {
namespace {

class LineLayoutCacheTest : public ::testing::Test, protected testing::TextSystemFixture {
 protected:
  // The fixture base is built before this member, so platform and text_system exist when the cache
  // takes them.
  LineLayoutCache cache{platform, text_system->font_generation()};
  std::vector<FontRun> runs_for(std::string_view text) { return {{text.size(), FontId{0}}}; }
  std::shared_ptr<const LineLayout> line(std::string_view text, std::optional<Pixels> force = std::nullopt) {
    return cache.layout_line(text, px(16), runs_for(text), force);
  }
  std::size_t shaped() const { return platform->calls().layout_line; }
};

TEST_F(LineLayoutCacheTest, KeepsLayoutsForTwoFrames) {
  auto first = line("hello");
  EXPECT_EQ(line("hello"), first) << "the same layout within a frame";
  EXPECT_EQ(shaped(), 1u);
  EXPECT_EQ(cache.layout_mark().line_layout_index, 1u) << "a hit in the current frame is not recorded again";

  // Asked for in frame 1 only, so the second finish_frame() drops it.
  line("gone");
  cache.finish_frame();
  EXPECT_EQ(line("hello"), first) << "carried over from the previous frame";
  EXPECT_EQ(shaped(), 2u);
  cache.finish_frame();
  line("hello");
  EXPECT_EQ(shaped(), 2u) << "asked for in frame 2, still there in frame 3";
  line("gone");
  EXPECT_EQ(shaped(), 3u) << "not asked for in frame 2: shaped again in frame 3";
}

TEST_F(LineLayoutCacheTest, KeysSeparateWidthsAndNeverMatchANanSize) {
  line("abc");
  line("abc", px(10));
  line("abc", px(12));
  SharedString text("abc");
  cache.layout_wrapped_line(text, px(16), runs_for("abc"), std::nullopt, std::nullopt);
  EXPECT_EQ(shaped(), 3u) << "the wrapped form reuses the unwrapped single line";
  cache.layout_wrapped_line(text, px(16), runs_for("abc"), px(15), std::nullopt);
  EXPECT_EQ(cache.layout_mark().wrapped_line_layout_index, 2u);

  // NaN is unequal to itself, so a key holding it is not found again: both requests shape, 3 + 2 =
  // 5.
  const Pixels nan = px(std::nanf(""));
  cache.layout_line("abc", nan, runs_for("abc"), std::nullopt);
  cache.layout_line("abc", nan, runs_for("abc"), std::nullopt);
  EXPECT_EQ(shaped(), 5u);
}

TEST_F(LineLayoutCacheTest, WrappedLayoutIgnoresTheMaximumInItsKey) {
  SharedString text("abcdefgh");
  // At 10 px a glyph, 25 px fits two glyphs a row and would give three boundaries; the limit of 2
  // lines leaves one. The next request has no limit yet gets this same layout.
  auto first = cache.layout_wrapped_line(text, px(16), runs_for(text), px(25), 2);
  EXPECT_EQ(first->wrap_boundaries.size(), 1u);
  auto second = cache.layout_wrapped_line(text, px(16), runs_for(text), px(25), std::nullopt);
  EXPECT_EQ(second, first);
}

TEST_F(LineLayoutCacheTest, ReuseCarriesARangeOfThePreviousFrame) {
  LineLayoutMark start = cache.layout_mark();
  line("one");
  line("two");
  LineLayoutMark end = cache.layout_mark();
  line("three");
  cache.finish_frame();

  cache.reuse_layouts(start, start);
  EXPECT_EQ(cache.layout_mark().line_layout_index, 0u) << "an empty range changes nothing";
  // The marks count uses in the frame just finished. Range 0 to 2 carries "one" and "two" but not
  // "three", which makes the fourth shaping.
  cache.reuse_layouts(start, end);
  EXPECT_EQ(cache.layout_mark().line_layout_index, 2u);
  cache.finish_frame();
  line("one");
  line("two");
  line("three");
  EXPECT_EQ(shaped(), 4u) << "the reused lines survived a frame nobody asked for them";
}

TEST_F(LineLayoutCacheTest, RangesOutsideThePreviousFrameStopTheProgram) {
  line("one");
  cache.finish_frame();
  // The middle field indexes lines. The previous frame used one, so an end of 2 runs past it.
  LineLayoutMark start{0, 0, 0};
  EXPECT_FATAL(cache.reuse_layouts(start, LineLayoutMark{0, 2, 0}),
               "range end index 2 out of range for slice of length 1");
  EXPECT_FATAL(cache.reuse_layouts(LineLayoutMark{0, 1, 0}, start), "slice index starts at 1 but ends at 0");
}

TEST_F(LineLayoutCacheTest, TruncateCutsUseListsButKeepsLayouts) {
  LineLayoutMark mark = cache.layout_mark();
  line("kept");
  cache.truncate_layouts(LineLayoutMark{0, 5, 5});
  EXPECT_EQ(cache.layout_mark().line_layout_index, 1u) << "a mark beyond the lists changes nothing";
  // Only the list of uses shrinks: the layout is still found afterwards, so shaping stays at 1.
  cache.truncate_layouts(mark);
  EXPECT_EQ(cache.layout_mark().line_layout_index, 0u);
  line("kept");
  EXPECT_EQ(shaped(), 1u);
}

TEST_F(LineLayoutCacheTest, AddedFontsEmptyBothFramesAndVoidOldMarks) {
  LineLayoutMark start = cache.layout_mark();
  line("one");
  LineLayoutMark end = cache.layout_mark();
  cache.finish_frame();
  line("two");
  ASSERT_TRUE(text_system->add_fonts({std::vector<std::uint8_t>{0}}));

  cache.reuse_layouts(start, end);
  EXPECT_EQ(cache.layout_mark(), (LineLayoutMark{1, 0, 0}));
  line("one");
  line("two");
  EXPECT_EQ(shaped(), 4u);
}

// Glyphs move onto a grid of 10 px cells unless within a pixel of their
// cell, a glyph of the same cell moves along with the cell's first one, and
// only x positions change: the line keeps its shaped width, the advance of
// its glyphs.
TEST(LineLayoutCacheGrid, SnapsGlyphsToCellsAndKeepsTheShapedWidth) {
  struct Case {
    const char* text;
    std::vector<std::pair<char32_t, float>> widths;
    std::vector<float> xs;
    float width;
  };
  // In the third case the glyphs are shaped at 0, 14 and 28. The 28 goes down to 20, not up to the
  // nearer 30, and the width stays 14 + 14 + 1 = 29.
  const Case cases[] = {
      // 9.5 is within a pixel of its cell at 10; 21.5 moves to 20 and the
      // mark after it moves along to 21.
      {"abcd", {{U'a', 9.5f}, {U'b', 12}, {U'c', 1}}, {0, 9.5f, 20, 21}, 32.5f},
      // Exactly one pixel off its cell stays.
      {"abb", {{U'a', 10}, {U'b', 11}}, {0, 10, 21}, 32},
      {"aac", {{U'a', 14}, {U'c', 1}}, {0, 10, 20}, 29},
      {"", {}, {}, 0},
  };
  for (const Case& c : cases) {
    // A new back end for each case, since 'a' is 9.5, 10 and 14 px wide in turn; a character
    // without an entry, such as 'd', is 10 px.
    testing::TestTextSystem platform;
    for (const auto& [character, width] : c.widths)
      platform.set_glyph_width(character, width);
    const std::string_view text = c.text;
    FontRun run{text.size(), FontId{0}};
    const std::span<const FontRun> runs = text.empty() ? std::span<const FontRun>{} : std::span(&run, 1);
    LineLayout layout = platform.layout_line(text, px(16), runs);
    const Pixels shaped = layout.width;
    snap_to_cells(layout, px(10));
    std::vector<float> xs;
    for (const ShapedRun& shaped_run : layout.runs)
      for (const ShapedGlyph& glyph : shaped_run.glyphs)
        xs.push_back(glyph.position.x.value());
    EXPECT_EQ(xs, c.xs) << c.text;
    EXPECT_EQ(shaped, px(c.width)) << c.text;
    EXPECT_EQ(layout.width, shaped) << c.text << ": the width is left as shaped";
  }
}

}  // namespace
}  // namespace fendrel
