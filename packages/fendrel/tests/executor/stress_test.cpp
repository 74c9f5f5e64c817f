// Spawning, waking and dropping tasks across eight real worker threads; the
// ThreadSanitizer build runs this one.
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/executor/channel.h"
#include "fendrel/executor/executor.h"
#include "support/executors.h"

namespace fendrel {
namespace {

using test::TestExecutors;
using test::Tracked;

constexpr int k_rounds = 4;
constexpr int k_chain = 64;
constexpr int k_dropped = 128;

// Each link waits for a value on its channel, passes it on plus one to the
// next link, and spawns a helper that it either awaits, detaches or drops.
Task<void> link(BackgroundExecutor background, Receiver<int> input, Sender<int> output, int index,
                std::atomic<int>& live, std::atomic<int>& helpers) {
  Tracked tracked(live);
  std::optional<int> value = co_await input.recv();
  Task<int> helper = background.spawn([&helpers, &live]() -> Task<int> {
    Tracked inner(live);
    helpers.fetch_add(1);
    co_return 1;
  });
  switch (index % 3) {
    case 0:
      *value += co_await std::move(helper) - 1;
      break;
    case 1:
      helper.detach();
      break;
    default:
      break;  // dropped: cancelled wherever it is
  }
  output.send(*value + 1);
}

TEST(ExecutorStress, SpawnWakeAndDropAcrossEightWorkerThreads) {
  for (int round = 0; round < k_rounds; ++round) {
    SCOPED_TRACE(round);
    std::atomic<int> live = 0;
    {
      TestExecutors executors(testing::TestDispatcherOptions{.shuffle_seed = std::nullopt, .worker_threads = 8});
      std::atomic<int> helpers = 0;

      // A chain of tasks that wake each other across the workers.
      auto [first_sender, first_receiver] = channel<int>();
      std::optional<Receiver<int>> input(std::move(first_receiver));
      std::vector<Task<void>> links;
      for (int i = 0; i < k_chain; ++i) {
        auto [sender, receiver] = channel<int>();
        links.push_back(executors.background.spawn(
            [&, i, input = std::move(*input), sender = std::move(sender)]() mutable {
              return link(executors.background, std::move(input), std::move(sender), i, live, helpers);
            }));
        input.emplace(std::move(receiver));
      }
      std::optional<int> end;
      Task<void> collector = executors.foreground.spawn([&, last = std::move(*input)]() mutable -> Task<void> {
        end = co_await last.recv();
      });

      // Tasks whose handles go while other threads wake them.
      std::vector<Sender<int>> wakers;
      std::vector<Task<void>> doomed;
      for (int i = 0; i < k_dropped; ++i) {
        auto [sender, receiver] = channel<int>();
        wakers.push_back(sender);
        doomed.push_back(executors.background.spawn([&, receiver = std::move(receiver)]() mutable -> Task<void> {
          Tracked tracked(live);
          while (co_await receiver.recv()) {
          }
        }));
      }
      Task<void> waking = executors.background.spawn([wakers = wakers]() -> Task<void> {
        for (int repeat = 0; repeat < 4; ++repeat)
          for (const Sender<int>& sender : wakers)
            sender.send(repeat);
        co_return;
      });
      wakers.clear();
      first_sender.send(0);
      for (std::size_t i = 0; i < doomed.size(); i += 2)
        doomed[i] = Task<void>();

      executors.dispatcher->run_until_parked();
      ASSERT_EQ(end, k_chain) << "every link passed the value on";
      EXPECT_GE(helpers.load(), k_chain / 3);
      doomed.clear();
      links.clear();
      executors.dispatcher->run_until_parked();
    }
    EXPECT_EQ(live, 0) << "every frame was destroyed";
  }
}

}  // namespace
}  // namespace fendrel
