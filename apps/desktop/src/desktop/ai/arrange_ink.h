// The colours of the thread sidebar's Arrange trigger, resting or lit.
#pragma once

#include <optional>

#include "fendrel/color/hsla.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::ai {

// Plain value.
struct ArrangeInk {
  // None keeps the button's own ink; so does a fill of none.
  std::optional<fendrel::Hsla> text;
  std::optional<fendrel::Hsla> fill;
};

// How the trigger on an outer panel of `outer` looks while the list is
// arranged otherwise than by default (`arranged`) or not. Lit, it takes the
// palette's accent; where that accent is the text ink itself (the glass
// palettes), the accent alone would leave it looking at rest, so it also
// takes the pressed fill.
ArrangeInk arrange_ink(const tavrolith_ui::theme::Palette& outer, bool arranged);

}  // namespace desktop::ai
