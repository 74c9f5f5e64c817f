/*
 * Consumes a button's leading graphic and turns it into an element. An icon that is loading and a
 * spinner held from the start share one helper for size and colour, so the two look alike.
 */
#include "fendrel_component/button/button_icon.h"

#include "fendrel/app/app.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"

namespace fendrel_component::button {

using namespace fendrel;

namespace {

spinner::Spinner button_icon_spinner(spinner::Spinner spinner, ComponentSize size, std::optional<Hsla> color) {
  // The builder works on the temporary made by auto(...), so the assignment never moves spinner
  // onto itself.
  spinner = auto(std::move(spinner)).with_size(size);
  if (color)
    spinner = auto(std::move(spinner)).style_color(*color);
  return spinner;
}

}  // namespace

AnyElement ButtonIcon::render(Window& window, App& app) && {
  if (icon::Icon* shown = std::get_if<icon::Icon>(&m_variant)) {
    if (m_loading) {
      spinner::Spinner turning = spinner::spinner();
      if (m_loading_icon)
        turning = auto(std::move(turning)).icon(std::move(*m_loading_icon));
      return button_icon_spinner(std::move(turning), m_size, m_color).render(window, app);
    }
    return into_any_element(std::move(*shown).with_size(m_size));
  }
  if (spinner::Spinner* turning = std::get_if<spinner::Spinner>(&m_variant))
    return button_icon_spinner(std::move(*turning), m_size, m_color).render(window, app);
  // Only a ring is left here, so std::get cannot throw.
  return std::get<progress::ProgressCircle>(std::move(m_variant)).with_size(m_size).render(window, app);
}

}  // namespace fendrel_component::button
