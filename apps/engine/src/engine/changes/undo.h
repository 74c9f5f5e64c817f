// Undoing one file change of an agent's turn, in the desktop process: the
// file is put back only while it is still exactly as the turn left it, no
// link below the working folder is ever followed, and only the last step
// touches the file.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/result.h"
#include "engine/base_names.h"
#include "engine/changes/change_set.h"

namespace engine::changes {

// The absolute path of `relative` under the canonical `root`, once every
// component is a plain name outside version-control, dependency, build and
// state folders, and no link stands between the root and the target. The
// rest of the path may be missing. Messages: "This file is outside the
// supported project paths.", "Linked paths cannot be undone.", "A parent
// path is no longer a directory.", or the system's error text.
Result<std::filesystem::path> checked_path(const std::filesystem::path& root, const std::filesystem::path& relative);

// What `target` holds now: its text, or nothing when there is no file.
// Messages: "The path is no longer a regular file.", "The file is read
// only." (no write bit at all), "The file changed on disk." (not UTF-8), or
// the system's error text. Reads at most 262,145 bytes.
Result<std::optional<std::string>> current(const std::filesystem::path& target);

// For tests: runs after the last checks, just before the step that changes
// the target.
struct UndoHooks {
  std::function<void()> before_write{};
};

// Puts the file of `change` back as it was before the turn (or removes it
// when the turn created it), below the working folder `root`. On failure the
// target is as it was and no temporary file is left. The last step works
// relative to the parent folder opened without following links, so a folder
// swapped for a link after the checks cannot send the write elsewhere.
// Blocking; keeps no state; any thread but the interface's.
Result<void> undo(const std::filesystem::path& root, const FileChange& change, const UndoHooks& hooks = {});

}  // namespace engine::changes
