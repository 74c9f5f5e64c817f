// The per-thread timing records: one per thread that runs a runnable, named
// as the thread is ("main" for the unnamed main thread, none for another
// unnamed one), listed in the global table while the thread lives.
#include "fendrel/executor/profiler.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/panic.h"
#include "fendrel/executor/executor.h"
#include "fendrel/platform/linux_dispatcher.h"

namespace fendrel::profiler {
namespace {

using namespace std::chrono_literals;

std::optional<std::optional<std::string>> listed_name(std::uint64_t thread_id) {
  for (const GlobalThreadTimings& entry : global_thread_timings()) {
    if (entry.thread_id != thread_id)
      continue;
    std::shared_ptr<LockedThreadTimings> record = entry.timings.lock();
    if (!record)
      return std::nullopt;
    std::lock_guard guard(record->lock);
    return record->timings.thread_name;
  }
  return std::nullopt;
}

TEST(ThreadTimings, ANewRecordHoldsNoTimingsItsOwnSlotsAndTwoIntervalsOfAHundredMicroseconds) {
  const ThreadTimings made = ThreadTimings::make(std::string("Worker-3"), 42);
  EXPECT_TRUE(made.timings.empty());
  EXPECT_EQ(made.thread_name, std::optional<std::string>("Worker-3"));
  EXPECT_EQ(made.thread_id, 42u);
  EXPECT_EQ(made.value, 0u);
  EXPECT_EQ(made.marked, std::nullopt);
  for (const Duration interval : made.intervals)
    EXPECT_EQ(interval, std::chrono::microseconds(100));
  for (const TaskTiming& slot : made.slots) {
    EXPECT_TRUE(std::string_view(slot.location.file_name()).ends_with("profiler.cpp"));
    EXPECT_EQ(slot.start, made.slots[0].start);
  }
}

// The unnamed main thread is "main"; an unnamed other thread has no name,
// a named one its name; a thread's entry leaves the table when it ends.
TEST(ThreadTimings, EachThreadIsListedUnderItsNameWhileItLives) {
  ASSERT_EQ(thread_timings()->timings.thread_id, current_thread_id());
  EXPECT_EQ(listed_name(current_thread_id()), std::optional<std::optional<std::string>>(std::string("main")));
  for (const std::optional<std::string>& given : {std::optional<std::string>(), std::optional<std::string>("Named")}) {
    std::uint64_t id = 0;
    std::optional<std::optional<std::string>> seen;
    std::thread([&] {
      if (given)
        base::set_thread_name(*given);
      id = current_thread_id();
      touch_thread_timings();
      seen = listed_name(id);
    }).join();
    EXPECT_EQ(seen, std::optional<std::optional<std::string>>(given));
    EXPECT_EQ(listed_name(id), std::nullopt) << "gone with its thread";
  }
}

// The dispatcher's workers get their records by running work.
TEST(ThreadTimings, TheDispatchersWorkersAreListedOnceTheyRunARunnable) {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<std::optional<std::optional<std::string>>> seen;
  auto dispatcher = std::make_shared<LinuxDispatcher>(nullptr, 2);
  BackgroundExecutor background(dispatcher);
  Task<void> task = background.spawn([&]() -> Task<void> {
    std::optional<std::optional<std::string>> listed = listed_name(current_thread_id());
    {
      std::lock_guard lock(mutex);
      seen = listed;
    }
    changed.notify_all();
    co_return;
  });
  std::unique_lock lock(mutex);
  ASSERT_TRUE(changed.wait_for(lock, 20s, [&] { return seen.has_value(); }));
  ASSERT_TRUE(seen->has_value());
  ASSERT_TRUE(seen->value().has_value());
  EXPECT_TRUE(seen->value()->starts_with("Worker-")) << *seen->value();
}

}  // namespace
}  // namespace fendrel::profiler
