// Time-based and spring animation: elements that wrap one other element and,
// on every frame, hand it with the animation's current value to an animator
// that restyles it. Their timing lives in the window's element state under
// their own id, so it survives from frame to frame while the view renders
// again, and they ask for frames only while they move.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "fendrel/app/app.h"
#include "fendrel/element/element.h"
#include "fendrel/executor/instant.h"
#include "fendrel/executor/task.h"
#include "fendrel/gestures/physics.h"
#include "fendrel/window/window.h"

namespace fendrel {

using EasingFunction = std::function<float(float)>;

namespace easing {
float linear(float t);
// 2t² below one half, 1 − (2 − 2t)² ÷ 2 from there.
float ease_in_out(float t);
// The function 1 − (1 − t)⁵.
EasingFunction ease_out_quint();
}  // namespace easing

// One timed animation. Cloning shares the easing function. Plain value.
struct Animation {
  Duration duration{};
  // True: runs once and holds its end; false: repeats.
  bool oneshot = true;
  std::shared_ptr<const EasingFunction> easing;
  // A cap on frames per second while it runs; none asks for every frame.
  std::optional<float> frame_rate;
  // The phase of a repeating animation follows the application's clock, so
  // that every synced animation of one duration runs in step.
  bool synced = false;
  // Runs as timed even under the application's reduced-motion flag: for
  // motion that is the control's own short feedback (a tooltip's fade),
  // where a still picture would be the jump the flag is meant to avoid.
  bool keeps_motion = false;

  explicit Animation(Duration duration);
  Animation repeat() && {
    oneshot = false;
    return std::move(*this);
  }
  Animation with_easing(EasingFunction function) && {
    easing = std::make_shared<const EasingFunction>(std::move(function));
    return std::move(*this);
  }
  Animation with_frame_rate(float rate) && {
    frame_rate = rate;
    return std::move(*this);
  }
  Animation sync() && {
    synced = true;
    return std::move(*this);
  }
  Animation keep_motion() && {
    keeps_motion = true;
    return std::move(*this);
  }
  // Whether the cap is a positive finite rate (anything else means none).
  bool has_frame_rate_cap() const;
  // The interval of the cap, to the nearest nanosecond, at most a day.
  Duration frame_interval() const;
};

// What the window keeps for an animation element between frames.
struct AnimationState {
  explicit AnimationState(Instant start) : start(start) {}

  Instant start;
  std::size_t animation_ix = 0;
  // True while a capped-rate frame timer is waiting; shared with the timer.
  std::shared_ptr<bool> frame_pending = std::make_shared<bool>(false);
  // The timer itself: it lives with the state, so that an element that is
  // no longer drawn (its window closed, its view gone) leaves no timer
  // behind.
  std::optional<Task<void>> refresh_task;
};

// One frame of an animation list: which animation shows, at what eased
// progress, and whether the list has ended.
struct AnimationFrame {
  std::size_t index = 0;
  float progress = 0;
  bool done = false;
};

// Where the clocks stand for one frame.
struct AnimationClock {
  Instant now;
  Instant app_start;
  bool reduced_motion = false;
};

// Advances `state` over `animations` (at least one) to `clock.now`. A
// zero-duration animation counts as ended at once (progress 1), so it never
// yields a progress that is not a number.
AnimationFrame advance_animation(AnimationState& state, std::span<const Animation> animations,
                                 const AnimationClock& clock);

// Asks for the next frame of an animation that runs: through one timer at a
// time when `animation` has a cap, else the window's next animation frame.
void request_animation_refresh(const Animation& animation, AnimationState& state, Window& window, App& app);

// Wraps an element of type E; the animator turns (element, animation index,
// eased progress) into the element to show.
//
// Threading: main-thread-only.
template <class E>
class AnimationElement {
 public:
  using Animator = std::move_only_function<E(E, std::size_t, float)>;
  using RequestLayoutState = AnyElement;
  using PrepaintState = NoState;

  AnimationElement(ElementId id, E element, std::vector<Animation> animations, Animator animator)
      : m_id(std::move(id)),
        m_element(std::move(element)),
        m_animations(std::move(animations)),
        m_animator(std::move(animator)) {
    if (m_animations.empty())
      fatal("an animation element needs at least one animation");
  }
  AnimationElement(AnimationElement&&) noexcept = default;
  AnimationElement& operator=(AnimationElement&&) noexcept = default;

  std::optional<ElementId> id() const { return m_id; }

  std::pair<LayoutId, AnyElement> request_layout(const std::optional<GlobalElementId>& id, Window& window, App& app) {
    return window.with_element_state<AnimationState>(
        *id, [&](std::optional<AnimationState> previous, Window& window) {
          const Instant now = app.background_executor().now();
          AnimationState state = previous ? std::move(*previous) : AnimationState(now);
          const AnimationFrame frame =
              advance_animation(state, m_animations, AnimationClock{now, app.created_at(), stilled(app)});
          if (!m_element || !m_animator)
            fatal("should only be called once");
          E animated = m_animator(std::move(*m_element), frame.index, frame.progress);
          m_element.reset();
          m_animator = nullptr;
          AnyElement element = into_any_element(std::move(animated));
          if (!frame.done)
            request_animation_refresh(m_animations[frame.index], state, window, app);
          const LayoutId layout_id = element.request_layout(window, app);
          return std::pair(std::pair(layout_id, std::move(element)), std::move(state));
        });
  }
  NoState prepaint(const std::optional<GlobalElementId>&, Bounds<Pixels>, AnyElement& element, Window& window,
                   App& app) {
    element.prepaint(window, app);
    return {};
  }
  void paint(const std::optional<GlobalElementId>&, Bounds<Pixels>, AnyElement& element, NoState&, Window& window,
             App& app) {
    element.paint(window, app);
  }

 private:
  // Reduced motion stills the list unless every animation of it keeps its
  // motion.
  bool stilled(const App& app) const {
    if (!app.reduced_motion())
      return false;
    for (const Animation& animation : m_animations)
      if (!animation.keeps_motion)
        return true;
    return false;
  }

  ElementId m_id;
  std::optional<E> m_element;
  std::vector<Animation> m_animations;
  Animator m_animator;
};

// `element` animated by `animation`; `animator(element, eased progress)`.
template <class E, class F>
AnimationElement<E> with_animation(E element, ElementId id, Animation animation, F animator) {
  std::vector<Animation> animations;
  animations.push_back(std::move(animation));
  return AnimationElement<E>(
      std::move(id), std::move(element), std::move(animations),
      [animator = std::move(animator)](E element, std::size_t, float progress) mutable {
        return animator(std::move(element), progress);
      });
}

// `element` animated by each of `animations` in turn;
// `animator(element, index, eased progress)`.
template <class E, class F>
AnimationElement<E> with_animations(E element, ElementId id, std::vector<Animation> animations, F animator) {
  return AnimationElement<E>(std::move(id), std::move(element), std::move(animations), std::move(animator));
}

// ---------------------------------------------------------------------------
// Springs

// How a spring advances on each frame.
enum class SpringMode : std::uint8_t {
  // Moves towards its target and comes to rest by itself.
  Animate,
  // Value and velocity stay.
  Hold,
  // The velocity is dropped; the value stays.
  Stop,
  // The value becomes the target; the velocity is dropped.
  Finish,
  // The value becomes the start value; the velocity is dropped.
  Reset,
};

// A spring's description. Plain value.
struct SpringAnimation {
  // The value it starts at; none starts at the target.
  std::optional<float> from;
  SpringConfig config;
  float to = 0;
  // The largest distance from the target at which it may rest.
  float rest_threshold = 0.001f;
  SpringMode mode = SpringMode::Animate;
};

// A spring whose values are logical pixels (a thumb's place, an offset):
// it runs as the numbers of those pixels. Plain value.
struct PixelSpringAnimation {
  std::optional<Pixels> from;
  SpringConfig config;
  Pixels to;
  Pixels rest_threshold{0.001f};
  SpringMode mode = SpringMode::Animate;

  // The same spring over the pixels' numbers.
  SpringAnimation numbers() const {
    return {from ? std::optional<float>(from->value()) : std::nullopt, config, to.value(), rest_threshold.value(),
            mode};
  }
};

// What the window keeps for a spring element between frames.
struct SpringElementState {
  Instant last_tick;
  float value = 0;
  float velocity = 0;
  float target = 0;
  SpringConfig config;
  float start_value = 0;
  SpringMode mode = SpringMode::Animate;
};

// Steps `state` (made on the first frame) to `now` under `spring`; true
// while the spring still moves.
bool advance_spring(std::optional<SpringElementState>& state, const SpringAnimation& spring, Instant now,
                    bool reduced_motion);

// Wraps an element of type E; the animator turns (element, value) into the
// element to show.
//
// Threading: main-thread-only.
template <class E>
class SpringAnimationElement {
 public:
  using Animator = std::move_only_function<E(E, float)>;
  using RequestLayoutState = AnyElement;
  using PrepaintState = NoState;

  SpringAnimationElement(ElementId id, E element, SpringAnimation spring, Animator animator)
      : m_id(std::move(id)), m_element(std::move(element)), m_spring(spring), m_animator(std::move(animator)) {}
  SpringAnimationElement(SpringAnimationElement&&) noexcept = default;
  SpringAnimationElement& operator=(SpringAnimationElement&&) noexcept = default;

  std::optional<ElementId> id() const { return m_id; }

  std::pair<LayoutId, AnyElement> request_layout(const std::optional<GlobalElementId>& id, Window& window, App& app) {
    return window.with_element_state<SpringElementState>(
        *id, [&](std::optional<SpringElementState> state, Window& window) {
          const bool moving = advance_spring(state, m_spring, app.background_executor().now(), app.reduced_motion());
          if (!m_element || !m_animator)
            fatal("should only be called once");
          E animated = m_animator(std::move(*m_element), state->value);
          m_element.reset();
          m_animator = nullptr;
          AnyElement element = into_any_element(std::move(animated));
          if (moving)
            window.request_animation_frame();
          const LayoutId layout_id = element.request_layout(window, app);
          return std::pair(std::pair(layout_id, std::move(element)), std::move(*state));
        });
  }
  NoState prepaint(const std::optional<GlobalElementId>&, Bounds<Pixels>, AnyElement& element, Window& window,
                   App& app) {
    element.prepaint(window, app);
    return {};
  }
  void paint(const std::optional<GlobalElementId>&, Bounds<Pixels>, AnyElement& element, NoState&, Window& window,
             App& app) {
    element.paint(window, app);
  }

 private:
  ElementId m_id;
  std::optional<E> m_element;
  SpringAnimation m_spring;
  Animator m_animator;
};

// `element` moved by `spring`; `animator(element, value)`.
template <class E, class F>
SpringAnimationElement<E> with_spring(E element, ElementId id, SpringAnimation spring, F animator) {
  return SpringAnimationElement<E>(std::move(id), std::move(element), spring, std::move(animator));
}

// `element` moved by a spring in logical pixels; `animator(element, pixels)`.
template <class E, class F>
  requires std::is_invocable_r_v<E, F&, E, Pixels>
SpringAnimationElement<E> with_spring(E element, ElementId id, PixelSpringAnimation spring, F animator) {
  return SpringAnimationElement<E>(
      std::move(id), std::move(element), spring.numbers(),
      [animator = std::move(animator)](E shown, float value) mutable {
        return animator(std::move(shown), Pixels(value));
      });
}

}  // namespace fendrel
