// Turn captures on a real runtime over temp folders: overlap between turns,
// registration and release, and failed snapshot or comparison tasks.
#include "engine/changes/turn_capture.h"

#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "engine/runtime/runtime.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace engine::changes {
namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;

// The full sentence a user sees. The tests look for it inside a longer notice, so other text may
// stand before it.
constexpr std::string_view overlap_note = "Another conversation overlapped in this folder. Undo is unavailable for this turn.";

using base::test::write_file;

// Folder and options are taken by value, so the coroutine frame owns them for as long as it is
// suspended.
asio::awaitable<TurnCapture> start(fs::path folder, CaptureOptions options = {}) {
  co_return co_await TurnCapture::start(std::move(folder), std::move(options));
}

// Takes the capture over for good. Its registration is gone once this has run, which the tests
// check through live_count.
asio::awaitable<ChangeSet> finish(TurnCapture capture) { co_return co_await TurnCapture::finish(std::move(capture)); }

// Two folders relative to the temp folder, in the order their turns start. The table holds nested
// pairs both ways round, since the outcome must not depend on which turn came first.
struct OverlapCase {
  std::string first;
  std::string second;
  bool overlapping;
  const char* why;
};

// Folders overlap when they are equal or one contains the other, judged by whole path components.
// So p/a and p/ab stay apart although one string begins with the other.
TEST(TurnCaptureTest, OverlapOfTwoLiveTurns) {
  const OverlapCase cases[] = {
      {"p", "p", true, "the same folder"},
      {"p", "p/", true, "the same folder with a trailing separator"},
      {"p", "p/sub", true, "a folder inside the other"},
      {"p/sub", "p", true, "a folder around the other"},
      {"p/a", "p/b", false, "sibling folders"},
      {"p/a", "p/ab", false, "a name that only starts like the other"},
  };
  runtime::Runtime rt;
  for (const OverlapCase& c : cases) {
    SCOPED_TRACE(c.why);
    test::TempFolder temp;
    fs::create_directories(temp / "p/sub");
    fs::create_directories(temp / "p/a");
    fs::create_directories(temp / "p/b");
    fs::create_directories(temp / "p/ab");
    // This file exists before both turns and is rewritten later with the same length, so its size
    // alone cannot reveal the change. two.txt is new, which gives the second turn a change of its
    // own.
    write_file(temp / c.first / "one.txt", "1\n");
    TurnCapture first = rt.block_on(start(temp / c.first));
    TurnCapture second = rt.block_on(start(temp / c.second));
    EXPECT_TRUE(first.has_before());
    write_file(temp / c.first / "one.txt", "2\n");
    write_file(temp / c.second / "two.txt", "2\n");
    const ChangeSet first_set = rt.block_on(finish(std::move(first)));
    // The first turn has already finished here, yet the second must still report the overlap: the
    // mark stays once it is set.
    const ChangeSet second_set = rt.block_on(finish(std::move(second)));
    for (const ChangeSet* set : {&first_set, &second_set}) {
      EXPECT_FALSE(set->files.empty());
      EXPECT_EQ(set->overlapping, c.overlapping);
      EXPECT_EQ(set->notice.contains(overlap_note), c.overlapping);
      // Undo is refused for every file of an overlapping turn, not just for files both turns
      // touched.
      for (const FileChange& change : set->files) EXPECT_EQ(change.undoable, !c.overlapping);
    }
    EXPECT_EQ(TurnCapture::live_count(temp / c.first), 0u);
    EXPECT_EQ(TurnCapture::live_count(temp / c.second), 0u);
  }
}

// Dropping a capture without finishing it also ends its registration, so a later turn in the same
// folder counts as alone.
TEST(TurnCaptureTest, TurnAfterAReleasedOneIsNotMarked) {
  runtime::Runtime rt;
  test::TempFolder temp;
  {
    TurnCapture first = rt.block_on(start(temp.path()));
    EXPECT_EQ(TurnCapture::live_count(temp.path()), 1u);
  }
  EXPECT_EQ(TurnCapture::live_count(temp.path()), 0u);
  TurnCapture second = rt.block_on(start(temp.path()));
  write_file(temp / "a.txt", "a\n");
  const ChangeSet set = rt.block_on(finish(std::move(second)));
  EXPECT_FALSE(set.overlapping);
  ASSERT_EQ(set.files.size(), 1u);
  EXPECT_TRUE(set.files[0].undoable);
}

TEST(TurnCaptureTest, RegistrationCountsLiveCapturesOfOnePath) {
  runtime::Runtime rt;
  test::TempFolder temp;
  // The optionals let the test destroy each capture at a chosen point.
  std::optional<TurnCapture> first = rt.block_on(start(temp.path()));
  // Appending an empty path adds a trailing separator. Both spellings count as one folder, while
  // root() returns the spelling it was given.
  std::optional<TurnCapture> second = rt.block_on(start(temp.path() / ""));
  EXPECT_EQ(TurnCapture::live_count(temp.path()), 2u);
  EXPECT_EQ(second->root(), temp.path() / "");
  first.reset();
  EXPECT_EQ(TurnCapture::live_count(temp.path()), 1u);
  EXPECT_TRUE(second->overlapping());
  TurnCapture moved = std::move(*second);
  // The registration went along with the move. Destroying the moved-from capture must not release
  // it, so the count stays at 1 instead of falling to 0.
  second.reset();
  EXPECT_EQ(TurnCapture::live_count(temp.path()), 1u);
  const ChangeSet set = rt.block_on(finish(std::move(moved)));
  EXPECT_TRUE(set.overlapping);
  EXPECT_EQ(TurnCapture::live_count(temp.path()), 0u);
}

struct FailureCase {
  int failing_call;  // 1: the before snapshot, 2: the after snapshot.
  std::string notice;
  const char* why;
};

// A failing snapshot task never throws out of start or finish. The turn ends with no files and a
// notice that tells which step failed, and its registration is still released.
TEST(TurnCaptureTest, FailedTasksGiveAnEmptyChangeSet) {
  const FailureCase cases[] = {
      {1, "File snapshot unavailable.", "the before snapshot task fails"},
      {2, "File comparison failed.", "the comparison task fails"},
  };
  runtime::Runtime rt;
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.why);
    test::TempFolder temp;
    // The counter is shared through a pointer because the options, and the hook inside them, are
    // copied on the way to the capture. Both snapshots must count on the same number.
    auto calls = std::make_shared<int>(0);
    CaptureOptions options;
    options.take_snapshot = [calls, failing = c.failing_call](const fs::path& folder, const SnapshotLimits& limits) {
      // The count goes up before it is compared, so the first call is 1. With failing set to 2,
      // the before snapshot goes through and the one taken by finish throws.
      if (++*calls == failing)
        throw std::runtime_error("snapshot task failed on purpose");
      return Snapshot::capture(folder, limits);
    };
    TurnCapture capture = rt.block_on(start(temp.path(), options));
    EXPECT_EQ(capture.has_before(), c.failing_call != 1);
    write_file(temp / "a.txt", "a\n");
    const ChangeSet set = rt.block_on(finish(std::move(capture)));
    EXPECT_TRUE(set.files.empty());
    EXPECT_EQ(set.notice, c.notice);
    EXPECT_FALSE(set.overlapping);
    EXPECT_EQ(TurnCapture::live_count(temp.path()), 0u);
  }
}

// The second turn starts inside the first one's after snapshot, so overlap has to be read once the
// comparison is over and not when finish begins.
TEST(TurnCaptureTest, TurnStartedDuringTheComparisonStillMarksIt) {
  runtime::Runtime rt;
  test::TempFolder temp;
  std::optional<TurnCapture> late;
  auto calls = std::make_shared<int>(0);
  CaptureOptions options;
  // The hook refers to the runtime, the temp folder and late, so these are declared before the
  // capture that runs it.
  options.take_snapshot = [&, calls](const fs::path& folder, const SnapshotLimits& limits) {
    // The second call is the after snapshot. The late turn starts with default options, so its own
    // snapshot does not pass through this hook or change the count.
    if (++*calls == 2)
      late.emplace(rt.block_on(start(temp.path())));
    return Snapshot::capture(folder, limits);
  };
  TurnCapture capture = rt.block_on(start(temp.path(), options));
  write_file(temp / "a.txt", "a\n");
  const ChangeSet set = rt.block_on(finish(std::move(capture)));
  ASSERT_TRUE(late.has_value());
  EXPECT_TRUE(set.overlapping);
  // The note comes last, set off by a space from what stands before it.
  EXPECT_TRUE(set.notice.ends_with(std::string(" ") + std::string(overlap_note)));
  ASSERT_EQ(set.files.size(), 1u);
  EXPECT_FALSE(set.files[0].undoable);
  EXPECT_TRUE(late->overlapping());
  // The late turn is never finished, so it must be destroyed here for the count to reach 0.
  late.reset();
  EXPECT_EQ(TurnCapture::live_count(temp.path()), 0u);
}

}  // namespace
}  // namespace engine::changes
