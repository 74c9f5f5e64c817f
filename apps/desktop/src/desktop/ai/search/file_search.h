// The search palette's file-name search.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fendrel/executor/task.h"

namespace desktop::ai {

// The last file-name search of the palette: the lower-cased trimmed query
// that `files` answer (at most 6, best first), the running job (dropping it
// drops its result) and its cancel flag, which a newer search sets.
struct FileSearch {
  static constexpr std::size_t k_most = 6;
  std::string query;
  std::vector<std::filesystem::path> files;
  std::optional<fendrel::Task<void>> task;
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace desktop::ai
