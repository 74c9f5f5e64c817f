// Quitting: quit observers, shutdown with its bounded wait, and the
// asynchronous handles that tasks get.
#include "fendrel/app/app.h"

#include <algorithm>
#include <chrono>
#include <coroutine>
#include <memory>
#include <mutex>
#include <source_location>
#include <thread>
#include <utility>
#include <vector>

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

// The quit tasks' turns, queued for the task that joins them: the bounded
// wait polls only that one task, so it runs their turns itself, on the main
// thread. Threading: a quit task may be woken from any thread.
struct JoinQueue {
  mutable std::mutex mutex;
  std::vector<Runnable> turns;
  Waker joiner;
};

struct JoinSchedule {
  std::shared_ptr<JoinQueue> queue;
  void operator()(Runnable turn) const {
    Waker joiner;
    {
      std::lock_guard lock(queue->mutex);
      queue->turns.push_back(std::move(turn));
      joiner = queue->joiner;
    }
    if (joiner)
      joiner.wake();
  }
};

// Waits until a quit task has a turn to run, and takes every queued turn.
class NextTurns final : public detail::LeafAwaiter {
 public:
  explicit NextTurns(JoinQueue& queue) : m_queue(queue) {}
  NextTurns(const NextTurns&) = delete;
  NextTurns& operator=(const NextTurns&) = delete;

  bool await_ready() const { return ready(); }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<> caller) {
    Waker waker = detail::suspend_current(caller, *this);
    std::lock_guard lock(m_queue.mutex);
    if (!m_queue.turns.empty())
      return caller;
    m_queue.joiner = std::move(waker);
    return std::noop_coroutine();
  }
  std::vector<Runnable> await_resume() {
    std::lock_guard lock(m_queue.mutex);
    m_queue.joiner = Waker();
    return std::exchange(m_queue.turns, {});
  }
  bool ready() const override {
    std::lock_guard lock(m_queue.mutex);
    return !m_queue.turns.empty();
  }

 private:
  JoinQueue& m_queue;
};

// Runs every quit task at once and ends when the last one has: each gets
// the whole wait, however long the others take. A panic in one comes out
// once all have ended. Dropping the join cancels the tasks still running.
Task<void> join_all(std::vector<Task<void>> quit_tasks, RunnableMetadata metadata) {
  auto queue = std::make_shared<JoinQueue>();
  std::vector<Task<void>> running;
  // A cancelled task's last turn, which frees it, lands in the queue: the
  // tasks go first, then every turn left.
  detail::ScopeExit drain{[&] {
    running.clear();
    for (;;) {
      std::vector<Runnable> left;
      {
        std::lock_guard lock(queue->mutex);
        queue->joiner = Waker();
        left = std::exchange(queue->turns, {});
      }
      if (left.empty())
        break;
    }
  }};
  for (Task<void>& task : quit_tasks)
    running.push_back(detail::spawn_task([task = std::move(task)]() mutable { return std::move(task); },
                                         JoinSchedule{queue}, metadata, std::this_thread::get_id()));
  while (!std::all_of(running.begin(), running.end(), [](const Task<void>& task) { return task.is_ready(); })) {
    for (Runnable& turn : co_await NextTurns(*queue))
      turn.run();
  }
  for (Task<void>& task : running)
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
    log_at(LogLevel::Error, k_app_target,
           fmt::format("Can't spawn on main thread after on_app_quit\n{}", backtrace_text()), location);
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
  BlockResult<void> result = m_foreground_executor.block_with_timeout(
      k_quit_wait, join_all(std::move(futures), RunnableMetadata{std::source_location::current(),
                                                                 m_foreground_executor.now()}));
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
