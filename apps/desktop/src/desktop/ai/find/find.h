// Find in thread.
#pragma once

#include <cstddef>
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
};

}  // namespace desktop::ai
