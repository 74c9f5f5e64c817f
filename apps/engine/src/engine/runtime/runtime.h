// The engine's asynchronous runtime: one io_context run by two worker
// threads, a pool of threads for blocking work, and the replaceable clock.
//
// Vocabulary. A task is a coroutine spawned on the runtime; it runs on a strand
// of its own, so it does one thing at a time and never runs on two threads at
// once, but it may move between the two workers from one step to the next. A
// blocking job is a plain function run on the pool. The main thread (or any
// thread that is not a worker) enters the runtime through block_on.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <source_location>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "base/panic.h"
#include "base/result.h"
#include "engine/base_names.h"
#include "engine/runtime/blocking_pool.h"
#include "engine/runtime/clock.h"
#include "engine/runtime/task.h"

namespace engine::runtime {

struct RuntimeOptions {
  // The engine runs exactly two; tests may ask for one to make a schedule plain.
  std::size_t worker_threads = 2;
  // Upper bound of the blocking pool; further jobs queue.
  std::size_t max_blocking_threads = 64;
  // How long an idle blocking thread waits for work before it ends.
  std::chrono::milliseconds blocking_keep_alive = std::chrono::seconds(10);
  // The clock of every sleep and time-out; empty means the machine's steady clock.
  std::shared_ptr<Clock> clock = nullptr;
  // The name the workers give their threads, as crash records show it.
  std::string worker_name = "runtime-worker";
};

// Thread-safe: spawn, spawn_blocking and the accessors may be called from any
// thread; block_on and shutdown from any thread that is not a worker.
class Runtime {
 public:
  // Builds a runtime and starts its workers. Fails when the system refuses a
  // thread.
  static Result<std::unique_ptr<Runtime>> create(RuntimeOptions options = {});

  explicit Runtime(RuntimeOptions options = {});
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  // Shuts down (see shutdown()).
  ~Runtime();

  // The runtime whose worker or blocking thread is calling, or null.
  static Runtime* current();
  // The same, where being outside a runtime is a broken invariant.
  static Runtime& expect_current();
  static bool on_worker_thread();

  // Starts `task` on a strand of its own. After shutdown the task is dropped
  // at once and its handle reports it as aborted.
  template <class T>
  JoinHandle<T> spawn(boost::asio::awaitable<T> task,
                      std::source_location where = std::source_location::current()) {
    auto state = std::make_shared<detail::TaskState<T>>(detail::TaskCore::Kind::Async, SourceLocation(where));
    spawn_impl(state, detail::run_task<T>(std::move(task), state));
    return JoinHandle<T>(std::move(state));
  }

  // Runs `function` on the blocking pool. Awaiting the handle gives its value;
  // aborting it drops the job only if it has not started.
  template <class F>
  auto spawn_blocking(F function, std::source_location where = std::source_location::current())
      -> JoinHandle<std::invoke_result_t<F&>> {
    using R = std::invoke_result_t<F&>;
    auto state = std::make_shared<detail::TaskState<R>>(detail::TaskCore::Kind::Blocking, SourceLocation(where));
    detail::TaskState<R>* target = state.get();
    m_blocking.submit(state, [target, function = std::move(function)]() mutable {
      if constexpr (std::is_void_v<R>) {
        function();
      } else {
        target->store(function());
      }
    });
    return JoinHandle<R>(std::move(state));
  }

  // Runs `task` on the runtime and blocks the calling thread until it ends.
  // A panic in the task is thrown here again as engine::Panic (already
  // reported); a task dropped by a shutdown from elsewhere is a panic too.
  template <class T>
  T block_on(boost::asio::awaitable<T> task, std::source_location where = std::source_location::current()) {
    detail::assert_may_block("block_on");
    JoinHandle<T> handle = spawn(std::move(task), where);
    JoinResult<T> result = handle.join_blocking();
    if (!result)
      rethrow_join_error(result.error());
    if constexpr (!std::is_void_v<T>)
      return std::move(*result);
  }

  // Orderly end: stops the workers, drops every task (their handles report
  // them as aborted), drops blocking jobs that have not started and waits for
  // the running ones. Idempotent; not from one of the runtime's own threads.
  // Handles, channels and clocks may outlive the runtime; executor() may not
  // be used after it.
  void shutdown();
  bool is_shut_down() const;

  Clock& clock() { return *m_clock; }
  const std::shared_ptr<Clock>& shared_clock() const { return m_clock; }
  // The io_context's executor, for sockets, pipes and timers that tasks own.
  boost::asio::any_io_executor executor() { return m_context->get_executor(); }
  std::size_t worker_count() const { return m_workers.size(); }
  std::size_t blocking_thread_count() const { return m_blocking.thread_count(); }

  // Marks the calling pool thread as one of this runtime's blocking threads.
  static void enter_blocking_thread(Runtime& runtime);

 private:
  void spawn_impl(std::shared_ptr<detail::TaskCore> task, boost::asio::awaitable<void> body);
  void run_worker();
  [[noreturn]] static void rethrow_join_error(const JoinError& error);

  std::unique_ptr<boost::asio::io_context> m_context;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> m_work;
  std::shared_ptr<Clock> m_clock;
  BlockingPool m_blocking;
  std::vector<std::thread> m_workers;
  // Recursive: a task spawned from a worker may start at once, on the same
  // thread and inside spawn(), and its first step may spawn again.
  mutable std::recursive_mutex m_mutex;
  bool m_shut_down = false;
  std::string m_worker_name;
};

// The same as the member functions, on the calling thread's runtime.
template <class T>
JoinHandle<T> spawn(boost::asio::awaitable<T> task, std::source_location where = std::source_location::current()) {
  return Runtime::expect_current().spawn(std::move(task), where);
}

template <class F>
auto spawn_blocking(F function, std::source_location where = std::source_location::current()) {
  return Runtime::expect_current().spawn_blocking(std::move(function), where);
}

// The current runtime's clock.
Clock& clock();
Instant now();

// Lets other tasks run before this one goes on: a suspension point, and so a
// point at which an abort takes effect.
boost::asio::awaitable<void> yield_now();

}  // namespace engine::runtime
