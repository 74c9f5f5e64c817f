// Converting styles for the layout engine.
#include "fendrel/tamsel/style_conversion.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace fendrel {

float to_tamsel(AbsoluteLength length, Pixels rem_size, float scale_factor) {
  // Most lengths of a style are zero pixels. A zero device value is already
  // snapped (the rounding keeps a zero and its sign), so it skips the
  // out-of-line conversions that every node would otherwise pay for a few
  // dozen times per frame.
  if (length.is_pixels()) {
    float device = length.amount() * scale_factor;
    if (device == 0)
      return device;
  }
  float logical = length.to_pixels(rem_size).value();
  return round_half_toward_zero(logical * scale_factor);
}

layout::LengthPercentage to_tamsel(DefiniteLength length, Pixels rem_size, float scale_factor) {
  if (length.is_fraction())
    return layout::LengthPercentage::percent(length.fraction());
  return layout::LengthPercentage::length(to_tamsel(length.absolute(), rem_size, scale_factor));
}

layout::LengthPercentageAuto to_tamsel(Length length, Pixels rem_size, float scale_factor) {
  if (length.is_auto())
    return layout::LengthPercentageAuto::automatic();
  return to_tamsel(length.definite(), rem_size, scale_factor);
}

float border_to_tamsel(AbsoluteLength width, Pixels rem_size, float scale_factor) {
  float logical = width.to_pixels(rem_size).value();
  if (logical == 0)
    return 0;
  // std::max(NaN, 0) keeps the NaN in the first argument's place, so compare
  // the other way round: NaN counts as zero.
  float positive = logical > 0 ? logical : 0.0f;
  return std::max(1.0f, round_half_toward_zero(positive * scale_factor));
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

layout::NodeStyle to_tamsel(const Style& style, Pixels rem_size, float scale_factor) {
  auto length = [&](const Length& value) { return to_tamsel(value, rem_size, scale_factor); };
  auto definite = [&](const DefiniteLength& value) { return to_tamsel(value, rem_size, scale_factor); };

  layout::NodeStyle node;
  node.display = style.display;
  node.overflow = style.overflow;
  node.scrollbar_width = to_tamsel(style.scrollbar_width, rem_size, scale_factor);
  node.position = style.position;
  node.inset = to_tamsel(style.inset, rem_size, scale_factor);
  node.size = {length(style.size.width), length(style.size.height)};
  node.min_size = {length(style.min_size.width), length(style.min_size.height)};
  node.max_size = {length(style.max_size.width), length(style.max_size.height)};
  node.aspect_ratio = style.aspect_ratio;
  node.margin = to_tamsel(style.margin, rem_size, scale_factor);
  node.padding = to_tamsel(style.padding, rem_size, scale_factor);
  node.border = style.border_widths.map([&](AbsoluteLength width) {
    return layout::LengthPercentage::length(border_to_tamsel(width, rem_size, scale_factor));
  });
  node.align_items = style.align_items;
  node.align_self = style.align_self;
  node.align_content = style.align_content;
  node.justify_content = style.justify_content;
  node.gap = {definite(style.gap.width), definite(style.gap.height)};
  node.flex_direction = style.flex_direction;
  node.flex_wrap = style.flex_wrap;
  node.flex_basis = length(style.flex_basis);
  node.flex_grow = style.flex_grow;
  node.flex_shrink = style.flex_shrink;
  grid_template_to_tamsel(style.grid_rows, node.grid_template_rows);
  grid_template_to_tamsel(style.grid_cols, node.grid_template_columns);
  if (style.grid_location) {
    node.grid_row = {convert(style.grid_location->row.start), convert(style.grid_location->row.end)};
    node.grid_column = {convert(style.grid_location->column.start), convert(style.grid_location->column.end)};
  }
  node.box_sizing = layout::BoxSizing::BorderBox;
  return node;
}

}  // namespace fendrel
