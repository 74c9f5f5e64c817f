// Replies an agent could send to freeze a window, for the tests and the
// benchmarks that hold the window to drawing them. Header-only.
#pragma once

#include <cstddef>
#include <string>

namespace desktop::testing {

// Item `i` of a long list, a line as an agent's list has.
inline std::string list_item(int i) {
  return "- item " + std::to_string(i) + ": words that give the reply its size, as an agent's list has\n";
}

// 2,097,160 letters without a space, a to z over and over.
inline std::string long_letters() {
  std::string letters(2'097'160, 'a');
  for (std::size_t i = 0; i < letters.size(); ++i)
    letters[i] = static_cast<char>('a' + i % 26);
  return letters;
}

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
    out += list_item(i);
  return out;
}

// About 4 MB: "A single long line:" and 2,097,160 letters without a space,
// then the same letters again in a code block.
inline std::string long_line_reply() {
  const std::string letters = long_letters();
  return "A single long line:\n\n" + letters + "\n\n```\n" + letters + "\n```\n";
}

// About 1 MB: a list of 12,000 items of a line each, none nested.
inline std::string flat_list_reply() {
  std::string out = "A long list:\n\n";
  for (int i = 0; i < 12'000; ++i)
    out += list_item(i);
  return out;
}

// About 2 MB: "A single long line:" and 2,097,160 letters without a space.
inline std::string single_line_reply() { return "A single long line:\n\n" + long_letters() + "\n"; }

// A markdown table of a header and `rows` rows of `columns` cells, each
// cell a short number, after a line that says what follows: 5,000 rows of
// 50 columns make about 2 MB, and so do 50,000 rows of 5.
inline std::string large_table_reply(int rows, int columns) {
  std::string out = "A large table:\n\n|";
  for (int c = 0; c < columns; ++c)
    out += " col " + std::to_string(c) + " |";
  out += "\n|";
  for (int c = 0; c < columns; ++c)
    out += "---|";
  out += "\n";
  for (int r = 0; r < rows; ++r) {
    out += "|";
    for (int c = 0; c < columns; ++c)
      out += " " + std::to_string(r % 1000) + "." + std::to_string(c) + " |";
    out += "\n";
  }
  return out;
}

}  // namespace desktop::testing
