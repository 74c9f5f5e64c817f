// The leading graphic of a button: an icon, a spinner or a progress ring,
// drawn at the button's size, and turned into a spinner while the button is
// loading so that the button does not change its width.
#pragma once

#include <optional>
#include <utility>
#include <variant>

#include "fendrel/color/hsla.h"
#include "fendrel/element/any_element.h"
#include "fendrel_component/icon/icon.h"
#include "fendrel_component/progress/progress_circle.h"
#include "fendrel_component/spinner/spinner.h"
#include "fendrel_component/styled/size.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace fendrel_component::button {

using styled::ComponentSize;

// The graphic itself. Move-only (a progress ring holds its children).
using ButtonIconVariant = std::variant<icon::Icon, spinner::Spinner, progress::ProgressCircle>;

// A component built by the button from its own fields on every frame.
// Threading: main-thread-only; lives for one frame.
class ButtonIcon {
 public:
  explicit ButtonIcon(ButtonIconVariant variant) : m_variant(std::move(variant)) {}
  ButtonIcon(icon::Icon icon) : m_variant(std::move(icon)) {}  // NOLINT(google-explicit-constructor)
  ButtonIcon(icon::IconName name) : m_variant(icon::Icon(name)) {}  // NOLINT(google-explicit-constructor)
  ButtonIcon(spinner::Spinner spinner) : m_variant(std::move(spinner)) {}  // NOLINT(google-explicit-constructor)
  ButtonIcon(progress::ProgressCircle ring) : m_variant(std::move(ring)) {}  // NOLINT(google-explicit-constructor)
  ButtonIcon(ButtonIcon&&) noexcept = default;
  ButtonIcon& operator=(ButtonIcon&&) noexcept = default;

  // The icon the loading spinner turns; none turns the `Loader` icon.
  ButtonIcon&& loading_icon(std::optional<icon::Icon> icon) && {
    m_loading_icon = std::move(icon);
    return std::move(*this);
  }
  ButtonIcon&& with_size(ComponentSize size) && {
    m_size = size;
    return std::move(*this);
  }
  // Handed to a spinner as its style colour; an icon or ring keeps its own.
  ButtonIcon&& color(std::optional<fendrel::Hsla> color) && {
    m_color = color;
    return std::move(*this);
  }
  ButtonIcon&& loading(bool loading) && {
    m_loading = loading;
    return std::move(*this);
  }

  const ButtonIconVariant& variant() const { return m_variant; }
  ComponentSize size() const { return m_size; }
  const std::optional<fendrel::Hsla>& icon_color() const { return m_color; }
  bool is_loading() const { return m_loading; }

  // While loading, an icon becomes a spinner (one eased turn per 800 ms) of
  // the loading icon or `Loader`; a spinner or ring stays what it is. The
  // graphic takes the size, and a spinner the style colour.
  fendrel::AnyElement render(fendrel::Window& window, fendrel::App& app) &&;

 private:
  std::optional<icon::Icon> m_loading_icon;
  ButtonIconVariant m_variant;
  ComponentSize m_size = ComponentSize::Medium;
  std::optional<fendrel::Hsla> m_color;
  bool m_loading = false;
};

}  // namespace fendrel_component::button
