// A fatal error that nothing catches really ends the process, after the
// panic hook has reported it with its message.
#include "fendrel/util/fatal.h"

#include <thread>

#include <gtest/gtest.h>

#include "base/panic.h"
#include "fendrel/util/checked_cell.h"

namespace fendrel {

TEST(FatalDeathTest, FatalEscapingAWorkerEndsTheProcessWithTheMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        std::thread worker([] {
          base::set_thread_name("Worker-1");
          fatal("the scene was finished twice");
        });
        worker.join();
      },
      "thread 'Worker-1' panicked at .*:\nthe scene was finished twice");
}

TEST(FatalDeathTest, ConflictingBorrowInACallbackThatCannotUnwindEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A C callback (a platform hit test, say) cannot let an exception through:
  // the panic ends the program there.
  CheckedCell<int> cell(0);
  auto writer = cell.borrow_mut();
  auto callback = [&]() noexcept { return *cell.borrow(); };
  EXPECT_DEATH(callback(), "thread 'main' panicked at .*:\nalready mutably borrowed");
}

}  // namespace fendrel
