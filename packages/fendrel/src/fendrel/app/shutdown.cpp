// Quitting: quit observers, shutdown with its bounded wait, and the
// asynchronous handles that tasks get.
#include "fendrel/app/app.h"

#include <chrono>
#include <execinfo.h>

#include "fendrel/util/log.h"
#include "fendrel/window/window.h"

namespace fendrel {

namespace {

constexpr std::string_view k_app_target = "fendrel::app";
constexpr auto k_quit_wait = std::chrono::milliseconds(200);

// The calling thread's frames, one per line.
std::string backtrace_text() {
  void* frames[64];
  const int count = ::backtrace(frames, 64);
  std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(frames, count), &std::free);
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i > 0)
      text += '\n';
    text += symbols ? symbols.get()[i] : "?";
  }
  return text;
}

Task<void> await_all(std::vector<Task<void>> tasks) {
  for (Task<void>& task : tasks)
    co_await std::move(task);
}

}  // namespace

Subscription App::on_app_quit(QuitObserver observer) {
  auto [subscription, activate] = m_quit_observers.insert(Unit{}, std::move(observer));
  activate();
  return std::move(subscription);
}

AsyncApp App::to_async() const { return AsyncApp(m_weak_self, m_background_executor, m_foreground_executor); }

AsyncApp App::prepare_spawn(std::source_location location) const {
  if (m_quitting) {
    log(LogLevel::Error, k_app_target,
        fmt::format("Can't spawn on main thread after on_app_quit\n{}\n(spawned at {}:{})", backtrace_text(),
                    location.file_name(), location.line()));
  }
  return to_async();
}

void App::shutdown() {
  m_thread_checker.check();
  std::vector<Task<void>> futures;
  // The set is emptied before any observer runs, so one registered by an
  // observer waits for a later shutdown.
  for (QuitObserver& observer : SubscriberSet<Unit, QuitObserver>(m_quit_observers).remove(Unit{}))
    futures.push_back(observer(*this));

  for (WindowId id : m_windows.keys()) {
    auto window = m_windows.remove(id);
    window.reset();
  }
  m_window_handles.clear();

  flush_effects();

  std::shared_ptr<AppCell> cell = m_weak_self.lock();
  m_quitting = true;
  if (cell)
    cell->m_quitting = true;
  BlockResult<void> result = m_foreground_executor.block_with_timeout(k_quit_wait, await_all(std::move(futures)));
  if (result.index() == 1) {
    // Dropping the unfinished task cancels every quit task still inside it.
    std::get<1>(result) = Task<void>();
    log_error(k_app_target, "timed out waiting on app_will_quit");
  }
  m_quitting = false;
  if (cell)
    cell->m_quitting = false;
}

}  // namespace fendrel
