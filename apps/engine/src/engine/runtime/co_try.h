// Early return of an error from a coroutine.
//
// TRY cannot be used in a coroutine: a plain `return` does not compile there,
// and g++ 12 crashes on co_await inside a statement expression. So await into
// a named local first, then CO_TRY the local:
//
//   Result<std::string> line = co_await reader.next();
//   CO_TRY(line);
//   use(*line);
#pragma once

#include <expected>
#include <utility>

// Returns the error of `result` (an already-awaited Result held in a named
// local) from the enclosing coroutine, whose result type is a Result.
#define CO_TRY(result)                                     \
  do {                                                     \
    if (!(result))                                         \
      co_return std::unexpected(std::move(result).error()); \
  } while (false)
