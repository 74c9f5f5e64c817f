/*
 * Turns the options gathered on a text area into an `Input` over the same state. Options that may
 * be unset are passed on only when they were set, so the input keeps its own default for the
 * others.
 */
#include "fendrel_component/input/textarea.h"

namespace fendrel_component::input {

using namespace fendrel;

Input Textarea::into_input() && {
  Input input{TextInputState(m_state)};
  if (m_token)
    input = auto(std::move(input)).token_renderer(m_token);
  if (m_on_token_click)
    input = auto(std::move(input)).on_token_click(m_on_token_click);
  input = auto(std::move(input))
              .framed(m_framed)
              .bordered(m_bordered)
              .disabled(m_disabled)
              .readonly(m_readonly)
              .role(m_role)
              .with_size(m_size);
  if (m_height)
    input = auto(std::move(input)).height(*m_height);
  if (m_accessibility_id)
    input = auto(std::move(input)).accessibility_id(*m_accessibility_id);
  if (m_aria_label)
    input = auto(std::move(input)).aria_label(*m_aria_label);
  if (m_context_menu)
    input = auto(std::move(input)).context_menu(m_context_menu);
  if (m_on_paste)
    input = auto(std::move(input)).on_paste(m_on_paste);
  // Refined after all the setters, so a field set on the text area's style wins over what they
  // wrote to the same field.
  input.style().refine(m_style);
  return input;
}

}  // namespace fendrel_component::input
