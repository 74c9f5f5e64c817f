#include "fendrel_base/switch/switch.h"

#include "fendrel/app/app.h"
#include "fendrel/window/window.h"
#include "fendrel_base/control.h"

namespace fendrel_base::switch_ {

using namespace fendrel;

Switch::Switch(ElementId id) : m_base(div().id(id)), m_id(std::move(id)) {}

FocusHandle Switch::focus_handle(Window& window, App& app) const {
  return control_focus_handle(m_focus_handle, m_id, window, app);
}

Stateful<Div> Switch::render(Window& window, App& app) && {
  FocusHandle handle = focus_handle(window, app);
  StyleRefinement style = layered_style(m_style, {{&m_styles.checked, m_checked}, {&m_styles.disabled, m_disabled}});

  Interactivity& interactivity = m_base.interactivity();
  interactivity.role = A11yRole::Switch;
  AriaProperties& aria = interactivity.extras().aria();
  aria.toggled = m_checked ? A11yToggled::True : A11yToggled::False;
  if (m_accessibility_label)
    aria.label = std::move(*m_accessibility_label);

  // Fixed now: every click until the owner re-renders asks for the same.
  const bool requested = !m_checked;
  if (!m_disabled) {
    interactivity.tracked_focus_handle = std::move(handle).tab_index(m_tab_index).tab_stop(m_tab_stop);
    interactivity.focusable = true;
    if (m_on_change)
      std::move(m_base).on_click([handler = std::move(m_on_change), requested](const ClickEvent& event,
                                                                               Window& window, App& app) {
        (*handler)(requested, event, window, app);
      });
  } else {
    // A left press on a disabled switch stops here, so the settings row
    // around it does not toggle it some other way.
    std::move(m_base).on_mouse_down(MouseButton::Left, [](const MouseDownEvent&, Window&, App& app) {
      app.set_propagate_event(false);
    });
  }
  m_children.for_each([&](AnyElement& child) { m_base.push_child(std::move(child)); });
  m_base.style().refine(style);
  return std::move(m_base);
}

template <class Base, class Derived>
Base SwitchPart<Base, Derived>::render(Window&, App&) && {
  StyleRefinement style = layered_style(m_style, {{&m_styles.checked, m_checked}, {&m_styles.disabled, m_disabled}});
  m_children.for_each([&](AnyElement& child) { m_base.push_child(std::move(child)); });
  m_base.style().refine(style);
  return std::move(m_base);
}

template class SwitchPart<Stateful<Div>, SwitchTrack>;
template class SwitchPart<Div, SwitchThumb>;

}  // namespace fendrel_base::switch_
