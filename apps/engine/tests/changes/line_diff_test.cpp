// Myers' line diff: line splitting, minimal edit scripts and the time limit.
#include "engine/changes/line_diff.h"

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace engine::changes {
namespace {

using namespace std::chrono_literals;

// Checks the line splitter against a table and the diff against properties of its result, mostly
// on random texts. Whatever the time limit, the lines left unflagged on both sides have to form
// the same sequence; with ample time the number of flagged lines must also be the smallest
// possible, which a separate and simpler calculation supplies. A limit of zero or a few
// milliseconds gives up that second promise but not the first.
struct SplitCase {
  const char* text;
  std::vector<std::string_view> lines;
  const char* why;
};

TEST(LineDiffTest, SplitLinesTable) {
  const SplitCase cases[] = {
      {"", {}, "an empty text has no lines"},
      {"a", {"a"}, "a last line without a break"},
      {"a\nb\n", {"a\n", "b\n"}, "lines keep their breaks"},
      {"a\r\nb", {"a\r\n", "b"}, "a carriage return stays part of its line"},
      {"\n\n", {"\n", "\n"}, "empty lines"},
  };
  for (const auto& split : cases) {
    SCOPED_TRACE(split.why);
    EXPECT_EQ(split_lines(split.text), split.lines);
  }
}

// The length of the longest common subsequence, the slow and sure way.
std::size_t lcs_length(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
  // table[i][j] is the answer for the lines from i and j onwards. The extra row and column of
  // zeros stand for an empty rest, so i + 1 and j + 1 stay in range; filling from the end has them
  // ready when they are read.
  std::vector<std::vector<std::size_t>> table(a.size() + 1, std::vector<std::size_t>(b.size() + 1, 0));
  for (std::size_t i = a.size(); i-- > 0;)
    for (std::size_t j = b.size(); j-- > 0;)
      table[i][j] = a[i] == b[j] ? table[i + 1][j + 1] + 1 : std::max(table[i + 1][j], table[i][j + 1]);
  return table[0][0];
}

std::string random_text(std::mt19937& random, std::size_t max_lines) {
  std::uniform_int_distribution<std::size_t> count(0, max_lines);
  // Five different lines at most, so the texts share many of them and offer many ways to match,
  // which random lines of greater variety would seldom do.
  std::uniform_int_distribution<int> letter(0, 4);
  std::string text;
  for (std::size_t n = count(random); n > 0; --n) {
    text += static_cast<char>('a' + letter(random));
    text += '\n';
  }
  return text;
}

// The unflagged lines of both sides must be the same sequence.
void expect_consistent(const LineDiff& diff) {
  std::vector<std::string_view> kept_old, kept_new;
  for (std::size_t i = 0; i < diff.old_lines.size(); ++i)
    if (!diff.deleted[i]) kept_old.push_back(diff.old_lines[i]);
  for (std::size_t j = 0; j < diff.new_lines.size(); ++j)
    if (!diff.inserted[j]) kept_new.push_back(diff.new_lines[j]);
  EXPECT_EQ(kept_old, kept_new);
}

TEST(LineDiffTest, EditScriptsAreMinimal) {
  std::mt19937 random(20261216);
  for (int round = 0; round < 300; ++round) {
    const std::string old_text = random_text(random, 30);
    const std::string new_text = random_text(random, 30);
    SCOPED_TRACE(old_text + "|" + new_text);
    const LineDiff diff = diff_lines(old_text, new_text, 10s);
    expect_consistent(diff);
    const std::size_t common = lcs_length(diff.old_lines, diff.new_lines);
    // A smallest script keeps a longest common subsequence and flags the rest: a b c against b c d
    // has 2 lines in common, so 1 deletion and 1 addition.
    EXPECT_EQ(diff.deletions(), diff.old_lines.size() - common);
    EXPECT_EQ(diff.additions(), diff.new_lines.size() - common);
  }
}

TEST(LineDiffTest, ExpiredTimeLimitGivesCoarseButCorrectDiff) {
  std::mt19937 random(7);
  for (int round = 0; round < 50; ++round) {
    const std::string old_text = random_text(random, 40);
    const std::string new_text = random_text(random, 40);
    const LineDiff diff = diff_lines(old_text, new_text, 0s);
    // The counts are not checked, as a search cut short may flag more lines than needed.
    expect_consistent(diff);
  }
}

TEST(LineDiffTest, CommonEndsSurviveAnExpiredTimeLimit) {
  // The middle lines b, c and x, y have nothing in common, so even a coarse diff of them has the
  // exact counts of 2 and 2. The unflagged a and d show that equal ends are matched without
  // needing time.
  const LineDiff diff = diff_lines("a\nb\nc\nd\n", "a\nx\ny\nd\n", 0s);
  EXPECT_EQ(diff.deletions(), 2u);
  EXPECT_EQ(diff.additions(), 2u);
  EXPECT_FALSE(diff.deleted[0]);
  EXPECT_FALSE(diff.deleted[3]);
}

TEST(LineDiffTest, LineEndingsAreSignificant) {
  const LineDiff diff = diff_lines("a\nb\n", "a\r\nb\r\n", 1s);
  EXPECT_EQ(diff.deletions(), 2u);
  EXPECT_EQ(diff.additions(), 2u);
  EXPECT_TRUE(diff_lines("same\n", "same\n", 1s).empty());
}

TEST(LineDiffTest, LargeUnrelatedTextsStayConsistentUnderAShortLimit) {
  std::mt19937 random(99);
  std::string old_text, new_text;
  std::uniform_int_distribution<int> number(0, 1000);
  for (int i = 0; i < 20000; ++i) {
    old_text += std::to_string(number(random)) + "\n";
    new_text += std::to_string(number(random)) + "\n";
  }
  const LineDiff diff = diff_lines(old_text, new_text, 20ms);
  expect_consistent(diff);
  // Running out of time must not cut the input: all 20000 old lines are still there.
  EXPECT_EQ(diff.old_lines.size(), 20000u);
}

}  // namespace
}  // namespace engine::changes
