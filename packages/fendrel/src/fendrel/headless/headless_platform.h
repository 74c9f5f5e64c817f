// The platform without a window system: windows that draw into GPU canvases
// (or not at all), the Linux dispatcher woken by a condition variable, and a
// run loop that ends when asked.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "fendrel/headless/headless_shell_state.h"
#include "fendrel/headless/headless_window.h"
#include "fendrel/platform/linux_dispatcher.h"
#include "fendrel/platform/platform.h"
#include "fendrel/util/main_thread_checker.h"

namespace fendrel::headless {

// What the headless platform is made with. Plain value.
struct HeadlessPlatformOptions {
  // How every window it opens draws, and at which scale.
  Rendering rendering = Rendering::None;
  float scale_factor = 1;
  Rgba clear_color = {0, 0, 0, 0};
  // The one display.
  Size<Pixels> display_size = {Pixels(1920), Pixels(1080)};
  // The font back end; none means no text can be shaped (a window that
  // tries stops the program, naming the missing back end). Back ends never
  // include one another, so this one cannot make the fontconfig back end
  // itself: the program that links both hands in `fonts::FontSystem`, as
  // fendrel-demo does for its views.
  std::shared_ptr<PlatformTextSystem> text_system;
  // Each window rasterises a frame only once its pixels are read.
  bool rasterise_when_read = false;
};

// The run loop sleeps on a condition variable; a runnable dispatched to the
// main thread, `quit` or `wake` wakes it. Each turn it runs the main queue,
// then delivers what windows queued (resizes, activations, scheduled frames).
// Callbacks are therefore only ever called from the top of the loop.
//
// Threading: main-thread-only (build it on the thread that will run it);
// `wake` and the executors it hands out are thread-safe.
class HeadlessPlatform final : public Platform {
 public:
  explicit HeadlessPlatform(HeadlessPlatformOptions options = {});
  ~HeadlessPlatform() override;

  // Headless ---------------------------------------------------------------

  // Wakes the run loop from any thread.
  void wake();
  // An open window, or null.
  HeadlessWindow* window(WindowId id) const;
  const std::shared_ptr<LinuxDispatcher>& dispatcher() const { return m_dispatcher; }

  // Platform ----------------------------------------------------------------

  BackgroundExecutor background_executor() const override { return m_background; }
  ForegroundExecutor foreground_executor() const override { return m_foreground; }
  std::shared_ptr<PlatformTextSystem> text_system() const override { return m_options.text_system; }
  std::unique_ptr<PlatformKeyboardLayout> keyboard_layout() const override;
  std::shared_ptr<PlatformKeyboardMapper> keyboard_mapper() const override { return m_keyboard_mapper; }
  // The layout never changes: the callback is dropped.
  void on_keyboard_layout_change(std::move_only_function<void()>) override {}

  void run(std::move_only_function<void()> on_finish_launching) override;
  void quit() override;
  void on_quit(std::move_only_function<bool()> callback) override { m_on_quit = std::move(callback); }

  std::vector<std::shared_ptr<PlatformDisplay>> displays() const override { return {m_display}; }
  std::shared_ptr<PlatformDisplay> primary_display() const override { return m_display; }
  std::optional<WindowId> active_window() const override { return m_shell->active_window; }
  base::Result<std::unique_ptr<PlatformWindow>> open_window(WindowId handle, WindowParams params) override;
  void set_cursor_style(CursorStyle) override {}
  void hide_cursor_until_mouse_moves() override {}
  std::optional<WindowButtonLayout> button_layout() const override { return std::nullopt; }

  ThermalState thermal_state() const override { return ThermalState::Nominal; }
  void on_thermal_state_change(std::move_only_function<void()>) override {}
  void on_system_sleep(std::move_only_function<void()>) override {}
  void on_system_wake(std::move_only_function<void()>) override {}

  // The clipboard lives in memory.
  void write_to_clipboard(ClipboardItem item) override { m_clipboard = std::move(item); }
  std::optional<ClipboardItem> read_from_clipboard() override { return m_clipboard; }

  // There is no desktop to ask: the URL is logged ("open_url: <url>", info,
  // "fendrel::headless") and nothing is opened.
  void open_url(std::string_view url) override;

 private:
  // Delivers every window's queued events; returns whether any was delivered.
  bool deliver_window_events();

  [[no_unique_address]] MainThreadChecker m_thread_checker;
  HeadlessPlatformOptions m_options;

  // The loop's wake-up; shared with the dispatcher's hook.
  struct Wakeup {
    std::mutex mutex;
    std::condition_variable condition;
    bool woken = false;
    bool quit = false;
  };
  std::shared_ptr<Wakeup> m_wakeup;

  std::shared_ptr<LinuxDispatcher> m_dispatcher;
  BackgroundExecutor m_background;
  ForegroundExecutor m_foreground;
  std::shared_ptr<PlatformKeyboardMapper> m_keyboard_mapper;
  std::shared_ptr<PlatformDisplay> m_display;
  std::shared_ptr<HeadlessShellState> m_shell;
  std::move_only_function<bool()> m_on_quit;
  std::optional<ClipboardItem> m_clipboard;
  // The ids that one delivery walks, kept between turns so a turn allocates nothing.
  std::vector<WindowId> m_delivery_ids;
};

}  // namespace fendrel::headless
