// Choosing the folder for setup checks.
#include "engine/setup/check_folder.h"

#include "base/system.h"

#include <cstdlib>
#include <system_error>

namespace engine::setup {

// An empty path or a failed status lookup counts as no directory, so the caller moves on to its
// next choice.
static bool names_directory(const std::filesystem::path& path) {
  if (path.empty())
    return false;
  auto found = base::system::status(path);
  return found && std::filesystem::is_directory(*found);
}

std::filesystem::path check_folder(std::filesystem::path folder) {
  if (names_directory(folder))
    return folder;
  if (const char* home = std::getenv("HOME"); home != nullptr && names_directory(home))
    return home;
  // The error code overload reports failure instead of throwing; "/tmp" is then returned without
  // being looked up.
  std::error_code error;
  std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
  return error ? std::filesystem::path("/tmp") : temporary;
}

}  // namespace engine::setup
