// What the text element leaves behind after painting a frame, so that mouse,
// keyboard and input-method code between frames answer for what was drawn.
// Only the values the line layouts' queries read are declared so far; the
// input state keeps the record and the text element fills it.
#pragma once

#include "fendrel/geometry/pixels.h"
#include "fendrel/style/text_style.h"

namespace fendrel_base::input {

// Plain value.
struct LastLayout {
  // Height of one wrapped row.
  fendrel::Pixels line_height;
  // Advance of one space in the text font: the width of a column past the
  // end of a line.
  fendrel::Pixels space_width;
  // The width rows are aligned within (centre and right alignment).
  fendrel::Pixels alignment_width;
  fendrel::TextAlign text_align = fendrel::TextAlign::Left;
};

}  // namespace fendrel_base::input
