// Unified hunks checked against GNU diff and by applying them with patch,
// and the display cut of a written diff.
#include "engine/changes/unified_diff.h"

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "changes/run_command.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace engine::changes {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using base::test::write_file;
using base::test::read_file;

// Both ends are included, and first greater than last gives an empty text. All lines differ from
// each other, so a diff has only one sensible way to pair them.
std::string numbered(int first, int last) {
  std::string text;
  for (int i = first; i <= last; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

struct DiffCase {
  std::string old_text;
  std::string new_text;
  const char* why;
};

std::vector<DiffCase> gnu_cases() {
  return {
      {numbered(1, 20), numbered(1, 9) + "changed\n" + numbered(11, 20), "one line replaced in the middle"},
      {numbered(1, 5), numbered(1, 6), "a line appended"},
      {numbered(1, 5), "first\n" + numbered(1, 5), "a line inserted at the top"},
      {numbered(1, 3), "", "every line deleted"},
      {"", numbered(1, 3), "every line added"},
      {numbered(1, 4) + "tail", numbered(1, 4) + "tail\n", "a line break added at the end"},
      {numbered(1, 4) + "tail\n", numbered(1, 4) + "tail", "a line break removed at the end"},
      {numbered(1, 4) + "old", numbered(1, 4) + "new", "a last line without a break changed"},
      {numbered(1, 3) + "end", "zero\n" + numbered(1, 3) + "end", "a last line without a break as context"},
      {numbered(1, 20), "x\n" + numbered(2, 7) + "y\n" + numbered(9, 20), "changes six lines apart share a hunk"},
      {numbered(1, 20), "x\n" + numbered(2, 8) + "y\n" + numbered(10, 20), "changes seven lines apart split"},
      {numbered(1, 30), numbered(1, 1) + numbered(3, 30), "context cut at the start"},
      {numbered(1, 30), numbered(1, 29), "context cut at the end"},
      {"a\nb\n", "a\r\nb\n", "a line ending changed"},
      {numbered(1, 10), numbered(1, 10), "no change writes nothing"},
  };
}

TEST(UnifiedDiffTest, MatchesGnuDiff) {
  for (const auto& test_case : gnu_cases()) {
    SCOPED_TRACE(test_case.why);
    test::TempFolder temp;
    write_file(temp / "old", test_case.old_text);
    write_file(temp / "new", test_case.new_text);
    // The labels replace file names and times in the header, which would otherwise differ on every
    // run. -u asks for the usual three context lines.
    auto expected = test::run_command(temp.path(), {"diff", "-u", "--label", "a.txt", "--label", "b.txt", "old", "new"});
    // diff exits with 0 for equal files and 1 for different ones. Anything higher means diff
    // itself failed, and its output would be no reference.
    ASSERT_TRUE(expected.status == 0 || expected.status == 1);
    // The limit is far more than these short texts need, so the comparison with GNU diff is not
    // disturbed by a search cut short.
    const LineDiff diff = diff_lines(test_case.old_text, test_case.new_text, 10s);
    EXPECT_EQ(unified_diff(diff, "a.txt", "b.txt"), expected.output);
  }
}

TEST(UnifiedDiffTest, AddedFileHeader) {
  const LineDiff diff = diff_lines("", "one\n", 1s);
  // An empty side is written as start 0 with count 0, while a count of one is left out, hence
  // "-0,0" next to "+1".
  EXPECT_EQ(unified_diff(diff, "/dev/null", "new.txt"), "--- /dev/null\n+++ new.txt\n@@ -0,0 +1 @@\n+one\n");
}

// Draws up to max_lines lines, each one of the letters a to d. So few letters make many lines
// repeat, which gives the diff many possible pairings to choose from.
std::string random_patch_text(std::mt19937& random, std::size_t max_lines) {
  std::uniform_int_distribution<std::size_t> count(0, max_lines);
  std::uniform_int_distribution<int> letter(0, 3);
  std::string text;
  for (std::size_t n = count(random); n > 0; --n) {
    text += static_cast<char>('a' + letter(random));
    text += '\n';
  }
  // About one text in four loses its final line break, to exercise the marker for a missing break.
  // An empty text is tested first, as pop_back on it is undefined.
  if (!text.empty() && letter(random) == 0) text.pop_back();
  return text;
}

// Applies the hunks with patch and expects the new text back.
void expect_patch_applies(const std::string& old_text, const std::string& new_text, std::chrono::nanoseconds limit) {
  SCOPED_TRACE(old_text + "|" + new_text);
  test::TempFolder temp;
  write_file(temp / "file", old_text);
  const std::string hunks = unified_diff(diff_lines(old_text, new_text, limit), "file", "file");
  // Two random texts can be equal, for example both empty. There are then no hunks to hand to
  // patch, so the check ends here.
  if (old_text == new_text) {
    EXPECT_TRUE(hunks.empty());
    return;
  }
  write_file(temp / "change.diff", hunks);
  // With -o the patched text goes to a separate file and the input stays as it was.
  auto applied = test::run_command(temp.path(), {"patch", "--quiet", "-o", "result", "file", "change.diff"});
  ASSERT_EQ(applied.status, 0) << hunks;
  // A missing result file counts as empty text, which covers changes that delete every line.
  EXPECT_EQ(fs::exists(temp / "result") ? read_file(temp / "result") : std::string(), new_text) << hunks;
}

TEST(UnifiedDiffTest, PatchReproducesTheNewText) {
  // A fixed seed repeats the same texts on each run with the same standard library, so a failing
  // round can be reproduced.
  std::mt19937 random(1216);
  for (int round = 0; round < 40; ++round) {
    const std::string old_text = random_patch_text(random, 40);
    const std::string new_text = random_patch_text(random, 40);
    expect_patch_applies(old_text, new_text, 10s);
  }
}

// With no time at all the hunks may be coarser than GNU diff's, so they are not compared with it.
// They must still turn the old text into the new one.
TEST(UnifiedDiffTest, PatchReproducesTheNewTextAfterTheTimeLimit) {
  std::mt19937 random(1217);
  for (int round = 0; round < 15; ++round) {
    const std::string old_text = random_patch_text(random, 40);
    const std::string new_text = random_patch_text(random, 40);
    expect_patch_applies(old_text, new_text, 0s);
  }
}

TEST(UnifiedDiffTest, DisplayCutKeepsFirstLinesAndMarksTheRest) {
  std::string written;
  for (int i = 0; i < 600; ++i) written += "+" + std::to_string(i) + "\n";
  const std::string cut = cut_for_display(written);
  std::string expected;
  // Breaks stand between lines and not after the last: "+0", break, "+1" and so on up to "+499".
  // The marker then follows on a line of its own.
  for (int i = 0; i < 500; ++i) expected += (i > 0 ? "\n+" : "+") + std::to_string(i);
  expected += "\n… Diff preview limited to 500 lines.";
  EXPECT_EQ(cut, expected);
}

struct CutCase {
  std::string written;
  std::string shown;
  const char* why;
};

// A line keeps at most 2000 characters, its leading sign included: the sign and 1999 x remain of
// 3001. A clipped line gets its own marker, and line breaks are reduced to a bare newline.
TEST(UnifiedDiffTest, DisplayCutTable) {
  const std::string long_line(3000, 'x');
  // This is 1 + 1998 + 2 = 2001 characters but 2003 bytes. Cutting at 2000 bytes would split the
  // first accented letter, whereas cutting at 2000 characters keeps it whole and drops the second.
  const std::string accented = "+" + std::string(1998, 'e') + "\xC3\xA9\xC3\xA9";
  const CutCase cases[] = {
      {"", "", "nothing stays nothing"},
      {"a\nb\n", "a\nb", "no break after the last line"},
      {"a\r\nb\r\n", "a\nb", "a carriage return goes with its break"},
      {"a\rb\n", "a\rb", "a lone carriage return stays"},
      {"+" + long_line + "\n", "+" + std::string(1999, 'x') + "… [line clipped]", "a long line is clipped"},
      {accented + "\n", "+" + std::string(1998, 'e') + "\xC3\xA9… [line clipped]", "clipping counts characters"},
      {"+" + std::string(1999, 'y') + "\n", "+" + std::string(1999, 'y'), "a line of exactly the limit stays"},
  };
  for (const auto& cut : cases) {
    SCOPED_TRACE(cut.why);
    EXPECT_EQ(cut_for_display(cut.written), cut.shown);
  }
}

TEST(UnifiedDiffTest, DisplayCutOfExactlyTheLimitHasNoMarker) {
  std::string written;
  for (int i = 0; i < 500; ++i) written += "-x\n";
  const std::string cut = cut_for_display(written);
  EXPECT_EQ(cut.find("limited"), std::string::npos);
}

}  // namespace
}  // namespace engine::changes
