// CO_TRY: early return of an error from a coroutine.
#include "engine/runtime/co_try.h"

#include <string>

#include <boost/asio/awaitable.hpp>
#include <gtest/gtest.h>

#include "base/result.h"
#include "engine/base_names.h"
#include "runtime/runtime_fixture.h"

namespace engine::runtime {

namespace {

namespace asio = boost::asio;

asio::awaitable<Result<int>> half(int number) {
  if (number % 2 != 0)
    co_return failure("odd: " + std::to_string(number));
  co_return number / 2;
}

// steps counts the halvings that succeeded, which shows how far the chain got before an error. It
// points into the caller, so the caller's integer must outlive the coroutine.
asio::awaitable<Result<int>> quarter(int number, int* steps) {
  Result<int> first = co_await half(number);
  // On an error this returns from quarter with that error, so the count stays as it is and *first
  // is read just for a success.
  CO_TRY(first);
  ++*steps;
  Result<int> second = co_await half(*first);
  CO_TRY(second);
  ++*steps;
  co_return *second;
}

asio::awaitable<Result<void>> quarter_is_even(int number, int* steps) {
  Result<int> quartered = co_await quarter(number, steps);
  // The error moves from a Result<int> into a coroutine that returns Result<void>; the value types
  // need not match.
  CO_TRY(quartered);
  if (*quartered % 2 != 0)
    co_return failure("the quarter is odd");
  co_return Result<void>();
}

}  // namespace

TEST(RuntimeCoTry, ReturnsTheFirstErrorAndSkipsTheRest) {
  struct Case {
    int number;
    const char* error;  // empty when the chain succeeds
    int steps;
    const char* why;
  };
  // The numbers run 8, 4, 2 and 12, 6, 3 for the full chains; 6 stops at 3, and 3 stops at once.
  const Case cases[] = {
      {8, "", 2, "both halvings succeed and the quarter is even"},
      {12, "the quarter is odd", 2, "the error of the last step itself"},
      {6, "odd: 3", 1, "the second halving fails; nothing after it runs"},
      {3, "odd: 3", 0, "the first halving fails; nothing after it runs"},
  };
  Runtime runtime;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.why);
    int steps = 0;
    // block_on returns after the coroutine has ended, so the pointer to the local steps stays
    // valid throughout.
    Result<void> result = runtime.block_on(quarter_is_even(test.number, &steps));
    EXPECT_EQ(steps, test.steps);
    if (test.error[0] == '\0') {
      EXPECT_TRUE(result.has_value());
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().message, test.error);
    }
  }
}

}  // namespace engine::runtime
