// One fuzz target, written once and built two ways: in the fuzz build (clang,
// libFuzzer) it becomes the program's LLVMFuzzerTestOneInput; in the test
// build every target of a package sits in a table that the package's test
// program walks, running each file of the target's seed corpus once under the
// sanitizers. A target takes any bytes, must never crash, and stops the run
// with FUZZ_CHECK when a property it checks does not hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

namespace base::fuzz {

using Input = std::span<const std::uint8_t>;
using Run = void (*)(Input);

// One row of a package's table: the target's name, its function and the
// folder of its seed corpus in the source tree.
struct Target {
  std::string_view name;
  Run run;
  std::string_view corpus;
};

// The targets of the package whose test program this is (a table generated
// at configure time from the package's fuzz targets).
std::span<const Target> package_targets();

inline std::string_view text(Input input) {
  return {reinterpret_cast<const char*>(input.data()), input.size()};
}

// Takes bytes off the front of the input for the choices a target makes
// (which state to start from, which call to make next), so that the fuzzer
// can steer them as it steers the data itself.
class Choices {
 public:
  explicit Choices(Input input) : m_input(input) {}

  // The next byte, or 0 once the input is used up.
  std::uint8_t byte() {
    if (m_input.empty())
      return 0;
    std::uint8_t value = m_input.front();
    m_input = m_input.subspan(1);
    return value;
  }
  Input rest() const { return m_input; }

 private:
  Input m_input;
};

// The seed file that the test build is running, so that a failed check names
// it before the program stops; none under libFuzzer, which saves the input.
inline const char*& current_input() {
  static thread_local const char* name = nullptr;
  return name;
}

[[noreturn]] inline void check_failed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", file, line, condition);
  if (current_input())
    std::fprintf(stderr, "input: %s\n", current_input());
  std::abort();
}

}  // namespace base::fuzz

// A property of the code under test that every input must keep.
#define FUZZ_CHECK(condition)                                    \
  do {                                                           \
    if (!(condition))                                            \
      ::base::fuzz::check_failed(#condition, __FILE__, __LINE__); \
  } while (false)

#if defined(TAVROLITH_FUZZ_ENTRY)
#define FUZZ_TARGET(name)                                                               \
  void fuzz_target_##name(::base::fuzz::Input input);                                   \
  extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {   \
    fuzz_target_##name(::base::fuzz::Input(data, size));                                \
    return 0;                                                                           \
  }                                                                                     \
  void fuzz_target_##name(::base::fuzz::Input input)
#else
#define FUZZ_TARGET(name) void fuzz_target_##name(::base::fuzz::Input input)
#endif
