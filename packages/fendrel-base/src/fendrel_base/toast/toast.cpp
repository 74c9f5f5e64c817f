/*
 * Turns a toast into an alert `div`, moving its id and children out, so each toast renders only
 * once.
 */
#include "fendrel_base/toast/toast.h"

namespace fendrel_base::toast {

using namespace fendrel;

Stateful<Div> Toast::render(Window&, App&) && {
  Stateful<Div> base = div().id(std::move(m_id));
  base.interactivity().role = A11yRole::Alert;
  m_children.for_each([&](AnyElement& child) { base.push_child(std::move(child)); });
  base.style().refine(m_style);
  return base;
}

}  // namespace fendrel_base::toast
