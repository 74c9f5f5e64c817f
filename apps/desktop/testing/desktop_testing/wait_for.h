// Polling with a limit, for what a test waits on in another process or on
// the disk. GoogleTest-free.
#pragma once

#include <chrono>
#include <thread>

namespace desktop::testing {

// Calls `done()` every `step` until it answers true or `limit` has passed;
// answers whether it did.
template <class F>
bool wait_for(F&& done, std::chrono::milliseconds limit = std::chrono::seconds(30),
              std::chrono::milliseconds step = std::chrono::milliseconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (done())
      return true;
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(step);
  }
}

}  // namespace desktop::testing
