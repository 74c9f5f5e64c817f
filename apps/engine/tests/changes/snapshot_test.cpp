// Snapshots of generated project trees: what is recorded, skipped, bounded
// and reported as ignored.
#include "engine/changes/snapshot.h"

#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/temp_folder.h"

namespace engine::changes {
namespace {

namespace fs = std::filesystem;

using base::test::write_file;

// A name that starts with a dot is still recorded. Files below node_modules, .git and target are
// skipped at each depth tried here, so six written files leave three entries.
TEST(SnapshotTest, RecordsTextsAndSkipsFixedNames) {
  test::TempFolder temp;
  write_file(temp / "a.txt", "hello\n");
  write_file(temp / ".hidden", "secret\n");
  write_file(temp / "sub/b.txt", "b\n");
  write_file(temp / "node_modules/x.js", "x\n");
  write_file(temp / "sub/.git/config", "c\n");
  write_file(temp / "deep/er/target/out.o", "o\n");
  const Snapshot snapshot = Snapshot::capture(temp.path());
  EXPECT_TRUE(snapshot.complete);
  EXPECT_FALSE(snapshot.notice.has_value());
  // The root is stored in canonical form, so it is compared with the canonical temp path, which
  // differs from the plain one when the temp folder is reached through a link.
  EXPECT_EQ(snapshot.root, fs::canonical(temp.path()));
  std::vector<fs::path> keys;
  for (const auto& [path, state] : snapshot.files) keys.push_back(path);
  // Vectors compare element by element, so this also pins the order in which the files are
  // iterated, not only which ones are present.
  EXPECT_EQ(keys, (std::vector<fs::path>{".hidden", "a.txt", "sub/b.txt"}));
  const State& a = snapshot.files.at("a.txt");
  EXPECT_EQ(a.text, "hello\n");
  EXPECT_EQ(a.size, 6u);
  // The mode carries the file type bits as well as the permissions. The mask drops the
  // permissions, which depend on the umask.
  EXPECT_EQ(a.mode & S_IFMT, static_cast<std::uint32_t>(S_IFREG));
  EXPECT_TRUE(a.modified.has_value());
  // Files below skipped folders do not count as omitted. That counter is for listed files whose
  // text was left out.
  EXPECT_EQ(snapshot.omitted, 0u);
}

// One file content and whether its text should be stored. The file itself is listed in either
// case.
struct TextCase {
  std::string content;
  bool kept;
  const char* why;
};

// The limit is 262144 bytes (256 * 1024) and is inclusive. A file whose text is refused keeps its
// entry without text, adds one to omitted and leaves the snapshot complete.
TEST(SnapshotTest, KeepsOnlySmallUtf8Text) {
  // The zero byte case passes its length of 3, because a string built from the bare literal would
  // end at the zero byte and hold only "a".
  const TextCase cases[] = {
      {std::string(262144, 'a'), true, "exactly the size limit"},
      {std::string(262145, 'a'), false, "one byte over the size limit"},
      {std::string("a\0b", 3), false, "a zero byte"},
      {"\xFF\xFE", false, "invalid UTF-8"},
      {"", true, "an empty file"},
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text.why);
    test::TempFolder temp;
    write_file(temp / "f", text.content);
    const Snapshot snapshot = Snapshot::capture(temp.path());
    // This has to stop the test on failure, since at("f") below throws when the entry is missing.
    ASSERT_EQ(snapshot.files.size(), 1u);
    EXPECT_EQ(snapshot.files.at("f").text.has_value(), text.kept);
    EXPECT_EQ(snapshot.omitted, text.kept ? 0u : 1u);
    EXPECT_TRUE(snapshot.complete);
  }
}

// One link leads to a folder inside the project and one to a file outside it. Both are listed by
// their own name, and neither adds a file entry.
TEST(SnapshotTest, LinksAreListedNotFollowed) {
  test::TempFolder temp;
  test::TempFolder outside;
  write_file(temp / "real/file.txt", "r\n");
  write_file(outside / "secret.txt", "s\n");
  fs::create_directory_symlink(temp / "real", temp / "to_real");
  fs::create_symlink(outside / "secret.txt", temp / "to_secret");
  const Snapshot snapshot = Snapshot::capture(temp.path());
  EXPECT_EQ(snapshot.links, (std::set<fs::path>{"to_real", "to_secret"}));
  // Only real/file.txt counts. Following to_real would list the same file a second time, and
  // following to_secret would pull in text from outside the project.
  EXPECT_EQ(snapshot.files.size(), 1u);
  EXPECT_TRUE(snapshot.ignored("to_real"));
  // A path below a link is ignored as well, although the same file is recorded under
  // real/file.txt.
  EXPECT_TRUE(snapshot.ignored("to_real/file.txt"));
  EXPECT_TRUE(snapshot.ignored("to_secret"));
  EXPECT_FALSE(snapshot.ignored("real/file.txt"));
}

// The root .gitignore drops every .log file, then two exceptions take some back: .ignore for
// wanted.log, and sub/.gitignore for keep.log. sub/drop.log matches no exception, so the root rule
// still holds for it.
TEST(SnapshotTest, IgnoreRulesOfEveryLevel) {
  test::TempFolder temp;
  write_file(temp / ".gitignore", "*.log\nbuild/\n");
  write_file(temp / "sub/.gitignore", "!keep.log\n");
  write_file(temp / ".ignore", "!wanted.log\n");
  write_file(temp / "a.log", "a\n");
  write_file(temp / "wanted.log", "w\n");
  write_file(temp / "sub/keep.log", "k\n");
  write_file(temp / "sub/drop.log", "d\n");
  write_file(temp / "build/out.txt", "o\n");
  const Snapshot snapshot = Snapshot::capture(temp.path());
  EXPECT_TRUE(snapshot.complete);
  EXPECT_FALSE(snapshot.files.contains("a.log"));
  EXPECT_TRUE(snapshot.files.contains("wanted.log"));
  EXPECT_TRUE(snapshot.files.contains("sub/keep.log"));
  EXPECT_FALSE(snapshot.files.contains("sub/drop.log"));
  EXPECT_FALSE(snapshot.files.contains("build/out.txt"));
  EXPECT_TRUE(snapshot.ignored("a.log"));
  EXPECT_TRUE(snapshot.ignored("build/out.txt"));
  // Nothing exists at this path. The answer comes from the rule for build/, which covers
  // everything below it, so files created after the snapshot can be judged too.
  EXPECT_TRUE(snapshot.ignored("build/new/deeper.txt"));
  EXPECT_FALSE(snapshot.ignored("sub/keep.log"));
  EXPECT_FALSE(snapshot.ignored("wanted.log"));
  EXPECT_FALSE(snapshot.ignored("plain.txt"));
  // Walked folders: the root and "sub" (the ignored "build" is not entered).
  EXPECT_EQ(snapshot.ignores.size(), 2u);
}

// Reaching the limit is not enough to make a snapshot incomplete. Three files under a limit of
// three are complete, while a fourth ends the walk with three entries and a notice.
TEST(SnapshotTest, FileLimitStopsTheWalk) {
  for (int files : {3, 4}) {
    SCOPED_TRACE(files);
    test::TempFolder temp;
    for (int i = 0; i < files; ++i) write_file(temp / ("f" + std::to_string(i)), "x\n");
    const Snapshot snapshot = Snapshot::capture(temp.path(), SnapshotLimits{.max_files = 3});
    EXPECT_EQ(snapshot.files.size(), 3u);
    EXPECT_EQ(snapshot.complete, files == 3);
    EXPECT_EQ(snapshot.notice.has_value(), files != 3);
    if (snapshot.notice) {
      EXPECT_EQ(*snapshot.notice, "Snapshot reached its file or time limit.");
    }
  }
}

TEST(SnapshotTest, ExpiredTimeBudgetStopsTheWalk) {
  test::TempFolder temp;
  write_file(temp / "f", "x\n");
  // A negative budget has run out before the walk begins, so the result does not depend on how
  // fast the machine is.
  const Snapshot snapshot = Snapshot::capture(temp.path(), SnapshotLimits{.time_budget = std::chrono::nanoseconds(-1)});
  EXPECT_FALSE(snapshot.complete);
  EXPECT_TRUE(snapshot.files.empty());
}

// A root that is a regular file and a root that does not exist give the same result: an empty,
// incomplete snapshot with a notice, and no exception.
TEST(SnapshotTest, UnreadableProject) {
  test::TempFolder temp;
  write_file(temp / "file", "x\n");
  for (const fs::path& path : {temp / "file", temp / "missing"}) {
    const Snapshot snapshot = Snapshot::capture(path);
    EXPECT_FALSE(snapshot.complete);
    EXPECT_EQ(snapshot.notice, "The project could not be read.");
    // A missing path has no canonical form, so the root is expected exactly as it was passed in.
    EXPECT_EQ(snapshot.root, path);
    EXPECT_TRUE(snapshot.files.empty());
  }
}

// Keyed by the name's own bytes: two names that would read the same once
// their invalid bytes are replaced keep an entry each.
TEST(SnapshotTest, NonUtf8NamesAreKeyedByTheirOwnBytes) {
  test::TempFolder temp;
  // A hex escape takes in every hex digit that follows it. The name goes on with "n", which is not
  // one, so the escape ends after FF.
  write_file(temp / "bad\xFFname.txt", "ff\n");
  write_file(temp / "bad\xFEname.txt", "fe\n");
  const Snapshot snapshot = Snapshot::capture(temp.path());
  EXPECT_TRUE(snapshot.complete);
  std::vector<std::pair<std::string, std::optional<std::string>>> files;
  for (const auto& [key, state] : snapshot.files)
    files.emplace_back(key.native(), state.text ? std::optional<std::string>(state.text->str()) : std::nullopt);
  using File = std::pair<std::string, std::optional<std::string>>;
  // The FE name comes first although it was written second, because the keys sort by their bytes.
  EXPECT_EQ(files, (std::vector<File>{{"bad\xFEname.txt", "fe\n"}, {"bad\xFFname.txt", "ff\n"}}));
}

}  // namespace
}  // namespace engine::changes
