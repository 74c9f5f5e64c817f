// The scheduler bridge: sessions and dedicated threads, timers, and the
// limits of blocking.
#include "fendrel/executor/platform_scheduler.h"

#include <future>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/panic.h"
#include "fendrel/executor/executor.h"
#include "fendrel/testing/expect_fatal.h"
#include "support/executors.h"

namespace fendrel {
namespace {

using namespace std::chrono_literals;
using test::TestExecutors;

// A session number is drawn at every foreground_executor() call, so the two calls on the new
// bridge give 0 and then 1. The new bridge shares the dispatcher of the first, whose 0 is already
// taken, yet starts at 0 again: the counter belongs to the bridge.
TEST(PlatformScheduler, SessionsAreNumberedFromZeroPerBridge) {
  TestExecutors executors;
  EXPECT_EQ(executors.foreground.session(), 0u);
  auto bridge = PlatformScheduler::create(executors.dispatcher);
  EXPECT_EQ(bridge->foreground_executor().number, 0u);
  EXPECT_EQ(bridge->foreground_executor().number, 1u);
}

TEST(PlatformScheduler, ADedicatedThreadCarriesTheNextSessionNumberInItsName) {
  TestExecutors executors;
  std::promise<std::string> named;
  std::future<std::string> name = named.get_future();
  // Never awaited here: awaiting it would need the test thread to wait for
  // the other thread. Dropping it at the end cancels nothing that is left.
  Task<void> handle = executors.foreground.scheduler()->spawn_dedicated([&](LocalExecutor local) -> Task<void> {
    // Runs on the dedicated thread. The promise is captured by reference, which holds because
    // name.get() blocks the test until the value is set.
    named.set_value(fmt::format("{} / {}", base::thread_name(), local.session()));
    co_return;
  });
  EXPECT_EQ(name.get(), "spawn_dedicated session SessionId(1) / 1");
}

TEST(PlatformScheduler, ATimerRunsOneRunnableAtItsTimeEvenWhenNobodyWaits) {
  TestExecutors executors;
  const std::size_t dispatched = executors.dispatcher->dispatch_count();
  {
    // The receiver dies at the closing brace, before the clock moves, so the timer comes due with
    // nobody receiving.
    OneshotReceiver<std::monostate> timer =
        executors.foreground.scheduler()->timer(5ms, std::source_location::current());
  }
  EXPECT_EQ(executors.dispatcher->dispatch_count(), dispatched + 1);
  EXPECT_EQ(executors.dispatcher->pending_timer_count(), 1u);
  executors.dispatcher->advance_clock(5ms);
  EXPECT_EQ(executors.dispatcher->pending_timer_count(), 0u);
  // The timer was counted when it was scheduled; firing adds no second dispatch.
  EXPECT_EQ(executors.dispatcher->dispatch_count(), dispatched + 1);
}

TEST(PlatformScheduler, ABlockWhoseDeadlineCannotBeRepresentedIsFatal) {
  TestExecutors executors;
  // This task would finish at once if run, so the failure can only come from computing the
  // deadline.
  auto never = []() -> Task<int> { co_return 1; };
  EXPECT_FATAL((void)executors.foreground.block_with_timeout(Duration::max(), never()),
               "overflow when adding duration to instant");
}

}  // namespace
}  // namespace fendrel
