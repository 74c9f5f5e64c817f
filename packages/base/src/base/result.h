// Expected failures as values: Result<T> holds either a value or an Error whose
// message is written for the user.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace base {

struct Error {
  std::string message;

  Error() = default;
  explicit Error(std::string text) : message(std::move(text)) {}
};

template <class T = void>
using Result = std::expected<T, Error>;

// Builds the error side of a Result: `return failure("The folder is gone.");`.
[[nodiscard]] inline std::unexpected<Error> failure(std::string message) {
  return std::unexpected(Error(std::move(message)));
}

}  // namespace base

// Yields the value of a Result, or returns its error from the enclosing function.
// Not for coroutines: g++ 12 miscompiles co_await inside statement expressions.
#define TRY(expr)                                            \
  ({                                                         \
    auto&& try_result_ = (expr);                             \
    if (!try_result_)                                        \
      return std::unexpected(std::move(try_result_).error()); \
    std::move(try_result_).value();                          \
  })

// Yields the value of a Result that cannot fail; a failure is a broken invariant.
#define MUST(expr)                                                    \
  ({                                                                  \
    auto&& must_result_ = (expr);                                     \
    if (!must_result_)                                                \
      ::base::panic(std::move(must_result_).error().message);       \
    std::move(must_result_).value();                                  \
  })

#include "base/panic.h"
