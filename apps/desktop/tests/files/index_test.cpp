// The file index over real trees, and the scores and orders of the name
// search.
#include "desktop/files/fs/index.h"

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/files_support.h"
#include "support/unprivileged.h"

namespace desktop::files::fs {
namespace {

namespace stdfs = std::filesystem;
using test::make_tree;

// Gathers the paths as raw bytes, not display texts, so names that are not valid UTF-8 still
// compare exactly. The set drops the order, which the tests that care about it check on the list
// itself.
std::set<std::string> indexed(const Index& index) {
  std::set<std::string> out;
  for (const SearchFile& file : *index.files) out.insert(file.path.native());
  return out;
}

// Passes a fresh cancel flag that nothing sets, so the walk runs to its end.
Index index_of(const stdfs::path& root) { return index(root, std::make_shared<std::atomic<bool>>(false)); }

TEST(IndexTest, WhatIsIndexed) {
  struct Case {
    std::vector<std::string> tree;
    bool git;
    std::set<std::string> expected;
    const char* why;
  };
  // In the second case the root's "*.log" drops a.log and src/b.log, and "build/" drops build/x.
  // The deeper src/.gitignore is read after the root's and its "!keep.log" brings src/keep.log
  // back. The .gitignore files themselves are listed like other files.
  const Case cases[] = {
      {{".git/HEAD", "a/.git/x", "a/b/.hg/y", "a/.svn/z", ".github/ci.yml", "a/b/c.txt"},
       false,
       {".github/ci.yml", "a/b/c.txt"},
       "version-control folders at any depth contribute nothing; other dot-folders do"},
      {{".gitignore=*.log\nbuild/\n", "a.log", "build/x", "src/b.log", "src/c", "src/.gitignore=!keep.log\n",
        "src/keep.log"},
       false,
       {".gitignore", "src/.gitignore", "src/c", "src/keep.log"},
       "ignore rules without a repository"},
      {{".gitignore=*.log\n", "a.log", "b"}, true, {".gitignore", "b"}, "ignore rules in a repository"},
      {{".ignore=*\n", "a", "b"}, false, {".ignore", "a", "b"}, "an .ignore file has no effect"},
      {{}, false, {}, "an empty project"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.why);
    engine::test::TempFolder temp;
    make_tree(temp.path(), test.tree);
    // Makes the folder a repository in name only: .git/objects is an empty folder, so it adds no
    // path to the expected set.
    if (test.git) stdfs::create_directories(temp / ".git/objects");
    const Index result = index_of(temp.path());
    EXPECT_EQ(indexed(result), test.expected);
    EXPECT_EQ(result.unreadable, 0u);
    EXPECT_FALSE(result.truncated);
  }
}

// A file has two texts: `path` keeps the bytes found on disk, `display` is what is shown. The link
// to a file, the link to a folder and the pipe must all be missing, and real/f comes up once, not
// again through folder-link.
TEST(IndexTest, LinksAreNotIndexedNorFollowedAndOddNamesKeepTheirBytes) {
  engine::test::TempFolder temp;
  make_tree(temp.path(), {"real/f", "name with space", "\xff\xfe", "back\\slash", "line\nbreak", "README.md", "readme.md"});
  stdfs::create_symlink(temp / "real/f", temp / "file-link");
  stdfs::create_directory_symlink(temp / "real", temp / "folder-link");
  ASSERT_EQ(::mkfifo((temp / "pipe").c_str(), 0600), 0);
  const Index result = index_of(temp.path());
  std::vector<std::string> displays;
  for (const SearchFile& file : *result.files) displays.push_back(file.display);
  // Sorted by the lower-cased text, ties by the exact path.
  EXPECT_EQ(displays, (std::vector<std::string>{"back/slash", "line\nbreak", "name with space", "README.md", "readme.md",
                                                "real/f", "\xef\xbf\xbd\xef\xbf\xbd"}));
  // The display shows two replacement characters for the bytes ff fe, from which the name cannot
  // be recovered; only `path` can still open the file. It sorts last because its text begins with
  // the byte ef, above the ASCII letters.
  EXPECT_EQ(result.files->back().path, stdfs::path("\xff\xfe"));
  EXPECT_EQ(result.files->front().path, stdfs::path("back\\slash"));
}

// Lower-casing can change the length: İ is the two bytes c4 b0 and becomes the three bytes 69 cc
// 87. A byte offset into `lower` therefore does not always fit `display`.
TEST(IndexTest, SearchFileLowerCasesFullyAndFoldsBackslashes) {
  const SearchFile file = SearchFile::make("Src\\\xc3\x84RGER/\xc4\xb0x.RS");
  EXPECT_EQ(file.display, "Src/\xc3\x84RGER/\xc4\xb0x.RS");
  // Ä becomes ä; İ becomes i and a combining dot (full lower-casing).
  EXPECT_EQ(file.lower, "src/\xc3\xa4rger/i\xcc\x87x.rs");
}

TEST(IndexTest, VanishingAndUnreadableFoldersAreCounted) {
  engine::test::TempFolder temp;
  make_tree(temp.path(), {"a/1", "b/2"});
  // A root that does not exist is one unreadable folder.
  const Index missing = index_of(temp / "missing");
  EXPECT_EQ(missing.unreadable, 1u);
  EXPECT_TRUE(missing.files->empty());
  // A folder its reader may not open.
  base::test::as_unprivileged([] {
    // The tree is made inside the callback, so the user who reads it also owns it and may change
    // its mode. The switch of user matters because mode 0 does not stop root from reading a
    // folder.
    engine::test::TempFolder own;
    make_tree(own.path(), {"a/1", "b/2"});
    ::chmod((own / "a").c_str(), 0);
    const Index result = index_of(own.path());
    ::chmod((own / "a").c_str(), 0755);
    // The closed folder counts once, whatever it holds, and the walk goes on to its sibling b.
    EXPECT_EQ(result.unreadable, 1u);
    EXPECT_EQ(indexed(result), std::set<std::string>{"b/2"});
  });
}

// Checks both sides of the limit: a tree of exactly k_index_cap files is whole, and one file more
// sets `truncated` while the list stays at the cap.
TEST(IndexTest, TheCapKeepsExactly250000Files) {
  engine::test::TempFolder temp;
  // Empty files in folders of a thousand, made with the raw calls.
  const std::size_t folders = k_index_cap / 1000;
  for (std::size_t f = 0; f < folders; ++f) {
    const stdfs::path folder = temp / std::to_string(f);
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    // Files are created relative to this descriptor, which spares resolving the whole path for
    // each of them.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    for (int i = 0; i < 1000; ++i) {
      const int fd = ::openat(dir, std::to_string(i).c_str(), O_WRONLY | O_CREAT, 0644);
      ASSERT_GE(fd, 0);
      ::close(fd);
    }
    ::close(dir);
  }
  const Index whole = index_of(temp.path());
  EXPECT_EQ(whole.files->size(), k_index_cap);
  EXPECT_FALSE(whole.truncated);
  base::test::write_file(temp / "one-more", "");
  const Index cut = index_of(temp.path());
  EXPECT_EQ(cut.files->size(), k_index_cap);
  EXPECT_TRUE(cut.truncated);
  // A cut list must still be sorted. Which file was left out is not checked.
  EXPECT_TRUE(std::is_sorted(cut.files->begin(), cut.files->end(), index_order));
}

// The flag is set before the walk starts, so nothing is found. `files` must still point to a list,
// as callers dereference it without a check.
TEST(IndexTest, CancellingReturnsWhatWasFound) {
  engine::test::TempFolder temp;
  make_tree(temp.path(), {"a", "b", "c/d"});
  const Index result = index(temp.path(), std::make_shared<std::atomic<bool>>(true));
  EXPECT_TRUE(result.files->empty());
}

// Compares the walk with ripgrep's on one tree. The options make rg follow the same rules:
// .gitignore files count without a repository, .ignore files do not, and rules from parent folders
// or the user's global settings stay out, so the machine's setup cannot change the result. The
// globs drop the version-control folders that --hidden would let in.
TEST(IndexTest, IndexedPathsEqualRipgrepFiles) {
  const stdfs::path rg = test::find_program("rg");
  if (rg.empty()) GTEST_SKIP() << "rg is not installed (scripts/setup installs it)";
  engine::test::TempFolder temp;
  // "/top-only" is anchored, so sub/top-only stays, while "logs/" matches at any depth and drops
  // sub/logs/y. "!keep.o" works because it comes after "*.o". In sub, a.md and deep/b.md go and
  // README.md stays.
  std::vector<std::string> tree = {".gitignore=*.o\n/top-only\nlogs/\n!keep.o\n", "keep.o", "drop.o", "top-only",
                                   "sub/top-only", "logs/x", "sub/logs/y", ".hidden/z", ".git/config", "x/.hg/y",
                                   "sub/.gitignore=*.md\n!README.md\n", "sub/a.md", "sub/README.md", "sub/deep/b.md",
                                   "name with space", ".ignore=*.txt\n", "t.txt", "\xc3\xa9t\xc3\xa9.c"};
  // Multiples of three get the ignored ".o": 17 of the 50 files drop out and 33 stay.
  for (int i = 0; i < 50; ++i) tree.push_back("gen/" + std::to_string(i % 7) + "/f" + std::to_string(i) + (i % 3 ? ".c" : ".o"));
  make_tree(temp.path(), tree);
  const std::string command = "cd '" + temp.path().string() + "' && '" + rg.string() +
                              "' --files --hidden --no-ignore-dot --no-ignore-global --no-ignore-parent "
                              "--no-ignore-exclude --no-require-git -g '!.git' -g '!.hg' -g '!.svn'";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  ASSERT_EQ(::pclose(pipe), 0);
  std::set<std::string> expected;
  std::istringstream lines(output);
  // One path per line, so this tree must hold no name with a line break.
  for (std::string line; std::getline(lines, line);) expected.insert(line.starts_with("./") ? line.substr(2) : line);
  EXPECT_EQ(indexed(index_of(temp.path())), expected);
}

// Sorts as the index does, since search breaks ties by position in the list.
std::vector<SearchFile> files_of(const std::vector<std::string>& paths) {
  std::vector<SearchFile> files;
  for (const std::string& path : paths) files.push_back(SearchFile::make(path));
  std::sort(files.begin(), files.end(), index_order);
  return files;
}

// search returns positions into `files`, best first, which are turned into display texts here.
std::vector<std::string> found(const std::vector<SearchFile>& files, std::string_view query) {
  std::atomic<bool> cancel{false};
  std::vector<std::string> out;
  for (std::size_t position : search(files, query, cancel)) out.push_back(files[position].display);
  return out;
}

// The first argument must already be lower-cased, as SearchFile::lower is. Letters split by a
// separator can beat a plain run: "ab" scores 90 in a_b.txt and 87 in ab.txt.
TEST(NameSearchTest, Scores) {
  const std::tuple<const char*, const char*, int> cases[] = {
      {"main.rs", "main", 159},     {"src/main.rs", "main", 158}, {"src/domain.rs", "main", 141},
      {"a_b.txt", "ab", 90},        {"ab.txt", "ab", 87},         {"main.rs", "main.rs", 363},
      {"src/main.rs", "main.rs", 362},
  };
  for (const auto& [lower, query, expected] : cases) EXPECT_EQ(score(lower, query), expected) << lower << " " << query;
  // No match is an empty optional, not a low number: an empty query matches and scores below zero.
  EXPECT_EQ(score("src/main.rs", "xyz"), std::nullopt);
  EXPECT_EQ(score("abc", ""), -3);
}

TEST(NameSearchTest, Orders) {
  const auto files = files_of({"src/domain.rs", "src/main.rs", "main.rs", "other.txt", "README.md", "readme.md"});
  EXPECT_EQ(found(files, "main"), (std::vector<std::string>{"main.rs", "src/main.rs", "src/domain.rs"}));
  // The query is trimmed, lower-cased and has its backslash turned into a slash, which gives
  // "src/main".
  EXPECT_EQ(found(files, "  SRC\\Main ").front(), "src/main.rs");
  EXPECT_EQ(found(files, "zzz"), std::vector<std::string>{});
  // Equal scores come in index order.
  EXPECT_EQ(found(files, "readme"), (std::vector<std::string>{"README.md", "readme.md"}));
  // A blank query: the shortest texts first, ties in index order.
  EXPECT_EQ(found(files, " \t"), (std::vector<std::string>{"main.rs", "other.txt", "README.md", "readme.md",
                                                          "src/main.rs", "src/domain.rs"}));
}

// All 1000 paths begin with "f" and match, so the limit alone decides how many come back.
TEST(NameSearchTest, KeepsTheHundredBestAndStopsWhenCancelled) {
  std::vector<std::string> paths;
  for (int i = 0; i < 1000; ++i) paths.push_back("f" + std::string(static_cast<std::size_t>(i % 50), 'x') + std::to_string(i));
  const auto files = files_of(paths);
  std::atomic<bool> cancel{false};
  const auto positions = search(files, "f", cancel);
  ASSERT_EQ(positions.size(), k_search_results);
  // Best first: scores never rise down the list.
  for (std::size_t i = 1; i < positions.size(); ++i)
    EXPECT_GE(*score(files[positions[i - 1]].lower, "f"), *score(files[positions[i]].lower, "f"));
  cancel = true;
  // A cancelled search gives no results at all, not the best so far.
  EXPECT_TRUE(search(files, "f", cancel).empty());
  // The longest path has 53 bytes ("f", 49 times "x", three digits), so a query of 10,000 letters
  // can match none.
  EXPECT_TRUE(search(files, std::string(10'000, 'q'), std::atomic<bool>{false}).empty());
}

}  // namespace
}  // namespace desktop::files::fs
