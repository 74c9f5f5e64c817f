/*
 * Turns the state an owner holds into one frame of a checkbox and of its indicator. Both layer
 * their styles through the same helper, so equal states and styles give them matching looks.
 * Neither keeps a new state: a click only passes the requested one to the handler, and the box
 * changes once its owner renders it again with that state.
 */
#include "fendrel_base/checkbox/checkbox.h"

#include "fendrel/app/app.h"
#include "fendrel/window/window.h"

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
  // Reached only by a value outside the enum, which then reads as unchecked.
  return A11yToggled::False;
}

namespace {

StyleRefinement state_style(const StyleRefinement& own, const CheckboxStyles& styles, CheckboxState state,
                            bool disabled) {
  // One state is compared twice, so checked and indeterminate never apply together, while disabled
  // can join either.
  return layered_style(own, {{&styles.checked, state == CheckboxState::Checked},
                             {&styles.indeterminate, state == CheckboxState::Indeterminate},
                             {&styles.disabled, disabled}});
}

}  // namespace

Stateful<Div> Checkbox::render(Window& window, App& app) && {
  FocusHandle handle = focus_handle(window, app);
  StyleRefinement style = state_style(m_style, m_styles, m_state, m_disabled);

  Interactivity& interactivity = m_base.interactivity();
  interactivity.role = m_role.resolve(A11yRole::CheckBox, interactivity.role);
  interactivity.extras().aria().toggled = toggled(m_state);
  write_label();

  // Fixed now: every click until the owner re-renders asks for the same.
  const CheckboxState requested = requested_state(m_state);
  // A disabled box gets neither focus nor a handler, but its toggled state and label are already
  // written above.
  if (!m_disabled) {
    take_focus(std::move(handle));
    if (m_on_change)
      click_and_reader_press(interactivity, [handler = std::move(m_on_change), requested](
                                                  const ClickEvent& event, Window& window, App& app) {
        (*handler)(requested, event, window, app);
      });
  }
  return finish(style);
}

Div CheckboxIndicator::render(Window&, App&) && {
  StyleRefinement style = state_style(m_style, m_styles, m_state, m_disabled);
  m_children.for_each([&](AnyElement& child) { m_base.push_child(std::move(child)); });
  m_base.style().refine(style);
  return std::move(m_base);
}

}  // namespace fendrel_base::checkbox
