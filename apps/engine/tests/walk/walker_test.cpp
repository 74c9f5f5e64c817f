// The ignore-aware walker on small trees the tests make: which entries it
// lists, in which order, with which kinds, and what it never reads.
#include "engine/walk/walker.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/temp_folder.h"

namespace engine::walk {
namespace {

namespace fs = std::filesystem;
using base::test::write_file;

// Makes the paths under `root`; a trailing "/" makes a folder, "name=text"
// a file with that text.
void make_tree(const fs::path& root, const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (path.ends_with('/')) {
      fs::create_directories(root / path);
      continue;
    }
    // The first "=" splits name from text, so the text may contain more of them but a file name
    // may not. ".gitignore=*.log" makes a .gitignore holding the rule "*.log".
    const auto equals = path.find('=');
    if (equals == std::string::npos)
      write_file(root / path, "");
    else
      write_file(root / path.substr(0, equals), path.substr(equals + 1));
  }
}

// Keeps its own copy of the path, so results can be compared after the walk has ended.
struct Walked {
  std::string relative;
  Kind kind;
  // Sorting looks at the path alone, while equality also looks at the kind. Two lists can thus be
  // in the same order and still differ because an entry was reported with another kind.
  friend bool operator<(const Walked& a, const Walked& b) { return a.relative < b.relative; }
  friend bool operator==(const Walked&, const Walked&) = default;
};

// Every entry the walk hands out, in the order one visitor saw them (for
// several threads, sorted).
std::vector<Walked> walk_all(const fs::path& root, WalkOptions options) {
  std::mutex mutex;
  std::vector<Walked> seen;
  // Read before options is moved into the walker on the next line.
  const bool sorted = options.threads > 1;
  Walker walker(root, std::move(options));
  // The walker is given a function that makes visitors, so there can be more than one. All of them
  // append to the same vector, hence the lock inside the visitor.
  walker.run([&] {
    return [&](const Entry& entry) {
      std::lock_guard lock(mutex);
      seen.push_back(Walked{std::string(entry.relative), entry.kind});
      return Visit::Continue;
    };
  });
  // A walk on one thread is left unsorted so that tests can check its real order. With several
  // threads the order of arrival is not fixed, and sorting makes the result comparable.
  if (sorted) std::sort(seen.begin(), seen.end());
  return seen;
}

// Drops folders but keeps links and error entries, so an unexpected error makes a comparison fail
// instead of vanishing. The set forgets order and repeats; tests that care about those compare the
// walked list itself.
std::set<std::string> paths_of(const std::vector<Walked>& walked) {
  std::set<std::string> paths;
  for (const Walked& entry : walked)
    if (entry.kind != Kind::Folder) paths.insert(entry.relative);
  return paths;
}

struct RuleCase {
  std::vector<std::string> tree;
  IgnoreFiles files;
  std::set<std::string> expected;  // Every listed non-folder entry.
  const char* why;
};

// Each case gets its own folder, so the ignore files of one cannot reach another. The ignore files
// are ordinary entries and appear in the expected sets themselves.
TEST(WalkerTest, IgnoreRulesDecideWhatIsListed) {
  // With "*.txt" in .gitignore and "!a.txt" in .ignore, a.txt is listed only because the .ignore
  // rules are applied second; b.txt stays hidden. In the case that is not UTF-8, the first pattern
  // starts with two raw bytes, so it hides only the .bin file whose name starts with them, and
  // b.bin is listed.
  const RuleCase cases[] = {
      {{".gitignore=*.log\n", "a.log", "b.txt", "sub/c.log", "sub/d.txt"},
       IgnoreFiles::GitIgnore,
       {".gitignore", "b.txt", "sub/d.txt"},
       "a root rule reaches every depth"},
      {{".gitignore=*.log\n", "sub/.gitignore=!keep.log\n", "sub/keep.log", "sub/drop.log", "keep.log"},
       IgnoreFiles::GitIgnore,
       {".gitignore", "sub/.gitignore", "sub/keep.log"},
       "a nested negation whitelists below its own folder only"},
      {{".gitignore=out/\n", "out/a.txt", "x/out", "x/y/out/b.txt"},
       IgnoreFiles::GitIgnore,
       {".gitignore", "x/out"},
       "a folder-only rule leaves a file of that name"},
      {{".gitignore=/top.txt\n", "top.txt", "sub/top.txt"},
       IgnoreFiles::GitIgnore,
       {".gitignore", "sub/top.txt"},
       "an anchored rule matches at its own folder only"},
      {{"sub/.gitignore=/a.txt\n", "a.txt", "sub/a.txt", "sub/deeper/a.txt"},
       IgnoreFiles::GitIgnore,
       {"a.txt", "sub/.gitignore", "sub/deeper/a.txt"},
       "a nested anchored rule is rooted at its folder"},
      {{".ignore=*.txt\n", "a.txt", "b.md"}, IgnoreFiles::GitIgnore, {".ignore", "a.txt", "b.md"}, ".ignore unread"},
      {{".ignore=*.txt\n", "a.txt", "b.md"}, IgnoreFiles::GitIgnoreThenIgnore, {".ignore", "b.md"}, ".ignore honoured"},
      {{".gitignore=*.txt\n", ".ignore=!a.txt\n", "a.txt", "b.txt"},
       IgnoreFiles::GitIgnoreThenIgnore,
       {".gitignore", ".ignore", "a.txt"},
       ".ignore's rules come after .gitignore's"},
      {{".gitignore=build\n", "build/", "build/x.txt", "src/build/y.txt", "src/z.txt"},
       IgnoreFiles::GitIgnore,
       {".gitignore", "src/z.txt"},
       "an ignored folder is not entered"},
      {{".gitignore=\xff\xfe*.bin\n*.o\n", "a.o", "b.bin", "\xff\xfe" "c.bin"},
       IgnoreFiles::GitIgnore,
       {".gitignore", "b.bin"},
       "an ignore file that is not UTF-8 still gives its rules"},
  };
  for (const RuleCase& test : cases) {
    SCOPED_TRACE(test.why);
    test::TempFolder temp;
    make_tree(temp.path(), test.tree);
    WalkOptions options;
    options.ignore_files = test.files;
    EXPECT_EQ(paths_of(walk_all(temp.path(), options)), test.expected);
  }
}

TEST(WalkerTest, RulesAboveTheRootAndGlobalExcludesHaveNoEffect) {
  test::TempFolder temp;
  // Plants a rule in each place that must not count: the folder above the root hides .txt files,
  // the global excludes hide .md files, and .git/info/exclude hides .c files. The project holds
  // one file for each, so a missing name tells which source leaked in.
  make_tree(temp.path(), {".gitignore=*.txt\n", "home/", "excludes=*.md\n", "project/a.txt", "project/b.md",
                          "project/.git/info/exclude=*.c\n", "project/c.c"});
  write_file(temp / "home/.gitconfig", "[core]\n\texcludesFile = " + (temp / "excludes").string() + "\n");
  const char* old_home = std::getenv("HOME");
  // Copied before HOME is changed, because the pointer from getenv may no longer be valid after
  // setenv.
  const std::string saved = old_home ? old_home : "";
  ::setenv("HOME", (temp / "home").c_str(), 1);
  WalkOptions options;
  options.skipped_names = {".git"};
  const auto walked = walk_all(temp / "project", options);
  // The environment belongs to the whole process, so HOME is put back before any check; a HOME
  // that was not set is removed again instead of being left empty.
  if (old_home) ::setenv("HOME", saved.c_str(), 1); else ::unsetenv("HOME");
  EXPECT_EQ(paths_of(walked), (std::set<std::string>{"a.txt", "b.md", "c.c"}));
}

// Names are compared whole, so .github stays although it begins with .git. They apply to files as
// well as folders, as a/.svn shows, and the rule "!.git" cannot bring a skipped name back.
TEST(WalkerTest, SkippedNamesAreNeverListedOrEnteredAtAnyDepth) {
  test::TempFolder temp;
  make_tree(temp.path(), {".git/HEAD", "a/.git/x", "a/b/.hg/y", "a/.svn", ".github/ci.yml", ".gitignore=!.git\n",
                          ".env"});
  WalkOptions options;
  options.skipped_names = {".git", ".hg", ".svn"};
  const auto walked = walk_all(temp.path(), options);
  std::set<std::string> all;
  // Folders are collected too, unlike in paths_of, because a skipped folder must not even be
  // listed. The folder a/b is still reported although its only child is skipped.
  for (const Walked& entry : walked) all.insert(entry.relative);
  EXPECT_EQ(all, (std::set<std::string>{".env", ".github", ".github/ci.yml", ".gitignore", "a", "a/b"}));
}

TEST(WalkerTest, LinksAreReportedAndNotFollowed) {
  test::TempFolder temp;
  make_tree(temp.path(), {"real/inside.txt", "file.txt"});
  fs::create_directory_symlink(temp / "real", temp / "folder-link");
  fs::create_symlink(temp / "file.txt", temp / "file-link");
  // The target does not exist, yet the entry must be a Link and not an Error, which shows that the
  // walker does not look behind links.
  fs::create_symlink(temp / "missing", temp / "dangling");
  const auto walked = walk_all(temp.path(), WalkOptions{});
  // There is no folder-link/inside.txt: the file is reached only through real. The order is part
  // of the check, and file-link precedes file.txt because "-" has a lower byte value than ".".
  const std::vector<Walked> expected = {
      {"dangling", Kind::Link},        {"file-link", Kind::Link}, {"file.txt", Kind::File},
      {"folder-link", Kind::Link},     {"real", Kind::Folder},    {"real/inside.txt", Kind::File},
  };
  EXPECT_EQ(walked, expected);
}

TEST(WalkerTest, OneThreadWalksInPathOrderAndEightThreadsGiveTheSameSet) {
  test::TempFolder temp;
  std::vector<std::string> tree;
  // Folders and files are created out of order, so an order taken from creation would not pass by
  // chance.
  for (const char* folder : {"b", "a", "a/z", "a/B", "c d", "\xc3\xa9t\xc3\xa9"})
    for (const char* file : {"2", "10", "1", "_x", "X"}) tree.push_back(std::string(folder) + "/" + file);
  make_tree(temp.path(), tree);
  WalkOptions one;
  const auto ordered = walk_all(temp.path(), one);
  // Path order: a folder's entries by name bytes, a folder's children right
  // after it.
  std::vector<std::string> relatives;
  for (const Walked& entry : ordered) relatives.push_back(entry.relative);
  std::vector<std::string> expected;
  // Byte order puts digits before capitals and capitals before the underscore. "10" comes before
  // "2" because names are compared as text and not as numbers.
  const std::vector<std::string> files = {"1", "10", "2", "X", "_x"};
  auto add = [&](const std::string& folder) {
    for (const std::string& file : files) expected.push_back(folder + "/" + file);
  };
  expected.push_back("a");
  expected.push_back("a/1");
  expected.push_back("a/10");
  expected.push_back("a/2");
  // The folder B sorts between the files 2 and X, and its children follow at once, before a/X.
  // Files and folders are thus mixed by name, with neither group listed first.
  expected.push_back("a/B");
  add("a/B");
  expected.push_back("a/X");
  expected.push_back("a/_x");
  expected.push_back("a/z");
  add("a/z");
  expected.push_back("b");
  add("b");
  expected.push_back("c d");
  add("c d");
  // The first byte of this name is above all ASCII bytes, so it comes last.
  expected.push_back("\xc3\xa9t\xc3\xa9");
  add("\xc3\xa9t\xc3\xa9");
  EXPECT_EQ(relatives, expected);

  WalkOptions eight;
  eight.threads = 8;
  // walk_all sorts the result of a walk on several threads, so the ordered list has to be sorted
  // by the same comparison before the two can be equal. Comparing vectors instead of sets also
  // catches an entry that is handed out twice.
  auto sorted = ordered;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(walk_all(temp.path(), eight), sorted);
}

// A folder is handed to the visitor before its contents are read, and the first half uses that gap
// to delete one at just the right moment. The second half gets the same kind of error from
// permissions.
TEST(WalkerTest, AFolderThatCannotBeListedIsAnErrorEntryAndTheRestIsWalked) {
  test::TempFolder temp;
  make_tree(temp.path(), {"a/1", "gone/x", "gone/y/z", "later/2"});
  std::vector<std::string> errors;
  std::vector<std::string> files;
  Walker walker(temp.path(), WalkOptions{});
  walker.run([&] {
    return [&](const Entry& entry) {
      if (entry.kind == Kind::Error) {
        EXPECT_NE(entry.error, nullptr);
        errors.push_back(std::string(entry.relative));
      } else if (entry.kind == Kind::File) {
        files.push_back(std::string(entry.relative));
      } else if (entry.relative == "gone") {
        // The folder vanishes between its entry and its listing.
        fs::remove_all(entry.path);
      }
      return Visit::Continue;
    };
  });
  // The error carries the path of the folder itself, and there is just one: gone/x and gone/y are
  // never reported, because they were never listed.
  EXPECT_EQ(errors, std::vector<std::string>{"gone"});
  // later/2 sorts after gone, so its presence shows that the walk went on past the error.
  EXPECT_EQ(files, (std::vector<std::string>{"a/1", "later/2"}));

  if (::geteuid() == 0) return;  // Permissions do not stop the superuser.
  make_tree(temp.path(), {"locked/secret"});
  ::chmod((temp / "locked").c_str(), 0);
  // Mode 0 lasts only for this walk. It is lifted before the checks run, so that TempFolder can
  // remove the folder's contents when the test ends.
  const auto walked = walk_all(temp.path(), WalkOptions{});
  ::chmod((temp / "locked").c_str(), 0700);
  // The search compares kind as well as path, so a plain Folder entry for locked would not satisfy
  // it.
  EXPECT_NE(std::find(walked.begin(), walked.end(), Walked{"locked", Kind::Error}), walked.end());
  EXPECT_NE(std::find(walked.begin(), walked.end(), Walked{"later/2", Kind::File}), walked.end());
}

TEST(WalkerTest, SkipLeavesAFolderUnenteredAndQuitEndsTheWalk) {
  test::TempFolder temp;
  make_tree(temp.path(), {"a/1", "b/2", "c/3"});
  // Runs once with one thread and once with four, since a skip has to hold no matter which thread
  // would have gone on to the folder.
  for (std::size_t threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    std::mutex mutex;
    std::set<std::string> seen;
    WalkOptions options;
    options.threads = threads;
    Walker walker(temp.path(), options);
    walker.run([&] {
      return [&](const Entry& entry) {
        std::lock_guard lock(mutex);
        seen.insert(std::string(entry.relative));
        // Skip concerns what lies below the entry: b has already been seen and stays in the set,
        // while b/2 never appears and c is still walked.
        return entry.relative == "b" ? Visit::Skip : Visit::Continue;
      };
    });
    EXPECT_EQ(seen, (std::set<std::string>{"a", "a/1", "b", "c", "c/3"}));
  }
  std::vector<std::string> seen;
  Walker walker(temp.path(), WalkOptions{});
  walker.run([&] {
    return [&](const Entry& entry) {
      seen.push_back(std::string(entry.relative));
      // Quit ends the whole walk and not just the folder a. Path order gives a, then a/1, so
      // neither b nor c may follow; this exact list can be expected only from a walk in a fixed
      // order.
      return entry.relative == "a/1" ? Visit::Quit : Visit::Continue;
    };
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "a/1"}));
}

TEST(WalkerTest, DeepTreesAndAMissingRootGiveValues) {
  test::TempFolder temp;
  fs::path deep = temp.path();
  std::string relative;
  // Builds 300 nested folders, each called d, so relative ends up as 300 letters joined by 299
  // slashes.
  for (int i = 0; i < 300; ++i) {
    deep /= "d";
    relative += relative.empty() ? "d" : "/d";
  }
  fs::create_directories(deep);
  write_file(deep / "leaf", "");
  const auto walked = walk_all(temp.path(), WalkOptions{});
  // 300 folders and one leaf make 301 entries, and the root itself is not among them. The check
  // stops the test on failure because back() needs a list that is not empty.
  ASSERT_EQ(walked.size(), 301u);
  EXPECT_EQ(walked.back().relative, relative + "/leaf");

  const auto missing = walk_all(temp / "missing", WalkOptions{});
  // A missing root is reported through the visitor like other errors, as one entry with an empty
  // relative path, so callers learn of it without an exception.
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0], (Walked{"", Kind::Error}));
}

}  // namespace
}  // namespace engine::walk
