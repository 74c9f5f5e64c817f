/*
 * Consumes the builder in one pass: accessibility data goes onto the base div first, then the
 * children and style, and that div is returned.
 */
#include "fendrel_base/progress/progress.h"

namespace fendrel_base::progress {

using namespace fendrel;

Stateful<Div> Progress::render(Window&, App&) && {
  Interactivity& interactivity = m_base.interactivity();
  interactivity.role = A11yRole::ProgressIndicator;
  AriaProperties& aria = interactivity.extras().aria();
  if (m_accessibility_label)
    aria.label = std::move(*m_accessibility_label);
  if (!m_indeterminate)
    aria.numeric_value = static_cast<double>(m_value);
  // The bounds are set even when indeterminate, where only the current value is left out.
  aria.min_numeric_value = 0.0;
  aria.max_numeric_value = 100.0;
  m_children.for_each([&](AnyElement& child) { m_base.push_child(std::move(child)); });
  m_base.style().refine(m_style);
  return std::move(m_base);
}

}  // namespace fendrel_base::progress
