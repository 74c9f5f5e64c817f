// What the setup's steps drawn by the window's desktop share: a click that
// runs in an update of the desktop, an agent's entry in the agents table,
// and the footer's spacer.
//
// Threading: main-thread-only, while a window renders.
#pragma once

#include "desktop/shell/desktop.h"
#include "desktop/shell/onboarding/setup.h"
#include "fendrel/elements/div.h"
#include "fendrel/window/window.h"

namespace desktop::shell::onboarding {

// A click that runs `body(desktop, window, cx)` in an update of the desktop.
template <class F>
auto setup_click(Desktop::Cx& cx, F body) {
  return fendrel::Window::listener_for<fendrel::ClickEvent>(
      cx.entity(), [body](Desktop& d, const fendrel::ClickEvent&, fendrel::Window& w, Desktop::Cx& dcx) {
        body(d, w, dcx);
      });
}

// The agents table's entry of `provider`.
inline const AgentEntry& agent_entry(Provider provider) {
  for (const AgentEntry& entry : k_agents)
    if (entry.provider == provider)
      return entry;
  return k_agents.front();
}

// The free width of a footer row.
inline fendrel::Div setup_spacer() {
  fendrel::Div space = fendrel::div();
  space.style().flex_grow = 1.0f;
  return space;
}

}  // namespace desktop::shell::onboarding
