// The main-thread checker accepts its own thread and stops on any other.
#include "fendrel/util/main_thread_checker.h"

#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "base/panic.h"
#include "fendrel/testing/expect_fatal.h"

namespace fendrel {

TEST(MainThreadChecker, UseOnAnotherThreadIsFatal) {
#ifdef NDEBUG
  GTEST_SKIP() << "compiled out in release builds";
#else
  MainThreadChecker checker;
  checker.check();
  EXPECT_TRUE(checker.is_current());
  bool current_on_worker = true;
  std::thread worker([&] {
    base::set_thread_name("Worker-1");
    current_on_worker = checker.is_current();
    EXPECT_FATAL(checker.check(), "main-thread-only object used on thread 'Worker-1'");
  });
  worker.join();
  EXPECT_FALSE(current_on_worker);

  // A checker made on a worker belongs to that worker.
  std::optional<MainThreadChecker> made_elsewhere;
  std::thread maker([&] { made_elsewhere.emplace(); });
  maker.join();
  EXPECT_FATAL(made_elsewhere->check(), "main-thread-only object used on thread 'main'");
#endif
}

}  // namespace fendrel
