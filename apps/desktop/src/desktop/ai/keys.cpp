// The panel-wide keystroke interceptor: routes each key of the panel's
// window to the popup, picker or composer that is active, before the
// window's own dispatch. Stopping a key keeps it from the window's bindings.
#include <optional>

#include "desktop/ai/ai.h"
#include "fendrel/window/window.h"

namespace desktop::ai {

namespace {

// Control alone among Control, Shift and Alt; other modifiers do not count.
bool control_only(const fendrel::Modifiers& modifiers) {
  return modifiers.control && !modifiers.shift && !modifiers.alt;
}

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
  if (mentions.open()) {
    mention_keys(event, window, cx);
    return;
  }
  if (slash_query(app)) {
    slash_keys(event, window, cx);
    return;
  }
  if (escape) {
    if (stash_open) {
      stash_open = false;
      cx.notify();
      stop();
      return;
    }
    if (threads[selected].queue_edit) {
      stop();
      finish_queue_edit(false, window, cx);
      return;
    }
    if (threads[selected].prompt_edit) {
      stop();
      cancel_prompt_edit(window, cx);
      return;
    }
    if (!marked.empty()) {
      marked.clear();
      cx.notify();
      stop();
      return;
    }
  } else if (keystroke.key == "s" && control_only(keystroke.modifiers)) {
    stop();
    stash_shortcut(window, cx);
    return;
  } else if (keystroke.key == "enter" && control_only(keystroke.modifiers)) {
    // Nothing to steer: the key goes on to the window's bindings.
    if (steer_shortcut(window, cx))
      stop();
    return;
  }
  if (!list_keys(event, window, cx))
    recall_prompt(event, window, cx);
}

}  // namespace desktop::ai
