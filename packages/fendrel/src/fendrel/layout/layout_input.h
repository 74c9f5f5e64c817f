// What a parent asks of a child's layout (known sizes, available space, the
// kind of run) and what the child answers (its size, baseline and the margins
// that collapse through it).
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "fendrel/geometry/point.h"
#include "fendrel/geometry/size.h"
#include "fendrel/layout/available_space.h"

namespace fendrel::layout {

using OptionalSize = Size<std::optional<float>>;

// PerformLayout places the children and records every used value;
// ComputeSize only answers the size, leaving no trace in the layout state.
enum class RunMode : std::uint8_t { PerformLayout, ComputeSize };

// InherentSize applies the box's own size, min and max properties;
// ContentSize asks for the size of its content alone (the min-content or
// max-content size of CSS Sizing 3 §5).
enum class SizingMode : std::uint8_t { InherentSize, ContentSize };

// Whether the block margins of the box's first and last children may collapse
// through its edges into its parent (CSS 2.1 §8.3.1): only for block boxes in
// a block parent that start no formatting context of their own.
enum class MarginCollapse : std::uint8_t { Allowed, No };

// Whether the parent will read the box's first baseline; finding it can take
// layouts that are otherwise unneeded.
enum class BaselineRequest : std::uint8_t { Ignore, Want };

// Positive and negative margins that meet and collapse into one (CSS 2.1
// §8.3.1): the largest positive plus the most negative. Plain value.
struct CollapsibleMargin {
  float positive = 0;
  float negative = 0;

  static constexpr CollapsibleMargin from(float margin) {
    return margin >= 0 ? CollapsibleMargin{margin, 0} : CollapsibleMargin{0, margin};
  }
  constexpr CollapsibleMargin collapse(CollapsibleMargin other) const {
    return {std::max(positive, other.positive), std::min(negative, other.negative)};
  }
  constexpr float resolve() const { return positive + negative; }

  friend constexpr bool operator==(CollapsibleMargin, CollapsibleMargin) = default;
};

// A parent's request to lay out one child. Sizes are border-box sizes in
// device pixels; `available` is the room for the border box (the parent has
// taken the child's margins off already). Plain value.
struct LayoutInput {
  RunMode run_mode = RunMode::PerformLayout;
  SizingMode sizing_mode = SizingMode::InherentSize;
  MarginCollapse margin_collapse = MarginCollapse::No;
  BaselineRequest baseline = BaselineRequest::Ignore;
  // Sizes the parent has already fixed.
  OptionalSize known{};
  // The containing block's size, against which percentages resolve.
  OptionalSize parent_size{};
  AvailableSize available{};

  friend constexpr bool operator==(const LayoutInput&, const LayoutInput&) = default;
};

// A child's answer. Plain value.
struct LayoutOutput {
  Size<float> size{};
  // Distance from the border box's top to the first baseline, if the box has
  // one (an empty box has none; its parent synthesises one). Only answered
  // when the input asked for it.
  std::optional<float> first_baseline;
  // Margins of the first and last in-flow children that collapse through
  // this box's top and bottom edges, and whether its own top and bottom
  // margins meet (an empty block).
  CollapsibleMargin top_margin{};
  CollapsibleMargin bottom_margin{};
  bool collapses_through = false;
};

}  // namespace fendrel::layout
