// The hang watchdog on clocks of the test's own: when it writes hang.json
// and what, what the next start makes of a record, and the files it must
// neither read nor delete.
#include "desktop/watchdog/watchdog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "desktop_testing/state_files.h"
#include "desktop_testing/temp_state.h"
#include "fendrel/testing/test_app_context.h"

namespace desktop::watchdog {
namespace {

using namespace std::chrono_literals;
using std::chrono::steady_clock;
using std::chrono::system_clock;

// Clocks that move only when the test says so.
struct WatchdogFakeTime {
  std::atomic<std::int64_t> monotonic_ns{1'000'000'000'000};
  std::atomic<std::int64_t> wall_s{1'700'000'000};

  Clocks clocks() {
    return Clocks{
        [this] { return steady_clock::time_point(std::chrono::nanoseconds(monotonic_ns.load())); },
        [this] { return system_clock::time_point(std::chrono::seconds(wall_s.load())); },
        [this](std::chrono::nanoseconds span) { advance(span); },
    };
  }
  void advance(std::chrono::nanoseconds span) {
    monotonic_ns += span.count();
    wall_s += std::chrono::duration_cast<std::chrono::seconds>(span).count();
  }
  steady_clock::time_point now() const { return steady_clock::time_point(std::chrono::nanoseconds(monotonic_ns.load())); }
};

std::optional<std::string> watchdog_read(const std::filesystem::path& path) {
  if (!std::filesystem::exists(std::filesystem::symlink_status(path)))
    return std::nullopt;
  return desktop::testing::file_bytes(path);
}

struct WatchdogTest : ::testing::Test {
  desktop::testing::TempState state;
  WatchdogFakeTime time;
  std::shared_ptr<Heartbeat> heartbeat = std::make_shared<Heartbeat>(0);
  std::filesystem::path path = state.data() / "hang.json";
  steady_clock::time_point start = time.now();
  std::optional<Watch> watch;

  void SetUp() override { watch.emplace(start, heartbeat, path, time.clocks()); }
  // One second passes; the heartbeat ticks unless the main thread is
  // blocked; then the watchdog's tick.
  void second(bool beating) {
    time.advance(1s);
    if (beating)
      heartbeat->store(beat_at(start, time.now()));
    watch->tick();
  }
};

TEST_F(WatchdogTest, AFreshHeartbeatWritesNothingAndAStallIsWrittenEverySecondThenOnceRecovered) {
  for (int i = 0; i < 30; ++i)
    second(true);
  EXPECT_FALSE(watchdog_read(path)) << "nothing while the heartbeat is fresh";
  // Blocked after the last beat: the lag reaches 10 s at the tenth tick.
  for (int i = 0; i < 9; ++i)
    second(false);
  EXPECT_FALSE(watchdog_read(path)) << "a lag of 9 s is no stall";
  second(false);
  EXPECT_EQ(watchdog_read(path), std::optional<std::string>(R"({"at":1700000030,"seconds":10,"recovered":false})"));
  second(false);
  EXPECT_EQ(watchdog_read(path), std::optional<std::string>(R"({"at":1700000030,"seconds":11,"recovered":false})"))
      << "rewritten every second with the length so far";
  // The main thread runs again: the final length counts to the first beat.
  time.advance(500ms);
  heartbeat->store(beat_at(start, time.now()));
  time.advance(500ms);
  watch->tick();
  EXPECT_EQ(watchdog_read(path), std::optional<std::string>(R"({"at":1700000030,"seconds":11,"recovered":true})"));
  std::filesystem::remove(path);
  for (int i = 0; i < 5; ++i)
    second(true);
  EXPECT_FALSE(watchdog_read(path)) << "written once when recovered";
}

TEST_F(WatchdogTest, ASuspendedMachineWritesNothing) {
  second(true);
  // Neither the heartbeat nor the watchdog ran for a minute.
  time.advance(60s);
  watch->tick();
  for (int i = 0; i < 3; ++i)
    second(true);
  EXPECT_FALSE(watchdog_read(path));
  // A stall that begins after the pause is still seen.
  for (int i = 0; i < 10; ++i)
    second(false);
  ASSERT_TRUE(watchdog_read(path));
  EXPECT_NE(watchdog_read(path)->find(R"("seconds":10,"recovered":false)"), std::string::npos) << *watchdog_read(path);
}

TEST_F(WatchdogTest, TakeTurnsARecordIntoItsNoticeAndDeletesTheFile) {
  struct Case {
    const char* text;
    std::optional<std::string> notice;
  };
  const Case cases[] = {
      {R"({"at":1,"seconds":12,"recovered":true})", "Tavrolith stopped responding for 12 s in your last session."},
      {R"({"at":1,"seconds":12,"recovered":false})",
       "Tavrolith stopped responding in your last session and was closed after 12 s."},
      {R"({"seconds":18446744073709551615,"recovered":true})",
       "Tavrolith stopped responding for 18446744073709551615 s in your last session."},
      {R"({"seconds":12.5,"recovered":true})", std::nullopt},
      {R"({"seconds":-3,"recovered":true})", std::nullopt},
      {R"({"seconds":"12","recovered":true})", std::nullopt},
      {R"({"seconds":18446744073709551616,"recovered":true})", std::nullopt},
      {R"({"seconds":12})", std::nullopt},
      {R"({"seconds":12,"recovered":"yes"})", std::nullopt},
      {R"([12,true])", std::nullopt},
      {"", std::nullopt},
      {"{\"seconds\":1", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    desktop::testing::write_bytes(path, c.text);
    EXPECT_EQ(take(path), c.notice);
    EXPECT_FALSE(std::filesystem::exists(path)) << "deleted once read";
  }
  EXPECT_FALSE(take(path)) << "no file, no notice";

  // Ten megabytes are no record of ours: no notice, and gone.
  desktop::testing::write_bytes(path, std::string(10u << 20, ' ') + R"({"seconds":1,"recovered":true})");
  EXPECT_FALSE(take(path));
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(WatchdogTest, ALinkOrAFolderInThePlaceOfTheRecordIsNeitherReadNorDeletedNorWrittenThrough) {
  const std::filesystem::path elsewhere = state.data() / "precious.json";
  desktop::testing::write_bytes(elsewhere, R"({"seconds":12,"recovered":true})");
  std::filesystem::create_symlink(elsewhere, path);
  EXPECT_FALSE(take(path));
  EXPECT_TRUE(std::filesystem::is_symlink(path)) << "the link stays";
  write(path, system_clock::time_point(5s), 12, false);
  EXPECT_EQ(desktop::testing::file_bytes(elsewhere), R"({"seconds":12,"recovered":true})") << "not written through";
  std::filesystem::remove(path);

  std::filesystem::create_directory(path);
  EXPECT_FALSE(take(path));
  EXPECT_TRUE(std::filesystem::is_directory(path));
  write(path, system_clock::time_point(5s), 12, false);
  std::filesystem::remove(path);

  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  EXPECT_FALSE(take(path)) << "a FIFO without a writer neither blocks nor counts";
  write(path, system_clock::time_point(5s), 12, false);
  EXPECT_TRUE(std::filesystem::is_fifo(path));
  std::filesystem::remove(path);

  // A time before the epoch is written as 0; the file holds the record alone.
  write(path, system_clock::time_point(-5s), 3, true);
  EXPECT_EQ(desktop::testing::file_bytes(path), R"({"at":0,"seconds":3,"recovered":true})");
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// The watchdog thread itself: the previous run's notice arrives once, and
// the channel closes after it; with no record it closes without one.
TEST_F(WatchdogTest, StartSendsThePreviousRunsNoticeOnceThenClosesTheChannel) {
  desktop::testing::write_bytes(path, R"({"at":1,"seconds":12,"recovered":true})");
  // The thread's sleeps wait for the test, so it ticks only when told.
  struct Gate {
    std::mutex mutex;
    std::condition_variable moved;
    bool open = false;
  };
  auto gate = std::make_shared<Gate>();
  Clocks clocks = time.clocks();
  clocks.sleep = [gate](std::chrono::nanoseconds) {
    std::unique_lock lock(gate->mutex);
    gate->moved.wait(lock, [&] { return gate->open; });
  };
  fendrel::testing::TestAppContext cx;
  std::optional<fendrel::Receiver<std::string>> received;
  cx.update([&](fendrel::App& app) { received = watchdog::start(path, app, clocks); });
  fendrel::Receiver<std::string>& receiver = *received;
  EXPECT_EQ(receiver.recv_blocking(),
            std::optional<std::string>("Tavrolith stopped responding for 12 s in your last session."));
  EXPECT_FALSE(receiver.recv_blocking()) << "closed after the one notice";
  EXPECT_FALSE(std::filesystem::exists(path));

  // The next run finds nothing: no notice, the channel closed.
  cx.update([&](fendrel::App& app) { received = watchdog::start(path, app, clocks); });
  EXPECT_FALSE(received->recv_blocking());
}

}  // namespace
}  // namespace desktop::watchdog
