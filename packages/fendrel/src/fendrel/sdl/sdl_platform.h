// The application-level platform of the SDL shell: its event loop, windows,
// displays, cursors and clipboard.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "fendrel/color/hsla.h"
#include "fendrel/dbus/connection.h"
#include "fendrel/executor/executor.h"
#include "fendrel/executor/task.h"
#include "fendrel/platform/linux_dispatcher.h"
#include "fendrel/platform/platform.h"
#include "fendrel/platform/window_callbacks.h"
#include "fendrel/sdl/sdl_video.h"
#include "fendrel/util/main_thread_checker.h"

union SDL_Event;

namespace fendrel::sdl {

struct ShellState;
class WaylandWait;
class X11Clipboard;

// What the platform is built with. Plain value.
struct SdlPlatformOptions {
  // The font back end the application's text system uses; the platform only
  // hands it on.
  std::shared_ptr<PlatformTextSystem> text_system;
  // Worker threads of the dispatcher; 0 means one per processor (at least two).
  std::size_t worker_count = 0;
  // What a window shows where no frame covers it: before its first frame,
  // in the part a resize adds until the next frame, and around a root view
  // smaller than the window. Drawn opaque in opaque windows.
  Rgba background = {1, 1, 1, 1};
  // The bus whose desktop settings portal tells the title-bar button layout;
  // by default the session bus the environment names.
  dbus::BusOptions settings_bus;
};

// The run loop waits for SDL's next event, at most until the next window's
// frame is due, then at its top: hands each event to its window (which calls
// the window's callbacks), runs the work queued for the main thread, and
// gives each window whose frame is due its frame request. No callback is ever
// called from inside a platform call: SDL queues what such a call causes (a
// resize, an activation, a change of focus) and the loop delivers it at its
// next top. Other threads wake the loop through an SDL user event that
// `LinuxDispatcher` pushes when it queues main-thread work. On Wayland with
// a window open the loop waits on the compositor itself, not through SDL
// (see `WaylandWait`), and the same wake signals that wait too.
//
// The scale: on Wayland the compositor's, as the drawable's size shows it. On
// X11 the desktop's Xft.dpi resource over 96 (see `scale_for_xft_dpi`), read
// when the platform starts; the shell watches the root window's
// RESOURCE_MANAGER, and when it changes (`xrdb -merge`, a settings daemon)
// every window takes the new scale, keeping its size in the X server's
// pixels, and reports it through its resize callback.
//
// The title-bar button layout is the desktop's "button-layout" setting of
// "org.gnome.desktop.wm.preferences", read through the desktop's settings
// portal when the platform starts and followed from then on: every change
// that reads as a layout different from the last one runs each window's
// button-layout callback. Without a bus, a portal or the setting, there is
// none; a value that is not a readable layout text is skipped.
//
// The application owns the windows and must drop them before the platform.
//
// Threading: main-thread-only (the thread that creates it is SDL's main
// thread); the executors it hands out are thread-safe.
class SdlPlatform final : public PlatformWithCallbacks {
 public:
  // Starts SDL's video (see `SdlVideo::start` for the choice of driver).
  // Fails with the reason: no display answers (the error names DISPLAY and
  // WAYLAND_DISPLAY), or SDL lacks the driver.
  static base::Result<std::unique_ptr<SdlPlatform>> create(SdlPlatformOptions options = {});
  ~SdlPlatform() override;

  // Executors and text --------------------------------------------------

  BackgroundExecutor background_executor() const override { return m_background; }
  ForegroundExecutor foreground_executor() const override { return m_foreground; }
  std::shared_ptr<PlatformTextSystem> text_system() const override { return m_text_system; }
  std::unique_ptr<PlatformKeyboardLayout> keyboard_layout() const override;
  std::shared_ptr<PlatformKeyboardMapper> keyboard_mapper() const override { return m_keyboard_mapper; }

  // Run loop -------------------------------------------------------------

  void run(std::move_only_function<void()> on_finish_launching) override;
  void quit() override;

  // Displays and windows -------------------------------------------------

  std::vector<std::shared_ptr<PlatformDisplay>> displays() const override;
  std::shared_ptr<PlatformDisplay> primary_display() const override;
  std::optional<WindowId> active_window() const override;
  base::Result<std::unique_ptr<PlatformWindow>> open_window(WindowId handle, WindowParams params) override;
  void set_cursor_style(CursorStyle style) override;
  void hide_cursor_until_mouse_moves() override;
  std::optional<WindowButtonLayout> button_layout() const override { return m_button_layout; }

  // System events --------------------------------------------------------

  ThermalState thermal_state() const override { return ThermalState::Nominal; }
  void on_thermal_state_change(std::move_only_function<void()>) override {}
  // `on_system_sleep` and `on_system_wake` keep their callbacks, but SDL
  // reports neither on Linux.

  // Clipboard ------------------------------------------------------------

  // Text only: the text entries run together (or the paths, when there are
  // no text entries); an item with neither empties the clipboard.
  void write_to_clipboard(ClipboardItem item) override;
  // The clipboard's text as one text entry and, on X11, its picture as an
  // image entry after it (read by `X11Clipboard`: SDL reads text only);
  // none when it holds neither.
  std::optional<ClipboardItem> read_from_clipboard() override;

  // System extras --------------------------------------------------------

  // Through xdg-open found on PATH (desktop_opener.h); a failure to start it
  // or to open the address is logged as a warning.
  void open_url(std::string_view url) override;
  // The receiver hears xdg-open's answer from the thread that waits for it.

  // Not platform operations ---------------------------------------------

  const std::shared_ptr<LinuxDispatcher>& dispatcher() const { return m_dispatcher; }

 private:
  SdlPlatform(SdlVideo video, std::uint32_t wake_event, std::shared_ptr<std::atomic<bool>> wake_pending,
              std::shared_ptr<WaylandWait> wayland_wait, SdlPlatformOptions options);

  // Waits for an event, a wake or the next due frame.
  void wait();
  // Hands the allocator's free pages back to the system, when frames were
  // delivered since it last did and at least 2 s have passed; called as the
  // loop goes to sleep for a while.
  void release_freed_memory(std::chrono::steady_clock::time_point now);
  // Clears the pending wake, then runs what is queued for the main thread.
  void run_main_queue();
  void dispatch_event(SDL_Event& event);
  void deliver_frames();
  // Gives every window the desktop's new scale.
  void change_x11_scale(float scale);
  template <class Callback>
  void call(Callback& slot);
  // Runs `f` on each window of `m_due_windows` that is still open, until a
  // quit is asked for.
  template <class F>
  void each_due_window(F&& f);
  // Reads the desktop's button layout, then follows its changes.
  Task<void> follow_button_layout(dbus::Connection bus);
  // Takes one value of the setting: a layout text that differs from the
  // current layout replaces it and is reported to every window.
  void take_button_layout(const dbus::Value& value);

  [[no_unique_address]] MainThreadChecker m_thread;
  // Declared first: SDL shuts down after everything below is gone, so the
  // dispatcher's workers and timer stop before it and none pushes a wake into
  // a queue that is gone.
  SdlVideo m_video;
  std::uint32_t m_wake_event;
  // Set while a wake event is queued, so a burst of dispatches pushes one.
  std::shared_ptr<std::atomic<bool>> m_wake_pending;
  // On Wayland only: the loop's own wait while a window is open.
  std::shared_ptr<WaylandWait> m_wayland_wait;
  std::shared_ptr<LinuxDispatcher> m_dispatcher;
  BackgroundExecutor m_background;
  ForegroundExecutor m_foreground;
  std::shared_ptr<PlatformTextSystem> m_text_system;
  std::shared_ptr<PlatformKeyboardMapper> m_keyboard_mapper;
  std::shared_ptr<ShellState> m_state;
  // On X11 only.
  std::unique_ptr<X11Clipboard> m_x11_clipboard;
  bool m_quit_requested = false;
  // Frames were delivered since the allocator's free pages were last handed
  // back, and when that was.
  bool m_frames_since_release = false;
  std::chrono::steady_clock::time_point m_released_at{};
  // The windows a round of callbacks goes to (those whose frame is due, or
  // all), kept between turns so a turn allocates nothing.
  std::vector<WindowId> m_due_windows;
  std::optional<WindowButtonLayout> m_button_layout;
  // The settings portal's bus and the follower of the button layout over it;
  // both go before the dispatcher that runs the follower.
  std::unique_ptr<dbus::ConnectionThread> m_settings_bus;
  std::optional<Task<void>> m_button_layout_follower;
};

}  // namespace fendrel::sdl
