// Line layouts on the monospace test text system (every glyph 10 px): hit
// tests on shaped and fragment rows, wrap rows with a hanging indent,
// alignment, columns past the end and whitespace marks.
#include "fendrel_base/input/editor/display_map/line_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "fendrel/testing/test_text_system.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/text_system/text_system.h"
#include "fendrel/text_system/window_text_system.h"
#include "fendrel_base/input/base/last_layout.h"

namespace fendrel_base::input {
namespace {

using fendrel::Pixels;
using fendrel::Point;
using fendrel::px;
using fendrel::ShapedLine;
using fendrel::TextAlign;

constexpr float k_line_height = 20;
constexpr float k_negative_zero = -0.0f;

class LineLayoutTest : public ::testing::Test {
 protected:
  ShapedLine shape(std::string_view text, float font_size = 16) {
    const fendrel::TextRun run{text.size(),
                               fendrel::Font{fendrel::SharedString("Test Sans"), {}, {}, fendrel::FontWeight{400},
                                             fendrel::FontStyle::Normal},
                               fendrel::Hsla::black(), std::nullopt, std::nullopt, std::nullopt};
    std::span<const fendrel::TextRun> runs(&run, text.empty() ? 0 : 1);
    return window.shape_line(fendrel::SharedString(text), px(font_size), runs, std::nullopt);
  }

  LineLayout layout(std::vector<std::string_view> rows, float wrap_indent = 0) {
    std::vector<ShapedLine> shaped;
    for (std::string_view row : rows)
      shaped.push_back(shape(row));
    LineLayout line = LineLayout{}.with_lines(std::move(shaped));
    line.wrap_indent = px(wrap_indent);
    return line;
  }

  // A fragment row "ab", a token box over bytes [2, 5) 30 px wide, "cd".
  InputLine token_row() {
    InputLine::Fragments fragments;
    fragments.push_back(InlineFragment{shape("ab"), 0, 2, px(0), px(20)});
    fragments.push_back(InlineFragment{std::nullopt, 2, 5, px(20), px(30)});
    fragments.push_back(InlineFragment{shape("cd"), 5, 7, px(50), px(20)});
    return InputLine::fragments(fendrel::SharedString("ab@@@cd"), std::move(fragments), 7, px(70));
  }

  static LastLayout last(TextAlign align = TextAlign::Left, float alignment_width = 200, float space_width = 10) {
    LastLayout last;
    last.line_height = px(k_line_height);
    last.space_width = px(space_width);
    last.alignment_width = px(alignment_width);
    last.text_align = align;
    return last;
  }

  std::shared_ptr<fendrel::testing::TestTextSystem> platform = std::make_shared<fendrel::testing::TestTextSystem>();
  std::shared_ptr<fendrel::TextSystem> text_system = fendrel::TextSystem::create(platform);
  fendrel::WindowTextSystem window{text_system};
};

std::optional<Point<Pixels>> at(float x, float y) { return Point<Pixels>{px(x), px(y)}; }

TEST_F(LineLayoutTest, BuildersSumLengthsKeepTheWidestRowAndReplaceRows) {
  LineLayout line = layout({"abc"});
  line = auto(std::move(line)).with_lines({shape("hello "), shape("wor"), shape("ld")});
  EXPECT_EQ(line.lines.size(), 3u);
  EXPECT_EQ(line.len, 11u);
  EXPECT_EQ(line.width, px(60));
  EXPECT_EQ(line.lines[1].text.view(), "wor");

  line = auto(std::move(line)).with_inline_lines({});
  EXPECT_TRUE(line.lines.empty());
  EXPECT_EQ(line.len, 0u);
  EXPECT_EQ(line.width, px(0));
}

TEST_F(LineLayoutTest, NoRowsAnswerNothing) {
  const LineLayout line{};
  const LastLayout l = last();
  for (const Point<Pixels> point : {Point<Pixels>{px(0), px(0)}, Point<Pixels>{px(35), px(5)}}) {
    EXPECT_EQ(line.index_for_position(l, point), std::nullopt);
    EXPECT_EQ(line.closest_index_for_position(l, point), std::nullopt);
    EXPECT_EQ(line.columns_past_line_end(l, point), 0u);
    EXPECT_EQ(line.closest_index_for_x(l, point.x), 0u);
  }
  EXPECT_EQ(line.position_for_index(0, l, false), std::nullopt);
  EXPECT_EQ(line.position_for_index(0, l, true), std::nullopt);
}

TEST_F(LineLayoutTest, IndexForPositionOnWrapRows) {
  // "hello " then "world" with a 20 px hanging indent: row 0 covers y [0, 20),
  // row 1 covers [20, 40) and starts at x 20.
  const LineLayout line = layout({"hello ", "world"}, 20);
  struct Case {
    float x, y;
    std::optional<std::size_t> expected;
  };
  const Case cases[] = {
      {15, 5, 1},                // the glyph starting left of x, no rounding
      {19.9f, 19.9f, 1},         //
      {k_negative_zero, 5, 0},   // −0 on a shaped row is its start
      {-5, 5, 0},                //
      {59.9f, 5, 5},             //
      {60, 5, std::nullopt},     // at the row's end
      {25, 20, 6},               // row 1, after its indent
      {15, 25, 6},               // inside the indent
      {69, 39, 10},              //
      {70, 25, std::nullopt},    // at the end of the indented row
      {5, 40, std::nullopt},     // below every row
      {5, -1, std::nullopt},     // above
      {5, k_negative_zero, std::nullopt},  // −0 lies above row 0's top
  };
  for (const Case& c : cases)
    EXPECT_EQ(line.index_for_position(last(), *at(c.x, c.y)), c.expected) << c.x << ", " << c.y;
}

TEST_F(LineLayoutTest, PositionForIndexAtTheWrapBoundaryFollowsTheAffinity) {
  const LineLayout line = layout({"hello ", "world"}, 20);
  struct Case {
    std::size_t index;
    bool affinity;
    std::optional<Point<Pixels>> expected;
  };
  const Case cases[] = {
      {0, false, at(0, 0)},
      {3, false, at(30, 0)},
      {6, true, at(60, 0)},    // the end of the upper row
      {6, false, at(20, 20)},  // the start of the lower row, after the indent
      {8, true, at(40, 20)},
      {11, false, at(70, 20)},  // the last row holds the line's end
      {11, true, at(70, 20)},
      {12, false, std::nullopt},
      {12, true, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(line.position_for_index(c.index, last(), c.affinity), c.expected) << c.index << " " << c.affinity;

  const LineLayout empty = layout({""});
  EXPECT_EQ(empty.position_for_index(0, last(TextAlign::Right, 50), false), at(50, 0));
  EXPECT_EQ(empty.position_for_index(1, last(), false), std::nullopt);
}

TEST_F(LineLayoutTest, FragmentRowsHitTokensByHalvesAndRefuseNegativeX) {
  const InputLine row = token_row();
  struct XCase {
    float x;
    std::optional<std::size_t> expected;
  };
  const XCase index_cases[] = {
      {k_negative_zero, std::nullopt},  // left of the row, even as −0
      {-1, std::nullopt},
      {0, 0},
      {6, 1},               // nearest boundary in the text piece
      {34.9f, 2},           // left half of the token: its start
      {35, 5},              // the half itself goes to the end
      {49, 5},
      {55, 5},
      {70, 7},              // the row's right edge still answers
      {70.5f, std::nullopt},
  };
  for (const XCase& c : index_cases)
    EXPECT_EQ(row.index_for_x(px(c.x)), c.expected) << c.x;

  struct IndexCase {
    std::size_t index;
    float x;
  };
  const IndexCase x_cases[] = {
      {0, 0}, {1, 10}, {2, 20},  // a token's start is its left edge
      {3, 50}, {4, 50},          // inside it, its right edge
      {5, 50},                   // a fragment's end belongs to the next one
      {6, 60}, {7, 70}, {99, 70},
  };
  for (const IndexCase& c : x_cases)
    EXPECT_EQ(row.x_for_index(c.index), px(c.x)) << c.index;

  // Behind a shaped first row the fragment row is row 1: prefix and indent
  // both apply.
  LineLayout line = LineLayout{}.with_lines({shape("xyz")});
  std::vector<InputLine> rows;
  rows.push_back(InputLine::shaped(shape("xyz")));
  rows.push_back(token_row());
  line = auto(std::move(line)).with_inline_lines(std::move(rows));
  line.wrap_indent = px(10);
  EXPECT_EQ(line.len, 10u);
  EXPECT_EQ(line.width, px(70));
  EXPECT_EQ(line.index_for_position(last(), *at(40, 25)), 3u + 2u);
  EXPECT_EQ(line.index_for_position(last(), *at(9, 25)), std::nullopt);
  EXPECT_EQ(line.position_for_index(6, last(), false), at(60, 20));
  EXPECT_EQ(line.closest_index_for_position(last(), *at(500, 25)), (std::pair<std::size_t, bool>(10, false)));
}

TEST_F(LineLayoutTest, ClosestIndexForXWalksRowsByWidth) {
  const LineLayout line = layout({"hello ", "world"}, 20);
  struct Case {
    float x;
    std::size_t expected;
  };
  const Case cases[] = {
      {-30, 0}, {15, 1}, {16, 2}, {60, 6},
      {65, 6 + 5},  // past row 0: row 1 reaches 70 with its indent; x 45 there is past its glyphs
      {45, 4},      // within row 0 (60 px): nearest boundary
      {500, 11},    // past every row: the line's length
  };
  for (const Case& c : cases)
    EXPECT_EQ(line.closest_index_for_x(last(), px(c.x)), c.expected) << c.x;
  EXPECT_EQ(layout({"abc"}).closest_index_for_x(last(), px(99)), 3u);
}

TEST_F(LineLayoutTest, AClickRightOfAWrappedRowsEndKeepsTheCaretOnThatRow) {
  const LineLayout line = layout({"hello ", "wor", "ld"}, 20);
  struct Case {
    float x, y;
    std::size_t index;
    bool at_row_end;
  };
  const Case cases[] = {
      {150, 5, 6, true},    // right of row 0
      {150, 25, 9, true},   // right of the indented middle row
      {150, 45, 11, false}, // the last row is never held at its end
      {12, 5, 1, false},
      {34, 25, 7, false},   // 14 px into "wor": nearest boundary
  };
  for (const Case& c : cases) {
    const auto hit = line.closest_index_for_position(last(), *at(c.x, c.y));
    ASSERT_TRUE(hit) << c.x << ", " << c.y;
    EXPECT_EQ(*hit, std::pair(c.index, c.at_row_end)) << c.x << ", " << c.y;
    // The caret drawn with the answered affinity sits on the clicked row.
    const auto caret = line.position_for_index(hit->first, last(), hit->second);
    ASSERT_TRUE(caret);
    EXPECT_EQ(caret->y, px(std::floor(c.y / k_line_height) * k_line_height)) << c.x << ", " << c.y;
  }
  EXPECT_EQ(line.closest_index_for_position(last(), *at(5, 60)), std::nullopt);
}

TEST_F(LineLayoutTest, ColumnsPastLineEndCountOnlyOnTheLastRow) {
  // The last row ends at 20 (indent) + 50.
  const LineLayout line = layout({"hello ", "world"}, 20);
  constexpr float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float x, y, space_width;
    std::uint64_t expected;
  };
  const Case cases[] = {
      {85, 25, 10, 2},  // 1.5 columns round to 2
      {84, 25, 10, 1},
      {70, 25, 10, 0},
      {60, 25, 10, 0},
      {500, 5, 10, 0},  // not the last row
      {85, 45, 10, 0},  // below the rows
      {85, 25, 0, 0},   // no column width
      {85, 25, k_negative_zero, 0},
      {85, 25, -10, 0},
      {85, 25, std::nanf(""), 0},
      {std::nanf(""), 25, 10, 0},
      {inf, 25, 10, std::numeric_limits<std::uint64_t>::max()},
  };
  for (const Case& c : cases)
    EXPECT_EQ(line.columns_past_line_end(last(TextAlign::Left, 200, c.space_width), *at(c.x, c.y)), c.expected)
        << c.x << ", " << c.y << ", " << c.space_width;
}

TEST_F(LineLayoutTest, AlignmentOffsetNeverGoesNegative) {
  const LineLayout line = layout({"abcdef"});  // 60 px
  struct Case {
    TextAlign align;
    float alignment_width;
    float offset;
  };
  const Case cases[] = {
      {TextAlign::Left, 200, 0},
      {TextAlign::Center, 200, 70},
      {TextAlign::Right, 200, 140},
      {TextAlign::Center, 30, 0},  // narrower than the line
      {TextAlign::Right, 30, 0},
      {TextAlign::Center, std::nanf(""), 0},
      {TextAlign::Right, std::numeric_limits<float>::infinity(), 0},
  };
  for (const Case& c : cases) {
    const LastLayout l = last(c.align, c.alignment_width);
    EXPECT_EQ(line.alignment_offset(l), px(c.offset));
    EXPECT_EQ(line.position_for_index(1, l, false), at(c.offset + 10, 0));
    EXPECT_EQ(line.index_for_position(l, *at(c.offset + 15, 5)), 1u);
    EXPECT_EQ(line.closest_index_for_x(l, px(c.offset + 16)), 2u);
  }
}

TEST_F(LineLayoutTest, WhitespaceMarksSitOnSpacesAndTabsOnly) {
  WhitespaceIndicators indicators{shape("\xE2\x80\xA2", 8), shape("\xE2\x86\x92")};
  const Pixels bullet = indicators.space_marker.width();
  // Row 1 holds a no-break space (U+00A0), which gets no mark.
  LineLayout line = layout({"a\tb c", "x\xC2\xA0y "}, 20);
  line = auto(std::move(line)).with_whitespaces(indicators);
  ASSERT_EQ(line.whitespace_marks.size(), 3u);
  struct Mark {
    std::size_t row;
    Pixels x;
    bool is_tab;
  };
  const Mark expected[] = {
      {0, px(10), true},                    // the tab's left edge
      {0, px(35) - bullet / 2, false},      // centred on the space's advance
      {1, px(35) - bullet / 2, false},      // after "x", the no-break space and "y"
  };
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(line.whitespace_marks[i].row, expected[i].row) << i;
    EXPECT_EQ(line.whitespace_marks[i].x, expected[i].x) << i;
    EXPECT_EQ(line.whitespace_marks[i].is_tab, expected[i].is_tab) << i;
  }
  // Marks add up across calls; none given only clears the indicators.
  line = auto(std::move(line)).with_whitespaces(indicators);
  EXPECT_EQ(line.whitespace_marks.size(), 6u);
  line = auto(std::move(line)).with_whitespaces(std::nullopt);
  EXPECT_FALSE(line.whitespace_indicators);
  EXPECT_TRUE(LineLayout{}.with_lines({shape("a b")}).with_whitespaces(std::nullopt).whitespace_marks.empty());
}

// Painting in a test window: where the glyph sprites of the rows and of the
// markers land, and which pass paints backgrounds.
class LineLayoutPaintTest : public ::testing::Test {
 protected:
  struct Painted {
    std::vector<float> glyph_x;
    std::vector<float> glyph_y;
    std::size_t quads = 0;
  };

  template <class F>
  Painted paint(F&& f) {
    return fendrel::testing::in_window(cx, window, [&](fendrel::Window& w, fendrel::App& app) {
      w.next_frame().scene.clear();
      f(w, app);
      const fendrel::Scene& scene = w.next_frame().scene;
      Painted painted;
      for (const auto& sprite : scene.monochrome_sprites()) {
        painted.glyph_x.push_back(sprite.bounds.origin.x.value());
        painted.glyph_y.push_back(sprite.bounds.origin.y.value());
      }
      painted.quads = scene.quads().size();
      return painted;
    });
  }

  static ShapedLine shape(fendrel::Window& w, std::string_view text, float font_size = 16,
                          std::optional<fendrel::Hsla> background = std::nullopt) {
    const fendrel::TextRun run{text.size(),
                               fendrel::Font{fendrel::SharedString("Test Sans"), {}, {}, fendrel::FontWeight{400},
                                             fendrel::FontStyle::Normal},
                               fendrel::Hsla::black(), background, std::nullopt, std::nullopt};
    return w.expect_text_system().shape_line(fendrel::SharedString(text), px(font_size),
                                             std::span<const fendrel::TextRun>(&run, 1), std::nullopt);
  }

  fendrel::testing::TestAppContext cx;
  fendrel::AnyWindowHandle window = fendrel::testing::open_view<fendrel::testing::Blank>(
      cx, [](auto&) { return fendrel::testing::Blank{}; }, {px(400), px(400)});
};

TEST_F(LineLayoutPaintTest, RowsTakeTheIndentAndMarkersFollowTheirRows) {
  const Painted painted = paint([&](fendrel::Window& w, fendrel::App& app) {
    LineLayout line = LineLayout{}.with_lines({shape(w, "ab"), shape(w, "c d")});
    line.wrap_indent = px(20);
    line = auto(std::move(line)).with_whitespaces(
        WhitespaceIndicators{shape(w, "\xE2\x80\xA2", 8), shape(w, "\xE2\x86\x92")});
    ASSERT_EQ(line.whitespace_marks.size(), 1u);
    line.paint(TextAlign::Left, std::nullopt, w, app, Point<Pixels>{px(100), px(50)}, px(k_line_height));
  });
  // "a" "b" on row 0; "c" "d" on row 1 after the 20 px indent (the space
  // rasterises to nothing); the bullet centred on the space: 20 + 15 − 5.
  std::vector<float> xs = painted.glyph_x;
  std::sort(xs.begin(), xs.end());
  EXPECT_EQ(xs, (std::vector<float>{100, 110, 120, 130, 140}));
  for (std::size_t i = 0; i < painted.glyph_x.size(); ++i) {
    const bool upper = painted.glyph_x[i] < 115;
    EXPECT_EQ(painted.glyph_y[i] < 50 + k_line_height, upper) << painted.glyph_x[i];
  }
}

TEST_F(LineLayoutPaintTest, BackgroundPassPaintsOnlyBackgroundsAndFragmentsAlignAsARow) {
  const fendrel::Hsla yellow{0.16f, 1, 0.5f, 1};
  const auto shaped_row = [&](fendrel::Window& w) { return InputLine::shaped(shape(w, "ab", 16, yellow)); };
  const Painted background = paint([&](fendrel::Window& w, fendrel::App& app) {
    shaped_row(w).paint_pass(TextAlign::Left, std::nullopt, true, w, app, Point<Pixels>{px(0), px(0)},
                             px(k_line_height));
  });
  EXPECT_TRUE(background.glyph_x.empty());
  EXPECT_EQ(background.quads, 1u);
  const Painted foreground = paint([&](fendrel::Window& w, fendrel::App& app) {
    shaped_row(w).paint_pass(TextAlign::Left, std::nullopt, false, w, app, Point<Pixels>{px(0), px(0)},
                             px(k_line_height));
  });
  EXPECT_EQ(foreground.glyph_x.size(), 2u);
  EXPECT_EQ(foreground.quads, 0u);

  // "ab", a token box of 30 px (not painted here), "cd": 70 px centred in
  // 170 px moves every piece 50 px; narrower than the row moves nothing.
  struct Case {
    TextAlign align;
    std::optional<float> width;
    float shift;
  };
  const Case cases[] = {
      {TextAlign::Center, 170, 50}, {TextAlign::Right, 170, 100}, {TextAlign::Left, 170, 0},
      {TextAlign::Right, 40, 0},    {TextAlign::Right, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    const Painted painted = paint([&](fendrel::Window& w, fendrel::App& app) {
      InputLine::Fragments fragments;
      fragments.push_back(InlineFragment{shape(w, "ab"), 0, 2, px(0), px(20)});
      fragments.push_back(InlineFragment{std::nullopt, 2, 5, px(20), px(30)});
      fragments.push_back(InlineFragment{shape(w, "cd"), 5, 7, px(50), px(20)});
      const InputLine row =
          InputLine::fragments(fendrel::SharedString("ab@@@cd"), std::move(fragments), 7, px(70));
      std::optional<Pixels> width;
      if (c.width)
        width = px(*c.width);
      row.paint_pass(c.align, width, false, w, app, Point<Pixels>{px(0), px(0)}, px(k_line_height));
    });
    std::vector<float> xs = painted.glyph_x;
    std::sort(xs.begin(), xs.end());
    const float s = c.shift;
    EXPECT_EQ(xs, (std::vector<float>{s, s + 10, s + 50, s + 60})) << s;
  }
}

}  // namespace
}  // namespace fendrel_base::input
