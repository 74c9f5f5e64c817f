// The platform of UI tests: deterministic (its executors run on the
// dispatcher a test gives it, usually the test dispatcher), with test
// displays, recording test windows, the monospace test text system, and an
// in-memory clipboard. Tests play the system's part through `simulate_*`.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fendrel/executor/channel.h"
#include "fendrel/executor/executor.h"
#include "fendrel/platform/platform.h"
#include "fendrel/platform/window_callbacks.h"
#include "fendrel/testing/test_display.h"
#include "fendrel/testing/test_text_system.h"
#include "fendrel/util/main_thread_checker.h"

namespace fendrel::testing {

class TestWindow;

// What the platform and its windows share: the windows alive (by id, not
// owned: the application owns them), the active one, and the displays.
// Threading: main-thread-only.
struct TestPlatformState {
  std::vector<std::pair<WindowId, TestWindow*>> windows;
  std::optional<WindowId> active_window;
  std::vector<std::shared_ptr<PlatformDisplay>> displays;
  // Where windows queue the callbacks that their own operations cause.
  std::optional<ForegroundExecutor> foreground;
};

// The keyboard layout of the test platform: "us". Threading: main-thread-only.
class TestKeyboardLayout final : public PlatformKeyboardLayout {
 public:
  std::string id() const override { return "us"; }
  std::string name() const override { return "English (US)"; }
};

// Threading: main-thread-only; the executors it hands out are thread-safe.
class TestPlatform final : public PlatformWithCallbacks {
 public:
  explicit TestPlatform(std::shared_ptr<PlatformDispatcher> dispatcher);
  ~TestPlatform() override;

  // Recorded ---------------------------------------------------------------

  // The parameters of every window opened, in order.
  const std::vector<WindowParams>& opened_window_params() const { return m_opened; }
  // A window that is still open, or null.
  TestWindow* window(WindowId id) const;
  // The cursor styles set, in order.
  const std::vector<CursorStyle>& cursor_styles() const { return m_cursor_styles; }
  std::size_t cursor_hides() const { return m_cursor_hides; }
  bool quit_requested() const { return m_quit_requested; }
  // The URLs the desktop was asked to open, in order.
  const std::vector<std::string>& opened_urls() const { return m_opened_urls; }
  const std::vector<std::filesystem::path>& revealed_paths() const { return m_revealed_paths; }
  const std::shared_ptr<TestTextSystem>& test_text_system() const { return m_text_system; }
  // Desktop notifications shown and the ids withdrawn, in order, and the
  // flag of each `activate` of the application.
  const std::vector<SystemNotification>& shown_system_notifications() const { return m_shown_notifications; }
  const std::vector<SharedString>& dismissed_system_notifications() const { return m_dismissed_notifications; }
  const std::vector<bool>& app_activations() const { return m_app_activations; }
  // The options of every file-chooser prompt, in order.
  const std::vector<PathPromptOptions>& path_prompts() const { return m_path_prompts; }
  // Prompts shown without a service, waiting for the test's answer.
  std::size_t waiting_path_prompts() const { return m_waiting_path_prompts.size(); }

  // Set up by tests ----------------------------------------------------------

  // Replaces the displays; the first is the primary one.
  void set_displays(std::vector<std::shared_ptr<PlatformDisplay>> displays);
  void set_button_layout(std::optional<WindowButtonLayout> layout) { m_button_layout = std::move(layout); }
  // Makes the next `open_window` fail with this message.
  void fail_next_open_window(std::string message) { m_open_failure = std::move(message); }
  // What `active_window` answers from now on.
  void set_active_window(std::optional<WindowId> window);
  // Holds clipboard reads, as a clipboard owned by a slow client does: the
  // immediate read yields nothing and each asynchronous read waits until
  // `answer_clipboard_read` answers it. Turning it off holds no new reads;
  // those waiting still wait for their answer.
  void hold_clipboard_reads(bool on) { m_hold_clipboard_reads = on; }
  // Answers the oldest waiting read with `result` (an item, none, or an
  // error); false when no read is waiting.
  bool answer_clipboard_read(ClipboardReadResult result);
  std::size_t waiting_clipboard_reads() const { return m_waiting_reads.size(); }
  // What `should_auto_hide_scrollbars` answers from now on (false at first).
  void set_auto_hide_scrollbars(bool hide) { m_auto_hide_scrollbars = hide; }

  // Simulated system events ------------------------------------------------

  void simulate_keyboard_layout_change();
  void simulate_system_sleep();
  void simulate_system_wake();
  // The user's answer to a desktop notification, and the desktop turning
  // one down; each reaches the application from a task, as from a shell.
  void simulate_system_notification_response(SystemNotificationResponse response);
  void simulate_system_notification_undelivered(SystemNotification notification);
  // The user's answer to the oldest waiting file-chooser prompt; false when
  // none waits. `close_path_prompt` ends it without any answer, as a
  // chooser that went away does.
  bool answer_path_prompt(PathPromptAnswer answer);
  bool close_path_prompt();

  // Platform ----------------------------------------------------------------

  BackgroundExecutor background_executor() const override { return m_background; }
  ForegroundExecutor foreground_executor() const override { return m_foreground; }
  std::shared_ptr<PlatformTextSystem> text_system() const override { return m_text_system; }
  std::unique_ptr<PlatformKeyboardLayout> keyboard_layout() const override;
  std::shared_ptr<PlatformKeyboardMapper> keyboard_mapper() const override { return m_keyboard_mapper; }

  // Calls `on_finish_launching`, then, there being no event loop to run, the
  // quit callback; returns.
  void run(std::move_only_function<void()> on_finish_launching) override;
  // What the quit callback answered when `run` called it; none before.
  std::optional<bool> quit_answer() const { return m_quit_answer; }
  void quit() override { m_quit_requested = true; }

  std::vector<std::shared_ptr<PlatformDisplay>> displays() const override;
  std::shared_ptr<PlatformDisplay> primary_display() const override;
  std::optional<WindowId> active_window() const override;
  base::Result<std::unique_ptr<PlatformWindow>> open_window(WindowId handle, WindowParams params) override;
  void set_cursor_style(CursorStyle style) override { m_cursor_styles.push_back(style); }
  void hide_cursor_until_mouse_moves() override { ++m_cursor_hides; }
  std::optional<WindowButtonLayout> button_layout() const override { return m_button_layout; }

  ThermalState thermal_state() const override { return m_thermal_state; }
  // What `thermal_state` answers from here on (Linux always answers 0).
  void set_thermal_state(ThermalState state) { m_thermal_state = state; }
  // Dropped, as on Linux.
  void on_thermal_state_change(std::move_only_function<void()>) override {}

  void write_to_clipboard(ClipboardItem item) override { m_clipboard = std::move(item); }
  // Nothing while reads are held: the clipboard then answers only later.
  std::optional<ClipboardItem> read_from_clipboard() override;
  // At once with the clipboard's item, unless reads are held.
  Task<ClipboardReadResult> read_from_clipboard_async() override;

  // Recorded, never opened.
  void open_url(std::string_view url) override { m_opened_urls.emplace_back(url); }
  bool should_auto_hide_scrollbars() const override { return m_auto_hide_scrollbars; }

  // Recorded. With a service installed, also handed to it; without one,
  // nothing is reported undelivered unless a test says so.
  void activate(bool ignore_other_apps) override { m_app_activations.push_back(ignore_other_apps); }
  void show_system_notification(SystemNotification notification) override;
  void dismiss_system_notification(SharedString id) override;
  // Recorded. With a service installed, handed to it; without one, it waits
  // for `answer_path_prompt` or `close_path_prompt`.
  OneshotReceiver<PathPromptAnswer> prompt_for_paths(PathPromptOptions options) override;
  // Recorded, and handed to the installed service when there is one.
  void reveal_path(const std::filesystem::path& path) override {
    m_revealed_paths.push_back(path);
    Platform::reveal_path(path);
  }

 private:
  [[no_unique_address]] MainThreadChecker m_thread_checker;
  BackgroundExecutor m_background;
  ForegroundExecutor m_foreground;
  std::shared_ptr<TestTextSystem> m_text_system;
  std::shared_ptr<PlatformKeyboardMapper> m_keyboard_mapper;
  std::shared_ptr<TestPlatformState> m_state;

  std::vector<WindowParams> m_opened;
  std::optional<std::string> m_open_failure;
  std::vector<CursorStyle> m_cursor_styles;
  std::size_t m_cursor_hides = 0;
  bool m_quit_requested = false;
  ThermalState m_thermal_state = ThermalState::Nominal;
  std::optional<bool> m_quit_answer;
  std::optional<WindowButtonLayout> m_button_layout;
  std::optional<ClipboardItem> m_clipboard;
  bool m_hold_clipboard_reads = false;
  std::vector<OneshotSender<ClipboardReadResult>> m_waiting_reads;
  std::vector<std::string> m_opened_urls;
  std::vector<std::filesystem::path> m_revealed_paths;
  bool m_auto_hide_scrollbars = false;
  std::vector<SystemNotification> m_shown_notifications;
  std::vector<SharedString> m_dismissed_notifications;
  std::vector<bool> m_app_activations;
  std::vector<PathPromptOptions> m_path_prompts;
  std::vector<OneshotSender<PathPromptAnswer>> m_waiting_path_prompts;
};

}  // namespace fendrel::testing
