// Block layout.
#include "fendrel/layout/block_formatting_context.h"

#include <algorithm>

namespace fendrel::layout {

// https://www.w3.org/TR/CSS2/visudet.html#blockwidth and
// https://www.w3.org/TR/CSS2/box.html#collapsing-margins
LayoutOutput BlockFormattingContext::run(NodeIndex box, const LayoutInput& input) {
  const NodeStyle& box_style = style(box);
  const bool perform = input.run_mode == RunMode::PerformLayout;
  BoxModel model = m_cx.tree.box_model(box, input.parent_size);
  OptionalSize known = known_size(input, model);
  Size<float> inset = model.content_inset();

  // 1. The content box, where it is known: children fill its width and
  //    resolve percentages against it.
  OptionalSize inner{known.width ? std::optional(std::max(0.0f, *known.width - inset.width)) : std::nullopt,
                     known.height ? std::optional(std::max(0.0f, *known.height - inset.height)) : std::nullopt};
  AvailableSpace child_available_width =
      AvailableSpace::from(inner.width, input.available.width.shrunk_by(inset.width));

  // 2. May our children's margins escape through our top and bottom edges?
  //    Not for a box that starts its own formatting context, nor through
  //    padding or border (CSS 2.1 §8.3.1).
  const bool own_context = input.margin_collapse == MarginCollapse::No || box_style.clips_overflow();
  const bool collapse_top = !own_context && model.padding.top == 0 && model.border.top == 0;
  const bool collapse_bottom = !own_context && model.padding.bottom == 0 && model.border.bottom == 0 && !known.height &&
                               model.scrollbar.height == 0;

  const float content_left = model.border.left + model.padding.left;
  float y = model.border.top + model.padding.top;
  float widest = 0;
  CollapsibleMargin pending{};
  CollapsibleMargin escaped_top{};
  bool at_top = collapse_top;  // still looking for the first child that has height
  std::optional<float> first_baseline;

  // 3. Stack the in-flow children, collapsing adjoining vertical margins.
  for (NodeIndex child : m_cx.tree.children(box)) {
    const NodeStyle& child_style = style(child);
    if (child_style.is_hidden())
      continue;
    if (child_style.is_absolute()) {
      // Its static position: the top of where the next in-flow box would go.
      if (perform)
        m_cx.state.layout(child).location = {content_left, at_top ? y : y + pending.resolve()};
      continue;
    }

    BoxModel child_model = m_cx.tree.box_model(child, inner);
    Edges<float> margin = child_model.margin_or_zero();
    LayoutInput child_input;
    child_input.run_mode = input.run_mode;
    child_input.sizing_mode = SizingMode::InherentSize;
    child_input.margin_collapse = child_style.display == Display::Block ? MarginCollapse::Allowed : MarginCollapse::No;
    child_input.parent_size = inner;
    child_input.baseline = !first_baseline ? input.baseline : BaselineRequest::Ignore;
    child_input.available = {child_available_width.shrunk_by(margin.left + margin.right),
                             AvailableSpace::from(inner.height, AvailableSpace::max_content())};
    // 3a. An auto width fills the containing block (§10.3.3).
    OptionalSize child_preferred = apply_aspect_ratio(child_model.clamped_preferred_size(), child_model.aspect_ratio);
    if (inner.width && !child_preferred.width)
      child_input.known.width = child_model.clamp(*inner.width - margin.left - margin.right, Axis::Horizontal);
    LayoutOutput out = layout_inside(m_cx, child, child_input);

    // 3b. Horizontal margins: auto margins share what is left; an
    //     over-constrained box gives up its right margin (left to right).
    float margin_left = margin.left;
    if (inner.width) {
      float free = *inner.width - out.size.width - margin.left - margin.right;
      bool left_auto = !child_model.margin.left;
      bool right_auto = !child_model.margin.right;
      if (left_auto && right_auto)
        margin_left = std::max(0.0f, free / 2);
      else if (left_auto)
        margin_left = std::max(0.0f, free);
    }
    widest = std::max(widest, margin.left + out.size.width + margin.right);

    // 3c. Vertical position.
    CollapsibleMargin child_top = CollapsibleMargin::from(margin.top).collapse(out.top_margin);
    CollapsibleMargin child_bottom = CollapsibleMargin::from(margin.bottom).collapse(out.bottom_margin);
    float child_y;
    if (out.collapses_through) {
      // An empty block lets the margins above and below it meet.
      child_y = at_top ? y : y + pending.collapse(child_top).resolve();
      pending = pending.collapse(child_top).collapse(child_bottom);
    } else {
      if (at_top) {
        escaped_top = pending.collapse(child_top);
        at_top = false;
      } else {
        y += pending.collapse(child_top).resolve();
      }
      child_y = y;
      y += out.size.height;
      pending = child_bottom;
      if (!first_baseline && out.first_baseline)
        first_baseline = child_y + *out.first_baseline;
    }
    if (perform)
      place_child(child, {content_left + margin_left, child_y}, inner);
  }

  // 4. The margins after the last child either escape through our bottom
  //    edge or stay inside.
  LayoutOutput output;
  bool collapses_through = false;
  if (at_top) {
    // No child had height: everything pending escapes through the top, and
    // through the bottom too when nothing stops it there.
    escaped_top = pending;
    if (collapse_bottom && inset.height == 0 && (!model.min_size.height || *model.min_size.height <= 0)) {
      collapses_through = true;
      output.bottom_margin = pending;
    }
  } else if (collapse_bottom) {
    output.bottom_margin = pending;
  } else {
    y += pending.resolve();
  }
  output.top_margin = escaped_top;

  // 5. Our own size (§10.6.3): the content height unless fixed.
  float content_height = y - model.border.top - model.padding.top;
  Size<float> size;
  if (known.width)
    size.width = *known.width;
  else
    size.width = input.sizing_mode == SizingMode::InherentSize ? model.clamp(widest + inset.width, Axis::Horizontal)
                                                               : widest + inset.width;
  if (known.height)
    size.height = *known.height;
  else
    size.height = input.sizing_mode == SizingMode::InherentSize
                      ? model.clamp(content_height + inset.height, Axis::Vertical)
                      : content_height + inset.height;
  if (collapses_through && size.height > 0) {
    collapses_through = false;
    output.bottom_margin = {};
  }
  output.collapses_through = collapses_through;
  output.size = size;
  output.first_baseline = first_baseline;

  // 6. Absolutely positioned children, against our padding box.
  if (perform)
    layout_absolute_children(box, size, model);
  return output;
}

Point<float> BlockFormattingContext::static_position(NodeIndex child, Size<float>, Point<float>, Size<float>) {
  return m_cx.state.layout(child).location;
}

}  // namespace fendrel::layout
