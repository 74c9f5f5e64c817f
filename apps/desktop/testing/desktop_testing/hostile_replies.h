// Replies an agent could send to freeze a window, for the tests and the
// benchmarks that hold the window to drawing them. Header-only.
#pragma once

#include <cstddef>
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

// About 4 MB: "A single long line:" and 2,097,160 letters without a space,
// then the same letters again in a code block.
inline std::string long_line_reply() {
  std::string letters(2'097'160, 'a');
  for (std::size_t i = 0; i < letters.size(); ++i)
    letters[i] = static_cast<char>('a' + i % 26);
  return "A single long line:\n\n" + letters + "\n\n```\n" + letters + "\n```\n";
}

}  // namespace desktop::testing
