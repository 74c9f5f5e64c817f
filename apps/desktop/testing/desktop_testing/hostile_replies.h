// Replies an agent could send to freeze a window, for the tests and the
// benchmarks that hold the window to drawing them. Header-only.
#pragma once

#include <string>

namespace desktop::testing {

// About 1 MB: a line of 10,000 list markers, a line of 10,000 quote
// markers, then 10,000 list items.
inline std::string deeply_nested_reply() {
  std::string out = "Deep:\n\n";
  for (int i = 0; i < 10'000; ++i)
    out += "- ";
  out += "deepest item\n\n";
  for (int i = 0; i < 10'000; ++i)
    out += "> ";
  out += "deepest quote\n\n";
  for (int i = 0; i < 10'000; ++i)
    out += "- item " + std::to_string(i) + ": words that give the reply its size, as an agent's list has\n";
  return out;
}

}  // namespace desktop::testing
