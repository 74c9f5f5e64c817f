// Starting the workers, spawning tasks on strands, and the orderly shutdown.
#include "engine/runtime/runtime.h"

#include <exception>
#include <string>
#include <system_error>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "engine/runtime/wait.h"

namespace engine::runtime {

namespace asio = boost::asio;

namespace {

constinit thread_local Runtime* t_runtime = nullptr;
constinit thread_local bool t_worker = false;

// The completion handler of a spawned task. If it is destroyed without being
// called, the task's frames were dropped (the runtime shut down), and the
// task's handle must hear of it.
//
// It names its cancellation slot itself instead of going through
// bind_cancellation_slot: with a binder, co_spawn keeps a copy of the task's
// strand inside the slot, which would outlive the io_context in any handle
// that outlives the runtime.
class TaskEnd {
 public:
  using cancellation_slot_type = asio::cancellation_slot;

  TaskEnd(std::shared_ptr<detail::TaskCore> task, asio::cancellation_slot slot)
      : m_task(std::move(task)), m_slot(slot) {}
  TaskEnd(TaskEnd&& other) noexcept : m_task(std::move(other.m_task)), m_slot(other.m_slot) {}
  TaskEnd& operator=(TaskEnd&&) = delete;
  ~TaskEnd() {
    if (m_task)
      m_task->finish_dropped();
  }

  cancellation_slot_type get_cancellation_slot() const noexcept { return m_slot; }

  void operator()(std::exception_ptr escaped) {
    std::shared_ptr<detail::TaskCore> task = std::move(m_task);
    task->finish(std::move(escaped));
  }

 private:
  std::shared_ptr<detail::TaskCore> m_task;
  asio::cancellation_slot m_slot;
};

}  // namespace

Result<std::unique_ptr<Runtime>> Runtime::create(RuntimeOptions options) {
  try {
    return std::make_unique<Runtime>(std::move(options));
  } catch (const std::system_error& error) {
    return failure(error.what());
  }
}

Runtime::Runtime(RuntimeOptions options)
    : m_context(std::make_unique<asio::io_context>(static_cast<int>(options.worker_threads))),
      m_work(asio::make_work_guard(*m_context)),
      m_clock(options.clock ? std::move(options.clock) : std::make_shared<SteadyClock>(m_context->get_executor())),
      m_blocking(*this, options.max_blocking_threads, options.blocking_keep_alive),
      m_worker_name(std::move(options.worker_name)) {
  // Asio shuts services down newest first. Creating the strand service before
  // the wait registry means parked waits are dropped while strands still take
  // the frames they hand back.
  (void)asio::make_strand(*m_context);
  detail::prepare_waits(*m_context);
  std::size_t count = options.worker_threads == 0 ? 1 : options.worker_threads;
  try {
    for (std::size_t index = 0; index < count; ++index)
      m_workers.emplace_back([this] { run_worker(); });
  } catch (...) {
    m_work.reset();
    m_context->stop();
    for (auto& worker : m_workers)
      worker.join();
    throw;
  }
}

Runtime::~Runtime() { shutdown(); }

Runtime* Runtime::current() { return t_runtime; }

Runtime& Runtime::expect_current() {
  if (!t_runtime)
    panic("called outside the engine runtime");
  return *t_runtime;
}

bool Runtime::on_worker_thread() { return t_worker; }

void Runtime::enter_blocking_thread(Runtime& runtime) { t_runtime = &runtime; }

void Runtime::run_worker() {
  set_thread_name(m_worker_name);
  t_runtime = this;
  t_worker = true;
  // The thread boundary: whatever escapes a handler is reported and the worker
  // goes on serving the other tasks.
  for (;;) {
    try {
      m_context->run();
      return;
    } catch (const Panic&) {
      // Reported by engine::panic already.
    } catch (const std::exception& error) {
      report_panic(error.what(), SourceLocation(__builtin_FILE(), __builtin_LINE(), 0));
    } catch (...) {
      report_panic("a runtime worker caught an exception of unknown type",
                   SourceLocation(__builtin_FILE(), __builtin_LINE(), 0));
    }
  }
}

void Runtime::spawn_impl(std::shared_ptr<detail::TaskCore> task, asio::awaitable<void> body) {
  std::lock_guard lock(m_mutex);
  if (m_shut_down) {
    // Dropping `body` here destroys the coroutine before it ever ran.
    task->finish_dropped();
    return;
  }
  auto strand = asio::make_strand(*m_context);
  task->bind(strand);
  asio::cancellation_slot slot = task->cancellation_slot();
  asio::co_spawn(strand, std::move(body), TaskEnd(std::move(task), slot));
}

void Runtime::shutdown() {
  {
    std::lock_guard lock(m_mutex);
    if (m_shut_down)
      return;
    // Its own threads would wait for themselves.
    if (t_runtime == this)
      panic("the runtime was shut down from one of its own threads");
    m_shut_down = true;
    // Under the same lock, so that a runtime seen as shut down has no blocking
    // job left that could still start.
    m_blocking.close();
  }
  m_work.reset();
  m_context->stop();
  for (auto& worker : m_workers)
    worker.join();
  // Every task is now parked: in a wait of ours, or in Asio's queues. Drop the
  // first kind while the executors they return their frames to still exist;
  // destroying the context then destroys all the frames, and each task's end
  // handler reports the task as dropped.
  detail::drop_waits(*m_context);
  m_context.reset();
  // Blocking jobs come last: a running job may be waiting for a task that was
  // just dropped to let go of a channel.
  m_blocking.shutdown();
}

bool Runtime::is_shut_down() const {
  std::lock_guard lock(m_mutex);
  return m_shut_down;
}

void Runtime::rethrow_join_error(const JoinError& error) {
  if (error.panicked())
    throw Panic(error.message, SourceLocation(__builtin_FILE(), __builtin_LINE(), 0));
  panic("the task that block_on waited for was dropped: " + error.message);
}

Clock& clock() { return Runtime::expect_current().clock(); }

Instant now() { return Runtime::expect_current().clock().now(); }

asio::awaitable<void> yield_now() {
  auto executor = co_await asio::this_coro::executor;
  co_await asio::post(executor, asio::use_awaitable);
}

}  // namespace engine::runtime
