/*
 * Turns the editor's options into a configured Input in one consuming call: theme fonts first,
 * then the options, then the caller's style.
 */
#include "fendrel_component/input/editor.h"

#include "fendrel_component/theme/theme.h"

namespace fendrel_component::input {

using namespace fendrel;

Input Editor::render(Window&, App& app) && {
  const theme::Theme& theme = theme::Theme::global(app);
  Input input{TextInputState(m_state)};
  StyleRefinement& s = input.style();
  s.text.font_family = theme.mono_font_family;
  s.text.font_size = AbsoluteLength(theme.mono_font_size);
  s.text.line_height = relative(1.5f);
  // auto(...) moves the input into a temporary first, so a builder returning a reference to its
  // own object cannot make this a self-move.
  if (m_height)
    input = auto(std::move(input)).height(*m_height);
  input = auto(std::move(input))
              .framed(m_framed)
              .bordered(m_bordered)
              .disabled(m_disabled)
              .readonly(m_readonly)
              .role(m_role)
              .focus_border(false);
  if (m_aria_label)
    input = auto(std::move(input)).aria_label(*m_aria_label);
  if (m_context_menu)
    input = auto(std::move(input)).context_menu(m_context_menu);
  if (m_on_paste)
    input = auto(std::move(input)).on_paste(m_on_paste);
  // Refined last so that a caller's font or line height beats the values set above.
  input.style().refine(m_style);
  return input;
}

}  // namespace fendrel_component::input
