// Where the engine keeps its own Antigravity installation: the ACP server of
// the one release it supports, and the home folder that server runs with.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"
#include "engine/base_names.h"

namespace engine::antigravity {

// The Antigravity release whose server the engine installs and supports.
inline constexpr std::string_view k_managed_release = "1.4.3";

// The engine-managed ACP server: the data folder's
// antigravity/server/1.4.3/agy_acp_server.par. Checks nothing on disk; an
// installation is complete only with "localharness_external" beside it.
// Fails only when the data folder cannot be named (see data_dir).
Result<std::filesystem::path> managed();

// The home folder of every Antigravity child (its GEMINI_HOME): the data
// folder's antigravity/home, where the server keeps its settings and sign-in
// tokens. Creates nothing. Fails only when the data folder cannot be named.
Result<std::filesystem::path> home();

}  // namespace engine::antigravity
