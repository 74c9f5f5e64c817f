// Which containing-block sizes a node's own style refers to.
#include "fendrel/layout/node_style.h"

namespace fendrel::layout {

// Two overloads let the generic lambda below take margins, which may be auto, as well as padding
// and border, which may not. Auto counts as no percentage.
static bool is_percent(LengthPercentageAuto value) { return value.kind() == LengthPercentageAuto::Kind::Percent; }
static bool is_percent(LengthPercentage value) { return value.kind() == LengthPercentage::Kind::Percent; }

ParentUse NodeStyle::parent_use() const {
  auto any_percent = [](const auto& edges) {
    return is_percent(edges.top) || is_percent(edges.right) || is_percent(edges.bottom) || is_percent(edges.left);
  };
  ParentUse use;
  // Vertical margins, padding and borders count here too: a 10 % top margin sets width and leaves
  // height false.
  use.width = is_percent(size.width) || is_percent(min_size.width) || is_percent(max_size.width) ||
              is_percent(inset.left) || is_percent(inset.right) || is_percent(flex_basis) || any_percent(margin) ||
              any_percent(padding) || any_percent(border);
  // The flex basis marks both axes, as this style alone does not tell which one the parent's main
  // axis is.
  use.height = is_percent(size.height) || is_percent(min_size.height) || is_percent(max_size.height) ||
               is_percent(inset.top) || is_percent(inset.bottom) || is_percent(flex_basis);
  return use;
}

}  // namespace fendrel::layout
