// Change sets of real project trees changed between two snapshots: kinds,
// diffs, limits, undo flags and the notice sentences.
#include "engine/changes/change_set.h"

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json/writer.h"
#include "engine/base_names.h"
#include "engine/changes/undo.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace engine::changes {
namespace {

namespace fs = std::filesystem;

// Runs whole turns on temporary folders: one snapshot is taken, a callback edits the tree, and
// finish_snapshot takes the second one and returns the compared change set. The tests check kinds,
// texts, modes, patches, counts and undo flags of the listed files, and the notice, which joins
// fixed sentences with single spaces. Two tests capture or build the first snapshot themselves to
// reach a missing folder and a mix of notice sentences. The sentences below are compared word for
// word, so a new wording in the engine has to be repeated here.
constexpr std::string_view observed =
    "Changes observed during this turn. Other edits made during the turn may be included. Ignored files, "
    "links, build output, and app state are excluded.";
// Stands in the patch of a file whose contents are not included. The tests also use it as the sign
// that before and after must be absent and undo refused.
constexpr std::string_view unavailable =
    "Text diff and undo unavailable: binary, unreadable, over 256 KiB, or snapshot storage limit.";
// Also takes the place of a patch, but here the texts are known and included, so undo can still be
// offered, as for a new empty file.
constexpr std::string_view no_lines = "File existence or permissions changed; no text lines changed.";
constexpr std::string_view metadata = "Some files have metadata only; their contents were not captured.";
constexpr std::string_view incomplete = "The scan was incomplete; this list may omit changes.";
constexpr std::string_view overlap = "Another conversation overlapped in this folder. Undo is unavailable for this turn.";

using base::test::write_file;

// Splits a patch for counting. Unlike the engine's split_lines it drops the line breaks, and a
// final break leaves an empty last entry: "a\n" gives "a" and "", so the sizes checked below also
// show that a patch has no break at its end.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // start may equal the size after a final break; find then returns npos and the empty rest is
  // added before the loop ends. With `<` that last entry would be lost.
  while (start <= text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string numbered_lines(int count, std::string_view prefix) {
  std::string text;
  for (int i = 0; i < count; ++i) text += std::string(prefix) + std::to_string(i) + "\n";
  return text;
}

// Snapshots `root`, applies `change` to it and compares.
ChangeSet turn(const fs::path& root, const std::function<void(const fs::path&)>& change, bool overlapping = false,
               const SnapshotLimits& after_limits = {}, const ChangeSetLimits& limits = {}) {
  // The first walk uses the default limits; after_limits reach only the second one. A test can so
  // cut the walk after the turn short while the one before it is complete.
  Snapshot before = Snapshot::capture(root);
  change(root);
  return finish_snapshot(std::move(before), overlapping, after_limits, limits);
}

// One file's change and the record expected for it. has_before and has_after say on which side the
// file exists, which decides the modes in each case but the texts only where contents are
// included.
struct KindCase {
  std::vector<std::pair<std::string, std::string>> initial;
  std::function<void(const fs::path&)> change;
  ChangeKind kind;
  bool has_before;
  bool has_after;
  std::string patch_start;  // The first lines of the patch, or the whole fixed sentence.
  std::uint64_t additions;
  std::uint64_t deletions;
  bool undoable;
  const char* why;
};

TEST(CompareSnapshotsTest, OneChangedFile) {
  const KindCase cases[] = {
      {{{"a.txt", "one\ntwo\nthree\n"}},
       [](const fs::path& root) { write_file(root / "a.txt", "one\n2\nthree\nfour\n"); },
       ChangeKind::Modified, true, true,
       "--- a.txt\n+++ a.txt\n@@ -1,3 +1,4 @@\n one\n-two\n+2\n three\n+four", 2, 1, true,
       "a modified text file"},
      {{},
       [](const fs::path& root) { write_file(root / "new.txt", "hello\n"); },
       ChangeKind::Added, false, true, "--- /dev/null\n+++ new.txt\n@@ -0,0 +1 @@\n+hello", 1, 0, true,
       "an added text file"},
      {{{"old.txt", "bye\n"}},
       [](const fs::path& root) { fs::remove(root / "old.txt"); },
       ChangeKind::Deleted, true, false, "--- old.txt\n+++ /dev/null\n@@ -1 +0,0 @@\n-bye", 0, 1, true,
       "a deleted text file"},
      {{{"run.sh", "echo\n"}},
       [](const fs::path& root) {
         // Adding the bits leaves the others and the text alone, so both texts are present and
         // equal, no line is counted, and the change is listed for its mode. Undo is not offered
         // for it.
         fs::permissions(root / "run.sh", fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                         fs::perm_options::add);
       },
       ChangeKind::Modified, true, true, std::string(no_lines), 0, 0, false, "only the permission bits changed"},
      {{},
       [](const fs::path& root) { write_file(root / "empty", ""); },
       ChangeKind::Added, false, true, std::string(no_lines), 0, 0, true, "a new empty file"},
      {{{"gone", ""}},
       [](const fs::path& root) { fs::remove(root / "gone"); },
       ChangeKind::Deleted, true, false, std::string(no_lines), 0, 0, true, "a deleted empty file"},
      {{{"a.txt", "x\n"}},
       [](const fs::path& root) { write_file(root / "a.txt", "x\r\n"); },
       ChangeKind::Modified, true, true, "--- a.txt\n+++ a.txt\n@@ -1 +1 @@\n-x\n+x", 1, 1, true,
       "line endings are part of a line"},
      {{{"a.txt", "x"}},
       [](const fs::path& root) { write_file(root / "a.txt", "y"); },
       ChangeKind::Modified, true, true,
       "--- a.txt\n+++ a.txt\n@@ -1 +1 @@\n-x\n\\ No newline at end of file\n+y\n\\ No newline at end of file", 1,
       1, true, "no line break at the end"},
      {{{"bin", std::string("a\0b", 3)}},
       [](const fs::path& root) { write_file(root / "bin", std::string("a\0c", 3)); },
       ChangeKind::Modified, true, true, std::string(unavailable), 0, 0, false, "a changed binary file"},
      {{{"big", std::string(300000, 'a')}},
       [](const fs::path& root) { write_file(root / "big", std::string(300001, 'a')); },
       ChangeKind::Modified, true, true, std::string(unavailable), 0, 0, false, "a file over the text limit"},
      {{{"t", "text\n"}},
       [](const fs::path& root) { write_file(root / "t", std::string("\xFF\0", 2)); },
       ChangeKind::Modified, true, true, std::string(unavailable), 0, 0, false, "text turned binary"},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.why);
    test::TempFolder temp;
    for (const auto& [path, text] : c.initial) write_file(temp / path, text);
    const ChangeSet set = turn(temp.path(), c.change);
    ASSERT_EQ(set.files.size(), 1u);
    const FileChange& change = set.files[0];
    EXPECT_EQ(change.kind, c.kind);
    EXPECT_EQ(change.before_mode.has_value(), c.has_before);
    EXPECT_EQ(change.after_mode.has_value(), c.has_after);
    // The whole sentence is compared, so this is false for just the binary and oversized cases.
    // The permission and empty file cases count as included, although they have no diff either.
    const bool included = c.patch_start != unavailable;
    // An empty file has a text, the empty string, so has_value() is true for it; an absent text
    // means a missing file or contents that were not included.
    EXPECT_EQ(change.before.has_value(), included && c.has_before);
    EXPECT_EQ(change.after.has_value(), included && c.has_after);
    // Only the start is compared, so an expected patch may stop early: in the line ending case it
    // ends at "+x", before the carriage return. A patch shorter than expected gives a shorter
    // substr and fails the check.
    EXPECT_EQ(change.patch.substr(0, c.patch_start.size()), c.patch_start);
    EXPECT_EQ(change.additions, c.additions);
    EXPECT_EQ(change.deletions, c.deletions);
    EXPECT_EQ(change.undoable, c.undoable);
    EXPECT_FALSE(change.undone);
    EXPECT_FALSE(set.overlapping);
    EXPECT_TRUE(set.notice.starts_with(observed));
    // The metadata sentence belongs to the notice exactly when a file's contents were not
    // captured; a file without changed lines must not bring it in.
    EXPECT_EQ(set.notice.contains(metadata), !included);
  }
}

TEST(CompareSnapshotsTest, ModesAndTextsOfAModifiedFile) {
  test::TempFolder temp;
  write_file(temp / "a.txt", "before\n");
  // Sets the mode outright, as the mode of a new file depends on the umask of the process running
  // the test.
  fs::permissions(temp / "a.txt", fs::perms(0644));
  const ChangeSet set = turn(temp.path(), [](const fs::path& root) { write_file(root / "a.txt", "after\n"); });
  ASSERT_EQ(set.files.size(), 1u);
  // The mode holds the file type as well as the permissions: 0100000 for a regular file is 32768,
  // 0644 is 420, and together they make 33188.
  EXPECT_EQ(set.files[0].before_mode, 33188u);
  EXPECT_EQ(set.files[0].after_mode, 33188u);
  EXPECT_EQ(set.files[0].before, "before\n");
  EXPECT_EQ(set.files[0].after, "after\n");
  EXPECT_EQ(set.notice, observed);
}

// setup runs before the first snapshot and change between the two, so a file made by setup is
// known to the comparison and one made by change is new to it.
struct UnlistedCase {
  std::function<void(const fs::path&)> setup;
  std::function<void(const fs::path&)> change;
  std::vector<fs::path> listed;  // What the change does list, the rest being passed over.
  const char* why;
};

TEST(CompareSnapshotsTest, WhatIsNotListed) {
  const UnlistedCase cases[] = {
      {[](const fs::path& root) { write_file(root / "a.txt", "same\n"); },
       [](const fs::path& root) {
         // The size and text stay the same while the time moves back five hours. As both snapshots
         // hold the text, the texts decide and the file is not listed.
         fs::last_write_time(root / "a.txt", fs::last_write_time(root / "a.txt") - std::chrono::hours(5));
       },
       {}, "a text file whose time stamp alone changed"},
      {[](const fs::path& root) { write_file(root / "a.txt", "same\n"); },
       [](const fs::path& root) { write_file(root / "a.txt", "same\n"); }, {}, "a text file rewritten unchanged"},
      {[](const fs::path& root) { write_file(root / "build/out.txt", "o\n"); },
       [](const fs::path& root) { write_file(root / ".gitignore", "build/\n"); },
       {".gitignore"}, "a folder the turn ignored vanishes from the after walk"},
      {[](const fs::path&) {},
       [](const fs::path& root) {
         write_file(root / ".gitignore", "*.log\n");
         write_file(root / "x.log", "l\n");
         fs::remove(root / ".gitignore");
       },
       {"x.log"}, "a rule that came and went ignores nothing"},
      {[](const fs::path& root) { write_file(root / "node_modules/m.js", "m\n"); },
       [](const fs::path& root) { write_file(root / "node_modules/m.js", "n\n"); }, {}, "a change in node_modules"},
      {[](const fs::path& root) { write_file(root / "real.txt", "r\n"); },
       [](const fs::path& root) { fs::create_symlink(root / "real.txt", root / "link.txt"); }, {}, "a new link"},
  };
  for (const UnlistedCase& c : cases) {
    SCOPED_TRACE(c.why);
    test::TempFolder temp;
    c.setup(temp.path());
    const ChangeSet set = turn(temp.path(), c.change);
    std::vector<fs::path> listed;
    for (const FileChange& change : set.files) listed.push_back(change.path);
    // An exact match, so that it also fails on extra entries: build/out.txt is missing from the
    // second walk once build/ is ignored, and must not appear as deleted next to .gitignore.
    EXPECT_EQ(listed, c.listed);
    // What is passed over leaves no trace in the notice either: ignored files, links and
    // node_modules make the scan neither incomplete nor short of contents.
    EXPECT_EQ(set.notice, observed);
  }
}

// The counterpart of the touched text file above: no text is kept for a binary file, so there is
// nothing to compare and a new time alone has to count as a change, even though the bytes are the
// same.
TEST(CompareSnapshotsTest, ChangedBinaryWithoutTextIsSeenByItsTimeStamp) {
  const std::string bytes("\0\1", 2);
  test::TempFolder temp;
  write_file(temp / "b.bin", bytes);
  const ChangeSet set = turn(temp.path(), [](const fs::path& root) {
    fs::last_write_time(root / "b.bin", fs::last_write_time(root / "b.bin") - std::chrono::hours(5));
  });
  ASSERT_EQ(set.files.size(), 1u);
  EXPECT_EQ(set.files[0].patch, unavailable);
  EXPECT_FALSE(set.files[0].undoable);
}

TEST(CompareSnapshotsTest, UnchangedFileWithoutTextStillAddsTheMetadataSentence) {
  test::TempFolder temp;
  write_file(temp / "b.bin", std::string("\0\1", 2));
  write_file(temp / "a.txt", "a\n");
  const ChangeSet set = turn(temp.path(), [](const fs::path& root) { write_file(root / "a.txt", "b\n"); });
  ASSERT_EQ(set.files.size(), 1u);
  EXPECT_TRUE(set.files[0].undoable);
  // The sentence speaks of the snapshots and not of the list: b.bin did not change and is not
  // listed, yet its contents were not captured.
  EXPECT_EQ(set.notice, std::string(observed) + " " + std::string(metadata));
}

TEST(CompareSnapshotsTest, ListIsCutAtTheFileLimitInPathOrder) {
  test::TempFolder temp;
  const ChangeSet set = turn(temp.path(), [](const fs::path& root) {
    // Starting at 1000 keeps the names equally long, so path order is number order: f1000 to f1199
    // are shown and f1200 is the one cut off. Names from f0 up would sort f10 before f2.
    for (int i = 0; i < 201; ++i) write_file(root / ("f" + std::to_string(1000 + i)), "x\n");
  });
  ASSERT_EQ(set.files.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(set.files[i].path, fs::path("f" + std::to_string(1000 + i)));
  EXPECT_EQ(set.notice, std::string(observed) + " Showing the first 200 changed files.");
}

// Capital letters come before small ones because bytes are compared, so "B" leads. Sorting the
// paths as plain strings would put "a-b" ahead of "a/b".
TEST(CompareSnapshotsTest, PathOrderIsComponentByComponent) {
  test::TempFolder temp;
  const ChangeSet set = turn(temp.path(), [](const fs::path& root) {
    write_file(root / "a-b", "1\n");
    write_file(root / "a/b", "2\n");
    write_file(root / "a/c/d", "3\n");
    write_file(root / "B", "4\n");
  });
  std::vector<fs::path> paths;
  for (const FileChange& change : set.files) paths.push_back(change.path);
  // "a" sorts before "a-b" as a component, though '-' sorts before '/'.
  EXPECT_EQ(paths, (std::vector<fs::path>{"B", "a/b", "a/c/d", "a-b"}));
}

TEST(CompareSnapshotsTest, LongDiffsAndLinesAreCutForDisplayButCountedWhole) {
  test::TempFolder temp;
  const ChangeSet set = turn(temp.path(), [](const fs::path& root) {
    write_file(root / "long.txt", numbered_lines(600, "line "));
    write_file(root / "wide.txt", std::string(3000, 'w') + "\n");
  });
  ASSERT_EQ(set.files.size(), 2u);
  const FileChange& long_file = set.files[0];
  // The count is taken from the full diff, although just 497 of the 600 added lines are shown.
  EXPECT_EQ(long_file.additions, 600u);
  const std::vector<std::string> lines = lines_of(long_file.patch);
  // 500 lines of diff and the closing remark. The two file lines and the hunk header use up three
  // of the 500, so index 499 holds the added line with number 499 - 3 = 496.
  ASSERT_EQ(lines.size(), 501u);
  EXPECT_EQ(lines[0], "--- /dev/null");
  EXPECT_EQ(lines[499], "+line 496");
  EXPECT_EQ(lines[500], "… Diff preview limited to 500 lines.");
  const std::vector<std::string> wide = lines_of(set.files[1].patch);
  // Two file lines, the hunk header and one added line, with no break after it.
  ASSERT_EQ(wide.size(), 4u);
  // The leading sign counts towards the clipped width: "+" and 1999 letters make 2000 characters,
  // and the remark is added after them.
  EXPECT_EQ(wide[3], "+" + std::string(1999, 'w') + "… [line clipped]");
}

TEST(CompareSnapshotsTest, TextBudgetIncludesInPathOrderAndSkipsWhatDoesNotFit) {
  test::TempFolder temp;
  ChangeSetLimits limits;
  // Running total in path order: a takes 10 and b makes it 20; c would make it 30 and is left out
  // without using any budget; d brings it to exactly 25, which still fits; e would make it 26.
  limits.max_text_bytes = 25;
  const ChangeSet set = turn(
      temp.path(),
      [](const fs::path& root) {
        write_file(root / "a", std::string(10, 'a'));
        write_file(root / "b", std::string(10, 'b'));
        write_file(root / "c", std::string(10, 'c'));
        write_file(root / "d", std::string(5, 'd'));
        write_file(root / "e", "e");
      },
      false, {}, limits);
  ASSERT_EQ(set.files.size(), 5u);
  const bool expected[] = {true, true, false, true, false};
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(set.files[i].path.native());
    EXPECT_EQ(set.files[i].after.has_value(), expected[i]);
    EXPECT_EQ(set.files[i].undoable, expected[i]);
    // A file beyond the budget stays in the list, but like a binary file it has the fixed sentence
    // for a patch and cannot be undone.
    EXPECT_EQ(set.files[i].patch == unavailable, !expected[i]);
  }
}

TEST(CompareSnapshotsTest, DefaultBudgetOfFourMebibytes) {
  test::TempFolder temp;
  const ChangeSet set = turn(temp.path(), [](const fs::path& root) {
    // Each file is below the 262144 bytes of 256 KiB, so the total is what matters here. Sixteen
    // of them take 4000000 of the 4194304 bytes and the seventeenth would make 4250000, while the
    // two bytes of "small" still fit after it.
    for (int i = 0; i < 17; ++i) write_file(root / ("big" + std::to_string(10 + i)), std::string(250000, 'x'));
    write_file(root / "small", "s\n");
  });
  ASSERT_EQ(set.files.size(), 18u);
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(set.files[i].after.has_value()) << i;
  EXPECT_FALSE(set.files[16].after.has_value());
  EXPECT_EQ(set.files[16].patch, unavailable);
  EXPECT_TRUE(set.files[17].after.has_value());
}

// The change is still listed when another conversation overlapped; it is the undo flag that is
// withdrawn, for a file that could otherwise be undone.
TEST(CompareSnapshotsTest, OverlappingTurnOffersNoUndo) {
  test::TempFolder temp;
  const ChangeSet set = turn(temp.path(), [](const fs::path& root) { write_file(root / "a", "a\n"); }, true);
  ASSERT_EQ(set.files.size(), 1u);
  EXPECT_FALSE(set.files[0].undoable);
  EXPECT_TRUE(set.overlapping);
  EXPECT_EQ(set.notice, std::string(observed) + " " + std::string(overlap));
}

TEST(CompareSnapshotsTest, IncompleteAfterWalkListsNoDeletionsAndNoUndo) {
  test::TempFolder temp;
  for (int i = 0; i < 5; ++i) write_file(temp / ("f" + std::to_string(i)), "x\n");
  SnapshotLimits small;
  // Applies to the second walk alone: the first holds f0 to f4, the second stops after f0, f1 and
  // f2. f3 and f4 still exist, so listing them as deleted because the walk did not reach them
  // would be wrong.
  small.max_files = 3;
  const ChangeSet set = turn(
      temp.path(),
      [](const fs::path& root) {
        for (int i = 0; i < 5; ++i) write_file(root / ("f" + std::to_string(i)), "y\n");
      },
      false, small);
  EXPECT_EQ(set.files.size(), 3u);
  for (const FileChange& change : set.files) {
    EXPECT_EQ(change.kind, ChangeKind::Modified);
    EXPECT_FALSE(change.undoable);
  }
  EXPECT_EQ(set.notice, std::string(observed) + " " + std::string(incomplete) +
                            " Snapshot reached its file or time limit.");
}

TEST(CompareSnapshotsTest, UnreadableProjectSaysSo) {
  test::TempFolder temp;
  // Capturing a folder that does not exist still returns a snapshot. The failure shows in the
  // notice, so a turn in such a folder ends with an empty list and an explanation.
  Snapshot before = Snapshot::capture(temp / "missing");
  const ChangeSet set = finish_snapshot(std::move(before), false);
  EXPECT_TRUE(set.files.empty());
  EXPECT_EQ(set.notice, std::string(observed) + " " + std::string(incomplete) + " The project could not be read.");
}

// Builds both snapshots by hand so that several sentences are due at once. Each snapshot also has
// a notice of its own, and the expected text ends with the one from before the turn while the
// other does not appear.
TEST(CompareSnapshotsTest, NoticeSentencesKeepTheirOrder) {
  Snapshot before;
  before.complete = false;
  before.omitted = 1;
  before.notice = "Snapshot reached its file or time limit.";
  Snapshot after;
  after.notice = "The project could not be read.";
  after.files["a"] = State{.text = "a\n", .modified = std::nullopt, .size = 2, .mode = 0100644};
  ChangeSetLimits limits;
  // With no room for any file, a listed change would be cut off. No "Showing the first" sentence
  // is expected, so the added file has to be dropped before the limit is applied.
  limits.max_files = 0;
  const ChangeSet set = compare_snapshots(before, after, true, limits);
  EXPECT_TRUE(set.files.empty());
  // The added file is passed over: the before walk was incomplete.
  EXPECT_EQ(set.notice, std::string(observed) + " " + std::string(incomplete) + " " + std::string(metadata) + " " +
                            std::string(overlap) + " Snapshot reached its file or time limit.");
}

TEST(CompareSnapshotsTest, NameThatIsNotUtf8IsReportedLossily) {
  test::TempFolder temp;
  const ChangeSet set = turn(temp.path(), [](const fs::path& root) {
    write_file(root / "ok.txt", "fine\n");
    write_file(root / std::string("bad\xFFname"), "odd\n");
  });
  ASSERT_EQ(set.files.size(), 2u);
  const FileChange* odd = nullptr;
  // Looks for the file by what it is not, so the test does not depend on where the odd name sorts.
  // The pointer leads into set.files and is good while the set is left unchanged.
  for (const FileChange& change : set.files)
    if (change.path != fs::path("ok.txt"))
      odd = &change;
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(odd->path, fs::path("bad\xEF\xBF\xBDname"));
  // The patch carries the name in its header, so the replacement is needed there too; an invalid
  // byte left in the patch would also reach the writer.
  EXPECT_TRUE(odd->patch.contains("+++ bad\xEF\xBF\xBDname\n"));
  EXPECT_TRUE(json::valid_utf8(odd->path.native()));
  EXPECT_TRUE(json::encode(set)) << "one odd name never stops the report of the turn";
}

// Two names that differ only in bytes that are not UTF-8 read the same once
// replaced, yet they are two files: a turn shows what it did to each, and
// nothing for the one it left alone.
TEST(CompareSnapshotsTest, NamesThatDifferOnlyInInvalidBytesAreTwoFiles) {
  const std::string ff = "bad\xFFname";
  const std::string fe = "bad\xFEname";
  const fs::path shown("bad\xEF\xBF\xBDname");
  struct Case {
    std::function<void(const fs::path&)> change;
    std::vector<ChangeKind> kinds;
    std::optional<std::string> before;  // of the one change
    std::optional<std::string> after;
    const char* why;
  };
  // Both names turn into the same shown name, so a comparison keyed by that name would merge the
  // two files and lose one. The texts "ff\n" and "fe\n" tell which of them a change belongs to.
  const Case cases[] = {
      {[](const fs::path&) {}, {}, std::nullopt, std::nullopt, "untouched: no change"},
      {[&](const fs::path& root) { write_file(root / fe, "fe changed\n"); }, {ChangeKind::Modified}, "fe\n",
       "fe changed\n", "one modified"},
      {[&](const fs::path& root) { fs::remove(root / ff); }, {ChangeKind::Deleted}, "ff\n", std::nullopt,
       "one deleted, the other kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    test::TempFolder temp;
    write_file(temp / ff, "ff\n");
    write_file(temp / fe, "fe\n");
    const ChangeSet set = turn(temp.path(), c.change);
    std::vector<ChangeKind> kinds;
    for (const FileChange& change : set.files)
      kinds.push_back(change.kind);
    EXPECT_EQ(kinds, c.kinds);
    // The untouched case has no entry to look at, and reading files[0] there would be out of
    // range. A wrong number of changes has already been reported by the check of the kinds.
    if (set.files.size() != 1)
      continue;
    EXPECT_EQ(set.files[0].path, shown);
    EXPECT_EQ(set.files[0].before, c.before);
    EXPECT_EQ(set.files[0].after, c.after);
    // The replaced name is not the file's: undoing by it would put the
    // text back into a file of that name, or refuse for the wrong reason.
    EXPECT_FALSE(set.files[0].undoable);
    EXPECT_EQ(undo(temp.path(), set.files[0]).error().message, "Undo is unavailable for this change.");
    // Shows that the refusal came before anything was written: no file with the replaced name has
    // appeared in the folder.
    EXPECT_FALSE(fs::exists(temp.path() / shown));
  }
}

TEST(CompareSnapshotsTest, WrittenFormOfAnAddedFile) {
  test::TempFolder temp;
  const ChangeSet set = turn(temp.path(), [](const fs::path& root) {
    write_file(root / "n.txt", "n\n");
    // Makes the mode, and with it the number 33188 in the expected text, independent of the umask.
    fs::permissions(root / "n.txt", fs::perms(0644));
  });
  auto written = json::encode(set);
  ASSERT_TRUE(written);
  // Fixes the written form to the byte: the order of the members, null for an absent text or mode,
  // and escaped breaks. In these raw strings \n is a backslash and an n, as it stands in the JSON.
  EXPECT_EQ(*written, std::string(R"({"files":[{"path":"n.txt","kind":"added","before":null,"after":"n\n",)") +
                          R"("before_mode":null,"after_mode":33188,"patch":"--- /dev/null\n+++ n.txt\n@@ -0,0 +1 @@\n+n",)" +
                          R"("additions":1,"deletions":0,"undoable":true,"undone":false}],"notice":")" +
                          std::string(observed) + R"(","overlapping":false})");
}

}  // namespace
}  // namespace engine::changes
