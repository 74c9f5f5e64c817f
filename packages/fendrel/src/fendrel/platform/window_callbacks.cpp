// The callback setters shared by the platform back ends.
#include "fendrel/platform/window_callbacks.h"

namespace fendrel {

// ---------------------------------------------------------------------------
// PlatformWindowWithCallbacks

void PlatformWindowWithCallbacks::on_close(std::move_only_function<void()> callback) {
  // The slot is empty while its callback runs, so one registered from inside that callback stays:
  // CallbackRestorer refills only an empty slot. The same holds for the other slots run this way.
  m_callbacks.close = std::move(callback);
}

void PlatformWindowWithCallbacks::on_should_close(std::move_only_function<bool()> callback) {
  m_callbacks.should_close = std::move(callback);
}

bool PlatformWindowWithCallbacks::ask_should_close(bool& dropped) {
  dropped = false;
  // An empty slot makes run_callback return true without calling the body, so this initial value
  // is the answer when no callback is registered. A nested request made while the callback runs
  // also finds the slot empty and gets true.
  bool answer = true;
  // The body writes only to a local, which stays valid even if the callback drops the window.
  // After a false result no member may be read, so the function leaves through `dropped` and its
  // return value alone.
  if (!run_callback(m_callbacks.should_close, [&](auto& callback) { answer = callback(); })) {
    dropped = true;
    return false;
  }
  return answer;
}

void PlatformWindowWithCallbacks::on_request_frame(std::move_only_function<void(RequestFrameOptions)> callback) {
  m_callbacks.request_frame = std::move(callback);
}

void PlatformWindowWithCallbacks::on_resize(std::move_only_function<void(Size<Pixels>, float)> callback) {
  m_callbacks.resize = std::move(callback);
}

void PlatformWindowWithCallbacks::on_moved(std::move_only_function<void()> callback) {
  m_callbacks.moved = std::move(callback);
}

void PlatformWindowWithCallbacks::on_appearance_changed(std::move_only_function<void()> callback) {
  m_callbacks.appearance_changed = std::move(callback);
}

void PlatformWindowWithCallbacks::on_active_status_change(std::move_only_function<void(bool)> callback) {
  m_callbacks.active_status_change = std::move(callback);
}

void PlatformWindowWithCallbacks::on_visibility_change(std::move_only_function<void(WindowVisibility)> callback) {
  m_callbacks.visibility_change = std::move(callback);
}

void PlatformWindowWithCallbacks::on_hover_status_change(std::move_only_function<void(bool)> callback) {
  m_callbacks.hover_status_change = std::move(callback);
}

void PlatformWindowWithCallbacks::on_input(std::move_only_function<DispatchEventResult(PlatformInput)> callback) {
  m_callbacks.input = std::move(callback);
}

void PlatformWindowWithCallbacks::on_hit_test_window_control(
    std::move_only_function<std::optional<WindowControlArea>()> callback) {
  m_callbacks.hit_test_window_control = std::move(callback);
}

// ---------------------------------------------------------------------------
// PlatformWithCallbacks

void PlatformWithCallbacks::on_keyboard_layout_change(std::move_only_function<void()> callback) {
  m_callbacks.keyboard_layout_change = std::move(callback);
}

void PlatformWithCallbacks::on_quit(std::move_only_function<bool()> callback) {
  m_callbacks.quit = std::move(callback);
}

void PlatformWithCallbacks::on_system_sleep(std::move_only_function<void()> callback) {
  m_callbacks.system_sleep = std::move(callback);
}

void PlatformWithCallbacks::on_system_wake(std::move_only_function<void()> callback) {
  m_callbacks.system_wake = std::move(callback);
}

void PlatformWithCallbacks::set_menus(std::vector<Menu> menus) {
  // Converted into a local first, so m_menus keeps the previous list until every menu is done.
  // Once this has run, get_menus returns a list even for empty `menus`; before that it returns
  // nullopt.
  std::vector<OwnedMenu> owned;
  owned.reserve(menus.size());
  for (Menu& menu : menus)
    owned.push_back(std::move(menu).owned());
  m_menus = std::move(owned);
}

void PlatformWithCallbacks::run_app_menu_action(const Action& action) {
  // This overload passes no holder, so the slot is accessed after the callback without an expiry
  // check: the platform must outlive the call. `action` is passed by reference and must stay valid
  // until the callback returns.
  run_stored_callback(m_app_menu_action, [&](auto& callback) { callback(action); });
}

void PlatformWithCallbacks::run_will_open_app_menu() {
  run_stored_callback(m_will_open_app_menu, [](auto& callback) { callback(); });
}

bool PlatformWithCallbacks::run_validate_app_menu_command(const Action& action) {
  // Kept when the body does not run, so a command counts as invalid without a callback, and also
  // when validation is requested again from inside the running callback.
  bool valid = false;
  run_stored_callback(m_validate_app_menu_command, [&](auto& callback) { valid = callback(action); });
  return valid;
}

}  // namespace fendrel
