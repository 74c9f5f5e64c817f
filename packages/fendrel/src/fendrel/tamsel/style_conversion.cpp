// Converting styles for the layout engine.
#include "fendrel/tamsel/style_conversion.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "fendrel/window/device_pixels.h"

namespace fendrel {

namespace {

// Logical pixels to whole device pixels; rems count at `rem_size`.
inline float snapped(AbsoluteLength length, float rem_size, float scale_factor) {
  const float logical = length.is_pixels() ? length.amount() : length.amount() * rem_size;
  return device_pixels::round_half_toward_zero(logical * scale_factor);
}

[[gnu::noinline]] layout::LengthPercentage convert_other(const DefiniteLength& length, float rem_size,
                                                         float scale_factor) {
  if (length.is_fraction())
    return layout::LengthPercentage::percent(length.fraction());
  return layout::LengthPercentage::length(snapped(length.absolute(), rem_size, scale_factor));
}

// Most lengths of a style are auto or zero pixels (insets, margins, padding,
// gaps): those are told apart inline by their kind and one comparison.
// Pixels, which nearly every other length is in, snap inline too; only rems
// and fractions take the general path.
inline layout::LengthPercentage convert(const DefiniteLength& length, float rem_size, float scale_factor) {
  if (length == DefiniteLength())
    return layout::LengthPercentage::length(0);
  if (length.is_absolute() && length.absolute().is_pixels())
    return layout::LengthPercentage::length(
        device_pixels::round_half_toward_zero(length.absolute().amount() * scale_factor));
  return convert_other(length, rem_size, scale_factor);
}

inline layout::LengthPercentageAuto convert(const Length& length, float rem_size, float scale_factor) {
  if (length.is_auto())
    return layout::LengthPercentageAuto::automatic();
  return convert(length.definite(), rem_size, scale_factor);
}

constexpr Edges<Length> k_auto_edges = Edges<Length>::all(Length::automatic());
constexpr Size<Length> k_auto_size{Length::automatic(), Length::automatic()};
constexpr Edges<Length> k_zero_edges = Edges<Length>::all(Length(Pixels(0)));
constexpr Edges<DefiniteLength> k_zero_definite_edges = Edges<DefiniteLength>::all(DefiniteLength());
constexpr Size<DefiniteLength> k_zero_gap{DefiniteLength(), DefiniteLength()};

inline float logical_pixels(AbsoluteLength length, float rem_size) {
  return length.is_pixels() ? length.amount() : length.amount() * rem_size;
}

// What `convert` snaps of a length in pixels, unscaled; zero for any other
// length, which takes another path.
inline float pixel_amount_or_zero(const Length& length) {
  if (length.is_auto())
    return 0;
  const DefiniteLength definite = length.definite();
  return definite.is_absolute() && definite.absolute().is_pixels() ? definite.absolute().amount() : 0.0f;
}

// As `convert`, with a length in pixels already snapped to `snapped` (the
// rounding of its amount times the scale).
inline layout::LengthPercentageAuto convert_snapped(const Length& length, float snapped, float rem_size,
                                                    float scale_factor) {
  if (length.is_auto())
    return layout::LengthPercentageAuto::automatic();
  const DefiniteLength definite = length.definite();
  if (definite == DefiniteLength())
    return layout::LengthPercentage::length(0);
  if (definite.is_absolute() && definite.absolute().is_pixels())
    return layout::LengthPercentage::length(snapped);
  return convert_other(definite, rem_size, scale_factor);
}

inline float convert_border(AbsoluteLength width, float rem_size, float scale_factor) {
  const float logical = logical_pixels(width, rem_size);
  if (logical == 0)
    return 0;
  // std::max(NaN, 0) keeps the NaN in the first argument's place, so compare
  // the other way round: NaN counts as zero.
  const float positive = logical > 0 ? logical : 0.0f;
  return std::max(1.0f, device_pixels::round_half_toward_zero(positive * scale_factor));
}

}  // namespace

float to_tamsel(AbsoluteLength length, Pixels rem_size, float scale_factor) {
  return snapped(length, rem_size.value(), scale_factor);
}

layout::LengthPercentage to_tamsel(DefiniteLength length, Pixels rem_size, float scale_factor) {
  return convert(length, rem_size.value(), scale_factor);
}

layout::LengthPercentageAuto to_tamsel(Length length, Pixels rem_size, float scale_factor) {
  return convert(length, rem_size.value(), scale_factor);
}

float border_to_tamsel(AbsoluteLength width, Pixels rem_size, float scale_factor) {
  return convert_border(width, rem_size.value(), scale_factor);
}

Edges<layout::LengthPercentageAuto> to_tamsel(const Edges<Length>& edges, Pixels rem_size, float scale_factor) {
  return edges.map([&](const Length& value) { return to_tamsel(value, rem_size, scale_factor); });
}

Edges<layout::LengthPercentage> to_tamsel(const Edges<DefiniteLength>& edges, Pixels rem_size, float scale_factor) {
  return edges.map([&](const DefiniteLength& value) { return to_tamsel(value, rem_size, scale_factor); });
}

static layout::GridPlacement convert(GridPlacement placement) {
  switch (placement.kind) {
    case GridPlacement::Kind::Auto:
      return layout::GridPlacement::automatic();
    case GridPlacement::Kind::Line:
      return layout::GridPlacement::line(placement.value);
    case GridPlacement::Kind::Span:
      return layout::GridPlacement::span(placement.value);
  }
  std::unreachable();
}

static layout::TrackSizing track_of(GridTrackKind kind) {
  using Min = layout::MinTrackSizing;
  using Max = layout::MaxTrackSizing;
  const auto zero = layout::LengthPercentage::length(0);
  switch (kind) {
    case GridTrackKind::Share:
      return {Min{Min::Kind::Fixed, zero}, Max{Max::Kind::Fraction, {}, 1.0f}};
    case GridTrackKind::ShareAtLeastMinContent:
      return {Min{Min::Kind::MinContent, {}}, Max{Max::Kind::Fraction, {}, 1.0f}};
    case GridTrackKind::UpToMaxContent:
      return {Min{Min::Kind::Fixed, zero}, Max{Max::Kind::MaxContent, {}, 0}};
  }
  std::unreachable();
}

void grid_template_to_tamsel(const std::optional<GridTemplate>& template_, std::vector<layout::TrackSizing>& out) {
  out.clear();
  if (!template_)
    return;
  out.assign(template_->repeat_count, track_of(template_->track_kind));
}

void to_tamsel(const Style& style, Pixels rem_size, float scale_factor, layout::NodeStyle& node) {
  const float rem = rem_size.value();
  const float scale = scale_factor;
  auto length = [rem, scale](const Length& value) { return convert(value, rem, scale); };
  auto definite = [rem, scale](const DefiniteLength& value) { return convert(value, rem, scale); };

  node.display = style.display;
  node.position = style.position;
  node.box_sizing = layout::BoxSizing::BorderBox;
  node.overflow = style.overflow;
  node.align_self = style.align_self;
  node.flex_direction = style.flex_direction;
  node.flex_wrap = style.flex_wrap;
  node.flex_grow = style.flex_grow;
  node.flex_shrink = style.flex_shrink;
  node.flex_basis = length(style.flex_basis);
  // The width, the height, a border that is the same on every side and the
  // scroll bar width are snapped together: one vector rounding where four
  // scalar ones took most of the conversion. A lane whose length takes
  // another path rounds a zero that is never read.
  const Edges<AbsoluteLength>& border = style.border_widths;
  const bool uniform_border = border.right == border.top && border.bottom == border.top && border.left == border.top;
  const float border_logical = logical_pixels(border.top, rem);
  using device_pixels::detail::Floats4;
  const Floats4 snapped_lanes = device_pixels::detail::round_half_toward_zero4(
      Floats4{pixel_amount_or_zero(style.size.width), pixel_amount_or_zero(style.size.height),
              uniform_border && border_logical > 0 ? border_logical : 0.0f,
              logical_pixels(style.scrollbar_width, rem)} *
      scale);
  node.scrollbar_width = snapped_lanes[3];
  // Whole groups are usually at their defaults (no insets, no minimum or
  // maximum sizes, no margins, padding or gaps): one comparison per group
  // then stands for the conversion of each of its lengths.
  if (style.inset == k_auto_edges)
    node.inset = Edges<layout::LengthPercentageAuto>::all(layout::LengthPercentageAuto::automatic());
  else
    node.inset = {length(style.inset.top), length(style.inset.right), length(style.inset.bottom),
                  length(style.inset.left)};
  node.size = {convert_snapped(style.size.width, snapped_lanes[0], rem, scale),
               convert_snapped(style.size.height, snapped_lanes[1], rem, scale)};
  if (style.min_size == k_auto_size && style.max_size == k_auto_size) {
    node.min_size = {};
    node.max_size = {};
  } else {
    node.min_size = {length(style.min_size.width), length(style.min_size.height)};
    node.max_size = {length(style.max_size.width), length(style.max_size.height)};
  }
  node.aspect_ratio = style.aspect_ratio;
  if (style.margin == k_zero_edges)
    node.margin = Edges<layout::LengthPercentageAuto>::all(layout::LengthPercentageAuto::length(0));
  else
    node.margin = {length(style.margin.top), length(style.margin.right), length(style.margin.bottom),
                   length(style.margin.left)};
  if (style.padding == k_zero_definite_edges)
    node.padding = Edges<layout::LengthPercentage>::all(layout::LengthPercentage::length(0));
  else
    node.padding = {definite(style.padding.top), definite(style.padding.right), definite(style.padding.bottom),
                    definite(style.padding.left)};
  // A border is usually the same on every side: converted once, with the
  // lengths above.
  if (uniform_border) {
    // As convert_border, its rounding done.
    const float width = border_logical == 0 ? 0.0f : std::max(1.0f, snapped_lanes[2]);
    node.border = Edges<layout::LengthPercentage>::all(layout::LengthPercentage::length(width));
  } else {
    node.border = {layout::LengthPercentage::length(convert_border(border.top, rem, scale)),
                   layout::LengthPercentage::length(convert_border(border.right, rem, scale)),
                   layout::LengthPercentage::length(convert_border(border.bottom, rem, scale)),
                   layout::LengthPercentage::length(convert_border(border.left, rem, scale))};
  }
  node.align_items = style.align_items;
  node.align_content = style.align_content;
  node.justify_content = style.justify_content;
  if (style.gap == k_zero_gap)
    node.gap = {layout::LengthPercentage::length(0), layout::LengthPercentage::length(0)};
  else
    node.gap = {definite(style.gap.width), definite(style.gap.height)};
  // Clearing keeps the track lists' buffers for the next grid written here.
  grid_template_to_tamsel(style.grid_rows, node.grid_template_rows);
  grid_template_to_tamsel(style.grid_cols, node.grid_template_columns);
  if (style.grid_location) {
    node.grid_row = {convert(style.grid_location->row.start), convert(style.grid_location->row.end)};
    node.grid_column = {convert(style.grid_location->column.start), convert(style.grid_location->column.end)};
  } else {
    node.grid_row = {};
    node.grid_column = {};
  }
}

layout::NodeStyle to_tamsel(const Style& style, Pixels rem_size, float scale_factor) {
  layout::NodeStyle node;
  to_tamsel(style, rem_size, scale_factor, node);
  return node;
}

}  // namespace fendrel
