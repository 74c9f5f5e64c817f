// A window and an app for layout tests that only pass them through to
// measure functions, which never touch them.
#pragma once

#include <cstddef>

#include "fendrel/forward.h"

namespace fendrel::testing {

// Threading: main-thread-only.
class LayoutEnvironment {
 public:
  // The references name storage that is never read or written: the engine
  // only hands them on, and the tests' measure functions ignore them.
  Window& window() { return *reinterpret_cast<Window*>(m_window); }
  App& app() { return *reinterpret_cast<App*>(m_app); }

 private:
  alignas(std::max_align_t) std::byte m_window[16]{};
  alignas(std::max_align_t) std::byte m_app[16]{};
};

}  // namespace fendrel::testing
