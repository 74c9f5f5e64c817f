// The search palette's file-name search.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace desktop::ai {

struct FileSearch {
  std::string query;
  std::vector<std::filesystem::path> results;
  bool searching = false;
  std::optional<std::string> error;
};

}  // namespace desktop::ai
