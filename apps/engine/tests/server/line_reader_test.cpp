// Reading agents' output lines: line ends, carriage returns, the 16 MiB cut,
// invalid UTF-8, the last line without a newline, the end of the stream, read
// errors, and waits that are cut short.
#include "engine/server/line_reader.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <gtest/gtest.h>

#include "base/system.h"
#include "engine/base_names.h"
#include "engine/opencode/pipe.h"
#include "engine/runtime/time.h"
#include "engine/server/line_pump.h"
#include "engine/server/pipe_stream.h"
#include "server/agent_io_fixture.h"

namespace engine::server {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using test::ManualRuntime;
using test::run_guarded;

// Every line up to the end of the stream, or the first read error.
struct ReadAll {
  std::vector<Line> lines;
  // Empty when the stream came to its ordinary end. Lines read before an error stay in `lines`.
  std::optional<std::string> error;
};

// Tells the three answers of next() apart: a failure, an empty optional for the end of the stream,
// and a line. A line with empty text is still a line and does not stop the loop. It takes the base
// class, so the reader and the pump go through the same checks.
asio::awaitable<ReadAll> read_all(LineSource& reader) {
  ReadAll all;
  for (;;) {
    Result<std::optional<Line>> line = co_await reader.next();
    if (!line) {
      all.error = line.error().message;
      co_return all;
    }
    if (!*line)
      co_return all;
    all.lines.push_back(std::move(**line));
  }
}

// How the lines are read: by a reader on the reading task, or through the
// pump's task in reads of a given size (tiny ones put every boundary inside
// a line).
struct Way {
  bool pump = false;
  // Used only with the pump; the plain reader is created without a read size.
  std::size_t read_size = k_read_buffer_size;
};

// Reads of 3 bytes split "a\r\r\n" into "a\r\r" and "\n", so a carriage return and its newline
// arrive apart.
const Way k_ways[] = {{false, k_read_buffer_size}, {true, k_pump_read_size}, {true, 3}};

// Reads everything `bytes` holds through a real pipe.
ReadAll read_through_pipe(std::string bytes, std::size_t line_limit = k_line_limit, Way way = {}) {
  ManualRuntime fixture;
  test::FdPipe pipe = test::make_pipe();
  // A thread of its own does the writing, because the larger inputs exceed what a pipe holds and
  // would block a writer that is also to start the reader.
  std::jthread agent = test::feed(std::move(pipe.write), std::move(bytes));
  std::unique_ptr<FdSource> source = test::fd_source(fixture.runtime, std::move(pipe.read));
  auto task = [&]() -> asio::awaitable<ReadAll> {
    if (way.pump) {
      LinePump pump(std::move(source), line_limit, way.read_size);
      ReadAll all = co_await read_all(pump);
      // Asks once more after the end, which must be answered with the end again rather than with a
      // wait or an error.
      Result<std::optional<Line>> again = co_await pump.next();
      EXPECT_TRUE(again && !*again) << "after the last item the end repeats";
      co_return all;
    }
    LineReader reader(std::move(source), line_limit);
    co_return co_await read_all(reader);
  };
  runtime::JoinResult<ReadAll> all = run_guarded(fixture.runtime, task());
  // The task itself failed, which is different from a read error: that one comes back in
  // ReadAll::error.
  if (!all) {
    ADD_FAILURE() << all.error().message;
    return {};
  }
  return std::move(*all);
}

Line line(std::string text, bool truncated = false) { return Line{std::move(text), truncated}; }

TEST(LineReaderTest, SplitsLinesByTheRules) {
  // One byte short of the buffer, so that the newline after it is byte number k_read_buffer_size,
  // the last of a full read. With one more "y" the newline falls just behind it.
  const std::string buffer_x(k_read_buffer_size - 1, 'x');
  // Longer than three full buffers, so the line needs at least four reads to come together.
  const std::string long_y(3 * k_read_buffer_size + 5, 'y');
  struct Case {
    std::string input;
    std::vector<Line> expected;
    const char* why;
  };
  const Case cases[] = {
      {"a\r\nb", {line("a"), line("b")}, "CR LF ends a line; the last line needs no newline"},
      {"", {}, "an empty stream is the end at once"},
      {"\n", {line("")}, "a lone newline is an empty line, not the end"},
      {"\n\n", {line(""), line("")}, "two empty lines"},
      {"\r\n", {line("")}, "a lone CR LF is an empty line"},
      {"a\r", {line("a")}, "a CR at the end of the stream is dropped too"},
      {"a\r\r\n", {line("a\r")}, "only one CR is dropped"},
      {"a\rb\n", {line("a\rb")}, "a CR inside a line stays"},
      {"one\ntwo\nthree\n", {line("one"), line("two"), line("three")}, "a trailing newline adds no line"},
      {"\xff\xfe ok\n", {line("\xEF\xBF\xBD\xEF\xBF\xBD ok")}, "invalid bytes become U+FFFD each"},
      {"caf\xc3\xa9\n\xe2\x82", {line("caf\xc3\xa9"), line("\xEF\xBF\xBD")},
       "valid UTF-8 is kept; a cut sequence at the end is one U+FFFD"},
      {buffer_x + "\nz", {line(buffer_x), line("z")}, "the newline is the last byte of the first read"},
      {buffer_x + "y\nz", {line(buffer_x + "y"), line("z")}, "the newline is the first byte of the second read"},
      {long_y + "\n" + long_y, {line(long_y), line(long_y)}, "lines longer than the read buffer"},
  };
  for (const Way& way : k_ways) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.why);
      // Names the way of reading next to the case, since the same case runs once for each entry of
      // k_ways.
      SCOPED_TRACE(way.pump ? "through the pump, reads of " + std::to_string(way.read_size) : "reader");
      ReadAll all = read_through_pipe(c.input, k_line_limit, way);
      EXPECT_EQ(all.error, std::nullopt);
      EXPECT_EQ(all.lines, c.expected);
    }
  }
}

// The limit counts raw bytes, before a carriage return is dropped or invalid UTF-8 replaced. With
// a limit of 4, "abc\rzz" is cut to "abc\r" and then loses the CR, giving "abc" flagged as
// truncated. "abc\xc3\xa9" is cut to "abc\xc3", whose last byte becomes the three bytes of U+FFFD,
// so the delivered text has 6 bytes and may exceed the limit.
TEST(LineReaderTest, CutsLinesAtTheLimitAndDropsTheRest) {
  struct Case {
    std::string input;
    std::vector<Line> expected;
    const char* why;
  };
  // A limit of 4 bytes shows the cut without megabytes of input.
  const Case cases[] = {
      {"abcd\nx", {line("abcd"), line("x")}, "exactly the limit is whole"},
      {"abcde\nx", {line("abcd", true), line("x")}, "one byte over is cut and flagged; the next line is clean"},
      {"abcdefghij", {line("abcd", true)}, "a cut last line without a newline"},
      {"abc\rzz\n", {line("abc", true)}, "a CR that lands at the limit is dropped after the cut"},
      {"abcd\r\n", {line("abcd", true)}, "a CR LF just past the limit: the CR was cut off"},
      {"ab\xc3\xa9\xc3\xa9\n", {line("ab\xc3\xa9", true)}, "the cut counts bytes"},
      {"abc\xc3\xa9\n", {line("abc\xEF\xBF\xBD", true)}, "a character split by the cut becomes U+FFFD"},
  };
  for (const Way& way : k_ways) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.why);
      SCOPED_TRACE(way.pump ? "through the pump, reads of " + std::to_string(way.read_size) : "reader");
      ReadAll all = read_through_pipe(c.input, 4, way);
      EXPECT_EQ(all.error, std::nullopt);
      EXPECT_EQ(all.lines, c.expected);
    }
  }
}

// A line that never ends must not keep the reader waiting for its newline:
// it is delivered, cut, as soon as it passes the limit while the stream is
// still open, and the rest of it is dropped when it comes.
TEST(LineReaderTest, ALineWithoutEndIsDeliveredOnceItPassesTheLimit) {
  for (const Way& way : k_ways) {
    SCOPED_TRACE(way.pump ? "through the pump, reads of " + std::to_string(way.read_size) : "reader");
    ManualRuntime fixture;
    test::FdPipe pipe = test::make_pipe();
    // Eight bytes fit into the empty pipe, so no writing thread is needed. The write end stays
    // open on purpose.
    MUST(system::write_all(pipe.write.get(), "abcdefgh"));
    std::unique_ptr<FdSource> source = test::fd_source(fixture.runtime, std::move(pipe.read));
    auto task = [&]() -> asio::awaitable<void> {
      std::unique_ptr<LineSource> reader;
      if (way.pump)
        reader = std::make_unique<LinePump>(std::move(source), 4, way.read_size);
      else
        reader = std::make_unique<LineReader>(std::move(source), 4);
      // "abcd" is kept and "e" takes the line over the limit, which is enough to deliver it. A
      // reader that looked for the newline first would hang here.
      Result<std::optional<Line>> cut = co_await reader->next();
      EXPECT_TRUE(cut && *cut && **cut == line("abcd", true)) << "the writer has not ended the line, nor the stream";
      // Everything up to the first newline still belongs to the cut line and is dropped; "next" is
      // the first text of a new one.
      MUST(system::write_all(pipe.write.get(), "ijklmnop\nnext\n"));
      // Gives read_all its end of stream; with the write end open it would wait after "next".
      pipe.write.reset();
      ReadAll rest = co_await read_all(*reader);
      EXPECT_EQ(rest.error, std::nullopt);
      EXPECT_EQ(rest.lines, std::vector<Line>{line("next")}) << "the cut line's rest is no line of its own";
    };
    EXPECT_TRUE(run_guarded(fixture.runtime, task()));
  }
}

// The real limit, over a real pipe: 16,777,216 bytes are whole, one more is
// cut, and the reader finds the next line after the dropped bytes.
TEST(LineReaderTest, SixteenMebibyteLines) {
  std::string input;
  // The input comes to twice the limit plus 7 bytes: three newlines' and cut bytes' worth and
  // "next". Reserving it keeps the string from being reallocated while it grows.
  input.reserve(2 * k_line_limit + 64);
  input.append(k_line_limit, 'a').append("\n");
  input.append(k_line_limit + 1, 'b').append("\n");
  input.append("next");
  ReadAll all = read_through_pipe(std::move(input));

  ASSERT_EQ(all.error, std::nullopt);
  // Stops the test here on a wrong count, as the lines are indexed below.
  ASSERT_EQ(all.lines.size(), 3u);
  struct Expected {
    std::size_t size;
    char fill;
    bool truncated;
    const char* why;
  };
  const Expected expected[] = {
      {k_line_limit, 'a', false, "a line of exactly 16 MiB is whole"},
      {k_line_limit, 'b', true, "a byte more is cut to 16 MiB"},
  };
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(expected[i].why);
    const Line& got = all.lines[i];
    EXPECT_EQ(got.text.size(), expected[i].size);
    // Compared whole but not printed: a failure would print 16 MiB.
    EXPECT_TRUE(got.text == std::string(expected[i].size, expected[i].fill));
    EXPECT_EQ(got.truncated, expected[i].truncated);
  }
  EXPECT_EQ(all.lines[2], line("next")) << "the next line starts after the dropped bytes' newline";
}

TEST(LineReaderTest, AReadErrorIsReturnedAndTheEndRepeats) {
  ManualRuntime fixture;
  // Reading the write end of a pipe is refused by the system.
  test::FdPipe broken = test::make_pipe();
  // Creating the reader succeeds; the refusal shows only when next() reads.
  LineReader failing(test::fd_source(fixture.runtime, std::move(broken.write)));
  test::FdPipe empty = test::make_pipe();
  // With the only write end closed and nothing written, the first read already finds the end.
  empty.write.reset();
  LineReader ended(test::fd_source(fixture.runtime, std::move(empty.read)));

  auto task = [&]() -> asio::awaitable<void> {
    Result<std::optional<Line>> error = co_await failing.next();
    EXPECT_FALSE(error);
    if (!error) {
      EXPECT_EQ(error.error().message, std::strerror(EBADF)) << "the system's text, unchanged";
    }
    Result<std::optional<Line>> first = co_await ended.next();
    Result<std::optional<Line>> second = co_await ended.next();
    EXPECT_TRUE(first && !*first);
    EXPECT_TRUE(second && !*second) << "the end of the stream stays the end";
  };
  EXPECT_TRUE(run_guarded(fixture.runtime, task()));
}

// A stream that gives its bytes in the reads it was told to, then fails.
class FailingSource final : public ByteSource {
 public:
  explicit FailingSource(std::vector<std::string> reads) : m_reads(std::move(reads)) {}
  // Gives one string for each call and fails on every call after the last. Each string must fit
  // into the buffer, whose size is not consulted, and must not be empty, since a count of 0 means
  // the end of the stream.
  asio::awaitable<Result<std::size_t>> read_some(std::span<char> buffer) override {
    if (m_next == m_reads.size())
      co_return failure("Input/output error");
    const std::string& read = m_reads[m_next++];
    std::copy(read.begin(), read.end(), buffer.begin());
    co_return read.size();
  }

 private:
  std::vector<std::string> m_reads;
  std::size_t m_next = 0;
};

TEST(LineReaderTest, ThePumpGivesTheLinesReadBeforeAnErrorThenTheErrorThenTheEnd) {
  ManualRuntime fixture;
  auto task = [&]() -> asio::awaitable<void> {
    // "two" is spread over both reads and must be joined; "thr" has no newline when the error
    // comes and is dropped.
    LinePump pump(std::make_unique<FailingSource>(std::vector<std::string>{"one\ntw", "o\nthr"}));
    ReadAll all = co_await read_all(pump);
    EXPECT_EQ(all.lines, (std::vector<Line>{line("one"), line("two")}));
    EXPECT_EQ(all.error, "Input/output error");
    // The error is given once. The source would fail again if it were read, yet the pump now
    // answers with the end.
    Result<std::optional<Line>> after = co_await pump.next();
    EXPECT_TRUE(after && !*after) << "the unfinished line is not passed off as a whole one";
  };
  EXPECT_TRUE(run_guarded(fixture.runtime, task()));
}

TEST(LineReaderTest, ReadsTheInMemoryPipeAsItTrickles) {
  ManualRuntime fixture;
  auto [near, far] = opencode::duplex_pipe(8);
  auto [near_reader, near_writer] = std::move(near).split();
  LineReader reader(std::make_unique<PipeSource>(std::move(near_reader)));
  // Writes 18 bytes one at a time through a pipe of 8, so every line, and the CR LF too, is put
  // together from separate writes.
  std::jthread agent([far = std::move(far)]() mutable {
    for (char byte : std::string("hello\nwor\r\nld\nlast"))
      ASSERT_TRUE(far.write(std::string_view(&byte, 1)));
    // Ends the stream, without which the reader would go on waiting for a newline after "last".
    far.shutdown();
  });
  auto task = [&]() -> asio::awaitable<ReadAll> { co_return co_await read_all(reader); };
  runtime::JoinResult<ReadAll> all = run_guarded(fixture.runtime, task());
  ASSERT_TRUE(all);
  EXPECT_EQ(all->error, std::nullopt);
  EXPECT_EQ(all->lines, (std::vector<Line>{line("hello"), line("wor"), line("ld"), line("last")}));
}

// A session races next() against its other work; a wait that loses must not
// lose the bytes of the line it had started.
TEST(LineReaderTest, AWaitCutShortKeepsThePartOfTheLineAlreadyRead) {
  ManualRuntime fixture;
  test::FdPipe pipe = test::make_pipe();
  // Lives outside the two waits, so "par" can stay in it when the first next() is cancelled.
  LineReader reader(test::fd_source(fixture.runtime, std::move(pipe.read)));
  MUST(system::write_all(pipe.write.get(), "par"));

  // Set by the task once its first wait has run out, and watched by the test's thread.
  std::atomic<int> stage = 0;
  auto task = [&]() -> asio::awaitable<std::optional<Line>> {
    runtime::Timed<Result<std::optional<Line>>> cut = co_await runtime::timeout(1s, reader.next());
    EXPECT_FALSE(cut) << "no newline yet: the wait runs out";
    stage = 1;
    Result<std::optional<Line>> whole = co_await reader.next();
    // A read error becomes an empty optional, which then fails the comparison with "partial".
    co_return whole ? *whole : std::nullopt;
  };
  runtime::JoinHandle<std::optional<Line>> handle = fixture.runtime.spawn(task());
  // The alarm shows that the time-out is set; moving the clock earlier would leave it with its
  // full second still to run.
  ASSERT_TRUE(fixture.clock->wait_for_alarms(1));
  fixture.clock->advance(1s);
  // The rest of the line may be written only after the first wait is over, or that wait could
  // still receive it and finish.
  ASSERT_TRUE(runtime::test::eventually([&] { return stage.load() == 1; }));
  MUST(system::write_all(pipe.write.get(), "tial\n"));
  ASSERT_TRUE(handle.wait_blocking_for(runtime::test::hang_guard));
  runtime::JoinResult<std::optional<Line>> got = handle.join_blocking();
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, line("partial"));
}

}  // namespace
}  // namespace engine::server
