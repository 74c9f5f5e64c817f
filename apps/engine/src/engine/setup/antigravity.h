// Antigravity's rows of the setup check, filled from files alone: every start
// of its server unpacks about 340 MB, so the check never runs it.
#pragma once

#include <filesystem>

#include "engine/protocol/setup.h"

namespace engine::setup {

// The release the engine's managed installation is and was tested with.
inline constexpr std::string_view k_antigravity_tested = "1.4.3";

// Fills version, installation, login, compatibility, connection, models and
// catalog_error of `status` for the Antigravity server at `path`: whether it
// is the managed installation, whether a sign-in is saved in the engine's
// profile, and the model catalogue the last sign-in cached. Never fails.
void antigravity(const std::filesystem::path& path, protocol::ProviderStatus& status);

}  // namespace engine::setup
