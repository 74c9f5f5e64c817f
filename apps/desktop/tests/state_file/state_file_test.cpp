// The state-file writer leaves a whole file with mode 0600 or the old file
// and no temporary sibling; the reader refuses what is not a regular file;
// the lock serialises two holders and refuses odd lock files.
#include "desktop/state_file/state_file.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "desktop_testing/state_files.h"
#include "support/temp_folder.h"

namespace desktop::state_file {
namespace {

using desktop::testing::file_bytes;
using desktop::testing::file_mode;
using desktop::testing::temporary_files;
using desktop::testing::write_bytes;

TEST(StateFile, WriteCreatesPrivateFoldersAndAWholeFileWithNoLeftovers) {
  engine::test::TempFolder temp;
  const auto path = temp / "a/b/settings.json";
  ASSERT_TRUE(write(path, "{\"x\":1}"));
  EXPECT_EQ(file_bytes(path), "{\"x\":1}");
  EXPECT_EQ(file_mode(path), 0600);
  EXPECT_EQ(file_mode(temp / "a"), 0700);
  EXPECT_EQ(file_mode(temp / "a/b"), 0700);
  // Replacing keeps the mode private even when the old file was not.
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  ASSERT_TRUE(write(path, "second"));
  EXPECT_EQ(file_bytes(path), "second");
  EXPECT_EQ(file_mode(path), 0600);
  EXPECT_TRUE(temporary_files(path.parent_path()).empty());
}

TEST(StateFile, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  engine::test::TempFolder temp;
  // The target is a folder that is not empty: the rename fails after the
  // temporary file was written.
  const auto target = temp / "state.json";
  std::filesystem::create_directories(target / "inside");
  EXPECT_FALSE(write(target, "bytes"));
  EXPECT_TRUE(std::filesystem::is_directory(target / "inside"));
  EXPECT_TRUE(temporary_files(temp.path()).empty());
  // A parent that is a file cannot be created.
  write_bytes(temp / "plain", "old");
  EXPECT_FALSE(write(temp / "plain/state.json", "bytes"));
  EXPECT_EQ(file_bytes(temp / "plain"), "old");
}

TEST(StateFile, TemporaryNamesAreDotTmpAndSixLettersOrDigits) {
  EXPECT_TRUE(is_temporary_name(".tmpAb3dE9"));
  EXPECT_FALSE(is_temporary_name(".tmpAb3dE"));
  EXPECT_FALSE(is_temporary_name(".tmpAb3dE9x"));
  EXPECT_FALSE(is_temporary_name(".tmpAb-dE9"));
  EXPECT_FALSE(is_temporary_name("settings.json"));
}

TEST(StateFile, ReadAnswersNothingForAMissingFileAndRefusesWhatIsNotARegularFile) {
  engine::test::TempFolder temp;
  EXPECT_EQ(read(temp / "missing.json").value(), std::nullopt);
  std::filesystem::create_symlink(temp / "nowhere", temp / "dangling");
  EXPECT_EQ(read(temp / "dangling").value(), std::nullopt);
  write_bytes(temp / "file.json", "{}");
  EXPECT_EQ(read(temp / "file.json").value(), std::optional<std::string>("{}"));

  std::filesystem::create_directory(temp / "folder");
  ASSERT_EQ(::mkfifo((temp / "fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", temp / "zero");
  for (const char* name : {"folder", "fifo", "zero"})
    EXPECT_FALSE(read(temp / name)) << name << " is no regular file and must not block or read forever";

  // A sparse file larger than the limit is refused without being read.
  {
    std::ofstream big(temp / "big.json");
    big.seekp(static_cast<std::streamoff>(k_read_limit + 1));
    big << ' ';
  }
  EXPECT_FALSE(read(temp / "big.json"));
}

TEST(StateFile, TheLockIsExclusiveAndReleasedWhenDropped) {
  engine::test::TempFolder temp;
  const auto path = temp / "projects.json.lock";
  std::optional<Lock> first(Lock::acquire(path).value());
  EXPECT_EQ(file_mode(path), 0600);
  std::atomic<bool> second_held = false;
  std::thread other([&] {
    Lock second = Lock::acquire(path).value();
    second_held = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(second_held) << "a second holder waits";
  first.reset();
  other.join();
  EXPECT_TRUE(second_held);
  EXPECT_TRUE(std::filesystem::exists(path)) << "the lock file stays";
}

TEST(StateFile, ALockFileThatIsALinkOrAFolderIsRefusedAndLeftAlone) {
  engine::test::TempFolder temp;
  write_bytes(temp / "target", "keep");
  std::filesystem::create_symlink(temp / "target", temp / "linked.lock");
  EXPECT_FALSE(Lock::acquire(temp / "linked.lock"));
  EXPECT_EQ(file_bytes(temp / "target"), "keep");
  std::filesystem::create_symlink(temp / "absent", temp / "dangling.lock");
  EXPECT_FALSE(Lock::acquire(temp / "dangling.lock"));
  EXPECT_FALSE(std::filesystem::exists(temp / "absent")) << "no file is created through a link";
  std::filesystem::create_directory(temp / "folder.lock");
  EXPECT_FALSE(Lock::acquire(temp / "folder.lock"));
  ASSERT_EQ(::mkfifo((temp / "fifo.lock").c_str(), 0600), 0);
  EXPECT_FALSE(Lock::acquire(temp / "fifo.lock"));
}

}  // namespace
}  // namespace desktop::state_file
