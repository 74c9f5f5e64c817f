// Immediate-mode motion: during its render a control names an animated
// quantity by a key, passes the value it wants now and draws the value it
// gets back. The motion's state lives as keyed window state, time comes from
// the executor's clock, the window is asked for frames only while something
// moves, and the reduce-motion flag snaps every motion to its end.
#pragma once

#include <chrono>

#include "fendrel/entity/entity_id.h"
#include "fendrel/executor/instant.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/window/element_id.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace fendrel_base::motion {

// Names one animated quantity of an element: the element's id and a name,
// or a name with an entity (a slider's thumb ring) and a name. Plain value.
struct MotionKey {
  fendrel::ElementId id;
  fendrel::SharedString name;

  MotionKey(fendrel::ElementId id, fendrel::SharedString name) : id(std::move(id)), name(std::move(name)) {}
  static MotionKey for_entity(fendrel::SharedString prefix, fendrel::EntityId entity, fendrel::SharedString name) {
    return MotionKey(fendrel::ElementId::named_integer(std::move(prefix), entity.as_u64()), std::move(name));
  }

  // Where the motion's state is kept: the id, then the name, then
  // "__base-transition-state", each a named child of the one before.
  fendrel::ElementId state_id() const;
};

// A damped spring's settings. Plain value.
struct SpringMotion {
  // The undamped period; zero snaps.
  fendrel::Duration period = std::chrono::milliseconds(400);
  float damping_ratio = 1;
  // At rest within this of the target and slower than ω times it. A
  // tolerance that is negative or not finite would never rest: it counts as
  // 0.001.
  float rest_epsilon = 0.001f;
  // False snaps every call to its target.
  bool enabled = true;
};

// The state of one spring: the segment that began at `started_at`.
struct SpringTransition {
  fendrel::Instant started_at{};
  float origin = 0;
  float velocity = 0;
  float target = 0;
};

// The value to draw now for `target` on a spring kept under `key`. The first
// call rests at its target; later targets carry position and velocity over.
// A target that is not finite is returned at once and animates nothing; it
// keeps no state, so the next finite target is a first call again.
float spring(const MotionKey& key, const SpringMotion& settings, fendrel::Window& window, fendrel::App& app,
             float target);
fendrel::Pixels spring(const MotionKey& key, const SpringMotion& settings, fendrel::Window& window,
                       fendrel::App& app, fendrel::Pixels target);

// Seconds as the motion arithmetic takes them: whole seconds plus
// nanoseconds over 1e9, in 32-bit floats.
float seconds_f32(fendrel::Duration duration);

}  // namespace fendrel_base::motion
