// What the text element leaves behind after painting a frame, so that mouse,
// keyboard and input-method code between frames answer for what was drawn:
// the rows' measures and the laid-out visible lines with where they start.
// The input state keeps the record and the text element fills it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/point.h"
#include "fendrel/geometry/size.h"
#include "fendrel/platform/font.h"
#include "fendrel/style/highlight.h"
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
  // The buffer lines from the first visible one to one past the last, and
  // the bytes of the shown text they cover.
  std::size_t visible_start = 0;
  std::size_t visible_end = 0;
  fendrel::ByteRange visible_bytes;
  // Where the primary caret was drawn (window coordinates), for the input
  // method's candidate window; none when no caret was placed.
  std::optional<fendrel::Bounds<fendrel::Pixels>> cursor_bounds;
  bool wrapping_indent = false;
};

// What the widest line's measured width depends on; the text element
// measures again only when it changes. Fonts compare their shared feature
// and fallback lists by identity first; sizes compare as floats, so a NaN
// never matches and is measured every frame. Plain value.
struct LongestLineKey {
  std::optional<fendrel::Pixels> wrap_width;
  fendrel::Font font;
  std::uint64_t text_version = 0;
  std::uint64_t line_index = 0;
  std::uint64_t line_len = 0;
  fendrel::Pixels font_size;

  friend bool operator==(const LongestLineKey&, const LongestLineKey&) = default;
};

// What the text element's prepaint leaves for the input's scrollbar: the
// viewport, the content's size, the frame's scroll offset and whether the
// lines wrap. Plain value.
struct ScrollbarLayout {
  fendrel::Bounds<fendrel::Pixels> viewport;
  fendrel::Size<fendrel::Pixels> content_size;
  fendrel::Point<fendrel::Pixels> scroll_offset;
  bool soft_wrap = false;

  friend bool operator==(const ScrollbarLayout&, const ScrollbarLayout&) = default;
};

}  // namespace fendrel_base::input
