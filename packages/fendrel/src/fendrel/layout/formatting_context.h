// The base of the formatting contexts (one per display type), the context
// shared by one layout computation, and the entry that lays out one box:
// caching, hidden boxes and the choice of formatting context.
#pragma once

#include <optional>

#include "fendrel/geometry/point.h"
#include "fendrel/geometry/size.h"
#include "fendrel/layout/box_model.h"
#include "fendrel/layout/layout_input.h"
#include "fendrel/layout/layout_state.h"
#include "fendrel/layout/node_tree.h"

namespace fendrel::layout {

class LayoutScratch;

// Answers the content size of a measured leaf. Known sizes and the available
// space are those of the leaf's content box; the answer is a content-box size.
//
// Threading: main-thread-only.
class Measurer {
 public:
  virtual ~Measurer();
  virtual Size<float> measure(NodeId node, NodeContext& context, const NodeStyle& style, const OptionalSize& known,
                              const AvailableSize& available) = 0;
};

// Everything one computation shares: the tree, the state it writes, the
// measurer and the reusable scratch buffers. Lives on the stack of one
// compute call.
//
// Threading: main-thread-only.
struct LayoutContext {
  NodeTree& tree;
  LayoutState& state;
  LayoutScratch& scratch;
  Measurer& measurer;
};

// Lays out the inside of one box for one input: the box's own size, and in a
// PerformLayout run the locations and sizes of its children.
//
// Threading: main-thread-only; one object per run, on the stack.
class FormattingContext {
 public:
  explicit FormattingContext(LayoutContext& cx) : m_cx(cx) {}
  FormattingContext(const FormattingContext&) = delete;
  FormattingContext& operator=(const FormattingContext&) = delete;
  virtual ~FormattingContext();

  virtual LayoutOutput run(NodeIndex box, const LayoutInput& input) = 0;

 protected:
  const NodeStyle& style(NodeIndex node) const { return m_cx.tree.style(node); }
  // Records a child's location, moved by its relative offset (CSS 2.1
  // §9.4.3). Only PerformLayout runs place children.
  void place_child(NodeIndex child, Point<float> location, const OptionalSize& containing_block);
  // Lays out the absolutely positioned children of `box` against its padding
  // box (CSS 2.1 §10.3.7, §10.6.4), and empties its hidden children, which
  // the in-flow passes skip. A child whose insets are auto on an axis lands
  // at its static position there; one held by both insets shares the room
  // it leaves between its auto margins. Every PerformLayout run of a box
  // with children ends here.
  void layout_absolute_children(NodeIndex box, Size<float> box_size, const BoxModel& model);
  // Where an absolutely positioned child's margin box would have started had
  // it been in flow (its static position), given its border-box size and the
  // container's content box. The default is the content box's start.
  virtual Point<float> static_position(NodeIndex child, Size<float> child_outer_size, Point<float> content_origin,
                                       Size<float> content_size);
  // The box's known border-box size for this run: what the parent fixed, else
  // (in an InherentSize run) the style's preferred size.
  static OptionalSize known_size(const LayoutInput& input, const BoxModel& model);

  LayoutContext& m_cx;
};

// A box without children: its size is its style's, or its content's as the
// measurer answers it.
class LeafFormattingContext final : public FormattingContext {
 public:
  using FormattingContext::FormattingContext;
  LayoutOutput run(NodeIndex box, const LayoutInput& input) override;
};

// Lays out (or sizes) one box through its formatting context, answering from
// the box's cache when the same input was seen since it was last dirty. A
// hidden box and its subtree take no space.
LayoutOutput layout_inside(LayoutContext& cx, NodeIndex box, const LayoutInput& input);

// Gives a hidden box and everything below it an empty layout.
void hide_subtree(LayoutContext& cx, NodeIndex box);

// Lays out `root` as the root of a computation: a block-level box in a
// container of the available size (so an auto width fills definite space).
void compute_root_layout(LayoutContext& cx, NodeIndex root, const AvailableSize& available);

}  // namespace fendrel::layout
