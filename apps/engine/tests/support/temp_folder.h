// A fresh folder for one test under the system's temp folder, removed with
// everything in it when dropped.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

#include "base/result.h"
#include "base/system.h"
#include "engine/base_names.h"

namespace engine::test {

class TempFolder {
 public:
  TempFolder()
      : m_path(MUST(system::mkdtemp(std::filesystem::temp_directory_path() / "tavrolith-test-XXXXXX"))) {}
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }

  const std::filesystem::path& path() const { return m_path; }
  std::filesystem::path operator/(std::string_view relative) const { return m_path / relative; }

 private:
  std::filesystem::path m_path;
};

}  // namespace engine::test
