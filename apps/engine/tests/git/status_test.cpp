// The status parser on porcelain bytes, the status reading's refusals through
// the fake git, and the repositories of a folder.
#include "engine/git/status.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/environment.h"
#include "support/temp_folder.h"

#include "engine/base_names.h"
#include "engine/git/run.h"

namespace engine::git {
namespace {

namespace fs = std::filesystem;
using Kind = ChangeKind;

// Porcelain records joined with the NUL that ends each one.
std::string status_test_records(std::initializer_list<std::string_view> records) {
  // Every record gets its NUL, the last one included. Input that stops without one has to be
  // written as a plain string, as the rename at the very end does below.
  std::string joined;
  for (std::string_view record : records) {
    joined.append(record);
    joined.push_back('\0');
  }
  return joined;
}

// Leaving out old_path gives nullopt, which is not the same as the empty former path expected for
// a rename that is cut off.
Change change(std::string path, Kind kind, std::optional<std::string> old_path = std::nullopt) {
  return Change{.path = std::move(path), .old_path = std::move(old_path), .kind = kind};
}

TEST(GitParseStatus, ReadsTheHeaders) {
  struct Case {
    std::string output;
    std::optional<std::string> oid;
    std::optional<std::string> branch;
    std::optional<std::string> upstream;
    std::uint32_t ahead;
    std::uint32_t behind;
  };
  // The two counts are read independently: "+x -2" gives 0 and 2. 4294967296 is one more than 32
  // bits can hold and becomes 0, while 4294967295 still fits. "++7" is read as 7 but "--1" as 0,
  // and a double space between the counts does no harm. When a header repeats, the last one wins,
  // so a final "# branch.head" without a value leaves an empty branch name, not nullopt.
  for (const Case& c : {
           Case{status_test_records({"# branch.oid abc", "# branch.head main", "# branch.upstream origin/main",
                                     "# branch.ab +3 -1"}),
                "abc", "main", "origin/main", 3, 1},
           Case{status_test_records({"# branch.oid (initial)", "# branch.head main"}), std::nullopt, "main",
                std::nullopt, 0, 0},
           Case{status_test_records({"# branch.oid abc", "# branch.head (detached)"}), "abc", std::nullopt,
                std::nullopt, 0, 0},
           Case{status_test_records({"# branch.ab +x -2"}), std::nullopt, std::nullopt, std::nullopt, 0, 2},
           Case{status_test_records({"# branch.ab +4294967296 --1"}), std::nullopt, std::nullopt, std::nullopt, 0,
                0},
           Case{status_test_records({"# branch.ab ++7  -4294967295"}), std::nullopt, std::nullopt, std::nullopt, 7,
                4294967295u},
           Case{status_test_records({"# branch.head one", "# branch.head two", "# stash 3", "# branch.head"}),
                std::nullopt, "", std::nullopt, 0, 0},
           Case{"", std::nullopt, std::nullopt, std::nullopt, 0, 0},
       }) {
    Status status = git::parse_status(c.output, "/top");
    EXPECT_EQ(status.root, "/top");
    EXPECT_EQ(status.oid, c.oid) << c.output;
    EXPECT_EQ(status.branch, c.branch) << c.output;
    EXPECT_EQ(status.upstream, c.upstream) << c.output;
    EXPECT_EQ(status.ahead, c.ahead) << c.output;
    EXPECT_EQ(status.behind, c.behind) << c.output;
    EXPECT_TRUE(status.remotes.empty());
    EXPECT_FALSE(status.operation);
  }
}

TEST(GitParseStatus, ReadsEachKindOfRecord) {
  struct Case {
    std::string output;
    std::vector<Change> changes;
  };
  // Eight fields, each followed by one space, come before the path, so everything after the eighth
  // space belongs to the name, spaces and line feeds included. Records starting with "2" carry a
  // ninth field with the score and put the former path in the next NUL-ended record; those
  // starting with "u" have ten fields before the path.
  const std::string ordinary = "1 .M N... 100644 100644 100644 1111 2222 ";
  // The two letters after the record type are the index's state and the working tree's. An added
  // file deleted again on disk ("AD") stays Added, and the letter decides over the score: ".C"
  // with "R90" is a copy. A staged deletion followed by an untracked record of the same path
  // becomes one Modified entry. "? " yields a change with an empty path, whereas a bare "?" yields
  // nothing.
  for (const Case& c : {
           Case{status_test_records({ordinary + "src/my file.txt"}), {change("src/my file.txt", Kind::Modified)}},
           Case{status_test_records({"1 A. N... 000000 100644 100644 0000 2222 new"}), {change("new", Kind::Added)}},
           Case{status_test_records({"1 AD N... 000000 100644 000000 0000 2222 gone"}),
                {change("gone", Kind::Added)}},
           Case{status_test_records({"1 .D N... 100644 100644 000000 1111 2222 gone"}),
                {change("gone", Kind::Deleted)}},
           Case{status_test_records({"1 D. N... 100644 000000 100644 1111 0000 gone"}),
                {change("gone", Kind::Deleted)}},
           Case{status_test_records({"1 .T N... 100644 100644 120000 1111 2222 link"}),
                {change("link", Kind::TypeChanged)}},
           Case{status_test_records({"2 R. N... 100644 100644 100644 1111 1111 R100 new.txt", "old.txt"}),
                {change("new.txt", Kind::Renamed, "old.txt")}},
           Case{status_test_records({"2 C. N... 100644 100644 100644 1111 1111 C75 copy.txt", "a.txt"}),
                {change("copy.txt", Kind::Copied, "a.txt")}},
           Case{status_test_records({"2 .C N... 100644 100644 100644 1111 1111 R90 b c", "a b"}),
                {change("b c", Kind::Copied, "a b")}},
           // A rename at the very end has no former path.
           Case{std::string("2 R. N... 100644 100644 100644 1111 1111 R100 new.txt"), {change("new.txt", Kind::Renamed, "")}},
           Case{status_test_records({"u UU N... 100644 100644 100644 100644 1111 2222 3333 both sides.txt"}),
                {change("both sides.txt", Kind::Conflicted)}},
           Case{status_test_records({"? a new -file[*].txt"}), {change("a new -file[*].txt", Kind::Untracked)}},
           Case{status_test_records({"1 D. N... 100644 000000 000000 1111 0000 kept", "? kept"}),
                {change("kept", Kind::Modified)}},
           Case{status_test_records({"! ignored.log", "#nospace", "x what", "? "}), {change("", Kind::Untracked)}},
           // Cut short: too few fields, or the tenth space missing.
           Case{status_test_records({"1 .M N... 100644 100644 100644 1111 2222", "2 R. N...", "u UU N... 1 2 3 4 5 6",
                                     "?"}),
                {}},
           Case{status_test_records({"? B.txt", "? a/b.txt", "? a.txt", "? a-b", "? \xC3\xA9t\xC3\xA9", "? \xFF"}),
                {change("B.txt", Kind::Untracked), change("a-b", Kind::Untracked), change("a.txt", Kind::Untracked),
                 change("a/b.txt", Kind::Untracked), change("\xC3\xA9t\xC3\xA9", Kind::Untracked),
                 change("\xFF", Kind::Untracked)}},
           Case{status_test_records({ordinary + "line\nbreak"}), {change("line\nbreak", Kind::Modified)}},
           // Untracked files after short tracked ones: each is still looked
           // up among the tracked paths after the first was added.
           Case{status_test_records({ordinary + "a", ordinary + "c", "? b", "? d", "? e", "? c"}),
                {change("a", Kind::Modified), change("b", Kind::Untracked), change("c", Kind::Modified),
                 change("d", Kind::Untracked), change("e", Kind::Untracked)}},
       }) {
    // Changes come back sorted by unsigned byte, whatever the input order: "B.txt", then "a-b",
    // "a.txt" and "a/b.txt", because '-', '.' and '/' are 0x2D, 0x2E and 0x2F. Bytes from 0x80 up
    // sort last; compared as signed chars they would come first.
    EXPECT_EQ(git::parse_status(c.output, "/top").changes, c.changes) << c.output;
  }
}

TEST(GitNulList, ChangesListTheirFormerPathAfterTheNewOne) {
  // Only the rename contributes two entries. The copy has no former path to add, and the one set
  // on the Added change is left out because its kind has none.
  std::vector<Change> changes = {change("first", Kind::Modified), change("new", Kind::Renamed, "old"),
                                 change("copy", Kind::Copied, std::nullopt), change("x", Kind::Added, "ignored")};
  // The length is given because a string built from the bare literal would stop at the first NUL:
  // 6 + 4 + 4 + 5 + 2 = 21 bytes.
  EXPECT_EQ(git::nul_list(changes), std::string("first\0new\0old\0copy\0x\0", 21));
}

TEST(GitRepositories, ListsTheChildrenThatHoldARepository) {
  test::TempFolder root;
  // The hidden folder and node_modules are skipped although both hold a .git, and gamma is left
  // out because it holds none.
  for (const char* folder : {".hidden/.git", "node_modules/.git", "Beta/.git", "alpha/.git", "gamma", "Zeta/.git"})
    fs::create_directories(root / folder);
  { std::ofstream(root / "notes.txt") << "notes"; }
  // Here .git is a file that points elsewhere, as in linked worktrees and submodules, and it
  // counts as a repository too.
  fs::create_directories(root / "linked");
  { std::ofstream(root / "linked/.git") << "gitdir: ../elsewhere\n"; }
  // The link is followed to find the .git but listed under its own path, so the same repository
  // appears as both alpha and shortcut.
  fs::create_symlink(root / "alpha", root / "shortcut");
  // Only children are listed, so a .git in the folder itself adds no entry.
  fs::create_directories(root / ".git");

  // The order ignores case; by byte value Beta and Zeta would come before alpha.
  std::vector<fs::path> expected = {root / "alpha", root / "Beta", root / "linked", root / "shortcut",
                                    root / "Zeta"};
  EXPECT_EQ(git::repositories(root.path()), expected);
  // A path that is missing or is not a folder gives an empty list instead of an exception.
  EXPECT_TRUE(git::repositories(root / "missing").empty());
  EXPECT_TRUE(git::repositories(root / "notes.txt").empty());
}

// The status reading's refusals, with the fake git answering each command.
class GitStatusFake : public ::testing::Test {
 protected:
  // The fake's folder goes first so that it is found before an installed git. The rest of PATH
  // stays because the answers call tools such as head and tr. The new value is built in full
  // before PATH is set, since the pointer from getenv may not outlive that change.
  GitStatusFake() {
    const char* path = std::getenv("PATH");
    m_environment.set("PATH", std::string(FAKE_GIT_BIN) + ":" + (path ? path : "/usr/bin:/bin"));
    m_environment.unset("FAKE_GIT_RECORD");
  }
  // The snippet answers every git command until it is replaced, so a test that needs different
  // answers per command branches on the arguments inside it.
  void answer(const std::string& shell) { m_environment.set("FAKE_GIT_ANSWER", shell); }

  test::TempFolder m_folder;
  test::ScopedEnvironment m_environment;
};

TEST_F(GitStatusFake, RefusesAListPastTheCap) {
  // Five fixed arguments precede the caller's, so "$6" is the subcommand. The rev-parse answer is
  // two lines, the top level and the git directory. The status answer is 16 * 1024 * 1024 + 1
  // bytes, one more than 16 MiB. Commands that match no case print nothing and succeed.
  answer("case \"$6\" in rev-parse) printf '%s\\n%s/.git\\n' \"$PWD\" \"$PWD\";; "
         "status) head -c 16777217 /dev/zero | tr '\\0' '?';; esac");
  Result<std::optional<Status>> result = git::status(m_folder.path());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "There are too many changes to list.");
}

TEST_F(GitStatusFake, TellsNoRepositoryFromAFailure) {
  // Exit code 128 alone doesn't tell the two cases apart, as the corrupt index below ends with it
  // too; this one must come back as an empty success.
  answer("echo 'fatal: not a git repository (or any of the parent directories): .git' >&2; exit 128");
  Result<std::optional<Status>> outside = git::status(m_folder.path());
  ASSERT_TRUE(outside.has_value()) << outside.error().message;
  EXPECT_FALSE(*outside);

  fs::create_directories(m_folder / ".git");
  answer("echo 'fatal: index file corrupt' >&2; exit 128");
  // The message reaches the caller without git's "fatal: " prefix.
  EXPECT_EQ(git::status(m_folder.path()).error().message, "index file corrupt");

  // One line where two are needed is taken as no repository, not as an error.
  answer("case \"$6\" in rev-parse) printf 'only one line\\n';; esac");
  Result<std::optional<Status>> short_answer = git::status(m_folder.path());
  ASSERT_TRUE(short_answer.has_value());
  EXPECT_FALSE(*short_answer);

  // Finding the repository succeeds and a later command fails; that failure is passed on instead
  // of a status with no remotes.
  answer("case \"$6\" in rev-parse) printf '%s\\n%s/.git\\n' \"$PWD\" \"$PWD\";; "
         "remote) echo 'fatal: remote broke' >&2; exit 1;; esac");
  EXPECT_EQ(git::status(m_folder.path()).error().message, "remote broke");

  // The top level vanished between the first command and the next.
  answer("case \"$6\" in rev-parse) printf '%s/gone\\n%s/gone/.git\\n' \"$PWD\" \"$PWD\";; esac");
  EXPECT_EQ(git::status(m_folder.path()).error().message, not_found_message);

  test::TempFolder empty;
  // An empty folder as the whole PATH hides both the fake and any real git. It comes last because
  // no answer can be given after it.
  m_environment.set("PATH", empty.path().string());
  EXPECT_EQ(git::status(m_folder.path()).error().message, not_found_message);
}

}  // namespace
}  // namespace engine::git
