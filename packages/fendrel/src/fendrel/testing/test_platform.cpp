// The test platform: windows, displays, clipboard and system events.
#include "fendrel/testing/test_platform.h"

#include <algorithm>
#include <utility>

#include "fendrel/testing/test_window.h"

namespace fendrel::testing {

// Stands in for the desktop in memory: it records what the application asks for and lets a test
// decide how and when to answer. Held clipboard reads and file-chooser prompts without a service
// each leave the sending half of a oneshot channel in a queue, and an answer goes to the oldest.
// Windows opened here are given the same state object as the platform, so that both work on one
// list of windows and displays and one active window.
TestPlatform::TestPlatform(std::shared_ptr<PlatformDispatcher> dispatcher)
    : m_background(dispatcher),
      m_foreground(dispatcher),
      m_text_system(std::make_shared<TestTextSystem>()),
      m_keyboard_mapper(std::make_shared<DummyKeyboardMapper>()),
      m_state(std::make_shared<TestPlatformState>()) {
  m_state->displays.push_back(std::make_shared<TestDisplay>());
  m_state->foreground = m_foreground;
}

TestPlatform::~TestPlatform() = default;

namespace {

// A held read: whatever the test answers, or nothing when the platform goes
// first and drops the question.
Task<ClipboardReadResult> tp_waiting_read(OneshotReceiver<ClipboardReadResult> answer) {
  std::optional<ClipboardReadResult> result = co_await answer;
  if (!result)
    co_return ClipboardReadResult(std::nullopt);
  co_return std::move(*result);
}

}  // namespace

std::optional<ClipboardItem> TestPlatform::read_from_clipboard() {
  if (m_hold_clipboard_reads)
    return std::nullopt;
  return m_clipboard;
}

Task<ClipboardReadResult> TestPlatform::read_from_clipboard_async() {
  m_thread_checker.check();
  // The flag counts only at the moment of the call. A read that is not held takes the clipboard's
  // content as it is now; a held one gets whatever the test passes later, and `m_clipboard` plays
  // no part in it.
  if (!m_hold_clipboard_reads)
    return Task<ClipboardReadResult>::ready(ClipboardReadResult(m_clipboard));
  auto [sender, receiver] = oneshot<ClipboardReadResult>();
  m_waiting_reads.push_back(std::move(sender));
  // The receiver is a by-value parameter of the coroutine, so it lives in the coroutine's frame
  // and outlasts this call.
  return tp_waiting_read(std::move(receiver));
}

bool TestPlatform::answer_clipboard_read(ClipboardReadResult result) {
  m_thread_checker.check();
  if (m_waiting_reads.empty())
    return false;
  // The sender leaves the queue before it sends, so that the queue is already in order for
  // whatever the answer sets going.
  OneshotSender<ClipboardReadResult> sender = std::move(m_waiting_reads.front());
  m_waiting_reads.erase(m_waiting_reads.begin());
  static_cast<void>(sender.send(std::move(result)));
  // True means that a read was queued, not that its reader was still there to take the result.
  return true;
}

TestWindow* TestPlatform::window(WindowId id) const {
  for (const auto& [window_id, window] : m_state->windows) {
    // The pointer is valid only while the application keeps the window.
    if (window_id == id)
      return window;
  }
  return nullptr;
}

void TestPlatform::set_displays(std::vector<std::shared_ptr<PlatformDisplay>> displays) {
  m_thread_checker.check();
  m_state->displays = std::move(displays);
}

void TestPlatform::simulate_keyboard_layout_change() {
  run_stored_callback(m_callbacks.keyboard_layout_change, [](auto& callback) { callback(); });
}

void TestPlatform::simulate_system_sleep() {
  run_stored_callback(m_callbacks.system_sleep, [](auto& callback) { callback(); });
}

void TestPlatform::simulate_system_wake() {
  run_stored_callback(m_callbacks.system_wake, [](auto& callback) { callback(); });
}

void TestPlatform::simulate_system_notification_response(SystemNotificationResponse response) {
  system_notification_sink()->respond(std::move(response));
}

void TestPlatform::simulate_system_notification_undelivered(SystemNotification notification) {
  system_notification_sink()->undelivered(std::move(notification));
}

void TestPlatform::show_system_notification(SystemNotification notification) {
  // A copy is recorded first, since the argument may be moved away below.
  m_shown_notifications.push_back(notification);
  if (system_notification_service())
    Platform::show_system_notification(std::move(notification));
}

void TestPlatform::dismiss_system_notification(SharedString id) {
  m_dismissed_notifications.push_back(id);
  // Passed on whether or not a service is installed, unlike a shown notification.
  Platform::dismiss_system_notification(std::move(id));
}

OneshotReceiver<PathPromptAnswer> TestPlatform::prompt_for_paths(PathPromptOptions options) {
  m_path_prompts.push_back(options);
  if (path_prompt_service())
    return Platform::prompt_for_paths(std::move(options));
  auto [sender, receiver] = oneshot<PathPromptAnswer>();
  m_waiting_path_prompts.push_back(std::move(sender));
  // A structured binding is not moved implicitly on return, hence the explicit move.
  return std::move(receiver);
}

bool TestPlatform::answer_path_prompt(PathPromptAnswer answer) {
  if (m_waiting_path_prompts.empty())
    return false;
  OneshotSender<PathPromptAnswer> sender = std::move(m_waiting_path_prompts.front());
  m_waiting_path_prompts.erase(m_waiting_path_prompts.begin());
  // The asker may have gone meanwhile; the answer is then dropped.
  static_cast<void>(sender.send(std::move(answer)));
  return true;
}

bool TestPlatform::close_path_prompt() {
  if (m_waiting_path_prompts.empty())
    return false;
  // Destroying the sender unanswered is what ends the prompt. With prompts A and B waiting,
  // closing ends A, and the next answer goes to B.
  m_waiting_path_prompts.erase(m_waiting_path_prompts.begin());
  return true;
}

std::unique_ptr<PlatformKeyboardLayout> TestPlatform::keyboard_layout() const {
  return std::make_unique<TestKeyboardLayout>();
}

void TestPlatform::run(std::move_only_function<void()> on_finish_launching) {
  m_thread_checker.check();
  on_finish_launching();
  // Read only after launching, so a quit callback registered by `on_finish_launching` is still
  // found. It is taken out before it is called and so runs once at most, whether or not `quit` was
  // requested; without one, `m_quit_answer` stays as it was.
  if (auto on_quit = std::exchange(m_callbacks.quit, nullptr))
    m_quit_answer = on_quit();
}

std::vector<std::shared_ptr<PlatformDisplay>> TestPlatform::displays() const { return m_state->displays; }

std::shared_ptr<PlatformDisplay> TestPlatform::primary_display() const {
  if (m_state->displays.empty())
    return nullptr;
  return m_state->displays.front();
}

std::optional<WindowId> TestPlatform::active_window() const { return m_state->active_window; }

void TestPlatform::set_active_window(std::optional<WindowId> window) { m_state->active_window = window; }

base::Result<std::unique_ptr<PlatformWindow>> TestPlatform::open_window(WindowId handle, WindowParams params) {
  m_thread_checker.check();
  // The exchange clears the message, so one failure is used up by one call. It comes before any
  // recording: a failed open leaves neither parameters nor a window behind.
  if (auto failure = std::exchange(m_open_failure, std::nullopt))
    return base::failure(std::move(*failure));
  m_opened.push_back(params);
  auto window = std::make_unique<TestWindow>(handle, std::move(params), m_state);
  // The raw pointer must be taken before ownership moves to the caller in the next line. Opening
  // does not make the window the active one.
  m_state->windows.emplace_back(handle, window.get());
  return std::unique_ptr<PlatformWindow>(std::move(window));
}

}  // namespace fendrel::testing
