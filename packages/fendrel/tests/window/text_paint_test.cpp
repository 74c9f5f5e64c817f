// Painting text: glyph and emoji sprites through the atlas at quarter-pixel
// positions, underlines and strikethroughs, and shaped and wrapped lines with
// their decorations, alignment and paint bounds, over the monospace test
// font (every glyph 10 px wide; ascent 12.8 and descent 3.2 at 16 px).
#include "fendrel/text_system/line_paint.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/expect_fatal.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/text_system/window_text_system.h"
#include "style/test_colors.h"

namespace fendrel {
namespace {

using testing::TestAppContext;
using testing::in_window;
using testing::open_view;
using testing::test_window;

using testing::Blank;

using style_tests::k_red;
using style_tests::k_green;
using style_tests::k_blue;
// Rows follow each other at this distance, so whatever sits at y on the first row is expected at y
// + 20 on the second.
constexpr float k_line_height = 20;
// (20 − 12.8 − 3.2) / 2 + 12.8: the baseline below the row's top.
constexpr float k_baseline = 14.8f;

// `len` counts bytes, not characters: a two-byte letter needs a run of 2. The lengths of a text's
// runs add up to its size in these tests.
TextRun run(std::size_t len, Hsla color = Hsla::black()) {
  TextRun r;
  r.len = len;
  r.font = Font{SharedString::from_static("Test"), {}, {}, FontWeight::normal(), FontStyle::Normal};
  r.color = color;
  return r;
}

// Without an `underline_color` the line is painted in the colour of the run's text, which also
// decides whether neighbouring runs can share it.
TextRun underlined(std::size_t len, Hsla color, std::optional<Hsla> underline_color, float thickness = 1) {
  TextRun r = run(len, color);
  r.underline = UnderlineStyle{px(thickness), underline_color, false};
  return r;
}

// What a paint left in the next frame's scene.
struct Painted {
  // Copies rather than references, because the next `paint` clears the scene they came from.
  std::vector<MonochromeSprite> glyphs;
  std::vector<PolychromeSprite> emoji;
  // Strikethroughs arrive here as well; the scene keeps both as the same primitive.
  std::vector<Underline> underlines;
  std::vector<Quad> quads;
};

// One window serves all paints of a test. A test calls `paint` with a callback that draws straight
// into the next frame's scene, without a view being rendered, and then checks the primitives that
// were copied out.
class TextPainting : public ::testing::Test {
 protected:
  // The logical size stays 400 by 400 and the scale alone changes. It lasts until the next call,
  // so a test that goes back to plain pixels has to set 1 again.
  void at_scale(float scale) { test_window(cx, window).simulate_resize({px(400), px(400)}, scale); }

  template <class F>
  Painted paint(F&& f) {
    return in_window(cx, window, [&](Window& w, App& app) {
      // Primitives from an earlier paint would otherwise be counted again. A fatal assertion
      // inside the callback leaves just the callback, so this function still returns a result and
      // the caller's count checks still run.
      w.next_frame().scene.clear();
      f(w, app);
      const Scene& scene = w.next_frame().scene;
      return Painted{{scene.monochrome_sprites().begin(), scene.monochrome_sprites().end()},
                     {scene.polychrome_sprites().begin(), scene.polychrome_sprites().end()},
                     {scene.underlines().begin(), scene.underlines().end()},
                     {scene.quads().begin(), scene.quads().end()}};
    });
  }

  // The line shaped with `runs`, keeping only the first `keep` decoration
  // runs when given (decorations that stop before the text does).
  ShapedLine shape(Window& w, const char* text, std::vector<TextRun> runs,
                   std::optional<std::size_t> keep = std::nullopt) {
    // The last argument would force a fixed advance for each glyph; here the font's own widths
    // apply.
    ShapedLine line = w.expect_text_system().shape_line(SharedString(text), px(16), runs, std::nullopt);
    // Only the decorations are cut; the layout keeps all its glyphs, so painting has to cope with
    // text that no run describes. `keep` should not exceed the number of runs, as `resize` would
    // then add default ones.
    if (keep)
      line.decoration_runs.resize(*keep);
    return line;
  }
  WrappedLine wrap(Window& w, const char* text, std::vector<TextRun> runs, float width) {
    base::Result<std::vector<WrappedLine>> lines =
        w.expect_text_system().shape_text(SharedString(text), px(16), runs, px(width), std::nullopt);
    // `text` must not contain a hard line break, since exactly one line is expected and the first
    // is returned. A failed expectation does not stop the helper.
    EXPECT_TRUE(lines && lines->size() == 1);
    return lines->front();
  }

  TestAppContext cx;
  // Built from `cx`, which therefore has to stay declared before it.
  AnyWindowHandle window = open_view<Blank>(cx, [](auto&) { return Blank{}; }, {px(400), px(400)});
};

TEST_F(TextPainting, GlyphsSnapToQuarterPixelsAndEmojiToWholePixels) {
  struct Case {
    float x;
    float scale;
    std::uint8_t variant;
    float sprite_x;
  };
  // The whole part of the device position places the sprite and the quarter selects the tile. So
  // 10.8 stays on pixel 10 instead of moving to 11, and 10.25 at scale 2 is 20.5 and lands on 20.
  // The nearest quarter to −0.1 is 0, so it does not fall back to pixel −1.
  const Case cases[] = {{10.3f, 1, 1, 10}, {10.0f, 1, 0, 10}, {10.25f, 2, 2, 20}, {10.8f, 1, 3, 10}, {-0.1f, 1, 0, 0}};
  for (const Case& c : cases) {
    // The position given to `paint_glyph` is in logical pixels, while the sprite's bounds are in
    // device pixels, which is why the expectations below multiply by the scale.
    at_scale(c.scale);
    Painted painted = paint([&](Window& w, App&) {
      ASSERT_TRUE(w.paint_glyph({px(c.x), px(20)}, FontId{1}, GlyphId{'a'}, px(16), k_red));
    });
    ASSERT_EQ(painted.glyphs.size(), 1u) << c.x;
    const MonochromeSprite& sprite = painted.glyphs[0];
    EXPECT_EQ(sprite.bounds.origin.x.value(), c.sprite_x) << c.x << " at " << c.scale;
    // The raster starts 0.8 × 16 px above the baseline, in device pixels.
    EXPECT_EQ(sprite.bounds.origin.y.value(), 20 * c.scale - std::ceil(12.8f * c.scale)) << c.x;
    EXPECT_EQ(sprite.bounds.size.width.value(), 10 * c.scale);
    EXPECT_EQ(sprite.color, k_red);
  }
  at_scale(1);
  // The four variants of one glyph are four tiles; a repeat reuses one.
  Painted variants = paint([&](Window& w, App&) {
    // The fifth position, 1.0, has the same fraction as the first, so it needs no new tile.
    for (float x : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f})
      ASSERT_TRUE(w.paint_glyph({px(x), px(20)}, FontId{1}, GlyphId{'b'}, px(16), k_red));
  });
  ASSERT_EQ(variants.glyphs.size(), 5u);
  EXPECT_NE(variants.glyphs[0].tile, variants.glyphs[1].tile);
  EXPECT_NE(variants.glyphs[1].tile, variants.glyphs[2].tile);
  // The whole pixel plays no part in choosing the tile; only the fraction does.
  EXPECT_EQ(variants.glyphs[0].tile, variants.glyphs[4].tile);

  Painted emoji = paint([&](Window& w, App&) {
    // Emoji have no quarter positions: each coordinate goes to a whole pixel, here the half down
    // from 10.5 to 10 and 20.6 up to 21.
    ASSERT_TRUE(w.paint_emoji({px(10.5f), px(20.6f)}, FontId{1}, GlyphId{0x1F600}, px(16)));
    // A space rasterises to nothing: success, no sprite.
    ASSERT_TRUE(w.paint_glyph({px(0), px(0)}, FontId{1}, GlyphId{' '}, px(16), k_red));
  });
  ASSERT_EQ(emoji.emoji.size(), 1u);
  EXPECT_TRUE(emoji.glyphs.empty());
  EXPECT_EQ(emoji.emoji[0].bounds.origin.x.value(), 10);
  // The baseline at 21 less the ascent of 12.8 rounded up to 13 gives a top of 8.
  EXPECT_EQ(emoji.emoji[0].bounds.origin.y.value(), 21 - 13);
}

TEST_F(TextPainting, UnderlinesAndStrikethroughsUseDeviceLengths) {
  struct Case {
    float scale;
    bool wavy;
    float height;
    float thickness;
  };
  // A 1 px line is 2 device pixels thick at scale 2. A straight one is as high as it is thick,
  // while a wavy one takes three times that for its swing: 6 at scale 2, 3 at scale 1.
  const Case cases[] = {{2, true, 6, 2}, {2, false, 2, 2}, {1, true, 3, 1}, {1, false, 1, 1}};
  for (const Case& c : cases) {
    at_scale(c.scale);
    Painted painted = paint([&](Window& w, App&) {
      // `underline` merely builds the primitive, so it has to be inserted by hand;
      // `paint_strikethrough` further down adds its own to the scene.
      w.next_frame().scene.insert_primitive(w.underline({px(3), px(4)}, px(10), {px(1), std::nullopt, c.wavy}));
    });
    ASSERT_EQ(painted.underlines.size(), 1u);
    EXPECT_EQ(painted.underlines[0].bounds.size.height.value(), c.height);
    EXPECT_EQ(painted.underlines[0].thickness.value(), c.thickness);
    EXPECT_EQ(painted.underlines[0].wavy, c.wavy ? 1u : 0u);
    EXPECT_EQ(painted.underlines[0].bounds.size.width.value(), 10 * c.scale);
    // A missing colour is transparent black.
    EXPECT_EQ(painted.underlines[0].color.a, 0);
  }
  at_scale(2);
  // 0.2 px at scale 2 is 0.4 device pixels, which is raised to 1 so that a very thin line remains
  // visible.
  Painted struck = paint([&](Window& w, App&) { w.paint_strikethrough({px(1), px(2)}, px(5), {px(0.2f), k_blue}); });
  ASSERT_EQ(struck.underlines.size(), 1u);
  EXPECT_EQ(struck.underlines[0].bounds.size.height.value(), 1);
  EXPECT_EQ(struck.underlines[0].wavy, 0u);
  EXPECT_EQ(struck.underlines[0].color, k_blue);
}

TEST_F(TextPainting, OneRunUnderlinedInItsColourGivesOneSegmentBelowTheBaseline) {
  Painted painted = paint([&](Window& w, App& app) {
    // One run over all five letters, so the 50 px segment can take the run's red without meeting
    // another text colour.
    ShapedLine line = shape(w, "hello", {underlined(5, k_red, std::nullopt)});
    ASSERT_TRUE(line.paint({px(10), px(0)}, px(k_line_height), TextAlign::Left, std::nullopt, w, app));
  });
  ASSERT_EQ(painted.underlines.size(), 1u);
  const Underline& underline = painted.underlines[0];
  EXPECT_EQ(underline.bounds.origin.x.value(), 10);
  EXPECT_EQ(underline.bounds.size.width.value(), 50);
  // baseline + descent × 0.618 = 16.78, rounded.
  EXPECT_EQ(underline.bounds.origin.y.value(), 17);
  EXPECT_EQ(underline.color, k_red);
  ASSERT_EQ(painted.glyphs.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(painted.glyphs[i].bounds.origin.x.value(), 10 + 10 * static_cast<float>(i));
    // The baseline 14.8 rounds to 15, and the raster starts 13 above it, at 2.
    EXPECT_EQ(painted.glyphs[i].bounds.origin.y.value(), std::round(k_baseline) - 13);
    EXPECT_EQ(painted.glyphs[i].color, k_red);
  }
}

// A blue whose alpha is a quiet not-a-number: equal only to itself, bit for bit.
const Hsla k_nan_blue{0.66f, 1, 0.5f, std::numeric_limits<float>::quiet_NaN()};

// Sharing depends on the underline alone: two runs with red and green text still share one blue
// line. A run without a colour of its own is not joined to a neighbour whose resolved colour
// differs, nor are runs with different thicknesses.
TEST_F(TextPainting, AdjacentRunsShareAnUnderlineOnlyWhenItsColourIsGivenAndEqual) {
  struct Case {
    const char* name;
    std::vector<TextRun> runs;
    std::vector<std::pair<float, float>> segments;  // x, width
    std::optional<std::size_t> keep = std::nullopt;
  };
  // With letters 10 px wide, the change after two letters falls at x = 20 and leaves 30 px for the
  // other three. When only the first run is kept, the underline ends at 20 although the text goes
  // on to 50.
  const std::vector<Case> cases = {
      {"same explicit colour", {underlined(2, k_red, k_blue), underlined(3, k_green, k_blue)}, {{0, 50}}},
      {"colour from the text", {underlined(2, k_red, k_blue), underlined(3, k_green, std::nullopt)}, {{0, 20}, {20, 30}}},
      {"other thickness", {underlined(2, k_red, k_blue), underlined(3, k_red, k_blue, 2)}, {{0, 20}, {20, 30}}},
      {"runs end early: the underline stops there", {underlined(2, k_red, k_blue), run(3, k_red)}, {{0, 20}}, 1},
      {"a plain run between", {underlined(1, k_red, k_blue), run(1), underlined(3, k_red, k_blue)}, {{0, 10}, {20, 30}}},
      // Colours compare bit for bit.
      {"hue 0 against hue -0",
       {underlined(2, k_red, Hsla{0.0f, 1, 0.5f, 1}), underlined(3, k_green, Hsla{-0.0f, 1, 0.5f, 1})},
       {{0, 20}, {20, 30}}},
      {"the same not-a-number", {underlined(2, k_red, k_nan_blue), underlined(3, k_green, k_nan_blue)}, {{0, 50}}},
  };
  for (const Case& c : cases) {
    Painted painted = paint([&](Window& w, App& app) {
      ShapedLine line = shape(w, "hello", c.runs, c.keep);
      ASSERT_TRUE(line.paint({px(0), px(0)}, px(k_line_height), TextAlign::Left, std::nullopt, w, app));
    });
    // A fatal check, since the loop below indexes both lists. Segments are compared in the order
    // they were painted, from left to right.
    ASSERT_EQ(painted.underlines.size(), c.segments.size()) << c.name;
    for (std::size_t i = 0; i < c.segments.size(); ++i) {
      EXPECT_EQ(painted.underlines[i].bounds.origin.x.value(), c.segments[i].first) << c.name;
      EXPECT_EQ(painted.underlines[i].bounds.size.width.value(), c.segments[i].second) << c.name;
    }
  }
}

// The caller's underline painter is handed each segment with the byte range
// of text that its underline covers: runs that share an underline share one
// range; a change splits it where the runs meet.
TEST_F(TextPainting, TheUnderlinePainterIsGivenEachSegmentsByteRange) {
  // The range is half open: bytes 0 to 2 and 2 to 5 meet without overlapping. "hello" has one byte
  // per letter, so ten times a byte offset is also its x.
  struct Segment {
    std::size_t start;
    std::size_t end;
    float x;
    float width;
    bool operator==(const Segment&) const = default;
  };
  struct Case {
    const char* name;
    std::vector<TextRun> runs;
    std::vector<Segment> segments;
  };
  const std::vector<Case> cases = {
      {"one underline over two runs", {underlined(2, k_red, k_blue), underlined(3, k_green, k_blue)}, {{0, 5, 0, 50}}},
      {"other thickness", {underlined(2, k_red, k_blue), underlined(3, k_red, k_blue, 2)},
       {{0, 2, 0, 20}, {2, 5, 20, 30}}},
      {"a plain run between", {underlined(1, k_red, k_blue), run(1), underlined(3, k_red, k_blue)},
       {{0, 1, 0, 10}, {2, 5, 20, 30}}},
  };
  for (const Case& c : cases) {
    std::vector<Segment> segments;
    Painted painted = paint([&](Window& w, App& app) {
      ShapedLine line = shape(w, "hello", c.runs);
      // Called directly because `ShapedLine::paint` takes no painter. The empty braces are the
      // wrap boundaries, so everything is on one row.
      ASSERT_TRUE(paint_line({px(0), px(0)}, *line.layout, px(k_line_height), TextAlign::Left, std::nullopt,
                             line.decoration_runs, {},
                             [&](std::size_t start, std::size_t end, Point<Pixels> origin, Pixels width,
                                 const UnderlineStyle& style, Window&) {
                               // The painter receives the style with its colour filled in, even
                               // where the segment covers runs of different text colours.
                               EXPECT_EQ(style.color, std::optional<Hsla>(k_blue)) << c.name;
                               segments.push_back({start, end, origin.x.value(), width.value()});
                             },
                             w, app));
    });
    EXPECT_EQ(segments, c.segments) << c.name;
    // The supplied painter replaces the scene's, so a segment it does not draw itself leaves no
    // underline behind.
    EXPECT_TRUE(painted.underlines.empty()) << "the caller's painter, not the scene's: " << c.name;
  }
}

TEST_F(TextPainting, ADecorationAfterPlainTextSpansExactlyItsOwnGlyphs) {
  // Strikethroughs go through the same cases as underlines, to show that both take their start and
  // end from the glyphs.
  auto struck = [](std::size_t len) {
    TextRun r = run(len, k_green);
    r.strikethrough = StrikethroughStyle{px(1), std::nullopt};
    return r;
  };
  struct Case {
    const char* name;
    std::vector<TextRun> runs;
    // Handed to the shaper; `advance` is the resulting distance between neighbouring glyphs, equal
    // to this value when it is set and 10 otherwise.
    std::optional<float> force_width;
    float advance;
  };
  // "ab  cd ef": the decorated runs are "cd" (cells 4–5) and "ef" (7–8), the
  // last one open at the end of the line, where it ends with the line's
  // width as shaped (nine letters of 10 px), whatever advance was forced.
  const std::vector<Case> cases = {
      {"underline, natural advance", {run(4), underlined(2, k_red, std::nullopt), run(1), underlined(2, k_red, k_blue)},
       std::nullopt, 10},
      {"underline, narrower forced advance",
       {run(4), underlined(2, k_red, std::nullopt), run(1), underlined(2, k_red, k_blue)}, 8, 8},
      {"strikethrough, narrower forced advance", {run(4), struck(2), run(1), struck(2)}, 6, 6},
      {"strikethrough, wider forced advance", {run(4), struck(2), run(1), struck(2)}, 12, 12},
  };
  for (const Case& c : cases) {
    Painted painted = paint([&](Window& w, App& app) {
      std::optional<Pixels> force;
      if (c.force_width)
        force = px(*c.force_width);
      ShapedLine line = w.expect_text_system().shape_line(SharedString::from_static("ab  cd ef"), px(16), c.runs, force);
      ASSERT_TRUE(line.paint({px(20), px(0)}, px(k_line_height), TextAlign::Left, std::nullopt, w, app));
    });
    ASSERT_EQ(painted.underlines.size(), 2u) << c.name;
    ASSERT_EQ(painted.glyphs.size(), 6u) << c.name << ": the spaces rasterise to nothing";
    // The cells of "c" and "e", counting the spaces. The first segment with an advance of 8 thus
    // starts at 20 + 32 = 52.
    const float first_cells[] = {4, 7};
    for (std::size_t i = 0; i < 2; ++i) {
      const float start = 20 + c.advance * first_cells[i];
      // Sprites 0 and 1 are "a" and "b", so "cd" are sprites 2 and 3 and "ef" are 4 and 5.
      EXPECT_EQ(painted.glyphs[2 + 2 * i].bounds.origin.x.value(), start) << c.name << " " << i;
      EXPECT_EQ(painted.glyphs[3 + 2 * i].bounds.origin.x.value(), start + c.advance) << c.name << " " << i;
      const Bounds<ScaledPixels>& segment = painted.underlines[i].bounds;
      EXPECT_EQ(segment.origin.x.value(), start) << c.name << " " << i;
      // The first segment is closed by the plain run after it, hence two advances. The last runs
      // to the shaped width: with an advance of 12 it goes from 104 to 110, and with 6 from 62 to
      // 110.
      const float end = i == 0 ? start + 2 * c.advance : 20 + 90;
      EXPECT_EQ(segment.origin.x.value() + segment.size.width.value(), end) << c.name << " " << i;
    }
  }
}

TEST_F(TextPainting, GlyphsTakeTheRunOfTheirFirstByteAndKeepTheLastColourPastTheRuns) {
  // "aéb…": é is two bytes; the run over its second byte lies inside its
  // cluster and is skipped.
  Painted painted = paint([&](Window& w, App& app) {
    // The glyphs begin at bytes 0, 1, 3 and 4. Four runs are kept, covering bytes 0 to 3, so "b"
    // takes the fourth run's red and "c" has no run of its own.
    ShapedLine line = shape(w, "a\xC3\xA9" "bc",
                            {run(1, k_red), run(1, k_green), run(1, k_blue), run(1, k_red), run(1, k_green)}, 4);
    ASSERT_TRUE(line.paint({px(0), px(0)}, px(k_line_height), TextAlign::Left, std::nullopt, w, app));
  });
  // Five bytes but four glyphs: a run boundary inside "é" does not split it.
  ASSERT_EQ(painted.glyphs.size(), 4u);
  EXPECT_EQ(painted.glyphs[0].color, k_red);
  EXPECT_EQ(painted.glyphs[1].color, k_green);
  EXPECT_EQ(painted.glyphs[2].color, k_red);
  EXPECT_EQ(painted.glyphs[3].color, k_red) << "past the runs, the last run's colour stays";
}

TEST_F(TextPainting, AnUnderlineAcrossAWrapGivesOneSegmentPerRow) {
  struct Case {
    const char* name;
    std::vector<TextRun> runs;
    // x, y, width of each segment
    std::vector<std::array<float, 3>> segments;
  };
  // "abc def" wraps at 45 px before "def".
  const std::vector<Case> cases = {
      {"one run", {underlined(7, k_red, k_blue)}, {{5, 17, 40}, {5, 37, 30}}},
      {"a new run at the wrap", {underlined(4, k_red, k_blue), underlined(3, k_red, k_green)}, {{5, 17, 40}, {5, 37, 30}}},
  };
  // The first row is "abc " with its space, 40 px, and the second "def", 30 px. The second
  // segment's y is 17 + 20 = 37, and its x goes back to the origin at 5. A run that changes
  // exactly at the wrap must not add an empty segment.
  for (const Case& c : cases) {
    Painted painted = paint([&](Window& w, App& app) {
      WrappedLine line = wrap(w, "abc def", c.runs, 45);
      // The expected rows below hold only if the text wraps exactly once.
      ASSERT_EQ(line.layout->wrap_boundaries.size(), 1u);
      ASSERT_TRUE(line.paint({px(5), px(0)}, px(k_line_height), TextAlign::Left, std::nullopt, w, app));
    });
    ASSERT_EQ(painted.underlines.size(), c.segments.size()) << c.name;
    for (std::size_t i = 0; i < c.segments.size(); ++i) {
      EXPECT_EQ(painted.underlines[i].bounds.origin.x.value(), c.segments[i][0]) << c.name << " " << i;
      EXPECT_EQ(painted.underlines[i].bounds.origin.y.value(), c.segments[i][1]) << c.name << " " << i;
      EXPECT_EQ(painted.underlines[i].bounds.size.width.value(), c.segments[i][2]) << c.name << " " << i;
    }
    ASSERT_EQ(painted.glyphs.size(), 6u) << "the space rasterises to nothing";
    EXPECT_EQ(painted.glyphs[3].bounds.origin.x.value(), 5) << "the second row starts at the origin";
  }
}

TEST_F(TextPainting, RowsAlignWithinTheAlignWidth) {
  struct Case {
    TextAlign align;
    float first_x;
  };
  // A 150 px row in 200 px.
  const Case cases[] = {{TextAlign::Left, 10}, {TextAlign::Center, 35}, {TextAlign::Right, 60}};
  for (const Case& c : cases) {
    Painted painted = paint([&](Window& w, App& app) {
      ShapedLine line = shape(w, "abcdefghijklmno", {run(15)});
      // The alignment width is passed apart from the text's own width; without it there would be
      // no stated room to align in.
      ASSERT_TRUE(line.paint({px(10), px(0)}, px(k_line_height), c.align, px(200), w, app));
    });
    ASSERT_FALSE(painted.glyphs.empty());
    EXPECT_EQ(painted.glyphs[0].bounds.origin.x.value(), c.first_x);
  }
}

// The bounds start at the origin whatever the alignment, and reach right as far as the furthest
// row needs. The height is the number of rows times the line height, here 3 × 20 = 60.
TEST_F(TextPainting, LinePaintBoundsCoverEveryAlignedRow) {
  in_window(cx, window, [&](Window& w, App&) {
    WrappedLine line = wrap(w, "abc def ghi", {run(11)}, 45);
    const LineLayout& layout = *line.layout->unwrapped_layout;
    ASSERT_EQ(line.layout->wrap_boundaries.size(), 2u);
    const Bounds<Pixels> left =
        line_paint_bounds(layout, TextAlign::Left, px(200), line.layout->wrap_boundaries, px(20), {px(5), px(7)});
    // For left alignment the width is that of the unwrapped line, 11 letters or 110 px, even
    // though no row is wider than 40.
    EXPECT_EQ(left, (Bounds<Pixels>{{px(5), px(7)}, {px(110), px(60)}}));
    const Bounds<Pixels> right =
        line_paint_bounds(layout, TextAlign::Right, px(200), line.layout->wrap_boundaries, px(20), {px(5), px(7)});
    EXPECT_EQ(right.origin, (Point<Pixels>{px(5), px(7)}));
    // A right-aligned row ends at the origin plus the alignment width, 5 + 200, even though the
    // left edge of the bounds stays at 5.
    EXPECT_EQ(right.right(), px(205));
    EXPECT_EQ(right.size.height, px(60));
    const Bounds<Pixels> centred =
        line_paint_bounds(layout, TextAlign::Center, px(200), line.layout->wrap_boundaries, px(20), {px(0), px(0)});
    // Rows of 40, 40 and 30 px centred in 200: from 80 to 120 at most.
    EXPECT_EQ(centred.origin.x, px(0));
    // The 40 px rows reach furthest: (200 − 40) / 2 + 40 = 120. The 30 px row ends at 115.
    EXPECT_EQ(centred.right(), px(120));
  });
}

TEST_F(TextPainting, GlyphsOutsideTheContentMaskAreSkippedButDecorationsStayWhole) {
  Painted painted = paint([&](Window& w, App& app) {
    ShapedLine line = shape(w, "abcdef", {underlined(6, k_red, std::nullopt)});
    // The mask starts at 25: glyph "b" (10..20) lies left of it, "c" (20..30)
    // overlaps its edge.
    w.with_content_mask(Bounds<Pixels>{{px(25), px(0)}, {px(400), px(400)}}, [&] {
      ASSERT_TRUE(line.paint({px(0), px(0)}, px(k_line_height), TextAlign::Left, std::nullopt, w, app));
    });
  });
  // "a" and "b" are left out. "c" is kept whole, because overlapping the mask is enough, and its
  // sprite still starts at 20.
  ASSERT_EQ(painted.glyphs.size(), 4u);
  EXPECT_EQ(painted.glyphs[0].bounds.origin.x.value(), 20);
  ASSERT_EQ(painted.underlines.size(), 1u);
  EXPECT_EQ(painted.underlines[0].bounds.origin.x.value(), 0);
  // The underline keeps its full 60 px and starts left of the mask; its bounds are not cut to what
  // is shown.
  EXPECT_EQ(painted.underlines[0].bounds.size.width.value(), 60);
}

TEST_F(TextPainting, ALongLinePaintsTheGlyphsAndDecorationsOfWhatTheMaskShows) {
  // 2,000 letters without a space, underlined: wrapped ten to a row of
  // 20 px (200 rows), or on one row 20,000 px wide; under a mask that shows
  // ten rows, or 200 px of the one row. What shows is painted as it would
  // be were the line short: every glyph inside, an underline under each
  // row the mask crosses, reaching across it.
  std::string letters(2000, 'a');
  for (std::size_t i = 0; i < letters.size(); ++i)
    letters[i] = static_cast<char>('a' + i % 26);
  struct Case {
    const char* name;
    std::optional<float> wrap;
    // Where the line starts, moved up or left as a scrolled view moves it.
    Point<Pixels> origin;
    // In window coordinates, not relative to the line. In the wrapped case an origin of −1000
    // moves 50 rows of 20 px above it; in the other, −5000 moves 500 letters to its left.
    Bounds<Pixels> mask;
    // Ten rows of ten letters, or 200 px of letters 10 px wide.
    std::size_t glyphs;
    std::size_t rows;
  };
  const Case cases[] = {
      {"wrapped, ten rows shown", 100, {px(0), px(-1000)}, {{px(0), px(0)}, {px(400), px(200)}}, 100, 10},
      {"one row, 200 px of it shown", std::nullopt, {px(-5000), px(0)}, {{px(0), px(0)}, {px(200), px(400)}}, 20, 1},
  };
  for (const Case& c : cases) {
    Painted painted = paint([&](Window& w, App& app) {
      // Shaped through the window's text system directly, because the `wrap` helper always needs a
      // width and one case has none.
      base::Result<std::vector<WrappedLine>> lines = w.expect_text_system().shape_text(
          SharedString(letters), px(16), std::vector<TextRun>{underlined(2000, k_red, k_blue)},
          c.wrap ? std::optional(px(*c.wrap)) : std::nullopt, std::nullopt);
      ASSERT_TRUE(lines && lines->size() == 1);
      w.with_content_mask(c.mask, [&] {
        ASSERT_TRUE(lines->front().paint(c.origin, px(k_line_height), TextAlign::Left, std::nullopt, w, app));
      });
    });
    EXPECT_EQ(painted.glyphs.size(), c.glyphs) << c.name;
    // At scale 1 the scene's pixels are the window's.
    const float top = c.mask.origin.y.value();
    const float bottom = c.mask.bottom().value();
    const float left = c.mask.origin.x.value();
    const float right = c.mask.right().value();
    // Decorations outside the mask are allowed, so only the underlines that overlap it are counted
    // against the expected rows.
    std::vector<Underline> shown;
    for (const Underline& underline : painted.underlines) {
      const float x = underline.bounds.origin.x.value();
      const float y = underline.bounds.origin.y.value();
      // Strict comparisons: an underline that merely touches the edge of the mask shows nothing
      // and does not count.
      if (y < bottom && y + underline.bounds.size.height.value() > top && x < right &&
          x + underline.bounds.size.width.value() > left)
        shown.push_back(underline);
    }
    ASSERT_EQ(shown.size(), c.rows) << c.name;
    for (const Underline& underline : shown) {
      // The part shown must have no gap at either side. A wrapped row ends at 100, short of the
      // mask's 400, so it has to reach only its own end.
      EXPECT_LE(underline.bounds.origin.x.value(), left) << c.name;
      EXPECT_GE(underline.bounds.origin.x.value() + underline.bounds.size.width.value(),
                std::min(right, c.wrap.value_or(20000.0f)))
          << c.name;
    }
    // A few neighbouring rows may be painted as well, but of the 200 rows most must be skipped:
    // fewer than 14 segments are accepted for the ten rows shown.
    EXPECT_LT(painted.underlines.size(), c.rows + 4) << c.name << ": rows far from the mask paint nothing";
  }
}

// Three million letters of 9.1 px on one line, 27 million px long, wrapped
// at 730 px: 80 letters a row. That far along the line a float holds an x
// only to 2 px; still its last row is drawn as its first, the letters 9.1 px
// apart, and it holds as many of them.
TEST_F(TextPainting, TheLastRowOfAVeryLongLineIsDrawnAsItsFirst) {
  // Has to come before the text is shaped below, as the advances are taken from the font then.
  cx.platform()->test_text_system()->set_glyph_width(U'b', 9.1f);
  constexpr std::size_t k_letters = 3'000'000;
  constexpr std::size_t k_per_row = 80;
  // 3,000,000 / 80 is exactly 37,500, which a float holds without rounding; so is the last row's
  // offset of 37,499 × 20 = 749,980. The vertical move therefore adds no error of its own.
  constexpr float k_rows = k_letters / k_per_row;
  const std::string letters(k_letters, 'b');
  const auto row_xs = [&](float row) {
    // The line moved up so that the row is the one the mask shows.
    Painted painted = paint([&](Window& w, App& app) {
      base::Result<std::vector<WrappedLine>> lines = w.expect_text_system().shape_text(
          SharedString(letters), px(16), std::vector<TextRun>{run(k_letters)}, px(730), std::nullopt);
      ASSERT_TRUE(lines && lines->size() == 1);
      // There is one boundary between each two rows, hence one more row than boundaries. This
      // confirms 80 letters a row, as 80 × 9.1 = 728 fits in 730 and another letter would not.
      EXPECT_EQ(lines->front().layout->wrap_boundaries.size() + 1, k_letters / k_per_row);
      w.with_content_mask(Bounds<Pixels>{{px(0), px(0)}, {px(400), px(k_line_height)}}, [&] {
        ASSERT_TRUE(lines->front().paint({px(0), px(-row * k_line_height)}, px(k_line_height), TextAlign::Left,
                                         std::nullopt, w, app));
      });
    });
    std::vector<float> xs;
    // Rows next to the mask may leave glyphs in the scene too. On the row shown the sprites start
    // at y = 2, while those of its neighbours start at −18 and 22, so the test on y tells them
    // apart.
    for (const MonochromeSprite& glyph : painted.glyphs)
      if (glyph.bounds.origin.y.value() >= 0 && glyph.bounds.origin.y.value() < k_line_height)
        xs.push_back(glyph.bounds.origin.x.value());
    // Makes the comparison independent of the order in which the glyphs were painted.
    std::ranges::sort(xs);
    return xs;
  };
  const std::vector<float> first = row_xs(0);
  const std::vector<float> last = row_xs(k_rows - 1);
  ASSERT_FALSE(first.empty());
  // Exact equality is intended: positions computed from the far end of the line would differ by
  // whole pixels.
  EXPECT_EQ(last, first);
  // Each glyph on its whole device pixel, 9 or 10 px after the one before.
  for (std::size_t i = 1; i < first.size(); ++i)
    EXPECT_NEAR(first[i] - first[i - 1], 9.1f, 1) << i;
  // Each glyph is rounded by itself, so the errors must not add up: over the whole row the
  // distance is still within 1 px of the ideal.
  EXPECT_NEAR(first.back() - first.front(), 9.1f * static_cast<float>(first.size() - 1), 1);
}

TEST_F(TextPainting, BackgroundsMergeEqualColoursAndFollowRows) {
  // The text colour stays black, so what separates the runs is their background alone; an empty
  // one paints nothing.
  auto with_background = [](std::size_t len, std::optional<Hsla> background) {
    TextRun r = run(len);
    r.background_color = background;
    return r;
  };
  Painted one_row = paint([&](Window& w, App& app) {
    ShapedLine line =
        shape(w, "abcdef", {with_background(2, k_red), with_background(2, k_red), with_background(2, k_blue)});
    // Backgrounds have a pass of their own, apart from `paint`, which draws glyphs and lines.
    line.paint_background({px(0), px(0)}, px(k_line_height), TextAlign::Left, std::nullopt, w, app);
  });
  // The two red runs merge into one quad 40 px wide and as high as the row; blue opens a second
  // one at 40.
  ASSERT_EQ(one_row.quads.size(), 2u);
  EXPECT_EQ(one_row.quads[0].bounds, (Bounds<ScaledPixels>{{ScaledPixels(0), ScaledPixels(0)},
                                                           {ScaledPixels(40), ScaledPixels(20)}}));
  EXPECT_EQ(one_row.quads[1].bounds.origin.x.value(), 40);
  EXPECT_EQ(one_row.quads[1].bounds.size.width.value(), 20);
  EXPECT_TRUE(one_row.glyphs.empty()) << "the background pass paints no glyphs";

  // Bit for bit: a zero of the other sign opens a new background, the same
  // not-a-number continues the open one.
  Painted by_bits = paint([&](Window& w, App& app) {
    ShapedLine line = shape(w, "abcdef",
                            {with_background(2, Hsla{0.0f, 1, 0.5f, 1}), with_background(2, Hsla{-0.0f, 1, 0.5f, 1}),
                             with_background(1, k_nan_blue), with_background(1, k_nan_blue)});
    line.paint_background({px(0), px(0)}, px(k_line_height), TextAlign::Left, std::nullopt, w, app);
  });
  // The backgrounds cover 0 to 20 and 20 to 40 for the two zeros, then 40 to 60 for the two
  // one-letter runs that share the not-a-number.
  ASSERT_EQ(by_bits.quads.size(), 3u);
  EXPECT_EQ(by_bits.quads[1].bounds.size.width.value(), 20);
  EXPECT_EQ(by_bits.quads[2].bounds.origin.x.value(), 40);
  EXPECT_EQ(by_bits.quads[2].bounds.size.width.value(), 20);

  Painted wrapped = paint([&](Window& w, App& app) {
    WrappedLine line = wrap(w, "abc def", {with_background(7, k_green)}, 45);
    line.paint_background({px(0), px(0)}, px(k_line_height), TextAlign::Left, std::nullopt, w, app);
  });
  // A single run still gives one quad per row: the second begins at the left edge, one line height
  // down, and is as wide as "def".
  ASSERT_EQ(wrapped.quads.size(), 2u);
  EXPECT_EQ(wrapped.quads[1].bounds.origin.y.value(), 20);
  EXPECT_EQ(wrapped.quads[1].bounds.origin.x.value(), 0);
  EXPECT_EQ(wrapped.quads[1].bounds.size.width.value(), 30);
}

TEST_F(TextPainting, AWrapBoundaryOutsideTheLayoutStopsThePainting) {
  in_window(cx, window, [&](Window& w, App& app) {
    ShapedLine line = shape(w, "abc", {run(3)});
    // The second number is the glyph index. "abc" has glyphs 0 to 2, so 7 names none of them.
    const std::vector<WrapBoundary> outside = {{0, 7}};
    // The boundaries are passed to `paint_line` by hand because shaping would not produce such a
    // one. Painting must stop with the message rather than read past the glyphs.
    EXPECT_FATAL(static_cast<void>(paint_line({px(0), px(0)}, *line.layout, px(20), TextAlign::Left, std::nullopt,
                                              line.decoration_runs, outside, paint_scene_underline, w, app)),
                 "index out of bounds: the len is 3 but the glyph index is 7");
  });
}

// Here 12.5 goes up to 13, whereas the line height a `TextLayout` measures with takes the same
// 12.5 down to 12. The two must not be exchanged for one another.
TEST_F(TextPainting, TheWindowLineHeightRoundsHalvesAwayFromZero) {
  struct Case {
    DefiniteLength line_height;
    float expected;
  };
  // At the default 16 px, 1.5 rems are 24, and the golden ratio gives 25.89, which rounds to 26.
  const Case cases[] = {{DefiniteLength(px(12.5f)), 13},
                        {DefiniteLength(px(12.4f)), 12},
                        {DefiniteLength(rems(1.5f)), 24},
                        {relative(text_style_defaults::k_golden_ratio), 26}};
  for (const Case& c : cases) {
    const float height = in_window(cx, window, [&](Window& w, App&) {
      TextStyleRefinement style;
      style.line_height = c.line_height;
      // The height has to be read inside the callback, since the refined style applies only while
      // it runs.
      return w.with_text_style(style, [&] { return w.line_height().value(); });
    });
    EXPECT_EQ(height, c.expected);
  }
}

}  // namespace
}  // namespace fendrel
