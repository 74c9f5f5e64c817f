#include "fendrel_base/motion/effects.h"

#include "fendrel/geometry/length.h"

namespace fendrel_base::motion {

using namespace fendrel;

void TransitionEffect::write(StyleRefinement& style, float progress) const {
  const float value = from + (to - from) * progress;
  switch (kind) {
    case Kind::OffsetTop:
      style.inset.top = Length(px(value));
      break;
    case Kind::OffsetLeft:
      style.inset.left = Length(px(value));
      break;
    case Kind::Opacity:
      style.opacity = value;
      break;
    case Kind::Width:
      style.size.width = Length(px(value));
      break;
    case Kind::Height:
    default:
      // An effect read from a number past the known ones still drives a
      // property, the last one, rather than silently nothing.
      style.size.height = Length(px(value));
      break;
  }
}

void EffectList::push_back(TransitionEffect effect) {
  if (m_size < m_inline.size())
    m_inline[m_size] = effect;
  else
    m_spilled.push_back(effect);
  ++m_size;
}

AnimationElement<Div> EffectTransition::apply(Div element, ElementId id) && {
  Animation animation(m_duration);
  // The easing is shared with the animation, not copied.
  animation.easing = std::move(m_easing);
  animation.keeps_motion = m_keeps_motion;
  return with_animation(std::move(element), std::move(id), std::move(animation),
                        [effects = std::move(m_effects)](Div div, float progress) {
                          effects.for_each([&](const TransitionEffect& effect) { effect.write(div.style(), progress); });
                          return div;
                        });
}

}  // namespace fendrel_base::motion
