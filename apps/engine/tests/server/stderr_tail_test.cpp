// The stderr tail: the last 8192 bytes, cut on a character boundary, safe to
// append to from one thread while another reads.
#include "engine/server/stderr_tail.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/json/writer.h"
#include "engine/base_names.h"

namespace engine::server {
namespace {

TEST(StderrTailTest, KeepsLinesWithTheirNewlines) {
  StderrTail tail;
  EXPECT_EQ(tail.text(), "");
  push_tail(tail, "first");
  push_tail(tail, "");
  push_tail(tail, "third");
  EXPECT_EQ(tail.text(), "first\n\nthird\n");
}

// Each push stores two bytes, the letter and its newline, so 10,000 pushes make 20,000 bytes and
// the last 8192 of them are 4096 whole lines.
TEST(StderrTailTest, TenThousandOneByteLinesKeepTheLast8192Bytes) {
  StderrTail tail;
  std::string expected;
  for (int i = 0; i < 10'000; ++i) {
    const std::string line(1, static_cast<char>('a' + i % 26));
    push_tail(tail, line);
    if (i >= 10'000 - 4096)
      expected += line + "\n";
  }
  ASSERT_EQ(expected.size(), k_tail_limit);
  EXPECT_EQ(tail.text(), expected) << "exactly the last 4096 lines of one byte and a newline";
}

TEST(StderrTailTest, TheCutMovesForwardToACharacterStart) {
  const std::string e_acute = "\xc3\xa9";
  struct Case {
    std::vector<std::string> lines;
    std::size_t kept;
    const char* why;
  };
  std::string wide;
  for (int i = 0; i < 4096; ++i)
    wide += e_acute;
  // Each size counts the newline that push_tail adds. The second case totals 3 + 2 + 8189 + 1 =
  // 8195 bytes, so dropping three removes exactly "xy" and its newline. The last totals 8193:
  // dropping one byte lands inside the three-byte character, so all three go and 8190 stay.
  const Case cases[] = {
      {{wide}, 8191, "8193 bytes: the cut after one byte falls inside a two-byte character and moves past it"},
      {{"xy", e_acute + std::string(8189, 'z')}, 8192, "the cut falls on the first byte of a character"},
      {{std::string(10'000, 'z')}, 8192, "one line longer than the tail keeps its end"},
      {{"\xe2\x82\xac" + std::string(8189, 'z')}, 8190,
       "the cut falls on the second byte of a three-byte character and moves past the third"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    StderrTail tail;
    std::string all;
    for (const std::string& line : c.lines) {
      push_tail(tail, line);
      all += line + "\n";
    }
    const std::string text = tail.text();
    EXPECT_EQ(text.size(), c.kept);
    EXPECT_TRUE(json::valid_utf8(text));
    // Size and validity alone would also accept the wrong bytes; comparing with the suffix of
    // everything pushed shows that only the front was cut.
    EXPECT_EQ(text, all.substr(all.size() - c.kept)) << "the kept bytes are the end of everything pushed";
  }
}

TEST(StderrTailTest, AppendsFromSeveralThreadsKeepWholeLines) {
  StderrTail tail;
  {
    // The inner block exists for its closing brace: the jthreads join there, so the text read
    // afterwards is final.
    std::vector<std::jthread> writers;
    for (char name : {'p', 'q'})
      writers.emplace_back([&tail, name] {
        for (int i = 0; i < 3000; ++i)
          push_tail(tail, std::string(7, name));
      });
    // A reader meanwhile, as the session task reads while stderr is appended.
    for (int i = 0; i < 100; ++i)
      EXPECT_LE(tail.text().size(), k_tail_limit);
  }
  const std::string text = tail.text();
  // The limit is a multiple of the line length, 8192 / 8 = 1024, so even the cut of 48,000 pushed
  // bytes falls between two lines. A remainder, or a mix of letters below, would mean that two
  // appends had interleaved.
  ASSERT_EQ(text.size() % 8, 0u) << "lines of seven bytes and a newline, never torn";
  for (std::size_t at = 0; at < text.size(); at += 8) {
    const std::string line = text.substr(at, 8);
    EXPECT_TRUE(line == "ppppppp\n" || line == "qqqqqqq\n") << line;
  }
}

}  // namespace
}  // namespace engine::server
