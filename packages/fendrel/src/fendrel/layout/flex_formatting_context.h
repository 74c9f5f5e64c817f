// Flex layout (CSS Flexbox 1 §9): items on one or more lines, flexible
// lengths, alignment on both axes, written once for rows and columns.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "fendrel/layout/box_model.h"
#include "fendrel/layout/formatting_context.h"

namespace fendrel::layout {

// One flex item during one run. Sizes are outer sizes only where named so.
// Plain value, scratch of one run.
struct FlexItem {
  NodeIndex node = no_node;
  // The item's box model against the container's content box: kept with the
  // node when it uses no percentages, else in the run's scratch.
  const BoxModel* model = nullptr;
  // Margins with auto taken as zero, and which of them are auto.
  Edges<float> margin{};
  bool auto_main_start = false;
  bool auto_main_end = false;
  bool auto_cross_start = false;
  bool auto_cross_end = false;
  AlignItems align = AlignItems::Stretch;
  float grow = 0;
  float shrink = 1;
  // Border-box sizes along the main axis.
  float base_size = 0;
  float hypothetical_main = 0;
  float min_main = 0;
  // The content-based minimum is still to be found: it is only needed when
  // the item's line shrinks, since it never exceeds a content-based base
  // size.
  bool min_main_pending = false;
  std::optional<float> max_main;
  float target_main = 0;
  bool frozen = false;
  float violation = 0;
  // The cross size the max-content base size probe found, kept when a
  // hypothetical cross size probe would ask the same question.
  std::optional<float> base_probe_cross;
  // The main size the max-content base size probe found. Along a column's
  // main (block) axis a min-content request is the same request (block
  // sizes do not depend on the kind of block space), so the automatic
  // minimum size reuses this answer instead of asking the item again.
  std::optional<float> base_probe_main;
  // Border-box cross sizes.
  std::optional<float> preferred_cross;
  float hypothetical_cross = 0;
  float cross = 0;
  // The item's own first baseline from its border box's top, if it has one.
  std::optional<float> first_baseline;
  // The baseline used for alignment: from the item's top margin edge,
  // synthesised from the bottom border edge when the item has none.
  float baseline = 0;
  // Offsets of the margin box inside the line.
  float main_offset = 0;
  float cross_offset = 0;

  // Whether the item's line gives its cross size ('align-self: stretch'
  // with an auto cross size and no auto cross margins); that size is
  // definite, as one its own style fixes is.
  bool stretched() const {
    return align == AlignItems::Stretch && !preferred_cross && !auto_cross_start && !auto_cross_end;
  }
  float main_margins(Axis main) const { return edges_sum(margin, main); }
  float cross_margins(Axis main) const { return edges_sum(margin, other(main)); }
};

// Items [begin, end) of the item list. Plain value, scratch of one run.
struct FlexLine {
  std::size_t begin = 0;
  std::size_t end = 0;
  float cross_size = 0;
  float max_baseline = 0;
  float cross_offset = 0;
};

// The buffers of one flex run, reused from frame to frame.
//
// Threading: main-thread-only.
struct FlexScratch {
  std::vector<FlexItem> items;
  std::vector<FlexLine> lines;
  // Box models of the items that resolve percentages against the container.
  std::vector<BoxModel> models;
};

// Threading: main-thread-only; one object per run, on the stack.
class FlexFormattingContext final : public FormattingContext {
 public:
  using FormattingContext::FormattingContext;
  LayoutOutput run(NodeIndex box, const LayoutInput& input) override;

 private:
  // CSS Flexbox 1 §4.1: as if it were the sole item, aligned by
  // justify-content and its align-self.
  Point<float> static_position(NodeIndex child, Size<float> child_outer_size, Point<float> content_origin,
                               Size<float> content_size) override;
  void generate_flex_items(NodeIndex box);
  // Whether the run may skip finding the items' main sizes (steps 3 to 6):
  // it answers the size alone, its main size is known, its items share one
  // line, and each item is a leaf with nothing to measure whose cross size
  // is known without a layout and which does not align by its baseline. The
  // answer then never reads a main size, and the skipped steps would not
  // have laid out anything that could answer differently.
  bool main_sizes_unneeded(const LayoutInput& input) const;
  // For a run of one line that main_sizes_unneeded would let skip its items'
  // main sizes: the largest outer cross size of the items, found from the
  // children without building items. Nothing when a child is not such an
  // item or no child is in flow; the general path answers then.
  std::optional<float> plain_line_cross_size(NodeIndex box) const;
  // Asks for the records of the children a walk over `children` reaches
  // soon, at its `i`th child.
  void prefetch_ahead(std::span<const NodeIndex> children, std::size_t i) const;
  // Step 9 (align-content: stretch) over the lines' cross sizes; returns the
  // container's inner cross size.
  float stretch_lines(const LayoutInput& input, const BoxModel& model);
  // The container's border-box size: the inner sizes plus its content
  // inset, where the input does not fix it.
  Size<float> container_size(const BoxModel& model, const OptionalSize& known, float inner_main,
                             float inner_cross) const;
  void determine_flex_base_size_and_hypothetical_main_size();
  Size<float> content_size(const FlexItem& item, AvailableSpace main_space);
  float content_main_size(const FlexItem& item, AvailableSpace main_space) {
    return along(content_size(item, main_space), m_main);
  }
  // The two probes' known and available cross space.
  std::optional<float> probe_known_cross(const FlexItem& item);
  AvailableSpace probe_available_cross(const FlexItem& item) const;
  std::optional<float> cross_size_for_measuring(const FlexItem& item) const;
  void collect_flex_items_into_flex_lines(std::optional<float> line_limit, bool min_content_lines);
  void resolve_flexible_lengths(FlexLine& line, float inner_main);
  float automatic_minimum_size(const FlexItem& item);
  // The item's min-content main size.
  float min_content_main_size(const FlexItem& item);
  void determine_hypothetical_cross_sizes(const LayoutInput& input);
  std::optional<float> first_baseline(const Point<float>& content_origin) const;
  void calculate_cross_size_of_each_flex_line(std::optional<float> inner_cross, const BoxModel& model);
  void determine_used_cross_sizes();
  void distribute_main_axis_space(float inner_main);
  void align_items_in_lines();
  void align_flex_lines(float inner_cross);

  // Per run.
  FlexScratch* m_scratch = nullptr;
  Axis m_main = Axis::Horizontal;
  bool m_reverse = false;
  bool m_wrap = false;
  bool m_wrap_reverse = false;
  float m_main_gap = 0;
  float m_cross_gap = 0;
  OptionalSize m_inner{};
  AvailableSpace m_available_main;
  AvailableSpace m_available_cross;
  AlignContent m_justify = AlignContent::FlexStart;
  AlignContent m_align_content = AlignContent::Stretch;
  std::optional<AlignItems> m_align_items;
};

}  // namespace fendrel::layout
