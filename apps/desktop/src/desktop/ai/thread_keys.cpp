// The thread list and its menus without a pointer. The list is one Tab stop,
// as a desktop list box is: Up, Down, Home and End move the keyboard's row
// (drawn with a focus ring, and the reader's focus) without opening it,
// Enter and Space open its thread, and Shift+F10 or the Menu key open its
// menu, whose rows Up and Down then go through; closing that menu gives the
// keyboard back to the row.
#include <algorithm>
#include <string_view>

#include "desktop/ai/ai.h"
#include "desktop/ai/threads/threads.h"
#include "fendrel/window/window.h"

namespace desktop::ai {

namespace {

bool plain(const fendrel::Modifiers& held) {
  return !held.control && !held.alt && !held.shift && !held.platform && !held.function;
}

// Shift+F10 or the Menu key (SDL's Application key), as desktop programs
// open the context menu of what has the keyboard.
bool menu_key(const fendrel::Keystroke& keystroke) {
  const fendrel::Modifiers& held = keystroke.modifiers;
  if (keystroke.key == "menu")
    return plain(held);
  return keystroke.key == "f10" && held.shift && !held.control && !held.alt && !held.platform && !held.function;
}

}  // namespace

std::optional<std::uint64_t> Ai::keyboard_row() const {
  const std::vector<std::size_t> visible = visible_threads();
  if (visible.empty())
    return std::nullopt;
  if (row_cursor)
    for (std::size_t index : visible)
      if (threads[index].id == *row_cursor)
        return row_cursor;
  if (std::find(visible.begin(), visible.end(), selected) != visible.end())
    return threads[selected].id;
  return threads[visible.front()].id;
}

bool Ai::thread_list_key(const fendrel::KeyDownEvent& event, fendrel::Window& window, Cx& cx) {
  // Keys on the row's own button ("Thread actions") are that button's.
  if (window.focused() != thread_rows_focus.id())
    return false;
  const fendrel::Keystroke& keystroke = event.keystroke;
  const std::optional<std::uint64_t> at = keyboard_row();
  if (!at)
    return false;
  if (menu_key(keystroke)) {
    open_thread_menu(*at, true, window, cx);
    return true;
  }
  if (!plain(keystroke.modifiers))
    return false;
  const std::string_view key = keystroke.key;
  if (key == "enter" || key == "space") {
    click_thread(*at, fendrel::Modifiers{}, window, cx);
    return true;
  }
  if (key != "up" && key != "down" && key != "home" && key != "end")
    return false;
  const std::vector<std::size_t> visible = visible_threads();
  std::size_t place = 0;
  while (place < visible.size() && threads[visible[place]].id != *at)
    ++place;
  if (key == "home")
    place = 0;
  else if (key == "end")
    place = visible.size() - 1;
  else if (key == "up")
    place = place > 0 ? place - 1 : 0;
  else
    place = std::min(place + 1, visible.size() - 1);
  row_cursor = threads[visible[place]].id;
  scroll_to_thread(visible[place]);
  cx.notify();
  return true;
}

void Ai::open_thread_menu(std::uint64_t id, bool by_keys, fendrel::Window& window, Cx& cx) {
  menu_thread = id;
  thread_menu_page = static_cast<std::uint8_t>(threads::ThreadMenuPage::Main);
  filter_open = false;
  options_open = false;
  branch_menu_open = false;
  renaming_group.reset();
  group_naming = false;
  menu_by_keys = by_keys;
  row_cursor = id;
  window.focus(by_keys ? thread_menu_focus : thread_rows_focus);
  cx.notify();
}

bool Ai::thread_menu_key(const fendrel::KeyDownEvent& event, fendrel::Window& window) {
  const fendrel::Keystroke& keystroke = event.keystroke;
  // The rename page is one field, whose keys are its own.
  if (!plain(keystroke.modifiers) || static_cast<threads::ThreadMenuPage>(thread_menu_page) == threads::ThreadMenuPage::Rename)
    return false;
  const std::string_view key = keystroke.key;
  const fendrel::FocusId rows = thread_menu_rows_focus.id();
  if (key == "down")
    return window.focus_next_within(rows);
  if (key == "up")
    return window.focus_prev_within(rows);
  if (key != "home" && key != "end")
    return false;
  // From the menu itself, which lies outside its rows, the first row comes
  // next and the last one before.
  window.focus(thread_menu_focus);
  return key == "home" ? window.focus_next_within(rows) : window.focus_prev_within(rows);
}

}  // namespace desktop::ai
