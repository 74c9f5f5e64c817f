// The unstyled button: a focusable stateful div that announces itself as a
// button, reports clicks to one handler and takes its whole look from the
// styles its caller fills. Rebuilt every frame; its owner keeps `selected`
// and `disabled` and re-renders after the handler ran.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "fendrel/elements/div.h"
#include "fendrel/window/element_id.h"
#include "fendrel_base/control.h"
#include "fendrel_base/role.h"

namespace fendrel_base::button {

// Per-state styles over the caller's own. Plain value.
struct ButtonStyles {
  fendrel::StyleRefinement selected;
  fendrel::StyleRefinement disabled;
};

using ClickHandler = std::function<void(const fendrel::ClickEvent&, fendrel::Window&, fendrel::App&)>;

// Threading: main-thread-only; lives for one frame and is consumed by its
// render.
class Button : public FocusableControl<Button> {
 public:
  explicit Button(fendrel::ElementId id) : FocusableControl(std::move(id)) {}
  Button(Button&&) noexcept = default;
  Button& operator=(Button&&) noexcept = default;

  // The owner's chosen state: drawn in the selected style and read out
  // (as the chosen item of a set, or as a pressed toggle).
  Button&& selected(bool selected) && {
    m_selected = selected;
    return std::move(*this);
  }
  // The selected style alone, for a look that is no state of the button
  // (the row a menu's keys point at, a trigger whose menu is open).
  Button&& highlighted(bool highlighted) && {
    m_highlighted = highlighted;
    return std::move(*this);
  }
  Button&& focusable(bool focusable) && {
    m_focusable = focusable;
    return std::move(*this);
  }
  Button&& role(RoleSetting role) && {
    m_role = role;
    return std::move(*this);
  }
  // `f(ButtonStyles) -> ButtonStyles` replaces the record.
  template <class F>
  Button&& styles(F&& f) && {
    m_styles = std::forward<F>(f)(std::move(m_styles));
    return std::move(*this);
  }
  // Only the last handler counts.
  Button&& on_click(ClickHandler handler) && {
    m_on_click = std::make_shared<const ClickHandler>(std::move(handler));
    return std::move(*this);
  }

  fendrel::Stateful<fendrel::Div> render(fendrel::Window& window, fendrel::App& app) &&;

 private:
  ButtonStyles m_styles;
  std::shared_ptr<const ClickHandler> m_on_click;
  // Unset for a button with no chosen state: it reads as a plain button.
  std::optional<bool> m_selected;
  bool m_highlighted = false;
  bool m_focusable = true;
  RoleSetting m_role = RoleSetting::control();
};

inline Button button(fendrel::ElementId id) { return Button(std::move(id)); }

}  // namespace fendrel_base::button
