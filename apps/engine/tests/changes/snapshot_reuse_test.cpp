// Snapshots taken on the runtime's pool, as a turn takes them: the walk that
// several threads share and the texts taken over from the snapshot before a
// turn give what one thread reading every file gives, and files edited in
// place are found by their stamps as git finds them.
#include "engine/changes/change_set.h"
#include "engine/changes/snapshot.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/system.h"
#include "engine/base_names.h"
#include "engine/runtime/runtime.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace engine::changes {

namespace {

namespace fs = std::filesystem;

using base::test::write_file;

struct stat stat_of(const fs::path& path) { return MUST(system::fstatat(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW)); }

State::Time time_of(const struct timespec& time) {
  return State::Time{static_cast<std::int64_t>(time.tv_sec), static_cast<std::uint32_t>(time.tv_nsec)};
}

// Sets the modification time back to what `before` recorded, to the
// nanosecond, as `touch -d` would.
void restore_modified(const fs::path& path, const struct stat& before) {
  const std::chrono::sys_time<std::chrono::nanoseconds> when{std::chrono::seconds(before.st_mtim.tv_sec) +
                                                             std::chrono::nanoseconds(before.st_mtim.tv_nsec)};
  fs::last_write_time(path, std::chrono::file_clock::from_sys(when));
  const struct stat now = stat_of(path);
  EXPECT_EQ(time_of(now.st_mtim), time_of(before.st_mtim));
  EXPECT_EQ(now.st_size, before.st_size);
}

// Files are seldom changed in the moment a turn starts; the walk reads again
// every file whose stamps lie within the clock's granularity of its start,
// which would hide the way stamps alone decide.
void let_the_clock_move_on() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

// Several threads even on a small machine, so that the walk is shared.
SnapshotLimits shared_walk(SnapshotLimits limits = {}) {
  limits.threads = 4;
  return limits;
}

class SnapshotReuseTest : public ::testing::Test {
 protected:
  Snapshot capture(const fs::path& folder, const SnapshotLimits& limits, const Snapshot* earlier = nullptr) {
    auto taken = m_runtime.spawn_blocking([&] { return Snapshot::capture(folder, limits, earlier); }).join_blocking();
    EXPECT_TRUE(taken);
    return taken ? std::move(*taken) : Snapshot{};
  }

  // The change set as a turn makes it, and as it would be made by reading
  // every file again; the two must be the same.
  ChangeSet finish(const Snapshot& before, const SnapshotLimits& limits = shared_walk(), Snapshot* kept = nullptr) {
    Snapshot after = capture(before.root, limits, &before);
    SnapshotLimits alone = limits;
    alone.threads = 1;
    const Snapshot reread = capture(before.root, alone);
    expect_same(after, reread);
    const ChangeSet set = compare_snapshots(before, after, false);
    EXPECT_EQ(set, compare_snapshots(before, reread, false));
    if (kept)
      *kept = std::move(after);
    return set;
  }

  static void expect_same(const Snapshot& a, const Snapshot& b) {
    EXPECT_EQ(a.root, b.root);
    EXPECT_EQ(a.notice, b.notice);
    EXPECT_EQ(a.complete, b.complete);
    EXPECT_EQ(a.omitted, b.omitted);
    EXPECT_EQ(a.links, b.links);
    ASSERT_EQ(a.ignores.size(), b.ignores.size());
    for (std::size_t i = 0; i < a.ignores.size(); ++i) {
      EXPECT_EQ(a.ignores[i].root(), b.ignores[i].root());
      EXPECT_EQ(a.ignores[i].rule_count(), b.ignores[i].rule_count());
    }
    ASSERT_EQ(a.files.size(), b.files.size());
    for (auto x = a.files.begin(), y = b.files.begin(); x != a.files.end(); ++x, ++y) {
      SCOPED_TRACE(x->first.native());
      ASSERT_EQ(x->first, y->first);
      EXPECT_EQ(x->second.text, y->second.text);
      EXPECT_EQ(x->second.size, y->second.size);
      EXPECT_EQ(x->second.mode, y->second.mode);
      EXPECT_EQ(x->second.modified, y->second.modified);
      ASSERT_TRUE(x->second.stamp && y->second.stamp);
      EXPECT_EQ(x->second.stamp->reading, y->second.stamp->reading);
    }
  }

  runtime::Runtime m_runtime;
};

// A tree with something of every kind in many folders, for the walk that
// several threads share to go through in a different order on every run.
void write_tree(const fs::path& root) {
  write_file(root / ".gitignore", "*.log\n/out/\n");
  for (int top = 0; top < 6; ++top) {
    const fs::path folder = root / ("top" + std::to_string(top));
    if (top % 2 == 0)
      write_file(folder / ".gitignore", "*.tmp\n!keep.log\n");
    for (int inner = 0; inner < 5; ++inner) {
      const fs::path deeper = folder / ("inner" + std::to_string(inner));
      for (int file = 0; file < 6; ++file)
        write_file(deeper / ("f" + std::to_string(file) + ".txt"), std::string(10 + file * top, 'a' + inner) + "\n");
      write_file(deeper / "x.tmp", "tmp\n");
      write_file(deeper / "keep.log", "log\n");
      write_file(deeper / "bin", std::string("\0\1", 2));
    }
    write_file(folder / "node_modules/m.js", "m\n");
    fs::create_symlink(folder / "inner0", folder / "link");
  }
  write_file(root / "out/o.txt", "o\n");
  write_file(root / "bad\xFFname", "odd\n");
  write_file(root / "big", std::string(300, 'b'));
}

struct LimitsCase {
  SnapshotLimits limits;
  const char* why;
};

TEST_F(SnapshotReuseTest, SharedWalkRecordsWhatOneThreadRecords) {
  test::TempFolder temp;
  write_tree(temp.path());
  const LimitsCase cases[] = {
      {{}, "the engine's limits"},
      {{.max_text_bytes = 200}, "a file over the text limit"},
      {{.max_kept_bytes = 500}, "texts kept in path order until the budget is spent"},
  };
  for (const LimitsCase& c : cases) {
    SCOPED_TRACE(c.why);
    SnapshotLimits alone = c.limits;
    alone.threads = 1;
    const Snapshot shared = capture(temp.path(), shared_walk(c.limits));
    expect_same(shared, capture(temp.path(), alone));
    EXPECT_TRUE(shared.complete);
  }
}

// However the threads ran, a walk cut short keeps the files that come first
// in path order, so that the snapshots before and after a turn in a large
// project hold the same files and the turn's changes among them are found.
TEST_F(SnapshotReuseTest, SharedWalkStopsAtTheFileLimitInPathOrder) {
  test::TempFolder temp;
  write_tree(temp.path());
  const std::size_t all = capture(temp.path(), shared_walk()).files.size();
  for (std::size_t limit : {all, all - 1, std::size_t(40), std::size_t(7)}) {
    SCOPED_TRACE(limit);
    const Snapshot shared = capture(temp.path(), shared_walk({.max_files = limit}));
    expect_same(shared, capture(temp.path(), {.max_files = limit, .threads = 1}));
    EXPECT_EQ(shared.files.size(), limit);
    EXPECT_EQ(shared.complete, limit == all);
    EXPECT_EQ(shared.notice.has_value(), limit != all);
  }
}

// How one file is edited between the two snapshots, and whether the turn's
// change set lists it. Git tells an untouched file by its size, times, inode
// and change time, and reads again what was written in the same tick as its
// index; the snapshot does the same with the nanoseconds of both times.
struct EditCase {
  std::function<void(const fs::path&)> edit;
  bool listed;
  const char* why;
};

TEST_F(SnapshotReuseTest, FilesEditedInPlaceAreFoundByTheirStamps) {
  const std::string original = "one\ntwo\nthree\n";
  const EditCase cases[] = {
      {[](const fs::path& file) {
         const struct stat before = stat_of(file);
         write_file(file, "one\nTWO\nthree\n");
         restore_modified(file, before);
       },
       true, "same size and modification time, new change time"},
      {[](const fs::path& file) {
         const struct stat before = stat_of(file);
         write_file(file.parent_path() / "swap", "one\ntwo\nthre3\n");
         fs::rename(file.parent_path() / "swap", file);
         restore_modified(file, before);
       },
       true, "replaced through a rename by a file of the same size and time"},
      {[](const fs::path& file) {
         const struct stat before = stat_of(file);
         write_file(file, std::string("one\ntw\0\nthree\n", 14));
         restore_modified(file, before);
       },
       true, "turned binary in place with the same size and time"},
      {[](const fs::path& file) {
         fs::last_write_time(file, fs::last_write_time(file) + std::chrono::hours(1));
       },
       false, "only touched"},
      {[&original](const fs::path& file) {
         const struct stat before = stat_of(file);
         write_file(file, "one\nTWO\nthree\n");
         write_file(file, original);
         restore_modified(file, before);
       },
       false, "changed and changed back"},
      {[](const fs::path& file) { fs::permissions(file, fs::perms::owner_exec, fs::perm_options::add); }, true,
       "made executable"},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.why);
    test::TempFolder temp;
    write_file(temp / "edited.txt", original);
    write_file(temp / "other.txt", "other\n");
    let_the_clock_move_on();
    const Snapshot before = capture(temp.path(), shared_walk());
    c.edit(temp / "edited.txt");
    const ChangeSet set = finish(before);
    EXPECT_EQ(set.files.size(), c.listed ? 1u : 0u);
    if (c.listed && set.files.size() == 1) {
      EXPECT_EQ(set.files[0].path, fs::path("edited.txt"));
      EXPECT_EQ(set.files[0].kind, ChangeKind::Modified);
    }
  }
}

// A clock that did not tick between two writes leaves every stamp as it was;
// the earlier snapshot's stamps are set to the file's new ones to stand for
// that. Git trusts the stamps of an entry written well before its index and
// reads again one written in the index's own tick; so does the snapshot,
// measured from the start of the earlier walk.
struct RaceCase {
  std::chrono::nanoseconds walk_after_change;
  bool listed;
  const char* why;
};

TEST_F(SnapshotReuseTest, RacilyCleanFilesAreReadAgain) {
  const RaceCase cases[] = {
      {std::chrono::hours(1), false, "stamps from long before the walk vouch for the text it read"},
      {std::chrono::nanoseconds(1), true, "stamps from the walk's own tick do not"},
      {-std::chrono::seconds(5), true, "nor do stamps later than the walk's start"},
  };
  for (const RaceCase& c : cases) {
    SCOPED_TRACE(c.why);
    test::TempFolder temp;
    write_file(temp / "raced.txt", "before\n");
    let_the_clock_move_on();
    Snapshot before = capture(temp.path(), shared_walk());
    write_file(temp / "raced.txt", "after!\n");
    const struct stat now = stat_of(temp / "raced.txt");
    State& raced = before.files.at("raced.txt");
    raced.modified = time_of(now.st_mtim);
    raced.stamp->changed = time_of(now.st_ctim);
    const auto started = std::chrono::seconds(now.st_ctim.tv_sec) + std::chrono::nanoseconds(now.st_ctim.tv_nsec) +
                         c.walk_after_change;
    const auto seconds = std::chrono::floor<std::chrono::seconds>(started);
    before.started = State::Time{seconds.count(), static_cast<std::uint32_t>((started - seconds).count())};

    const Snapshot after = capture(temp.path(), shared_walk(), &before);
    const ChangeSet set = compare_snapshots(before, after, false);
    EXPECT_EQ(set.files.size(), c.listed ? 1u : 0u);
    EXPECT_EQ(after.files.at("raced.txt").text, c.listed ? "after!\n" : "before\n");
  }
}

// The storage budget goes to texts in path order, so a turn that shrinks one
// text leaves room for the next, which the snapshot before could not keep;
// taking over texts must not keep that one out, nor keep one in that a full
// read would leave out.
TEST_F(SnapshotReuseTest, BudgetIsSpentAsAFullReadWouldSpendIt) {
  const SnapshotLimits limits = shared_walk({.max_kept_bytes = 25});
  struct BudgetCase {
    std::function<void(const fs::path&)> edit;
    std::vector<std::string> kept;  // Files whose text the after snapshot keeps.
    const char* why;
  };
  const BudgetCase cases[] = {
      {[](const fs::path& root) { write_file(root / "a", "a\n"); }, {"a", "b", "c"}, "the first text shrinks"},
      {[](const fs::path& root) { write_file(root / "a", std::string(19, 'a')); }, {"a"}, "the first text grows"},
      {[](const fs::path& root) { write_file(root / "a", std::string("\0\0", 2)); }, {"b", "c"},
       "the first text turns binary"},
      {[](const fs::path&) {}, {"a", "b"}, "nothing changes"},
  };
  for (const BudgetCase& c : cases) {
    SCOPED_TRACE(c.why);
    test::TempFolder temp;
    write_file(temp / "a", std::string(10, 'a'));
    write_file(temp / "b", std::string(10, 'b'));
    write_file(temp / "c", std::string(10, 'c'));
    let_the_clock_move_on();
    const Snapshot before = capture(temp.path(), limits);
    EXPECT_FALSE(before.files.at("c").text.has_value());
    c.edit(temp.path());
    Snapshot after;
    finish(before, limits, &after);
    std::vector<std::string> kept;
    for (const auto& [path, state] : after.files)
      if (state.text) kept.push_back(path.native());
    EXPECT_EQ(kept, c.kept);
  }
}

}  // namespace
}  // namespace engine::changes
