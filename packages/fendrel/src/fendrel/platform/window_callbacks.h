// Callback storage shared by the platform back ends: the record of a window's
// callbacks, a window base class that implements their setters, the same for
// the platform's own callbacks, and the one way a back end runs a stored
// callback.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "fendrel/platform/platform.h"

namespace fendrel {

// Runs `body(callback)` with the callback taken out of `slot`, and puts it
// back afterwards unless a new one was registered meanwhile. A slot is a
// `std::move_only_function` or any other nullable owner of something the
// application supplied (an input handler's `std::unique_ptr`). Taking it out
// lets a callback replace or clear its own slot, and lets the application
// drop the slot's holder from inside the callback, without destroying the
// callable that is running. Does nothing when the slot is empty.
//
// `holder` expires when whatever owns `slot` is dropped; then `slot` is gone
// and is left alone, and the call answers false so the caller does not touch
// its holder either. The callback is put back even when `body` throws.
template <class Slot, class Body>
bool run_stored_callback(Slot& slot, std::weak_ptr<const void> holder, Body&& body);

// The same for a slot whose holder outlives every call of its callbacks (a
// platform runs its own callbacks from its own loop).
template <class Slot, class Body>
void run_stored_callback(Slot& slot, Body&& body);

// The callbacks every back-end window keeps, one slot each, empty until
// registered. Plain record.
struct PlatformWindowCallbacks {
  std::move_only_function<void()> close;
  std::move_only_function<bool()> should_close;
  std::move_only_function<void(RequestFrameOptions)> request_frame;
  std::move_only_function<void(Size<Pixels>, float)> resize;
  std::move_only_function<void()> moved;
  std::move_only_function<void()> appearance_changed;
  std::move_only_function<void(bool)> active_status_change;
  std::move_only_function<void(WindowVisibility)> visibility_change;
  std::move_only_function<void(bool)> hover_status_change;
  std::move_only_function<DispatchEventResult(PlatformInput)> input;
  std::move_only_function<std::optional<WindowControlArea>()> hit_test_window_control;
};

// A platform window whose callbacks are stored in `m_callbacks` by setters
// written once here; the back end decides when to run them, through
// `run_callback`. Callbacks a back end does not keep in this record (the
// button-layout one, accessibility) stay its own business.
//
// Threading: main-thread-only, as `PlatformWindow`.
class PlatformWindowWithCallbacks : public PlatformWindow {
 public:
  void on_close(std::move_only_function<void()> callback) final;
  void on_should_close(std::move_only_function<bool()> callback) final;
  void on_request_frame(std::move_only_function<void(RequestFrameOptions)> callback) final;
  void on_resize(std::move_only_function<void(Size<Pixels>, float)> callback) final;
  void on_moved(std::move_only_function<void()> callback) final;
  void on_appearance_changed(std::move_only_function<void()> callback) final;
  void on_active_status_change(std::move_only_function<void(bool)> callback) final;
  void on_visibility_change(std::move_only_function<void(WindowVisibility)> callback) final;
  void on_hover_status_change(std::move_only_function<void(bool)> callback) final;
  void on_input(std::move_only_function<DispatchEventResult(PlatformInput)> callback) final;
  void on_hit_test_window_control(std::move_only_function<std::optional<WindowControlArea>()> callback) final;

 protected:
  PlatformWindowCallbacks m_callbacks;

  // Runs the callback of `slot` (a slot of this window) as
  // `run_stored_callback` does; false when this window was dropped during
  // the call, and then `this` must not be touched.
  // Whether a close request may close the window: the should-close
  // callback's answer, true without one. False also when this window was
  // dropped during the call (then `this` must not be touched, and
  // `dropped` is set).
  bool ask_should_close(bool& dropped);

  template <class Slot, class Body>
  bool run_callback(Slot& slot, Body&& body) {
    return run_stored_callback(slot, std::weak_ptr<const void>(m_alive), std::forward<Body>(body));
  }

 private:
  // Expires with the window, so a callback runner can tell it was dropped.
  std::shared_ptr<const int> m_alive = std::make_shared<const int>(0);
};

// The callbacks a platform keeps for the application. Plain record.
struct PlatformCallbacks {
  std::move_only_function<void()> keyboard_layout_change;
  std::move_only_function<bool()> quit;
  std::move_only_function<void()> system_sleep;
  std::move_only_function<void()> system_wake;
};

// A platform that stores the callbacks of `PlatformCallbacks` in
// `m_callbacks` through setters written once here.
//
// Threading: main-thread-only, as `Platform`.
class PlatformWithCallbacks : public Platform {
 public:
  void on_keyboard_layout_change(std::move_only_function<void()> callback) final;
  void on_quit(std::move_only_function<bool()> callback) final;
  void on_system_sleep(std::move_only_function<void()> callback) final;
  void on_system_wake(std::move_only_function<void()> callback) final;

  // Application menus: kept, and run from the back end's menu events.
  void set_menus(std::vector<Menu> menus) override;
  std::optional<std::vector<OwnedMenu>> get_menus() const override { return m_menus; }
  void on_app_menu_action(std::move_only_function<void(const Action&)> callback) override {
    m_app_menu_action = std::move(callback);
  }
  void on_will_open_app_menu(std::move_only_function<void()> callback) override {
    m_will_open_app_menu = std::move(callback);
  }
  void on_validate_app_menu_command(std::move_only_function<bool(const Action&)> callback) override {
    m_validate_app_menu_command = std::move(callback);
  }
  void run_app_menu_action(const Action& action);
  void run_will_open_app_menu();
  // False without a validation callback.
  bool run_validate_app_menu_command(const Action& action);

 protected:
  PlatformCallbacks m_callbacks;
  std::optional<std::vector<OwnedMenu>> m_menus;
  std::move_only_function<void(const Action&)> m_app_menu_action;
  std::move_only_function<void()> m_will_open_app_menu;
  std::move_only_function<bool(const Action&)> m_validate_app_menu_command;
};

// ---------------------------------------------------------------------------
// Implementation

namespace platform_detail {

// Puts a taken-out callback back when the call ends, however it ends.
// Threading: confined to the call.
template <class Callback>
class CallbackRestorer {
 public:
  CallbackRestorer(Callback& slot, Callback& callback, const std::weak_ptr<const void>* holder)
      : m_slot(slot), m_callback(callback), m_holder(holder) {}
  CallbackRestorer(const CallbackRestorer&) = delete;
  CallbackRestorer& operator=(const CallbackRestorer&) = delete;
  ~CallbackRestorer() {
    if (m_holder && m_holder->expired())
      return;
    if (!m_slot)
      m_slot = std::move(m_callback);
  }

 private:
  Callback& m_slot;
  Callback& m_callback;
  // Null when the holder outlives the call.
  const std::weak_ptr<const void>* m_holder;
};

template <class Slot, class Body>
bool run_taken_out(Slot& slot, const std::weak_ptr<const void>* holder, Body&& body) {
  if (!slot)
    return true;
  Slot callback = std::exchange(slot, nullptr);
  CallbackRestorer restorer(slot, callback, holder);
  std::forward<Body>(body)(callback);
  return !holder || !holder->expired();
}

}  // namespace platform_detail

template <class Slot, class Body>
bool run_stored_callback(Slot& slot, std::weak_ptr<const void> holder, Body&& body) {
  return platform_detail::run_taken_out(slot, &holder, std::forward<Body>(body));
}

template <class Slot, class Body>
void run_stored_callback(Slot& slot, Body&& body) {
  platform_detail::run_taken_out(slot, nullptr, std::forward<Body>(body));
}

}  // namespace fendrel
