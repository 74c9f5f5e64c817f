// The byte streams under agents' lines: pipe descriptors and the in-memory
// pipe, their ends of stream, back-pressure, and waits that are cancelled.
#include "engine/server/byte_stream.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <gtest/gtest.h>

#include "engine/opencode/pipe.h"
#include "engine/runtime/time.h"
#include "engine/server/fd_stream.h"
#include "engine/server/pipe_stream.h"
#include "server/agent_io_fixture.h"

namespace engine::server {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using test::ManualRuntime;
using test::run_guarded;

// A recognisable pattern, so that lost, repeated or reordered bytes show.
std::string pattern(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    text[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return text;
}

// Reads until the end of the stream; an error ends the test's read too.
asio::awaitable<std::string> read_to_end(ByteSource& source) {
  std::string all;
  char buffer[777];
  for (;;) {
    Result<std::size_t> got = co_await source.read_some(buffer);
    EXPECT_TRUE(got);
    if (!got || *got == 0)
      co_return all;
    all.append(buffer, *got);
  }
}

TEST(FdStreamTest, BytesCrossARealPipeThenTheEndReadsAsZero) {
  ManualRuntime fixture;
  test::FdPipe pipe = test::make_pipe();
  std::unique_ptr<FdSource> source = test::fd_source(fixture.runtime, std::move(pipe.read));
  std::unique_ptr<FdSink> sink = test::fd_sink(fixture.runtime, std::move(pipe.write));
  auto task = [&]() -> asio::awaitable<std::string> {
    Result<void> written = co_await sink->write_all("hello, agent");
    EXPECT_TRUE(written);
    Result<void> flushed = co_await sink->flush();
    EXPECT_TRUE(flushed);
    sink.reset();
    co_return co_await read_to_end(*source);
  };
  runtime::JoinResult<std::string> read = run_guarded(fixture.runtime, task());
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, "hello, agent");
}

TEST(PipeStreamTest, ASinkWaitsForRoomWhileASourceDrains) {
  ManualRuntime fixture;
  // A direction of 16 bytes: the writer must wait for the reader many times.
  auto [near, far] = opencode::duplex_pipe(16);
  auto [near_reader, near_writer] = std::move(near).split();
  auto [far_reader, far_writer] = std::move(far).split();
  PipeSink sink(std::move(near_writer));
  PipeSource source(std::move(far_reader));
  const std::string sent = pattern(10'000);

  auto writer = [&]() -> asio::awaitable<bool> {
    Result<void> written = co_await sink.write_all(sent);
    sink.shutdown();
    co_return written.has_value();
  };
  auto reader = [&]() -> asio::awaitable<std::string> { co_return co_await read_to_end(source); };
  runtime::JoinHandle<bool> writing = fixture.runtime.spawn(writer());
  runtime::JoinResult<std::string> received = run_guarded(fixture.runtime, reader());
  ASSERT_TRUE(writing.wait_blocking_for(runtime::test::hang_guard));
  EXPECT_EQ(writing.join_blocking().value_or(false), true);
  ASSERT_TRUE(received);
  EXPECT_EQ(*received, sent);
}

// A session races its reads against timers all the time; reads that lost
// must leave the stream able to wake the next one.
TEST(PipeStreamTest, ReadsCutShortByATimeOutDoNotStopTheNextRead) {
  ManualRuntime fixture;
  auto [near, far] = opencode::duplex_pipe(64);
  auto [near_reader, near_writer] = std::move(near).split();
  PipeSource source(std::move(near_reader));
  std::atomic<int> timed_out = 0;

  auto task = [&]() -> asio::awaitable<std::string> {
    char buffer[8];
    for (int i = 0; i < 3; ++i) {
      runtime::Timed<Result<std::size_t>> cut = co_await runtime::timeout(1s, source.read_some(buffer));
      EXPECT_FALSE(cut);
      ++timed_out;
    }
    Result<std::size_t> got = co_await source.read_some(buffer);
    co_return got ? std::string(buffer, *got) : std::string("failed");
  };
  runtime::JoinHandle<std::string> handle = fixture.runtime.spawn(task());
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(fixture.clock->wait_for_alarms(1));
    fixture.clock->advance(1s);
    ASSERT_TRUE(runtime::test::eventually([&] { return timed_out.load() == i + 1; }));
  }
  ASSERT_TRUE(far.write("x"));
  ASSERT_TRUE(handle.wait_blocking_for(runtime::test::hang_guard));
  EXPECT_EQ(handle.join_blocking().value_or(""), "x");
}

// Aborting a task that waits on an agent's stream ends it as aborted, not as
// a panic, whichever kind of stream it waits on.
TEST(ByteStreamTest, AbortingAWaitingReadEndsTheTaskAsAborted) {
  runtime::test::RecordedPanics panics;
  ManualRuntime fixture;
  test::FdPipe pipe = test::make_pipe();
  std::unique_ptr<FdSource> fd_source = test::fd_source(fixture.runtime, std::move(pipe.read));
  auto [near, far] = opencode::duplex_pipe(64);
  auto [near_reader, near_writer] = std::move(near).split();
  PipeSource pipe_source(std::move(near_reader));

  for (ByteSource* source : {static_cast<ByteSource*>(fd_source.get()), static_cast<ByteSource*>(&pipe_source)}) {
    auto task = [source]() -> asio::awaitable<void> {
      char buffer[8];
      // The time-out only tells the test, through its alarm, that the read
      // has started waiting.
      runtime::Timed<Result<std::size_t>> got = co_await runtime::timeout(1h, source->read_some(buffer));
      ADD_FAILURE() << "the read ended: " << got.has_value();
    };
    runtime::JoinHandle<void> handle = fixture.runtime.spawn(task());
    ASSERT_TRUE(fixture.clock->wait_for_alarms(1));
    handle.abort();
    ASSERT_TRUE(handle.wait_blocking_for(runtime::test::hang_guard));
    runtime::JoinResult<void> ended = handle.join_blocking();
    ASSERT_FALSE(ended);
    EXPECT_TRUE(ended.error().aborted()) << ended.error().message;
    ASSERT_TRUE(runtime::test::eventually([&] { return fixture.clock->pending_alarms() == 0; }));
  }
  EXPECT_TRUE(panics.messages().empty());
}

}  // namespace
}  // namespace engine::server
