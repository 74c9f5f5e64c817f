// Broken invariants of the UI framework: the program stops with a fixed message.
#pragma once

#include <source_location>
#include <string>
#include <utility>

#include "base/panic.h"

namespace fendrel {

// Reports `message` through the installed panic hook on this thread and
// unwinds to the thread's boundary (the main loop ends the program there).
// Thread-safe.
[[noreturn]] inline void fatal(std::string message,
                               std::source_location location = std::source_location::current()) {
  base::panic(std::move(message), location);
}

}  // namespace fendrel
