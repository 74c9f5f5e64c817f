// One-shot reply channels.
#include "engine/runtime/oneshot.h"

#include <optional>
#include <string>
#include <thread>

#include <boost/asio/awaitable.hpp>
#include <gtest/gtest.h>

#include "engine/runtime/runtime.h"
#include "runtime/runtime_fixture.h"

namespace engine::runtime {

namespace {

using test::hang_guard;
namespace asio = boost::asio;

// The receiver is taken by value so that the task's frame owns it for as long as it waits.
asio::awaitable<std::optional<std::string>> await_reply(OneShotReceiver<std::string> reply) {
  std::optional<std::string> value = co_await reply.recv();
  co_return value;
}

}  // namespace

TEST(RuntimeOneShot, TheReplyReachesATaskThatWaitsForIt) {
  Runtime runtime;
  auto [sender, receiver] = oneshot<std::string>();
  JoinHandle<std::optional<std::string>> waiting = runtime.spawn(await_reply(std::move(receiver)));
  // Certain whatever the scheduling, because the sender is still here and unused.
  EXPECT_FALSE(waiting.is_finished()) << "nothing was sent yet";
  EXPECT_FALSE(sender.is_closed());
  // Sending spends the sender and so changes it; the lambda is mutable because its captures would
  // otherwise be const.
  std::thread replier([to = std::move(sender)]() mutable { EXPECT_TRUE(to.send("done")); });
  replier.join();
  ASSERT_TRUE(waiting.wait_blocking_for(hang_guard));
  JoinResult<std::optional<std::string>> reply = waiting.join_blocking();
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, std::optional<std::string>("done"));
}

TEST(RuntimeOneShot, ADroppedSenderClosesTheReceiver) {
  Runtime runtime;
  auto [sender, receiver] = oneshot<std::string>();
  JoinHandle<std::optional<std::string>> waiting = runtime.spawn(await_reply(std::move(receiver)));
  { OneShotSender<std::string> gone = std::move(sender); }
  JoinResult<std::optional<std::string>> reply = waiting.join_blocking();
  ASSERT_TRUE(reply);
  // The task itself ends normally. A sender that goes away without a reply shows up as an empty
  // optional and not as a failed join.
  EXPECT_EQ(*reply, std::nullopt);
}

TEST(RuntimeOneShot, ADroppedOrClosedReceiverFailsTheSendWithTheValueBack) {
  {
    auto [sender, receiver] = oneshot<std::string>();
    { OneShotReceiver<std::string> gone = std::move(receiver); }
    EXPECT_TRUE(sender.is_closed());
    SendResult<std::string> sent = sender.send("unwanted");
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().reason, SendFailure::Closed);
    EXPECT_EQ(sent.error().value, "unwanted");
  }
  {
    auto [sender, receiver] = oneshot<std::string>();
    // Unlike the case above, the receiver still exists after closing, so it can also be asked for
    // its own state.
    receiver.close();
    SendResult<std::string> sent = sender.send("refused");
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().value, "refused");
    EXPECT_EQ(receiver.try_recv().error(), RecvFailure::Closed);
  }
}

TEST(RuntimeOneShot, AValueSentBeforeTheReceiveIsKeptAndTheSenderIsUsedUp) {
  auto [sender, receiver] = oneshot<int>();
  // Empty and not Closed, since the sender can still reply.
  EXPECT_EQ(receiver.try_recv().error(), RecvFailure::Empty);
  ASSERT_TRUE(sender.send(7));
  EXPECT_TRUE(sender.is_closed()) << "a one-shot sender is spent once it sent";
  // The value is already stored, so this returns without waiting and needs no runtime.
  EXPECT_EQ(receiver.recv_blocking(), std::optional<int>(7));
  // The value has been taken and the sender is spent, so a second receive gives nothing instead of
  // blocking.
  EXPECT_EQ(receiver.recv_blocking(), std::nullopt);
}

}  // namespace engine::runtime
