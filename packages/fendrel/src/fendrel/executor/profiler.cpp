// The per-thread timing records and their global table.
#include "fendrel/executor/profiler.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

#include <sys/syscall.h>
#include <unistd.h>

#include "base/panic.h"

namespace fendrel::profiler {

namespace {

struct GlobalTable {
  SpinLock lock;
  std::vector<GlobalThreadTimings> entries;
};

GlobalTable& global_table() {
  // Never destroyed: threads that end during exit still leave it.
  static GlobalTable* table = new GlobalTable();
  return *table;
}

}  // namespace

void SpinLock::lock() noexcept {
  while (m_held.test_and_set(std::memory_order_acquire)) {
    while (m_held.test(std::memory_order_relaxed))
      std::this_thread::yield();
  }
}

ThreadTimings ThreadTimings::make(std::optional<std::string> thread_name, std::uint64_t thread_id) {
  const Instant now = std::chrono::steady_clock::now();
  const TaskTiming own{std::source_location::current(), now, now, now};
  ThreadTimings made;
  made.thread_name = std::move(thread_name);
  made.slots.fill(own);
  made.intervals.fill(std::chrono::microseconds(100));
  made.thread_id = thread_id;
  return made;
}

LockedThreadTimings::~LockedThreadTimings() {
  GlobalTable& table = global_table();
  std::lock_guard guard(table.lock);
  auto found = std::find_if(table.entries.begin(), table.entries.end(), [&](const GlobalThreadTimings& entry) {
    return entry.thread_id == timings.thread_id;
  });
  if (found == table.entries.end())
    return;
  // The table keeps no order: the last entry takes the place of the gone one.
  *found = std::move(table.entries.back());
  table.entries.pop_back();
}

std::uint64_t current_thread_id() { return static_cast<std::uint64_t>(::syscall(SYS_gettid)); }

const std::shared_ptr<LockedThreadTimings>& thread_timings() {
  thread_local const std::shared_ptr<LockedThreadTimings> record = [] {
    std::string name = base::thread_name();
    // Only the main thread has a name of its own without being given one.
    std::optional<std::string> known = name == "unnamed" ? std::nullopt : std::optional(std::move(name));
    auto made = std::make_shared<LockedThreadTimings>(ThreadTimings::make(std::move(known), current_thread_id()));
    GlobalTable& table = global_table();
    std::lock_guard guard(table.lock);
    table.entries.push_back({made->timings.thread_id, made});
    return made;
  }();
  return record;
}

std::vector<GlobalThreadTimings> global_thread_timings() {
  GlobalTable& table = global_table();
  std::lock_guard guard(table.lock);
  return table.entries;
}

void touch_thread_timings() {
  const std::shared_ptr<LockedThreadTimings>& record = thread_timings();
  std::lock_guard guard(record->lock);
}

}  // namespace fendrel::profiler
