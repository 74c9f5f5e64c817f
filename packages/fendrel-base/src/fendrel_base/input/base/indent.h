// The indentation setting of a multi-line input (how many columns a tab
// stands for, whether indenting writes tabs) and the width of a line's
// leading whitespace in columns.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <ranges>
#include <string_view>

namespace fendrel_base::input {

struct TabSize {
  // Columns one tab character stands for; 0 makes tabs take no room.
  std::uint32_t tab_size = 2;
  // Indenting writes one tab per level rather than `tab_size` spaces. It
  // plays no part in measuring.
  bool hard_tabs = false;

  // The width of the spaces and tabs that begin `line`: a space is one
  // column, a tab `tab_size` columns, not snapped to tab stops. Any other
  // character ends the walk, the line break and other white space such as
  // U+00A0 included, so the cost follows the leading whitespace only.
  std::size_t indent_count(std::string_view line) const {
    std::size_t width = 0;
    walk(line, width);
    return width;
  }

  // The same over a slice given as its chunks in order (the chunks of a
  // rope slice); the walk stops inside the first chunk that holds another
  // character and reads no further chunk.
  template <std::ranges::input_range Chunks>
    requires std::convertible_to<std::ranges::range_reference_t<Chunks>, std::string_view>
  std::size_t indent_count(Chunks&& chunks) const {
    std::size_t width = 0;
    for (auto&& chunk : chunks) {
      if (!walk(std::string_view(chunk), width))
        break;
    }
    return width;
  }

  friend bool operator==(const TabSize&, const TabSize&) = default;

 private:
  // Adds the leading whitespace of `text` to `width`; false once another
  // character was met. Only the ASCII bytes space and tab count, and every
  // byte of any other character ends the walk, so chunks may be cut
  // anywhere.
  bool walk(std::string_view text, std::size_t& width) const {
    for (char byte : text) {
      if (byte == ' ')
        width += 1;
      else if (byte == '\t')
        width += tab_size;
      else
        return false;
    }
    return true;
  }
};

}  // namespace fendrel_base::input
