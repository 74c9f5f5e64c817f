#include "desktop/focus/first_control.h"

#include "fendrel/app/app.h"
#include "fendrel/window/window.h"

namespace desktop {

void FirstControlFocus::on_render(fendrel::Window& window) {
  if (!*m_page)
    return;
  if (window.focused() != std::optional<fendrel::FocusId>((*m_page)->id())) {
    m_page->reset();
    return;
  }
  // This draw's controls join the tab order once its frame is drawn.
  window.on_next_frame([page = m_page](fendrel::Window& drawn, fendrel::App&) {
    if (!*page)
      return;
    const fendrel::FocusId id = (*page)->id();
    if (drawn.focused() != std::optional<fendrel::FocusId>(id) || drawn.focus_first_within(id))
      page->reset();
  });
}

}  // namespace desktop
