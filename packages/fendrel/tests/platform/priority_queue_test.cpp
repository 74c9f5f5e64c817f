// The priority queue: the lottery and its generator, order within a
// priority, refusal, and how iterators end.
#include "fendrel/platform/priority_queue.h"

#include <array>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/expect_fatal.h"

namespace fendrel {
namespace {

// Exercises the queue from its random generator upwards: the raw output for seed 0, the weighted
// choice between priority lists, and then whole queues drained through iterators. The fixed seed
// makes the picks repeatable, so tests can name the expected list instead of checking frequencies.
// The last tests turn to lifetimes: what a send does once no receiver is left, and what iterators
// do once no sender is.
TEST(PriorityQueue, TheGeneratorIsXoshiro256PlusPlusSeededBySplitMix64FromZero) {
  Xoshiro256PlusPlus random = Xoshiro256PlusPlus::seeded_from(0);
  EXPECT_EQ(random.next(), 0x53175d61490b23dfu);
}

TEST(PriorityQueue, TheLotteryDrawsOnlyAmongNonEmptyListsAndOnlyWhenItMust) {
  struct Case {
    // Indexed High, Medium, Low, and choose_list() answers an index into the same order. The
    // weights are 60, 30 and 10, summed over the non-empty lists only: with Medium and Low the
    // total is 40, and 0.32 of it is about 13, which falls within Medium's 30.
    std::array<bool, 3> non_empty;
    std::size_t expected;
    int draws;
    const char* why;
  };
  // The first draw, 0x5317…, is about 0.32 of the range.
  const Case cases[] = {
      {{false, false, true}, 2, 0, "only Low: taken without a draw"},
      {{false, true, false}, 1, 0, "only Medium: taken without a draw"},
      {{false, true, true}, 1, 1, "Medium against Low: 30/40 by one draw"},
      {{true, true, true}, 0, 1, "all three: High at 60/100"},
      {{true, false, true}, 0, 1, "High against Low: 60/70"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Xoshiro256PlusPlus random = Xoshiro256PlusPlus::seeded_from(0);
    // A twin generator with the same seed is stepped by the expected number of draws. If
    // choose_list() drew once too often or too seldom, the two would be at different points and
    // their next outputs would differ.
    Xoshiro256PlusPlus reference = Xoshiro256PlusPlus::seeded_from(0);
    EXPECT_EQ(detail::choose_list(random, c.non_empty), c.expected);
    for (int i = 0; i < c.draws; ++i)
      reference.next();
    EXPECT_EQ(random.next(), reference.next()) << "draws taken";
  }
}

TEST(PriorityQueue, WithMediumAndLowQueuedTheFirstPickIsMediumAndEachPriorityIsFirstInFirstOut) {
  auto [sender, receiver] = make_priority_queue<int>();
  for (int i = 0; i < 3; ++i) {
    // The hundreds digit records the priority and the last digit the order of sending, so each
    // item received can be sorted back into its list.
    ASSERT_TRUE(sender.send(Priority::Low, 100 + i));
    ASSERT_TRUE(sender.send(Priority::Medium, 200 + i));
  }
  PriorityQueueTryIter<int> iter(std::move(receiver));
  std::vector<int> low;
  std::vector<int> medium;
  std::optional<int> first = iter.next();
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, 200);
  (*first >= 200 ? medium : low).push_back(*first);
  // How the two priorities interleave after the first pick is left to the lottery and not
  // asserted; only the order within each list is.
  while (std::optional<int> item = iter.next())
    (*item >= 200 ? medium : low).push_back(*item);
  EXPECT_EQ(medium, (std::vector<int>{200, 201, 202}));
  EXPECT_EQ(low, (std::vector<int>{100, 101, 102}));
}

TEST(PriorityQueue, TwoFreshIteratorsOnIdenticalQueuesChooseAlike) {
  auto drain = [] {
    auto [sender, receiver] = make_priority_queue<int>();
    // The casts cycle through the values 1, 2 and 3, ten items each. None of them may be Realtime,
    // which send() does not accept.
    for (int i = 0; i < 30; ++i)
      (void)sender.send(static_cast<Priority>(1 + i % 3), i);
    PriorityQueueTryIter<int> iter(std::move(receiver));
    std::vector<int> order;
    while (std::optional<int> item = iter.next())
      order.push_back(*item);
    return order;
  };
  EXPECT_EQ(drain(), drain());
}

TEST(PriorityQueue, ARealtimeSendStopsTheProgram) {
  auto [sender, receiver] = make_priority_queue<int>();
  EXPECT_FATAL((void)sender.send(Priority::Realtime, 1),
               "internal error: entered unreachable code: Realtime audio priority runs on a dedicated thread and is "
               "never queued");
}

TEST(PriorityQueue, ASendAfterTheLastReceiverIsRefusedWithTheItemHandedBack) {
  auto [sender, receiver] = make_priority_queue<int>();
  // The optional lets reset() drop the clone in mid-test. The original goes earlier by being moved
  // into a receiver that ends with its block, as a structured binding cannot be destroyed before
  // its scope ends.
  std::optional<PriorityQueueReceiver<int>> clone(receiver);
  { PriorityQueueReceiver<int> dropped = std::move(receiver); }
  EXPECT_TRUE(sender.send(Priority::High, 1)) << "a clone is still there";
  clone.reset();
  std::expected<void, int> refused = sender.send(Priority::High, 2);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), 2);
}

TEST(PriorityQueue, IteratorsEndOnceTheQueueIsEmptyWithNoSenderLeft) {
  // Both iterators are declared outside the block so that they outlive the sender, which is
  // destroyed at its closing brace.
  std::optional<PriorityQueueTryIter<int>> try_iter;
  std::optional<PriorityQueueIter<int>> iter;
  {
    auto [sender, receiver] = make_priority_queue<int>();
    PriorityQueueReceiver<int> second(receiver);
    (void)sender.send(Priority::Medium, 1);
    try_iter.emplace(std::move(receiver));
    iter.emplace(std::move(second));
  }
  EXPECT_EQ(try_iter->next(), 1) << "items outlive the senders";
  EXPECT_EQ(try_iter->next(), std::nullopt);
  // Both iterators read one queue, and its single item has gone to try_iter. With a sender still
  // alive, this call would wait instead of returning.
  EXPECT_EQ(iter->next(), std::nullopt) << "a blocking receive on an empty, senderless queue ends at once";
  EXPECT_EQ(try_iter->next(), std::nullopt) << "ended for good";
}

}  // namespace
}  // namespace fendrel
