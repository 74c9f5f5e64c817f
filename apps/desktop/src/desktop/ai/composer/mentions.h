// The composer's mention picker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace desktop::ai {

struct Mentions {
  // Raised by every close, so that results of searches still running are
  // ignored.
  std::uint64_t generation = 0;
  std::optional<std::string> query;
  std::vector<std::string> results;
  std::size_t cursor = 0;

  bool open() const { return query.has_value(); }
  void close();
};

}  // namespace desktop::ai
