// Helpers shared by the runtime tests: a runtime on a manual clock, a guarded
// way to run a test's coroutine, and a panic hook that records reports.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <gtest/gtest.h>

#include "base/panic.h"
#include "engine/base_names.h"
#include "engine/runtime/clock.h"
#include "engine/runtime/runtime.h"
#include "engine/runtime/task.h"

namespace engine::runtime::test {

namespace asio = boost::asio;

// Real time after which a test gives up on a task that should have ended: a
// guard against hangs, never a measurement.
inline constexpr std::chrono::seconds hang_guard{20};

// A runtime whose sleeps and time-outs run on a clock that the test moves.
struct ManualRuntime {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  Runtime runtime{RuntimeOptions{.clock = clock}};
};

// Runs `task` on `runtime` and returns how it ended. A task that outlives the
// hang guard fails the test and is dropped with the runtime.
template <class T>
JoinResult<T> run_guarded(Runtime& runtime, asio::awaitable<T> task) {
  JoinHandle<T> handle = runtime.spawn(std::move(task));
  if (!handle.wait_blocking_for(hang_guard)) {
    ADD_FAILURE() << "the test's task did not end within the hang guard";
    runtime.shutdown();
  }
  return handle.join_blocking();
}

// Waits (in real time, bounded by the hang guard) until `condition` holds;
// for a plain thread that must see a task reach some point.
template <class Condition>
bool eventually(Condition condition) {
  auto give_up = std::chrono::steady_clock::now() + hang_guard;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > give_up)
      return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return true;
}

// Installs a panic hook that records the messages it is given, for one test.
class RecordedPanics {
 public:
  RecordedPanics() {
    std::lock_guard lock(mutex());
    current() = this;
    m_previous = set_panic_hook(&record);
  }
  RecordedPanics(const RecordedPanics&) = delete;
  RecordedPanics& operator=(const RecordedPanics&) = delete;
  ~RecordedPanics() {
    set_panic_hook(m_previous);
    std::lock_guard lock(mutex());
    current() = nullptr;
  }

  std::vector<std::string> messages() const {
    std::lock_guard lock(mutex());
    return m_messages;
  }

 private:
  static void record(const PanicInfo& info) {
    std::lock_guard lock(mutex());
    if (current())
      current()->m_messages.emplace_back(info.message);
  }
  static std::mutex& mutex() {
    static std::mutex instance;
    return instance;
  }
  static RecordedPanics*& current() {
    static RecordedPanics* instance = nullptr;
    return instance;
  }

  PanicHook m_previous = nullptr;
  std::vector<std::string> m_messages;
};

}  // namespace engine::runtime::test
