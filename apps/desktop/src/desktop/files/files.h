// The Files page of a folder, as the agent panel sees it.
#pragma once

#include <filesystem>
#include <vector>

namespace desktop::files {

class Files {
 public:
  explicit Files(std::filesystem::path folder) : m_folder(std::move(folder)) {}

  const std::filesystem::path& folder() const { return m_folder; }
  // Reloads the open documents of these paths.
  void reload_changed(const std::vector<std::filesystem::path>& paths);

 private:
  std::filesystem::path m_folder;
};

}  // namespace desktop::files
