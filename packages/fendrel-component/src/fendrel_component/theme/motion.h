// The theme's motion values: the durations, springs and easing curves the
// controls animate with, and the spring record handed to the base library's
// spring animation.
#pragma once

#include <chrono>

#include "fendrel/executor/instant.h"
#include "fendrel_base/motion/easing.h"
#include "fendrel_base/motion/spring.h"

namespace fendrel_component::theme {

// A spring's natural period, damping ratio, rest epsilon and enabled flag:
// the base library's spring record itself, so a control hands it over as it
// is. Plain value.
using SpringSpec = fendrel_base::motion::SpringMotion;

// Plain value; the three curves own nothing.
struct MotionTokens {
  // The base library's two standard transitions (with `ease_out` and
  // `ease_in`).
  fendrel::Duration fast = std::chrono::milliseconds(120);
  // The progress circle, with `ease_emphasis`.
  fendrel::Duration normal = std::chrono::milliseconds(180);
  // The checkbox check icon and the slider's thumb ring.
  SpringSpec check_spring{std::chrono::milliseconds(180), 1.0f, 0.001f, true};
  // The switch thumb: it overshoots a little and settles.
  SpringSpec toggle_spring{std::chrono::milliseconds(280), 0.85f, 0.1f, true};
  fendrel_base::motion::Easing ease_out = fendrel_base::motion::Easing::cubic_bezier(0.16f, 1.0f, 0.3f, 1.0f);
  fendrel_base::motion::Easing ease_in = fendrel_base::motion::Easing::cubic_bezier(0.4f, 0.0f, 1.0f, 1.0f);
  fendrel_base::motion::Easing ease_emphasis = fendrel_base::motion::Easing::cubic_bezier(0.2f, 0.0f, 0.0f, 1.0f);

  // The values above.
  static MotionTokens default_tokens() { return MotionTokens(); }
};

}  // namespace fendrel_component::theme
