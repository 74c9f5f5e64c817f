// Readable failures for styled segments: "[3, 5) color=(h, s, l, a) …".
#pragma once

#include <ostream>

#include "fendrel/style/highlight.h"

namespace fendrel {

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of HighlightedRange, and inline because a header defines it. A field that is unset prints
// nothing.
inline void PrintTo(const HighlightedRange& range, std::ostream* out) {
  *out << "[" << range.range.start << ", " << range.range.end << ")";
  if (range.style.color)
    *out << " color=(" << range.style.color->h << ", " << range.style.color->s << ", " << range.style.color->l << ", "
         << range.style.color->a << ")";
  if (range.style.font_weight)
    *out << " weight=" << range.style.font_weight->value;
  if (range.style.font_style)
    *out << " style=" << static_cast<int>(*range.style.font_style);
  // Only the presence of a background is printed, not its colour.
  if (range.style.background_color)
    *out << " background";
}

}  // namespace fendrel
