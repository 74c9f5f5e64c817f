// Threads for blocking jobs, started on demand and joined at shutdown.
#include "engine/runtime/blocking_pool.h"

#include <utility>

#include "base/panic.h"
#include "engine/base_names.h"
#include "engine/runtime/runtime.h"
#include "engine/runtime/task.h"

namespace engine::runtime {

BlockingPool::BlockingPool(Runtime& runtime, std::size_t max_threads, std::chrono::milliseconds keep_alive)
    : m_runtime(runtime), m_max_threads(max_threads == 0 ? 1 : max_threads), m_keep_alive(keep_alive) {}

BlockingPool::~BlockingPool() { shutdown(); }

void BlockingPool::submit(std::shared_ptr<detail::TaskCore> task, std::move_only_function<void()> job) {
  std::unique_lock lock(m_mutex);
  if (m_closed) {
    lock.unlock();
    task->finish_dropped();
    return;
  }
  join_exited(lock);
  m_queue.push_back(Job{std::move(task), std::move(job)});
  if (m_idle >= m_queue.size() || m_threads.size() >= m_max_threads) {
    lock.unlock();
    m_work.notify_one();
    return;
  }
  // std::thread throws when the system refuses a thread; the job then waits
  // for one of the threads that exist, or is dropped at shutdown.
  try {
    std::thread thread([this] { run_thread(); });
    std::thread::id id = thread.get_id();
    m_threads.emplace(id, std::move(thread));
  } catch (const std::system_error& error) {
    if (m_threads.empty()) {
      Job job = std::move(m_queue.back());
      m_queue.pop_back();
      lock.unlock();
      report_panic(std::string("no thread for blocking work: ") + error.what(),
                   SourceLocation(__builtin_FILE(), __builtin_LINE(), 0));
      job.task->finish_dropped();
    }
  }
}

void BlockingPool::run_thread() {
  set_thread_name("runtime-blocker");
  Runtime::enter_blocking_thread(m_runtime);
  std::unique_lock lock(m_mutex);
  for (;;) {
    if (m_queue.empty() && !m_closed) {
      ++m_idle;
      bool woken = m_work.wait_for(lock, m_keep_alive, [&] { return !m_queue.empty() || m_closed; });
      --m_idle;
      if (!woken) {
        // Idle for the whole keep-alive: leave, and let someone join us.
        auto found = m_threads.find(std::this_thread::get_id());
        if (found != m_threads.end()) {
          m_exited.push_back(std::move(found->second));
          m_threads.erase(found);
        }
        return;
      }
    }
    if (m_queue.empty())
      return;  // closed and nothing left
    Job job = std::move(m_queue.front());
    m_queue.pop_front();
    lock.unlock();
    if (job.task->abort_requested()) {
      job.task->finish_dropped();
    } else {
      // The thread boundary: a panic ends the job, not the thread.
      std::exception_ptr escaped;
      try {
        job.run();
      } catch (...) {
        escaped = std::current_exception();
      }
      job.task->finish(std::move(escaped));
    }
    job = Job{};
    lock.lock();
  }
}

void BlockingPool::join_exited(std::unique_lock<std::mutex>& lock) {
  if (m_exited.empty())
    return;
  std::vector<std::thread> exited = std::move(m_exited);
  m_exited.clear();
  lock.unlock();
  for (auto& thread : exited)
    thread.join();
  lock.lock();
}

void BlockingPool::close() {
  std::deque<Job> dropped;
  {
    std::lock_guard lock(m_mutex);
    m_closed = true;
    dropped.swap(m_queue);
  }
  m_work.notify_all();
  for (auto& job : dropped)
    job.task->finish_dropped();
}

void BlockingPool::shutdown() {
  close();
  std::map<std::thread::id, std::thread> running;
  std::vector<std::thread> exited;
  {
    std::lock_guard lock(m_mutex);
    running.swap(m_threads);
    exited.swap(m_exited);
  }
  for (auto& thread : exited)
    thread.join();
  for (auto& [id, thread] : running)
    thread.join();
  // A thread that went idle-exiting while we joined others parked itself here.
  std::lock_guard lock(m_mutex);
  for (auto& thread : m_exited)
    thread.join();
  m_exited.clear();
}

std::size_t BlockingPool::thread_count() const {
  std::lock_guard lock(m_mutex);
  return m_threads.size();
}

}  // namespace engine::runtime
