// What the text element leaves behind after painting a frame, so that mouse,
// keyboard and input-method code between frames answer for what was drawn:
// the rows' measures and the laid-out visible lines with where they start.
// The input state keeps the record and the text element fills it.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "fendrel/geometry/pixels.h"
#include "fendrel/style/text_style.h"
#include "fendrel_base/input/editor/display_map/line_layout.h"

namespace fendrel_base::input {

// Plain value; the line layouts are shared with the frame that made them.
struct LastLayout {
  // Height of one wrapped row.
  fendrel::Pixels line_height;
  // Advance of one space in the text font: the width of a column past the
  // end of a line.
  fendrel::Pixels space_width;
  // The width rows are aligned within (centre and right alignment).
  fendrel::Pixels alignment_width;
  fendrel::TextAlign text_align = fendrel::TextAlign::Left;
  // The visible buffer lines, top to bottom: their layouts, the byte offset
  // each starts at (at least one entry per line) and its buffer row.
  std::shared_ptr<const std::vector<LineLayout>> lines;
  std::vector<std::size_t> line_starts;
  std::vector<std::size_t> visible_rows;
  // The width the lines were wrapped at; none without soft wrap.
  std::optional<fendrel::Pixels> wrap_width;
  // Where the first visible line's top and the text's left edge lie,
  // relative to the input's bounds.
  fendrel::Pixels first_line_top;
  fendrel::Pixels text_left;
};

}  // namespace fendrel_base::input
