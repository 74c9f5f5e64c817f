// History records, the line cap, git's unified diff as numbered lines, and
// files read from the disk as wholly added.
#include "engine/git/diff.h"
#include "engine/git/history.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "git/diff_print.h"
#include "support/temp_folder.h"

#include "engine/base_names.h"

namespace engine::git {
namespace {

namespace fs = std::filesystem;

// One history record of seven fields.
std::string history_test_record(std::initializer_list<std::string_view> fields) {
  std::string record;
  // A flag and not record.empty(), since an empty first field must still be followed by its
  // separator: {"", "p"} becomes "\x1fp". The zero byte that ends a record is left to the caller.
  bool first = true;
  for (std::string_view field : fields) {
    if (!first)
      record.push_back('\x1f');
    record.append(field);
    first = false;
  }
  return record;
}

TEST(GitParseHistory, ReadsEachFieldAndLeavesOutBrokenRecords) {
  // The fields are hash, parents, author, email, time, subject and body. Of the seven records two
  // are left out: h4 has only five fields and another has no hash. h3 lacks just its body and is
  // kept with an empty one. The newlines before h2 must not become part of its hash.
  std::string output = history_test_record({"h1", "", "Ann", "ann@x", "1700000000", "Root", "Body\n\n  "}) + '\0' +
                       "\n\n" + history_test_record({"h2", "p1  p2", "Bo", "bo@x", "+5", "Merge ", "  lead"}) +
                       '\0' + history_test_record({"h3", "p", "C", "c@x", "-5", "Six fields"}) + '\0' +
                       history_test_record({"h4", "p", "D", "d@x", "12a"}) + '\0' +
                       history_test_record({"", "p", "E", "e@x", "1", "No hash", ""}) + '\0' +
                       history_test_record({"h5", "p", "F", "f@x", "99999999999999999999", "S", "b\x1fmore"}) +
                       '\0' + history_test_record({"h6", "p", "G", "g@x", "", "\xFF", ""}) + '\0';
  std::vector<Commit> commits = git::parse_history(output);
  ASSERT_EQ(commits.size(), 5u);
  EXPECT_EQ(commits[0], (Commit{"h1", {}, "Ann", "ann@x", 1700000000, "Root", "Body"}));
  // Two blanks between the parents give no empty parent, "+5" is read as 5, and the blanks around
  // subject and body stay. Only the end of a body is trimmed, as h1 shows.
  EXPECT_EQ(commits[1], (Commit{"h2", {"p1", "p2"}, "Bo", "bo@x", 5, "Merge ", "  lead"}));
  EXPECT_EQ(commits[2], (Commit{"h3", {"p"}, "C", "c@x", -5, "Six fields", ""}));
  // The time does not fit in 64 bits and becomes 0 without costing the record. The body ends at
  // the extra separator, so "more" is dropped.
  EXPECT_EQ(commits[3], (Commit{"h5", {"p"}, "F", "f@x", 0, "S", "b"}));
  EXPECT_EQ(commits[4], (Commit{"h6", {"p"}, "G", "g@x", 0, "\xEF\xBF\xBD", ""}));
  EXPECT_TRUE(git::parse_history("").empty());
  // A time must be a number from its first to its last byte, otherwise it is 0. The last value is
  // one below the smallest 64-bit number, which itself is still read, as the check after the loop
  // shows. These records have no closing zero byte and are read all the same.
  for (std::string_view time : {"+", "-", " 1", "1 ", "-9223372036854775809"})
    EXPECT_EQ(git::parse_history(history_test_record({"h", "", "a", "e", time, "s", ""}))[0].time, 0) << time;
  EXPECT_EQ(git::parse_history(history_test_record({"h", "", "a", "e", "-9223372036854775808", "s", ""}))[0].time,
            INT64_MIN);
}

TEST(GitShorten, CapsCharactersNotBytes) {
  const std::string two_byte = "\xC3\xA9";
  // 2001 characters in 4002 bytes. A cap on bytes would cut at half the characters expected here,
  // and could split one in two.
  std::string long_wide;
  for (int i = 0; i < 2001; ++i)
    long_wide += two_byte;
  struct Case {
    std::string text;
    std::string shortened;
  };
  // 2000 characters pass unchanged, and the 2001st is replaced by an ellipsis. One closing \r is
  // dropped before counting, so 2000 letters and a \r get no ellipsis. Only one goes: "line\r\r"
  // keeps the other, and a \r inside the text stays.
  for (const Case& c : {
           Case{std::string(2000, 'a'), std::string(2000, 'a')},
           Case{std::string(2001, 'a'), std::string(2000, 'a') + "\xE2\x80\xA6"},
           Case{std::string(2000, 'a') + "\r", std::string(2000, 'a')},
           Case{"line\r\r", "line\r"},
           Case{"a\rb", "a\rb"},
           Case{"", ""},
           Case{long_wide, long_wide.substr(0, 4000) + "\xE2\x80\xA6"},
       }) {
    EXPECT_EQ(git::shorten(c.text), c.shortened) << c.text.size();
  }
}

// These builders keep the expected diffs below readable. A hunk header has no line numbers, an
// added line only a new one and a removed line only an old one.
DiffLine hunk(std::string text) {
  return DiffLine{LineKind::Hunk, std::nullopt, std::nullopt, std::move(text)};
}
DiffLine context(std::uint32_t old_line, std::uint32_t new_line, std::string text) {
  return DiffLine{LineKind::Context, old_line, new_line, std::move(text)};
}
DiffLine added(std::uint32_t new_line, std::string text) {
  return DiffLine{LineKind::Added, std::nullopt, new_line, std::move(text)};
}
DiffLine removed(std::uint32_t old_line, std::string text) {
  return DiffLine{LineKind::Removed, old_line, std::nullopt, std::move(text)};
}
Diff lines(std::vector<DiffLine> lines) {
  return Diff{Diff::Lines{std::move(lines)}};
}
Diff note(std::string text) {
  return Diff{Diff::Note{std::move(text)}};
}

TEST(GitParseDiff, NumbersTheLinesOfEachHunk) {
  struct Case {
    std::string output;
    Diff diff;
  };
  // The lines before the first @@ are not part of the result; the "--- a/f" and "+++ b/f" among
  // them must not be taken for a removed and an added line.
  const std::string header = "diff --git a/f b/f\nindex 1..2 100644\n--- a/f\n+++ b/f\n";
  for (const Case& c : {
           Case{header + "@@ -10,3 +20,3 @@ fn main\n a\n-b\n+c\n d\n",
                lines({hunk("@@ -10,3 +20,3 @@ fn main"), context(10, 20, "a"), removed(11, "b"), added(21, "c"),
                       context(12, 22, "d")})},
           Case{"@@ -3 +5 @@\n x\n", lines({hunk("@@ -3 +5 @@"), context(3, 5, "x")})},
           Case{"@@ -x,2 +,4 @@\n x\n", lines({hunk("@@ -x,2 +,4 @@"), context(1, 1, "x")})},
           Case{"@@ -1 +1 @@\n-a\n\\ No newline at end of file\n+a\n\n?odd\n+b\r\n",
                lines({hunk("@@ -1 +1 @@"), removed(1, "a"), git::no_newline(), added(1, "a"), added(2, "b")})},
           // A second file's header lines are not read as body lines.
           Case{"@@ -1 +1 @@\n+a\ndiff --git a/g b/g\n--- a/g\n+++ b/g\n@@ -7 +7 @@\n-z\n",
                lines({hunk("@@ -1 +1 @@"), added(1, "a"), hunk("@@ -7 +7 @@"), removed(7, "z")})},
           Case{"@@ -4294967295 +1 @@\n x\n y\n",
                lines({hunk("@@ -4294967295 +1 @@"), context(4294967295u, 1, "x"), context(0, 2, "y")})},
           Case{"@@ -1 +1 @@\n+\xFF\n", lines({hunk("@@ -1 +1 @@"), added(1, "\xEF\xBF\xBD")})},
           Case{"diff --git a/f b/f\nold mode 100644\nnew mode 100755\n",
                note("File mode changed from 100644 to 100755.")},
           Case{"diff --git a/f b/f\nold mode 100644\n", note("No content changes.")},
           Case{"diff --git a/f b/f\nold mode 100644\nnew mode 100755\nBinary files a/f and b/f differ\n",
                Diff{Diff::Binary{}}},
           Case{"diff --git a/f b/f\nGIT binary patch\n", Diff{Diff::Binary{}}},
           Case{"diff --git a/a b/b\nsimilarity index 100%\nrename from a\nrename to b\n",
                note("Renamed without content changes.")},
           Case{"", note("No content changes.")},
           Case{"diff --git a/e b/e\nnew file mode 100644\nindex 0..1\n", note("No content changes.")},
       }) {
    EXPECT_EQ(git::parse_diff(Captured{c.output, false}), c.diff) << c.output;
  }
  // The text would parse as it stands, but the flag says that output was cut off, so the answer is
  // TooLarge and not a partial diff.
  EXPECT_EQ(git::parse_diff(Captured{"@@ -1 +1 @@\n+a\n", true}), Diff{Diff::TooLarge{}});
}

TEST(GitDiffArgs, OptionsThenThePathsAfterTheSeparator) {
  // The separator makes "-n b" a path and not an option.
  EXPECT_EQ(git::diff_args({"diff", "HEAD"}, Change{"-n b", std::nullopt, ChangeKind::Modified}),
            (std::vector<std::string>{"diff", "HEAD", "--no-color", "--no-ext-diff", "--no-textconv",
                                      "--find-renames", "--", "-n b"}));
  // The new path goes before the old one. Both have to be named, or git would see only one half of
  // the rename.
  EXPECT_EQ(git::diff_args({}, Change{"new", "old", ChangeKind::Renamed}),
            (std::vector<std::string>{"--no-color", "--no-ext-diff", "--no-textconv", "--find-renames", "--",
                                      "new", "old"}));
}

TEST(GitFileDiff, ShowsAFileFromTheDiskAsAdded) {
  test::TempFolder folder;
  auto write = [&](const std::string& name, const std::string& content) {
    // Binary mode keeps the bytes as given, and the temporary stream closes at the end of the
    // statement, so the content is on the disk before diff_of reads it.
    std::ofstream(folder / name, std::ios::binary) << content;
  };
  auto diff_of = [&](const std::string& name) {
    return git::file_diff(folder.path(), Change{name, std::nullopt, ChangeKind::Untracked});
  };
  write("two", "a\nb");
  EXPECT_EQ(diff_of("two").value(), lines({hunk("@@ -0,0 +1,2 @@"), added(1, "a"), added(2, "b"), git::no_newline()}));
  write("ended", "a\r\nb\r\n");
  EXPECT_EQ(diff_of("ended").value(), lines({hunk("@@ -0,0 +1,2 @@"), added(1, "a"), added(2, "b")}));
  write("newline", "\n");
  EXPECT_EQ(diff_of("newline").value(), lines({hunk("@@ -0,0 +1,1 @@"), added(1, "")}));
  write("empty", "");
  EXPECT_EQ(diff_of("empty").value(), note("This file is empty."));
  EXPECT_EQ(diff_of("gone").value(), note("This file was deleted."));
  // Nothing named "nested" exists here: the slash at the end of the name alone gives the answer. A
  // real folder named without the slash is an error, as checked below.
  EXPECT_EQ(diff_of("nested/").value(), note("This folder is a separate repository."));
  // The link exists but its target does not, and that counts as deleted.
  fs::create_symlink(folder / "nowhere", folder / "dangling");
  EXPECT_EQ(diff_of("dangling").value(), note("This file was deleted."));
  fs::create_directories(folder / "a folder");
  EXPECT_FALSE(diff_of("a folder").has_value());

  // The limit is inclusive: a file of exactly diff_file_limit bytes is shown, one byte more is too
  // large.
  write("limit", std::string(diff_file_limit, 'x'));
  EXPECT_TRUE(std::holds_alternative<Diff::Lines>(diff_of("limit").value().form));
  write("past", std::string(diff_file_limit + 1, 'x'));
  EXPECT_EQ(diff_of("past").value(), Diff{Diff::TooLarge{}});
  // The zero byte is the 8000th here and the 8001st in the next file. Only the first 8000 bytes
  // decide whether a file is binary.
  write("nul-at-8000", std::string(7999, 'x') + '\0' + "rest");
  EXPECT_EQ(diff_of("nul-at-8000").value(), Diff{Diff::Binary{}});
  write("nul-at-8001", std::string(8000, 'x') + '\0' + "rest");
  EXPECT_TRUE(std::holds_alternative<Diff::Lines>(diff_of("nul-at-8001").value().form));
  // The name is used byte for byte to find the file, while the same invalid byte in the content is
  // shown as the replacement character.
  write("\xFF name", "\xFF\n");
  EXPECT_EQ(diff_of("\xFF name").value(), lines({hunk("@@ -0,0 +1,1 @@"), added(1, "\xEF\xBF\xBD")}));
}

TEST(GitPatch, ABudgetOfNothingRunsNothing) {
  test::TempFolder folder;
  std::vector<Change> changes = {Change{"gone", std::nullopt, ChangeKind::Modified}};
  // With a HEAD a modified file would need git; none starts at a budget of 0.
  EXPECT_EQ(git::patch(folder / "no such folder", changes, true, 0).value(), "");
}

}  // namespace
}  // namespace engine::git
