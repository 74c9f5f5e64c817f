// Splitting byte streams into JSON lines.
#include "engine/protocol/framing.h"

#include <vector>

#include <gtest/gtest.h>

namespace engine::protocol {
namespace {

// Feeds byte chunks to a LineFramer and compares the records that come out with the expected
// lines. split drains the framer with next after each feed and asks finish once for a last line
// without a line feed; split_limited does the same under a four-byte limit and also reports the
// overflow flag. The last two tests drive a framer directly, to watch that flag and the buffer
// size while data streams in.
std::vector<std::string> split(const std::vector<std::string_view>& chunks) {
  LineFramer framer;
  std::vector<std::string> lines;
  for (std::string_view chunk : chunks) {
    framer.feed(chunk);
    // One chunk can complete several lines, or none, so next is called until it is empty: "a\nb\n"
    // gives two records here, "ab" gives none.
    while (auto line = framer.next())
      lines.push_back(*line);
  }
  if (auto last = framer.finish())
    lines.push_back(*last);
  return lines;
}

TEST(LineFramerTest, SplitsLines) {
  struct Case {
    std::vector<std::string_view> chunks;
    std::vector<std::string> expected;
    const char* why;
  };
  const Case cases[] = {
      {{"a\nb\n"}, {"a", "b"}, "two terminated lines"},
      {{"a\r\nb\n"}, {"a", "b"}, "a carriage return before the line feed is dropped"},
      {{"a\r\r\n"}, {"a\r"}, "only one carriage return is dropped"},
      {{"a\rb\n"}, {"a\rb"}, "a carriage return inside the line stays"},
      {{"a\nlast"}, {"a", "last"}, "an unterminated last line is a record"},
      {{"a\n"}, {"a"}, "a final line feed leaves no empty record"},
      {{"\n\n"}, {"", ""}, "blank lines are records (which then fail to read)"},
      {{"ab", "c\nd", "e\n"}, {"abc", "de"}, "lines split across reads"},
      {{"x\r", "\ny\n"}, {"x", "y"}, "carriage return and line feed in two reads"},
      {{}, {}, "nothing at all"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(split(c.chunks), c.expected);
  }
}

// What a framer limited to four bytes makes of a stream: its lines, then
// whether it saw one that was too long.
struct Limited {
  std::vector<std::string> lines;
  bool overflowed = false;
};

Limited split_limited(const std::vector<std::string_view>& chunks, bool finish) {
  LineFramer framer(4);
  Limited out;
  for (std::string_view chunk : chunks) {
    framer.feed(chunk);
    while (auto line = framer.next())
      out.lines.push_back(*line);
  }
  // Without finish, a case shows that feeding alone detects the overflow: "abc", "de", "f" passes
  // four bytes while the stream is still open.
  if (finish) {
    if (auto last = framer.finish())
      out.lines.push_back(*last);
  }
  out.overflowed = framer.overflowed();
  return out;
}

TEST(LineFramerTest, ALimitedFramerRefusesLongerLines) {
  struct Case {
    std::vector<std::string_view> chunks;
    bool finish;
    std::vector<std::string> lines;
    bool overflowed;
    const char* why;
  };
  // The limit counts a line without its ending. In the third case "abcd\r" is five bytes after two
  // chunks, yet that is no overflow, as the next chunk makes the carriage return part of the
  // ending.
  const Case cases[] = {
      {{"abcd\n"}, true, {"abcd"}, false, "a line of the limit is taken"},
      {{"abcd\r\n"}, true, {"abcd"}, false, "the carriage return does not count"},
      {{"abcd", "\r", "\n"}, true, {"abcd"}, false, "nor while the line is still growing"},
      {{"ab\nabcde\nc\n"}, true, {"ab"}, true, "lines before the long one come, none after it"},
      {{"abc", "de", "f"}, false, {}, true, "a line without its end is refused once it is too long"},
      {{"ab\nabcde"}, true, {"ab"}, true, "a last line without its end counts too"},
      {{"ab\nabcd"}, true, {"ab", "abcd"}, false, "a last line of the limit is taken"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Limited got = split_limited(c.chunks, c.finish);
    EXPECT_EQ(got.lines, c.lines);
    EXPECT_EQ(got.overflowed, c.overflowed);
  }
}

TEST(LineFramerTest, AnEndlessLineIsRefusedWithoutBeingKept) {
  LineFramer framer(k_line_limit);
  const std::string chunk(1 << 16, 'x');
  std::size_t fed = 0;
  // The bound on fed ends the loop for a framer that never overflows; the expectation after it
  // then fails instead of the test hanging.
  while (!framer.overflowed() && fed <= 2 * k_line_limit) {
    framer.feed(chunk);
    fed += chunk.size();
    ASSERT_FALSE(framer.next());
  }
  EXPECT_TRUE(framer.overflowed());
  EXPECT_LE(fed, k_line_limit + 2 * chunk.size()) << "refused as soon as it passed the limit";
  // Overflow is final: the long line ends here and a short one follows, but neither becomes a
  // record and no bytes stay buffered.
  framer.feed("\n{}\n");
  EXPECT_FALSE(framer.next());
  EXPECT_EQ(framer.buffered(), 0u);

  // The unlimited framer (the engine's own input) takes it whole.
  LineFramer unlimited;
  const std::string line(k_line_limit + 10, 'y');
  unlimited.feed(line);
  unlimited.feed("\n");
  auto whole = unlimited.next();
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->size(), line.size());
  EXPECT_FALSE(unlimited.overflowed());
}

TEST(LineFramerTest, KeepsOnlyThePartialLineBuffered) {
  LineFramer framer;
  std::string line(1000, 'x');
  line += '\n';
  for (int i = 0; i < 1000; ++i) {
    framer.feed(line);
    ASSERT_TRUE(framer.next());
    ASSERT_FALSE(framer.next());
  }
  EXPECT_EQ(framer.buffered(), 0u);
}

}  // namespace
}  // namespace engine::protocol
