// File links in replies, on real files in a temporary folder: what is
// linked, how it is labelled and escaped, what is left alone, and that a
// link out of the project is never followed.
#include "desktop/ai/file_links.h"

#include <string>

#include <gtest/gtest.h>

#include "files/files_support.h"
#include "support/temp_folder.h"

namespace desktop::ai::file_links {
namespace {

namespace stdfs = std::filesystem;

class FileLinksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    files::test::make_tree(root(), {"src/app.rs", "a/mod.rs", "b/mod.rs", "Makefile", "notes:abc", "docs/",
                                    "my file (1).txt", "deep/x/mod.rs"});
  }
  const stdfs::path& root() const { return m_folder.path(); }
  std::string linked(std::string_view text) const { return link_file_spans(text, root()).value_or("<none>"); }

  engine::test::TempFolder m_folder;
};

TEST_F(FileLinksTest, LinksExistingFilesWithLocationsAndShortLabels) {
  struct Case {
    const char* text;
    const char* expect;
  };
  // The label is the shortest tail of the path that tells it from the other files linked in the
  // same text. "a/mod.rs" alone becomes "mod.rs" although "b/mod.rs" exists on disk; once both are
  // named, each keeps its folder. The target is always the path from the root.
  const Case cases[] = {
      {"See `src/app.rs:12:5`.", "See [`app.rs:12:5`](src/app.rs:12:5)."},
      {"`a/mod.rs` and `b/mod.rs`", "[`a/mod.rs`](a/mod.rs) and [`b/mod.rs`](b/mod.rs)"},
      {"only `a/mod.rs`", "only [`mod.rs`](a/mod.rs)"},
      {"`a/mod.rs` `deep/x/mod.rs`", "[`a/mod.rs`](a/mod.rs) [`x/mod.rs`](deep/x/mod.rs)"},
      {"`Makefile:12`", "[`Makefile:12`](Makefile:12)"},
      {"`notes:abc`", "[`notes:abc`](notes:abc)"},
      {"`./src/app.rs`", "[`app.rs`](src/app.rs)"},
      {"`src\\app.rs`", "[`app.rs`](src/app.rs)"},
      {"`my file (1).txt`", "[`my file (1).txt`](my%20file%20%281%29.txt)"},
      {"two\n`Makefile` lines", "two\n[`Makefile`](Makefile) lines"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(linked(c.text), c.expect) << c.text;
}

TEST_F(FileLinksTest, LeavesEverythingElseAlone) {
  // Each text must give an empty optional, not an equal copy. In the last two, a fence of four
  // backticks is not closed by three, and "~~~" is not closed by backticks, so both spans stay
  // inside code.
  const char* unchanged[] = {
      "``Makefile``",
      "[`Makefile`](x)",
      "\\`Makefile`",
      "`Makefile`]",
      "` Makefile`",
      "`https://example.com/Makefile`",
      "`missing.rs`",
      "`docs`",
      "`../Makefile`",
      "`src/../Makefile`",
      "`:12`",
      "`Makefile",
      "no code at all",
      "````\n`Makefile`\n```\n`Makefile`\n````",
      "~~~\n`Makefile`\n```\n`Makefile`",
  };
  for (const char* text : unchanged)
    EXPECT_FALSE(link_file_spans(text, root()).has_value()) << text;
  // Text after a fence that closes is searched again.
  EXPECT_EQ(linked("````\n`Makefile`\n```` \n`Makefile`"), "````\n`Makefile`\n```` \n[`Makefile`](Makefile)");
  // A run of other length is skipped when looking for the close.
  EXPECT_EQ(linked("`Makefile`` x `"), "<none>");
  // The run of two finds no partner and stays plain text; the search goes on behind it and still
  // finds the single-backtick span.
  EXPECT_EQ(linked("`` x `Makefile`"), "`` x [`Makefile`](Makefile)");
}

TEST_F(FileLinksTest, AbsolutePathsMustLieUnderTheRoot) {
  // An absolute path is linked by its part below the root, with the line number kept.
  std::string inside = "`" + (root() / "src/app.rs").string() + ":3`";
  EXPECT_EQ(linked(inside), "[`app.rs:3`](src/app.rs:3)");
  EXPECT_EQ(linked("`/etc/hostname`"), "<none>");
  EXPECT_EQ(linked("`" + root().string() + "`"), "<none>");
}

TEST_F(FileLinksTest, ALinkThatLeadsOutOfTheProjectIsNotLinked) {
  engine::test::TempFolder outside;
  files::test::make_tree(outside.path(), {"secret.txt"});
  stdfs::create_symlink(outside.path() / "secret.txt", root() / "escape.txt");
  stdfs::create_symlink(outside.path(), root() / "away");
  // The alias leads to a file inside the root, so it is linked, under its own name and not its
  // target's.
  stdfs::create_symlink(root() / "Makefile", root() / "alias");
  EXPECT_EQ(linked("`escape.txt`"), "<none>");
  EXPECT_EQ(linked("`away/secret.txt`"), "<none>");
  EXPECT_EQ(linked("`alias`"), "[`alias`](alias)");
}

TEST_F(FileLinksTest, HugeAndMalformedRepliesFinish) {
  EXPECT_FALSE(link_file_spans(std::string(1 << 20, '`'), root()).has_value());
  std::string alternating;
  // Runs of one, two and three backticks take turns, so an opener meets runs of the wrong length
  // before one that can close it.
  for (int i = 0; i < 100'000; ++i)
    alternating += (i % 3 == 0) ? "`a" : (i % 3 == 1 ? "``b" : "```c");
  EXPECT_FALSE(link_file_spans(alternating, root()).has_value());
  // The byte 0xff never occurs in UTF-8.
  EXPECT_EQ(linked("`Makefile\xff`"), "<none>");
}

}  // namespace
}  // namespace desktop::ai::file_links
