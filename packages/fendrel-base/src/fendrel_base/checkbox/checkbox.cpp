#include "fendrel_base/checkbox/checkbox.h"

#include "fendrel/app/app.h"
#include "fendrel/window/window.h"
#include "fendrel_base/control.h"

namespace fendrel_base::checkbox {

using namespace fendrel;

A11yToggled toggled(CheckboxState state) {
  switch (state) {
    case CheckboxState::Unchecked:
      return A11yToggled::False;
    case CheckboxState::Checked:
      return A11yToggled::True;
    case CheckboxState::Indeterminate:
      return A11yToggled::Mixed;
  }
  return A11yToggled::False;
}

namespace {

StyleRefinement state_style(const StyleRefinement& own, const CheckboxStyles& styles, CheckboxState state,
                            bool disabled) {
  return layered_style(own, {{&styles.checked, state == CheckboxState::Checked},
                             {&styles.indeterminate, state == CheckboxState::Indeterminate},
                             {&styles.disabled, disabled}});
}

}  // namespace

Checkbox::Checkbox(ElementId id) : m_base(div().id(id)), m_id(std::move(id)) {}

FocusHandle Checkbox::focus_handle(Window& window, App& app) const {
  return control_focus_handle(m_focus_handle, m_id, window, app);
}

Stateful<Div> Checkbox::render(Window& window, App& app) && {
  FocusHandle handle = focus_handle(window, app);
  StyleRefinement style = state_style(m_style, m_styles, m_state, m_disabled);

  Interactivity& interactivity = m_base.interactivity();
  interactivity.role = m_role.resolve(A11yRole::CheckBox, interactivity.role);
  AriaProperties& aria = interactivity.extras().aria();
  aria.toggled = toggled(m_state);
  if (m_accessibility_label)
    aria.label = std::move(*m_accessibility_label);

  // Fixed now: every click until the owner re-renders asks for the same.
  const CheckboxState requested = requested_state(m_state);
  if (!m_disabled) {
    interactivity.tracked_focus_handle = std::move(handle).tab_index(m_tab_index).tab_stop(m_tab_stop);
    interactivity.focusable = true;
    if (m_on_change)
      std::move(m_base).on_click([handler = std::move(m_on_change), requested](const ClickEvent& event,
                                                                               Window& window, App& app) {
        (*handler)(requested, event, window, app);
      });
  }
  m_children.for_each([&](AnyElement& child) { m_base.push_child(std::move(child)); });
  m_base.style().refine(style);
  return std::move(m_base);
}

Div CheckboxIndicator::render(Window&, App&) && {
  StyleRefinement style = state_style(m_style, m_styles, m_state, m_disabled);
  m_children.for_each([&](AnyElement& child) { m_base.push_child(std::move(child)); });
  m_base.style().refine(style);
  return std::move(m_base);
}

}  // namespace fendrel_base::checkbox
