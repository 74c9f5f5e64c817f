// The code the input benchmarks type into: numbered lines of 40 to 60 bytes
// that look like a program's.
#pragma once

#include <cstddef>
#include <string>

namespace bench {

// `count` lines, numbered from `first`, each ending in a line feed.
inline std::string generated_code_lines(std::size_t count, std::size_t first = 0) {
  std::string out;
  for (std::size_t i = first; i < first + count; ++i) {
    out.append("    let value_");
    out.append(std::to_string(i));
    out.append(" = compute(value, \"name\"); // note\n");
  }
  return out;
}

}  // namespace bench
