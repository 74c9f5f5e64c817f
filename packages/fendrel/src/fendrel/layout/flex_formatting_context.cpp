// Flex layout, step by step as CSS Flexbox 1 §9 lists it.
#include "fendrel/layout/flex_formatting_context.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "fendrel/layout/content_distribution.h"
#include "fendrel/layout/layout_scratch.h"

namespace fendrel::layout {

static bool is_row(FlexDirection direction) {
  return direction == FlexDirection::Row || direction == FlexDirection::RowReverse;
}

static bool is_reverse(FlexDirection direction) {
  return direction == FlexDirection::RowReverse || direction == FlexDirection::ColumnReverse;
}

// https://www.w3.org/TR/css-flexbox-1/#layout-algorithm
LayoutOutput FlexFormattingContext::run(NodeIndex box, const LayoutInput& input) {
  ScratchPool<FlexScratch>::Lease scratch(m_cx.scratch.flex);
  m_scratch = scratch.get();
  const NodeStyle& box_style = style(box);
  const bool perform = input.run_mode == RunMode::PerformLayout;
  BoxModel model = m_cx.tree.box_model(box, input.parent_size);
  OptionalSize known = known_size(input, model);
  Size<float> inset = model.content_inset();

  m_main = is_row(box_style.flex_direction) ? Axis::Horizontal : Axis::Vertical;
  const Axis cross = other(m_main);
  m_reverse = is_reverse(box_style.flex_direction);
  m_wrap = box_style.flex_wrap != FlexWrap::NoWrap;
  m_wrap_reverse = box_style.flex_wrap == FlexWrap::WrapReverse;
  m_justify = box_style.justify_content.value_or(AlignContent::FlexStart);
  m_align_content = box_style.align_content.value_or(AlignContent::Stretch);
  m_align_items = box_style.align_items;
  m_inner = {known.width ? std::optional(std::max(0.0f, *known.width - inset.width)) : std::nullopt,
             known.height ? std::optional(std::max(0.0f, *known.height - inset.height)) : std::nullopt};
  // Gaps: width separates columns, height separates rows; percentages refer
  // to the content box along the same axis.
  Size<float> gap{box_style.gap.width.resolve_or_zero(m_inner.width),
                  box_style.gap.height.resolve_or_zero(m_inner.height)};
  m_main_gap = along(gap, m_main);
  m_cross_gap = along(gap, cross);

  auto& items = m_scratch->items;
  auto& lines = m_scratch->lines;
  std::optional<float> inner_main = along(m_inner, m_main);
  // A question about the size alone of one line of items that are plain
  // leaves of known cross size (as main_sizes_unneeded describes) needs only
  // the line's cross size: it is found from the children directly, and steps
  // 1 to 8 are skipped.
  if (input.run_mode == RunMode::ComputeSize && input.baseline != BaselineRequest::Want && !m_wrap && inner_main) {
    if (std::optional<float> largest = plain_line_cross_size(box)) {
      items.clear();
      lines.assign(1, FlexLine{});
      // 8. As calculate_cross_size_of_each_flex_line finds it for one line.
      if (std::optional<float> inner_cross = along(m_inner, cross)) {
        lines.front().cross_size = *inner_cross;
      } else {
        lines.front().cross_size =
            std::max(0.0f, model.clamp(*largest + along(inset, cross), cross) - along(inset, cross));
      }
      const float inner_cross = stretch_lines(input, model);
      return LayoutOutput{container_size(model, known, *inner_main, inner_cross), std::nullopt, {}, {}, false};
    }
  }

  // 1. Generate anonymous flex items (§9.1): every in-flow child.
  generate_flex_items(box);

  // 2. Determine the available main and cross space for the flex items
  //    (§9.2): the content box where definite, else the space offered less
  //    our border and padding.
  m_available_main =
      AvailableSpace::from(along(m_inner, m_main), along(input.available, m_main).shrunk_by(along(inset, m_main)));
  m_available_cross =
      AvailableSpace::from(along(m_inner, cross), along(input.available, cross).shrunk_by(along(inset, cross)));

  if (main_sizes_unneeded(input)) {
    // Steps 3 to 6 only find the items' main sizes, which this answer never
    // reads: one line holds every item.
    collect_flex_items_into_flex_lines(std::nullopt, false);
  } else {
    // 3. Determine the flex base size and hypothetical main size of each
    //    item.
    determine_flex_base_size_and_hypothetical_main_size();
    const bool min_content_run = !inner_main && m_available_main.is_min_content();

    // 5. Collect flex items into flex lines (§9.3). (Step 4 follows, since an
    //    indefinite main size is the longest line's.)
    std::optional<float> line_limit = inner_main;
    if (!line_limit && m_available_main.is_definite())
      line_limit = m_available_main.definite_amount();
    if (!line_limit && along(model.max_size, m_main))
      line_limit = std::max(0.0f, *along(model.max_size, m_main) - along(inset, m_main));
    collect_flex_items_into_flex_lines(m_wrap ? line_limit : std::nullopt, m_wrap && min_content_run);

    // 4. Determine the main size of the flex container (§9.2 step 4): fixed,
    //    or the content's, clamped by our min and max.
    if (!inner_main) {
      float longest = 0;
      for (const FlexLine& line : lines) {
        float sum = 0;
        for (std::size_t i = line.begin; i < line.end; ++i)
          sum += items[i].hypothetical_main + items[i].main_margins(m_main);
        sum += m_main_gap * static_cast<float>(line.end - line.begin > 0 ? line.end - line.begin - 1 : 0);
        longest = std::max(longest, sum);
      }
      float outer = longest + along(inset, m_main);
      if (input.sizing_mode == SizingMode::InherentSize)
        outer = model.clamp(outer, m_main);
      inner_main = std::max(0.0f, outer - along(inset, m_main));
    }

    // 6. Resolve the flexible lengths of all the flex items (§9.7).
    for (FlexLine& line : lines)
      resolve_flexible_lengths(line, *inner_main);
  }

  // 7. Determine the hypothetical cross size of each item (§9.4).
  determine_hypothetical_cross_sizes(input);

  // 8. Calculate the cross size of each flex line.
  calculate_cross_size_of_each_flex_line(along(m_inner, cross), model);

  // 9. Handle 'align-content: stretch': lines share the free cross space.
  const float inner_cross = stretch_lines(input, model);
  const Size<float> size = container_size(model, known, *inner_main, inner_cross);
  // A question about the size alone is answered: what follows only places
  // the items, which a baseline reads but the size does not.
  if (!perform && input.baseline != BaselineRequest::Want)
    return LayoutOutput{size, std::nullopt, {}, {}, false};

  // 10. Collapse 'visibility: collapse' items: not supported (never set).

  // 11. Determine the used cross size of each flex item: stretch.
  determine_used_cross_sizes();

  // 12. Distribute any remaining free space along the main axis.
  distribute_main_axis_space(*inner_main);

  // 13-14. Resolve cross-axis auto margins and align each item in its line.
  align_items_in_lines();

  // 15. Determine the flex container's used cross size (done above), and
  // 16. align all flex lines (align-content).
  align_flex_lines(inner_cross);

  LayoutOutput output;
  output.size = size;
  Point<float> content_origin{model.border.left + model.padding.left, model.border.top + model.padding.top};
  if (input.baseline == BaselineRequest::Want)
    output.first_baseline = first_baseline(content_origin);

  if (!perform)
    return output;

  // Lay every item out at its final size and place it.
  OptionalSize parent_size = m_inner;
  for (const FlexLine& line : lines) {
    for (std::size_t i = line.begin; i < line.end; ++i) {
      FlexItem& item = items[i];
      Size<float> item_size = size_from(m_main, item.target_main, item.cross);
      if (m_cx.tree.children(item.node).empty()) {
        // An item is never hidden, so a leaf given both sizes only takes
        // them: what laying it out would do, without building its input.
        m_cx.state.layout(item.node).size = item_size;
      } else {
        LayoutInput item_input{
            RunMode::PerformLayout,
            SizingMode::InherentSize,
            MarginCollapse::No,
            BaselineRequest::Ignore,
            OptionalSize{item_size.width, item_size.height},
            parent_size,
            AvailableSize{AvailableSpace::definite(item_size.width), AvailableSpace::definite(item_size.height)}};
        // A row item's height that only its content gave is not definite
        // (§9.8): percentage heights inside it behave as auto. Asked the
        // question that found its hypothetical cross size, it answers that
        // height again without being handed it.
        if (m_main == Axis::Horizontal && !item.preferred_cross && !item.stretched()) {
          item_input.known.height.reset();
          item_input.available.height = m_available_cross.shrunk_by(item.cross_margins(m_main));
        }
        layout_inside(m_cx, item.node, item_input);
      }
      float main_position = item.main_offset + start_edge(item.margin, m_main);
      float cross_position = line.cross_offset + item.cross_offset + start_edge(item.margin, cross);
      // Built whole rather than one coordinate at a time through memory,
      // which would stall the read of the point as one word.
      const float main_coordinate = along(content_origin, m_main) + main_position;
      const float cross_coordinate = along(content_origin, cross) + cross_position;
      const Point<float> location = m_main == Axis::Horizontal ? Point<float>{main_coordinate, cross_coordinate}
                                                                : Point<float>{cross_coordinate, main_coordinate};
      place_child(item.node, location, parent_size);
    }
  }
  // Children that are not items are positioned or hidden ones.
  if (items.size() != m_cx.tree.children(box).size())
    layout_absolute_children(box, size, model);
  return output;
}

float FlexFormattingContext::stretch_lines(const LayoutInput& input, const BoxModel& model) {
  auto& lines = m_scratch->lines;
  const Axis cross = other(m_main);
  const float cross_inset = along(model.content_inset(), cross);
  float lines_cross = 0;
  for (const FlexLine& line : lines)
    lines_cross += line.cross_size;
  lines_cross += m_cross_gap * static_cast<float>(lines.size() > 0 ? lines.size() - 1 : 0);
  std::optional<float> inner_cross = along(m_inner, cross);
  if (!inner_cross) {
    float outer = lines_cross + cross_inset;
    if (input.sizing_mode == SizingMode::InherentSize)
      outer = model.clamp(outer, cross);
    inner_cross = std::max(0.0f, outer - cross_inset);
  }
  if (m_wrap && m_align_content == AlignContent::Stretch && !lines.empty() && *inner_cross > lines_cross) {
    float extra = (*inner_cross - lines_cross) / static_cast<float>(lines.size());
    for (FlexLine& line : lines)
      line.cross_size += extra;
  }
  return *inner_cross;
}

Size<float> FlexFormattingContext::container_size(const BoxModel& model, const OptionalSize& known, float inner_main,
                                                  float inner_cross) const {
  const Size<float> inset = model.content_inset();
  Size<float> size = size_from(m_main, inner_main + along(inset, m_main), inner_cross + along(inset, other(m_main)));
  if (known.width)
    size.width = *known.width;
  if (known.height)
    size.height = *known.height;
  return size;
}

Point<float> FlexFormattingContext::static_position(NodeIndex child, Size<float> child_outer_size,
                                                    Point<float> content_origin, Size<float> content_size) {
  const Axis cross = other(m_main);
  float main_free = along(content_size, m_main) - along(child_outer_size, m_main);
  float cross_free = along(content_size, cross) - along(child_outer_size, cross);
  // A sole item of space-around or space-evenly is centred even when it
  // overflows: the safe fallback to start holds for in-flow items only.
  const bool spaced = m_justify == AlignContent::SpaceAround || m_justify == AlignContent::SpaceEvenly;
  const AlignContent justify = spaced ? AlignContent::Center : m_justify;
  float main_offset = distribute_free_space(justify, main_free, 1, m_reverse ? Flow::Reverse : Flow::Forward).leading;
  if (m_reverse)
    main_offset = main_free - main_offset;
  float cross_offset = 0;
  switch (style(child).align_self.value_or(m_align_items.value_or(AlignItems::Stretch))) {
    case AlignItems::Start:
      cross_offset = 0;
      break;
    case AlignItems::End:
      cross_offset = cross_free;
      break;
    case AlignItems::FlexStart:
    case AlignItems::Stretch:
    case AlignItems::Baseline:
      cross_offset = m_wrap_reverse ? cross_free : 0;
      break;
    case AlignItems::FlexEnd:
      cross_offset = m_wrap_reverse ? 0 : cross_free;
      break;
    case AlignItems::Center:
      cross_offset = cross_free / 2;
      break;
  }
  Point<float> position = content_origin;
  along(position, m_main) += main_offset;
  along(position, cross) += cross_offset;
  return position;
}

// §8.5 Flex Container Baselines: the first item on the first line that
// aligns by baseline, else the first item; synthesised from its border box
// when it has none.
std::optional<float> FlexFormattingContext::first_baseline(const Point<float>& content_origin) const {
  const auto& items = m_scratch->items;
  const auto& lines = m_scratch->lines;
  if (lines.empty() || lines.front().end == lines.front().begin)
    return std::nullopt;
  const FlexLine& first = lines.front();
  std::size_t chosen = first.begin;
  if (m_main == Axis::Horizontal)
    for (std::size_t i = first.begin; i < first.end; ++i)
      if (items[i].align == AlignItems::Baseline) {
        chosen = i;
        break;
      }
  const FlexItem& item = items[chosen];
  if (m_main == Axis::Horizontal)
    return content_origin.y + first.cross_offset + item.cross_offset + item.margin.top +
           item.first_baseline.value_or(item.cross);
  return content_origin.y + item.main_offset + item.margin.top + item.first_baseline.value_or(item.target_main);
}

// Children's records are apart in memory: each is asked for a few children
// ahead of its turn (the first few when the walk starts).
void FlexFormattingContext::prefetch_ahead(std::span<const NodeIndex> children, std::size_t i) const {
  constexpr std::size_t distance = 8;
  if (i == 0) {
    for (std::size_t first = 0; first < std::min(distance, children.size()); ++first)
      m_cx.tree.prefetch(children[first]);
  }
  if (i + distance < children.size())
    m_cx.tree.prefetch(children[i + distance]);
}

// §9.1: in-flow children become items, in order.
void FlexFormattingContext::generate_flex_items(NodeIndex box) {
  auto& items = m_scratch->items;
  const NodeStyle& box_style = style(box);
  const Axis main = m_main;
  const Axis cross = other(main);
  const AlignItems align_items = box_style.align_items.value_or(AlignItems::Stretch);
  std::size_t count = 0;
  const std::span<const NodeIndex> children = m_cx.tree.children(box);
  // Sized before any item points into it.
  auto& models = m_scratch->models;
  if (models.size() < children.size())
    models.resize(children.size());
  std::size_t resolved = 0;
  for (std::size_t i = 0; i < children.size(); ++i) {
    const NodeIndex child = children[i];
    prefetch_ahead(children, i);
    const NodeStyle& child_style = style(child);
    if (!child_style.is_in_flow())
      continue;
    // Records left by earlier runs are reused without clearing: the later
    // steps write every field before reading it, and a fresh record costs a
    // block clear per item.
    if (count == items.size())
      items.emplace_back();
    FlexItem& item = items[count++];
    item.node = child;
    // Most items resolve to the model kept with their node; the others are
    // resolved into this run's scratch.
    item.model = m_cx.tree.fixed_box_model(child);
    if (!item.model) {
      models[resolved] = BoxModel::resolve(child_style, m_inner);
      item.model = &models[resolved++];
    }
    // Read through a local: the stores into the item below could otherwise
    // be the model's fields as far as the compiler knows.
    const BoxModel& model = *item.model;
    item.margin = model.margin_or_zero();
    item.auto_main_start = !start_edge(model.margin, main);
    item.auto_main_end = !end_edge(model.margin, main);
    item.auto_cross_start = !start_edge(model.margin, cross);
    item.auto_cross_end = !end_edge(model.margin, cross);
    item.align = child_style.align_self.value_or(align_items);
    item.grow = child_style.flex_grow;
    item.shrink = child_style.flex_shrink;
    // Written into the item directly: an optional assembled on the stack
    // and copied as one word stalls on its two parts.
    const std::optional<float> size_cross =
        along(model.aspect_ratio ? apply_aspect_ratio(model.size, model.aspect_ratio) : model.size, cross);
    if (size_cross)
      item.preferred_cross = model.clamp(*size_cross, cross);
    else
      item.preferred_cross.reset();
  }
  items.resize(count);
}

bool FlexFormattingContext::main_sizes_unneeded(const LayoutInput& input) const {
  if (input.run_mode != RunMode::ComputeSize || input.baseline == BaselineRequest::Want || m_wrap ||
      !along(m_inner, m_main))
    return false;
  for (const FlexItem& item : m_scratch->items) {
    if (item.align == AlignItems::Baseline && m_main == Axis::Horizontal)
      return false;
    if (!m_cx.tree.children(item.node).empty() || m_cx.tree.context(item.node) ||
        (!item.preferred_cross && !cross_size_for_measuring(item)))
      return false;
  }
  return true;
}

std::optional<float> FlexFormattingContext::plain_line_cross_size(NodeIndex box) const {
  const Axis cross = other(m_main);
  const AlignItems align_items = m_align_items.value_or(AlignItems::Stretch);
  const std::optional<float> inner_cross = along(m_inner, cross);
  bool any_item = false;
  float largest = 0;
  // Kept out of the loop: a model made fresh for each child would be
  // cleared for each.
  BoxModel resolved;
  const std::span<const NodeIndex> children = m_cx.tree.children(box);
  for (std::size_t i = 0; i < children.size(); ++i) {
    const NodeIndex child = children[i];
    prefetch_ahead(children, i);
    const NodeStyle& child_style = style(child);
    if (!child_style.is_in_flow())
      continue;
    // The tests of main_sizes_unneeded, and the item's cross size as
    // generate_flex_items and cross_size_for_measuring find it.
    const AlignItems align = child_style.align_self.value_or(align_items);
    if ((align == AlignItems::Baseline && m_main == Axis::Horizontal) || !m_cx.tree.children(child).empty() ||
        m_cx.tree.context(child))
      return std::nullopt;
    const BoxModel* model = m_cx.tree.fixed_box_model(child);
    if (!model) {
      resolved = BoxModel::resolve(child_style, m_inner);
      model = &resolved;
    }
    // Auto margins count as zero.
    const std::optional<float>& margin_start = start_edge(model->margin, cross);
    const std::optional<float>& margin_end = end_edge(model->margin, cross);
    const float margins = margin_start.value_or(0.0f) + margin_end.value_or(0.0f);
    const std::optional<float> size_cross =
        along(model->aspect_ratio ? apply_aspect_ratio(model->size, model->aspect_ratio) : model->size, cross);
    float item_cross = 0;
    if (size_cross)
      item_cross = model->clamp(*size_cross, cross);
    else if (align == AlignItems::Stretch && inner_cross && margin_start && margin_end)
      item_cross = model->clamp(*inner_cross - margins, cross);
    else
      return std::nullopt;
    largest = std::max(largest, item_cross + margins);
    any_item = true;
  }
  if (!any_item)
    return std::nullopt;
  return largest;
}

// The cross size an item is measured at while its main size is found: its
// own, else stretched to a definite line, else none (fit-content in the
// space offered).
std::optional<float> FlexFormattingContext::cross_size_for_measuring(const FlexItem& item) const {
  if (item.preferred_cross)
    return item.preferred_cross;
  const Axis cross = other(m_main);
  if (!m_wrap && item.align == AlignItems::Stretch && along(m_inner, cross) && !item.auto_cross_start &&
      !item.auto_cross_end)
    return item.model->clamp(*along(m_inner, cross) - item.cross_margins(m_main), cross);
  return std::nullopt;
}

// A row item's inline size does not depend on its block size unless an
// aspect ratio ties them; leaving the cross size out keeps the base size
// probes equal from one run to the next, so the item's cache answers them.
std::optional<float> FlexFormattingContext::probe_known_cross(const FlexItem& item) {
  if (!(m_main == Axis::Vertical || item.model->aspect_ratio))
    return std::nullopt;
  if (std::optional<float> cross = cross_size_for_measuring(item))
    return cross;
  // A column item's content height depends on its width, which its own min
  // and max widths clamp: find that width first.
  const Axis cross = other(m_main);
  if (!along(item.model->min_size, cross) && !along(item.model->max_size, cross))
    return std::nullopt;
  LayoutInput probe;
  probe.run_mode = RunMode::ComputeSize;
  probe.parent_size = m_inner;
  along(probe.available, cross) = probe_available_cross(item);
  return along(layout_inside(m_cx, item.node, probe).size, cross);
}

AvailableSpace FlexFormattingContext::probe_available_cross(const FlexItem& item) const {
  if (m_main == Axis::Vertical || item.model->aspect_ratio)
    return m_available_cross.shrunk_by(item.cross_margins(m_main));
  return AvailableSpace::max_content();
}

// The item's content size for the given kind of main-axis space.
Size<float> FlexFormattingContext::content_size(const FlexItem& item, AvailableSpace main_space) {
  const Axis cross = other(m_main);
  LayoutInput probe;
  probe.run_mode = RunMode::ComputeSize;
  probe.sizing_mode = SizingMode::ContentSize;
  probe.parent_size = m_inner;
  along(probe.known, cross) = probe_known_cross(item);
  along(probe.available, m_main) = main_space;
  along(probe.available, cross) = probe_available_cross(item);
  return layout_inside(m_cx, item.node, probe).size;
}

// §9.2 step 3 and §4.5 (the automatic minimum size).
void FlexFormattingContext::determine_flex_base_size_and_hypothetical_main_size() {
  const Axis cross = other(m_main);
  const std::optional<float> inner_main = along(m_inner, m_main);
  const bool min_content_run = !inner_main && m_available_main.is_min_content();
  for (FlexItem& item : m_scratch->items) {
    const NodeStyle& item_style = style(item.node);
    const BoxModel& model = *item.model;
    const std::optional<float> preferred_main = along(model.size, m_main);
    // No border box is smaller than its padding and border.
    const float padding_border = along(model.padding_border(), m_main);

    // A. A definite flex basis is the base size (with box-sizing applied).
    std::optional<float> basis = item_style.flex_basis.resolve(inner_main);
    if (basis && item_style.box_sizing == BoxSizing::ContentBox)
      *basis += padding_border;
    // 'flex-basis: auto' uses the main size property.
    const bool basis_is_preferred = !basis && preferred_main;
    if (!basis)
      basis = preferred_main;
    // B. An aspect ratio with a definite cross size.
    if (!basis && model.aspect_ratio && *model.aspect_ratio > 0 && item.preferred_cross)
      basis = m_main == Axis::Horizontal ? *item.preferred_cross * *model.aspect_ratio
                                         : *item.preferred_cross / *model.aspect_ratio;
    // E. Otherwise the item's max-content size along the main axis.
    item.base_probe_cross.reset();
    item.base_probe_main.reset();
    if (basis) {
      item.base_size = *basis;
    } else {
      Size<float> content = content_size(item, AvailableSpace::max_content());
      item.base_size = along(content, m_main);
      item.base_probe_main = item.base_size;
      // The probe already answers the hypothetical cross size of an item
      // that ends at this size, when no cross constraint of its own applies.
      const bool unconstrained_cross = !item.preferred_cross && !along(model.min_size, cross) &&
                                       !along(model.max_size, cross) && !model.aspect_ratio;
      if (unconstrained_cross && !min_content_run)
        item.base_probe_cross = along(content, cross);
    }
    item.base_size = std::max(item.base_size, padding_border);

    // The automatic minimum size (§4.5): content-based unless the item clips
    // its overflow.
    item.max_main = along(model.max_size, m_main);
    item.min_main_pending = false;
    if (std::optional<float> min = along(model.min_size, m_main)) {
      item.min_main = *min;
    } else if (item_style.clips_overflow()) {
      item.min_main = 0;
    } else if ((!basis || basis_is_preferred) && !min_content_run) {
      // A content-based base size is never below the content-based minimum,
      // and a base size taken from the preferred size never below a minimum
      // that the preferred size caps: either is only needed once the line
      // shrinks the item.
      item.min_main = 0;
      item.min_main_pending = true;
    } else {
      item.min_main = automatic_minimum_size(item);
    }
    item.min_main = std::max(item.min_main, padding_border);

    item.hypothetical_main = css_clamp(item.base_size, item.min_main, item.max_main);
    // In a min-content run every item contributes its min-content size.
    if (min_content_run) {
      float contribution = preferred_main ? *preferred_main : min_content_main_size(item);
      item.hypothetical_main = css_clamp(contribution, item.min_main, item.max_main);
      item.base_size = item.hypothetical_main;
    }
    item.target_main = item.hypothetical_main;
  }
}

// §4.5: the content size suggestion (the min-content size, capped by the
// max size) or, when smaller, the specified size suggestion.
float FlexFormattingContext::automatic_minimum_size(const FlexItem& item) {
  float content = min_content_main_size(item);
  if (item.max_main)
    content = std::min(content, *item.max_main);
  if (std::optional<float> preferred = along(item.model->size, m_main))
    content = std::min(content, *preferred);
  return std::max(content, along(item.model->padding_border(), m_main));
}

float FlexFormattingContext::min_content_main_size(const FlexItem& item) {
  if (m_main == Axis::Vertical && item.base_probe_main)
    return *item.base_probe_main;
  // A leaf with nothing to measure and no aspect ratio to transfer a cross
  // size has no content: its content box is empty, whatever the probe would
  // be offered, so it is as small as its padding, border and scroll bars.
  if (!item.model->aspect_ratio && m_cx.tree.children(item.node).empty() && !m_cx.tree.context(item.node))
    return along(item.model->content_inset(), m_main);
  return content_main_size(item, AvailableSpace::min_content());
}

// §9.3: fill lines up to the limit; a min-content run puts every item on a
// line of its own.
void FlexFormattingContext::collect_flex_items_into_flex_lines(std::optional<float> line_limit,
                                                               bool min_content_lines) {
  auto& items = m_scratch->items;
  auto& lines = m_scratch->lines;
  lines.clear();
  if (items.empty())
    return;
  if (!m_wrap) {
    lines.push_back({0, items.size()});
    return;
  }
  std::size_t begin = 0;
  float used = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    float outer = items[i].hypothetical_main + items[i].main_margins(m_main);
    bool first_on_line = i == begin;
    float with_gap = first_on_line ? outer : used + m_main_gap + outer;
    if (!first_on_line && (min_content_lines || (line_limit && with_gap > *line_limit + 0.001f))) {
      lines.push_back({begin, i});
      begin = i;
      used = outer;
      continue;
    }
    used = with_gap;
  }
  lines.push_back({begin, items.size()});
}

// §9.7 Resolving Flexible Lengths.
void FlexFormattingContext::resolve_flexible_lengths(FlexLine& line, float inner_main) {
  auto& items = m_scratch->items;
  const float gaps = m_main_gap * static_cast<float>(line.end - line.begin - 1);

  // 1. Determine the used flex factor.
  float hypothetical_sum = gaps;
  for (std::size_t i = line.begin; i < line.end; ++i)
    hypothetical_sum += items[i].hypothetical_main + items[i].main_margins(m_main);
  const bool growing = hypothetical_sum < inner_main;

  // 2. Size inflexible items. A frozen item keeps its hypothetical size, so
  //    only the items left to shrink need their automatic minimum.
  bool any_flexible = false;
  for (std::size_t i = line.begin; i < line.end; ++i) {
    FlexItem& item = items[i];
    item.target_main = item.hypothetical_main;
    float factor = growing ? item.grow : item.shrink;
    item.frozen = factor == 0 || (growing && item.base_size > item.hypothetical_main) ||
                  (!growing && item.base_size < item.hypothetical_main);
    if (item.frozen)
      continue;
    any_flexible = true;
    if (!growing && item.min_main_pending) {
      item.min_main = automatic_minimum_size(item);
      item.min_main_pending = false;
    }
  }
  if (!any_flexible)
    return;

  // 3. Calculate initial free space.
  auto free_space = [&] {
    float used = gaps;
    for (std::size_t i = line.begin; i < line.end; ++i) {
      const FlexItem& item = items[i];
      used += (item.frozen ? item.target_main : item.base_size) + item.main_margins(m_main);
    }
    return inner_main - used;
  };
  const float initial_free = free_space();

  // 4. Loop.
  for (;;) {
    // a. Check for flexible items.
    bool any_unfrozen = false;
    float factor_sum = 0;
    for (std::size_t i = line.begin; i < line.end; ++i) {
      if (items[i].frozen)
        continue;
      any_unfrozen = true;
      factor_sum += growing ? items[i].grow : items[i].shrink;
    }
    if (!any_unfrozen)
      break;

    // b. Calculate the remaining free space.
    float remaining = free_space();
    if (factor_sum < 1) {
      float scaled = initial_free * factor_sum;
      if (std::abs(scaled) < std::abs(remaining))
        remaining = scaled;
    }

    // c. Distribute free space proportional to the flex factors.
    if (remaining != 0) {
      if (growing) {
        for (std::size_t i = line.begin; i < line.end; ++i) {
          FlexItem& item = items[i];
          if (!item.frozen)
            item.target_main = item.base_size + remaining * (item.grow / factor_sum);
        }
      } else {
        float scaled_sum = 0;
        for (std::size_t i = line.begin; i < line.end; ++i)
          if (!items[i].frozen)
            scaled_sum += items[i].shrink * (items[i].base_size - along(items[i].model->padding_border(), m_main));
        for (std::size_t i = line.begin; i < line.end; ++i) {
          FlexItem& item = items[i];
          if (item.frozen)
            continue;
          float inner_base = item.base_size - along(item.model->padding_border(), m_main);
          float ratio = scaled_sum > 0 ? item.shrink * inner_base / scaled_sum : 0;
          item.target_main = item.base_size - std::abs(remaining) * ratio;
        }
      }
    } else {
      for (std::size_t i = line.begin; i < line.end; ++i)
        if (!items[i].frozen)
          items[i].target_main = items[i].base_size;
    }

    // d. Fix min/max violations.
    float total_violation = 0;
    for (std::size_t i = line.begin; i < line.end; ++i) {
      FlexItem& item = items[i];
      if (item.frozen)
        continue;
      float clamped = std::max(0.0f, css_clamp(item.target_main, item.min_main, item.max_main));
      item.violation = clamped - item.target_main;
      item.target_main = clamped;
      total_violation += item.violation;
    }

    // e. Freeze over-flexed items.
    for (std::size_t i = line.begin; i < line.end; ++i) {
      FlexItem& item = items[i];
      if (item.frozen)
        continue;
      if (total_violation == 0 || (total_violation > 0 && item.violation > 0) ||
          (total_violation < 0 && item.violation < 0))
        item.frozen = true;
    }
  }
}

// §9.4 step 7: lay each item out with its used main size and the space
// offered along the cross axis.
void FlexFormattingContext::determine_hypothetical_cross_sizes(const LayoutInput& input) {
  const Axis cross = other(m_main);
  for (FlexItem& item : m_scratch->items) {
    // An item whose cross size is already known needs no layout to find it,
    // unless its baseline may be asked for.
    bool aligns_by_baseline = item.align == AlignItems::Baseline && m_main == Axis::Horizontal;
    bool wanted = aligns_by_baseline || (input.baseline == BaselineRequest::Want && &item == &m_scratch->items.front());
    item.first_baseline.reset();
    // Its own cross size comes first (as cross_size_for_measuring would
    // answer), read in place rather than copied as an optional.
    if (item.preferred_cross && !wanted) {
      item.hypothetical_cross = *item.preferred_cross;
      item.baseline = item.margin.top + *item.preferred_cross;
      continue;
    }
    std::optional<float> known_cross = cross_size_for_measuring(item);
    if (known_cross && !wanted) {
      item.hypothetical_cross = *known_cross;
      item.baseline = item.margin.top + *known_cross;
      continue;
    }
    const bool same_question = item.base_probe_cross && item.target_main == item.base_size &&
                               known_cross == probe_known_cross(item) &&
                               m_available_cross.shrunk_by(item.cross_margins(m_main)) == probe_available_cross(item);
    if (same_question && !wanted) {
      item.hypothetical_cross = *item.base_probe_cross;
      item.baseline = item.margin.top + (m_main == Axis::Horizontal ? item.hypothetical_cross : item.target_main);
      continue;
    }
    LayoutInput probe;
    probe.run_mode = RunMode::ComputeSize;
    probe.sizing_mode = SizingMode::InherentSize;
    probe.parent_size = m_inner;
    along(probe.known, m_main) = item.target_main;
    along(probe.known, cross) = known_cross;
    probe.baseline = wanted ? BaselineRequest::Want : BaselineRequest::Ignore;
    along(probe.available, m_main) = AvailableSpace::definite(item.target_main);
    along(probe.available, cross) = m_available_cross.shrunk_by(item.cross_margins(m_main));
    LayoutOutput out = layout_inside(m_cx, item.node, probe);
    item.hypothetical_cross = along(out.size, cross);
    // A box without a baseline takes its border box's bottom edge.
    item.first_baseline = out.first_baseline;
    item.baseline = item.margin.top + out.first_baseline.value_or(out.size.height);
  }
}

// §9.4 step 8.
void FlexFormattingContext::calculate_cross_size_of_each_flex_line(std::optional<float> inner_cross,
                                                                   const BoxModel& model) {
  auto& items = m_scratch->items;
  auto& lines = m_scratch->lines;
  const Axis cross = other(m_main);
  // A single line fills a definite container.
  if (!m_wrap && inner_cross && !lines.empty()) {
    lines.front().cross_size = *inner_cross;
    lines.front().max_baseline = 0;
    for (std::size_t i = lines.front().begin; i < lines.front().end; ++i)
      if (items[i].align == AlignItems::Baseline && m_main == Axis::Horizontal)
        lines.front().max_baseline = std::max(lines.front().max_baseline, items[i].baseline);
    return;
  }
  for (FlexLine& line : lines) {
    float max_above = 0;
    float max_below = 0;
    float largest = 0;
    for (std::size_t i = line.begin; i < line.end; ++i) {
      const FlexItem& item = items[i];
      float outer = item.hypothetical_cross + item.cross_margins(m_main);
      if (item.align == AlignItems::Baseline && m_main == Axis::Horizontal && !item.auto_cross_start &&
          !item.auto_cross_end) {
        max_above = std::max(max_above, item.baseline);
        max_below = std::max(max_below, outer - item.baseline);
      } else {
        largest = std::max(largest, outer);
      }
    }
    line.max_baseline = max_above;
    line.cross_size = std::max(largest, max_above + max_below);
  }
  // A single line is clamped by the container's min and max cross sizes.
  if (!m_wrap && !lines.empty()) {
    float inset = along(model.content_inset(), cross);
    float outer = model.clamp(lines.front().cross_size + inset, cross);
    lines.front().cross_size = std::max(0.0f, outer - inset);
  }
}

// §9.4 step 11: 'align-self: stretch' fills the line.
void FlexFormattingContext::determine_used_cross_sizes() {
  auto& items = m_scratch->items;
  const Axis cross = other(m_main);
  for (const FlexLine& line : m_scratch->lines) {
    for (std::size_t i = line.begin; i < line.end; ++i) {
      FlexItem& item = items[i];
      item.cross = item.hypothetical_cross;
      if (item.stretched())
        item.cross = item.model->clamp(line.cross_size - item.cross_margins(m_main), cross);
    }
  }
}

// §9.5 step 12: main-axis auto margins, then justify-content.
void FlexFormattingContext::distribute_main_axis_space(float inner_main) {
  auto& items = m_scratch->items;
  for (const FlexLine& line : m_scratch->lines) {
    const std::size_t count = line.end - line.begin;
    float used = m_main_gap * static_cast<float>(count - 1);
    std::size_t auto_margins = 0;
    for (std::size_t i = line.begin; i < line.end; ++i) {
      used += items[i].target_main + items[i].main_margins(m_main);
      auto_margins += (items[i].auto_main_start ? 1 : 0) + (items[i].auto_main_end ? 1 : 0);
    }
    float free = inner_main - used;
    float leading = 0;
    float between = 0;
    if (free > 0 && auto_margins > 0) {
      float share = free / static_cast<float>(auto_margins);
      for (std::size_t i = line.begin; i < line.end; ++i) {
        FlexItem& item = items[i];
        if (item.auto_main_start)
          start_edge(item.margin, m_main) = share;
        if (item.auto_main_end)
          end_edge(item.margin, m_main) = share;
      }
    } else {
      Distribution distribution =
          distribute_free_space(m_justify, free, count, m_reverse ? Flow::Reverse : Flow::Forward);
      leading = distribution.leading;
      between = distribution.between;
    }
    // Items go along the flow direction; reverse directions mirror them.
    float position = leading;
    for (std::size_t k = 0; k < count; ++k) {
      FlexItem& item = items[line.begin + k];
      float outer = item.target_main + item.main_margins(m_main);
      item.main_offset = m_reverse ? inner_main - position - outer : position;
      position += outer + m_main_gap + between;
    }
  }
}

// §9.6 steps 13 and 14: cross-axis auto margins and align-self.
void FlexFormattingContext::align_items_in_lines() {
  auto& items = m_scratch->items;
  for (const FlexLine& line : m_scratch->lines) {
    for (std::size_t i = line.begin; i < line.end; ++i) {
      FlexItem& item = items[i];
      const Axis cross = other(m_main);
      float outer = item.cross + item.cross_margins(m_main);
      float free = line.cross_size - outer;
      if (item.auto_cross_start || item.auto_cross_end) {
        float share =
            std::max(0.0f, free) / static_cast<float>((item.auto_cross_start ? 1 : 0) + (item.auto_cross_end ? 1 : 0));
        if (item.auto_cross_start)
          start_edge(item.margin, cross) = share;
        if (item.auto_cross_end)
          end_edge(item.margin, cross) = share;
        item.cross_offset = 0;
        continue;
      }
      // wrap-reverse swaps cross-start and cross-end.
      switch (item.align) {
        case AlignItems::FlexStart:
        case AlignItems::Stretch:
          item.cross_offset = m_wrap_reverse ? free : 0;
          break;
        case AlignItems::FlexEnd:
          item.cross_offset = m_wrap_reverse ? 0 : free;
          break;
        case AlignItems::Start:
          item.cross_offset = 0;
          break;
        case AlignItems::End:
          item.cross_offset = free;
          break;
        case AlignItems::Center:
          item.cross_offset = free / 2;
          break;
        case AlignItems::Baseline:
          if (m_main == Axis::Horizontal)
            item.cross_offset = line.max_baseline - item.baseline;
          else
            item.cross_offset = m_wrap_reverse ? free : 0;
          break;
      }
    }
  }
}

// §9.6 step 16: align-content places the lines (a single line already fills
// the container).
void FlexFormattingContext::align_flex_lines(float inner_cross) {
  auto& lines = m_scratch->lines;
  if (lines.empty())
    return;
  float used = m_cross_gap * static_cast<float>(lines.size() - 1);
  for (const FlexLine& line : lines)
    used += line.cross_size;
  float free = inner_cross - used;
  float leading = 0;
  float between = 0;
  if (m_wrap) {
    Distribution distribution =
        distribute_free_space(m_align_content, free, lines.size(), m_wrap_reverse ? Flow::Reverse : Flow::Forward);
    leading = distribution.leading;
    between = distribution.between;
  }
  float position = leading;
  for (FlexLine& line : lines) {
    line.cross_offset = m_wrap_reverse ? inner_cross - position - line.cross_size : position;
    position += line.cross_size + m_cross_gap + between;
  }
}

}  // namespace fendrel::layout
