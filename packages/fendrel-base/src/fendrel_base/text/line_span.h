// The lines a text view laid out in the current frame, as its inline
// elements report them while the view prepaints under a line limit: the
// view cuts its bottom edge at a line boundary with them.
#pragma once

#include <memory>
#include <vector>

#include "fendrel/geometry/pixels.h"
#include "fendrel_base/text/locked.h"

namespace fendrel_base::text {

// A run of equally high lines, in window coordinates. Plain value.
struct LineSpan {
  fendrel::Pixels top;
  fendrel::Pixels bottom;
  fendrel::Pixels line_height;

  friend bool operator==(const LineSpan&, const LineSpan&) = default;
};

using SharedLineSpans = std::shared_ptr<const Locked<std::vector<LineSpan>>>;

}  // namespace fendrel_base::text
