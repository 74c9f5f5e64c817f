// How an element enters: a few style effects (slide, fade, grow), each from
// a start value to an end value, played once over a duration with an easing
// curve through the framework's element animation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "fendrel/elements/animation.h"
#include "fendrel/elements/div.h"
#include "fendrel/executor/instant.h"
#include "fendrel/window/element_id.h"

namespace fendrel_base::motion {

// The style property an effect drives: the top or left inset, the opacity,
// the width or the height; a number past these drives the height. Plain
// value of three 32-bit fields.
struct TransitionEffect {
  enum class Kind : std::uint32_t { OffsetTop, OffsetLeft, Opacity, Width, Height };
  Kind kind = Kind::Opacity;
  float from = 0;
  float to = 1;

  // The property at eased progress `progress` written into `style`.
  void write(fendrel::StyleRefinement& style, float progress) const;
};

// Effects in order; two fit without a heap block. Plain value.
class EffectList {
 public:
  void push_back(TransitionEffect effect);
  std::size_t size() const { return m_size; }
  template <class F>
  void for_each(F&& f) const {
    for (std::size_t i = 0; i < m_size; ++i)
      f(i < m_inline.size() ? m_inline[i] : m_spilled[i - m_inline.size()]);
  }

 private:
  std::array<TransitionEffect, 2> m_inline{};
  std::vector<TransitionEffect> m_spilled;
  std::size_t m_size = 0;
};

// Threading: main-thread-only; consumed by `apply`.
class EffectTransition {
 public:
  EffectTransition(fendrel::Duration duration, fendrel::EasingFunction easing)
      : m_duration(duration), m_easing(std::make_shared<const fendrel::EasingFunction>(std::move(easing))) {}

  EffectTransition&& effect(TransitionEffect effect) && {
    m_effects.push_back(effect);
    return std::move(*this);
  }
  const EffectList& effects() const { return m_effects; }
  // The transition runs as timed under reduced motion too (`Animation::keep_motion`).
  EffectTransition&& keep_motion() && {
    m_keeps_motion = true;
    return std::move(*this);
  }

  // `element` animated once over the duration; `id` keys the play, so
  // rendering the element again continues it instead of restarting it. When
  // two effects drive one property the later wins.
  fendrel::AnimationElement<fendrel::Div> apply(fendrel::Div element, fendrel::ElementId id) &&;

 private:
  fendrel::Duration m_duration;
  std::shared_ptr<const fendrel::EasingFunction> m_easing;
  EffectList m_effects;
  bool m_keeps_motion = false;
};

}  // namespace fendrel_base::motion
