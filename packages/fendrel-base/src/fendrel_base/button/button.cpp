#include "fendrel_base/button/button.h"

#include "fendrel/app/app.h"
#include "fendrel/window/window.h"
#include "fendrel_base/global_state/global_state.h"

namespace fendrel_base::button {

using namespace fendrel;

Stateful<Div> Button::render(Window& window, App& app) && {
  FocusHandle handle = focus_handle(window, app);
  const bool selected_look = m_selected.value_or(false) || m_highlighted;
  StyleRefinement style = layered_style(m_style, {{&m_styles.selected, selected_look}, {&m_styles.disabled, m_disabled}});

  // Centred content at a line height of the font size, unless the caller
  // says otherwise: its style is merged over these at the end.
  StyleRefinement& own = m_base.style();
  own.display = Display::Flex;
  own.align_items = AlignItems::Center;
  own.justify_content = AlignContent::Center;
  own.text.line_height = relative(1);

  Interactivity& interactivity = m_base.interactivity();
  interactivity.role = m_role.resolve(A11yRole::Button, interactivity.role);
  write_label();
  // What a reader says of the button: greyed, and, for one its owner
  // keeps a chosen state for, that state: for an item of a set (a tab, a
  // list's row, a radio button) whether it is the chosen one, for any
  // other button whether it is pressed, as a toggle button is.
  if (m_disabled)
    interactivity.extras().aria().disabled = true;
  if (m_selected) {
    if (interactivity.role == A11yRole::Tab || interactivity.role == A11yRole::ListItem ||
        interactivity.role == A11yRole::ListBoxOption || interactivity.role == A11yRole::TreeItem ||
        interactivity.role == A11yRole::RadioButton)
      interactivity.extras().aria().selected = *m_selected;
    else
      interactivity.extras().aria().toggled = *m_selected ? A11yToggled::True : A11yToggled::False;
  }

  if (!m_disabled && m_focusable)
    take_focus(std::move(handle));
  if (!m_disabled) {
    // A press on a button is the button's: dragging from it selects no text,
    // as in desktop tools.
    std::move(m_base).on_mouse_down(MouseButton::Left, [](const MouseDownEvent&, Window&, App& app) {
      GlobalState::init(app);
      GlobalState::suppress_text_selection(app);
    });
    if (m_on_click)
      click_and_reader_press(interactivity, [handler = std::move(m_on_click)](const ClickEvent& event, Window& window,
                                                                              App& app) { (*handler)(event, window, app); });
  } else {
    stop_left_presses();
  }
  return finish(style);
}

}  // namespace fendrel_base::button
