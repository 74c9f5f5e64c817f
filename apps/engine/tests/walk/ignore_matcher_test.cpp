// The ignore rules checked against git's own reading of the same trees.
#include "engine/walk/ignore_matcher.h"

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "changes/run_command.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace engine::walk {
namespace {

namespace fs = std::filesystem;

// Holds no expected results: git supplies them when the test runs, so a new case needs only its
// rules and paths. The paths serve twice, first as entries to create and then as the questions put
// to both sides.
struct IgnoreCase {
  // Ignore files by relative path (".gitignore", "sub/.ignore", ...).
  std::vector<std::pair<std::string, std::string>> ignore_files;
  // Paths to create; a trailing "/" makes a folder.
  std::vector<std::string> paths;
  const char* why;
};

const IgnoreCase kCases[] = {
    {{{".gitignore", "*.log\n"}}, {"a.log", "sub/b.log", "sub/keep.txt", "log"}, "a name pattern at any depth"},
    {{{".gitignore", "*.log\n!keep.log\n"}}, {"a.log", "keep.log", "sub/keep.log"}, "a later negation re-includes"},
    {{{".gitignore", "!keep.log\n*.log\n"}}, {"a.log", "keep.log"}, "the last matching rule decides"},
    {{{".gitignore", "build/\n"}},
     {"build/x", "sub/build/y", "other/build", "buildx"},
     "a folder-only rule skips files of that name"},
    {{{".gitignore", "/top.txt\nsub/mid.txt\n"}},
     {"top.txt", "sub/top.txt", "sub/mid.txt", "x/sub/mid.txt"},
     "a slash anchors the rule to its folder"},
    {{{".gitignore", "**/cache\nlogs/**\na/**/z\n"}},
     {"cache", "x/cache", "x/y/cache/f", "logs/one", "logs/d/two", "a/z", "a/b/z", "a/b/c/z", "b/a/z"},
     "double stars cross folders"},
    {{{".gitignore", "\\#hash\n\\!bang\nspace\\ \ntrail   \n"}},
     {"#hash", "!bang", "space ", "space", "trail", "trail   "},
     "escapes and trailing spaces"},
    {{{".gitignore", "[abc].txt\n[!x-z]?.md\n[[:digit:]]*.num\n[]]x\n"}},
     {"a.txt", "d.txt", "b1.md", "x1.md", "5x.num", "x5.num", "]x"},
     "bracket classes"},
    {{{".gitignore", "*.tmp\n"}, {"sub/.gitignore", "!keep.tmp\n"}},
     {"a.tmp", "sub/keep.tmp", "sub/other.tmp", "sub/deeper/keep.tmp"},
     "a deeper file overrides a shallower one"},
    {{{".gitignore", "out/\n!out/keep\n"}}, {"out/keep", "out/other"}, "no re-include below an ignored folder"},
    {{{".gitignore", "foo*bar\na*/b\n"}},
     {"fooxbar", "foobar", "fooa/bar", "a/b", "abc/b", "a/x/b"},
     "a single star never crosses a slash"},
    {{{".gitignore", "# c\n\n*.c\n"}}, {"# c", "x.c"}, "comments and blank lines"},
    {{{".gitignore", "*.o\r\n/only\r\n"}}, {"a.o", "only", "d/only"}, "CRLF line endings"},
    {{{".gitignore", "doc/*.txt\n"}}, {"doc/a.txt", "doc/sub/b.txt", "x/doc/c.txt"}, "an anchored star"},
    {{{".gitignore", "foo**\n**\n!*.keep\n"}}, {"foobar", "x/y.keep", "z"}, "stars without slashes"},
    {{{".gitignore", "*.TXT\n"}}, {"a.txt", "b.TXT"}, "case matters"},
    {{{".gitignore", "\xEF\xBB\xBF" "bom\n"}}, {"bom", "\xEF\xBB\xBF" "bom"}, "a byte-order mark is dropped"},
    {{{"sub/.gitignore", "/x\ny/z\n"}}, {"sub/x", "x", "sub/y/z", "sub/q/y/z"}, "anchoring in a sub-folder"},
    {{{".gitignore", "*.dat\n"}, {".ignore", "!keep.dat\n"}},
     {"a.dat", "keep.dat"},
     "an .ignore rule wins over a .gitignore rule of its folder"},
    {{{".gitignore", "a\\*b\nq\\?\n"}}, {"a*b", "axb", "q?", "qx"}, "escaped wildcards are literal"},
    {{{".gitignore", "a/**/\n"}}, {"a/b/f", "a/f", "x/a/b/g"}, "a folder-only double star"},
    {{{".gitignore", "*/\n!keep/\n"}}, {"f", "d/g", "keep/h"}, "every folder but one"},
    {{{".gitignore", "**/*.x\n/**/y\n"}}, {"a.x", "d/e/b.x", "y", "d/y"}, "double stars before a name"},
    {{{".gitignore", "dir/*\n!dir/keep\n"}}, {"dir/a", "dir/keep", "dir/sub/z"}, "re-include inside a listed folder"},
    {{{".gitignore", "***/q\nz**z\n"}}, {"q", "d/q", "zaz", "z/z"}, "three stars and inner double stars"},
    {{{".gitignore", "[a-c]/\n"}}, {"b/x", "d/x", "c"}, "a class naming folders"},
};

using base::test::write_file;

// With merge_ignore_files set, the rules of an .ignore file are appended to the .gitignore of the
// same folder, because git does not read .ignore. Rules "*.dat" and "!keep.dat" from the two files
// then become one .gitignore in which the negation comes last and wins.
void make_tree(const fs::path& root, const IgnoreCase& test_case, bool merge_ignore_files) {
  fs::create_directories(root);
  std::map<std::string, std::string> files;
  // Texts are joined in the order the case lists them, so a case must name .gitignore before the
  // .ignore of the same folder. The other way round, the merged file would give .gitignore the
  // last word.
  for (const auto& [name, text] : test_case.ignore_files) {
    fs::path path(name);
    if (merge_ignore_files && path.filename() == ".ignore")
      files[(path.parent_path() / ".gitignore").string()] += text;
    else
      files[name] += text;
  }
  // Written only after all texts are gathered, since two entries of a case may end up in one file.
  for (const auto& [name, text] : files) write_file(root / name, text);
  for (const auto& path : test_case.paths) {
    if (path.ends_with('/'))
      fs::create_directories(root / path);
    else
      write_file(root / path, "");
  }
}

// The verdict of all matchers for one path: the deepest verdict wins.
IgnoreVerdict combined(const std::vector<IgnoreMatcher>& matchers, const fs::path& path, EntryKind kind) {
  // None is the answer when no matcher has a rule for the path, and the walk treats it as not
  // ignored.
  IgnoreVerdict verdict = IgnoreVerdict::None;
  for (const auto& matcher : matchers) {
    IgnoreVerdict own = matcher.match(path, kind);
    // A matcher without an opinion leaves the earlier verdict standing. For sub/keep.tmp the root
    // says Ignore through "*.tmp", then the matcher of sub says Whitelist through "!keep.tmp", and
    // Whitelist is returned. This relies on the matchers being ordered from outer to inner
    // folders.
    if (own != IgnoreVerdict::None) verdict = own;
  }
  return verdict;
}

// Ignored as a walk sees it: an ignored folder hides everything below it.
bool walk_ignored(const std::vector<IgnoreMatcher>& matchers, const fs::path& root, const std::string& relative) {
  fs::path path = root;
  fs::path rel(relative);
  // The relative path must not be empty, or there would be no component before end().
  auto last = std::prev(rel.end());
  for (auto it = rel.begin(); it != rel.end(); ++it) {
    path /= *it;
    // Components before the last are folders by their position; only the last needs a look at the
    // disk. The kind matters for rules such as "build/", which must skip a file called build, so
    // the tree has to exist before this is called.
    EntryKind kind = (it == last && !fs::is_directory(path)) ? EntryKind::File : EntryKind::Folder;
    // Returning at the first ignored component keeps a deeper negation from undoing it. For
    // out/keep the loop stops at out and never asks about keep.
    if (combined(matchers, path, kind) == IgnoreVerdict::Ignore) return true;
  }
  return false;
}

// Builds each case twice, once for the matchers and once for git, and requires the same answer for
// each path. A path ignored by just one side is a failure, whichever side it is. The test needs a
// git program that can be run.
TEST(IgnoreMatcherTest, AgreesWithGit) {
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.why);
    test::TempFolder temp;
    const fs::path ours = temp / "ours";
    const fs::path git = temp / "git";
    // Our tree keeps .ignore files separate, so the matchers have to get their precedence right
    // themselves; git's tree has that precedence already folded into the merged files.
    make_tree(ours, test_case, false);
    make_tree(git, test_case, true);
    ASSERT_EQ(test::run_command(git, {"git", "init", "-q", "."}).status, 0);
    // Git init can turn on case-insensitive matching to suit the file system. Forcing it off keeps
    // the "*.TXT" case the same on each machine.
    ASSERT_EQ(test::run_command(git, {"git", "config", "core.ignorecase", "false"}).status, 0);

    // Matchers in walk order: a folder before the folders inside it.
    std::set<fs::path> folders;
    // The set sorts paths component by component, so the root, an empty path, comes before sub, as
    // combined() needs. It also collapses a folder with both .gitignore and .ignore into one entry
    // and so into one matcher.
    for (const auto& [name, text] : test_case.ignore_files) folders.insert(fs::path(name).parent_path());
    std::vector<IgnoreMatcher> matchers;
    for (const auto& folder : folders) {
      // The matcher is rooted at the folder that holds the ignore file, which is what makes "/x"
      // in sub/.gitignore match sub/x and not the x beside sub.
      IgnoreMatcher matcher(ours / folder);
      // The order of the names is the precedence: rules added later win, so .ignore must come
      // second to override .gitignore.
      for (const char* name : {".gitignore", ".ignore"}) {
        if (fs::exists(ours / folder / name)) {
          ASSERT_TRUE(matcher.add_file(ours / folder / name).has_value());
        }
      }
      matchers.push_back(std::move(matcher));
    }

    // The user's global excludes play no part in a project's rules.
    std::vector<std::string> words = {"git", "-c", "core.excludesFile=/dev/null", "check-ignore", "--no-index", "--"};
    // Paths go to git as the case writes them, and git echoes them in that form. The lookup in
    // expected therefore uses path and not the shortened name.
    for (const auto& path : test_case.paths) words.push_back(path);
    auto output = test::run_command(git, words);
    // Git check-ignore exits with 0 when at least one path is ignored and with 1 when none is.
    // Both are answers; other codes mean that git itself failed.
    ASSERT_TRUE(output.status == 0 || output.status == 1) << output.output;
    std::set<std::string> expected;
    // Git ends each path with a newline, so stepping one past it lands on the next path, or after
    // the last one on the size of the output, which ends the loop.
    for (std::size_t start = 0; start < output.output.size();) {
      std::size_t end = output.output.find('\n', start);
      expected.insert(output.output.substr(start, end - start));
      start = end + 1;
    }
    for (const auto& path : test_case.paths) {
      SCOPED_TRACE(path);
      // A path with a trailing slash has an empty last component, which walk_ignored would take
      // for the final entry, so the slash is dropped first.
      std::string name = path.ends_with('/') ? path.substr(0, path.size() - 1) : path;
      EXPECT_EQ(walk_ignored(matchers, ours, name), expected.contains(path));
    }
  }
}

// Uses paths that need not exist, since this lookup gets its rules from text and takes no kind
// from the caller.
TEST(IgnoreMatcherTest, PathOrParentsTakesNearestVerdict) {
  IgnoreMatcher matcher("/project");
  matcher.add_text("build/\n!build/keep.txt\n");
  // No rule names b.txt or a, so the search climbs until "build/" matches the parent folder and
  // gives Ignore.
  EXPECT_EQ(matcher.match_path_or_parents("/project/build/a/b.txt"), IgnoreVerdict::Ignore);
  // The file's own negation is nearer than the rule on its parent, so it wins. A walk would decide
  // otherwise: walk_ignored stops at build and never reaches the file.
  EXPECT_EQ(matcher.match_path_or_parents("/project/build/keep.txt"), IgnoreVerdict::Whitelist);
  EXPECT_EQ(matcher.match_path_or_parents("src/main.c"), IgnoreVerdict::None);
  // A folder called build outside the matcher's root is not covered by its rules.
  EXPECT_EQ(matcher.match_path_or_parents("/elsewhere/build/x"), IgnoreVerdict::None);
}

TEST(IgnoreMatcherTest, EmptyAndCommentOnlyTextsHaveNoRules) {
  IgnoreMatcher matcher("/p");
  // Besides the comment and the blank lines, a lone "!" and a lone "/" name nothing once their
  // marks are taken away, so they must not turn into rules that match everything.
  matcher.add_text("# only a comment\n\n   \n!\n/\n");
  EXPECT_TRUE(matcher.empty());
  EXPECT_EQ(matcher.match("/p/x", EntryKind::File), IgnoreVerdict::None);
}

TEST(IgnoreMatcherTest, MissingFileIsAnError) {
  test::TempFolder temp;
  IgnoreMatcher matcher(temp.path());
  // An absent ignore file is reported and not read as an empty one, which is why AgreesWithGit
  // checks that a file exists before adding it.
  EXPECT_FALSE(matcher.add_file(temp / ".gitignore").has_value());
}

// Each of the three names would harm a plain read: opening a fifo waits for a writer, /dev/zero
// has no end, and the last file is over the size limit. A regression on the first two could show
// up as a hang instead of a failed check.
TEST(IgnoreMatcherTest, OnlyARegularFileOfAnIgnoreFilesSizeIsRead) {
  test::TempFolder temp;
  ASSERT_EQ(::mkfifo((temp / "fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", temp / "zero");
  std::ofstream(temp / "huge") << "*.log\n";
  // Growing the file to one byte over the limit tests the boundary itself. The valid rule at its
  // start would show up in empty() if part of the file were used before the refusal.
  std::filesystem::resize_file(temp / "huge", k_ignore_file_limit + 1);
  for (const char* name : {"fifo", "zero", "huge"}) {
    IgnoreMatcher matcher(temp.path());
    EXPECT_FALSE(matcher.add_file(temp / name).has_value()) << name;
    EXPECT_TRUE(matcher.empty()) << name;
  }
}

// These cases call glob_match directly, so the steps that turn a line of an ignore file into a
// rule, such as anchoring or negation, play no part.
struct GlobCase {
  const char* pattern;
  const char* text;
  bool matches;
  const char* why;
};

const GlobCase kGlobCases[] = {
    {"a?c", "abc", true, "question mark"},
    {"a?c", "a/c", false, "question mark never matches a slash"},
    {"**/x", "x", true, "leading double star matches no folder"},
    {"a/**", "a", false, "trailing double star needs something inside"},
    {"a/**/b", "a/b", true, "middle double star matches no folder"},
    {"[a-", "a", false, "an unclosed class matches nothing"},
    {"x\\", "x", false, "a trailing backslash matches nothing"},
    {"[\\]]", "]", true, "an escaped bracket in a class"},
};

TEST(IgnoreMatcherTest, GlobTable) {
  for (const auto& glob : kGlobCases) {
    SCOPED_TRACE(glob.why);
    EXPECT_EQ(glob_match(glob.pattern, glob.text), glob.matches);
  }
}

}  // namespace
}  // namespace engine::walk
