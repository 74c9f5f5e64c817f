// The folders of the agents' own request logs, and the usage read from them.
#pragma once

#include <filesystem>
#include <optional>

namespace desktop::ai::usage_history {

struct Roots {
  std::optional<std::filesystem::path> claude;
  std::optional<std::filesystem::path> codex;

  // The folders of this computer's logs; only computes paths.
  static Roots system();
};

struct History {};

}  // namespace desktop::ai::usage_history
