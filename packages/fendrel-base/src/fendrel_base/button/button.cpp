#include "fendrel_base/button/button.h"

#include "fendrel/app/app.h"
#include "fendrel/window/window.h"
#include "fendrel_base/control.h"

namespace fendrel_base::button {

using namespace fendrel;

Button::Button(ElementId id) : m_base(div().id(id)), m_id(std::move(id)) {}

FocusHandle Button::focus_handle(Window& window, App& app) const {
  return control_focus_handle(m_focus_handle, m_id, window, app);
}

Stateful<Div> Button::render(Window& window, App& app) && {
  FocusHandle handle = focus_handle(window, app);
  StyleRefinement style = layered_style(m_style, {{&m_styles.selected, m_selected}, {&m_styles.disabled, m_disabled}});

  // Centred content at a line height of the font size, unless the caller
  // says otherwise: its style is merged over these below.
  StyleRefinement& own = m_base.style();
  own.display = Display::Flex;
  own.align_items = AlignItems::Center;
  own.justify_content = AlignContent::Center;
  own.text.line_height = relative(1);

  Interactivity& interactivity = m_base.interactivity();
  interactivity.role = m_role.resolve(A11yRole::Button, interactivity.role);
  if (m_accessibility_label)
    interactivity.extras().aria().label = std::move(*m_accessibility_label);

  const bool enabled = !m_disabled;
  if (enabled && m_focusable) {
    interactivity.tracked_focus_handle = std::move(handle).tab_index(m_tab_index).tab_stop(m_tab_stop);
    interactivity.focusable = true;
  }
  if (enabled) {
    if (m_on_click)
      std::move(m_base).on_click(
          [handler = std::move(m_on_click)](const ClickEvent& event, Window& window, App& app) {
            (*handler)(event, window, app);
          });
  } else {
    // A disabled button swallows left presses, so a row or card around it
    // does not act on a press meant for the button.
    std::move(m_base).on_mouse_down(MouseButton::Left,
                                             [](const MouseDownEvent&, Window&, App& app) {
                                               app.set_propagate_event(false);
                                             });
  }
  m_children.for_each([&](AnyElement& child) { m_base.push_child(std::move(child)); });
  own.refine(style);
  return std::move(m_base);
}

}  // namespace fendrel_base::button
