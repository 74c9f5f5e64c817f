// The gallery's `motion` view: the base library's easing curves plotted, a
// box that springs to each click on its track, a timed transition that can
// be sent back mid-way, an enter effect a button replays, and the
// application's reduce-motion flag.
#pragma once

#include <cstdint>
#include <optional>

#include "fendrel/entity/entity.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/view/any_view.h"

namespace fendrel {
class App;
}  // namespace fendrel

namespace fendrel_base::gallery {

// What the view's motions aim at. Main-thread-only, an entity's state.
struct MotionModel {
  // The spring box's left offset inside its track, in logical pixels.
  float spring_target = 0;
  // Where the track was last drawn, so a press maps to an offset; none
  // before the first frame.
  std::optional<fendrel::Bounds<fendrel::Pixels>> track_bounds;
  // The transition's knob: 0 at the start of its rail, 1 at the end.
  float transition_target = 0;
  // How often the enter effect was asked to play; 0 shows the box at rest.
  std::uint64_t enter_plays = 0;
};

// The view's root for the gallery's table.
fendrel::AnyView make_motion_view(fendrel::App& app);

}  // namespace fendrel_base::gallery
