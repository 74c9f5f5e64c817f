// The unit rules of the style conversion: snapping to device pixels, rems,
// fractions, borders of at least one device pixel, grid templates and
// placements, and the mapping of display.
#include "fendrel/tamsel/style_conversion.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace fendrel {
namespace {

using layout::LengthPercentage;
using layout::LengthPercentageAuto;

// Lengths become pixels first, are then scaled, and are rounded last, with exact halves going
// toward zero. The order shows at 10.5 px and scale 2: rounding first would give 20 instead of 21.
TEST(StyleConversion, AbsoluteLengthsSnapToDevicePixels) {
  struct Case {
    AbsoluteLength length;
    float rem_size;
    float scale;
    float expected;
    const char* why;
  } cases[] = {
      {Pixels(10.5f), 16, 1, 10, "10.5 px at scale 1: the half goes toward zero"},
      {Pixels(10.5f), 16, 2, 21, "10.5 px at scale 2 is exactly 21 device pixels"},
      {rems(1.5f), 16, 1.25f, 30, "1.5 rem of 16 px at scale 1.25: (1.5 × 16) × 1.25"},
      {rems(1.5f), 14, 1, 21, "1.5 rem of 14 px at scale 1"},
      {Pixels(-0.5f), 16, 1, 0, "−0.5 px becomes 0"},
      {Pixels(-0.6f), 16, 1, -1, "−0.6 px becomes −1"},
      {Pixels(7.5f), 16, 1, 7, "a scroll bar width of 7.5 px becomes 7"},
      {Pixels(2.51f), 16, 1, 3, "just over a half rounds away from zero"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The comparison is exact. Negative zero equals zero, so the sign left after rounding −0.5 is
    // not checked.
    EXPECT_EQ(to_tamsel(c.length, Pixels(c.rem_size), c.scale), c.expected);
  }
}

// A fraction is resolved against its parent later, so neither the scale nor the rem size may touch
// it.
TEST(StyleConversion, FractionsStayPercentagesAtEveryScale) {
  for (float scale : {1.0f, 1.5f, 2.0f}) {
    SCOPED_TRACE(scale);
    EXPECT_EQ(to_tamsel(relative(0.5f), Pixels(16), scale), LengthPercentage::percent(0.5f));
    EXPECT_EQ(to_tamsel(Length(relative(0.5f)), Pixels(16), scale), LengthPercentageAuto::percent(0.5f));
  }
  // A pixel length in the same type does scale, 3 × 2 = 6, so the type alone does not decide the
  // treatment.
  EXPECT_EQ(to_tamsel(DefiniteLength(Pixels(3)), Pixels(16), 2), LengthPercentage::length(6));
}

TEST(StyleConversion, AutoStaysAuto) {
  Style style;
  // Only the margin is set here. The size, inset and flex basis checked below are auto in a
  // default style.
  style.margin = Edges<Length>::all(Length::automatic());
  layout::NodeStyle node = to_tamsel(style, Pixels(16), 2);
  EXPECT_TRUE(node.size.width.is_auto());
  EXPECT_TRUE(node.size.height.is_auto());
  EXPECT_TRUE(node.inset.left.is_auto());
  EXPECT_TRUE(node.margin.top.is_auto());
  EXPECT_TRUE(node.flex_basis.is_auto());
}

// Everything here runs at scale 2 with a rem of 16 px. Zero stays zero, and any other width is
// snapped like a length and then raised to at least 1: 0.2 × 2 = 0.4 snaps to 0 and becomes 1,
// while 1.3 × 2 = 2.6 snaps to 3.
TEST(StyleConversion, BordersAreAtLeastOneDevicePixel) {
  // NaN does not compare equal to zero, so it takes the path of a real border and must come out as
  // 1 rather than as NaN.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    AbsoluteLength width;
    float expected;
    const char* why;
  } cases[] = {
      {Pixels(0), 0, "zero stays zero"},
      {Pixels(0.2f), 1, "a hairline gets the one-pixel minimum"},
      {Pixels(0.75f), 1, "1.5 device pixels snap to 1"},
      {Pixels(1.3f), 3, "2.6 device pixels snap to 3"},
      {Pixels(-1), 1, "a negative width is still one pixel"},
      {Pixels(nan), 1, "not a number counts as a non-zero width"},
      {rems(0.125f), 4, "rems: 0.125 × 16 × 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(border_to_tamsel(c.width, Pixels(16), 2), c.expected);
  }
}

TEST(StyleConversion, EdgesMapSideBySide) {
  // The order is top, right, bottom, left. Each side gets a different kind or value, so two
  // swapped sides would fail.
  Edges<Length> margin{Pixels(1), Pixels(2.6f), Length::automatic(), relative(0.25f)};
  Edges<LengthPercentageAuto> converted = to_tamsel(margin, Pixels(16), 1);
  EXPECT_EQ(converted.top, LengthPercentageAuto::length(1));
  EXPECT_EQ(converted.right, LengthPercentageAuto::length(3));
  EXPECT_TRUE(converted.bottom.is_auto());
  EXPECT_EQ(converted.left, LengthPercentageAuto::percent(0.25f));

  // With a rem of 10 px, one rem gives 10. The −3 stays negative, since the conversion does not
  // clamp padding, and 0.4 snaps down to 0.
  Edges<DefiniteLength> padding{Pixels(-3), rems(1), relative(1), Pixels(0.4f)};
  Edges<LengthPercentage> converted_padding = to_tamsel(padding, Pixels(10), 1);
  EXPECT_EQ(converted_padding.top, LengthPercentage::length(-3));
  EXPECT_EQ(converted_padding.right, LengthPercentage::length(10));
  EXPECT_EQ(converted_padding.bottom, LengthPercentage::percent(1));
  EXPECT_EQ(converted_padding.left, LengthPercentage::length(0));
}

// The three length types must agree on the same pixels. The expected value comes from the absolute
// conversion, whose own results are checked in the first test.
TEST(StyleConversion, PixelLengthsSnapLikeAbsoluteLengths) {
  const float inf = std::numeric_limits<float>::infinity();
  for (float scale : {1.0f, 1.25f, 2.0f}) {
    // The list holds exact halves on both sides of zero, and values that a detour through a 32-bit
    // integer would spoil: 3e9 is above 2147483647, and infinity must stay infinite. NaN could not
    // be compared this way, as it does not equal itself.
    for (float pixels : {0.0f, -0.0f, 0.5f, 2.5f, -2.5f, 10.2f, -0.6f, 3e9f, inf, -inf}) {
      SCOPED_TRACE(::testing::Message() << pixels << " px at scale " << scale);
      const float expected = to_tamsel(AbsoluteLength(Pixels(pixels)), Pixels(16), scale);
      EXPECT_EQ(to_tamsel(DefiniteLength(Pixels(pixels)), Pixels(16), scale), LengthPercentage::length(expected));
      EXPECT_EQ(to_tamsel(Length(Pixels(pixels)), Pixels(16), scale), LengthPercentageAuto::length(expected));
    }
  }
}

TEST(StyleConversion, WholeStylesConvertLengthByLength) {
  // Groups of lengths at their defaults and borders equal on every side are
  // converted at once: each field must still be what its own length gives.
  struct Case {
    const char* why;
    // A plain function pointer, so the setters cannot capture anything. Each one changes only the
    // fields it names, and the rest of the style keeps its defaults.
    void (*set)(Style&);
  } cases[] = {
      {"the defaults", [](Style&) {}},
      {"one inset", [](Style& s) { s.inset.left = Pixels(2.5f); }},
      {"every inset", [](Style& s) { s.inset = {Pixels(1), rems(0.5f), relative(0.25f), Pixels(-3.6f)}; }},
      {"sizes in each unit", [](Style& s) { s.size = {rems(1.5f), relative(0.25f)}; }},
      {"a fractional max width", [](Style& s) { s.max_size.width = relative(0.5f); }},
      {"a min height in rems", [](Style& s) { s.min_size.height = rems(2); }},
      {"zero min sizes", [](Style& s) { s.min_size = {Pixels(0), Pixels(0)}; }},
      {"negative zero margins", [](Style& s) { s.margin = Edges<Length>::all(Pixels(-0.0f)); }},
      {"auto margins", [](Style& s) { s.margin = Edges<Length>::all(Length::automatic()); }},
      {"one margin", [](Style& s) { s.margin.bottom = rems(0.75f); }},
      {"padding on one side", [](Style& s) { s.padding.right = Pixels(4.5f); }},
      {"fractional padding", [](Style& s) { s.padding = Edges<DefiniteLength>::all(relative(0.1f)); }},
      {"a uniform border in pixels", [](Style& s) { s.border_widths = Edges<AbsoluteLength>::all(Pixels(1.3f)); }},
      {"a uniform border in rems", [](Style& s) { s.border_widths = Edges<AbsoluteLength>::all(rems(0.125f)); }},
      {"a hairline border", [](Style& s) { s.border_widths = Edges<AbsoluteLength>::all(Pixels(0.2f)); }},
      {"an uneven border", [](Style& s) { s.border_widths = {Pixels(1), Pixels(0), Pixels(2), rems(1)}; }},
      {"one side's border", [](Style& s) { s.border_widths.left = Pixels(1); }},
      {"pixels and rems of the same width",
       [](Style& s) { s.border_widths = {Pixels(14), rems(1), rems(1), rems(1)}; }},
      {"a border of NaN",
       [](Style& s) { s.border_widths = Edges<AbsoluteLength>::all(Pixels(std::numeric_limits<float>::quiet_NaN())); }},
      {"a gap between columns only", [](Style& s) { s.gap.width = Pixels(3); }},
      {"a fractional row gap", [](Style& s) { s.gap.height = relative(0.5f); }},
      {"a flex basis", [](Style& s) { s.flex_basis = Pixels(7.5f); }},
      {"pixel sizes at exact halves", [](Style& s) { s.size = {Pixels(2.5f), Pixels(-3.5f)}; }},
      {"pixel sizes too large to have fractions", [](Style& s) { s.size = {Pixels(1e9f), Pixels(-3e7f)}; }},
      {"zero and negative zero sizes", [](Style& s) { s.size = {Pixels(0), Pixels(-0.0f)}; }},
      {"a width in pixels and an auto height", [](Style& s) { s.size = {Pixels(20.3f), Length::automatic()}; }},
      {"a height in pixels and a fractional width", [](Style& s) { s.size = {relative(0.5f), Pixels(9.75f)}; }},
      {"a scroll bar width in pixels", [](Style& s) { s.scrollbar_width = Pixels(7.5f); }},
      {"a scroll bar width in rems", [](Style& s) { s.scrollbar_width = rems(0.6f); }},
      {"a negative uniform border", [](Style& s) { s.border_widths = Edges<AbsoluteLength>::all(Pixels(-2)); }},
      {"a uniform border too wide to have fractions",
       [](Style& s) { s.border_widths = Edges<AbsoluteLength>::all(Pixels(3e7f)); }},
      {"sizes, a uniform border and a scroll bar together",
       [](Style& s) {
         // The 10.5 here rounds differently at each scale: 10 at 1, 16 at 1.5 (from 15.75) and 21
         // at 2.
         s.size = {Pixels(20), Pixels(10.5f)};
         s.border_widths = Edges<AbsoluteLength>::all(Pixels(1));
         s.scrollbar_width = Pixels(-0.5f);
       }},
  };
  // With 14 px to the rem, Pixels(14) and rems(1) are equally wide. The case that mixes them shows
  // that sides written in different units still convert correctly.
  const Pixels rem(14);
  // A half at one scale is no half at the next: 2.5 px gives 2 at scale 1, 4 at 1.5 (from 3.75)
  // and 5 at 2.
  for (float scale : {1.0f, 1.5f, 2.0f}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.why << " at scale " << scale);
      // A new style for every case and scale, so no setting carries over from the case before.
      Style style;
      c.set(style);
      const layout::NodeStyle node = to_tamsel(style, rem, scale);
      // The expected values come from converting each length by itself, so the whole-style
      // conversion is held to the same rules without repeating any numbers.
      auto length = [&](const Length& value) { return to_tamsel(value, rem, scale); };
      auto definite = [&](const DefiniteLength& value) { return to_tamsel(value, rem, scale); };
      // Borders use their own conversion with the one-pixel minimum. Using the general length
      // conversion here would expect 0 for the 0.2 px hairline at each of these scales.
      auto border = [&](AbsoluteLength value) { return LengthPercentage::length(border_to_tamsel(value, rem, scale)); };
      EXPECT_TRUE(node.inset == style.inset.map(length));
      EXPECT_EQ(node.size.width, length(style.size.width));
      EXPECT_EQ(node.size.height, length(style.size.height));
      EXPECT_EQ(node.min_size.width, length(style.min_size.width));
      EXPECT_EQ(node.min_size.height, length(style.min_size.height));
      EXPECT_EQ(node.max_size.width, length(style.max_size.width));
      EXPECT_EQ(node.max_size.height, length(style.max_size.height));
      EXPECT_TRUE(node.margin == style.margin.map(length));
      EXPECT_TRUE(node.padding == style.padding.map(definite));
      EXPECT_TRUE(node.border == style.border_widths.map(border));
      EXPECT_EQ(node.gap.width, definite(style.gap.width));
      EXPECT_EQ(node.gap.height, definite(style.gap.height));
      EXPECT_EQ(node.flex_basis, length(style.flex_basis));
      EXPECT_EQ(node.scrollbar_width, to_tamsel(style.scrollbar_width, rem, scale));
    }
  }
}

TEST(StyleConversion, GridTemplatesExpandToOneRepetition) {
  using Min = layout::MinTrackSizing::Kind;
  using Max = layout::MaxTrackSizing::Kind;
  struct Case {
    GridTrackKind kind;
    Min min;
    Max max;
    const char* why;
  } cases[] = {
      {GridTrackKind::Share, Min::Fixed, Max::Fraction, "minmax(0px, 1fr)"},
      {GridTrackKind::ShareAtLeastMinContent, Min::MinContent, Max::Fraction, "minmax(min-content, 1fr)"},
      {GridTrackKind::UpToMaxContent, Min::Fixed, Max::MaxContent, "minmax(0px, max-content)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Style style;
    style.display = Display::Grid;
    style.grid_cols = GridTemplate{3, c.kind};
    layout::NodeStyle node = to_tamsel(style, Pixels(16), 1);
    // The size is asserted first because the loop below would pass without checking anything if
    // the list were empty.
    ASSERT_EQ(node.grid_template_columns.size(), 3u);
    EXPECT_TRUE(node.grid_template_rows.empty()) << "no grid_rows gives no explicit rows";
    for (const layout::TrackSizing& track : node.grid_template_columns) {
      EXPECT_EQ(track.min.kind, c.min);
      EXPECT_EQ(track.max.kind, c.max);
      // The length is compared only where the minimum is fixed. A min-content minimum has no
      // length to check.
      if (c.min == Min::Fixed) {
        EXPECT_EQ(track.min.fixed, LengthPercentage::length(0));
      }
      // Each track takes one equal share, so three columns of 1fr split the free space in thirds.
      if (c.max == Max::Fraction) {
        EXPECT_EQ(track.max.fraction, 1.0f);
      }
    }
  }
}

TEST(StyleConversion, GridPlacementsMapLineSpanAndAuto) {
  Style style;
  // The first pair is the row and the second the column, each as start and end. The four
  // placements differ, so a swap of axes or ends would show.
  style.grid_location = GridLocation{{GridPlacement::line(2), GridPlacement::span(3)},
                                     {GridPlacement::automatic(), GridPlacement::line(4)}};
  layout::NodeStyle node = to_tamsel(style, Pixels(16), 1);
  EXPECT_EQ(node.grid_row.start, layout::GridPlacement::line(2));
  EXPECT_EQ(node.grid_row.end, layout::GridPlacement::span(3));
  EXPECT_EQ(node.grid_column.start, layout::GridPlacement::automatic());
  EXPECT_EQ(node.grid_column.end, layout::GridPlacement::line(4));

  // A style without a grid location must give the default line on both axes.
  layout::NodeStyle absent = to_tamsel(Style{}, Pixels(16), 1);
  EXPECT_EQ(absent.grid_row, layout::GridLine{});
  EXPECT_EQ(absent.grid_column, layout::GridLine{});
}

TEST(StyleConversion, DisplayAndTheRestOfTheMapping) {
  Style style;
  EXPECT_EQ(to_tamsel(style, Pixels(16), 1).display, layout::Display::Block) << "the default is block, not flex";
  style.display = Display::None;
  EXPECT_EQ(to_tamsel(style, Pixels(16), 1).display, layout::Display::None);

  // Starts over, so the None set above does not reach the flex checks.
  style = Style{};
  style.display = Display::Flex;
  style.flex_direction = FlexDirection::ColumnReverse;
  style.flex_wrap = FlexWrap::WrapReverse;
  style.flex_grow = 2;
  style.flex_shrink = 0;
  style.align_items = AlignItems::Baseline;
  style.justify_content = AlignContent::SpaceEvenly;
  // Horizontal first, then vertical. The two differ so that an exchange would be seen.
  style.overflow = {Overflow::Clip, Overflow::Scroll};
  style.position = Position::Absolute;
  style.aspect_ratio = 1.5f;
  style.gap = {Pixels(3), relative(0.1f)};
  // Scale 2 may change only the lengths: the 3 px gap becomes 6, while grow, shrink, aspect ratio
  // and the fractional gap keep their numbers.
  layout::NodeStyle node = to_tamsel(style, Pixels(16), 2);
  EXPECT_EQ(node.display, layout::Display::Flex);
  EXPECT_EQ(node.flex_direction, layout::FlexDirection::ColumnReverse);
  EXPECT_EQ(node.flex_wrap, layout::FlexWrap::WrapReverse);
  EXPECT_EQ(node.flex_grow, 2);
  EXPECT_EQ(node.flex_shrink, 0);
  EXPECT_EQ(node.align_items, layout::AlignItems::Baseline);
  EXPECT_FALSE(node.align_self.has_value()) << "absent stays absent";
  EXPECT_EQ(node.justify_content, layout::AlignContent::SpaceEvenly);
  EXPECT_EQ(node.overflow.x, layout::Overflow::Clip);
  EXPECT_EQ(node.overflow.y, layout::Overflow::Scroll);
  EXPECT_EQ(node.position, layout::Position::Absolute);
  EXPECT_EQ(node.aspect_ratio, 1.5f);
  EXPECT_EQ(node.gap.width, LengthPercentage::length(6)) << "width is the gap between columns";
  EXPECT_EQ(node.gap.height, LengthPercentage::percent(0.1f));
  // Nothing in the style above asks for this: the conversion itself gives border-box, so sizes
  // include padding and border.
  EXPECT_EQ(node.box_sizing, layout::BoxSizing::BorderBox);
}

}  // namespace
}  // namespace fendrel
