// Scratch folders: the refusal without a no-op browser, the lock that marks a
// folder in use, removal after the owner lets go, and the sweep over every
// kind of entry a scratch root can hold, with locks held by this process and
// by another.
#include "engine/antigravity/scratch.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>

#include <fstream>
#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "runtime/runtime_fixture.h"
#include "support/environment.h"
#include "support/temp_folder.h"

// A folder entry that the system cannot read: while a test arms it, the
// calling thread's next reads of any folder fail with EIO, as a damaged
// entry's read does, and every other read goes to the C library.
namespace {
thread_local int t_failing_reads = 0;

template <class Entry>
Entry* read_entry(DIR* stream, const char* name) {
  if (t_failing_reads > 0) {
    --t_failing_reads;
    errno = EIO;
    return nullptr;
  }
  static auto* real = reinterpret_cast<Entry* (*)(DIR*)>(::dlsym(RTLD_NEXT, name));
  return real(stream);
}
}  // namespace

extern "C" struct dirent* readdir(DIR* stream) { return read_entry<struct dirent>(stream, "readdir"); }
extern "C" struct dirent64* readdir64(DIR* stream) { return read_entry<struct dirent64>(stream, "readdir64"); }

namespace engine::antigravity {
namespace {

namespace fs = std::filesystem;
using runtime::test::eventually;

process::Command with_browser() {
  process::Command command;
  command.program = "/bin/true";
  command.set_env("BROWSER", "'/opt/engine' --noop-browser %s");
  return command;
}

std::set<std::string> names(const fs::path& root) {
  std::set<std::string> found;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(root, error))
    found.insert(entry.path().filename().string());
  return found;
}

// Another process that holds the lock of `lock` until it is killed.
class LockHolder {
 public:
  explicit LockHolder(const fs::path& lock) {
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    m_pid = ::fork();
    if (m_pid == 0) {
      int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT, 0666);
      char ok = (fd >= 0 && ::flock(fd, LOCK_EX) == 0) ? '1' : '0';
      (void)::write(ready[1], &ok, 1);
      for (;;)
        ::pause();
    }
    ::close(ready[1]);
    char ok = '0';
    EXPECT_EQ(::read(ready[0], &ok, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(ok, '1');
  }
  ~LockHolder() { stop(); }
  void stop() {
    if (m_pid <= 0)
      return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }

 private:
  pid_t m_pid = -1;
};

TEST(ScratchTest, ACommandWithoutBrowserIsRefusedAndNothingIsCreated) {
  test::TempFolder folder;
  const fs::path root = folder / "antigravity" / "tmp";
  for (bool removed : {false, true}) {
    process::Command command;
    if (removed)
      command.remove_env("BROWSER");
    Result<Scratch> scratch = Scratch::create_in(root, command);
    ASSERT_FALSE(scratch);
    EXPECT_EQ(scratch.error().message, k_no_safe_browser);
    EXPECT_FALSE(fs::exists(folder / "antigravity"));
    EXPECT_EQ(command.environment.count("TMPDIR"), 0u);
  }
}

TEST(ScratchTest, TheFolderIsLockedWhileOwnedAndGoesWithItsLockWhenDropped) {
  test::TempFolder folder;
  const fs::path root = folder / "tmp";
  process::Command command = with_browser();
  fs::path path;
  {
    Result<Scratch> scratch = Scratch::create_in(root, command);
    ASSERT_TRUE(scratch) << scratch.error().message;
    path = scratch->path();
    EXPECT_EQ(path.parent_path(), root);
    EXPECT_EQ(path.filename().string().find(fmt::format("{:x}-", ::getpid())), 0u);
    for (const char* variable : {"TEMP", "TMP", "TMPDIR"})
      EXPECT_EQ(command.environment.at(variable), path.native()) << variable;
    std::ofstream(path / "left.txt") << "work";
    fs::create_directories(path / "deep" / "er");

    // In use: a sweep leaves it, and so does a second owner's sweep.
    sweep(root);
    EXPECT_TRUE(fs::exists(path / "left.txt"));
    process::Command second_command = with_browser();
    Result<Scratch> second = Scratch::create_in(root, second_command);
    ASSERT_TRUE(second);
    EXPECT_NE(second->path(), path);
    EXPECT_TRUE(fs::exists(path));

    // Moved, not copied: only the last owner removes it.
    Scratch moved = std::move(*scratch);
    EXPECT_TRUE(fs::exists(path));
  }
  finish_cleanup();
  EXPECT_TRUE(names(root).empty()) << "folders and lock files are gone";
}

TEST(ScratchTest, SweepDeletesOnlyStaleFolders) {
  test::TempFolder folder;
  test::TempFolder outside;
  const fs::path root = folder / "tmp";
  fs::create_directories(root);
  std::ofstream(outside / "keep.txt") << "outside";

  auto make = [&](const std::string& name) {
    fs::create_directories(root / name / "inner");
    std::ofstream(root / name / "inner" / "file") << "x";
  };
  // No lock file at all.
  make("1-a");
  // A lock file that nobody holds.
  make("1-b");
  std::ofstream(root / "1-b.lock");
  // Locked by this process through another open file.
  make("1-c");
  int held = ::open((root / "1-c.lock").c_str(), O_WRONLY | O_CREAT, 0666);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  // Locked by another process.
  make("1-d");
  LockHolder holder(root / "1-d.lock");
  // A lock "file" that cannot be opened for writing.
  make("1-e");
  fs::create_directories(root / "1-e.lock");
  // A lock file without its folder, and a plain file.
  std::ofstream(root / "2-f.lock");
  std::ofstream(root / "notes.txt") << "plain";
  // A link to a folder outside the root: removed as a link, never followed.
  fs::create_directory_symlink(outside.path(), root / "1-g");

  sweep(root);

  EXPECT_EQ(names(root), (std::set<std::string>{"1-c", "1-c.lock", "1-d", "1-d.lock", "1-e", "1-e.lock",
                                                  "2-f.lock", "notes.txt"}));
  EXPECT_TRUE(fs::exists(root / "1-c" / "inner" / "file"));
  EXPECT_TRUE(fs::exists(root / "1-d" / "inner" / "file"));
  EXPECT_TRUE(fs::exists(outside / "keep.txt")) << "the sweep never descends through a link";

  // Once their owners are gone, the next sweep takes them.
  ::close(held);
  holder.stop();
  sweep(root);
  EXPECT_EQ(names(root), (std::set<std::string>{"1-e", "1-e.lock", "2-f.lock", "notes.txt"}));

  // A root that cannot be listed is no error.
  sweep(folder / "missing");
}

// An entry that cannot be read is passed over: the stale folders listed
// after it are still deleted, and a stream that keeps failing ends the sweep.
TEST(ScratchTest, TheSweepPassesOverAnEntryItCannotRead) {
  test::TempFolder folder;
  const fs::path root = folder / "tmp";
  for (const char* name : {"1-a", "1-b", "1-c"})
    fs::create_directories(root / name / "inner");
  std::ofstream(root / "notes.txt") << "plain";

  t_failing_reads = 1;
  sweep(root);
  EXPECT_EQ(t_failing_reads, 0);
  EXPECT_EQ(names(root), std::set<std::string>{"notes.txt"});

  fs::create_directories(root / "1-d");
  t_failing_reads = 1000;
  sweep(root);
  EXPECT_GT(t_failing_reads, 990) << "a listing that only fails is given up";
  t_failing_reads = 0;
  EXPECT_EQ(names(root), (std::set<std::string>{"1-d", "notes.txt"}));
}

TEST(ScratchTest, AStaleFolderIsSweptBeforeANewOneIsMade) {
  test::TempFolder folder;
  const fs::path root = folder / "tmp";
  fs::create_directories(root / "dead-1");
  std::ofstream(root / "dead-1.lock");
  process::Command command = with_browser();
  {
    Result<Scratch> scratch = Scratch::create_in(root, command);
    ASSERT_TRUE(scratch);
    EXPECT_FALSE(fs::exists(root / "dead-1"));
    EXPECT_FALSE(fs::exists(root / "dead-1.lock"));
  }
  // The new folder goes on a removal thread of its own; the test's folder
  // goes only after it, or the two removals would race each other.
  finish_cleanup();
  EXPECT_TRUE(names(root).empty());
}

TEST(ScratchTest, TheRootComesFromTheDataFolder) {
  test::TempFolder folder;
  test::ScopedEnvironment environment;
  environment.set("TAVROLITH_DATA_DIR", (folder / "data").string());
  process::Command command = with_browser();
  Result<Scratch> scratch = Scratch::create(command);
  ASSERT_TRUE(scratch) << scratch.error().message;
  EXPECT_EQ(scratch->path().parent_path(), folder / "data" / "antigravity" / "tmp");
  const fs::path path = scratch->path();
  { Scratch dropped = std::move(*scratch); }
  finish_cleanup();
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace engine::antigravity
