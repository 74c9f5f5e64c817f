// What every Muse Code child gets from the engine besides its arguments: the
// folder it works in and the environment it must and must not see.
#pragma once

#include <filesystem>
#include <string>

#include "engine/process/owned_child.h"

namespace engine::muse {

// A chat folder as Muse Code is told about it.
struct Roots {
  // The folder resolved to its canonical absolute path (links, "." and ".."
  // resolved), or the folder as given when it cannot be resolved.
  std::filesystem::path path;
  // The same path as text, invalid UTF-8 replaced by U+FFFD: what the driver
  // sends as the workspace root.
  std::string text;
};

// Never fails: a folder that cannot be resolved (missing, unreadable, a
// name with a NUL byte) is kept as given.
Roots roots(const std::filesystem::path& folder);

// Keeps the engine's Meta API key away from the child (every variable whose
// name is "META_API_KEY" in any letter case; names that are not UTF-8 are
// left alone) and switches off Muse Code's own updater. Never fails.
void environment(process::Command& command);

}  // namespace engine::muse
