// Listing entry names with lossy UTF-8.
#include "engine/antigravity/entry_names.h"

#include <system_error>

#include "base/json/writer.h"
#include "engine/base_names.h"

namespace engine::antigravity {

std::vector<std::string> entry_names(std::filesystem::directory_iterator entries) {
  std::vector<std::string> names;
  std::error_code error;
  for (auto end = std::filesystem::directory_iterator(); entries != end; entries.increment(error)) {
    if (error)
      break;
    names.push_back(json::lossy_utf8(entries->path().filename().native()));
  }
  return names;
}

}  // namespace engine::antigravity
