// Channels: back-pressure, ordering, closing from either end, and use from
// plain threads.
#include "engine/runtime/channel.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <gtest/gtest.h>

#include "engine/runtime/runtime.h"
#include "engine/runtime/task_set.h"
#include "runtime/runtime_fixture.h"

namespace engine::runtime {

namespace {

using test::hang_guard;
namespace asio = boost::asio;

// Each message carries its producer and its place in that producer's stream, so the checks can
// judge order per producer and ignore how the streams interleave.
struct Message {
  int producer = 0;
  int sequence = 0;
};

// The coroutine takes its sender by value, so the frame owns a copy. That copy goes away with the
// frame, which is how a finished producer counts towards closing the channel.
asio::awaitable<void> produce(Sender<Message> sender, int producer, int count) {
  for (int sequence = 0; sequence < count; ++sequence) {
    SendResult<Message> sent = co_await sender.send(Message{producer, sequence});
    // EXPECT is used because the ASSERT macros return with a plain return statement, which a
    // coroutine does not allow.
    EXPECT_TRUE(sent.has_value());
  }
}

// Checks that every producer's messages arrived complete and in order.
void expect_complete_and_ordered(const std::vector<Message>& received, int producers, int count) {
  // next[p] is the sequence number expected next from producer p. After 0 and 1 from producer 2 it
  // holds 2; if 3 then arrives, the comparison fails once and next[2] becomes 4, so a single gap
  // does not make every later message fail too.
  std::vector<int> next(static_cast<std::size_t>(producers), 0);
  for (const Message& message : received) {
    // Keeps the index below the size of next. A failed ASSERT leaves this helper but not the test
    // that called it.
    ASSERT_LT(message.producer, producers);
    EXPECT_EQ(message.sequence, next[static_cast<std::size_t>(message.producer)])
        << "producer " << message.producer << " was reordered or lost a message";
    next[static_cast<std::size_t>(message.producer)] = message.sequence + 1;
  }
  // A producer whose last messages are missing shows no gap in the loop above; it is found here
  // because its next value stays below count.
  for (int producer = 0; producer < producers; ++producer)
    EXPECT_EQ(next[static_cast<std::size_t>(producer)], count) << "producer " << producer;
}

}  // namespace

TEST(RuntimeBoundedChannel, BackPressureWithASlowConsumerLosesAndReordersNothing) {
  constexpr int producers = 4;
  constexpr int count = 300;
  constexpr std::size_t capacity = 3;
  Runtime runtime;
  auto consumer = [&]() -> asio::awaitable<std::vector<Message>> {
    auto [sender, receiver] = bounded<Message>(capacity);
    TaskSet<void> tasks;
    for (int producer = 0; producer < producers; ++producer)
      tasks.spawn(produce(sender, producer, count));
    // The channel ends once its last sender is gone. If the consumer kept this one, recv() would
    // go on waiting after all producers had finished and the loop would not end.
    sender.reset();
    std::vector<Message> received;
    for (;;) {
      // Checked before each receive, while the producers press against the limit of three.
      EXPECT_LE(receiver.len(), capacity);
      // The consumer is the slow side: it lets everyone else run first.
      co_await yield_now();
      std::optional<Message> message = co_await receiver.recv();
      if (!message)
        break;
      received.push_back(*message);
    }
    // The loop ends after the producers' senders are gone, so this join collects how each task
    // ended instead of waiting for more sends.
    std::vector<JoinResult<void>> ends = co_await tasks.join_all();
    for (const auto& end : ends)
      EXPECT_TRUE(end.has_value());
    co_return received;
  };
  // The lambda captures by reference and its coroutine uses those captures through the closure.
  // The closure is therefore a named local that outlives the task; a temporary would leave the
  // coroutine with dangling captures.
  JoinResult<std::vector<Message>> received = test::run_guarded(runtime, consumer());
  ASSERT_TRUE(received);
  // Four producers with 300 messages each give 1200.
  EXPECT_EQ(received->size(), static_cast<std::size_t>(producers * count));
  expect_complete_and_ordered(*received, producers, count);
}

TEST(RuntimeBoundedChannel, ASenderWaitsWhileFullAndGoesOnWhenRoomAppears) {
  Runtime runtime;
  auto [sender, receiver] = bounded<int>(2);
  ASSERT_TRUE(sender.try_send(1));
  ASSERT_TRUE(sender.try_send(2));
  SendResult<int> full = sender.try_send(3);
  // A refused try_send returns at once with the reason and the value, so the caller can try again
  // without having kept a copy.
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().reason, SendFailure::Full);
  EXPECT_EQ(full.error().value, 3);
  EXPECT_EQ(sender.len(), 2u);
  EXPECT_EQ(sender.capacity(), 2u);

  // The lambda captures nothing and gets its sender as a parameter. Parameters are moved into the
  // coroutine frame and live as long as the task, while captures would live in the closure.
  auto send_three = [](Sender<int> to) -> asio::awaitable<bool> {
    SendResult<int> sent = co_await to.send(3);
    co_return sent.has_value();
  };
  JoinHandle<bool> waiting = runtime.spawn(send_three(sender));
  // This holds however the workers are scheduled: both slots are taken and this thread, the one
  // receiver, has taken nothing yet.
  EXPECT_FALSE(waiting.is_finished()) << "the channel is full, so the send cannot have finished";
  // Taking 1 frees one of the two slots, which lets the waiting send of 3 finish. The fallback 0
  // is not among the sent values, so a failed receive cannot pass for a success.
  EXPECT_EQ(receiver.try_recv().value_or(0), 1);
  // Waiting here makes sure 3 is queued before the next receives; try_recv does not wait, so it
  // could otherwise run ahead of the sender task.
  ASSERT_TRUE(waiting.wait_blocking_for(hang_guard));
  EXPECT_TRUE(waiting.join_blocking().value_or(false));
  EXPECT_EQ(receiver.try_recv().value_or(0), 2);
  EXPECT_EQ(receiver.try_recv().value_or(0), 3);
  // The reason is Empty and not Closed because the test still holds a sender.
  EXPECT_EQ(receiver.try_recv().error(), RecvFailure::Empty);
  EXPECT_TRUE(receiver.is_empty());
}

TEST(RuntimeBoundedChannel, AbortedSendersDoNotSwallowTheWakeUpOfOthers) {
  // Many senders park on a full channel; half of them are aborted while the
  // consumer drains. A wake-up that went to an aborted sender must pass on,
  // or the survivors hang.
  constexpr int senders = 16;
  Runtime runtime;
  auto [sender, receiver] = bounded<int>(1);
  // Fills the single slot, so no spawned sender can finish before the first receive below.
  ASSERT_TRUE(sender.try_send(-1));
  std::vector<JoinHandle<bool>> handles;
  auto send_one = [](Sender<int> to, int value) -> asio::awaitable<bool> {
    SendResult<int> sent = co_await to.send(value);
    co_return sent.has_value();
  };
  for (int index = 0; index < senders; ++index)
    handles.push_back(runtime.spawn(send_one(sender, index)));
  // Leaves the sender tasks as the sole owners of the sending side; otherwise the draining loop
  // below would wait for ever.
  sender.reset();
  std::vector<int> received;
  // Aborts the eight even-numbered senders, 0 to 14, with one receive after each abort. The eight
  // odd-numbered ones must all deliver.
  for (int index = 0; index < senders; index += 2) {
    // An abort may come after the sender's value is already in the channel. The test therefore
    // counts afterwards who delivered instead of expecting a fixed number.
    handles[static_cast<std::size_t>(index)].abort();
    // A value is sure to come: the initial -1 and the eight odd senders make at least nine values
    // for these eight receives.
    std::optional<int> value = receiver.recv_blocking();
    ASSERT_TRUE(value);
    received.push_back(*value);
  }
  // Takes what the surviving senders still deliver, and stops when the channel is both empty and
  // without senders.
  for (std::optional<int> value = receiver.recv_blocking(); value; value = receiver.recv_blocking())
    received.push_back(*value);
  int delivered = 0;
  for (int index = 0; index < senders; ++index) {
    ASSERT_TRUE(handles[static_cast<std::size_t>(index)].wait_blocking_for(hang_guard));
    JoinResult<bool> end = handles[static_cast<std::size_t>(index)].join_blocking();
    // An aborted task gives an error here and a failed send gives false, so delivered grows just
    // for values that were accepted.
    if (end && *end)
      ++delivered;
    if (index % 2 == 1) {
      EXPECT_TRUE(end && *end) << "sender " << index << " was never aborted";
    }
  }
  // The extra one is the -1 that the test itself queued.
  EXPECT_EQ(received.size(), static_cast<std::size_t>(delivered + 1)) << "every sent value arrived once";
}

TEST(RuntimeUnboundedChannel, SendingNeverWaits) {
  // No runtime is needed, because an unbounded send is a plain call that gives its result directly
  // and has nothing to await.
  auto [sender, receiver] = unbounded<std::string>();
  for (int index = 0; index < 10000; ++index)
    ASSERT_TRUE(sender.send(std::to_string(index)));
  EXPECT_EQ(receiver.len(), 10000u);
  // Removes one entry, which is why 9999 of the 10000 remain at the end.
  EXPECT_EQ(receiver.try_recv().value_or(""), "0");
  UnboundedSender<std::string> copy = sender;
  sender.reset();
  EXPECT_FALSE(receiver.is_closed()) << "a copy still sends";
  copy.reset();
  EXPECT_TRUE(receiver.is_closed());
  EXPECT_EQ(receiver.len(), 9999u) << "closing keeps what is queued";
}

TEST(RuntimeChannelClosing, TheLastSenderGoingEndsTheReceiverAfterItDrains) {
  Runtime runtime;
  auto [sender, receiver] = bounded<int>(8);
  auto drain = [](Receiver<int> from) -> asio::awaitable<std::vector<int>> {
    std::vector<int> values;
    for (;;) {
      std::optional<int> value = co_await from.recv();
      if (!value)
        co_return values;
      values.push_back(*value);
    }
  };
  JoinHandle<std::vector<int>> handle = runtime.spawn(drain(std::move(receiver)));
  // Makes two senders for one channel, so that dropping the first must leave it open.
  Sender<int> second = sender;
  ASSERT_TRUE(sender.try_send(1));
  ASSERT_TRUE(second.try_send(2));
  sender.reset();
  ASSERT_TRUE(second.try_send(3));
  // The task returns when recv() gives no value, and that cannot happen while second is alive,
  // however many values have been drained.
  EXPECT_FALSE(handle.is_finished()) << "a sender remains";
  second.reset();
  JoinResult<std::vector<int>> values = handle.join_blocking();
  ASSERT_TRUE(values);
  EXPECT_EQ(*values, (std::vector<int>{1, 2, 3}));
}

TEST(RuntimeChannelClosing, ADroppedReceiverFailsSendsAndHandsTheValueBack) {
  Runtime runtime;
  auto [sender, receiver] = bounded<std::string>(1);
  ASSERT_TRUE(sender.try_send("queued"));
  auto send_more = [](Sender<std::string> to) -> asio::awaitable<SendResult<std::string>> {
    SendResult<std::string> sent = co_await to.send("parked");
    co_return sent;
  };
  // The slot is held by "queued", so this send cannot succeed. Whether the task parks before the
  // receiver goes or reaches the send afterwards, it ends with Closed.
  JoinHandle<SendResult<std::string>> parked = runtime.spawn(send_more(sender));
  EXPECT_FALSE(sender.is_closed());
  { Receiver<std::string> gone = std::move(receiver); }
  EXPECT_TRUE(sender.is_closed());
  JoinResult<SendResult<std::string>> woken = parked.join_blocking();
  ASSERT_TRUE(woken);
  ASSERT_FALSE(*woken) << "the parked sender was woken with the closing";
  EXPECT_EQ(woken->error().reason, SendFailure::Closed);
  EXPECT_EQ(woken->error().value, "parked");
  EXPECT_EQ(sender.len(), 0u) << "the queued value was dropped with the receiver";
  // A blocking send on a closed channel has no room to wait for, so it returns at once with the
  // value.
  SendResult<std::string> refused = sender.send_blocking("late");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().value, "late");
}

TEST(RuntimeChannelClosing, CloseFromEitherEndRefusesSendsButLetsTheReceiverDrain) {
  struct Case {
    bool close_from_sender;
    const char* why;
  };
  // Each row runs the same checks on a fresh channel; just the end that closes it differs.
  const Case cases[] = {
      {false, "the receiver closes (a session task ending its command queue)"},
      {true, "a sender closes the channel for all senders"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.why);
    auto [sender, receiver] = bounded<int>(4);
    Sender<int> other = sender;
    ASSERT_TRUE(sender.try_send(1));
    // The copy does the closing while the checks below also look at sender, which shows that
    // close() acts on the channel and not on one handle.
    if (test.close_from_sender)
      other.close();
    else
      receiver.close();
    EXPECT_TRUE(sender.is_closed());
    EXPECT_TRUE(other.is_closed());
    EXPECT_TRUE(receiver.is_closed());
    SendResult<int> refused = sender.try_send(2);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().reason, SendFailure::Closed);
    EXPECT_EQ(receiver.try_recv().value_or(0), 1);
    // An empty queue reports Closed here and not Empty, so a receiver that polls can tell that
    // nothing more will come.
    EXPECT_EQ(receiver.try_recv().error(), RecvFailure::Closed);
  }
}

TEST(RuntimeChannelClosing, ClosingWakesAParkedReceiver) {
  Runtime runtime;
  auto [sender, receiver] = unbounded<int>();
  auto receive = [](Receiver<int> from) -> asio::awaitable<bool> {
    std::optional<int> value = co_await from.recv();
    co_return value.has_value();
  };
  JoinHandle<bool> handle = runtime.spawn(receive(std::move(receiver)));
  // The sender object stays alive, so it is the explicit close() that ends the wait. If the task
  // has not parked yet, it finds the channel closed and ends in the same way.
  sender.close();
  ASSERT_TRUE(handle.wait_blocking_for(hang_guard));
  // The fallback is true so that an aborted or panicked task fails the check too.
  EXPECT_EQ(handle.join_blocking().value_or(true), false);
}

TEST(RuntimeChannelThreads, PlainThreadsSendWithBackPressureToATask) {
  constexpr int threads = 3;
  constexpr int count = 400;
  Runtime runtime;
  // Two slots for 1200 messages make the threads run into the limit again and again.
  auto [sender, receiver] = bounded<Message>(2);
  auto collect = [](Receiver<Message> from) -> asio::awaitable<std::vector<Message>> {
    std::vector<Message> received;
    for (;;) {
      std::optional<Message> message = co_await from.recv();
      if (!message)
        co_return received;
      received.push_back(*message);
    }
  };
  JoinHandle<std::vector<Message>> handle = runtime.spawn(collect(std::move(receiver)));
  std::vector<std::thread> producers;
  for (int producer = 0; producer < threads; ++producer) {
    // Each thread owns a copy of the sender, which goes away with the thread's function object.
    producers.emplace_back([producer, to = sender]() mutable {
      for (int sequence = 0; sequence < count; ++sequence)
        EXPECT_TRUE(to.send_blocking(Message{producer, sequence}));
    });
  }
  // Without this the collecting task would still see a sender after the threads had ended, and its
  // loop would not finish.
  sender.reset();
  for (auto& producer : producers)
    producer.join();
  ASSERT_TRUE(handle.wait_blocking_for(hang_guard));
  JoinResult<std::vector<Message>> received = handle.join_blocking();
  ASSERT_TRUE(received);
  EXPECT_EQ(received->size(), static_cast<std::size_t>(threads * count));
  expect_complete_and_ordered(*received, threads, count);
}

TEST(RuntimeChannelThreads, APlainThreadReceivesWhatATaskSends) {
  Runtime runtime;
  auto [sender, receiver] = bounded<int>(1);
  auto send_all = [](Sender<int> to) -> asio::awaitable<void> {
    for (int value = 0; value < 100; ++value) {
      SendResult<int> sent = co_await to.send(value);
      if (!sent)
        co_return;
    }
  };
  // The move leaves the task with the one sender, so the end of its coroutine closes the channel
  // and ends the reader's loop.
  JoinHandle<void> handle = runtime.spawn(send_all(std::move(sender)));
  std::vector<int> received;
  // The reader fills received without a lock; the test looks at the vector after join(), which
  // orders those writes before its reads.
  std::thread reader([&, from = std::move(receiver)]() mutable {
    for (std::optional<int> value = from.recv_blocking(); value; value = from.recv_blocking())
      received.push_back(*value);
  });
  reader.join();
  ASSERT_EQ(received.size(), 100u);
  for (int value = 0; value < 100; ++value)
    EXPECT_EQ(received[static_cast<std::size_t>(value)], value);
  EXPECT_TRUE(handle.join_blocking());
}

}  // namespace engine::runtime
