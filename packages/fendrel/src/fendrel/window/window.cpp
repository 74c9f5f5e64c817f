// The application's stand-in window.
#include "fendrel/window/window.h"

#include <utility>

namespace fendrel {

Window::Window(AnyWindowHandle handle, std::unique_ptr<PlatformWindow> platform_window)
    : m_handle(handle), m_platform_window(std::move(platform_window)) {}

Window::~Window() = default;

void Window::refresh() {
  if (!m_invalidator.not_drawing())
    return;
  m_refreshing = true;
  m_invalidator.set_dirty(true);
}

// Focusing the element that already has the focus returns early, so the change count and any
// pending keystrokes stay as they are.
void Window::focus(const FocusHandle& handle) {
  if (!m_focus_enabled || m_focus == handle.id())
    return;
  m_focus = handle.id();
  ++m_focus_change_count;
  clear_pending_keystrokes();
  refresh();
}

void Window::blur() {
  if (!m_focus_enabled)
    return;
  // Counts only a real loss of focus: a second blur in a row leaves the count alone but still asks
  // for a refresh.
  if (m_focus)
    ++m_focus_change_count;
  m_focus.reset();
  refresh();
}

}  // namespace fendrel
