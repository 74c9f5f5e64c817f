// Taking work back: the last commit made here, and the changes of files.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "engine/base_names.h"
#include "engine/git/status.h"

namespace engine::git {

// Undoes HEAD when it is still exactly `expected` (the full hash) and not a
// merge: the branch moves back to the parent, or loses its only commit; the
// commit's changes stay staged. Blocking.
Result<void> undo_commit(const std::filesystem::path& folder, std::string_view expected);

// Throws away the changes of `changes`: tracked files back to HEAD, new files
// out of the index and off the disk, untracked files off the disk. Conflicted
// entries, nested repositories and paths that lead outside `folder` are
// refused before anything runs. Blocking.
Result<void> discard(const std::filesystem::path& folder, const std::vector<Change>& changes);

}  // namespace engine::git
