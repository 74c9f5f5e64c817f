// Grid layout: placement, the track sizing algorithm and alignment.
#include "fendrel/layout/grid_formatting_context.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>

#include "fendrel/layout/content_distribution.h"
#include "fendrel/layout/layout_scratch.h"

namespace fendrel::layout {

static constexpr float infinity = std::numeric_limits<float>::infinity();

// A placement resolved to track indices counted from the explicit grid's
// first track (negative before it); `start` is absent when the position is
// left to auto-placement.
struct ResolvedRange {
  std::optional<std::int32_t> start;
  std::int32_t span = 1;
};

// Lines and spans beyond this many tracks are clamped (CSS Grid 1 §8.3 lets
// an engine do so), which keeps the placement matrix of an absurd style small.
static constexpr std::int32_t k_max_tracks = 10000;

// CSS Grid 1 §8.3: lines count from 1; negative lines count back from the
// end of the explicit grid. A line outside the explicit grid, on either
// side, names an implicit track there.
static std::int32_t line_to_index(std::int32_t line, std::int32_t explicit_count) {
  line = std::clamp(line, -k_max_tracks, k_max_tracks);
  if (line > 0)
    return line - 1;
  return explicit_count + 1 + line;
}

// CSS Grid 1 §8.3.1: grid placement conflict handling.
static ResolvedRange resolve_range(const GridLine& line, std::int32_t explicit_count) {
  using Kind = GridPlacement::Kind;
  const GridPlacement& start = line.start;
  const GridPlacement& end = line.end;
  auto span_of = [](const GridPlacement& placement) { return std::clamp(placement.value, 1, k_max_tracks); };
  ResolvedRange range;
  if (start.kind == Kind::Line && end.kind == Kind::Line && start.value != 0 && end.value != 0) {
    std::int32_t a = line_to_index(start.value, explicit_count);
    std::int32_t b = line_to_index(end.value, explicit_count);
    if (b < a)
      std::swap(a, b);
    if (a == b)
      b = a + 1;
    range.start = a;
    range.span = b - a;
    return range;
  }
  if (start.kind == Kind::Line && start.value != 0) {
    range.start = line_to_index(start.value, explicit_count);
    range.span = end.kind == Kind::Span ? span_of(end) : 1;
    return range;
  }
  if (end.kind == Kind::Line && end.value != 0) {
    const std::int32_t span = start.kind == Kind::Span ? span_of(start) : 1;
    range.start = line_to_index(end.value, explicit_count) - span;
    range.span = span;
    return range;
  }
  if (start.kind == Kind::Span)
    range.span = span_of(start);
  else if (end.kind == Kind::Span)
    range.span = span_of(end);
  return range;
}

// https://www.w3.org/TR/css-grid-1/#layout-algorithm
LayoutOutput GridFormattingContext::run(NodeIndex box, const LayoutInput& input) {
  ScratchPool<GridScratch>::Lease scratch(m_cx.scratch.grid);
  m_scratch = scratch.get();
  const NodeStyle& box_style = style(box);
  const bool perform = input.run_mode == RunMode::PerformLayout;
  BoxModel model = m_cx.tree.box_model(box, input.parent_size);
  OptionalSize known = known_size(input, model);
  Size<float> inset = model.content_inset();
  m_inner = {known.width ? std::optional(std::max(0.0f, *known.width - inset.width)) : std::nullopt,
             known.height ? std::optional(std::max(0.0f, *known.height - inset.height)) : std::nullopt};
  m_gap = {box_style.gap.width.resolve_or_zero(m_inner.width), box_style.gap.height.resolve_or_zero(m_inner.height)};

  // 1. Place the items (§8.5), which also fixes the implicit grid's extent.
  place_grid_items(box);

  // 2. Size the columns, then the rows (§11.3).
  initialize_tracks(m_scratch->columns, box_style.grid_template_columns, m_column_count, m_column_offset,
                    m_inner.width);
  initialize_tracks(m_scratch->rows, box_style.grid_template_rows, m_row_count, m_row_offset, m_inner.height);
  run_track_sizing(Axis::Horizontal, m_inner.width, input.available.width.shrunk_by(inset.width), m_gap.width,
                   box_style.justify_content);
  for (GridItem& item : m_scratch->items) {
    item.min_content.reset();
    item.max_content.reset();
  }
  run_track_sizing(Axis::Vertical, m_inner.height, input.available.height.shrunk_by(inset.height), m_gap.height,
                   box_style.align_content);

  auto total = [](const std::vector<GridTrack>& tracks, float gap) {
    float sum = 0;
    for (const GridTrack& track : tracks)
      sum += track.base;
    if (!tracks.empty())
      sum += gap * static_cast<float>(tracks.size() - 1);
    return sum;
  };
  Size<float> size;
  size.width = known.width ? *known.width : total(m_scratch->columns, m_gap.width) + inset.width;
  size.height = known.height ? *known.height : total(m_scratch->rows, m_gap.height) + inset.height;
  if (input.sizing_mode == SizingMode::InherentSize) {
    if (!known.width)
      size.width = model.clamp(size.width, Axis::Horizontal);
    if (!known.height)
      size.height = model.clamp(size.height, Axis::Vertical);
  }

  LayoutOutput output;
  output.size = size;
  if (!perform)
    return output;

  // 3. Align the tracks in the content box (justify-content for columns,
  //    align-content for rows; §10.5).
  m_inner = {std::max(0.0f, size.width - inset.width), std::max(0.0f, size.height - inset.height)};
  align_tracks(Axis::Horizontal, *m_inner.width, m_gap.width, box_style.justify_content);
  align_tracks(Axis::Vertical, *m_inner.height, m_gap.height, box_style.align_content);

  // 4. Lay every item out in its grid area and align it there (§10.3, §10.4).
  Point<float> content_origin{model.border.left + model.padding.left, model.border.top + model.padding.top};
  for (GridItem& item : m_scratch->items) {
    const auto& columns = m_scratch->columns;
    const auto& rows = m_scratch->rows;
    float area_x = columns[item.column_start].offset;
    float area_width = columns[item.column_end - 1].offset + columns[item.column_end - 1].base - area_x;
    float area_y = rows[item.row_start].offset;
    float area_height = rows[item.row_end - 1].offset + rows[item.row_end - 1].base - area_y;
    OptionalSize area{area_width, area_height};
    item.model = m_cx.tree.box_model(item.node, area);
    item.margin = item.model.margin_or_zero();
    OptionalSize item_known = apply_aspect_ratio(item.model.clamped_preferred_size(), item.model.aspect_ratio);
    if (!item_known.width && item.justify_self == AlignItems::Stretch && item.model.margin.left &&
        item.model.margin.right)
      item_known.width = item.model.clamp(area_width - item.margin.left - item.margin.right, Axis::Horizontal);
    if (!item_known.height && item.align_self == AlignItems::Stretch && item.model.margin.top &&
        item.model.margin.bottom)
      item_known.height = item.model.clamp(area_height - item.margin.top - item.margin.bottom, Axis::Vertical);
    LayoutInput item_input{RunMode::PerformLayout,
                           SizingMode::InherentSize,
                           MarginCollapse::No,
                           BaselineRequest::Ignore,
                           item_known,
                           area,
                           AvailableSize{AvailableSpace::definite(area_width - item.margin.left - item.margin.right),
                                         AvailableSpace::definite(area_height - item.margin.top - item.margin.bottom)}};
    LayoutOutput out = layout_inside(m_cx, item.node, item_input);
    auto align = [](AlignItems mode, float free) {
      switch (mode) {
        case AlignItems::Start:
        case AlignItems::FlexStart:
        case AlignItems::Stretch:
        case AlignItems::Baseline:
          return 0.0f;
        case AlignItems::End:
        case AlignItems::FlexEnd:
          return free;
        case AlignItems::Center:
          return free / 2;
      }
      std::unreachable();
    };
    float free_x = area_width - out.size.width - item.margin.left - item.margin.right;
    float free_y = area_height - out.size.height - item.margin.top - item.margin.bottom;
    // Auto margins take the free space before self-alignment does (§10.2).
    float margin_left = item.margin.left;
    float margin_top = item.margin.top;
    if (!item.model.margin.left && !item.model.margin.right)
      margin_left = std::max(0.0f, free_x) / 2;
    else if (!item.model.margin.left)
      margin_left = std::max(0.0f, free_x);
    else if (item.model.margin.right)
      margin_left += align(item.justify_self, free_x);
    if (!item.model.margin.top && !item.model.margin.bottom)
      margin_top = std::max(0.0f, free_y) / 2;
    else if (!item.model.margin.top)
      margin_top = std::max(0.0f, free_y);
    else if (item.model.margin.bottom)
      margin_top += align(item.align_self, free_y);
    place_child(item.node, {content_origin.x + area_x + margin_left, content_origin.y + area_y + margin_top}, area);
  }
  layout_absolute_children(box, size, model);
  return output;
}

// §8.5 Grid Item Placement Algorithm, for 'grid-auto-flow: row' (sparse).
// Tracks are numbered from the implicit grid's first one: lines before the
// explicit grid add implicit tracks there, and shift the explicit ones on.
void GridFormattingContext::place_grid_items(NodeIndex box) {
  auto& items = m_scratch->items;
  auto& occupied = m_scratch->occupied;
  items.clear();
  const NodeStyle& box_style = style(box);
  const auto explicit_columns = static_cast<std::int32_t>(box_style.grid_template_columns.size());
  const auto explicit_rows = static_cast<std::int32_t>(box_style.grid_template_rows.size());

  // Resolve every item's ranges first: the earliest definite lines fix how
  // many implicit tracks come before the explicit grid.
  std::int32_t leading_columns = 0;
  std::int32_t leading_rows = 0;
  for (NodeIndex child : m_cx.tree.children(box)) {
    const NodeStyle& child_style = style(child);
    if (!child_style.is_in_flow())
      continue;
    GridItem& item = items.emplace_back();
    item.node = child;
    item.model = m_cx.tree.box_model(child, m_inner);
    item.margin = item.model.margin_or_zero();
    item.align_self = child_style.align_self.value_or(box_style.align_items.value_or(AlignItems::Stretch));
    item.justify_self = AlignItems::Stretch;
    ResolvedRange column = resolve_range(child_style.grid_column, explicit_columns);
    ResolvedRange row = resolve_range(child_style.grid_row, explicit_rows);
    // Pending items keep their span in the end field; an absent start is
    // recorded as the lowest index, and only definite starts are shifted.
    item.column_start = column.start.value_or(std::numeric_limits<std::int32_t>::min());
    item.column_end = column.span;
    item.row_start = row.start.value_or(std::numeric_limits<std::int32_t>::min());
    item.row_end = row.span;
    if (column.start)
      leading_columns = std::max(leading_columns, -*column.start);
    if (row.start)
      leading_rows = std::max(leading_rows, -*row.start);
  }
  constexpr std::int32_t unplaced = -1;
  // §8.5 step 3, first half: the explicit columns, the definite ones and
  // the widest auto span.
  std::int32_t columns = leading_columns + explicit_columns;
  for (GridItem& item : items) {
    if (item.column_start == std::numeric_limits<std::int32_t>::min()) {
      item.column_start = unplaced;
      columns = std::max(columns, item.column_end);
    } else {
      item.column_start += leading_columns;
      columns = std::max(columns, item.column_start + item.column_end);
    }
    if (item.row_start == std::numeric_limits<std::int32_t>::min())
      item.row_start = unplaced;
    else
      item.row_start += leading_rows;
  }
  columns = std::max<std::int32_t>(columns, 1);
  m_column_offset = leading_columns;
  m_row_offset = leading_rows;
  m_row_count = leading_rows + explicit_rows;
  occupied.clear();
  std::int32_t rows_held = 0;

  // The matrix is row-major and `columns` wide; items locked to a row may
  // widen it, which lays the rows out anew.
  auto widen = [&](std::int32_t wanted) {
    if (wanted <= columns)
      return;
    std::vector<std::uint8_t> wider(static_cast<std::size_t>(rows_held) * static_cast<std::size_t>(wanted), 0);
    for (std::int32_t r = 0; r < rows_held; ++r)
      std::copy_n(occupied.begin() + static_cast<std::ptrdiff_t>(r) * columns, columns,
                  wider.begin() + static_cast<std::ptrdiff_t>(r) * wanted);
    occupied = std::move(wider);
    columns = wanted;
  };
  auto ensure_rows = [&](std::int32_t rows) {
    if (rows_held < rows) {
      occupied.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns), 0);
      rows_held = rows;
    }
    m_row_count = std::max(m_row_count, rows);
  };
  auto is_free = [&](std::int32_t row, std::int32_t row_span, std::int32_t column, std::int32_t column_span) {
    if (column + column_span > columns)
      return false;
    ensure_rows(row + row_span);
    for (std::int32_t r = row; r < row + row_span; ++r)
      for (std::int32_t c = column; c < column + column_span; ++c)
        if (occupied[static_cast<std::size_t>(r * columns + c)])
          return false;
    return true;
  };
  auto occupy = [&](GridItem& item, std::int32_t row, std::int32_t row_span, std::int32_t column,
                    std::int32_t column_span) {
    widen(column + column_span);
    ensure_rows(row + row_span);
    for (std::int32_t r = row; r < row + row_span; ++r)
      for (std::int32_t c = column; c < column + column_span; ++c)
        occupied[static_cast<std::size_t>(r * columns + c)] = 1;
    item.row_start = row;
    item.row_end = row + row_span;
    item.column_start = column;
    item.column_end = column + column_span;
  };

  // 1. Items with a definite position on both axes.
  for (GridItem& item : items)
    if (item.row_start >= 0 && item.column_start >= 0)
      occupy(item, item.row_start, item.row_end, item.column_start, item.column_end);

  // 2. Items locked to a row: the earliest column where the item overlaps
  //    nothing, past the items this step placed in that row before; past the
  //    last column the implicit grid grows sideways.
  std::unordered_map<std::int32_t, std::int32_t> row_cursors;
  for (GridItem& item : items) {
    if (!(item.row_start >= 0 && item.column_start == unplaced))
      continue;
    const std::int32_t span = item.column_end;
    std::int32_t& cursor = row_cursors[item.row_start];
    std::int32_t column = cursor;
    for (;; ++column) {
      widen(column + span);
      if (is_free(item.row_start, item.row_end, column, span))
        break;
    }
    occupy(item, item.row_start, item.row_end, column, span);
    cursor = column + span;
  }

  // 4. Auto-place the rest with a cursor that only moves forward.
  std::int32_t cursor_row = 0;
  std::int32_t cursor_column = 0;
  for (GridItem& item : items) {
    // Placed items have an end beyond their start; pending ones keep their
    // span in the end field and −1 as start.
    if (item.row_start >= 0)
      continue;
    std::int32_t row_span = item.row_end;
    if (item.column_start >= 0) {
      std::int32_t column = item.column_start;
      std::int32_t column_span = item.column_end;
      if (column < cursor_column)
        ++cursor_row;
      while (!is_free(cursor_row, row_span, column, column_span))
        ++cursor_row;
      cursor_column = column;
      occupy(item, cursor_row, row_span, column, column_span);
      continue;
    }
    std::int32_t column_span = std::min(item.column_end, columns);
    for (;;) {
      while (cursor_column + column_span <= columns && !is_free(cursor_row, row_span, cursor_column, column_span))
        ++cursor_column;
      if (cursor_column + column_span <= columns)
        break;
      ++cursor_row;
      cursor_column = 0;
    }
    occupy(item, cursor_row, row_span, cursor_column, column_span);
    cursor_column += column_span;
  }
  m_column_count = columns;
  if (items.empty() && explicit_columns == 0)
    m_column_count = 0;
}

// §11.4 Initialize Track Sizes. Tracks before and past the template, from
// `first_explicit` on, are implicit auto tracks ('grid-auto-rows/columns:
// auto').
void GridFormattingContext::initialize_tracks(std::vector<GridTrack>& tracks,
                                              const std::vector<TrackSizing>& explicit_tracks, std::int32_t count,
                                              std::int32_t first_explicit, std::optional<float> inner) {
  tracks.clear();
  const auto explicit_count = static_cast<std::int32_t>(explicit_tracks.size());
  for (std::int32_t i = 0; i < count; ++i) {
    GridTrack track;
    const std::int32_t at = i - first_explicit;
    track.sizing = at >= 0 && at < explicit_count ? explicit_tracks[static_cast<std::size_t>(at)]
                                                  : TrackSizing::automatic();
    // A percentage of an indefinite size behaves as auto.
    if (track.sizing.min.kind == MinTrackSizing::Kind::Fixed && !track.sizing.min.fixed.resolve(inner))
      track.sizing.min.kind = MinTrackSizing::Kind::Auto;
    if (track.sizing.max.kind == MaxTrackSizing::Kind::Fixed && !track.sizing.max.fixed.resolve(inner))
      track.sizing.max.kind = MaxTrackSizing::Kind::Auto;
    track.base = track.sizing.min.kind == MinTrackSizing::Kind::Fixed ? *track.sizing.min.fixed.resolve(inner) : 0;
    track.limit =
        track.sizing.max.kind == MaxTrackSizing::Kind::Fixed ? *track.sizing.max.fixed.resolve(inner) : infinity;
    track.limit = std::max(track.limit, track.base);
    tracks.push_back(track);
  }
}

// An item's outer size contribution along `axis`. Rows are measured with the
// width of the columns the item spans.
float GridFormattingContext::item_contribution(GridItem& item, Axis axis, bool max_content) {
  std::optional<float>& cached = max_content ? item.max_content : item.min_content;
  if (cached)
    return *cached;
  LayoutInput probe;
  probe.run_mode = RunMode::ComputeSize;
  probe.sizing_mode = SizingMode::InherentSize;
  probe.parent_size = m_inner;
  if (axis == Axis::Horizontal) {
    probe.available = {max_content ? AvailableSpace::max_content() : AvailableSpace::min_content(),
                       AvailableSpace::max_content()};
  } else {
    const auto& columns = m_scratch->columns;
    float area = columns[static_cast<std::size_t>(item.column_end - 1)].base - 0;
    float start = 0;
    for (std::int32_t c = 0; c < item.column_start; ++c)
      start += columns[static_cast<std::size_t>(c)].base + m_gap.width;
    float end = start;
    for (std::int32_t c = item.column_start; c < item.column_end; ++c)
      end += columns[static_cast<std::size_t>(c)].base + (c + 1 < item.column_end ? m_gap.width : 0);
    area = end - start;
    float width = area - item.margin.left - item.margin.right;
    OptionalSize preferred = item.model.clamped_preferred_size();
    if (!preferred.width && item.justify_self == AlignItems::Stretch)
      probe.known.width = item.model.clamp(width, Axis::Horizontal);
    probe.parent_size.width = area;
    probe.available = {AvailableSpace::definite(std::max(0.0f, width)),
                       max_content ? AvailableSpace::max_content() : AvailableSpace::min_content()};
  }
  float size = along(layout_inside(m_cx, item.node, probe).size, axis);
  cached = size + edges_sum(item.margin, axis);
  return *cached;
}

// §11.3 Grid Sizing Algorithm for one axis: §11.5 intrinsic sizes, §11.6
// maximize, §11.7 expand flexible tracks, §11.8 stretch auto tracks.
void GridFormattingContext::run_track_sizing(Axis axis, std::optional<float> inner, AvailableSpace available, float gap,
                                             std::optional<AlignContent> content_alignment) {
  std::vector<GridTrack>& tracks = axis == Axis::Horizontal ? m_scratch->columns : m_scratch->rows;
  if (tracks.empty())
    return;
  auto range_of = [axis](const GridItem& item) {
    return axis == Axis::Horizontal ? std::pair{item.column_start, item.column_end}
                                    : std::pair{item.row_start, item.row_end};
  };
  auto is_flexible = [](const GridTrack& track) { return track.sizing.max.kind == MaxTrackSizing::Kind::Fraction; };
  const bool min_content_run = !inner && available.is_min_content();

  // §11.5 step 2-3: items spanning a single track.
  for (GridItem& item : m_scratch->items) {
    auto [start, end] = range_of(item);
    if (end - start != 1)
      continue;
    GridTrack& track = tracks[static_cast<std::size_t>(start)];
    bool clips = style(item.node).clips_overflow();
    switch (track.sizing.min.kind) {
      case MinTrackSizing::Kind::Fixed:
        break;
      case MinTrackSizing::Kind::MinContent:
        track.base = std::max(track.base, item_contribution(item, axis, false));
        break;
      case MinTrackSizing::Kind::MaxContent:
        track.base = std::max(track.base, item_contribution(item, axis, true));
        break;
      case MinTrackSizing::Kind::Auto: {
        // The minimum contribution: its specified minimum, else its
        // content-based minimum (§6.6); none when it clips its overflow.
        std::optional<float> min = along(item.model.min_size, axis);
        std::optional<float> preferred = along(item.model.size, axis);
        // Under a max-content constraint an auto minimum takes the
        // max-content contribution (§11.5 step 2, 'auto' minimums).
        float minimum = 0;
        if (min)
          minimum = *min + edges_sum(item.margin, axis);
        else if (preferred)
          minimum = *preferred + edges_sum(item.margin, axis);
        else if (!clips)
          minimum = item_contribution(item, axis, !inner && available.is_max_content() && !is_flexible(track));
        track.base = std::max(track.base, minimum);
        break;
      }
    }
    switch (track.sizing.max.kind) {
      case MaxTrackSizing::Kind::Fixed:
      case MaxTrackSizing::Kind::Fraction:
        break;
      case MaxTrackSizing::Kind::MinContent:
        track.limit = track.limit == infinity ? item_contribution(item, axis, false)
                                              : std::max(track.limit, item_contribution(item, axis, false));
        break;
      case MaxTrackSizing::Kind::MaxContent:
      case MaxTrackSizing::Kind::Auto:
        track.limit = track.limit == infinity ? item_contribution(item, axis, true)
                                              : std::max(track.limit, item_contribution(item, axis, true));
        break;
    }
  }
  // §11.5 step 4: items spanning several tracks, fewest spans first. Their
  // minimum contribution grows the base sizes of the intrinsic-minimum
  // tracks they cross (§11.5.1: equal shares, each track frozen at its growth
  // limit, the rest to tracks without a finite limit); their max-content
  // contribution grows the limits of intrinsic-maximum tracks.
  std::int32_t widest_span = 1;
  for (const GridItem& item : m_scratch->items) {
    auto [start, end] = range_of(item);
    widest_span = std::max(widest_span, end - start);
  }
  for (std::int32_t span = 2; span <= widest_span; ++span) {
    for (GridItem& item : m_scratch->items) {
      auto [start, end] = range_of(item);
      if (end - start != span)
        continue;
      bool crosses_flexible = false;
      for (std::int32_t t = start; t < end; ++t)
        crosses_flexible |= is_flexible(tracks[static_cast<std::size_t>(t)]);
      auto affected_min = [&](const GridTrack& track) {
        return track.sizing.min.kind != MinTrackSizing::Kind::Fixed && (!crosses_flexible || is_flexible(track));
      };
      // a. Intrinsic minimums.
      float spanned = gap * static_cast<float>(span - 1);
      float base_sum = spanned;
      for (std::int32_t t = start; t < end; ++t)
        base_sum += tracks[static_cast<std::size_t>(t)].base;
      bool clips = style(item.node).clips_overflow();
      float wanted = clips ? 0.0f : item_contribution(item, axis, false);
      float extra = wanted - base_sum;
      if (crosses_flexible && extra > 0) {
        // Flexible tracks share by their fractions: the smallest (per
        // fraction) grow first, until all reach one level per fraction.
        float level = 0;
        for (int round = 0; round <= span; ++round) {
          float fractions = 0;
          float bases = 0;
          for (std::int32_t t = start; t < end; ++t) {
            const GridTrack& track = tracks[static_cast<std::size_t>(t)];
            if (!affected_min(track))
              continue;
            float fraction = std::max(track.sizing.max.fraction, 0.0001f);
            if (round > 0 && track.base >= level * fraction)
              continue;
            fractions += fraction;
            bases += track.base;
          }
          if (fractions <= 0)
            break;
          float next = (extra + bases) / fractions;
          if (round > 0 && next == level)
            break;
          level = next;
        }
        for (std::int32_t t = start; t < end; ++t) {
          GridTrack& track = tracks[static_cast<std::size_t>(t)];
          if (affected_min(track))
            track.base = std::max(track.base, level * std::max(track.sizing.max.fraction, 0.0001f));
        }
        extra = 0;
      }
      while (extra > 0.0001f) {
        std::int32_t growable = 0;
        for (std::int32_t t = start; t < end; ++t) {
          const GridTrack& track = tracks[static_cast<std::size_t>(t)];
          if (affected_min(track) && (track.limit == infinity || is_flexible(track) || track.base < track.limit))
            ++growable;
        }
        bool beyond_limits = growable == 0;
        if (beyond_limits)
          for (std::int32_t t = start; t < end; ++t)
            if (affected_min(tracks[static_cast<std::size_t>(t)]))
              ++growable;
        if (growable == 0)
          break;
        float share = extra / static_cast<float>(growable);
        float given = 0;
        for (std::int32_t t = start; t < end; ++t) {
          GridTrack& track = tracks[static_cast<std::size_t>(t)];
          if (!affected_min(track))
            continue;
          bool limited = !beyond_limits && track.limit != infinity && !is_flexible(track);
          if (limited && track.base >= track.limit)
            continue;
          float grow = limited ? std::min(share, track.limit - track.base) : share;
          track.base += grow;
          given += grow;
        }
        extra -= given;
        if (given <= 0)
          break;
      }
      // b. Intrinsic maximums.
      if (crosses_flexible)
        continue;
      float limit_sum = spanned;
      std::int32_t intrinsic_max = 0;
      for (std::int32_t t = start; t < end; ++t) {
        const GridTrack& track = tracks[static_cast<std::size_t>(t)];
        limit_sum += track.limit == infinity ? track.base : track.limit;
        if (track.sizing.max.kind != MaxTrackSizing::Kind::Fixed)
          ++intrinsic_max;
      }
      float extra_limit = item_contribution(item, axis, true) - limit_sum;
      if (extra_limit <= 0 || intrinsic_max == 0)
        continue;
      float share = extra_limit / static_cast<float>(intrinsic_max);
      for (std::int32_t t = start; t < end; ++t) {
        GridTrack& track = tracks[static_cast<std::size_t>(t)];
        if (track.sizing.max.kind == MaxTrackSizing::Kind::Fixed)
          continue;
        track.limit = (track.limit == infinity ? track.base : track.limit) + share;
      }
    }
  }

  // §11.5 step 5: a track still without a finite limit takes its base size.
  for (GridTrack& track : tracks) {
    if (track.limit == infinity && !is_flexible(track))
      track.limit = track.base;
    if (!is_flexible(track))
      track.limit = std::max(track.limit, track.base);
  }

  float gaps = gap * static_cast<float>(tracks.size() - 1);
  auto used_space = [&] {
    float sum = gaps;
    for (const GridTrack& track : tracks)
      sum += track.base;
    return sum;
  };

  // §11.6 Maximize Tracks: definite free space is shared equally up to the
  // growth limits; an indefinite size (other than a min-content request)
  // lets every track reach its limit.
  if (inner) {
    float free = *inner - used_space();
    while (free > 0.0001f) {
      std::int32_t growable = 0;
      for (const GridTrack& track : tracks)
        if (!is_flexible(track) && track.base < track.limit)
          ++growable;
      if (growable == 0)
        break;
      float share = free / static_cast<float>(growable);
      float given = 0;
      for (GridTrack& track : tracks) {
        if (is_flexible(track) || track.base >= track.limit)
          continue;
        float grow = std::min(share, track.limit - track.base);
        track.base += grow;
        given += grow;
      }
      free -= given;
      if (given <= 0)
        break;
    }
  } else if (!min_content_run) {
    for (GridTrack& track : tracks)
      if (!is_flexible(track))
        track.base = std::max(track.base, track.limit);
  }

  // §11.7 Expand Flexible Tracks.
  float fraction_sum = 0;
  for (const GridTrack& track : tracks)
    if (is_flexible(track))
      fraction_sum += track.sizing.max.fraction;
  if (fraction_sum > 0 && !min_content_run) {
    float fr_size = 0;
    if (inner) {
      // §11.7.1 Find the Size of an fr: tracks whose base exceeds their share
      // are treated as inflexible until the share settles.
      std::vector<std::uint8_t>& inflexible = m_scratch->occupied;
      inflexible.assign(tracks.size(), 0);
      for (;;) {
        float leftover = *inner - gaps;
        float flex = 0;
        for (std::size_t t = 0; t < tracks.size(); ++t) {
          if (is_flexible(tracks[t]) && !inflexible[t])
            flex += tracks[t].sizing.max.fraction;
          else
            leftover -= tracks[t].base;
        }
        fr_size = leftover / std::max(1.0f, flex);
        if (flex < 1 && flex > 0)
          fr_size = leftover / flex * 1.0f;
        bool restart = false;
        for (std::size_t t = 0; t < tracks.size(); ++t) {
          if (is_flexible(tracks[t]) && !inflexible[t] && tracks[t].base > fr_size * tracks[t].sizing.max.fraction) {
            inflexible[t] = 1;
            restart = true;
          }
        }
        if (!restart)
          break;
      }
      fr_size = std::max(0.0f, fr_size);
    } else {
      // Indefinite: the largest of each flexible track's base per fraction
      // and each item's max-content contribution per fraction it crosses.
      for (const GridTrack& track : tracks)
        if (is_flexible(track))
          fr_size = std::max(fr_size, track.base / std::max(1.0f, track.sizing.max.fraction));
      for (GridItem& item : m_scratch->items) {
        auto [start, end] = range_of(item);
        float flex = 0;
        float fixed = gap * static_cast<float>(end - start - 1);
        for (std::int32_t t = start; t < end; ++t) {
          const GridTrack& track = tracks[static_cast<std::size_t>(t)];
          if (is_flexible(track))
            flex += track.sizing.max.fraction;
          else
            fixed += track.base;
        }
        if (flex > 0)
          fr_size = std::max(fr_size, (item_contribution(item, axis, true) - fixed) / std::max(1.0f, flex));
      }
    }
    for (GridTrack& track : tracks)
      if (is_flexible(track))
        track.base = std::max(track.base, fr_size * track.sizing.max.fraction);
  }

  // §11.8 Stretch 'auto' Tracks: with normal or stretch content alignment,
  // auto tracks share what remains of a definite size.
  if (inner && (!content_alignment || *content_alignment == AlignContent::Stretch)) {
    float free = *inner - used_space();
    std::int32_t auto_tracks = 0;
    for (const GridTrack& track : tracks)
      if (track.sizing.max.kind == MaxTrackSizing::Kind::Auto)
        ++auto_tracks;
    if (free > 0 && auto_tracks > 0)
      for (GridTrack& track : tracks)
        if (track.sizing.max.kind == MaxTrackSizing::Kind::Auto)
          track.base += free / static_cast<float>(auto_tracks);
  }
}

// §10.5 justify-content (columns) and align-content (rows): the tracks as a
// whole are placed in the content box. 'normal' behaves as stretch, which the
// track sizing already did for auto tracks, and otherwise as start.
void GridFormattingContext::align_tracks(Axis axis, float inner, float gap, std::optional<AlignContent> mode) {
  std::vector<GridTrack>& tracks = axis == Axis::Horizontal ? m_scratch->columns : m_scratch->rows;
  if (tracks.empty())
    return;
  float used = gap * static_cast<float>(tracks.size() - 1);
  for (const GridTrack& track : tracks)
    used += track.base;
  Distribution distribution =
      distribute_free_space(mode.value_or(AlignContent::Start), inner - used, tracks.size(), Flow::Forward);
  float position = distribution.leading;
  for (GridTrack& track : tracks) {
    track.offset = position;
    position += track.base + gap + distribution.between;
  }
}

}  // namespace fendrel::layout
