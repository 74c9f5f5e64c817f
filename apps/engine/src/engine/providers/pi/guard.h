// The seam through which a Pi chat's launch gets the approval guard: the Pi
// extension that asks the user before Pi runs any tool other than its own
// read-only ones. The guard's file name comes from a digest of its content,
// so it can only be written by whoever holds that content; the launcher
// takes the writer as an argument.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "engine/base_names.h"

namespace engine::providers::pi {

// Writes the guard file when needed and gives its path, or the message that
// stops the chat ("Tavrolith could not prepare Pi's approval guard: ...").
// Called only for Pi chats, and only after every other check of the launch
// has passed, so that its message never hides an earlier one.
using Guard = std::function<Result<std::filesystem::path>()>;

// The guard extension's JavaScript, built into the engine: UTF-8, ending with
// a line break. Pi loads it with "--extension"; it reads the chat's access
// level and the engine's nonce from TAVROLITH_PI_ACCESS and
// TAVROLITH_PI_NONCE once, then removes both from its process's environment.
std::string_view guard_script();

// "guard-" and 16 lower-case hexadecimal digits of the script's SHA-256, and
// ".js": another content gets another name.
std::string guard_file_name();

// The guard file in `folder`, written only when no file there holds exactly
// the script: through a new temporary sibling (mode 0600) renamed over the
// old file, so that concurrent launches and readers never see half a guard.
// A temporary file left by a failed write is removed.
Result<std::filesystem::path> write_guard(const std::filesystem::path& folder);

// write_guard in the folder "pi" of the data folder; this is the writer the
// engine hands to the launcher. Thread-safe.
Result<std::filesystem::path> guard();

// Each byte as two lower-case hexadecimal digits, in order.
std::string hex(std::span<const std::uint8_t> bytes);

}  // namespace engine::providers::pi
