// Row rectangles, outline rings and paths of shaded ranges.
#include "fendrel_base/input/base/element/shapes.h"

#include <algorithm>
#include <cmath>

#include "fendrel/path_builder/path_builder.h"

namespace fendrel_base::input {

using fendrel::ByteRange;
using fendrel::Path;
using fendrel::Pixels;
using fendrel::Point;
using fendrel::px;

namespace {

bool sh_less(Pixels a, Pixels b) { return fendrel::total_cmp(a, b) < 0; }

// The ring shifted to `origin` past the gutter, as one closed sub-path.
template <class Builder>
std::optional<Path<Pixels>> sh_build(Builder builder, std::span<const Point<Pixels>> ring) {
  if (ring.empty())
    return std::nullopt;
  builder.move_to(ring[0]);
  for (std::size_t i = 1; i < ring.size(); ++i)
    builder.line_to(ring[i]);
  builder.close();
  base::Result<Path<Pixels>> built = std::move(builder).build();
  if (!built)
    return std::nullopt;
  return std::move(*built);
}

void sh_shift(std::vector<Point<Pixels>>& ring, const LastLayout& last, Point<Pixels> origin) {
  for (Point<Pixels>& p : ring)
    p = {p.x + origin.x + last.text_left, p.y + origin.y};
}

}  // namespace

std::optional<std::vector<RowRect>> layout_range_corners(ByteRange range, const LastLayout& last) {
  const std::size_t lo = std::max(range.start, last.visible_bytes.start);
  const std::size_t hi = std::min(range.end, last.visible_bytes.end);
  if (lo >= hi || !last.lines)
    return std::nullopt;
  const std::size_t n = std::min(last.line_starts.size(), last.lines->size());
  std::vector<RowRect> rects;
  Pixels y = last.first_line_top;
  for (std::size_t i = 0; i < n; ++i) {
    const LineLayout& line = (*last.lines)[i];
    const Pixels a = line.alignment_offset(last);
    std::size_t row_start = last.line_starts[i];
    for (std::size_t j = 0; j < line.lines.size(); ++j) {
      const InputLine& row = line.lines[j];
      const std::size_t row_end = row_start + row.len;
      const std::size_t s = std::max(row_start, lo);
      const std::size_t e = std::min(hi, row_end);
      const bool covers_break = j + 1 == line.lines.size() && row_end < hi && row_end >= lo;
      if (s < e || covers_break) {
        const Pixels x0 = row.x_for_index(s > row_start ? s - row_start : 0);
        const Pixels x1 = covers_break ? row.width + last.space_width : row.x_for_index(e - row_start);
        const Pixels indent = j == 0 ? px(0) : line.wrap_indent;
        rects.push_back(RowRect{{x0 + indent + a, y},
                                {x1 + indent + a, y},
                                {x1 + indent + a, y + last.line_height},
                                {x0 + indent + a, y + last.line_height}});
      }
      y += last.line_height;
      row_start = row_end;
    }
  }
  if (rects.empty())
    return std::nullopt;
  return rects;
}

std::vector<Point<Pixels>> frame_outline_points(std::span<const RowRect> rows) {
  std::vector<Point<Pixels>> ring;
  if (rows.empty())
    return ring;
  const std::size_t n = rows.size();
  auto L = [&](std::size_t i) { return rows[i].top_left.x; };
  auto T = [&](std::size_t i) { return rows[i].top_left.y; };
  auto R = [&](std::size_t i) { return rows[i].bottom_right.x; };
  auto B = [&](std::size_t i) { return rows[i].bottom_right.y; };
  ring.reserve(n == 1 ? 5 : 6 * n - 3);
  ring.push_back({L(0), T(0)});
  ring.push_back({R(0), T(0)});
  for (std::size_t i = 1; i < n; ++i) {
    ring.push_back({R(i - 1), B(i - 1)});
    ring.push_back({R(i), B(i - 1)});
    ring.push_back({R(i), B(i)});
  }
  const Point<Pixels> bottom_right{R(n - 1), B(n - 1)};
  if (!(ring.back() == bottom_right))
    ring.push_back(bottom_right);
  ring.push_back({L(n - 1), B(n - 1)});
  for (std::size_t j = n - 1; j >= 1; --j) {
    ring.push_back({L(j), T(j)});
    ring.push_back({L(j - 1), T(j)});
    ring.push_back({L(j - 1), T(j - 1)});
  }
  if (!(ring.back() == ring.front()))
    ring.push_back(ring.front());
  return ring;
}

std::vector<RowRect> pad_frame_corners(std::span<const RowRect> rows, Pixels pad) {
  std::vector<RowRect> out(rows.begin(), rows.end());
  for (RowRect& r : out) {
    r.top_left.x -= pad;
    r.bottom_left.x -= pad;
    r.top_right.x += pad;
    r.bottom_right.x += pad;
  }
  return out;
}

std::vector<Point<Pixels>> snap_frame_outline(std::span<const Point<Pixels>> points, float scale, float offset) {
  std::vector<Point<Pixels>> out;
  out.reserve(points.size());
  auto snap = [&](Pixels c) { return Pixels((std::round(c.value() * scale - offset) + offset) / scale); };
  for (const Point<Pixels>& p : points)
    out.push_back({snap(p.x), snap(p.y)});
  return out;
}

std::optional<Path<Pixels>> layout_match_range(ByteRange range, const LastLayout& last, Point<Pixels> origin) {
  std::optional<std::vector<RowRect>> rows = layout_range_corners(range, last);
  if (!rows)
    return std::nullopt;
  std::vector<Point<Pixels>> ring = frame_outline_points(*rows);
  sh_shift(ring, last, origin);
  return sh_build(fendrel::PathBuilder::fill(), ring);
}

Pixels frame_stroke_width(float scale) {
  const float device = std::max(1.0f, std::ceil(std::fabs(scale) - 0.5f));
  return Pixels(device / scale);
}

std::optional<Path<Pixels>> layout_frame_range(ByteRange range, const LastLayout& last, Point<Pixels> origin,
                                                float scale, Pixels mask_left, Pixels mask_right) {
  std::optional<std::vector<RowRect>> rows = layout_range_corners(range, last);
  if (!rows || !(scale > 0.0f) || !std::isfinite(scale))
    return std::nullopt;
  std::vector<Point<Pixels>> ring = frame_outline_points(pad_frame_corners(*rows, px(1)));
  sh_shift(ring, last, origin);
  const Pixels width = frame_stroke_width(scale);
  const float device = width.value() * scale;
  const float offset = std::fmod(device, 2.0f) != 0.0f ? 0.5f : 0.0f;
  ring = snap_frame_outline(ring, scale, offset);
  const Pixels low = mask_left + width * 0.5f;
  const Pixels high = mask_right - width * 0.5f;
  for (Point<Pixels>& p : ring)
    p.x = sh_less(high, low) ? low : std::clamp(p.x, low, high, sh_less);
  return sh_build(fendrel::PathBuilder::stroke(width), ring);
}

}  // namespace fendrel_base::input
