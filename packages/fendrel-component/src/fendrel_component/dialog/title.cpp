/*
 * Writes the heading's default type into the base title's own style, lays the caller's style over
 * it, then moves the children in and renders the base.
 */
#include "fendrel_component/dialog/title.h"

#include "fendrel/app/app.h"
#include "fendrel/window/window.h"

namespace fendrel_component::dialog::title {

using namespace fendrel;

Stateful<Div> DialogTitle::render(Window& window, App& app) && {
  StyleRefinement& base = m_base.style();
  base.text.font_weight = FontWeight{600};
  base.text.font_size = rems(1.0f);
  base.text.line_height = relative(1.25f);
  base.refine(m_style);
  m_children.for_each([&](AnyElement& child) { m_base.push_child(std::move(child)); });
  return std::move(m_base).render(window, app);
}

}  // namespace fendrel_component::dialog::title
