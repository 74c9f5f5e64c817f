// The end of a task: sorting out how it ended and telling its waiters.
#include "engine/runtime/task.h"

#include <vector>

#include <boost/asio/post.hpp>
#include <boost/system/system_error.hpp>
#include <fmt/format.h>

#include "engine/runtime/runtime.h"

namespace engine::runtime::detail {

namespace asio = boost::asio;

void TaskCore::abort() {
  std::lock_guard lock(m_mutex);
  if (m_outcome != Outcome::Running)
    return;
  // Set before the signal is posted, because finish() reads this flag to tell an abort from an
  // operation that was cancelled for another reason. A blocking job gets the flag alone, since no
  // signal is emitted for it.
  m_abort_requested.store(true);
  // The cancellation signal belongs to the task's strand: emitting it there
  // means the task is parked at a suspension point (or has not started), never
  // half-way through a step.
  if (m_kind == Kind::Async && m_strand)
    asio::post(m_strand, [self = shared_from_this()] { self->emit_abort(); });
}

void TaskCore::emit_abort() {
  // The task may have ended between the post in abort() and this step on the strand.
  if (m_finished.load())
    return;
  m_signal.emit(asio::cancellation_type::terminal);
}

void TaskCore::finish(std::exception_ptr escaped) {
  if (!escaped) {
    settle(Outcome::Completed, JoinError{});
    return;
  }
  std::string message;
  try {
    std::rethrow_exception(escaped);
  } catch (const Panic& panic) {
    // No report_panic here, unlike the branches below: engine::panic has already reported it.
    message = panic.message();
  } catch (const boost::system::system_error& error) {
    // Both conditions count: operation_aborted without a requested abort falls through and is
    // settled as a panic.
    if (error.code() == asio::error::operation_aborted && abort_requested()) {
      finish_dropped();
      return;
    }
    message = error.what();
    report_panic(message, m_spawned_at);
  } catch (const std::exception& error) {
    message = error.what();
    report_panic(message, m_spawned_at);
  } catch (...) {
    message = "a task ended with an exception of unknown type";
    report_panic(message, m_spawned_at);
  }
  settle(Outcome::Panicked,
         JoinError{JoinFailure::Panicked, fmt::format("task panicked: {}", message), std::move(escaped)});
}

void TaskCore::finish_dropped() {
  settle(Outcome::Aborted, JoinError{JoinFailure::Aborted, "task was cancelled", nullptr});
}

// The first outcome wins and later calls change nothing, so an end handler may report a drop after
// the task has already ended.
void TaskCore::settle(Outcome outcome, JoinError error) {
  std::vector<std::weak_ptr<Waker>> woken;
  asio::any_io_executor strand;
  {
    std::lock_guard lock(m_mutex);
    if (m_outcome != Outcome::Running)
      return;
    m_outcome = outcome;
    m_error = std::move(error);
    m_finished.store(true);
    // Wakers are collected under the lock but woken after it is released, so a woken waiter can
    // call back into this task without meeting a held mutex.
    m_wakers.take_all(woken);
    // A handle may outlive the runtime; the strand must not, since it belongs
    // to the io_context's strand service.
    strand = std::move(m_strand);
    m_strand = nullptr;
  }
  m_ended.notify_all();
  wake_all(woken);
}

// A waker added after settle() has run is not woken by it, so the caller must also check whether
// the task has ended.
std::uint64_t TaskCore::add_waker(std::weak_ptr<Waker> waker) {
  std::lock_guard lock(m_mutex);
  return m_wakers.add(std::move(waker));
}

void TaskCore::remove_waker(std::uint64_t id) {
  std::lock_guard lock(m_mutex);
  m_wakers.remove(id);
}

void TaskCore::wait_blocking() {
  std::unique_lock lock(m_mutex);
  m_ended.wait(lock, [&] { return m_outcome != Outcome::Running; });
}

// False means the limit passed with the task still running; the task itself is left alone.
bool TaskCore::wait_blocking_for(std::chrono::nanoseconds limit) {
  std::unique_lock lock(m_mutex);
  return m_ended.wait_for(lock, limit, [&] { return m_outcome != Outcome::Running; });
}

// The caller holds m_mutex. Nothing returned means success, and the outcome can be taken once.
std::optional<JoinError> TaskCore::take_outcome_locked() {
  switch (m_outcome) {
    case Outcome::Running:
      panic("took the outcome of a task that is still running");
    case Outcome::Taken:
      panic("took the outcome of a task twice");
    case Outcome::Completed:
      m_outcome = Outcome::Taken;
      return std::nullopt;
    case Outcome::Aborted:
    case Outcome::Panicked:
      m_outcome = Outcome::Taken;
      return std::move(m_error);
  }
  panic("unknown task outcome");
}

// A blocked worker could be waiting for a task that needs that same worker to run. Blocking pool
// threads pass this check.
void assert_may_block(const char* what) {
  if (Runtime::on_worker_thread())
    panic(fmt::format("{} would block a runtime worker thread", what));
}

}  // namespace engine::runtime::detail
