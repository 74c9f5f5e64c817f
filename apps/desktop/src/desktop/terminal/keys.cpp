// The terminal's keys, copy and paste.
#include <string>

#include <fmt/format.h>

#include "desktop/terminal/grid_element.h"
#include "desktop/terminal/input.h"
#include "desktop/terminal/screen_text.h"
#include "desktop/terminal/view.h"
#include "fendrel/keymap/key_context.h"
#include "fendrel/platform/clipboard.h"
#include "fendrel/platform/platform.h"

namespace desktop::terminal::view {

fendrel::Stateful<fendrel::Div> TerminalView::render(fendrel::Window& window, fendrel::Context<TerminalView>& cx) {
  const bool focused = window.focused() == m_focus_handle.id();
  fendrel::Div root = fendrel::div().size(fendrel::Size<fendrel::Length>{fendrel::Length(fendrel::relative(1)),
                                                                         fendrel::Length(fendrel::relative(1))});
  root.push_child(fendrel::into_any_element(element::TerminalElement{cx.entity(), focused}));
  // To a screen reader the terminal is its shown lines with the cursor as
  // the caret, read while it has the keyboard, as terminals of other
  // toolkits are. A new terminal has no node until its shell has shown
  // something (or ended): given the focus while still blank, a reader
  // would take the prompt once from the focus, reading the text as it
  // has become, and again from its arrival.
  if (window.a11y_active()) {
    // The lock covers just the reading of the screen; the checks and the accessibility values
    // below work on the returned ScreenText.
    core::Term& term = m_session.term();
    term.lock().lock();
    ScreenText screen = screen_text(term);
    term.lock().unlock();
    // Once set, the flag is not reset here, so a screen that is later cleared keeps its node.
    if (!m_status.running || screen.text.find_first_not_of(" \t\r\n") != std::string::npos)
      m_shown_to_reader = true;
    if (m_shown_to_reader) {
      root = auto(std::move(root))
                 .role(fendrel::A11yRole::Terminal)
                 .aria_label(fendrel::SharedString::from_static("Terminal"));
      fendrel::AriaProperties& aria = root.interactivity().extras().aria();
      aria.value = fendrel::SharedString(std::move(screen.text));
      // Both ends are the caret, which makes an empty selection at the cursor.
      aria.text_selection = fendrel::A11yTextSelection{screen.caret, screen.caret};
    }
  }
  return std::move(root)
      .track_focus(m_focus_handle)
      .key_context(fendrel::KeyContext::parse("TavrolithTerminal"))
      .on_key_down([weak = cx.weak_entity()](const fendrel::KeyDownEvent& event, fendrel::Window&, fendrel::App& app) {
        // The handler holds a weak handle, so the element does not keep the view alive; a key that
        // arrives after the view is gone is left alone.
        std::optional<fendrel::Entity<TerminalView>> self = weak.upgrade();
        if (!self)
          return;
        const bool handled = self->update(
            app, [&](TerminalView& view, fendrel::Context<TerminalView>& c) { return view.key_down(event, c); });
        // Propagation stops just for keys that key_down used. The rest travel on, which lets plain
        // characters arrive as text.
        if (handled)
          app.set_propagate_event(false);
      })
      .id(fendrel::ElementId::name(fendrel::SharedString(fmt::format("terminal-{}", m_id))));
}

// Returns whether there was text to copy, which the right-click handler uses to choose between
// copy and paste. The selection is cleared only when its text was taken, and the terminal's lock
// is released before the clipboard is written.
bool TerminalView::copy(fendrel::Context<TerminalView>& cx) {
  core::Term& term = m_session.term();
  term.lock().lock();
  std::optional<std::string> text = term.selection_text();
  const bool copied = text && !text->empty();
  if (copied)
    term.clear_selection();
  term.lock().unlock();
  if (!copied)
    return false;
  cx.app().platform()->write_to_clipboard(fendrel::ClipboardItem::new_string(std::move(*text)));
  cx.notify();
  return true;
}

void TerminalView::paste(fendrel::Context<TerminalView>& cx) {
  std::optional<fendrel::ClipboardItem> item = cx.app().platform()->read_from_clipboard();
  if (!item)
    return;
  std::optional<std::string> text = item->text();
  if (!text)
    return;
  // The modes are read at the moment of pasting, since the program may switch bracketed paste on
  // or off at any time.
  input(input::paste_bytes(*text, modes()), cx);
}

bool TerminalView::key_down(const fendrel::KeyDownEvent& event, fendrel::Context<TerminalView>& cx) {
  // After the program has ended, any key asks for the terminal to be closed, and none is sent on.
  if (!m_status.running) {
    cx.emit(TerminalEvent::Close);
    return true;
  }
  const fendrel::Keystroke& k = event.keystroke;
  const fendrel::Modifiers& m = k.modifiers;
  const std::string& key = k.key;
  // These chords count as handled even with nothing selected. Falling through, Ctrl+Shift+C would
  // reach key_bytes and be sent as 0x03.
  if ((m.control && m.shift && key == "c") || (m.control && !m.shift && key == "insert") ||
      (m.platform && key == "c")) {
    (void)copy(cx);
    return true;
  }
  // Plain Ctrl+C copies when there is a selection and otherwise goes on to key_bytes as 0x03. As a
  // successful copy clears the selection, pressing it a second time sends 0x03.
  if (m.control && !m.alt && !m.shift && key == "c") {
    core::Term& term = m_session.term();
    term.lock().lock();
    const bool selected = term.selection_range().has_value();
    term.lock().unlock();
    if (selected) {
      (void)copy(cx);
      return true;
    }
  }
  // Tested before key_bytes, which would turn Shift+Insert into ESC [ 2 ; 2 ~.
  if ((m.control && m.shift && key == "v") || (m.platform && key == "v") ||
      (m.shift && !m.control && key == "insert")) {
    paste(cx);
    return true;
  }
  const core::Modes current = modes();
  // Shift with Page Up or Page Down moves the local view by one screen height. On the alternate
  // screen the chord goes to the program instead, Shift+Page Up as ESC [ 5 ; 2 ~.
  if (m.shift && !m.control && !current.alt_screen && (key == "pageup" || key == "pagedown")) {
    core::Term& term = m_session.term();
    term.lock().lock();
    const auto page = static_cast<std::int64_t>(term.screen_lines());
    term.scroll_display(key == "pageup" ? page : -page);
    term.lock().unlock();
    cx.notify();
    return true;
  }
  // Placed after the shortcuts, so copy, paste and scrolling still work for such events; returning
  // false leaves the key to arrive as a character.
  if (event.prefers_character_input)
    return false;
  std::optional<std::string> bytes = input::key_bytes(k, current);
  if (!bytes)
    return false;
  input(std::move(*bytes), cx);
  return true;
}

}  // namespace desktop::terminal::view
