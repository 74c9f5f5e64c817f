// The texts about an agent's life: the starting status, and the message for
// an agent that exits in the middle of a turn (with a real child process).
#include "engine/server/agent_messages.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "base/system.h"
#include "engine/base_names.h"
#include "engine/protocol/options.h"
#include "server/agent_io_fixture.h"

namespace engine::server {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using protocol::Provider;
using test::ManualRuntime;
using test::run_guarded;

constexpr const char* k_fallback = "Claude Code ended the turn without a result.";

// ended() over a real pipe that holds `output` and then ends.
std::string ended_after(std::string output, const std::vector<std::string>& tail_lines, Provider provider) {
  ManualRuntime fixture;
  test::FdPipe pipe = test::make_pipe();
  std::jthread agent = test::feed(std::move(pipe.write), std::move(output));
  LineReader reader(test::fd_source(fixture.runtime, std::move(pipe.read)));
  StderrTail tail;
  for (const std::string& line : tail_lines)
    push_tail(tail, line);
  auto task = [&]() -> asio::awaitable<std::string> {
    const std::string fallback = k_fallback;
    co_return co_await ended(reader, fallback, tail, provider);
  };
  return run_guarded(fixture.runtime, task()).value_or("the task failed");
}

TEST(EndedTest, BuildsTheMessageFromTheTail) {
  struct Case {
    std::string output;
    std::vector<std::string> tail;
    Provider provider;
    std::string expected;
    const char* why;
  };
  const Case cases[] = {
      {"", {}, Provider::Claude, k_fallback, "an empty tail gives the fallback"},
      {"", {"boom"}, Provider::Claude, "Claude Code exited before completing the turn. boom",
       "the tail follows the display name"},
      {"{\"type\":\"result\"}\nsegfault\n[1,2]\n", {}, Provider::Codex,
       "Codex exited before completing the turn. segfault",
       "output still pending joins the tail, except JSON lines"},
      {"late words", {"early words"}, Provider::Pi, "Pi exited before completing the turn. early words\nlate words",
       "the drained line comes after what the tail held, its last line without a newline too"},
      {"", {"", " \t", "\xc2\xa0"}, Provider::Grok, k_fallback, "a tail of white space only is empty"},
      {"\n", {"  \t", "  Error: out of memory  ", ""}, Provider::Opencode,
       "OpenCode exited before completing the turn. Error: out of memory", "white space is trimmed at both ends"},
      {"{\"done\":true}\n", {}, Provider::Muse, k_fallback, "only JSON on the output: the fallback"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(ended_after(c.output, c.tail, c.provider), c.expected);
  }
}

TEST(EndedTest, AReadErrorStopsTheDrainButKeepsTheTail) {
  ManualRuntime fixture;
  // Reading the write end of a pipe is refused by the system.
  test::FdPipe pipe = test::make_pipe();
  LineReader reader(test::fd_source(fixture.runtime, std::move(pipe.write)));
  StderrTail tail;
  push_tail(tail, "boom");
  auto task = [&]() -> asio::awaitable<std::string> {
    const std::string fallback = k_fallback;
    co_return co_await ended(reader, fallback, tail, Provider::Cursor);
  };
  EXPECT_EQ(run_guarded(fixture.runtime, task()).value_or(""), "Cursor exited before completing the turn. boom");
}

// An agent whose output never ends (a child that left a grandchild holding
// the pipe): after 2 s the fallback is used, even with a tail, because the
// tail may be missing the real reason.
TEST(EndedTest, OutputThatNeverEndsGivesTheFallbackAfterTwoSeconds) {
  ManualRuntime fixture;
  test::FdPipe pipe = test::make_pipe();
  MUST(system::write_all(pipe.write.get(), "still talking\n"));
  LineReader reader(test::fd_source(fixture.runtime, std::move(pipe.read)));
  StderrTail tail;
  push_tail(tail, "boom");
  auto task = [&]() -> asio::awaitable<std::string> {
    const std::string fallback = k_fallback;
    co_return co_await ended(reader, fallback, tail, Provider::Claude);
  };
  runtime::JoinHandle<std::string> handle = fixture.runtime.spawn(task());
  ASSERT_TRUE(fixture.clock->wait_for_alarms(1));
  fixture.clock->advance(1999ms);
  EXPECT_FALSE(handle.is_finished());
  fixture.clock->advance(1ms);
  ASSERT_TRUE(handle.wait_blocking_for(runtime::test::hang_guard));
  EXPECT_EQ(handle.join_blocking().value_or(""), k_fallback);
  EXPECT_EQ(tail.text(), "boom\nstill talking\n") << "what was read in time still joined the tail";
}

// The whole road with a real child: it prints protocol and a complaint on
// its standard output, its reason on its standard error, and exits.
TEST(EndedTest, ARealChildThatExitsMidTurn) {
  test::FdPipe out = test::make_pipe();
  test::FdPipe err = test::make_pipe();
  const char* argv[] = {"/bin/sh", "-c",
                        "printf '{\"type\":\"system\"}\\nnot json on stdout\\n'; echo 'fatal: quota' >&2; exit 3",
                        nullptr};
  const char* envp[] = {nullptr};
  pid_t child = MUST(system::fork());
  if (child == 0) {
    // Only calls that are safe between fork and exec.
    if (system::dup2(out.write.get(), 1) && system::dup2(err.write.get(), 2))
      (void)system::execve("/bin/sh", const_cast<char* const*>(argv), const_cast<char* const*>(envp));
    std::_Exit(127);
  }
  out.write.reset();
  err.write.reset();

  ManualRuntime fixture;
  LineReader output(test::fd_source(fixture.runtime, std::move(out.read)));
  LineReader errors(test::fd_source(fixture.runtime, std::move(err.read)));
  auto tail = std::make_shared<StderrTail>();
  auto task = [&]() -> asio::awaitable<std::string> {
    // The session's standard-error task, run to the end first here so that
    // the order in the tail is fixed.
    for (;;) {
      Result<std::optional<Line>> line = co_await errors.next();
      if (!line || !*line)
        break;
      push_tail(*tail, (*line)->text);
    }
    const std::string fallback = k_fallback;
    co_return co_await ended(output, fallback, *tail, Provider::Claude);
  };
  EXPECT_EQ(run_guarded(fixture.runtime, task()).value_or(""),
            "Claude Code exited before completing the turn. fatal: quota\nnot json on stdout");
  system::WaitStatus status = MUST(system::waitpid(child));
  EXPECT_TRUE(WIFEXITED(status.status) && WEXITSTATUS(status.status) == 3);
}

TEST(StartingTest, TheLowestThreeBitsOfALittleEndianNumberPickThePhrase) {
  using Bytes = std::array<std::byte, 4>;
  auto bytes = [](unsigned a, unsigned b, unsigned c, unsigned d) {
    return Bytes{std::byte(a), std::byte(b), std::byte(c), std::byte(d)};
  };
  struct Case {
    Result<Bytes> random;
    Provider provider;
    std::string expected;
  };
  const Case cases[] = {
      {bytes(0, 0, 0, 0), Provider::Codex, "Summoning jutsu: Codex"},
      {bytes(1, 0, 0, 0), Provider::Claude, "Awakening spell: Claude Code"},
      {bytes(2, 0xff, 0xff, 0x07), Provider::Cursor, "Unleashing dawg: Cursor"},  // the first byte is the lowest
      {bytes(3, 0, 0, 0), Provider::Grok, "Spawning portal: Grok Build"},
      {bytes(0xfc, 0, 0, 0), Provider::Antigravity, "Resurrection ritual: Antigravity"},  // only three bits count
      {bytes(5, 1, 2, 3), Provider::Pi, "Conjuring circle: Pi"},
      {bytes(0x0e, 0, 0, 0x80), Provider::Omp, "Invoking chant: omp"},
      {bytes(0xff, 0xff, 0xff, 0xff), Provider::Opencode, "Rousing roar: OpenCode"},
      {failure("getrandom: Function not implemented"), Provider::Muse, "Summoning jutsu: Muse Code"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(starting(c.provider, c.random), c.expected);
  }
}

TEST(StartingTest, TheSystemsRandomSourcePicksOneOfThePhrases) {
  const std::string text = starting(Provider::Claude);
  const std::string phrases[] = {"Summoning jutsu", "Awakening spell",  "Unleashing dawg", "Spawning portal",
                                 "Resurrection ritual", "Conjuring circle", "Invoking chant",  "Rousing roar"};
  bool known = false;
  for (const std::string& phrase : phrases)
    known = known || text == phrase + ": Claude Code";
  EXPECT_TRUE(known) << text;
}

}  // namespace
}  // namespace engine::server
