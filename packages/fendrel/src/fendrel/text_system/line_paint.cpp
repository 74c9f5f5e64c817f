// Painting shaped lines. Both passes walk the glyphs in order, moving to the
// next row at each wrap boundary and picking up the decoration run that holds
// each glyph's first byte; a decoration is drawn as one segment for as long
// as its style stays the same.
#include "fendrel/text_system/line_paint.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <utility>

#include "fendrel/text_system/text_system.h"
#include "fendrel/text_system/window_text_system.h"
#include "fendrel/window/window.h"

namespace fendrel {

namespace {

float total_min(float a, float b) { return std::strong_order(a, b) == std::strong_ordering::greater ? b : a; }
float total_max(float a, float b) { return std::strong_order(a, b) == std::strong_ordering::less ? b : a; }

// The x where a row of `width` starts.
float row_start_x(TextAlign align, float origin_x, float align_width, float width) {
  switch (align) {
    case TextAlign::Left:
      return origin_x;
    case TextAlign::Center:
      return (2 * origin_x + align_width - width) / 2;
    case TextAlign::Right:
      return origin_x + align_width - width;
  }
  return origin_x;
}

// The width of row `row` in the unwrapped line's coordinates, measured
// exactly however far along the line the row lies.
float row_width(const LineLayout& layout, std::span<const WrapBoundary> boundaries, std::size_t row) {
  const double start = row == 0 ? 0 : exact_x(glyph_at(layout, boundaries[row - 1]));
  const double end = row < boundaries.size() ? exact_x(glyph_at(layout, boundaries[row])) : exact_width(layout);
  return static_cast<float>(end - start);
}

// A decoration being drawn: where it started and its style, colour resolved.
template <class S>
struct Open {
  Point<Pixels> start;
  S style;
};

// Colours compare bit for bit: 0.0 and -0.0 differ, a NaN matches the same
// NaN.
bool same_colour(const std::optional<Hsla>& a, const std::optional<Hsla>& b) { return a && b && *a == *b; }

bool continues(const std::optional<UnderlineStyle>& run, const UnderlineStyle& current) {
  return run && same_colour(run->color, current.color) && run->thickness == current.thickness &&
         run->wavy == current.wavy;
}

bool continues(const std::optional<StrikethroughStyle>& run, const StrikethroughStyle& current) {
  return run && same_colour(run->color, current.color) && run->thickness == current.thickness;
}

// The start x of a segment ending at `end_x`: a zero-length segment shows as
// half a glyph.
float segment_start(float start_x, float end_x, float half_width) {
  return start_x == end_x ? start_x - half_width : start_x;
}

// An open underline with the byte range it covers so far.
struct OpenUnderline {
  Point<Pixels> start;
  UnderlineStyle style;
  std::size_t range_start = 0;
  std::size_t range_end = 0;
};

void paint_underline(const UnderlinePainter& painter, Window& window, const OpenUnderline& open, float end_x,
                     float half_width) {
  const float x = segment_start(open.start.x.value(), end_x, half_width);
  painter(open.range_start, open.range_end, {Pixels(x), open.start.y}, Pixels(end_x - x), open.style, window);
}

void paint_strikethrough(Window& window, const Open<StrikethroughStyle>& open, float end_x, float half_width) {
  const float x = segment_start(open.start.x.value(), end_x, half_width);
  window.paint_strikethrough({Pixels(x), open.start.y}, Pixels(end_x - x), open.style);
}

void paint_background(Window& window, const Open<Hsla>& open, float end_x, float half_width, Pixels line_height) {
  const float x = segment_start(open.start.x.value(), end_x, half_width);
  PaintQuad quad;
  quad.bounds = {{Pixels(x), open.start.y}, {Pixels(end_x - x), line_height}};
  quad.background = solid_background(open.style);
  window.paint_quad(quad);
}

// What both passes share: the walk over glyphs, rows and decoration runs.
// `on_wrap(glyph, x)` runs at a wrap boundary before the move to the next
// row; `on_run(run or null, glyph)` when a glyph enters a decoration run (null
// when none remains); `on_glyph(run, glyph, origin)` for every glyph.
//
// With `visible` set, the walk keeps to the rows that cross it (and one on
// either side): a row wholly above or below the content mask paints nothing
// that shows, and a line of two megabytes has thousands of rows. It then
// begins at its first such row, as if it had just wrapped there, and ends
// after the last, as if about to wrap (`stopped` tells so). Only a line
// whose byte indices ascend is walked so, since the decoration runs are
// found from the glyphs' indices.
struct LineWalk {
  const LineLayout& layout;
  Point<Pixels> origin;
  Pixels line_height;
  TextAlign align;
  float align_width;
  std::span<const DecorationRun> runs;
  std::span<const WrapBoundary> boundaries;

  Point<Pixels> glyph_origin;
  float first_glyph_x = 0;
  std::size_t run_end = 0;
  std::optional<Bounds<Pixels>> visible = {};
  bool stopped = false;

  // The run and glyph at position `k` of the line's order.
  std::pair<std::size_t, std::size_t> position_of(std::size_t k) const {
    const std::vector<std::size_t>& starts = layout.order.run_starts;
    const auto run = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), k) - starts.begin()) - 1;
    return {run, k - starts[run]};
  }

  // For a single left-aligned row of many glyphs: the positions of the
  // first glyph worth walking and of the one where the walk stops, when
  // they are not the whole row. A glyph is worth walking from a little left
  // of the mask (wide glyphs reach right of where they start) to a little
  // right of it.
  std::optional<std::pair<std::size_t, std::size_t>> glyphs_across() const {
    constexpr std::size_t k_few_glyphs = 512;
    if (!visible || !boundaries.empty() || align != TextAlign::Left || !layout.order.indices_ascend ||
        !layout.order.x_ascends || layout.order.run_starts.size() != layout.runs.size() ||
        layout.order.count < k_few_glyphs)
      return std::nullopt;
    const float margin = std::max(64.0f, 4 * line_height.value());
    const float left = visible->origin.x.value() - origin.x.value() - margin;
    const float right = visible->right().value() - origin.x.value() + margin;
    const auto first_at_or_past = [&](float x, bool inclusive) {
      std::size_t low = 0;
      std::size_t high = layout.order.count;
      while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        const float at = glyph_in_order(layout, middle).position.x.value();
        if (inclusive ? at < x : at <= x)
          low = middle + 1;
        else
          high = middle;
      }
      return low;
    };
    const std::size_t from = std::min(first_at_or_past(left, true), layout.order.count - 1);
    const std::size_t to = std::min(std::max(first_at_or_past(right, false), from + 1), layout.order.count);
    if (from == 0 && to >= layout.order.count)
      return std::nullopt;
    return std::pair{from, to};
  }

  // The rows worth walking, when they are fewer than all of them.
  std::optional<std::pair<std::size_t, std::size_t>> rows_to_walk() const {
    if (!visible || boundaries.empty() || !layout.order.indices_ascend ||
        layout.order.run_starts.size() != layout.runs.size())
      return std::nullopt;
    const float height = std::max(line_height.value(), 1.0f);
    const float from = std::floor((visible->origin.y.value() - origin.y.value()) / height) - 1.0f;
    const float to = std::ceil((visible->bottom().value() - origin.y.value()) / height) + 1.0f;
    const auto last = static_cast<float>(boundaries.size());
    if (!(from > 0.0f) && !(to < last))
      return std::nullopt;
    const float first_row = std::clamp(from, 0.0f, last);
    const float last_row = std::clamp(to, first_row, last);
    return std::pair{static_cast<std::size_t>(first_row), static_cast<std::size_t>(last_row)};
  }

  template <class OnRunStart, class OnWrap, class OnRun, class OnGlyph>
  base::Result<void> walk(OnRunStart&& on_run_start, OnWrap&& on_wrap, OnRun&& on_run, OnGlyph&& on_glyph) {
    glyph_origin = {Pixels(row_start_x(align, origin.x.value(), align_width, row_width(layout, boundaries, 0))),
                    origin.y};
    first_glyph_x = origin.x.value();
    if (!layout.runs.empty() && !layout.runs.front().glyphs.empty())
      first_glyph_x = glyph_origin.x.value() + layout.runs.front().glyphs.front().position.x.value();
    // Exact: glyphs move on by their distance from the glyph before, which
    // far along a long line a float no longer holds.
    double previous_x = 0;
    std::size_t next_boundary = 0;
    std::size_t next_run = 0;
    std::size_t start_run = 0;
    std::size_t start_glyph = 0;
    std::optional<std::size_t> end_row;
    if (const std::optional<std::pair<std::size_t, std::size_t>> rows = rows_to_walk()) {
      const auto [first_row, last_row] = *rows;
      if (first_row > 0) {
        // The walk begins at the first glyph of `first_row`, in the state
        // that the wrap before that row leaves it in.
        const WrapBoundary& start = boundaries[first_row - 1];
        start_run = start.run_index;
        start_glyph = start.glyph_index;
        previous_x = exact_x(glyph_at(layout, start));
        next_boundary = first_row;
        glyph_origin = {Pixels(row_start_x(align, origin.x.value(), align_width,
                                           row_width(layout, boundaries, first_row))),
                        origin.y + line_height * static_cast<float>(first_row)};
      }
      if (last_row < boundaries.size())
        end_row = last_row;
    }
    bool resumed = next_boundary > 0;
    // One row wider than the mask (a long line in a block that scrolls
    // sideways): only the glyphs from just left of the mask to just right
    // of it are walked.
    std::optional<std::pair<std::size_t, std::size_t>> stop_at;
    if (const std::optional<std::pair<std::size_t, std::size_t>> across = glyphs_across()) {
      const auto [from, to] = *across;
      if (from > 0) {
        const auto [run_index, glyph_index] = position_of(from);
        start_run = run_index;
        start_glyph = glyph_index;
        previous_x = exact_x(layout.runs[run_index].glyphs[glyph_index]);
        glyph_origin.x = origin.x + Pixels(static_cast<float>(previous_x));
        resumed = true;
      }
      if (to < layout.order.count)
        stop_at = position_of(to);
    }
    for (std::size_t run_index = start_run; run_index < layout.runs.size(); ++run_index) {
      const ShapedRun& run = layout.runs[run_index];
      on_run_start(run);
      for (std::size_t glyph_index = run_index == start_run ? start_glyph : 0; glyph_index < run.glyphs.size();
           ++glyph_index) {
        const ShapedGlyph& glyph = run.glyphs[glyph_index];
        if (!std::exchange(resumed, false))
          glyph_origin.x += Pixels(static_cast<float>(exact_x(glyph) - previous_x));
        previous_x = exact_x(glyph);
        if (stop_at && stop_at->first == run_index && stop_at->second == glyph_index) {
          // Decorations still open end here, as at a row's end.
          on_wrap(glyph);
          stopped = true;
          return {};
        }
        if (next_boundary < boundaries.size() && boundaries[next_boundary].run_index == run_index &&
            boundaries[next_boundary].glyph_index == glyph_index) {
          on_wrap(glyph);
          if (end_row && next_boundary >= *end_row) {
            stopped = true;
            return {};
          }
          ++next_boundary;
          const float width = row_width(layout, boundaries, next_boundary);
          glyph_origin.x = Pixels(row_start_x(align, origin.x.value(), align_width, width));
          glyph_origin.y += line_height;
        }
        if (glyph.index >= run_end) {
          while (next_run < runs.size() && glyph.index >= run_end + runs[next_run].len) {
            run_end += runs[next_run].len;
            ++next_run;
          }
          if (next_run < runs.size()) {
            on_run(&runs[next_run], glyph);
            run_end += runs[next_run].len;
            ++next_run;
          } else {
            run_end = layout.len;
            on_run(nullptr, glyph);
          }
        }
        TRY(on_glyph(run, glyph));
      }
    }
    return {};
  }

  // The x where the last row ends, measured from `start_x`.
  float last_row_end(float start_x) const {
    const double wrapped = boundaries.empty() ? 0 : exact_x(glyph_at(layout, boundaries.back()));
    return start_x + static_cast<float>(exact_width(layout) - wrapped);
  }
};

}  // namespace

Bounds<Pixels> line_paint_bounds(const LineLayout& layout, TextAlign align, std::optional<Pixels> align_width,
                                 std::span<const WrapBoundary> wrap_boundaries, Pixels line_height,
                                 Point<Pixels> origin) {
  const Pixels height = line_height * static_cast<float>(wrap_boundaries.size() + 1);
  const Bounds<Pixels> base{origin, {layout.width, height}};
  if (align == TextAlign::Left || layout.len == 0)
    return base;
  const float width_to_align = align_width.value_or(layout.width).value();
  float left = base.origin.x.value();
  float top = base.origin.y.value();
  float right = base.right().value();
  float bottom = base.bottom().value();
  for (std::size_t row = 0; row <= wrap_boundaries.size(); ++row) {
    const float width = row_width(layout, wrap_boundaries, row);
    const float slack = width_to_align - width;
    const float x = origin.x.value() + (align == TextAlign::Right ? slack : slack * 0.5f);
    const float y = origin.y.value() + static_cast<float>(row) * line_height.value();
    left = total_min(left, x);
    top = total_min(top, y);
    right = total_max(right, x + width);
    bottom = total_max(bottom, y + line_height.value());
  }
  return {{Pixels(left), Pixels(top)}, {Pixels(right - left), Pixels(bottom - top)}};
}

base::Result<void> paint_line(Point<Pixels> origin, const LineLayout& layout, Pixels line_height, TextAlign align,
                              std::optional<Pixels> align_width, std::span<const DecorationRun> decoration_runs,
                              std::span<const WrapBoundary> wrap_boundaries, const UnderlinePainter& painter,
                              Window& window, App&) {
  if (layout.runs.empty())
    return {};
  TextSystem& text_system = *window.expect_text_system().text_system();
  const float ascent = layout.ascent.value();
  const float descent = layout.descent.value();
  const float space_above = (line_height.value() - ascent - descent) / 2;
  const float baseline_offset = space_above + ascent;
  const float underline_offset = baseline_offset + descent * 0.618f;
  const float strikethrough_offset = (ascent * 0.5f + baseline_offset) * 0.5f;

  LineWalk walk{layout,          origin,         line_height,    align, align_width.value_or(layout.width).value(),
                decoration_runs, wrap_boundaries, {},          0,              0};
  Size<Pixels> max_glyph_size;
  // How far left of its origin a glyph of the run may reach: a mark of no
  // advance is drawn over the character before it.
  float reach_left = 0;
  float half_width = 0;
  Hsla color = Hsla::black();
  std::optional<OpenUnderline> underline;
  std::optional<Open<StrikethroughStyle>> strikethrough;
  const Bounds<Pixels> mask = window.content_mask();
  walk.visible = mask;

  base::Result<void> result = walk.walk(
      [&](const ShapedRun& run) {
        const Bounds<Pixels> box = text_system.bounding_box(run.font_id, layout.font_size);
        max_glyph_size = box.size;
        reach_left = std::max(0.0f, -box.origin.x.value());
        half_width = max_glyph_size.width.value() * 0.5f;
      },
      [&](const ShapedGlyph& glyph) {
        const float x = walk.glyph_origin.x.value();
        if (underline) {
          paint_underline(painter, window, *underline, x, half_width);
          if (glyph.index < walk.run_end)
            underline->start = {origin.x, underline->start.y + line_height};
          else
            underline.reset();
        }
        if (strikethrough) {
          paint_strikethrough(window, *strikethrough, x, half_width);
          if (glyph.index < walk.run_end)
            strikethrough->start = {origin.x, strikethrough->start.y + line_height};
          else
            strikethrough.reset();
        }
      },
      [&](const DecorationRun* run, const ShapedGlyph&) {
        std::optional<OpenUnderline> finished_underline;
        std::optional<Open<StrikethroughStyle>> finished_strikethrough;
        const Point<Pixels> at = walk.glyph_origin;
        if (run) {
          // The walk adds the run's length to the run end after this.
          const std::size_t run_start = walk.run_end;
          const std::size_t run_end = walk.run_end + run->len;
          if (underline && !continues(run->underline, underline->style))
            finished_underline = std::exchange(underline, std::nullopt);
          if (underline) {
            underline->range_end = run_end;
          } else if (run->underline) {
            UnderlineStyle style = *run->underline;
            style.color = run->underline->color.value_or(run->color);
            underline = OpenUnderline{{at.x, at.y + Pixels(underline_offset)}, style, run_start, run_end};
          }
          if (strikethrough && !continues(run->strikethrough, strikethrough->style))
            finished_strikethrough = std::exchange(strikethrough, std::nullopt);
          if (run->strikethrough && !strikethrough) {
            StrikethroughStyle style = *run->strikethrough;
            style.color = run->strikethrough->color.value_or(run->color);
            strikethrough = Open<StrikethroughStyle>{{at.x, at.y + Pixels(strikethrough_offset)}, style};
          }
          color = run->color;
        } else {
          finished_underline = std::exchange(underline, std::nullopt);
          finished_strikethrough = std::exchange(strikethrough, std::nullopt);
        }
        if (finished_underline)
          paint_underline(painter, window, *finished_underline, at.x.value(), half_width);
        if (finished_strikethrough)
          paint_strikethrough(window, *finished_strikethrough, at.x.value(), half_width);
      },
      [&](const ShapedRun& run, const ShapedGlyph& glyph) -> base::Result<void> {
        const Point<Pixels> at = walk.glyph_origin;
        const bool visible = at.x - Pixels(reach_left) < mask.right() && at.x + max_glyph_size.width > mask.origin.x &&
                             at.y < mask.bottom() && at.y + max_glyph_size.height > mask.origin.y;
        if (!visible)
          return {};
        const Point<Pixels> position{at.x, at.y + Pixels(baseline_offset) + glyph.position.y};
        if (glyph.is_emoji)
          return window.paint_emoji(position, run.font_id, glyph.id, layout.font_size);
        return window.paint_glyph(position, run.font_id, glyph.id, layout.font_size, color);
      });
  TRY(result);
  if (walk.stopped)
    return {};

  const float end_x = walk.last_row_end(walk.first_glyph_x);
  if (underline)
    paint_underline(painter, window, *underline, end_x, half_width);
  if (strikethrough)
    paint_strikethrough(window, *strikethrough, end_x, half_width);
  return {};
}

void paint_scene_underline(std::size_t, std::size_t, Point<Pixels> origin, Pixels width, const UnderlineStyle& style,
                           Window& window) {
  window.next_frame().scene.insert_primitive(window.underline(origin, width, style));
}

void paint_line_background(Point<Pixels> origin, const LineLayout& layout, Pixels line_height, TextAlign align,
                           std::optional<Pixels> align_width, std::span<const DecorationRun> decoration_runs,
                           std::span<const WrapBoundary> wrap_boundaries, Window& window, App&) {
  if (layout.runs.empty())
    return;
  TextSystem& text_system = *window.expect_text_system().text_system();
  LineWalk walk{layout,          origin,         line_height,    align, align_width.value_or(layout.width).value(),
                decoration_runs, wrap_boundaries, {},          0,              0};
  float half_width = 0;
  std::optional<Open<Hsla>> background;
  walk.visible = window.content_mask();
  base::Result<void> walked = walk.walk(
      [&](const ShapedRun& run) {
        half_width = text_system.bounding_box(run.font_id, layout.font_size).size.width.value() * 0.5f;
      },
      [&](const ShapedGlyph& glyph) {
        if (!background)
          return;
        paint_background(window, *background, walk.glyph_origin.x.value(), half_width, line_height);
        if (glyph.index < walk.run_end)
          background->start = {origin.x, background->start.y + line_height};
        else
          background.reset();
      },
      [&](const DecorationRun* run, const ShapedGlyph&) {
        const Point<Pixels> at = walk.glyph_origin;
        std::optional<Open<Hsla>> finished;
        if (run) {
          if (background && !same_colour(run->background_color, background->style))
            finished = std::exchange(background, std::nullopt);
          if (run->background_color && !background)
            background = Open<Hsla>{at, *run->background_color};
        } else {
          finished = std::exchange(background, std::nullopt);
        }
        if (finished)
          paint_background(window, *finished, at.x.value(), half_width, line_height);
      },
      [](const ShapedRun&, const ShapedGlyph&) -> base::Result<void> { return {}; });
  static_cast<void>(walked);
  if (background && !walk.stopped)
    paint_background(window, *background, walk.last_row_end(origin.x.value()), half_width, line_height);
}

// ---------------------------------------------------------------------------
// Shaped and wrapped lines

base::Result<void> ShapedLine::paint(Point<Pixels> origin, Pixels line_height, TextAlign align,
                                     std::optional<Pixels> align_width, Window& window, App& app) const {
  const Bounds<Pixels> bounds = line_paint_bounds(*layout, align, align_width, {}, line_height, origin);
  return window.paint_layer(bounds, [&] {
    return paint_line(origin, *layout, line_height, align, align_width, decoration_runs, {}, paint_scene_underline,
                      window, app);
  });
}

void ShapedLine::paint_background(Point<Pixels> origin, Pixels line_height, TextAlign align,
                                  std::optional<Pixels> align_width, Window& window, App& app) const {
  const Bounds<Pixels> bounds = line_paint_bounds(*layout, align, align_width, {}, line_height, origin);
  window.paint_layer(bounds, [&] {
    paint_line_background(origin, *layout, line_height, align, align_width, decoration_runs, {}, window, app);
  });
}

base::Result<void> WrappedLine::paint(Point<Pixels> origin, Pixels line_height, TextAlign align,
                                      std::optional<Bounds<Pixels>> bounds, Window& window, App& app) const {
  const std::optional<Pixels> align_width = bounds ? std::optional(bounds->size.width) : layout->wrap_width;
  const LineLayout& unwrapped = *layout->unwrapped_layout;
  const Bounds<Pixels> paint_bounds =
      line_paint_bounds(unwrapped, align, align_width, layout->wrap_boundaries, line_height, origin);
  return window.paint_layer(paint_bounds, [&] {
    return paint_line(origin, unwrapped, line_height, align, align_width, decoration_runs, layout->wrap_boundaries,
                      paint_scene_underline, window, app);
  });
}

void WrappedLine::paint_background(Point<Pixels> origin, Pixels line_height, TextAlign align,
                                   std::optional<Pixels> align_width, Window& window, App& app) const {
  const LineLayout& unwrapped = *layout->unwrapped_layout;
  const Bounds<Pixels> paint_bounds =
      line_paint_bounds(unwrapped, align, align_width, layout->wrap_boundaries, line_height, origin);
  window.paint_layer(paint_bounds, [&] {
    paint_line_background(origin, unwrapped, line_height, align, align_width, decoration_runs,
                          layout->wrap_boundaries, window, app);
  });
}

}  // namespace fendrel
