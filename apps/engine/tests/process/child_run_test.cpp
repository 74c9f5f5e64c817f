// The shared run of a short-lived child, one stream at a time: what a capped
// read keeps under each rule, over real pipes and terminals.
#include "engine/process/child_run.h"

#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>

#include "base/system.h"
#include "engine/base_names.h"
#include "engine/runtime/runtime.h"
#include "engine/runtime/task.h"
#include "engine/server/fd_stream.h"
#include "runtime/runtime_fixture.h"

namespace engine::process {
namespace {

namespace asio = boost::asio;

using runtime::test::run_guarded;

// One stream read under each cap rule: what is kept, whether it counts as
// truncated, that a stop at the cap needs no read past it (the writer stays
// open, so such a read would never end), and what a failed read leaves.
TEST(ReadCappedTest, EachRuleKeepsStopsAndFailsAsItSays) {
  enum class Feed { Closed, KeptOpen, ThenFails };
  struct Row {
    const char* name;
    std::string written;
    Feed feed;
    std::size_t cap;
    PastCap past;
    ReadFailure failure;
    std::optional<std::string> kept;  // none: the read fails
    bool truncated;
  };
  const Row rows[] = {
      {"stop: one read past the cap", "abcdefghij", Feed::Closed, 6, PastCap::Stop, ReadFailure::Fails, "abcdef", true},
      {"stop: exactly the cap", "abcdefgh", Feed::Closed, 8, PastCap::Stop, ReadFailure::Fails, "abcdefgh", false},
      {"drain: past the cap", "abcdefghij", Feed::Closed, 6, PastCap::Drain, ReadFailure::Fails, "abcdef", true},
      {"drain: under the cap", "abc", Feed::Closed, 6, PastCap::Drain, ReadFailure::Fails, "abc", false},
      {"at cap: exactly the cap, writer open", "abcdefgh", Feed::KeptOpen, 8, PastCap::StopAtCap,
       ReadFailure::Fails, "abcdefgh", false},
      {"at cap: past it, writer open", "abcdefghij", Feed::KeptOpen, 6, PastCap::StopAtCap, ReadFailure::Fails,
       "abcdef", true},
      {"at cap: no room, no read", "abc", Feed::KeptOpen, 0, PastCap::StopAtCap, ReadFailure::Fails, "", false},
      {"failing read fails", "abc", Feed::ThenFails, 16, PastCap::Drain, ReadFailure::Fails, std::nullopt, false},
      {"failing read ends the stream", "abc", Feed::ThenFails, 16, PastCap::StopAtCap, ReadFailure::Ends, "abc",
       false},
  };
  runtime::Runtime runtime;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The writing end: a pipe, or the other side of a terminal whose reads
    // fail (EIO) once its bytes are taken and that side is closed.
    system::Fd read_end;
    system::Fd write_end;
    if (row.feed == Feed::ThenFails) {
      read_end = system::Fd(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
      ASSERT_TRUE(read_end.valid());
      ASSERT_EQ(::grantpt(read_end.get()), 0);
      ASSERT_EQ(::unlockpt(read_end.get()), 0);
      write_end = system::Fd(::open(::ptsname(read_end.get()), O_RDWR | O_NOCTTY | O_CLOEXEC));
      ASSERT_TRUE(write_end.valid());
      termios raw{};
      ASSERT_EQ(::tcgetattr(write_end.get(), &raw), 0);
      ::cfmakeraw(&raw);
      ASSERT_EQ(::tcsetattr(write_end.get(), TCSANOW, &raw), 0);
    } else {
      Result<system::Pipe> pipe = system::pipe2();
      ASSERT_TRUE(pipe);
      read_end = std::move(pipe->read);
      write_end = std::move(pipe->write);
    }
    ASSERT_TRUE(system::write_all(write_end.get(), row.written));
    if (row.feed != Feed::KeptOpen)
      write_end.reset();

    auto reading = [](system::Fd fd, const Row& asked) -> asio::awaitable<Result<Capped>> {
      Result<std::unique_ptr<server::FdSource>> source =
          server::FdSource::create(runtime::Runtime::expect_current().executor(), std::move(fd));
      if (!source)
        co_return std::unexpected(std::move(source).error());
      asio::awaitable<Result<Capped>> read = read_capped(std::move(*source), asked.cap, asked.past, 4, asked.failure);
      Result<Capped> kept = co_await std::move(read);
      co_return kept;
    };
    runtime::JoinResult<Result<Capped>> ended = run_guarded(runtime, reading(std::move(read_end), row));
    ASSERT_TRUE(ended) << ended.error().message;
    if (!row.kept) {
      EXPECT_FALSE(*ended);
      continue;
    }
    ASSERT_TRUE(*ended) << ended->error().message;
    EXPECT_EQ((*ended)->bytes, *row.kept);
    EXPECT_EQ((*ended)->truncated, row.truncated);
  }
}

}  // namespace
}  // namespace engine::process
