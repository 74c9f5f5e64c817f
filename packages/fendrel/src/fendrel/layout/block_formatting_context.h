// Block layout: in-flow children stacked along the block axis, auto widths
// that fill, collapsing vertical margins and absolutely positioned children.
#pragma once

#include "fendrel/layout/formatting_context.h"

namespace fendrel::layout {

// CSS 2.1 §9.4.1, §10.3.3, §10.6.3 and §8.3.1 for block-level children (our
// boxes have no inline content: text is a measured leaf).
//
// Threading: main-thread-only; one object per run, on the stack.
class BlockFormattingContext final : public FormattingContext {
 public:
  using FormattingContext::FormattingContext;
  LayoutOutput run(NodeIndex box, const LayoutInput& input) override;

 private:
  // Where the flow had got to when each absolutely positioned child came up,
  // recorded in the child's layout until the child is placed.
  Point<float> static_position(NodeIndex child, Size<float> child_outer_size, Point<float> content_origin,
                               Size<float> content_size) override;
};

}  // namespace fendrel::layout
