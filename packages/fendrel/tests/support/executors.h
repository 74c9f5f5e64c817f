// Executors over a fresh test dispatcher, and small helpers for tests of
// tasks: a counter of live objects and a dispatcher that only collects.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/executor/executor.h"
#include "fendrel/platform/platform_dispatcher.h"
#include "fendrel/testing/test_dispatcher.h"

namespace fendrel::test {


struct TestExecutors {
  explicit TestExecutors(testing::TestDispatcherOptions options = {})
      : dispatcher(std::make_shared<testing::TestDispatcher>(options)),
        background(dispatcher),
        foreground(dispatcher) {}

  std::shared_ptr<testing::TestDispatcher> dispatcher;
  BackgroundExecutor background;
  ForegroundExecutor foreground;
};

// Runs `task` to its end through a block on the foreground executor (which
// runs the test dispatcher's queue and moves its clock as far as a day).
template <class T>
detail::Output<T> finish(ForegroundExecutor& foreground, Task<T> task) {
  BlockResult<T> result = foreground.block_with_timeout(std::chrono::hours(24), std::move(task));
  if (result.index() != 0)
    ADD_FAILURE() << "the task did not finish";
  return std::get<0>(std::move(result));
}

// Counts its live instances, to see when coroutine frames and captures go.
class Tracked {
 public:
  explicit Tracked(std::atomic<int>& live) : m_live(&live) { ++*m_live; }
  Tracked(const Tracked& other) : m_live(other.m_live) { ++*m_live; }
  Tracked& operator=(const Tracked&) = delete;
  ~Tracked() { --*m_live; }

 private:
  std::atomic<int>* m_live;
};

// Keeps every runnable it is given, for tests that run them by hand.
class CollectingDispatcher final : public PlatformDispatcher {
 public:
  bool is_main_thread() const override { return true; }
  void dispatch(Runnable runnable, Priority) override { background.push_back(std::move(runnable)); }
  void dispatch_on_main_thread(Runnable runnable, Priority) override { main.push_back(std::move(runnable)); }
  void dispatch_after(Duration, Runnable runnable) override { delayed.push_back(std::move(runnable)); }
  void spawn_realtime(std::move_only_function<void()>) override {}

  std::vector<Runnable> background;
  std::vector<Runnable> main;
  std::vector<Runnable> delayed;
};

}  // namespace fendrel::test
