// The instruction files of the capability catalogue: the files that lie on
// disk where an agent's program conventionally looks for instructions, in
// the project folder, its ancestors and the agent's own folder. Only file
// metadata is read, never the contents; blocking, so callers run it on the
// pool for blocking work.
#pragma once

#include <filesystem>
#include <span>
#include <string_view>

#include "engine/protocol/catalog.h"
#include "engine/protocol/options.h"

namespace engine::capabilities {

// Folders examined upwards from the project folder, itself included.
inline constexpr std::size_t k_max_walk_folders = 64;

// The conventional instruction file names of `provider`, each relative to a
// folder, in the order they are looked for.
std::span<const std::string_view> instruction_names(protocol::Provider provider);

// A new catalogue with one entry per instruction file found (regular files,
// links followed; each path once) and the standing notes. Reads HOME,
// USERPROFILE and the agents' folder variables.
protocol::CapabilityCatalog instructions(protocol::Provider provider, const std::filesystem::path& folder);

}  // namespace engine::capabilities
