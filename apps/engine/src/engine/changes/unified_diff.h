// The unified form of a line diff as GNU diff writes it, and its cut for
// display in a change list.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/changes/line_diff.h"

namespace engine::changes {

// The diff in GNU diff's unified format: "--- old_name" and "+++ new_name",
// then hunks with `context` common lines around each change, hunks closer
// than twice the context merged. A diff without changes writes nothing, not
// even the two name lines. The names are written as given.
std::string unified_diff(const LineDiff& diff, std::string_view old_name, std::string_view new_name,
                         std::size_t context = 3);

// Bounds of the display cut.
struct DisplayLimits {
  std::size_t max_lines = 500;
  std::size_t max_line_chars = 2000;  // Unicode scalar values.
};

// `unified` cut for display: its first lines (a carriage return before a line
// break dropped with the break), long lines clipped with "… [line clipped]",
// joined with line breaks and no break after the last; when lines were left
// out, a last line "… Diff preview limited to 500 lines." (with the limit).
std::string cut_for_display(std::string_view unified, DisplayLimits limits = {});

}  // namespace engine::changes
