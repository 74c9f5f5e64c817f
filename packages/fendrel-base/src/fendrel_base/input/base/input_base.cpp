/*
 * Assembles the container for one frame: the builder's setters only record style, flags, role and
 * children, and the render call applies them all to the container and moves it out.
 */
#include "fendrel_base/input/base/input_base.h"

#include "fendrel_base/control.h"

namespace fendrel_base::input {

fendrel::Stateful<fendrel::Div> InputBase::render(fendrel::Window&, fendrel::App&) && {
  const fendrel::StyleRefinement style =
      layered_style(m_style, {{&m_styles.focused, m_focused}, {&m_styles.disabled, m_disabled}});
  fendrel::Interactivity& interactivity = m_base.interactivity();
  interactivity.role = m_role.resolve(fendrel::A11yRole::TextInput, interactivity.role);
  // Moving the children out of the list leaves the builder spent.
  m_children.for_each([&](fendrel::AnyElement& child) { m_base.push_child(std::move(child)); });
  m_base.style().refine(style);
  return std::move(m_base);
}

}  // namespace fendrel_base::input
