// Carrying out drivers' effects: their order, the envelopes they become,
// waiting for room in the session channel, and stopping at the first failure.
#include "engine/server/emit.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <gtest/gtest.h>

#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/providers/effect.h"
#include "engine/runtime/channel.h"
#include "server/agent_io_fixture.h"

namespace engine::server {
namespace {

namespace asio = boost::asio;
using providers::Effect;
using test::ManualRuntime;
using test::run_guarded;

// Runs lists of effects through emit(), directly or by way of HeldEvents, with a real pipe as the
// agent's input and a bounded channel taking the envelopes, then compares what came out of each.
// Events and statuses become envelopes stamped with the chat and turn below; writes become lines
// of JSON on the pipe. Where a thread collects the pipe, the sink has to be reset before the join,
// because that thread reads until the write end closes. The channel is looked at after the task
// has finished or between its steps, except where the test is about waiting for room.
constexpr protocol::ChatId k_chat{3, 7};
// Differs from turn 1 of the envelope queued by hand in WaitsForRoomInTheChannel, so the two
// origins can be told apart.
constexpr std::uint64_t k_turn = 42;

// Takes what is in the channel now and stops at the first try_recv that yields nothing, without
// waiting. The result is complete only if the sending side has finished its step before the call.
std::vector<protocol::Envelope> drain(runtime::Receiver<protocol::Envelope>& receiver) {
  std::vector<protocol::Envelope> all;
  while (auto envelope = receiver.try_recv())
    all.push_back(std::move(*envelope));
  return all;
}

// Fixes the positions Write 0, Event 1, Status 2 in the variant. The std::get calls look
// alternatives up by type and would still pass after a reordering, so the indices are checked on
// their own.
TEST(EffectTest, TheVariantsKeepTheirOrder) {
  json::Value value = json::Value::object({{"id", "tvr-1"}});
  const Effect write = Effect::write(value);
  const Effect event = Effect::event(protocol::event::Woke{});
  const Effect status = Effect::status("Retrying in 5 s");
  EXPECT_EQ(write.action.index(), 0u);
  EXPECT_EQ(event.action.index(), 1u);
  EXPECT_EQ(status.action.index(), 2u);
  EXPECT_EQ(std::get<Effect::Write>(write.action).value, value);
  EXPECT_EQ(std::get<Effect::Event>(event.action).event, protocol::Event(protocol::event::Woke{}));
  EXPECT_EQ(std::get<Effect::Status>(status.action).text, "Retrying in 5 s");
}

// Writes and events are interleaved in one list, but the pipe and the channel are compared
// separately: the test shows the order within each of them, not between the two.
TEST(EmitTest, CarriesOutEveryEffectInOrder) {
  ManualRuntime fixture;
  test::FdPipe pipe = test::make_pipe();
  std::string agent_read;
  // The thread assigns agent_read when it has read everything, so the string may be looked at only
  // after the join below.
  std::jthread agent = test::collect(std::move(pipe.read), agent_read);
  std::unique_ptr<FdSink> input = test::fd_sink(fixture.runtime, std::move(pipe.write));
  // Room for far more than the three envelopes expected, so emit never waits here and the channel
  // can be drained afterwards.
  auto [sender, receiver] = runtime::bounded<protocol::Envelope>(256);

  std::vector<Effect> effects = {
      Effect::event(protocol::event::Status{"Working"}),
      Effect::write(json::Value::object({{"type", "prompt"}, {"id", 1}})),
      Effect::status("Rate limited; retrying"),
      Effect::write(json::Value::object({{"type", "abort"}})),
      Effect::event(protocol::event::Woke{}),
  };
  auto task = [&]() -> asio::awaitable<Result<void>> {
    co_return co_await emit(std::move(effects), *input, sender, k_chat, k_turn);
  };
  runtime::JoinResult<Result<void>> done = run_guarded(fixture.runtime, task());
  ASSERT_TRUE(done);
  EXPECT_TRUE(*done);
  // Closes the last write end. Without this the collecting thread would see no end of stream and
  // the join would hang.
  input.reset();
  agent.join();

  // Each value is one compact line ended by a newline, with its keys in the order they were given.
  EXPECT_EQ(agent_read, "{\"type\":\"prompt\",\"id\":1}\n{\"type\":\"abort\"}\n");
  // Five effects give three envelopes. An event holding a Status and a status effect end up as the
  // same kind of envelope.
  const std::vector<protocol::Envelope> expected = {
      {k_chat, k_turn, protocol::event::Status{"Working"}},
      {k_chat, k_turn, protocol::event::Status{"Rate limited; retrying"}},
      {k_chat, k_turn, protocol::event::Woke{}},
  };
  EXPECT_EQ(drain(receiver), expected);
}

TEST(EmitTest, AnEmptyListDoesNothing) {
  ManualRuntime fixture;
  test::FdPipe pipe = test::make_pipe();
  std::unique_ptr<FdSink> input = test::fd_sink(fixture.runtime, std::move(pipe.write));
  auto [sender, receiver] = runtime::bounded<protocol::Envelope>(1);
  std::vector<Effect> none;
  auto task = [&]() -> asio::awaitable<Result<void>> {
    co_return co_await emit(std::move(none), *input, sender, k_chat, k_turn);
  };
  runtime::JoinResult<Result<void>> done = run_guarded(fixture.runtime, task());
  ASSERT_TRUE(done);
  EXPECT_TRUE(*done);
  // The sender is still alive, so this says that nothing was sent, not that the channel was
  // closed.
  EXPECT_TRUE(receiver.is_empty());
}

// A failure ends the list: what came before it took effect, nothing after it
// is carried out.
TEST(EmitTest, TheFirstFailureStopsTheRest) {
  // Has to come before the first write to a pipe without a reader, since the default action of
  // SIGPIPE would end the test process. The setting holds for the whole process.
  test::ignore_broken_pipes();
  struct Case {
    const char* why;
    bool agent_gone;
    bool loop_gone;
    std::vector<Effect> effects;
    std::string error;
    // How many envelopes got through before the failure; compared only while the receiver still
    // exists.
    std::size_t envelopes;
  };
  const json::Value line = json::Value::object({{"type", "prompt"}});
  const Case cases[] = {
      {"a failed write drops the event after it", true, false,
       {Effect::event(protocol::event::Woke{}), Effect::write(line), Effect::event(protocol::event::Woke{})},
       std::strerror(EPIPE), 1},
      {"a closed channel fails an event and drops the write after it", false, true,
       {Effect::event(protocol::event::Woke{}), Effect::write(line)}, "channel closed", 0},
      {"a closed channel fails a status too", false, true, {Effect::status("Retrying")}, "channel closed", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ManualRuntime fixture;
    test::FdPipe pipe = test::make_pipe();
    if (c.agent_gone)
      pipe.read.reset();
    std::unique_ptr<FdSink> input = test::fd_sink(fixture.runtime, std::move(pipe.write));
    auto [sender, receiver] = runtime::bounded<protocol::Envelope>(8);
    // The receiver sits in an optional so that a case can destroy it before emit runs, which
    // closes the channel while the sender lives on.
    std::optional<runtime::Receiver<protocol::Envelope>> loop(std::move(receiver));
    if (c.loop_gone)
      loop.reset();

    // The case is const and emit consumes its list, so it gets a copy.
    std::vector<Effect> effects = c.effects;
    auto task = [&]() -> asio::awaitable<Result<void>> {
      co_return co_await emit(std::move(effects), *input, sender, k_chat, k_turn);
    };
    runtime::JoinResult<Result<void>> done = run_guarded(fixture.runtime, task());
    ASSERT_TRUE(done);
    // Two layers: the outer result says the task ran to its end, the inner one is emit's own and
    // must be a failure.
    ASSERT_FALSE(*done);
    EXPECT_EQ(done->error().message, c.error);
    if (loop) {
      EXPECT_EQ(drain(*loop).size(), c.envelopes);
    }
    // The read end is still open only in the cases where the agent stays. The sink is reset first,
    // as read_all would otherwise wait for an end that never comes.
    if (pipe.read.valid()) {
      input.reset();
      EXPECT_EQ(MUST(system::read_all(pipe.read.get())), "") << "nothing was written after the failure";
    }
  }
}

// The session channel is bounded: a chat whose command loop is behind waits
// in emit until there is room, and nothing is lost.
TEST(EmitTest, WaitsForRoomInTheChannel) {
  ManualRuntime fixture;
  test::FdPipe pipe = test::make_pipe();
  std::unique_ptr<FdSink> input = test::fd_sink(fixture.runtime, std::move(pipe.write));
  auto [sender, receiver] = runtime::bounded<protocol::Envelope>(1);
  const protocol::Envelope queued{k_chat, 1, protocol::event::Woke{}};
  // Takes the only slot, so the very first status already has to wait.
  ASSERT_TRUE(sender.try_send(queued));

  std::vector<Effect> effects = {Effect::status("first"), Effect::status("second")};
  auto task = [&]() -> asio::awaitable<Result<void>> {
    co_return co_await emit(std::move(effects), *input, sender, k_chat, k_turn);
  };
  runtime::JoinHandle<Result<void>> handle = fixture.runtime.spawn(task());
  std::vector<protocol::Envelope> received;
  // Each receive frees the one slot: taking the queued envelope lets "first" in, and taking that
  // lets "second" in. Waiting for the task before receiving would hang, because its sends could
  // not finish. A closed channel would give a default envelope and fail the comparison.
  for (int i = 0; i < 3; ++i)
    received.push_back(receiver.recv_blocking().value_or(protocol::Envelope{}));
  ASSERT_TRUE(handle.wait_blocking_for(runtime::test::hang_guard));
  runtime::JoinResult<Result<void>> done = handle.join_blocking();
  ASSERT_TRUE(done);
  EXPECT_TRUE(*done);
  const std::vector<protocol::Envelope> expected = {
      queued,
      {k_chat, k_turn, protocol::event::Status{"first"}},
      {k_chat, k_turn, protocol::event::Status{"second"}},
  };
  EXPECT_EQ(received, expected);
}


// A burst of streamed pieces crosses as one envelope per stream; any other
// event, a write to the agent or a flush sends what is held first, so the
// desktop and the agent see everything in the driver's order.
TEST(HeldEventsTest, StreamedPiecesMergeAndNothingOvertakesThem) {
  ManualRuntime fixture;
  test::FdPipe pipe = test::make_pipe();
  std::string agent_read;
  std::jthread agent = test::collect(std::move(pipe.read), agent_read);
  std::unique_ptr<FdSink> input = test::fd_sink(fixture.runtime, std::move(pipe.write));
  auto [sender, receiver] = runtime::bounded<protocol::Envelope>(256);
  using protocol::event::ActivityOutput;
  using protocol::event::Text;

  struct Seen {
    // What the channel held after each step, drained inside the task so that envelopes of
    // different steps cannot mix.
    std::vector<protocol::Envelope> after_pieces, after_status, after_write, after_flush;
  };
  auto task = [&]() -> asio::awaitable<Seen> {
    HeldEvents events(sender);
    Seen seen;
    std::vector<Effect> pieces = {Effect::event(Text{"m1", "Hel", true}), Effect::event(ActivityOutput{"t1", "a"}),
                                  Effect::event(ActivityOutput{"t1", "b"}), Effect::event(Text{"m1", "lo", true})};
    // True means the whole list was taken over and held; nothing has reached the channel yet, as
    // the drain after it shows.
    EXPECT_TRUE(events.hold_streamed(pieces, k_chat, k_turn));
    seen.after_pieces = drain(receiver);
    std::vector<Effect> mixed = {Effect::event(Text{"m1", "!", true}), Effect::event(protocol::event::Woke{})};
    // A refused list must leave nothing behind in the holder: emit gets the same list next, and a
    // "!" held here as well would come out twice.
    EXPECT_FALSE(events.hold_streamed(mixed, k_chat, k_turn)) << "not every one is a streamed piece";
    Result<void> emitted = co_await emit(std::move(mixed), *input, events, k_chat, k_turn);
    EXPECT_TRUE(emitted);
    seen.after_status = drain(receiver);
    std::vector<Effect> then_write = {Effect::event(Text{"m1", " more", true}),
                                      Effect::write(json::Value::object({{"type", "ack"}}))};
    // The write forces out the held " more" first. It is an envelope of its own, since "Hello!"
    // has already been sent and can no longer be added to.
    emitted = co_await emit(std::move(then_write), *input, events, k_chat, k_turn);
    EXPECT_TRUE(emitted);
    seen.after_write = drain(receiver);
    std::vector<Effect> last = {Effect::event(Text{"m1", " end", true})};
    emitted = co_await emit(std::move(last), *input, events, k_chat, k_turn);
    EXPECT_TRUE(emitted);
    // emit returns success with the piece still held, so a caller has to flush when no further
    // effect is coming.
    EXPECT_FALSE(events.empty()) << "a lone piece stays held";
    Result<void> flushed = co_await events.flush();
    EXPECT_TRUE(flushed);
    seen.after_flush = drain(receiver);
    co_return seen;
  };
  runtime::JoinResult<Seen> seen = run_guarded(fixture.runtime, task());
  ASSERT_TRUE(seen);
  input.reset();
  agent.join();

  EXPECT_TRUE(seen->after_pieces.empty()) << "pieces wait to be merged";
  // "Hel", "lo" and "!" join to "Hello!", and "a" and "b" to "ab", although the pieces of the two
  // streams alternated. The text goes first because its stream began first, and Woke follows both.
  const std::vector<protocol::Envelope> merged = {
      {k_chat, k_turn, Text{"m1", "Hello!", true}},
      {k_chat, k_turn, ActivityOutput{"t1", "ab"}},
      {k_chat, k_turn, protocol::event::Woke{}},
  };
  EXPECT_EQ(seen->after_status, merged);
  EXPECT_EQ(seen->after_write, (std::vector<protocol::Envelope>{{k_chat, k_turn, Text{"m1", " more", true}}}))
      << "held pieces go out before the agent is written to";
  EXPECT_EQ(seen->after_flush, (std::vector<protocol::Envelope>{{k_chat, k_turn, Text{"m1", " end", true}}}));
  EXPECT_EQ(agent_read, "{\"type\":\"ack\"}\n");
}

TEST(HeldEventsTest, AFlushIntoAClosedChannelFails) {
  ManualRuntime fixture;
  auto [sender, receiver] = runtime::bounded<protocol::Envelope>(4);
  // Assigning an empty receiver destroys the old one, which closes the channel before anything is
  // held.
  receiver = runtime::Receiver<protocol::Envelope>();
  auto task = [&]() -> asio::awaitable<Result<void>> {
    HeldEvents events(sender);
    std::vector<Effect> piece = {Effect::event(protocol::event::Text{"m1", "x", true})};
    // Holding succeeds even with the channel closed, because it sends nothing; the failure shows
    // only at the flush.
    EXPECT_TRUE(events.hold_streamed(piece, k_chat, k_turn));
    co_return co_await events.flush();
  };
  runtime::JoinResult<Result<void>> done = run_guarded(fixture.runtime, task());
  ASSERT_TRUE(done);
  ASSERT_FALSE(*done);
  EXPECT_EQ(done->error().message, "channel closed");
}

}  // namespace
}  // namespace engine::server
