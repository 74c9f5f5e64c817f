// The spinner: an icon that keeps turning around its centre while work is
// under way, or the look of an installed `SpinnerStyle`, which replaces every
// spinner at once (the design kit installs its own loader this way).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "fendrel/color/hsla.h"
#include "fendrel/element/element.h"
#include "fendrel/elements/animation.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel_component/icon/icon.h"
#include "fendrel_component/styled/size.h"

namespace fendrel_component::spinner {

using styled::ComponentSize;

// The application-wide replacement look: given the edge in pixels and the
// spinner's `style_color`, the element to show. Installed with
// `App::set_global`; a later one replaces it. Plain value; copies share the
// function.
struct SpinnerStyle {
  std::shared_ptr<const std::function<fendrel::AnyElement(fendrel::Pixels, std::optional<fendrel::Hsla>)>> render;
};

// The edge an installed style gets: `Custom` its own pixels (a bad length
// counts as 0), then 12, 14, 16 and 24 pixels whatever the rem size.
fendrel::Pixels spinner_style_edge(ComponentSize size);

// A component. Threading: main-thread-only.
class Spinner {
 public:
  // The `Loader` icon at `Medium`, one eased turn every 800 ms.
  Spinner() = default;

  // Turns `icon` at the spinner's size, whatever size it had.
  Spinner&& icon(icon::Icon icon) && {
    m_icon = std::move(icon);
    return std::move(*this);
  }
  Spinner&& with_size(ComponentSize size) && {
    m_size = size;
    return std::move(*this);
  }
  // The turning icon's colour in the built-in look.
  Spinner&& color(fendrel::Hsla color) && {
    m_color = color;
    return std::move(*this);
  }
  // The colour handed to an installed `SpinnerStyle`.
  Spinner&& style_color(fendrel::Hsla color) && {
    m_style_color = color;
    return std::move(*this);
  }

  // The installed style's element, or a div holding the icon turned by an
  // animation under the id "circle" (repeating; under reduced motion it
  // stands at rest and asks for no frame).
  fendrel::AnyElement render(fendrel::Window& window, fendrel::App& app) &&;

 private:
  icon::Icon m_icon = icon::Icon(icon::IconName::Loader);
  ComponentSize m_size = ComponentSize::Medium;
  fendrel::Duration m_duration = std::chrono::milliseconds(800);
  fendrel::EasingFunction m_easing = fendrel::easing::ease_in_out;
  std::optional<fendrel::Hsla> m_color;
  std::optional<fendrel::Hsla> m_style_color;
};

inline Spinner spinner() { return Spinner(); }

}  // namespace fendrel_component::spinner
