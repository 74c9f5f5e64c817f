// The instruction text of a chat's folder: which files count and in which
// order, links inside and outside the repository, unusable files, and the
// per-file and total budgets with their notes.
#include "engine/antigravity/rules.h"

#include <fstream>

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace engine::antigravity {
namespace {

namespace fs = std::filesystem;

// Builds small folder trees and compares the text that rules() returns for a folder with the exact
// text expected. Files are collected from the repository's root down to that folder, trimmed, cut
// to a limit per file and then to a budget for all, and files that were cut or left out are named
// in notes at the end. The expected text is put together with section(), which needs the file to
// exist already, so the tree is always written first.
void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

std::string section(const fs::path& file, const std::string& text) {
  // The heading shows the path with links resolved, so the comparison also holds where the
  // temporary folder itself is reached through a link. For a missing file canonical() throws.
  return "Instructions from " + fs::canonical(file).native() + ":\n" + text;
}

class RulesTest : public ::testing::Test {
 protected:
  fs::path repo() const { return m_folder / "repo"; }
  test::TempFolder m_folder;
};

TEST_F(RulesTest, RootFilesComeFirstAndGeminiBeforeAgentsInEachFolder) {
  fs::create_directories(repo() / ".git");
  write(repo() / "AGENTS.md", "root agents\n");
  // The spaces and the line feed around the text are missing from the expected section, while the
  // text itself stays as written.
  write(repo() / "GEMINI.md", "  root gemini  \n");
  write(repo() / "app" / "AGENTS.md", "app agents");
  write(repo() / "app" / "src" / "GEMINI.md", "src gemini");
  write(repo() / "other" / "GEMINI.md", "not on the way");
  write(m_folder / "GEMINI.md", "above the repository");

  EXPECT_EQ(rules(repo() / "app" / "src"),
            section(repo() / "GEMINI.md", "root gemini") + "\n\n" + section(repo() / "AGENTS.md", "root agents") +
                "\n\n" + section(repo() / "app" / "AGENTS.md", "app agents") + "\n\n" +
                section(repo() / "app" / "src" / "GEMINI.md", "src gemini"));
}

TEST_F(RulesTest, AFolderOutsideAnyRepositoryGivesOnlyItsOwnFiles) {
  // No .git is created here, so the parent's file is ignored. This holds as long as no folder
  // above the temporary one is a repository.
  fs::path chat = m_folder / "loose" / "chat";
  write(m_folder / "loose" / "GEMINI.md", "parent");
  write(chat / "AGENTS.md", "own");
  EXPECT_EQ(rules(chat), section(chat / "AGENTS.md", "own"));
  // A folder that does not exist gives an empty text and no error.
  EXPECT_EQ(rules(m_folder / "missing"), "");
}

TEST_F(RulesTest, LinksCountOnceAndNeverLeadOutOfTheRepository) {
  std::ofstream(m_folder / "secret.md") << "outside";
  write(repo() / ".git", "gitdir: elsewhere\n");  // a worktree's .git file
  write(repo() / "GEMINI.md", "shared");
  // Both names lead to one file, which must appear once, under its resolved path.
  fs::create_symlink("GEMINI.md", repo() / "AGENTS.md");
  fs::create_directories(repo() / "sub");
  // This link leaves the repository, so the text behind it must not show up, not even as a note.
  fs::create_symlink(m_folder / "secret.md", repo() / "sub" / "GEMINI.md");
  fs::create_directories(repo() / "sub" / "AGENTS.md");  // a folder, not a file
  EXPECT_EQ(rules(repo() / "sub"), section(repo() / "GEMINI.md", "shared"));
}

TEST_F(RulesTest, UnusableFilesGiveNoSection) {
  struct Case {
    const char* why;
    // A std::string can hold the NUL case: its explicit length 12 is 6 + 1 + 5. Without it the
    // text would end at "before" and be a usable file.
    std::string text;
  } cases[] = {
      {"white space only", " \n\t \r\n"},
      {"a NUL character", std::string("before\0after", 12)},
      {"not UTF-8", "caf\xe9"},
      {"empty", ""},
  };
  fs::create_directories(repo() / ".git");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    write(repo() / "GEMINI.md", c.text);
    EXPECT_EQ(rules(repo()), "");
  }
}

TEST_F(RulesTest, ALongFileIsCutAtALineFeedAndNamedInANote) {
  fs::create_directories(repo() / ".git");
  std::string line(99, 'a');
  line += '\n';
  std::string text;
  // A line is 100 bytes with its line feed, so the loop stops at exactly 30000 bytes, or 300
  // lines.
  while (text.size() < 30000)
    text += line;
  write(repo() / "GEMINI.md", text);
  write(repo() / "AGENTS.md", "short");
  // Finds the last line feed within the first k_rules_file_limit bytes and keeps what stands
  // before it. Line feeds are at 99, 199, 299 and so on, so a limit of 250, for example, would
  // keep 199 bytes.
  std::string kept = text.substr(0, text.rfind('\n', k_rules_file_limit - 1));
  // The note follows all the sections and does not stand next to the file that was cut.
  EXPECT_EQ(rules(repo()), section(repo() / "GEMINI.md", std::string(kept.substr(0, kept.size()))) + "\n\n" +
                               section(repo() / "AGENTS.md", "short") + "\n\nAdditional instructions: " +
                               fs::canonical(repo() / "GEMINI.md").native());

  // Without a line feed in its share nothing of it is kept, but the note is.
  write(repo() / "GEMINI.md", std::string(30000, 'b'));
  EXPECT_EQ(rules(repo()), section(repo() / "AGENTS.md", "short") + "\n\nAdditional instructions: " +
                               fs::canonical(repo() / "GEMINI.md").native());
}

TEST_F(RulesTest, OnceTheBudgetIsSpentFurtherFilesGiveOnlyNotes) {
  fs::create_directories(repo() / ".git");
  std::string block;
  // Lines of 80 bytes add up to exactly 20000 after 250 rounds.
  while (block.size() < 20000)
    block += std::string(79, 'c') + "\n";
  // Four folders of 20000 bytes each use up the 80000 bytes with headers.
  fs::path folder = repo();
  std::vector<fs::path> files;
  // Writes six files, each one folder deeper than the last: the first in the root, the sixth in
  // d0/d1/d2/d3/d4. Afterwards the path points to d5 below that, which has no file of its own.
  for (int i = 0; i < 6; ++i) {
    files.push_back(folder / "GEMINI.md");
    write(files.back(), block);
    folder /= "d" + std::to_string(i);
  }
  // The innermost folder has to exist, since rules() gives an empty text for a missing one.
  fs::create_directories(folder);
  std::string text = rules(folder);
  std::size_t sections = 0;
  for (std::size_t at = text.find("Instructions from "); at != std::string::npos;
       at = text.find("Instructions from ", at + 1))
    ++sections;
  EXPECT_EQ(sections, 4u) << "the fourth file is cut to what remains";
  // With its heading a section is longer than 20000 bytes, so three fit whole and the fourth does
  // not. Index 3 therefore has both a section and a note, indexes 4 and 5 just a note.
  for (std::size_t i = 3; i < files.size(); ++i)
    EXPECT_NE(text.find("Additional instructions: " + fs::canonical(files[i]).native()), std::string::npos) << i;
  // A file that was taken whole is not named in a note.
  EXPECT_EQ(text.find("Additional instructions: " + fs::canonical(files[0]).native()), std::string::npos);
  // The position of the first note equals the length of all sections and separators before it; the
  // notes themselves are not measured. If there were no note, the position would be the largest
  // possible value and the check would fail.
  std::size_t first_note = text.find("\n\nAdditional instructions: ");
  EXPECT_LE(first_note, k_rules_budget) << "sections with separators stay within the budget";
}

}  // namespace
}  // namespace engine::antigravity
