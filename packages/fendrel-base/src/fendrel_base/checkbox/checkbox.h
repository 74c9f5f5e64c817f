// The unstyled checkbox: `Checkbox`, a focusable stateful div that announces
// itself as a check box and reports each click as the state it asks for, and
// `CheckboxIndicator`, the box that shows the mark. The owner keeps the state
// and re-renders after `on_change`.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "fendrel/element/child_list.h"
#include "fendrel/elements/div.h"
#include "fendrel/window/element_id.h"
#include "fendrel/window/focus.h"
#include "fendrel_base/control.h"
#include "fendrel_base/role.h"

namespace fendrel_base::checkbox {

enum class CheckboxState : std::uint8_t { Unchecked, Checked, Indeterminate };

// What a click on a checkbox in `state` asks for: a checked box asks to be
// cleared, an unchecked or indeterminate one to be checked.
constexpr CheckboxState requested_state(CheckboxState state) {
  return state == CheckboxState::Checked ? CheckboxState::Unchecked : CheckboxState::Checked;
}

fendrel::A11yToggled toggled(CheckboxState state);

// Per-state styles over the caller's own. Plain values.
struct CheckboxStyles {
  fendrel::StyleRefinement checked;
  fendrel::StyleRefinement indeterminate;
  fendrel::StyleRefinement disabled;
};
using CheckboxIndicatorStyles = CheckboxStyles;

using ChangeHandler =
    std::function<void(CheckboxState requested, const fendrel::ClickEvent&, fendrel::Window&, fendrel::App&)>;

// Threading: main-thread-only; lives for one frame and is consumed by its
// render.
class Checkbox : public FocusableControl<Checkbox> {
 public:
  explicit Checkbox(fendrel::ElementId id) : FocusableControl(std::move(id)) {}
  Checkbox(Checkbox&&) noexcept = default;
  Checkbox& operator=(Checkbox&&) noexcept = default;

  Checkbox&& state(CheckboxState state) && {
    m_state = state;
    return std::move(*this);
  }
  Checkbox&& role(RoleSetting role) && {
    m_role = role;
    return std::move(*this);
  }
  template <class F>
  Checkbox&& styles(F&& f) && {
    m_styles = std::forward<F>(f)(std::move(m_styles));
    return std::move(*this);
  }
  Checkbox&& on_change(ChangeHandler handler) && {
    m_on_change = std::make_shared<const ChangeHandler>(std::move(handler));
    return std::move(*this);
  }

  fendrel::Stateful<fendrel::Div> render(fendrel::Window& window, fendrel::App& app) &&;

 private:
  CheckboxStyles m_styles;
  std::shared_ptr<const ChangeHandler> m_on_change;
  CheckboxState m_state = CheckboxState::Unchecked;
  RoleSetting m_role = RoleSetting::control();
};

// The box that shows the mark; reacts to no input. Threading: as `Checkbox`.
class CheckboxIndicator : public fendrel::Styled<CheckboxIndicator>,
                          public fendrel::ParentElement<CheckboxIndicator> {
 public:
  CheckboxIndicator() = default;
  CheckboxIndicator(CheckboxIndicator&&) noexcept = default;
  CheckboxIndicator& operator=(CheckboxIndicator&&) noexcept = default;

  CheckboxIndicator&& state(CheckboxState state) && {
    m_state = state;
    return std::move(*this);
  }
  CheckboxIndicator&& disabled(bool disabled) && {
    m_disabled = disabled;
    return std::move(*this);
  }
  template <class F>
  CheckboxIndicator&& styles(F&& f) && {
    m_styles = std::forward<F>(f)(std::move(m_styles));
    return std::move(*this);
  }

  fendrel::Div render(fendrel::Window& window, fendrel::App& app) &&;

  fendrel::StyleRefinement& style() { return m_style; }
  void push_child(fendrel::AnyElement child) { m_children.push(std::move(child)); }

 private:
  fendrel::Div m_base;
  fendrel::StyleRefinement m_style;
  CheckboxIndicatorStyles m_styles;
  fendrel::ChildList m_children;
  bool m_disabled = false;
  CheckboxState m_state = CheckboxState::Unchecked;
};

inline Checkbox checkbox(fendrel::ElementId id) { return Checkbox(std::move(id)); }
inline CheckboxIndicator checkbox_indicator() { return CheckboxIndicator(); }

}  // namespace fendrel_base::checkbox
