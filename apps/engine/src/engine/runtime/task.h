// Spawned tasks and their handles: how a task's end (a value, a cancellation
// or a panic) reaches whoever awaits it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/cancellation_signal.hpp>

#include "base/panic.h"
#include "engine/base_names.h"
#include "engine/runtime/wait.h"

namespace engine::runtime {

template <class T>
class TaskSet;

enum class JoinFailure {
  // Aborted through its handle, or dropped when the runtime shut down.
  Aborted,
  // Ended by a panic or another exception; the panic hook has reported it.
  Panicked,
};

// Why a task gave no value.
struct JoinError {
  JoinFailure kind = JoinFailure::Aborted;
  // "task was cancelled", or "task panicked: " and the panic's message.
  std::string message;
  // The exception that ended a panicked task.
  std::exception_ptr exception;

  bool aborted() const { return kind == JoinFailure::Aborted; }
  bool panicked() const { return kind == JoinFailure::Panicked; }
};

template <class T>
using JoinResult = std::expected<T, JoinError>;

namespace detail {

// What a task and its handle share, apart from the value. Thread-safe.
class TaskCore : public std::enable_shared_from_this<TaskCore> {
 public:
  enum class Kind { Async, Blocking };

  TaskCore(Kind kind, SourceLocation spawned_at) : m_kind(kind), m_spawned_at(spawned_at) {}
  TaskCore(const TaskCore&) = delete;
  TaskCore& operator=(const TaskCore&) = delete;
  virtual ~TaskCore() = default;

  bool is_finished() const { return m_finished.load(); }
  bool abort_requested() const { return m_abort_requested.load(); }
  // Asks an async task to stop at its next suspension point, and a blocking
  // job that has not started to never start. A no-op once the task has ended.
  void abort();

  // Attaches an async task to the strand it runs on, before it starts.
  void bind(boost::asio::any_io_executor strand) { m_strand = std::move(strand); }
  boost::asio::cancellation_slot cancellation_slot() { return m_signal.slot(); }

  // The task boundary reports the end, once: `escaped` is null when the task
  // returned. An escaped exception other than the cancellation that abort()
  // asked for is a panic; one that did not come from engine::panic is
  // reported through the panic hook here.
  void finish(std::exception_ptr escaped);
  // The task was dropped before it could end (the runtime shut down, or an
  // aborted blocking job was taken off the queue).
  void finish_dropped();

  // Join support: wakers registered here are woken when the task ends.
  std::uint64_t add_waker(std::weak_ptr<Waker> waker);
  void remove_waker(std::uint64_t id);

  // Blocks the calling thread until the task has ended; not on a worker.
  void wait_blocking();
  bool wait_blocking_for(std::chrono::nanoseconds limit);

 protected:
  // Under m_mutex: the error of an ended task that gave no value, or nothing
  // when it completed; either way the outcome counts as taken from here on.
  std::optional<JoinError> take_outcome_locked();

  mutable std::mutex m_mutex;

 private:
  enum class Outcome { Running, Completed, Aborted, Panicked, Taken };

  void emit_abort();
  void settle(Outcome outcome, JoinError error);

  const Kind m_kind;
  const SourceLocation m_spawned_at;
  std::atomic<bool> m_finished{false};
  std::atomic<bool> m_abort_requested{false};
  boost::asio::any_io_executor m_strand;
  // Emitted only on the task's strand.
  boost::asio::cancellation_signal m_signal;
  std::condition_variable m_ended;
  Outcome m_outcome = Outcome::Running;
  JoinError m_error;
  WakerList m_wakers;
};

// A task's shared state with room for its value.
template <class T>
class TaskState final : public TaskCore {
 public:
  using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
  using TaskCore::TaskCore;

  void store(Stored value) {
    std::lock_guard lock(m_mutex);
    m_value.emplace(std::move(value));
  }

  // Takes the outcome of an ended task; a second take is a broken invariant.
  JoinResult<T> take() {
    std::lock_guard lock(m_mutex);
    if (auto error = take_outcome_locked())
      return std::unexpected(std::move(*error));
    if constexpr (std::is_void_v<T>) {
      return {};
    } else {
      if (!m_value)
        panic("a completed task left no value");
      T value = std::move(*m_value);
      m_value.reset();
      return value;
    }
  }

 private:
  std::optional<Stored> m_value;
};

// The body that a spawned task runs: the caller's coroutine, with its value
// parked in the task's state for the handle.
template <class T>
boost::asio::awaitable<void> run_task(boost::asio::awaitable<T> task, std::shared_ptr<TaskState<T>> state) {
  if constexpr (std::is_void_v<T>) {
    co_await std::move(task);
    state.reset();
  } else {
    T value = co_await std::move(task);
    state->store(std::move(value));
  }
}

// Refuses to block a runtime worker thread: `what` would stall every task on it.
void assert_may_block(const char* what);

}  // namespace detail

// Awaits a task's end: a select branch, or awaitable on its own. Completing
// takes the task's outcome; cancelling the await leaves it with the task.
template <class T>
class Join final : public detail::Source, public detail::Awaitable<Join<T>, JoinResult<T>> {
 public:
  explicit Join(std::shared_ptr<detail::TaskState<T>> state) : m_state(std::move(state)) {
    if (!m_state)
      panic("joined an empty task handle");
  }
  Join(Join&& other) noexcept : m_state(std::move(other.m_state)), m_out(std::move(other.m_out)) {}
  ~Join() override { disarm(); }

  bool poll() override {
    if (m_out)
      return true;
    if (!m_state->is_finished())
      return false;
    m_out.emplace(m_state->take());
    return true;
  }
  void arm(const detail::WaitContext& context) override {
    if (m_id == 0)
      m_id = m_state->add_waker(context.waker);
  }
  void disarm() override {
    if (m_id != 0 && m_state)
      m_state->remove_waker(m_id);
    m_id = 0;
  }

  JoinResult<T> take() { return std::move(*m_out); }
  JoinResult<T> placeholder() { return std::unexpected(JoinError{}); }

 private:
  std::shared_ptr<detail::TaskState<T>> m_state;
  std::optional<JoinResult<T>> m_out;
  std::uint64_t m_id = 0;
};

// The owner's handle of a spawned task. Move-only; dropping it (or detach())
// leaves the task running. Thread-safe in the sense that abort(), is_finished()
// and the waits may be called from any thread; one handle is used by one owner.
template <class T>
class JoinHandle {
 public:
  JoinHandle() = default;
  explicit JoinHandle(std::shared_ptr<detail::TaskState<T>> state) : m_state(std::move(state)) {}
  JoinHandle(JoinHandle&&) noexcept = default;
  JoinHandle& operator=(JoinHandle&&) noexcept = default;
  JoinHandle(const JoinHandle&) = delete;
  JoinHandle& operator=(const JoinHandle&) = delete;
  ~JoinHandle() = default;

  // False for a default-constructed or detached handle.
  bool valid() const { return m_state != nullptr; }
  explicit operator bool() const { return valid(); }

  // Cancels the task at its next suspension point (a blocking job: only if it
  // has not started). The task then ends as aborted, unless it had already
  // ended. Harmless on an ended task or an empty handle.
  void abort() const {
    if (m_state)
      m_state->abort();
  }
  // Lets the task run on unobserved.
  void detach() { m_state.reset(); }
  // True once the task has ended in any way; an empty handle counts as ended.
  bool is_finished() const { return !m_state || m_state->is_finished(); }

  // Awaits the task's end and takes its outcome; awaiting again after that is
  // a broken invariant. As a select branch or under a time-out, a join that
  // does not complete leaves the outcome for a later join.
  Join<T> join() const { return Join<T>(m_state); }

  // The same from a thread that may block (never a runtime worker).
  JoinResult<T> join_blocking() const {
    detail::assert_may_block("join_blocking");
    if (!m_state)
      panic("joined an empty task handle");
    m_state->wait_blocking();
    return m_state->take();
  }
  // Waits up to `limit` of real time for the task to end, without taking its
  // outcome. For hang guards and clean-up waits outside the runtime.
  bool wait_blocking_for(std::chrono::nanoseconds limit) const {
    detail::assert_may_block("wait_blocking_for");
    return !m_state || m_state->wait_blocking_for(limit);
  }

 private:
  template <class>
  friend class TaskSet;

  std::shared_ptr<detail::TaskState<T>> m_state;
};

// A task that ends with its owner: dropping the guard aborts the task, so work
// started for a request or a dialogue cannot outlive it.
template <class T>
struct AbortOnDrop {
  explicit AbortOnDrop(JoinHandle<T> handle) : task(std::move(handle)) {}
  AbortOnDrop(AbortOnDrop&&) noexcept = default;
  AbortOnDrop& operator=(AbortOnDrop&& other) noexcept {
    if (this != &other) {
      task.abort();
      task = std::move(other.task);
    }
    return *this;
  }
  AbortOnDrop(const AbortOnDrop&) = delete;
  AbortOnDrop& operator=(const AbortOnDrop&) = delete;
  ~AbortOnDrop() { task.abort(); }

  JoinHandle<T> task;
};

}  // namespace engine::runtime
