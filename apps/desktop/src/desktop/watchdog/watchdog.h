// The hang watchdog: a heartbeat task on the main thread and a thread of its
// own that notices when the heartbeat stops for 10 s or more, records the
// stall in hang.json while it lasts and once it ends, and turns the previous
// run's record into one notice text at the next start.
//
// Threading: `start` is main-thread-only; `take`, `write` and `Watch` run on
// the watchdog thread (tests drive them on theirs). hang.json is touched by
// the watchdog thread only.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "fendrel/executor/channel.h"

namespace fendrel {
class App;
}  // namespace fendrel

namespace desktop::watchdog {

// The clocks and the sleep the watchdog measures with; tests give their own.
// Each function must be callable from any thread.
struct Clocks {
  std::function<std::chrono::steady_clock::time_point()> monotonic;
  std::function<std::chrono::system_clock::time_point()> wall;
  // Sleeps for the whole duration (resumed when interrupted).
  std::function<void(std::chrono::nanoseconds)> sleep;

  static Clocks system();
};

// Milliseconds from the watchdog's start to the heartbeat's latest tick;
// written by the heartbeat task only, read by the watchdog thread only.
using Heartbeat = std::atomic<std::uint64_t>;

inline constexpr std::chrono::seconds k_period{1};
// A gap between two watchdog ticks longer than this is a pause of the
// whole process (a suspended machine, a stopped process), not a stall.
inline constexpr std::chrono::seconds k_pause{3};
inline constexpr std::chrono::seconds k_stall{10};
inline constexpr const char* k_thread_name = "tavrolith-watchdog";
inline constexpr const char* k_file_name = "hang.json";

// Starts the heartbeat task on the application's main thread and the
// detached watchdog thread, which first takes the previous run's record of
// `path` and sends its notice, if any, on the returned channel, then drops
// the sending end and watches forever. A thread that cannot be started
// leaves no watchdog: the receiver then sees the channel closed.
fendrel::Receiver<std::string> start(std::filesystem::path path, fendrel::App& app, Clocks clocks = Clocks::system());

// Reads and deletes the record at `path` and gives its notice text. Nothing
// when the file is missing, is a link or not a regular file (those are left
// alone), or does not hold "seconds" as a non-negative 64-bit integer and
// "recovered" as a boolean (such a file is deleted all the same).
std::optional<std::string> take(const std::filesystem::path& path);

// The notice text of a record.
std::string notice(std::uint64_t seconds, bool recovered);

// Writes {"at","seconds","recovered"} compactly to `path`, in place, never
// through a link; every error is ignored.
void write(const std::filesystem::path& path, std::chrono::system_clock::time_point at, std::uint64_t seconds,
           bool recovered);

// The watchdog thread's state between two ticks. `tick` is one pass after
// a sleep; `watch` sleeps and ticks forever.
class Watch {
 public:
  Watch(std::chrono::steady_clock::time_point start, std::shared_ptr<const Heartbeat> heartbeat,
        std::filesystem::path path, Clocks clocks);

  void tick();
  [[noreturn]] void watch();

 private:
  std::chrono::nanoseconds elapsed() const;

  struct Stall {
    std::chrono::system_clock::time_point at;
    std::chrono::nanoseconds stalled_beat;
  };
  std::chrono::steady_clock::time_point m_start;
  std::shared_ptr<const Heartbeat> m_heartbeat;
  std::filesystem::path m_path;
  Clocks m_clocks;
  std::chrono::nanoseconds m_previous{0};
  std::chrono::nanoseconds m_baseline{0};
  std::optional<Stall> m_stall;
};

// The heartbeat's value at `now`: whole milliseconds since `start`, 0 when
// the clock reads earlier.
std::uint64_t beat_at(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point now);

}  // namespace desktop::watchdog
