// The panel-wide keystroke interceptor: routes each key of the panel's
// window to the popup, picker or composer that is active, before the
// window's own dispatch. Stopping a key keeps it from the window's bindings.
#include <optional>
#include <utility>

#include "desktop/ai/ai.h"
#include "fendrel/window/window.h"

namespace desktop::ai {

namespace {

bool has_focus(const fendrel::Window& window, const fendrel::FocusHandle& handle) {
  return window.focused() == handle.id();
}

}  // namespace

void Ai::intercept_keystroke(const fendrel::KeystrokeEvent& event, fendrel::Window& window, Cx& cx) {
  fendrel::App& app = cx.app();
  // Other windows' keys pass untouched; the panel's window is whichever it
  // belongs to now, so a project moved to another window needs nothing.
  const std::optional<fendrel::AnyWindowHandle> home = app.entity_window(cx.entity_id());
  if (!home || home->window_id() != window.handle().window_id())
    return;
  // A key the window's own shell took (the Escape that closes a tab's
  // menu) is not the panel's as well.
  if (!app.propagate_event())
    return;
  const fendrel::Keystroke& keystroke = event.keystroke;
  const bool escape = keystroke.key == "escape";
  const auto stop = [&app] { app.set_propagate_event(false); };

  if (image_view && escape) {
    image_view.reset();
    cx.notify();
    stop();
    return;
  }
  if (search_open) {
    search_keys(event, window, cx);
    return;
  }
  if (find.shown && has_focus(window, find_input.read(app).focus_handle())) {
    find_keys(event, window, cx);
    return;
  }
  if (options_open) {
    options_keys(event, window, cx);
    return;
  }
  if (branch_menu_open) {
    branch_keys(event, window, cx);
    return;
  }

  if (selected >= threads.size() || !has_focus(window, threads[selected].composer.read(app).focus_handle()))
    return;
  // The composer is not drawn while the conversations load, so nothing
  // would take the text: it is kept for the composer that comes.
  if (persistence && persistence->loading) {
    const fendrel::Modifiers& m = keystroke.modifiers;
    if (!m.control && !m.platform && !m.function) {
      if (keystroke.key == "backspace" && !typed_while_loading.empty()) {
        // The last character goes, with every byte of it.
        std::size_t end = typed_while_loading.size() - 1;
        while (end > 0 && (static_cast<unsigned char>(typed_while_loading[end]) & 0xC0) == 0x80)
          --end;
        typed_while_loading.resize(end);
        stop();
        return;
      }
      // Enter sends what was typed once the conversations are there; with
      // Shift it starts a new line, as in the composer.
      if (keystroke.key == "enter" && !m.alt) {
        if (m.shift)
          typed_while_loading += '\n';
        else
          sent_while_loading.push_back(std::exchange(typed_while_loading, {}));
        stop();
        return;
      }
      if (keystroke.key_char && !keystroke.key_char->empty() && keystroke.key != "enter") {
        typed_while_loading += *keystroke.key_char;
        stop();
        return;
      }
    }
  }
  composer_keys(event, window, cx);
}

}  // namespace desktop::ai
