// What the engine's own Antigravity profile says: whether a Google sign-in is
// saved there, the model catalogue the last sign-in left, and the digest of a
// file that an install checks against its pinned value.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/json/value.h"
#include "base/result.h"
#include "engine/base_names.h"

namespace engine::antigravity {

// The data folder's antigravity/models.json; touches nothing.
Result<std::filesystem::path> models_cache();

// Whether the server's settings in the managed home name a sign-in kind whose
// token file is a regular file there. Every problem reads as no.
bool signed_in();

// The cached catalogue as it was stored; nothing when it is missing,
// unreadable or not JSON.
std::optional<json::Value> cached_models();

// Replaces the cached catalogue with `models`, pretty-printed: written to a
// temporary file beside it and renamed over it, so a reader never sees half
// of it. Fails with the system's text.
Result<void> store_models(const json::Value& models);

// The SHA-256 of a file's bytes as 64 lower-case hexadecimal characters,
// streamed; the system's text when it cannot be opened or read. Blocks. It
// is the check a fetched release passes against its pinned digest; no
// release is pinned for Linux, so the install here only confirms a server
// already in place and nothing calls this yet.
Result<std::string> sha256(const std::filesystem::path& file);

}  // namespace engine::antigravity
