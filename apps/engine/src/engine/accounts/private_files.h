// File operations for folders and files that may hold sign-in data: they are
// created for the owner alone, and what already exists is never opened up.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"
#include "base/private_folders.h"
#include "engine/base_names.h"

namespace engine::accounts {

// Creates `path` and every missing parent with mode 0700 (before the umask).
using system::create_private_directories;

// Removes `path` only when it is an empty folder (never a file, a link or a
// folder with content).
Result<void> remove_empty_directory(const std::filesystem::path& path);

// Writes `content` into `path` in place, following links: a new file gets
// mode 0600, an existing one keeps its mode.
Result<void> write_private(const std::filesystem::path& path, std::string_view content);

// Creates `path` with mode 0600 and writes `content`; fails when anything,
// even a dangling link, already has that name.
Result<void> create_private(const std::filesystem::path& path, std::string_view content);

// Writes `content` to the temporary sibling `temporary` (mode 0600, or the
// stricter mode of the file it replaces) and renames it over `path`, so that
// readers see the old file or the new one, never half of one. A stale
// temporary file is removed first; a failed write leaves none behind.
Result<void> replace_private(const std::filesystem::path& path, const std::filesystem::path& temporary,
                             std::string_view content);

}  // namespace engine::accounts
