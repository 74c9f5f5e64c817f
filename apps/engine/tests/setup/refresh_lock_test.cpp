// Claude Code's refresh lock: which folder is watched, when a lock file counts,
// and the bounded wait, driven on a manual clock.
#include "engine/setup/refresh_lock.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/system.h"
#include "engine/base_names.h"
#include "engine/runtime/runtime.h"
#include "engine/runtime/task.h"
#include "runtime/runtime_fixture.h"
#include "support/environment.h"
#include "support/temp_folder.h"

namespace engine::setup {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using SystemTime = std::chrono::system_clock::time_point;

using runtime::test::eventually;
using runtime::test::hang_guard;
using runtime::test::ManualRuntime;

// Changes the modification time only; UTIME_OMIT leaves the access time as it was.
void set_modified(const fs::path& file, SystemTime when) {
  auto since_epoch = when.time_since_epoch();
  // Rounding down keeps the nanoseconds in the range utimensat accepts, even before 1970: -0.25 s
  // becomes -1 s plus 750000000 ns, where truncation would give a negative part.
  auto whole = std::chrono::floor<std::chrono::seconds>(since_epoch);
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = whole.count();
  times[1].tv_nsec = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - whole).count();
  // A fatal assertion leaves only this helper, not the test that called it, though the test is
  // still marked as failed.
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

void write_lock(const fs::path& file, SystemTime modified) {
  // The temporary stream is closed at the end of this statement, so its write is finished before
  // the time is set and cannot overwrite it.
  std::ofstream(file) << "lock";
  set_modified(file, modified);
}

// Everything under `folder` with its modification time, to show that the wait
// touched nothing.
std::set<std::pair<std::string, long long>> listing(const fs::path& folder) {
  // A sorted set makes two listings comparable whatever order the directory is read in.
  std::set<std::pair<std::string, long long>> entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    struct timespec modified = MUST(system::modification_time(entry.path()));
    // Seconds and nanoseconds are folded into one number: 2 s and 5 ns give 2000000005. A file
    // rewritten with the same content would still show up by its new time.
    entries.emplace(entry.path().native(), modified.tv_sec * 1'000'000'000LL + modified.tv_nsec);
  }
  return entries;
}

// ---- Folder choice ---------------------------------------------------------------

// Names in the table stand for folders inside the test's temp folder; an empty
// optional leaves the variable unset, "" sets it empty.
struct FolderCase {
  const char* why;
  // Handed to refresh_lock_files as an argument; the next three fields are set as environment
  // variables.
  std::optional<std::string> account;
  std::optional<std::string> secure_storage;
  std::optional<std::string> config;
  std::optional<std::string> home;
  // The folder whose lock files are watched, or none for no wait at all.
  std::optional<std::string> watched;
};

// The order is account, secure storage, configuration, then .claude under home. Unset and empty
// differ for secure storage: unset moves on to the configuration folder, while empty goes straight
// to home.
TEST(RefreshLockFilesTest, FolderFollowsClaudeCodesChoice) {
  const FolderCase cases[] = {
      {"an account folder wins over everything", "account", "secure", "config", "home", "account"},
      {"the secure-storage folder comes first", {}, "secure", "config", "home", "secure"},
      {"the configuration folder when secure storage is unset", {}, {}, "config", "home", "config"},
      {"an empty secure-storage folder skips the configuration folder", {}, "", "config", "home", "home/.claude"},
      {"an empty configuration folder falls back to home", {}, {}, "", "home", "home/.claude"},
      {"nothing set but home", {}, {}, {}, "home", "home/.claude"},
      {"no home folder means no wait", {}, {}, {}, {}, {}},
      {"an empty home folder means no wait", {}, {}, {}, "", {}},
      {"no home folder does not matter when a folder is named", {}, {}, "config", {}, "config"},
  };
  test::TempFolder temp;
  // The expected paths are built from the canonical root because the function resolves links in
  // the folder it picks.
  fs::path root = fs::canonical(temp.path());
  for (const char* name : {"account", "secure", "config", "home/.claude"})
    fs::create_directories(root / name);
  // Turns "config" into a full path under the root, but passes unset and empty through untouched,
  // since joining an empty name to the root would lose the very case the row tests.
  auto in_root = [&](const std::optional<std::string>& name) -> std::optional<std::string> {
    if (!name || name->empty())
      return name;
    return (root / *name).native();
  };
  for (const FolderCase& row : cases) {
    SCOPED_TRACE(row.why);
    test::ScopedEnvironment environment;
    auto apply = [&](const char* variable, const std::optional<std::string>& value) {
      // in_root gives a value whenever it is given one, so the dereference always has something to
      // read.
      if (value)
        environment.set(variable, *in_root(value));
      else
        environment.unset(variable);
    };
    apply("CLAUDE_SECURESTORAGE_CONFIG_DIR", row.secure_storage);
    apply("CLAUDE_CONFIG_DIR", row.config);
    apply("HOME", row.home);
    // Stays empty in all rows but the first, which leaves the choice to the environment.
    std::optional<fs::path> account;
    if (row.account)
      account = root / *row.account;

    std::optional<RefreshLockFiles> files = refresh_lock_files(account);
    // Rows without a watched folder expect no paths at all, so there is nothing further to
    // compare.
    if (!row.watched) {
      EXPECT_FALSE(files);
      continue;
    }
    ASSERT_TRUE(files);
    fs::path folder = root / *row.watched;
    EXPECT_EQ(files->refresh, folder / ".oauth_refresh.lock");
    // The suffix is added to the path's text because the / operator would put the file inside the
    // folder. For home/.claude the two locks are home/.claude/.oauth_refresh.lock and
    // home/.claude.lock.
    EXPECT_EQ(files->folder, fs::path(folder.native() + ".lock"));
  }
}

// Different spellings of one folder must lead to the same lock files. A folder that does not exist
// cannot be resolved, so its name is kept, less any trailing slash.
TEST(RefreshLockFilesTest, FolderIsCanonicalWhenItCanBe) {
  test::TempFolder temp;
  fs::path root = fs::canonical(temp.path());
  fs::create_directories(root / "real");
  // With this link, link/../real/ resolves to real: the link is followed first, and the parent of
  // its target is the root.
  fs::create_directory_symlink(root / "real", root / "link");
  struct {
    const char* why;
    std::string named;
    fs::path refresh;
    // For a missing folder named with a trailing slash, plain appending would give missing/.lock,
    // a file inside the folder and not beside it.
    fs::path folder;
  } const cases[] = {
      {"a link is followed", (root / "link").native(), root / "real/.oauth_refresh.lock", root / "real.lock"},
      {"a relative path inside a link", (root / "link/../real/").native(), root / "real/.oauth_refresh.lock",
       root / "real.lock"},
      {"a missing folder is used as named", (root / "missing").native(), root / "missing/.oauth_refresh.lock",
       root / "missing.lock"},
      {"a missing folder's trailing slash still gives a sibling", (root / "missing/").native(),
       root / "missing/.oauth_refresh.lock", root / "missing.lock"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.why);
    test::ScopedEnvironment environment;
    environment.unset("CLAUDE_SECURESTORAGE_CONFIG_DIR");
    environment.set("CLAUDE_CONFIG_DIR", row.named);
    std::optional<RefreshLockFiles> files = refresh_lock_files(std::nullopt);
    ASSERT_TRUE(files);
    EXPECT_EQ(files->refresh, row.refresh);
    EXPECT_EQ(files->folder, row.folder);
  }
}

// ---- Freshness -------------------------------------------------------------------

TEST(RefreshLockHeldTest, LockCountsWhileYoungerThanTwentySeconds) {
  // The comparison is strict: an age of 19.999 s still holds, 20 s does not. A negative age is a
  // date in the future and counts as held however far ahead it lies.
  struct {
    const char* why;
    std::optional<std::chrono::nanoseconds> age;  // none: no file
    bool held;
  } const cases[] = {
      {"just written", 0s, true},
      {"19 seconds old", 19s, true},
      {"a hair under 20 seconds old", 20s - 1ms, true},
      {"20 seconds old", 20s, false},
      {"an hour old", 1h, false},
      {"dated a second in the future", -1s, true},
      {"dated a day in the future", -24h, true},
      {"no file", std::nullopt, false},
  };
  test::TempFolder temp;
  // A fixed reading of the wall clock, so the boundary rows do not depend on
  // how long the test takes.
  SystemTime now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  for (const auto& row : cases) {
    SCOPED_TRACE(row.why);
    fs::path file = temp / ".oauth_refresh.lock";
    // Clears the previous row's file, without which the last row would find a lock.
    fs::remove(file);
    if (row.age)
      write_lock(file, now - std::chrono::duration_cast<std::chrono::system_clock::duration>(*row.age));
    // The same reading of the time dates the file and judges it, so the ages are exact.
    EXPECT_EQ(refresh_lock_held(file, now), row.held);
  }
}

// ---- The wait ----------------------------------------------------------------------

class SettleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A subfolder is used so that its sibling lock, claude.lock, also falls inside the temp
    // folder, where it is cleaned up and seen by listing.
    m_config = fs::canonical(m_temp.path()) / "claude";
    fs::create_directories(m_config);
    m_environment.unset("CLAUDE_SECURESTORAGE_CONFIG_DIR");
    m_environment.set("CLAUDE_CONFIG_DIR", m_config.native());
  }

  fs::path refresh_lock() const { return m_config / ".oauth_refresh.lock"; }
  fs::path folder_lock() const { return fs::path(m_config.native() + ".lock"); }

  // Without an account, the watched folder comes from the variables that SetUp has put in place.
  runtime::JoinHandle<void> start(std::optional<fs::path> account = std::nullopt) {
    return m_manual.runtime.spawn(settle_refresh_lock(std::move(account)));
  }

  // Waits in real time until the wait sleeps on the manual clock again.
  void expect_sleeping() {
    // Must come before each advance that is meant to wake the wait: time moved before the task has
    // set its alarm would not count towards that sleep.
    ASSERT_TRUE(m_manual.clock->wait_for_alarms(1, hang_guard));
  }

  static void expect_ended(const runtime::JoinHandle<void>& wait) {
    // The bounded wait goes first, so a task that never ends fails the test here and does not
    // block it in join_blocking.
    ASSERT_TRUE(wait.wait_blocking_for(hang_guard));
    EXPECT_TRUE(wait.join_blocking());
  }

  test::TempFolder m_temp;
  test::ScopedEnvironment m_environment;
  fs::path m_config;
  // Declared last and therefore destroyed first, so the runtime is gone before the environment and
  // the temp folder are.
  ManualRuntime m_manual;
};

TEST_F(SettleTest, NoHeldLockReturnsAtOnce) {
  struct {
    const char* why;
    bool refresh;
    bool folder;
    // Removes the last two places a folder could come from, as SetUp has already unset the
    // secure-storage variable.
    bool unset_home;
  } const cases[] = {
      {"no lock files", false, false, false},
      {"stale lock files", true, true, false},
      {"no home folder to look in", false, false, true},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.why);
    test::ScopedEnvironment environment;
    // Exactly at the age where a lock stops counting; the real time that passes before the check
    // only makes it older.
    SystemTime stale = std::chrono::system_clock::now() - 20s;
    if (row.refresh)
      write_lock(refresh_lock(), stale);
    if (row.folder)
      write_lock(folder_lock(), stale);
    if (row.unset_home) {
      environment.unset("CLAUDE_CONFIG_DIR");
      environment.unset("HOME");
    }
    // No time passes on the manual clock: ending proves that it never slept.
    expect_ended(start());
    // Removing a file that does not exist is no error, so the rows need no separate clean-up.
    fs::remove(refresh_lock());
    fs::remove(folder_lock());
  }
}

// Each kind of lock is tried alone, which shows that either one is enough to hold the wait.
TEST_F(SettleTest, EitherHeldLockHoldsTheWaitUntilItGoes) {
  struct {
    const char* why;
    bool refresh;
    bool account;
  } const cases[] = {
      {"the refresh lock inside the folder", true, false},
      {"the folder's sibling lock", false, false},
      {"an account folder's refresh lock", true, true},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.why);
    std::optional<fs::path> account;
    if (row.account) {
      // The default folder is left free, so only the account's lock can hold.
      account = fs::canonical(m_temp.path()) / "account";
      fs::create_directories(*account);
    }
    fs::path folder = account ? *account : m_config;
    // In the second row this is claude.lock beside the folder; in the others it is
    // .oauth_refresh.lock within it.
    fs::path lock = row.refresh ? folder / ".oauth_refresh.lock" : fs::path(folder.native() + ".lock");
    write_lock(lock, std::chrono::system_clock::now());

    runtime::JoinHandle<void> wait = start(account);
    expect_sleeping();
    // One full poll with the lock still there: the wait has to look, find it held and go back to
    // sleep.
    m_manual.clock->advance(refresh_lock_poll);
    expect_sleeping();
    EXPECT_FALSE(wait.is_finished());

    // The removal alone wakes nothing; the wait notices it at its next look, one poll later.
    fs::remove(lock);
    m_manual.clock->advance(refresh_lock_poll);
    expect_ended(wait);
  }
}

TEST_F(SettleTest, LockDatedInTheFutureHoldsUntilTheDeadline) {
  write_lock(refresh_lock(), std::chrono::system_clock::now() + 1h);
  // Taken after the lock is written and before the wait starts, so any difference at the end comes
  // from the wait.
  auto before = listing(m_temp.path());

  runtime::JoinHandle<void> wait = start();
  expect_sleeping();
  // Stops one millisecond short of the bound to pin the deadline from both sides: still asleep
  // here, ended after the last millisecond.
  m_manual.clock->advance(refresh_lock_bound - 1ms);
  expect_sleeping();
  EXPECT_FALSE(wait.is_finished());
  m_manual.clock->advance(1ms);
  expect_ended(wait);

  // The wait only looked.
  EXPECT_EQ(listing(m_temp.path()), before);
}

// Each step renews the lock, so it never grows stale. The wait can end only because its deadline
// counts from its own start and not from the latest change to the file.
TEST_F(SettleTest, LockRefreshedEveryFewSecondsEndsAtTheDeadline) {
  write_lock(folder_lock(), std::chrono::system_clock::now());
  runtime::JoinHandle<void> wait = start();
  expect_sleeping();
  // Here passed is the time before the step, so after the step passed + 3s has gone by, which the
  // condition keeps below the bound. When the loop stops, at most 3 s are left, and the last
  // advance covers them.
  for (auto passed = 0s; passed < refresh_lock_bound - 3s; passed += 3s) {
    m_manual.clock->advance(3s);
    set_modified(folder_lock(), std::chrono::system_clock::now());
    expect_sleeping();
    EXPECT_FALSE(wait.is_finished());
  }
  m_manual.clock->advance(3s);
  expect_ended(wait);
}

TEST_F(SettleTest, AbortedWaitEnds) {
  write_lock(refresh_lock(), std::chrono::system_clock::now() + 1h);
  runtime::JoinHandle<void> wait = start();
  // The abort is meant to hit a sleeping wait, not one that has yet to start.
  expect_sleeping();
  wait.abort();
  ASSERT_TRUE(wait.wait_blocking_for(hang_guard));
  runtime::JoinResult<void> ended = wait.join_blocking();
  ASSERT_FALSE(ended);
  EXPECT_TRUE(ended.error().aborted());
  // An aborted sleep must also take its alarm off the clock. This is polled because the removal
  // need not be finished when the join returns.
  EXPECT_TRUE(eventually([&] { return m_manual.clock->pending_alarms() == 0; }));
}

}  // namespace
}  // namespace engine::setup
