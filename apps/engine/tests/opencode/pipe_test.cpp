// The in-memory duplex pipe: order, the bound per direction, end of stream,
// failing writes after a drop, split halves, and waking event loops.
#include "engine/opencode/pipe.h"

#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace engine::opencode {
namespace {

// Reads until end of stream with blocking reads.
std::string read_to_end(auto& reader) {
  std::string all;
  // 1 MiB is not a multiple of 7000, so reads drift against the pipe's bound and do not always end
  // where it does.
  char buffer[7000];
  for (;;) {
    std::size_t got = reader.read(buffer);
    // Zero means end of stream only because the buffer is not empty; a read into an empty buffer
    // returns 0 as well.
    if (got == 0)
      return all;
    all.append(buffer, got);
  }
}

// A recognisable pattern, so that lost, repeated or reordered bytes show.
std::string pattern(std::size_t size) {
  std::string text(size, '\0');
  // 7 * i alone would repeat every 26 bytes and hide a shift by 26. The i / 251 term moves the
  // sequence on by one letter every 251 bytes: at i = 251 it gives 1758 % 26 = 16, 'q', where the
  // plain sequence would have 'p'.
  for (std::size_t i = 0; i < size; ++i)
    text[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return text;
}

TEST(PipeTest, BytesArriveInOrderBothWays) {
  auto [a, b] = duplex_pipe();
  ASSERT_TRUE(a.write("hello "));
  ASSERT_TRUE(a.write("world"));
  ASSERT_TRUE(b.write("back"));
  char buffer[64];
  // The bytes are in the pipe once write() returns, so try_read has a value to give and takes both
  // writes in one go: the pipe keeps no message borders.
  std::size_t got = *b.try_read(buffer);
  EXPECT_EQ(std::string(buffer, got), "hello world");
  got = a.read(buffer);
  EXPECT_EQ(std::string(buffer, got), "back");
  EXPECT_EQ(a.try_read(buffer), std::nullopt) << "empty and open: nothing yet";
}

TEST(PipeTest, EachDirectionHoldsOneMebibyte) {
  auto [a, b] = duplex_pipe();
  std::string big = pattern(k_pipe_capacity + 1);
  // try_write takes what fits and reports how much: of 1,048,577 bytes offered, 1,048,576 are
  // taken and the caller keeps the last one.
  auto taken = a.try_write(big);
  ASSERT_TRUE(taken);
  EXPECT_EQ(*taken, k_pipe_capacity) << "the bound is exactly 1 MiB";
  // A full pipe is a success with 0 bytes, not an error; errors are for a direction that can no
  // longer be written.
  EXPECT_EQ(*a.try_write("x"), 0u) << "full";
  EXPECT_EQ(*b.try_write(big), k_pipe_capacity) << "the other direction has its own room";

  std::string head(10, '\0');
  ASSERT_EQ(*b.try_read(head), 10u);
  EXPECT_EQ(head, big.substr(0, 10));
  // Ten bytes are free now but only the one left over from `big` is offered, hence 1.
  EXPECT_EQ(*a.try_write(std::string_view(big).substr(k_pipe_capacity)), 1u) << "room again after a read";
}

TEST(PipeTest, WriterWaitsForTheReaderAcrossThreads) {
  auto [a, b] = duplex_pipe();
  const std::string sent = pattern(3 * k_pipe_capacity + 12345);
  // The writer needs its own thread: write() blocks while the pipe is full, so on a single thread
  // the reading below would never begin.
  std::thread writer([&, &a = a] {
    EXPECT_TRUE(a.write(sent)) << "three times the bound goes through as the reader drains";
    // read_to_end returns only at end of stream, so without this the main thread would wait
    // forever.
    a.shutdown();
  });
  std::string received = read_to_end(b);
  writer.join();
  EXPECT_EQ(received.size(), sent.size());
  // Compared inside EXPECT_TRUE so that a failure does not print megabytes of text.
  EXPECT_TRUE(received == sent) << "bytes arrive whole and in order";
}

TEST(PipeTest, BothDirectionsAtOnceFromFourThreads) {
  auto [a, b] = duplex_pipe();
  auto [a_reader, a_writer] = std::move(a).split();
  auto [b_reader, b_writer] = std::move(b).split();
  const std::string forth = pattern(2 * k_pipe_capacity + 1);
  // Dropping five letters makes this text start with 'j' where the other starts with 'a', so bytes
  // delivered in the wrong direction show. Both texts are longer than the bound, so each writer
  // depends on its reader.
  const std::string back = pattern(k_pipe_capacity + 77).substr(5);
  std::string got_forth, got_back;
  std::thread t1([&, &w = a_writer] { EXPECT_TRUE(w.write(forth)); w.shutdown(); });
  std::thread t2([&, &w = b_writer] { EXPECT_TRUE(w.write(back)); w.shutdown(); });
  std::thread t3([&, &r = b_reader] { got_forth = read_to_end(r); });
  std::thread t4([&, &r = a_reader] { got_back = read_to_end(r); });
  for (std::thread* t : {&t1, &t2, &t3, &t4})
    t->join();
  EXPECT_TRUE(got_forth == forth);
  EXPECT_TRUE(got_back == back);
}

TEST(PipeTest, ShutdownDrainsThenEndsOneDirectionOnly) {
  auto [a, b] = duplex_pipe();
  ASSERT_TRUE(a.write("last words"));
  a.shutdown();
  // A second shutdown has no effect.
  a.shutdown();
  EXPECT_EQ(read_to_end(b), "last words") << "buffered bytes come before end of stream";
  char buffer[8];
  EXPECT_EQ(b.read(buffer), 0u) << "end of stream stays";
  // 0 says that the stream has ended, while an empty pipe that is still open gives nullopt;
  // callers must tell the two apart.
  EXPECT_EQ(b.try_read(buffer), std::optional<std::size_t>(0));
  auto refused = a.write("more");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "The pipe's writing side is shut down.");
  ASSERT_TRUE(b.write("reply")) << "the other direction is still open";
  std::size_t got = a.read(buffer);
  EXPECT_EQ(std::string(buffer, got), "reply");
}

TEST(PipeTest, DroppedEndEndsReadsAndFailsWrites) {
  auto [a, b] = duplex_pipe();
  {
    // `gone` dies at the closing brace and takes the end with it. The moved-from `a` is still in
    // scope but no longer holds the pipe open.
    auto gone = std::move(a);
    ASSERT_TRUE(gone.write("xyz"));
  }
  EXPECT_EQ(read_to_end(b), "xyz");
  auto refused = b.write("anyone?");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "The other end of the pipe is closed.");
  EXPECT_FALSE(b.try_write("x"));
}

TEST(PipeTest, BlockedReaderWakesAtEndOfStream) {
  auto [a, b] = duplex_pipe();
  std::string received;
  std::thread reader([&, &b = b] { received = read_to_end(b); });
  ASSERT_TRUE(a.write("line\n"));
  a.shutdown();
  reader.join();
  EXPECT_EQ(received, "line\n");
}

TEST(PipeTest, BlockedWriterFailsWhenTheOtherEndIsDropped) {
  auto [a, b] = duplex_pipe(16);
  // The names bound above live until the test ends, so the end is moved into an optional that can
  // be emptied earlier.
  std::optional<PipeEnd> other(std::move(b));
  Result<void> outcome;
  std::atomic<bool> started = false;
  std::thread writer([&, &a = a] {
    started = true;
    outcome = a.write(pattern(100));  // more than fits: it waits for a reader
  });
  // This shows only that the thread runs, not that it already waits inside write(). Either order
  // ends the same way: 100 bytes do not fit into 16 and nobody reads, so the write fails whether
  // the drop comes before or during it.
  while (!started)
    std::this_thread::yield();
  other.reset();
  // `outcome` is a plain variable set by the writer's thread, so it may be read only after the
  // join.
  writer.join();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().message, "The other end of the pipe is closed.");
}

TEST(PipeTest, SplitEndLivesUntilBothHalvesAreDropped) {
  auto [a, b] = duplex_pipe();
  auto halves = std::make_optional(std::move(a).split());
  {
    auto reader = std::move(halves->first);
  }
  EXPECT_TRUE(b.write("still there")) << "dropping the reading half alone closes nothing";
  char buffer[4];
  // nullopt and not 0: the direction is empty but has not ended.
  EXPECT_EQ(b.try_read(buffer), std::nullopt) << "and the writing direction stays open";

  halves->second.shutdown();
  EXPECT_EQ(b.try_read(buffer), std::optional<std::size_t>(0)) << "shutting the writing half ends that direction";
  EXPECT_TRUE(b.write("and now?")) << "but not the other";

  halves.reset();
  EXPECT_FALSE(b.write("gone")) << "both halves dropped: the end is gone";
}

TEST(PipeTest, ShutdownOfTheWritingHalfLeavesTheReadingHalf) {
  auto [a, b] = duplex_pipe();
  auto [reader, writer] = std::move(a).split();
  writer.shutdown();
  ASSERT_TRUE(b.write("answer"));
  b.shutdown();
  EXPECT_EQ(read_to_end(reader), "answer");
}

TEST(PipeTest, WakersFireWhenTheAwaitedStateComes) {
  // Eight bytes per direction, so the single write of "12345678" takes the pipe from empty to full
  // and triggers both kinds of waker.
  auto [a, b] = duplex_pipe(8);
  int readable = 0;
  b.when_readable([&] { ++readable; });
  EXPECT_EQ(readable, 0) << "nothing to read yet";
  ASSERT_TRUE(a.write("12345678"));
  EXPECT_EQ(readable, 1) << "the write woke the reader, once";
  ASSERT_TRUE(a.write(""));
  EXPECT_EQ(readable, 1) << "a waker fires once";
  // Each call registers one wake-up, so a loop has to register again after every one. Bytes are
  // waiting here, so it fires inside the call.
  b.when_readable([&] { ++readable; });
  EXPECT_EQ(readable, 2) << "already readable: at once";

  int writable = 0;
  a.when_writable([&] { ++writable; });
  EXPECT_EQ(writable, 0) << "full";
  char buffer[3];
  ASSERT_EQ(*b.try_read(buffer), 3u);
  EXPECT_EQ(writable, 1) << "the read made room";

  // A waker may call straight back into the pipe.
  std::string echoed;
  // Five of the eight bytes are left, so the waker runs at once, within this call, and reads
  // "45678". A pipe that held a plain lock while calling its wakers would deadlock here.
  b.when_readable([&, &b = b] {
    char rest[16];
    if (auto got = b.try_read(rest))
      echoed.assign(rest, *got);
  });
  EXPECT_EQ(echoed, "45678");

  int ended = 0;
  a.when_readable([&] { ++ended; });
  b.shutdown();
  EXPECT_EQ(ended, 1) << "end of stream wakes the reader";
  int failing = 0;
  // b was shut down above, so waiting for room would never end; the waker fires so that its owner
  // goes on to try the write and gets the error.
  b.when_writable([&] { ++failing; });
  EXPECT_EQ(failing, 1) << "a write that would fail is ready at once";
}

TEST(PipeTest, WakerFiresFromAnotherThread) {
  auto [a, b] = duplex_pipe();
  // Atomic because the waker runs on the thread that writes. It has run by the time write()
  // returns, so the join is all the waiting needed.
  std::atomic<int> woken = 0;
  b.when_readable([&] { ++woken; });
  std::thread writer([&, &a = a] { ASSERT_TRUE(a.write("x")); });
  writer.join();
  EXPECT_EQ(woken.load(), 1);
}

TEST(PipeTest, EmptyBufferReadsNothing) {
  auto [a, b] = duplex_pipe();
  ASSERT_TRUE(a.write("x"));
  // Must return at once and consume nothing; the next read still finds the 'x'.
  EXPECT_EQ(b.read(std::span<char>()), 0u);
  char one;
  EXPECT_EQ(b.read(std::span<char>(&one, 1)), 1u);
  EXPECT_EQ(one, 'x');
}

}  // namespace
}  // namespace engine::opencode
