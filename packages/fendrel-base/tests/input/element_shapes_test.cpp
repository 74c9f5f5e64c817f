// Shaded ranges on hand-built frames of the test glyphs (10 px each): the
// rectangles a range gives on each row, the ring around them, the filled
// and framed paths, and the frame's width and grid at several scales.
#include "fendrel_base/input/base/element/shapes.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fendrel/path_builder/path_builder.h"
#include "input_harness.h"

namespace fendrel_base::input {
namespace {

using fendrel::ByteRange;
using fendrel::Pixels;
using fendrel::Point;
using fendrel::px;

// Builds small frames by hand, asks the shape functions for ranges over them and compares the
// results with numbers worked out on paper. sh_frame makes the frame and sh_rects flattens the
// returned rows for comparison; the later tests pass the same rows on to the ring, snapping and
// path functions. With glyphs 10 px wide and rows 20 px high, byte 2 of a row starts at x 20 and
// the second row covers y 20 to 40.
constexpr float k_sh_line_height = 20;

// A frame of lines, each given as its rows; line starts count the rows'
// bytes and one line break per line.
LastLayout sh_frame(input_testing::TestShaper& shaper, std::vector<std::vector<std::string_view>> lines,
                    fendrel::TextAlign align = fendrel::TextAlign::Left, Pixels wrap_indent = px(0)) {
  auto layouts = std::make_shared<std::vector<LineLayout>>();
  LastLayout last;
  std::size_t at = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    LineLayout line = shaper.line(lines[i]);
    line.wrap_indent = wrap_indent;
    last.line_starts.push_back(at);
    last.visible_rows.push_back(i);
    // Counts a break after the last line too: "abcd" and "efgh" start at 0 and 5, and the count
    // ends at 10.
    at += line.len + 1;
    layouts->push_back(std::move(line));
  }
  last.line_height = px(k_sh_line_height);
  last.space_width = px(shaper.glyph());
  // Centred and right-aligned rows take their slack from this width: a 40 px row leaves 160 px, so
  // it starts at x 80 when centred and at 160 when right-aligned.
  last.alignment_width = px(200);
  last.text_align = align;
  last.lines = std::move(layouts);
  // Takes back the break counted after the last line, so two four-byte lines give 0 to 9. With no
  // lines the count is 0, and the test for it keeps the unsigned subtraction from wrapping.
  last.visible_bytes = {0, at == 0 ? 0 : at - 1};
  return last;
}

// Plain floats let a case list its rectangles in braces, and the defaulted comparison is exact,
// with no tolerance.
struct Rect {
  float left, top, right, bottom;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// A missing result and an empty list both come out as an empty vector, so the zero-length cases
// accept either.
std::vector<Rect> sh_rects(const std::optional<std::vector<RowRect>>& rows) {
  std::vector<Rect> out;
  if (rows) {
    for (const RowRect& r : *rows)
      out.push_back({r.top_left.x.value(), r.top_left.y.value(), r.bottom_right.x.value(), r.bottom_right.y.value()});
  }
  return out;
}

// Ranges count bytes with one break per line. For {2, 7} over "abcd" and "efgh" the first row runs
// from x 20 to 40 plus 10 for the break, and byte 7 is column 2 of the second line, so that row
// ends at x 20.
TEST(ElementShapes, RowRectanglesOfARange) {
  input_testing::TestShaper shaper;
  struct Case {
    const char* name;
    std::vector<std::vector<std::string_view>> lines;
    ByteRange range;
    fendrel::TextAlign align;
    std::vector<Rect> rects;
  };
  using enum fendrel::TextAlign;
  // Thirty glyphs are 300 px, more than the alignment width of 200, so the slack is negative. The
  // cases hold a view into this string, which therefore has to outlive them.
  const std::string wide(30, 'x');
  const std::vector<Case> cases = {
      {"within one row", {{"hello world"}}, {2, 5}, Left, {{20, 0, 50, 20}}},
      {"across a line break: the first row gains a space",
       {{"abcd"}, {"efgh"}},
       {2, 7},
       Left,
       {{20, 0, 50, 20}, {0, 20, 20, 40}}},
      {"an empty middle line is one space wide", {{"ab"}, {""}, {"cd"}}, {1, 5}, Left,
       {{10, 0, 30, 20}, {0, 20, 10, 40}, {0, 40, 10, 60}}},
      {"ending at the line's end adds no space", {{"abcd"}, {"ef"}}, {1, 4}, Left, {{10, 0, 40, 20}}},
      {"ending after the break adds it", {{"abcd"}, {"ef"}}, {1, 5}, Left, {{10, 0, 50, 20}}},
      {"centred rows move by half the slack", {{"abcd"}}, {0, 2}, Center, {{80, 0, 100, 20}}},
      {"right-aligned rows by all of it", {{"abcd"}}, {0, 2}, Right, {{160, 0, 180, 20}}},
      {"a line wider than the element is not moved left", {{wide}}, {0, 1},
       Right, {{0, 0, 10, 20}}},
      {"a zero-length range has no shape", {{"abcd"}}, {2, 2}, Left, {}},
      {"a zero-length range at a line's end neither", {{"abcd"}, {"ef"}}, {4, 4}, Left, {}},
      {"past both ends: exactly the visible rows", {{"ab"}, {"cd"}}, {0, 999}, Left,
       {{0, 0, 30, 20}, {0, 20, 20, 40}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LastLayout last = sh_frame(shaper, c.lines, c.align);
    EXPECT_EQ(sh_rects(layout_range_corners(c.range, last)), c.rects);
  }
}

// The first line has eight bytes, so the second starts at 9 and the range's end, 10, is one glyph
// into it. The wrap after "abcd" is no line break, so that row ends at 40; the next starts at the
// indent and ends at 15 + 40 + 10 = 65.
TEST(ElementShapes, WrappedRowsShiftByTheIndentAndOnlyTheLastRowGainsASpace) {
  input_testing::TestShaper shaper;
  // One line wrapped into "abcd" and "efgh", then a second line.
  const LastLayout last = sh_frame(shaper, {{"abcd", "efgh"}, {"ij"}}, fendrel::TextAlign::Left, px(15));
  EXPECT_EQ(sh_rects(layout_range_corners({2, 10}, last)),
            (std::vector<Rect>{{20, 0, 40, 20}, {15, 20, 65, 40}, {0, 40, 10, 60}}));
}

TEST(ElementShapes, TheRingAroundStackedRows) {
  input_testing::TestShaper shaper;
  const LastLayout last = sh_frame(shaper, {{"abcd"}, {"efgh"}, {"ijkl"}});
  const std::optional<std::vector<RowRect>> one = layout_range_corners({1, 3}, last);
  // Ends the test when there is no result, because the next line dereferences it.
  ASSERT_TRUE(one);
  const std::vector<Point<Pixels>> ring = frame_outline_points(*one);
  // Four corners and the first one again. A single row is a case of its own: the 6n - 3 used for
  // stacked rows would give 3.
  ASSERT_EQ(ring.size(), 5u);
  EXPECT_EQ(ring.front(), ring.back());
  EXPECT_EQ(ring[2], (Point<Pixels>{px(30), px(20)}));

  const std::optional<std::vector<RowRect>> two = layout_range_corners({2, 7}, last);
  ASSERT_TRUE(two);
  EXPECT_EQ(frame_outline_points(*two).size(), 9u) << "6n - 3";
  // The third line starts at 10, so byte 12 lies two glyphs into it and the range touches three
  // rows: 6 * 3 - 3 = 15 points.
  const std::optional<std::vector<RowRect>> three = layout_range_corners({2, 12}, last);
  ASSERT_TRUE(three);
  const std::vector<Point<Pixels>> ring3 = frame_outline_points(*three);
  ASSERT_EQ(ring3.size(), 15u);
  EXPECT_EQ(ring3.front(), ring3.back());
  // The ring only turns at right angles: each step moves along one axis.
  for (std::size_t i = 1; i < ring3.size(); ++i)
    EXPECT_TRUE(ring3[i].x == ring3[i - 1].x || ring3[i].y == ring3[i - 1].y) << i;
}

TEST(ElementShapes, FilledShapesAndFramesAtEachScale) {
  input_testing::TestShaper shaper;
  LastLayout last = sh_frame(shaper, {{"abcd"}, {"efgh"}});
  last.text_left = px(6);
  EXPECT_TRUE(layout_match_range({1, 6}, last, {px(100), px(50)}).has_value());
  EXPECT_FALSE(layout_match_range({3, 3}, last, {px(100), px(50)}).has_value());

  struct Scale {
    float scale;
    float device_width;
    // Where a snapped odd-width line sits: the fraction of a device pixel.
    float grid;
  };
  for (const Scale c : {Scale{1, 1, 0.5f}, Scale{1.5f, 1, 0.5f}, Scale{1.75f, 2, 0}, Scale{2, 2, 0}}) {
    SCOPED_TRACE(c.scale);
    // The width is in logical pixels, so it is multiplied back to whole device pixels: at scale
    // 1.75 a line of 2 device pixels is about 1.14 logical ones.
    EXPECT_FLOAT_EQ(frame_stroke_width(c.scale).value() * c.scale, c.device_width);
    // The last argument picks the grid. A line one device pixel wide has to be centred on a half
    // to fill one pixel, while a line of two is centred on a whole to fill one on either side.
    const std::vector<Point<Pixels>> snapped = snap_frame_outline(
        std::vector<Point<Pixels>>{{px(10.3f), px(7.9f)}}, c.scale, c.device_width == 1 ? 0.5f : 0.0f);
    const float device_x = snapped[0].x.value() * c.scale;
    EXPECT_NEAR(device_x - std::floor(device_x), c.grid, 1e-4);
    EXPECT_TRUE(layout_frame_range({1, 6}, last, {px(0), px(0)}, c.scale, px(0), px(400)).has_value());
  }

  // A frame touching the mask's left edge keeps its whole line inside.
  last.text_left = px(0);
  const std::optional<std::vector<RowRect>> rows = layout_range_corners({0, 2}, last);
  ASSERT_TRUE(rows);
  // Shows that the case below needs the clamp: the row starts at x 0, so 1 px of padding puts its
  // edge at -1, and snapping to a half does not bring that up to 0.5.
  const auto ring = snap_frame_outline(frame_outline_points(pad_frame_corners(*rows, px(1))), 1, 0.5f);
  EXPECT_LT(ring[0].x.value(), 0.5f) << "unclamped, the padded left edge lies left of the mask";
  const std::optional<fendrel::Path<Pixels>> framed = layout_frame_range({0, 2}, last, {px(0), px(0)}, 1, px(0), px(400));
  ASSERT_TRUE(framed);
  // A 1 px line centred at 0.5 covers 0 to 1, so 0 is the lowest x allowed; the tolerance takes up
  // rounding.
  for (const auto& vertex : framed->vertices)
    EXPECT_GE(vertex.xy_position.x.value(), -1e-3f) << "the line stays inside the mask";
}

TEST(ElementShapes, PathsHonourTheTransformAndFillsIgnoreADash) {
  // Takes the builder by value and returns it, so the same outline can be traced into builders
  // that are then set up differently.
  auto square = [](fendrel::PathBuilder builder) {
    builder.move_to({px(0), px(0)});
    builder.line_to({px(10), px(0)});
    builder.line_to({px(10), px(10)});
    builder.line_to({px(0), px(10)});
    builder.close();
    return builder;
  };
  fendrel::PathBuilder moved = square(fendrel::PathBuilder::fill());
  // Set after the points were added, and still expected to move them: x 0 to 10 becomes 100 to
  // 110.
  moved.set_transform(fendrel::TransformationMatrix::identity().translate(100, 0));
  base::Result<fendrel::Path<Pixels>> path = std::move(moved).build();
  ASSERT_TRUE(path);
  // Without this an empty path would pass the loop below unchecked.
  ASSERT_FALSE(path->vertices.empty());
  for (const auto& vertex : path->vertices)
    EXPECT_GE(vertex.xy_position.x.value(), 99.9f) << "the transformed outline is tessellated";

  const Pixels dash[] = {px(2), px(2)};
  base::Result<fendrel::Path<Pixels>> plain = square(fendrel::PathBuilder::fill()).build();
  base::Result<fendrel::Path<Pixels>> dashed = square(fendrel::PathBuilder::fill()).dash_array(dash).build();
  ASSERT_TRUE(plain);
  ASSERT_TRUE(dashed);
  EXPECT_EQ(plain->vertices.size(), dashed->vertices.size()) << "a fill ignores the dash";
}

}  // namespace
}  // namespace fendrel_base::input
