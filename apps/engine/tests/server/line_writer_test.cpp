// Writing JSON lines to agents: the line's bytes, partial writes, the 10 s
// limit against an agent that stopped reading, and failures passed through.
#include "engine/server/line_writer.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <fcntl.h>
#include <gtest/gtest.h>

#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/opencode/pipe.h"
#include "engine/server/pipe_stream.h"
#include "server/agent_io_fixture.h"

namespace engine::server {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using test::ManualRuntime;
using test::run_guarded;

// Writes `value` to a real pipe and returns what the agent's side read.
std::string written_line(const json::Value& value) {
  ManualRuntime fixture;
  test::FdPipe pipe = test::make_pipe();
  std::string received;
  std::jthread agent = test::collect(std::move(pipe.read), received);
  {
    std::unique_ptr<FdSink> sink = test::fd_sink(fixture.runtime, std::move(pipe.write));
    auto task = [&]() -> asio::awaitable<Result<void>> { co_return co_await write_json(*sink, value); };
    runtime::JoinResult<Result<void>> done = run_guarded(fixture.runtime, task());
    EXPECT_TRUE(done && *done);
  }
  agent.join();
  return received;
}

TEST(WriteJsonTest, WritesOneCompactLine) {
  json::Value value = json::Value::object();
  value["zeta"] = 1;
  value["alpha"] = json::Value::array({true, nullptr, "caf\xc3\xa9", 2.5});
  value["nested"] = json::Value::object({{"b", "x y"}, {"a", json::Value::object()}});
  EXPECT_EQ(written_line(value), "{\"zeta\":1,\"alpha\":[true,null,\"caf\xc3\xa9\",2.5],\"nested\":{\"b\":\"x y\",\"a\":{}}}\n")
      << "no whitespace between tokens, members in the value's order, text as UTF-8";
}

TEST(WriteJsonTest, ALineLargerThanThePipeIsWrittenWhole) {
  // Far more than a pipe holds, so the write goes on after partial writes
  // while the agent's side drains it.
  std::string big(3 * 1024 * 1024, '\0');
  for (std::size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<char>('a' + i % 26);
  json::Value value = json::Value::object({{"text", big}});
  EXPECT_EQ(written_line(value), "{\"text\":\"" + big + "\"}\n");
}

// An agent that stopped reading: its pipe is full and nobody drains it. The
// write must give up after 10 s of the runtime's clock, and not before.
TEST(WriteJsonTest, AnAgentThatStopsReadingFailsTheWriteAfterTenSeconds) {
  // The agent's input, already full, and its reading end, held open but
  // never read.
  struct Stalled {
    std::unique_ptr<ByteSink> input;
    std::shared_ptr<void> unread_end;
  };
  struct Case {
    const char* why;
    std::function<Stalled(runtime::Runtime&)> make;
  };
  const Case cases[] = {
      {"a child's input pipe",
       [](runtime::Runtime& runtime) {
         test::FdPipe pipe = test::make_pipe(O_NONBLOCK);
         test::fill(pipe.write);
         return Stalled{test::fd_sink(runtime, std::move(pipe.write)),
                        std::make_shared<system::Fd>(std::move(pipe.read))};
       }},
      {"the OpenCode bridge's in-memory pipe",
       [](runtime::Runtime&) {
         auto [near, far] = opencode::duplex_pipe(64);
         auto [reader, writer] = std::move(near).split();
         EXPECT_EQ(*writer.try_write(std::string(64, 'f')), 64u);
         return Stalled{std::make_unique<PipeSink>(std::move(writer)),
                        std::make_shared<opencode::PipeEnd>(std::move(far))};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ManualRuntime fixture;
    Stalled agent = c.make(fixture.runtime);
    const json::Value prompt = json::Value::object({{"type", "prompt"}});
    auto task = [&]() -> asio::awaitable<Result<void>> { co_return co_await write_json(*agent.input, prompt); };
    runtime::JoinHandle<Result<void>> handle = fixture.runtime.spawn(task());
    ASSERT_TRUE(fixture.clock->wait_for_alarms(1));
    fixture.clock->advance(9999ms);
    EXPECT_FALSE(handle.is_finished()) << "still waiting a millisecond before the limit";
    fixture.clock->advance(1ms);
    ASSERT_TRUE(handle.wait_blocking_for(runtime::test::hang_guard));
    runtime::JoinResult<Result<void>> done = handle.join_blocking();
    ASSERT_TRUE(done);
    ASSERT_FALSE(*done);
    EXPECT_EQ(done->error().message, "Provider stopped reading input");
  }
}

TEST(WriteJsonTest, FailuresOfTheStreamArePassedThrough) {
  test::ignore_broken_pipes();
  struct Case {
    const char* why;
    std::function<std::unique_ptr<ByteSink>(runtime::Runtime&)> make;
    std::string expected;
  };
  const Case cases[] = {
      {"a child that closed its input",
       [](runtime::Runtime& runtime) -> std::unique_ptr<ByteSink> {
         test::FdPipe pipe = test::make_pipe();
         pipe.read.reset();
         return test::fd_sink(runtime, std::move(pipe.write));
       },
       std::strerror(EPIPE)},
      {"a bridge whose far end is gone",
       [](runtime::Runtime&) -> std::unique_ptr<ByteSink> {
         auto [near, far] = opencode::duplex_pipe(64);
         auto [reader, writer] = std::move(near).split();
         return std::make_unique<PipeSink>(std::move(writer));
       },
       "The other end of the pipe is closed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ManualRuntime fixture;
    std::unique_ptr<ByteSink> sink = c.make(fixture.runtime);
    const json::Value one = 1;
    auto task = [&]() -> asio::awaitable<Result<void>> { co_return co_await write_json(*sink, one); };
    runtime::JoinResult<Result<void>> done = run_guarded(fixture.runtime, task());
    ASSERT_TRUE(done);
    ASSERT_FALSE(*done);
    EXPECT_EQ(done->error().message, c.expected);
  }
}

// A stream that says it is ready and then takes nothing would spin until the
// time limit; the write fails at once instead. No real pipe behaves like
// this, so a stand-in plays it.
class SinkThatTakesNothing final : public ByteSink {
 public:
  asio::awaitable<Result<std::size_t>> write_some(std::string_view) override { co_return std::size_t(0); }
};

TEST(WriteJsonTest, AWriteThatTakesZeroBytesIsAnError) {
  ManualRuntime fixture;
  SinkThatTakesNothing sink;
  auto task = [&]() -> asio::awaitable<Result<void>> { co_return co_await write_bytes(sink, "{}\n"); };
  runtime::JoinResult<Result<void>> done = run_guarded(fixture.runtime, task());
  ASSERT_TRUE(done);
  ASSERT_FALSE(*done);
  EXPECT_EQ(done->error().message, "write: no bytes were accepted");
}

}  // namespace
}  // namespace engine::server
