// Laying out one box: caching, hidden boxes, measured leaves, absolutely
// positioned children and the root of a computation.
#include "fendrel/layout/formatting_context.h"

#include <algorithm>
#include <utility>

#include "fendrel/layout/block_formatting_context.h"
#include "fendrel/layout/flex_formatting_context.h"
#include "fendrel/layout/grid_formatting_context.h"

namespace fendrel::layout {

Measurer::~Measurer() = default;
FormattingContext::~FormattingContext() = default;

OptionalSize FormattingContext::known_size(const LayoutInput& input, const BoxModel& model) {
  OptionalSize known = input.known;
  if (input.sizing_mode == SizingMode::InherentSize) {
    OptionalSize preferred = model.clamped_preferred_size();
    if (!known.width)
      known.width = preferred.width;
    if (!known.height)
      known.height = preferred.height;
  }
  return apply_aspect_ratio(known, model.aspect_ratio);
}

void FormattingContext::place_child(NodeIndex child, Point<float> location, const OptionalSize& containing_block) {
  // Most boxes have no insets: the node tells so without its style being
  // read.
  if (m_cx.tree.offset_by_insets(child)) {
    // A relatively positioned box moves by its insets; left wins over right
    // and top over bottom (CSS 2.1 §9.4.3).
    const auto& inset = style(child).inset;
    if (auto left = inset.left.resolve(containing_block.width))
      location.x += *left;
    else if (auto right = inset.right.resolve(containing_block.width))
      location.x -= *right;
    if (auto top = inset.top.resolve(containing_block.height))
      location.y += *top;
    else if (auto bottom = inset.bottom.resolve(containing_block.height))
      location.y -= *bottom;
  }
  m_cx.state.layout(child).location = location;
}

// CSS 2.1 §10.3.7 and §10.6.4: absolutely positioned boxes.
Point<float> FormattingContext::static_position(NodeIndex, Size<float>, Point<float> content_origin, Size<float>) {
  return content_origin;
}

void FormattingContext::layout_absolute_children(NodeIndex box, Size<float> box_size, const BoxModel& model) {
  const Point<float> content_origin{model.border.left + model.padding.left, model.border.top + model.padding.top};
  const Size<float> content_size{std::max(0.0f, box_size.width - model.content_inset().width),
                                 std::max(0.0f, box_size.height - model.content_inset().height)};
  // The containing block is the padding box of the parent: every box of ours
  // is positioned, so no further ancestor is ever the containing block.
  Size<float> block{box_size.width - model.border.left - model.border.right - model.scrollbar.width,
                    box_size.height - model.border.top - model.border.bottom - model.scrollbar.height};
  block.width = std::max(0.0f, block.width);
  block.height = std::max(0.0f, block.height);
  OptionalSize block_size{block.width, block.height};

  for (NodeIndex child : m_cx.tree.children(box)) {
    const NodeStyle& child_style = style(child);
    if (child_style.is_hidden()) {
      hide_subtree(m_cx, child);
      continue;
    }
    if (!child_style.is_absolute())
      continue;
    BoxModel child_model = m_cx.tree.box_model(child, block_size);
    Edges<float> margin = child_model.margin_or_zero();
    std::optional<float> left = child_style.inset.left.resolve(block.width);
    std::optional<float> right = child_style.inset.right.resolve(block.width);
    std::optional<float> top = child_style.inset.top.resolve(block.height);
    std::optional<float> bottom = child_style.inset.bottom.resolve(block.height);

    // 1. Sizes fixed by the style, or by two opposite insets.
    OptionalSize known = apply_aspect_ratio(child_model.clamped_preferred_size(), child_model.aspect_ratio);
    if (!known.width && left && right)
      known.width = child_model.clamp(block.width - *left - *right - margin.left - margin.right, Axis::Horizontal);
    if (!known.height && top && bottom)
      known.height = child_model.clamp(block.height - *top - *bottom - margin.top - margin.bottom, Axis::Vertical);
    known = apply_aspect_ratio(known, child_model.aspect_ratio);

    // 2. Otherwise shrink to fit the room left between the insets.
    AvailableSize available{
        AvailableSpace::definite(
            std::max(0.0f, block.width - left.value_or(0) - right.value_or(0) - margin.left - margin.right)),
        AvailableSpace::definite(
            std::max(0.0f, block.height - top.value_or(0) - bottom.value_or(0) - margin.top - margin.bottom))};
    LayoutInput input{RunMode::PerformLayout,
                      SizingMode::InherentSize,
                      MarginCollapse::No,
                      BaselineRequest::Ignore,
                      known,
                      block_size,
                      available};
    LayoutOutput output = layout_inside(m_cx, child, input);

    // 3. Auto margins between two set insets take what the box leaves of the
    //    room between them (§10.3.7, §10.6.4): half each, or all of it for a
    //    lone auto margin. Short of room, a lone auto margin goes negative;
    //    two horizontal ones leave the left margin at zero so the box
    //    overflows to the right, while two vertical ones still share it and
    //    the box overflows both edges.
    if (left && right) {
      const float rest = block.width - *left - *right - output.size.width - margin.left - margin.right;
      if (!child_model.margin.left && !child_model.margin.right)
        margin.left = std::max(0.0f, rest / 2);
      else if (!child_model.margin.left)
        margin.left = rest;
    }
    if (top && bottom) {
      const float rest = block.height - *top - *bottom - output.size.height - margin.top - margin.bottom;
      if (!child_model.margin.top && !child_model.margin.bottom)
        margin.top = rest / 2;
      else if (!child_model.margin.top)
        margin.top = rest;
    }

    // 4. Place it by its insets; with both auto, where it would have been.
    Point<float> static_origin;
    if ((!left && !right) || (!top && !bottom))
      static_origin = static_position(
          child, {output.size.width + margin.left + margin.right, output.size.height + margin.top + margin.bottom},
          content_origin, content_size);
    Point<float> origin;
    if (left)
      origin.x = model.border.left + *left + margin.left;
    else if (right)
      origin.x = model.border.left + block.width - *right - margin.right - output.size.width;
    else
      origin.x = static_origin.x + margin.left;
    if (top)
      origin.y = model.border.top + *top + margin.top;
    else if (bottom)
      origin.y = model.border.top + block.height - *bottom - margin.bottom - output.size.height;
    else
      origin.y = static_origin.y + margin.top;
    m_cx.state.layout(child).location = origin;
  }
}

LayoutOutput LeafFormattingContext::run(NodeIndex box, const LayoutInput& input) {
  const NodeStyle& box_style = style(box);
  BoxModel model = m_cx.tree.box_model(box, input.parent_size);
  OptionalSize known = known_size(input, model);
  Size<float> inset = model.content_inset();

  Size<float> measured{};
  if (!(known.width && known.height)) {
    if (NodeContext* context = m_cx.tree.context(box)) {
      OptionalSize known_content{
          known.width ? std::optional(std::max(0.0f, *known.width - inset.width)) : std::nullopt,
          known.height ? std::optional(std::max(0.0f, *known.height - inset.height)) : std::nullopt};
      AvailableSize available{input.available.width.or_known(known.width).shrunk_by(inset.width),
                              input.available.height.or_known(known.height).shrunk_by(inset.height)};
      m_cx.state.count_measure();
      measured = m_cx.measurer.measure(m_cx.tree.id_of(box), *context, box_style, known_content, available);
    }
  }

  auto settle = [&](std::optional<float> fixed, float content, Axis axis) {
    if (fixed)
      return *fixed;
    float value = content + along(inset, axis);
    if (input.sizing_mode == SizingMode::InherentSize)
      return model.clamp(value, axis);
    return std::max(value, along(model.padding_border(), axis));
  };
  Size<float> size{settle(known.width, measured.width, Axis::Horizontal),
                   settle(known.height, measured.height, Axis::Vertical)};
  // An aspect ratio transfers a content-based width to the height.
  if (!known.height && !known.width && model.aspect_ratio && *model.aspect_ratio > 0 &&
      input.sizing_mode == SizingMode::InherentSize)
    size.height = model.clamp(size.width / *model.aspect_ratio, Axis::Vertical);
  // An empty block in block flow lets its top and bottom margins meet
  // (CSS 2.1 §8.3.1).
  bool collapses_through = input.margin_collapse == MarginCollapse::Allowed && !box_style.clips_overflow() &&
                           size.height == 0 && model.padding_border().height == 0 &&
                           (!model.min_size.height || *model.min_size.height <= 0);
  return LayoutOutput{size, std::nullopt, {}, {}, collapses_through};
}

void hide_subtree(LayoutContext& cx, NodeIndex box) {
  cx.state.layout(box) = NodeLayout{};
  for (NodeIndex child : cx.tree.children(box))
    hide_subtree(cx, child);
}

// CSS Sizing 3 §5.2: an auto width offered definite space is fit-content:
// min(max-content, max(min-content, available)).
static std::optional<float> fit_content_width(LayoutContext& cx, NodeIndex box, const LayoutInput& input,
                                              const BoxModel& model) {
  if (input.known.width)
    return input.known.width;
  if (input.sizing_mode == SizingMode::InherentSize) {
    OptionalSize preferred = apply_aspect_ratio(model.clamped_preferred_size(), model.aspect_ratio);
    if (preferred.width)
      return std::nullopt;
    if (input.known.height && model.aspect_ratio)
      return std::nullopt;
  }
  std::optional<float> available = input.available.width.definite_amount();
  if (!available)
    return std::nullopt;
  LayoutInput probe = input;
  probe.run_mode = RunMode::ComputeSize;
  probe.margin_collapse = MarginCollapse::No;
  probe.available.width = AvailableSpace::min_content();
  float min_content = layout_inside(cx, box, probe).size.width;
  probe.available.width = AvailableSpace::max_content();
  float max_content = layout_inside(cx, box, probe).size.width;
  return std::min(max_content, std::max(min_content, *available));
}

// Brings equivalent requests to one form, so the cache recognises them:
// space along an axis whose size is known is that size; a containing-block
// size the box never reads is dropped; and min-content block space is
// max-content block space (block sizes do not depend on line breaking
// along the block axis, CSS Sizing 3 §5.1).
static LayoutInput normalized(const LayoutInput& input, ParentUse use) {
  LayoutInput result = input;
  if (result.known.width)
    result.available.width = AvailableSpace::definite(*result.known.width);
  if (result.known.height)
    result.available.height = AvailableSpace::definite(*result.known.height);
  if (result.available.height.is_min_content())
    result.available.height = AvailableSpace::max_content();
  if (!use.width)
    result.parent_size.width.reset();
  if (!use.height)
    result.parent_size.height.reset();
  return result;
}

LayoutOutput layout_inside(LayoutContext& cx, NodeIndex box, const LayoutInput& request) {
  const NodeStyle& box_style = cx.tree.style(box);
  if (box_style.is_hidden()) {
    if (request.run_mode == RunMode::PerformLayout)
      hide_subtree(cx, box);
    return {};
  }
  // A leaf whose size its parent has fixed has nothing left to lay out.
  if (request.run_mode == RunMode::PerformLayout && request.known.width && request.known.height &&
      request.margin_collapse == MarginCollapse::No && cx.tree.children(box).empty()) {
    Size<float> size{*request.known.width, *request.known.height};
    cx.state.layout(box).size = size;
    return LayoutOutput{size, std::nullopt, {}, {}, false};
  }
  const LayoutInput input = normalized(request, cx.tree.parent_use(box));
  const LayoutCache::Key key = LayoutCache::Key::pack(input);
  if (std::optional<LayoutOutput> cached = cx.state.find_cached(box, key)) {
    if (input.run_mode == RunMode::PerformLayout)
      cx.state.layout(box).size = cached->size;
    return *cached;
  }

  LayoutOutput output;
  if (cx.tree.children(box).empty()) {
    LeafFormattingContext leaf(cx);
    output = leaf.run(box, input);
  } else {
    LayoutInput resolved = input;
    BoxModel model = cx.tree.box_model(box, input.parent_size);
    if (auto width = fit_content_width(cx, box, input, model)) {
      resolved.known.width = model.clamp(*width, Axis::Horizontal);
      if (input.known.width)
        resolved.known.width = input.known.width;
    }
    switch (box_style.display) {
      case Display::Block: {
        BlockFormattingContext block(cx);
        output = block.run(box, resolved);
        break;
      }
      case Display::Flex: {
        FlexFormattingContext flex(cx);
        output = flex.run(box, resolved);
        break;
      }
      case Display::Grid: {
        GridFormattingContext grid(cx);
        output = grid.run(box, resolved);
        break;
      }
      case Display::None:
        std::unreachable();
    }
  }
  cx.state.store_cached(box, key, output);
  if (input.run_mode == RunMode::PerformLayout)
    cx.state.layout(box).size = output.size;
  return output;
}

void compute_root_layout(LayoutContext& cx, NodeIndex root, const AvailableSize& available) {
  cx.state.sync(cx.tree);
  const NodeStyle& root_style = cx.tree.style(root);
  OptionalSize parent_size{available.width.definite_amount(), available.height.definite_amount()};
  BoxModel model = cx.tree.box_model(root, parent_size);
  OptionalSize known = apply_aspect_ratio(model.clamped_preferred_size(), model.aspect_ratio);
  Edges<float> margin = model.margin_or_zero();
  // A block-level box fills the width it is offered (CSS 2.1 §10.3.3).
  if (!known.width && available.width.is_definite() && !root_style.is_absolute())
    known.width = model.clamp(*available.width.definite_amount() - margin.left - margin.right, Axis::Horizontal);
  LayoutInput input{RunMode::PerformLayout,
                    SizingMode::InherentSize,
                    MarginCollapse::No,
                    BaselineRequest::Ignore,
                    known,
                    parent_size,
                    AvailableSize{available.width.shrunk_by(margin.left + margin.right),
                                  available.height.shrunk_by(margin.top + margin.bottom)}};
  layout_inside(cx, root, input);
  cx.state.layout(root).location = Point<float>{margin.left, margin.top};
}

}  // namespace fendrel::layout
