// Find in thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace desktop::ai {

struct Find {
  // The find bar is open.
  bool shown = false;
  std::string query;
  // Matches as (message row, byte offset).
  std::vector<std::pair<std::size_t, std::size_t>> matches;
  std::size_t current = 0;
  // A message the transcript is to scroll to, by its position in the whole
  // history; the next frame carries it out, or keeps it while older pages
  // load.
  std::optional<std::uint64_t> reveal;
};

}  // namespace desktop::ai
