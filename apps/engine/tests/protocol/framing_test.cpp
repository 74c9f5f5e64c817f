// Splitting byte streams into JSON lines.
#include "engine/protocol/framing.h"

#include <vector>

#include <gtest/gtest.h>

namespace engine::protocol {
namespace {

std::vector<std::string> split(const std::vector<std::string_view>& chunks) {
  LineFramer framer;
  std::vector<std::string> lines;
  for (std::string_view chunk : chunks) {
    framer.feed(chunk);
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
