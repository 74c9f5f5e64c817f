// The seam through which a Pi chat's launch gets the approval guard: the Pi
// extension that asks the user before Pi runs any tool other than its own
// read-only ones. The guard's file name comes from a digest of its content,
// so it can only be written by whoever holds that content; the launcher
// takes the writer as an argument.
#pragma once

#include <filesystem>
#include <functional>

#include "engine/base/result.h"

namespace engine::providers::pi {

// Writes the guard file when needed and gives its path, or the message that
// stops the chat ("Tavrolith could not prepare Pi's approval guard: ...").
// Called only for Pi chats, and only after every other check of the launch
// has passed, so that its message never hides an earlier one.
using Guard = std::function<Result<std::filesystem::path>()>;

}  // namespace engine::providers::pi
