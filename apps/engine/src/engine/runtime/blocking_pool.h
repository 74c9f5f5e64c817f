// The runtime's pool of threads for blocking work (file system, standard
// input and output), so that the two worker threads never block.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine::runtime {

class Runtime;

namespace detail {
class TaskCore;
}

// Thread-safe. Threads are started on demand up to a limit and end after
// staying idle for a while; jobs beyond the limit queue in order.
class BlockingPool {
 public:
  BlockingPool(Runtime& runtime, std::size_t max_threads, std::chrono::milliseconds keep_alive);
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;
  ~BlockingPool();

  // Queues `job`, whose end is reported through `task`. After shutdown the job
  // is dropped at once and its task ends as aborted.
  void submit(std::shared_ptr<detail::TaskCore> task, std::move_only_function<void()> job);

  // Refuses new jobs and drops the ones that have not started; their tasks
  // end as aborted. Idempotent.
  void close();
  // Closes, then waits for the running jobs to end. Idempotent.
  void shutdown();

  std::size_t thread_count() const;

 private:
  struct Job {
    std::shared_ptr<detail::TaskCore> task;
    std::move_only_function<void()> run;
  };

  void run_thread();
  void join_exited(std::unique_lock<std::mutex>& lock);

  Runtime& m_runtime;
  const std::size_t m_max_threads;
  const std::chrono::milliseconds m_keep_alive;

  mutable std::mutex m_mutex;
  std::condition_variable m_work;
  std::deque<Job> m_queue;
  bool m_closed = false;
  std::size_t m_idle = 0;
  std::map<std::thread::id, std::thread> m_threads;
  // Threads that ended after idling; joined by the next submit or shutdown.
  std::vector<std::thread> m_exited;
};

}  // namespace engine::runtime
