// The instruction files found on disk for each agent: the walk up from the
// project folder, the agent's own folder, and which files count.
#include "engine/capabilities/instructions.h"

#include <fstream>

#include <gtest/gtest.h>

#include "support/environment.h"
#include "support/temp_folder.h"

namespace engine::capabilities {
namespace {

namespace fs = std::filesystem;
using protocol::Provider;

// Makes the missing parent folders first, since opening a file for writing does not create them.
void touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before the code under test looks for it.
  std::ofstream(path) << "instructions\n";
}

// The recorded paths inside `root`, relative to it: the walk goes on past
// the test's folder, where the machine may hold files of its own.
std::vector<std::string> found_under(const protocol::CapabilityCatalog& catalog, const fs::path& root) {
  std::vector<std::string> paths;
  for (const protocol::Capability& entry : catalog.entries) {
    // These checks run for every entry, including ones outside `root` that are then left out of
    // the result.
    EXPECT_EQ(entry.kind, protocol::CapabilityKind::Instruction);
    EXPECT_FALSE(entry.enabled);
    EXPECT_EQ(entry.name, entry.path->filename().string());
    // The comparison works on the text of the paths and follows no links. With root /t/r, an entry
    // /t/AGENTS.md becomes ../AGENTS.md and is left out, while /t/r/a/AGENTS.md becomes
    // a/AGENTS.md and stays.
    fs::path relative = entry.path->lexically_relative(root);
    if (!relative.empty() && *relative.begin() != "..")
      paths.push_back(relative.string());
  }
  return paths;
}

// Starts each test without the variables that name a home or an agent folder, so settings of the
// machine cannot add entries. A test sets just the ones it is about. A new variable read by the
// instruction lookup belongs in the list in SetUp.
class InstructionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name :
         {"USERPROFILE", "HOME", "CODEX_HOME", "CLAUDE_CONFIG_DIR", "GROK_HOME", "PI_CODING_AGENT_DIR", "XDG_CONFIG_HOME"})
      m_environment.unset(name);
  }

  test::ScopedEnvironment m_environment;
  test::TempFolder m_root;
};

TEST_F(InstructionsTest, WalksUpFromProject) {
  fs::path project = m_root / "a/b/project";
  fs::create_directories(project);
  touch(project / "AGENTS.md");
  // The folder a/b between this one and the project holds no file, so the test also shows that an
  // empty folder does not end the walk. The CLAUDE.md next to this file must not appear for Codex.
  touch(m_root / "a/AGENTS.override.md");
  touch(m_root / "a/CLAUDE.md");
  m_environment.set("CODEX_HOME", (m_root / "codex").string());
  touch(m_root / "codex/AGENTS.override.md");
  touch(m_root / "codex/AGENTS.md");

  // Joining an empty path adds a trailing slash. The walk must not take that for one more folder,
  // or the project's file could be listed twice. The expected order is nearest folder first and
  // the agent's own folder last.
  protocol::CapabilityCatalog catalog = instructions(Provider::Codex, project / "");
  EXPECT_EQ(found_under(catalog, m_root.path()),
            (std::vector<std::string>{"a/b/project/AGENTS.md", "a/AGENTS.override.md", "codex/AGENTS.override.md",
                                      "codex/AGENTS.md"}));
  // Guards the access to the first entry, which is the file nearest to the project.
  ASSERT_FALSE(catalog.entries.empty());
  EXPECT_EQ(catalog.entries[0].description, "Found on disk. The CLI controls when and whether this file applies.");
  EXPECT_EQ(catalog.notes,
            (std::vector<std::string>{
                "Instruction files listed here are conventional sources, not a report of loaded context. The CLI "
                "also controls nested rules, imports, overrides, and configured instructions.",
                "Codex exposes skills through app-server. Terminal slash commands are not advertised here."}));
}

TEST_F(InstructionsTest, AgentFolderInsideWalkIsListedOnce) {
  fs::path project = m_root / "project";
  touch(project / "AGENTS.md");
  // The trailing slash makes the variable's text differ from the project path although both name
  // one folder. The file is found by the walk and again in the agent's folder, and must be listed
  // once.
  m_environment.set("CODEX_HOME", project.string() + "/");
  EXPECT_EQ(found_under(instructions(Provider::Codex, project), m_root.path()),
            std::vector<std::string>{"project/AGENTS.md"});
}

TEST_F(InstructionsTest, StopsAfterSixtyFourFolders) {
  fs::path project = m_root.path();
  // Builds d1/d2/.../d70 below the test's folder, deeper than the walk is allowed to go.
  for (int depth = 1; depth <= 70; ++depth)
    project /= "d" + std::to_string(depth);
  fs::create_directories(project);
  // From d70 upwards, d7 is the 64th folder and d6 the 65th.
  fs::path d6 = project;
  // Runs for depth 70 down to 7, which is 64 steps up from d70, and so ends at d6. The walk counts
  // the project as its first folder, so its 64th is d7.
  for (int depth = 70; depth > 6; --depth)
    d6 = d6.parent_path();
  touch(d6 / "d7/AGENTS.md");
  touch(d6 / "AGENTS.md");
  // The agent's own folder is outside the limited walk: its file is expected even though the walk
  // stops long before reaching the test's folder.
  m_environment.set("GROK_HOME", (m_root / "grok").string());
  touch(m_root / "grok/AGENTS.md");
  touch(m_root / "grok/CLAUDE.md");

  std::vector<std::string> found = found_under(instructions(Provider::Grok, project), m_root.path());
  ASSERT_EQ(found.size(), 2u);
  // Compares the end only, as the full relative path repeats all the levels above.
  EXPECT_TRUE(found[0].ends_with("d6/d7/AGENTS.md")) << found[0];
  EXPECT_EQ(found[1], "grok/AGENTS.md") << "only the first name in the agent's own folder";
}

TEST_F(InstructionsTest, OnlyRegularFilesCount) {
  fs::path project = m_root / "project";
  // This makes a folder that is named like an instruction file, so a check for mere existence
  // would list it.
  fs::create_directories(project / "AGENTS.md");
  touch(m_root / "target.md");
  // A link to a regular file counts and is reported under its own path, not the target's. The next
  // link points to nothing and must be skipped without an error.
  fs::create_symlink(m_root / "target.md", project / "CLAUDE.md");
  fs::create_symlink(m_root / "missing.md", project / ".cursorrules");
  EXPECT_EQ(found_under(instructions(Provider::Cursor, project), m_root.path()),
            std::vector<std::string>{"project/CLAUDE.md"});
}

TEST_F(InstructionsTest, SameNameInProjectAndAgentFolder) {
  fs::path project = m_root / "project";
  touch(project / "CLAUDE.md");
  // Three files share one name and stay apart because their paths differ. In the project both
  // CLAUDE.md and .claude/CLAUDE.md count, while the home folder gives just the first name found,
  // so its CLAUDE.local.md is not expected.
  touch(project / ".claude/CLAUDE.md");
  m_environment.set("HOME", (m_root / "home").string());
  touch(m_root / "home/.claude/CLAUDE.md");
  touch(m_root / "home/.claude/CLAUDE.local.md");
  EXPECT_EQ(found_under(instructions(Provider::Claude, project), m_root.path()),
            (std::vector<std::string>{"project/CLAUDE.md", "project/.claude/CLAUDE.md", "home/.claude/CLAUDE.md"}));
}

TEST_F(InstructionsTest, AgentFolders) {
  fs::path project = m_root / "project";
  fs::create_directories(project);
  m_environment.set("HOME", (m_root / "home").string());
  // With both variables set, the Grok lookup below must use USERPROFILE: a matching file exists
  // under each of the two folders, and just the one under profile is expected.
  m_environment.set("USERPROFILE", (m_root / "profile").string());
  touch(m_root / "home/.grok/AGENTS.md");
  touch(m_root / "profile/.grok/AGENTS.md");
  touch(m_root / "profile/.omp/agent/AGENTS.md");
  touch(m_root / "xdg/opencode/AGENTS.md");
  touch(m_root / "home/.pi/agent/AGENTS.override.md");
  touch(m_root / "home/.pi/agent/CLAUDE.md");
  m_environment.set("XDG_CONFIG_HOME", (m_root / "xdg").string());

  EXPECT_EQ(found_under(instructions(Provider::Grok, project), m_root.path()),
            std::vector<std::string>{"profile/.grok/AGENTS.md"});
  EXPECT_EQ(found_under(instructions(Provider::Omp, project), m_root.path()),
            std::vector<std::string>{"profile/.omp/agent/AGENTS.md"});
  EXPECT_EQ(found_under(instructions(Provider::Opencode, project), m_root.path()),
            std::vector<std::string>{"xdg/opencode/AGENTS.md"});
  // Pi's own folder comes from HOME, and all of its names are looked for.
  EXPECT_EQ(found_under(instructions(Provider::Pi, project), m_root.path()),
            (std::vector<std::string>{"home/.pi/agent/AGENTS.override.md", "home/.pi/agent/CLAUDE.md"}));
}

// A variable that is set to an empty text still counts as set. The lookup must not fall back to
// HOME, where a matching file is waiting.
TEST_F(InstructionsTest, SetButEmptyVariableNamesTheFolder) {
  fs::path project = m_root / "project";
  fs::create_directories(project);
  m_environment.set("HOME", (m_root / "home").string());
  touch(m_root / "home/.grok/AGENTS.md");
  m_environment.set("GROK_HOME", "");
  EXPECT_TRUE(found_under(instructions(Provider::Grok, project), m_root.path()).empty());
}

// An empty folder variable must not turn the names into paths relative to
// wherever the engine runs.
TEST_F(InstructionsTest, EmptyVariableIsNotTheWorkingFolder) {
  fs::path project = m_root / "project";
  fs::create_directories(project);
  touch(m_root / "cwd/AGENTS.md");
  touch(m_root / "cwd/.codex/AGENTS.md");
  fs::path previous = fs::current_path();
  // The working folder belongs to the whole process, so it is put back before the checks below,
  // and the two results are kept as numbers until then.
  fs::current_path(m_root / "cwd");
  m_environment.set("CODEX_HOME", "");
  // Counts the raw entries because found_under() would hide the very mistake looked for: a
  // relative path has no relative form against an absolute root, gives an empty path and is left
  // out.
  std::size_t with_empty_variable = instructions(Provider::Codex, project).entries.size();
  m_environment.unset("CODEX_HOME");
  // Here the empty profile would turn the agent's folder into ".codex" in the working folder,
  // where a file exists. The home folder named on the next line is never created, so it cannot add
  // an entry.
  m_environment.set("USERPROFILE", "");
  m_environment.set("HOME", (m_root / "home").string());
  std::size_t with_empty_profile = instructions(Provider::Codex, project).entries.size();
  fs::current_path(previous);
  EXPECT_EQ(with_empty_variable, 0u);
  EXPECT_EQ(with_empty_profile, 0u);
}

TEST_F(InstructionsTest, AntigravityAndMuse) {
  fs::path project = m_root / "project";
  touch(project / "GEMINI.md");
  protocol::CapabilityCatalog antigravity = instructions(Provider::Antigravity, project);
  ASSERT_EQ(found_under(antigravity, m_root.path()), std::vector<std::string>{"project/GEMINI.md"});
  EXPECT_EQ(antigravity.entries[0].description,
            "Found on disk. Tavrolith sends it to Antigravity when a chat starts, if it is inside this project's "
            "repository (up to 24 KB).");
  EXPECT_EQ(antigravity.notes.size(), 1u);

  // The same project gives Muse no entries, although it holds a GEMINI.md, but still one note.
  protocol::CapabilityCatalog muse = instructions(Provider::Muse, project);
  EXPECT_TRUE(muse.entries.empty());
  EXPECT_EQ(muse.notes.size(), 1u);
}

// The parent of "/" is "/" itself, so a walk that waits for an empty parent would never end. Files
// in the machine's root are allowed for, which is why the loop checks where entries lie and not
// how many there are.
TEST_F(InstructionsTest, RootFolderEndsTheWalk) {
  protocol::CapabilityCatalog catalog = instructions(Provider::Codex, "/");
  for (const protocol::Capability& entry : catalog.entries)
    EXPECT_EQ(entry.path->parent_path(), "/");
  EXPECT_EQ(catalog.notes.size(), 2u);
}

}  // namespace
}  // namespace engine::capabilities
