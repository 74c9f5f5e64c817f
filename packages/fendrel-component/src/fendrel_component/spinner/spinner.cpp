/*
 * Chooses the spinner's look at each render: an installed style's function, given a pixel edge, or
 * the built-in icon in an endless rotation.
 */
#include "fendrel_component/spinner/spinner.h"

#include <numbers>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/view/view.h"

namespace fendrel_component::spinner {

using namespace fendrel;

Pixels spinner_style_edge(ComponentSize size) {
  switch (size.kind()) {
    case ComponentSize::Kind::Custom:
      return size.custom_length();
    case ComponentSize::Kind::XSmall:
      return px(12);
    case ComponentSize::Kind::Small:
      return px(14);
    case ComponentSize::Kind::Medium:
      return px(16);
    case ComponentSize::Kind::Large:
      return px(24);
  }
  // Reached only if the kind matches no case; it then counts as `Medium`.
  return px(16);
}

AnyElement Spinner::render(Window&, App& app) && {
  if (app.has_global<SpinnerStyle>()) {
    const SpinnerStyle& style = app.global<SpinnerStyle>();
    // Both the pointer and the function it holds may be empty; either way the built-in icon is
    // used.
    if (style.render && *style.render)
      return (*style.render)(spinner_style_edge(m_size), m_style_color);
  }
  // The size is applied last, so it overrides the icon's own.
  icon::Icon turning = std::move(m_icon).with_size(m_size);
  if (m_color)
    turning = auto(std::move(turning)).text_color(*m_color);
  Animation turn = Animation(m_duration).repeat().with_easing(std::move(m_easing));
  return into_any_element(div().child(
      with_animation(std::move(turning), ElementId("circle"), std::move(turn), [](icon::Icon icon, float progress) {
        SvgTransformation transformation;
        // Radians: progress 0.25 is a quarter turn, and 1 meets 0 without a jump.
        transformation.rotate = progress * 2.0f * std::numbers::pi_v<float>;
        return std::move(icon).transform(transformation);
      })));
}

}  // namespace fendrel_component::spinner
