// The empty folders that the engine's own agent runs start in.
#include "engine/process/probe_folder.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <utility>

#include <gtest/gtest.h>

#include "support/environment.h"
#include "support/temp_folder.h"

namespace engine::process {
namespace {

namespace fs = std::filesystem;

class ProbeFolderTest : public ::testing::Test {
 protected:
  ProbeFolderTest() {
    m_environment.set("TAVROLITH_DATA_DIR", (m_root / "data").string());
    m_environment.unset("TAVROLITH_PROBES_DIR");
    fs::create_directories(m_root / "tmp");
    m_environment.set("TMPDIR", (m_root / "tmp").string());
    fs::create_directories(m_root / "runtime");
    m_environment.set("XDG_RUNTIME_DIR", (m_root / "runtime").string());
  }

  static fs::perms mode(const fs::path& path) { return fs::status(path).permissions() & fs::perms::all; }

  test::TempFolder m_root;
  test::ScopedEnvironment m_environment;
};

TEST_F(ProbeFolderTest, EachRunHasAnEmptyFolderOfItsOwnThatGoesWithIt) {
  fs::path first_path;
  {
    Result<ProbeFolder> first = ProbeFolder::make();
    ASSERT_TRUE(first) << first.error().message;
    Result<ProbeFolder> second = ProbeFolder::make();
    ASSERT_TRUE(second) << second.error().message;
    first_path = first->path();
    EXPECT_NE(first_path, second->path());
    EXPECT_EQ(first_path.parent_path(), m_root / "data" / "probes");
    EXPECT_TRUE(fs::is_directory(first_path));
    EXPECT_TRUE(fs::is_empty(first_path));
    EXPECT_EQ(mode(first_path), fs::perms::owner_all);
    EXPECT_EQ(mode(m_root / "data" / "probes"), fs::perms::owner_all);

    // What a run leaves goes with the folder; a link it left is taken
    // away without reaching what it names.
    fs::create_directories(m_root / "kept");
    std::ofstream(m_root / "kept" / "file") << "x";
    fs::create_directories(first_path / "made" / "deeper");
    std::ofstream(first_path / "made" / "deeper" / "file") << "x";
    fs::create_directory_symlink(m_root / "kept", first_path / "link");

    // A moved folder belongs to its new owner alone.
    ProbeFolder moved = std::move(*first);
    EXPECT_EQ(moved.path(), first_path);
    first = Result<ProbeFolder>(std::move(*second));
    EXPECT_TRUE(fs::exists(first_path));
  }
  EXPECT_FALSE(fs::exists(first_path));
  EXPECT_TRUE(fs::exists(m_root / "kept" / "file"));
  EXPECT_TRUE(fs::is_empty(m_root / "data" / "probes"));
}

// A killed engine leaves its runs' folders behind; the next run takes away
// those an hour old and leaves younger ones, which may be another engine's.
TEST_F(ProbeFolderTest, FoldersLeftBehindGoOnceTheyAreAnHourOld) {
  const fs::path root = m_root / "data" / "probes";
  fs::create_directories(root / "run-old" / "inside");
  fs::create_directories(root / "run-young");
  fs::create_directories(root / "other-old");
  const auto now = fs::file_time_type::clock::now();
  fs::last_write_time(root / "run-old", now - std::chrono::hours(2));
  fs::last_write_time(root / "other-old", now - std::chrono::hours(2));
  fs::last_write_time(root / "run-young", now - std::chrono::minutes(10));
  Result<ProbeFolder> folder = ProbeFolder::make();
  ASSERT_TRUE(folder) << folder.error().message;
  EXPECT_FALSE(fs::exists(root / "run-old"));
  EXPECT_TRUE(fs::exists(root / "run-young"));
  EXPECT_TRUE(fs::exists(root / "other-old"));
  EXPECT_TRUE(fs::exists(folder->path()));
}

// A desktop on a throw-away data folder points its engine's runs there: the
// data folder is then left as it was.
TEST_F(ProbeFolderTest, TheProbesVariableNamesTheFolderInPlaceOfTheDataFolders) {
  const fs::path own = m_root / "throw-away" / "probes";
  m_environment.set("TAVROLITH_PROBES_DIR", own.string());
  {
    Result<ProbeFolder> folder = ProbeFolder::make();
    ASSERT_TRUE(folder) << folder.error().message;
    EXPECT_EQ(folder->path().parent_path(), own);
    EXPECT_EQ(mode(own), fs::perms::owner_all);
    EXPECT_EQ(mode(folder->path()), fs::perms::owner_all);
  }
  EXPECT_TRUE(fs::is_empty(own));
  EXPECT_FALSE(fs::exists(m_root / "data"));

  m_environment.set("TAVROLITH_PROBES_DIR", "");
  Result<ProbeFolder> folder = ProbeFolder::make();
  ASSERT_TRUE(folder) << folder.error().message;
  EXPECT_EQ(folder->path().parent_path(), m_root / "data" / "probes") << "an empty value counts as unset";
}

TEST_F(ProbeFolderTest, ARelativeDataFolderGivesAnAbsolutePath) {
  const fs::path before = fs::current_path();
  fs::current_path(m_root.path());
  m_environment.set("TAVROLITH_DATA_DIR", "relative-data");
  Result<ProbeFolder> folder = ProbeFolder::make();
  fs::current_path(before);
  ASSERT_TRUE(folder) << folder.error().message;
  EXPECT_TRUE(folder->path().is_absolute()) << folder->path();
  EXPECT_EQ(folder->path().parent_path(), m_root / "relative-data" / "probes");
}

// The shared temporary folder is never used: a ".git" and a ".claude" that
// anyone left there would stand above the run's folder.
TEST_F(ProbeFolderTest, WithoutADataFolderTheRuntimeFolderHoldsItAndWithoutEitherItFails) {
  // A regular file where the data folder would be.
  std::ofstream(m_root / "file") << "x";
  m_environment.set("TAVROLITH_DATA_DIR", (m_root / "file" / "data").string());
  {
    Result<ProbeFolder> folder = ProbeFolder::make();
    ASSERT_TRUE(folder) << folder.error().message;
    EXPECT_EQ(folder->path().parent_path(), m_root / "runtime");
    EXPECT_EQ(mode(folder->path()), fs::perms::owner_all);
  }
  EXPECT_TRUE(fs::is_empty(m_root / "runtime"));

  for (const char* runtime : {"", "relative", "/nonexistent-runtime-folder"}) {
    m_environment.set("XDG_RUNTIME_DIR", runtime);
    Result<ProbeFolder> none = ProbeFolder::make();
    ASSERT_FALSE(none) << runtime << ": " << none->path();
    EXPECT_EQ(none.error().message, "Not a directory") << runtime;
  }
  EXPECT_TRUE(fs::is_empty(m_root / "tmp"));
}

}  // namespace
}  // namespace engine::process
