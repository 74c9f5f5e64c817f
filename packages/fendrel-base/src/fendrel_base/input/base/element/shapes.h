// The shapes an input shades its text with: selections, find matches, the
// hover range, document colours and range decorations. One byte range
// becomes one rectangle per row it touches, one square-cornered ring around
// the stacked rectangles and one path, so a range spanning rows is a single
// polygon rather than separate boxes. Only the rows of the last layout are
// walked, so a range of any length costs what its visible rows cost.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/corners.h"
#include "fendrel/geometry/point.h"
#include "fendrel/scene/path.h"
#include "fendrel/style/highlight.h"
#include "fendrel_base/input/base/last_layout.h"

namespace fendrel_base::input {

// One row's rectangle in content coordinates (relative to the text origin,
// gutter not included), axis-aligned: top-left, top-right, bottom-right,
// bottom-left.
using RowRect = fendrel::Corners<fendrel::Point<fendrel::Pixels>>;

// The rectangles of `range` on the laid-out rows, top to bottom; none when
// it touches no visible row. A range running past a line's end shades one
// space width after its last character (an empty line inside the range
// shows a space-wide box).
std::optional<std::vector<RowRect>> layout_range_corners(fendrel::ByteRange range, const LastLayout& last);

// The closed ring (last point equal to the first) around stacked row
// rectangles: down the right side, along the bottom, up the left side.
// Rows that do not overlap join through a zero-width bridge. `rows` is not
// empty.
std::vector<fendrel::Point<fendrel::Pixels>> frame_outline_points(std::span<const RowRect> rows);

// The rectangles widened by `pad` on both sides.
std::vector<RowRect> pad_frame_corners(std::span<const RowRect> rows, fendrel::Pixels pad);

// Each coordinate moved onto the device pixel grid at `scale`, shifted by
// `offset` device pixels (0.5 puts odd-width lines on pixel centres).
std::vector<fendrel::Point<fendrel::Pixels>> snap_frame_outline(std::span<const fendrel::Point<fendrel::Pixels>> points,
                                                                float scale, float offset);

// The filled shape of `range` at `origin` (the text origin in window
// coordinates; the gutter is added); none without rows or when the path
// cannot be built.
std::optional<fendrel::Path<fendrel::Pixels>> layout_match_range(fendrel::ByteRange range, const LastLayout& last,
                                                                 fendrel::Point<fendrel::Pixels> origin);

// The width a decoration's frame is stroked with at `scale`: a whole number
// of device pixels (the one nearest |scale|, halves down, at least 1), in
// logical pixels.
fendrel::Pixels frame_stroke_width(float scale);

// The outline of `range` one pixel outside its rows, snapped to the device
// grid and kept within [mask_left, mask_right] by half the stroke width, as
// a stroked path; none without rows or when the path cannot be built.
std::optional<fendrel::Path<fendrel::Pixels>> layout_frame_range(fendrel::ByteRange range, const LastLayout& last,
                                                                 fendrel::Point<fendrel::Pixels> origin, float scale,
                                                                 fendrel::Pixels mask_left, fendrel::Pixels mask_right);

}  // namespace fendrel_base::input
