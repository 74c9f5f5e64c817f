// Change records: naming changed files so that their report can be written.
#include "engine/changes/change_set.h"

#include "engine/json/writer.h"

namespace engine::changes {

std::filesystem::path writable_path(const std::filesystem::path& raw) {
  const std::string& text = raw.native();
  if (json::valid_utf8(text))
    return raw;
  return std::filesystem::path(json::lossy_utf8(text));
}

FileChange FileChange::for_path(const std::filesystem::path& raw, ChangeKind kind) {
  FileChange change;
  change.path = writable_path(raw);
  change.kind = kind;
  return change;
}

}  // namespace engine::changes
