// A set of tasks owned together: abort them all, await them all, or await
// them against one shared deadline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <source_location>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "engine/runtime/runtime.h"
#include "engine/runtime/select.h"
#include "engine/runtime/task.h"
#include "engine/runtime/time.h"

namespace engine::runtime {

template <class T>
class TaskSet;

// Awaits the next task of a set to end, in whatever order they end, and takes
// it out of the set: a select branch, or awaitable on its own. Yields nothing
// when the set is empty. Cancelled, it takes nothing.
template <class T>
class JoinNext final : public detail::Source, public detail::Awaitable<JoinNext<T>, std::optional<JoinResult<T>>> {
 public:
  explicit JoinNext(TaskSet<T>& set) : m_set(&set) {}
  JoinNext(JoinNext&& other) noexcept : m_set(other.m_set), m_out(std::move(other.m_out)) {}
  ~JoinNext() override { disarm(); }

  bool poll() override {
    if (m_out)
      return true;
    auto& tasks = m_set->m_tasks;
    if (tasks.empty()) {
      m_out.emplace(std::nullopt);
      return true;
    }
    for (auto it = tasks.begin(); it != tasks.end(); ++it) {
      if ((*it)->is_finished()) {
        std::shared_ptr<detail::TaskState<T>> task = std::move(*it);
        tasks.erase(it);
        m_out.emplace(task->take());
        return true;
      }
    }
    return false;
  }
  void arm(const detail::WaitContext& context) override {
    if (!m_registered.empty())
      return;
    for (auto& task : m_set->m_tasks)
      m_registered.emplace_back(task, task->add_waker(context.waker));
  }
  void disarm() override {
    for (auto& [task, id] : m_registered)
      task->remove_waker(id);
    m_registered.clear();
  }

  std::optional<JoinResult<T>> take() { return std::move(*m_out); }
  std::optional<JoinResult<T>> placeholder() { return std::nullopt; }

 private:
  TaskSet<T>* m_set;
  std::optional<std::optional<JoinResult<T>>> m_out;
  std::vector<std::pair<std::shared_ptr<detail::TaskState<T>>, std::uint64_t>> m_registered;
};

// Owned by one task (or thread); not thread-safe. Dropping the set leaves its
// tasks running, as dropping their handles would.
template <class T = void>
class TaskSet {
 public:
  TaskSet() = default;
  TaskSet(TaskSet&&) noexcept = default;
  TaskSet& operator=(TaskSet&&) noexcept = default;
  TaskSet(const TaskSet&) = delete;
  TaskSet& operator=(const TaskSet&) = delete;

  // Spawns on the calling thread's runtime and keeps the handle.
  void spawn(boost::asio::awaitable<T> task, std::source_location where = std::source_location::current()) {
    insert(Runtime::expect_current().spawn(std::move(task), where));
  }
  // Takes over a handle; an empty handle is ignored.
  void insert(JoinHandle<T> handle) {
    if (handle.m_state)
      m_tasks.push_back(std::move(handle.m_state));
  }

  // Tasks in the set, ended or not, whose outcome has not been taken.
  std::size_t len() const { return m_tasks.size(); }
  bool is_empty() const { return m_tasks.empty(); }

  // Aborts every task; they stay in the set until joined.
  void abort_all() {
    for (auto& task : m_tasks)
      task->abort();
  }
  // Lets every task run on unobserved and empties the set.
  void detach_all() { m_tasks.clear(); }

  JoinNext<T> join_next() { return JoinNext<T>(*this); }

  // Awaits every task, in the order they end; the set is empty afterwards.
  boost::asio::awaitable<std::vector<JoinResult<T>>> join_all() {
    std::vector<JoinResult<T>> results;
    for (;;) {
      std::optional<JoinResult<T>> next = co_await join_next();
      if (!next)
        break;
      results.push_back(std::move(*next));
    }
    co_return results;
  }

  // Awaits the tasks until `deadline` on the runtime's clock. True when every
  // task ended in time (the set is then empty); false when the deadline came
  // first, in which case the tasks still running stay in the set, untouched.
  boost::asio::awaitable<bool> join_all_until(Instant deadline) {
    for (;;) {
      auto picked = co_await select_biased(join_next(), sleep_until(deadline));
      if (picked.index() == 1)
        co_return false;
      if (!std::get<0>(picked))
        co_return true;
    }
  }

 private:
  friend class JoinNext<T>;

  std::vector<std::shared_ptr<detail::TaskState<T>>> m_tasks;
};

}  // namespace engine::runtime
