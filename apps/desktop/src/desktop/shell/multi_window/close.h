// The writes of the state files that quitting must not cut short: each
// save job of a window, and the save a leaving window starts, registers
// here; the application's quit waits for them, at most `k_quit_wait`, and
// names in logs/app.log what it could not wait for.
//
// Threading: `begin`, `run` and `wait` are main-thread-only; a `Write` is
// finished from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fendrel {
class App;
}  // namespace fendrel

namespace desktop::shell::pending_writes {

inline constexpr std::chrono::seconds k_quit_wait{10};

// One write in flight: what it writes, and whether it has ended.
struct Write {
  std::string what;
  std::atomic<bool> done{false};

  void finish() { done.store(true, std::memory_order_release); }
};

// Registers, once per application, the quit handler that waits for the
// writes.
void guard(fendrel::App& app);
// Registers a write (and the quit handler when it is not yet).
std::shared_ptr<Write> begin(std::string what, fendrel::App& app);
// Runs `job` detached on the background executor as a registered write.
void run(std::string what, std::function<void()> job, fendrel::App& app);
// Waits for the registered writes for at most `limit`; the names of those
// still running, which are also written to logs/app.log in one line.
std::vector<std::string> wait(std::chrono::nanoseconds limit, fendrel::App& app);
// The registered writes that have not ended.
std::vector<std::string> running(fendrel::App& app);

}  // namespace desktop::shell::pending_writes
