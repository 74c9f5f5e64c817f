// Listing entry names with lossy UTF-8.
#include "engine/antigravity/entry_names.h"

#include <system_error>

#include "base/json/writer.h"

namespace engine::antigravity {

// A failed increment and the end of the folder both stop the loop, so the error is tested after
// it; a failure after three good entries gives four elements, the last one failed.
std::vector<Entry> folder_entries(std::filesystem::directory_iterator entries) {
  std::vector<Entry> listed;
  std::error_code error;
  for (auto end = std::filesystem::directory_iterator(); entries != end && !error; entries.increment(error))
    listed.push_back(entries->path());
  if (error)
    listed.push_back(failure(error.message()));
  return listed;
}

std::vector<std::string> entry_names(const std::vector<Entry>& entries) {
  std::vector<std::string> names;
  for (const Entry& entry : entries) {
    // Only entries that hold a path may be dereferenced.
    if (entry)
      names.push_back(json::lossy_utf8(entry->filename().native()));
  }
  return names;
}

}  // namespace engine::antigravity
