// What the setup's steps drawn by the window's desktop share: a click that
// runs in an update of the desktop, an agent's entry in the agents table,
// and the footer's spacer.
//
// Threading: main-thread-only, while a window renders.
#pragma once

#include "desktop/shell/desktop.h"
#include "desktop/shell/onboarding/kit.h"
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

// `element` (which has an id and a click) reached by the keyboard: a tab
// stop, so that Enter or Space clicks it, marked while the keyboard moved
// the focus there with `focused` (a border colour, or a fill where the
// element has no border of its own). A tracked `handle` replaces the
// element's own.
inline fendrel::Div keyed(fendrel::Div element, fendrel::Hsla focused, bool border,
                          const fendrel::FocusHandle* handle = nullptr) {
  fendrel::Div reached = handle ? fendrel::Div(std::move(element).track_focus(*handle))
                                : fendrel::Div(std::move(element).focusable().tab_stop(true));
  return std::move(reached).focus_visible([focused, border](fendrel::StyleBuilder&& b) {
    return border ? std::move(b).border_color(focused) : std::move(b).background(fendrel::Fill(focused));
  });
}

// A row of the steps' lists and footers: items centred, `gap` apart.
inline fendrel::Div setup_row(float gap) {
  fendrel::Div row = fendrel::div();
  style::flex(row.style(), true, gap);
  row.style().align_items = fendrel::AlignItems::Center;
  return row;
}

// A list box of the steps: rounded, faintly filled and bordered, clipped.
inline fendrel::Div setup_list(const Palette& p) {
  fendrel::Div list = fendrel::div();
  style::flex(list.style(), false, 0);
  style::radius(list.style(), 12);
  style::fill(list.style(), alpha(p.text, 0.035f));
  style::border(list.style(), 1, alpha(p.text, 0.08f));
  list.style().overflow.x = fendrel::Overflow::Hidden;
  list.style().overflow.y = fendrel::Overflow::Hidden;
  return list;
}

// The line above an entry of a list that is not its first.
inline void setup_divider(fendrel::Div& row, const Palette& p) {
  row.style().border_widths.top = fendrel::AbsoluteLength(fendrel::px(1));
  row.style().border_color = alpha(p.text, 0.08f);
}

// The free width of a footer row.
inline fendrel::Div setup_spacer() {
  fendrel::Div space = fendrel::div();
  space.style().flex_grow = 1.0f;
  return space;
}

}  // namespace desktop::shell::onboarding
