#include "fendrel_base/switch/switch.h"

#include "fendrel/app/app.h"
#include "fendrel/window/window.h"
#include "fendrel_base/control.h"

namespace fendrel_base::switch_ {

using namespace fendrel;

Stateful<Div> Switch::render(Window& window, App& app) && {
  FocusHandle handle = focus_handle(window, app);
  StyleRefinement style = layered_style(m_style, {{&m_styles.checked, m_checked}, {&m_styles.disabled, m_disabled}});

  Interactivity& interactivity = m_base.interactivity();
  interactivity.role = A11yRole::Switch;
  interactivity.extras().aria().toggled = m_checked ? A11yToggled::True : A11yToggled::False;
  write_label();

  // Fixed now: every click until the owner re-renders asks for the same.
  const bool requested = !m_checked;
  if (!m_disabled) {
    take_focus(std::move(handle));
    if (m_on_change)
      click_and_reader_press(interactivity, [handler = std::move(m_on_change), requested](
                                                  const ClickEvent& event, Window& window, App& app) {
        (*handler)(requested, event, window, app);
      });
  } else {
    // A left press on a disabled switch stops here, so the settings row
    // around it does not toggle it some other way.
    stop_left_presses();
  }
  return finish(style);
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
