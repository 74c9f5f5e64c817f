/*
 * Advances a damped spring from one render call to the next. Each call to `spring` loads the
 * segment stored under the key, steps it to the present time and stores the result as the start of
 * a new segment aimed at the requested target. Because position and velocity both enter that
 * segment, a target changed in mid-motion causes no jump.
 */
#include "fendrel_base/motion/spring.h"

#include <cmath>

#include "fendrel/app/app.h"
#include "fendrel/gestures/physics.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"

namespace fendrel_base::motion {

using namespace fendrel;

namespace {

constexpr float k_two_pi = 6.2831855f;
constexpr float k_fallback_epsilon = 0.001f;

}  // namespace

ElementId MotionKey::state_id() const {
  return ElementId::named_child(ElementId::named_child(id, name), SharedString::from_static("__base-transition-state"));
}

float seconds_f32(Duration duration) {
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(duration);
  const auto nanos = duration - whole;
  return static_cast<float>(whole.count()) + static_cast<float>(nanos.count()) / 1e9f;
}

float spring(const MotionKey& key, const SpringMotion& settings, Window& window, App& app, float target) {
  if (!std::isfinite(target))
    return target;
  const Instant now = app.background_executor().now();
  Entity<SpringTransition> entity = window.use_keyed_state<SpringTransition>(
      key.state_id(), app, [&](Window&, Context<SpringTransition>&) { return SpringTransition{now, target, 0, target}; });
  const SpringTransition state = app.read_entity(entity);
  // A settled spring writes nothing, so `started_at` may be long past when the target next
  // changes; with zero offset and zero velocity the long step still leaves the value in place.
  if (state.velocity == 0 && state.origin == target)
    return target;

  auto write = [&](SpringTransition next) {
    app.update_entity(entity, [&](SpringTransition& s, Context<SpringTransition>&) { s = next; });
  };
  const float period = seconds_f32(settings.period);
  if (app.reduced_motion() || !settings.enabled || !(period > 0)) {
    write({now, target, 0, target});
    return target;
  }

  const float omega = k_two_pi / period;
  // With unit mass, stiffness is ω² and damping 2ζω: a period of 0.4 s and a ratio of 1 give ω ≈
  // 15.7, stiffness ≈ 247 and damping ≈ 31.4.
  const SpringConfig config{omega * omega, 2 * settings.damping_ratio * omega, 1};
  const float dt = now > state.started_at ? seconds_f32(now - state.started_at) : 0.0f;
  const SpringPropagator step = config.propagator(dt);
  // Measured from the stored target, not the new one, since the time since the last call was spent
  // heading there. A new target first pulls on the next call.
  const float x0 = state.origin - state.target;
  const float position = state.target + step.a * x0 + step.b * state.velocity;
  const float velocity = step.c * x0 + step.d * state.velocity;

  const float epsilon = std::isfinite(settings.rest_epsilon) && settings.rest_epsilon >= 0 ? settings.rest_epsilon
                                                                                          : k_fallback_epsilon;
  // Both tests are needed: a spring swinging through its target is close to it but still fast.
  if (std::fabs(position - target) <= epsilon && std::fabs(velocity) <= omega * epsilon) {
    write({now, target, 0, target});
    return target;
  }
  write({now, position, velocity, target});
  window.request_animation_frame();
  return position;
}

Pixels spring(const MotionKey& key, const SpringMotion& settings, Window& window, App& app, Pixels target) {
  return Pixels(spring(key, settings, window, app, target.value()));
}

}  // namespace fendrel_base::motion
