// The headless platform and its run loop.
#include "fendrel/headless/headless_platform.h"

#include "fendrel/headless/headless_display.h"
#include "fendrel/platform/keystroke.h"
#include "fendrel/util/log.h"

namespace fendrel::headless {

namespace {

// The layout of a machine without a keyboard: "us". Threading: main-thread-only.
class HeadlessKeyboardLayout final : public PlatformKeyboardLayout {
 public:
  std::string id() const override { return "us"; }
  std::string name() const override { return "English (US)"; }
};

}  // namespace

// Initialisation follows the members' declaration order: `m_wakeup` has to exist before the
// dispatcher's hook captures a weak reference to it, and `m_options` before the display takes its
// size.
HeadlessPlatform::HeadlessPlatform(HeadlessPlatformOptions options)
    : m_options(std::move(options)),
      m_wakeup(std::make_shared<Wakeup>()),
      // The hook may run on any thread, even while the platform goes away.
      m_dispatcher(std::make_shared<LinuxDispatcher>([wakeup = std::weak_ptr<Wakeup>(m_wakeup)] {
        // A successful lock keeps the mutex and condition alive for the length of the hook; once
        // the last owner is gone, the hook does nothing.
        if (std::shared_ptr<Wakeup> target = wakeup.lock()) {
          std::lock_guard lock(target->mutex);
          target->woken = true;
          target->condition.notify_one();
        }
      })),
      m_background(m_dispatcher),
      m_foreground(m_dispatcher),
      m_keyboard_mapper(std::make_shared<DummyKeyboardMapper>()),
      m_display(std::make_shared<HeadlessDisplay>(DisplayId{1}, Bounds<Pixels>{{}, m_options.display_size})),
      m_shell(std::make_shared<HeadlessShellState>()) {}

// The drain runs in the destructor's body, while the shell, display and executors still exist.
HeadlessPlatform::~HeadlessPlatform() { m_dispatcher->drain_main_queue(); }

std::unique_ptr<PlatformKeyboardLayout> HeadlessPlatform::keyboard_layout() const {
  return std::make_unique<HeadlessKeyboardLayout>();
}

void HeadlessPlatform::open_url(std::string_view url) { log_info("fendrel::headless", "open_url: {}", url); }

// The flag outlasts the notification, so a wake that comes while the loop is busy still cuts its
// next sleep short.
void HeadlessPlatform::wake() {
  std::lock_guard lock(m_wakeup->mutex);
  m_wakeup->woken = true;
  m_wakeup->condition.notify_one();
}

// Only raises a flag that `run` reads at the top of a turn, so the current turn finishes first.
// Called before `run`, it lets the launch callback run and then ends the loop without a turn.
void HeadlessPlatform::quit() {
  std::lock_guard lock(m_wakeup->mutex);
  m_wakeup->quit = true;
  m_wakeup->condition.notify_one();
}

HeadlessWindow* HeadlessPlatform::window(WindowId id) const {
  for (HeadlessWindow* window : m_shell->windows) {
    if (window->id() == id)
      return window;
  }
  return nullptr;
}

base::Result<std::unique_ptr<PlatformWindow>> HeadlessPlatform::open_window(WindowId handle, WindowParams params) {
  HeadlessWindowOptions options{m_options.rendering, m_options.scale_factor, m_options.clear_color,
                                m_options.rasterise_when_read};
  // Read now because `params` is moved into the window below.
  bool focus = params.focus;
  std::unique_ptr<HeadlessWindow> window =
      TRY(HeadlessWindow::create(handle, std::move(params), options, m_display, m_shell));
  if (focus)
    window->activate();
  return std::unique_ptr<PlatformWindow>(std::move(window));
}

bool HeadlessPlatform::deliver_window_events() {
  bool delivered = false;
  // A callback may open or close windows: walk a snapshot of ids.
  m_delivery_ids.clear();
  for (HeadlessWindow* window : m_shell->windows)
    m_delivery_ids.push_back(window->id());
  // Each id is looked up again, so a window closed by an earlier callback is skipped, and one
  // opened meanwhile waits for the next turn.
  for (WindowId id : m_delivery_ids) {
    if (HeadlessWindow* window = this->window(id))
      delivered |= window->deliver_pending();
  }
  return delivered;
}

void HeadlessPlatform::run(std::move_only_function<void()> on_finish_launching) {
  m_thread_checker.check();
  if (on_finish_launching)
    on_finish_launching();
  for (;;) {
    {
      std::unique_lock lock(m_wakeup->mutex);
      if (m_wakeup->quit)
        break;
      // Cleared before the queue runs: clearing it afterwards would lose a wake-up that arrived
      // during the turn.
      m_wakeup->woken = false;
    }
    std::size_t ran = m_dispatcher->run_main_queue();
    bool delivered = deliver_window_events();
    // `schedule_frame` and `resize` set flags without waking the loop, so it sleeps only after a
    // turn that found nothing to do.
    if (ran > 0 || delivered)
      continue;
    std::unique_lock lock(m_wakeup->mutex);
    m_wakeup->condition.wait(lock, [&] { return m_wakeup->woken || m_wakeup->quit; });
  }
  {
    std::lock_guard lock(m_wakeup->mutex);
    // Reset before the quit callback, so that `run` can be entered again.
    m_wakeup->quit = false;
  }
  if (m_on_quit)
    m_on_quit();
}

}  // namespace fendrel::headless
