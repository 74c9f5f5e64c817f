// Folders of the user's own state (the data folder and what it holds): made
// for the owner alone, whatever the umask would let others see.
#pragma once

#include <filesystem>

#include "base/result.h"

namespace base::system {

// Creates `path` and every missing parent with mode 0700 (before the
// umask). Folders that exist keep their mode. The error is the system's own
// text ("Permission denied"), without the call's name.
Result<void> create_private_directories(const std::filesystem::path& path);

}  // namespace base::system
