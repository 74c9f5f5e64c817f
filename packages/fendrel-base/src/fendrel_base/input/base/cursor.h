// One cursor of an input: a byte range of its text with a direction. An
// empty range is a plain caret.
#pragma once

#include <cstddef>
#include <optional>

namespace fendrel_base::input {

// The horizontal place that vertical moves keep: pixels and the head's column.
struct PreferredColumn {
  float x = 0;
  std::size_t column = 0;

  friend constexpr bool operator==(const PreferredColumn&, const PreferredColumn&) = default;
};

// Plain value, copied whole into undo records. start ≤ end, both on
// character boundaries. The head (where the caret is drawn) is `start`
// when `reversed`, else `end`.
struct CursorSelection {
  std::size_t start = 0;
  std::size_t end = 0;
  bool reversed = false;
  std::size_t id = 0;
  std::optional<PreferredColumn> preferred_column;

  std::size_t head() const { return reversed ? start : end; }
  std::size_t anchor() const { return reversed ? end : start; }

  friend bool operator==(const CursorSelection&, const CursorSelection&) = default;
};

}  // namespace fendrel_base::input
