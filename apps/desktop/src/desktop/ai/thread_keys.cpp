// The thread list and its menus without a pointer. The list is one Tab stop,
// as a desktop list box is: Up, Down, Home and End move the keyboard's row
// (drawn with a focus ring, and the reader's focus) without opening it,
// through the threads and the sections' headers, Enter and Space open its
// thread (or fold its section), and Shift+F10 or the Menu key open its menu
// (a custom group's header has one too), whose rows Up and Down then go
// through; closing that menu gives the keyboard back to the row.
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "desktop/ai/ai.h"
#include "desktop/ai/threads/threads.h"
#include "fendrel/window/window.h"

namespace desktop::ai {

namespace {

bool plain(const fendrel::Modifiers& held) {
  return !held.control && !held.alt && !held.shift && !held.platform && !held.function;
}

// Up and Down (Home and End) through the rows inside `rows` of the menu
// that `menu` stands for.
bool menu_rows_key(std::string_view key, fendrel::Window& window, const fendrel::FocusHandle& menu,
                   fendrel::FocusId rows) {
  if (key == "down")
    return window.focus_next_within(rows);
  if (key == "up")
    return window.focus_prev_within(rows);
  if (key != "home" && key != "end")
    return false;
  // From the menu itself, which lies outside its rows, the first row comes
  // next and the last one before.
  window.focus(menu);
  return key == "home" ? window.focus_next_within(rows) : window.focus_prev_within(rows);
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

std::optional<std::string> Ai::keyboard_section() const {
  std::optional<std::string> first;
  bool thread_shown = false;
  for (const ThreadRow& row : thread_rows()) {
    const auto* section = std::get_if<ThreadRow::Section>(&row.row);
    if (!section) {
      thread_shown = true;
      continue;
    }
    if (section_cursor && section->key == *section_cursor)
      return section->key;
    if (!first)
      first = section->key;
  }
  // With every section folded no thread's row is left: the first header
  // has the keys, so that they can unfold it.
  return thread_shown ? std::nullopt : first;
}

std::optional<std::uint64_t> Ai::keyboard_row() const {
  // On a section's header, no thread's row has the keys.
  if (keyboard_section())
    return std::nullopt;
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
  const std::vector<ThreadRow> rows = thread_rows();
  // The keyboard's place: a header's row or a thread's.
  const std::optional<std::string> header = keyboard_section();
  const std::optional<std::uint64_t> at = keyboard_row();
  std::optional<std::size_t> place;
  for (std::size_t i = 0; i < rows.size() && !place; ++i) {
    if (const auto* section = std::get_if<ThreadRow::Section>(&rows[i].row)) {
      if (header && section->key == *header)
        place = i;
    } else if (at) {
      const std::size_t index = *rows[i].thread_index();
      if (index < threads.size() && threads[index].id == *at)
        place = i;
    }
  }
  if (!place)
    return false;
  const auto* section = std::get_if<ThreadRow::Section>(&rows[*place].row);
  if (menu_key(keystroke)) {
    if (!section)
      open_thread_menu(*at, true, window, cx);
    else if (section->group)
      open_group_menu(*section->group, true, window, cx);
    return true;
  }
  if (!plain(keystroke.modifiers))
    return false;
  const std::string_view key = keystroke.key;
  if (key == "enter" || key == "space") {
    if (!section) {
      click_thread(*at, fendrel::Modifiers{}, window, cx);
    } else {
      toggle_section(section->key, cx);
    }
    return true;
  }
  if (key != "up" && key != "down" && key != "home" && key != "end")
    return false;
  std::size_t next = *place;
  if (key == "home")
    next = 0;
  else if (key == "end")
    next = rows.size() - 1;
  else if (key == "up")
    next = next > 0 ? next - 1 : 0;
  else
    next = std::min(next + 1, rows.size() - 1);
  if (const auto* reached = std::get_if<ThreadRow::Section>(&rows[next].row)) {
    section_cursor = reached->key;
  } else {
    const std::size_t index = *rows[next].thread_index();
    section_cursor.reset();
    if (index < threads.size())
      row_cursor = threads[index].id;
  }
  thread_list.scroll_to_item(next, fendrel::ItemScrollAlignment::Nearest);
  cx.notify();
  return true;
}

void Ai::toggle_section(const std::string& key, Cx& cx) {
  if (!thread_view.collapsed.erase(key))
    thread_view.collapsed.insert(key);
  cx.notify();
}

void Ai::open_thread_menu(std::uint64_t id, bool by_keys, fendrel::Window& window, Cx& cx) {
  close_popovers({Popover::ContextMenu, Popover::BranchPicker, Popover::ContextMeter, Popover::Options, Popover::Limits,
                  Popover::Filter, Popover::ThreadMenu});
  menu_thread = id;
  thread_menu_page = static_cast<std::uint8_t>(threads::ThreadMenuPage::Main);
  renaming_group.reset();
  group_naming = false;
  menu_by_keys = by_keys;
  *menu_first_row = by_keys;
  row_cursor = id;
  section_cursor.reset();
  window.focus(by_keys ? thread_menu_focus : thread_rows_focus);
  cx.notify();
}

void Ai::open_group_menu(const fendrel::SharedString& group, bool by_keys, fendrel::Window& window, Cx& cx) {
  renaming_group = group;
  group_naming = false;
  menu_thread.reset();
  thread_menu_page = static_cast<std::uint8_t>(threads::ThreadMenuPage::Main);
  filter_open = false;
  menu_by_keys = by_keys;
  *menu_first_row = by_keys;
  window.focus(thread_menu_focus);
  cx.notify();
}

void Ai::give_menu_first_row_the_keys(fendrel::Window& window) {
  if (!*menu_first_row)
    return;
  if (window.focused() != std::optional<fendrel::FocusId>(thread_menu_focus.id())) {
    *menu_first_row = false;
    return;
  }
  // This draw's rows join the tab order once its frame is drawn.
  window.on_next_frame([pending = menu_first_row, menu = thread_menu_focus.id(),
                        rows = thread_menu_rows_focus.id()](fendrel::Window& drawn, fendrel::App&) {
    if (!*pending)
      return;
    if (drawn.focused() != std::optional<fendrel::FocusId>(menu) || drawn.focus_next_within(rows))
      *pending = false;
  });
}

void Ai::close_group_menu(fendrel::Window& window, Cx& cx) {
  renaming_group.reset();
  group_naming = false;
  // Opened from the keys, the menu hands them back to its header's row.
  if (std::exchange(menu_by_keys, false))
    window.focus(thread_rows_focus);
  else
    focus_thread(window, cx);
  cx.notify();
}

bool Ai::thread_menu_key(const fendrel::KeyDownEvent& event, fendrel::Window& window) {
  const fendrel::Keystroke& keystroke = event.keystroke;
  // The rename page, and the group menu's naming form, is one field, whose
  // keys are its own.
  if (!plain(keystroke.modifiers) || group_naming ||
      static_cast<threads::ThreadMenuPage>(thread_menu_page) == threads::ThreadMenuPage::Rename)
    return false;
  return menu_rows_key(keystroke.key, window, thread_menu_focus, thread_menu_rows_focus.id());
}

bool Ai::arrange_menu_key(const fendrel::KeyDownEvent& event, fendrel::Window& window) {
  if (!plain(event.keystroke.modifiers))
    return false;
  return menu_rows_key(event.keystroke.key, window, list_focus, arrange_rows_focus.id());
}

}  // namespace desktop::ai
