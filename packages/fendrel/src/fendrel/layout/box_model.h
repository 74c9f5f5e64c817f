// A node's style resolved against its containing block: padding, border,
// margins, preferred, minimum and maximum border-box sizes.
#pragma once

#include <algorithm>
#include <optional>

#include "fendrel/geometry/edges.h"
#include "fendrel/geometry/size.h"
#include "fendrel/layout/axis.h"
#include "fendrel/layout/layout_input.h"
#include "fendrel/layout/node_style.h"

namespace fendrel::layout {

using OptionalEdges = Edges<std::optional<float>>;

// Clamps `value` by `min` and `max` where present. Unlike std::clamp this
// accepts min above max, as CSS does: the minimum wins (CSS 2.1 §10.4).
constexpr float css_clamp(float value, std::optional<float> min, std::optional<float> max) {
  if (max)
    value = std::min(value, *max);
  if (min)
    value = std::max(value, *min);
  return value;
}

constexpr std::optional<float> css_clamp(std::optional<float> value, std::optional<float> min,
                                         std::optional<float> max) {
  if (!value)
    return std::nullopt;
  return css_clamp(*value, min, max);
}

// One node's box model for one run. Sizes are border-box sizes whatever the
// node's box-sizing. Plain value.
struct BoxModel {
  Edges<float> padding{};
  Edges<float> border{};
  // Auto margins are absent.
  OptionalEdges margin{};
  OptionalSize size{};
  OptionalSize min_size{};
  OptionalSize max_size{};
  std::optional<float> aspect_ratio;
  // Room kept for scroll bars: width taken by a vertical bar, height by a
  // horizontal one.
  Size<float> scrollbar{};

  static BoxModel resolve(const NodeStyle& style, const OptionalSize& parent_size);
  // The model of a style without percentages (whose parent_use() is empty):
  // what resolve answers for every containing block, found without reading
  // one. Written over every field of `box` in place: a model returned and
  // then copied would be read back in wide words just after its narrow
  // fields were stored, which stalls.
  static void resolve_fixed(const NodeStyle& style, BoxModel& box);

  // Padding plus border (plus scroll bars) along each axis: the smallest
  // border box there can be.
  Size<float> padding_border() const {
    return {padding.left + padding.right + border.left + border.right,
            padding.top + padding.bottom + border.top + border.bottom};
  }
  Size<float> content_inset() const { return padding_border() + scrollbar; }
  // Auto margins count as zero.
  Edges<float> margin_or_zero() const {
    return {margin.top.value_or(0), margin.right.value_or(0), margin.bottom.value_or(0), margin.left.value_or(0)};
  }
  float margin_sum(Axis axis) const { return edges_sum(margin_or_zero(), axis); }

  // The border-box size the style asks for along each axis (preferred size,
  // with a missing axis transferred through the aspect ratio), clamped by
  // min and max; absent where the style leaves it to the content.
  OptionalSize clamped_preferred_size() const;
  // Clamps a border-box size by the min and max sizes and the padding-border
  // floor.
  float clamp(float value, Axis axis) const {
    return std::max(css_clamp(value, along(min_size, axis), along(max_size, axis)), along(padding_border(), axis));
  }

  friend bool operator==(const BoxModel&, const BoxModel&) = default;
};

// `known` where present, otherwise the transfer of the other axis through the
// aspect ratio (width = height × ratio).
OptionalSize apply_aspect_ratio(OptionalSize known, std::optional<float> ratio);

}  // namespace fendrel::layout
