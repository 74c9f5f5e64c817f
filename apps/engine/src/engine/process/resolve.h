// Finding the program to start for an agent: the user's override variable,
// then PATH and a fixed set of folders under HOME, with rules of their own
// for Pi, Muse Code and Antigravity.
#pragma once

#include <filesystem>
#include <optional>

#include "base/result.h"
#include "engine/base_names.h"
#include "engine/protocol/options.h"

namespace engine::process {

// The path of the program to start for `provider`, exactly as given or built
// (never made absolute), or an error whose message is shown to the user as
// it stands. An override variable (TAVROLITH_<AGENT>) that is set and not
// empty is used alone: a wrong one is reported, never skipped in favour of
// the search. The environment and the disk are read afresh on every call, so
// an agent installed while the engine runs is found at the next call.
// File-system errors during the search only make a candidate fail.
Result<std::filesystem::path> resolve(protocol::Provider provider);

// Pi's step of resolve: TAVROLITH_PI (a native executable, or a ".js" script
// with a Node.js to run it), then Pi's own installation, then npm layouts on
// PATH. Fails with "Pi needs Node.js ..." when the package is found but no
// Node.js is.
Result<std::filesystem::path> pi();

// Muse Code's step of resolve: TAVROLITH_MUSE, then "muse" on PATH and in
// HOME/.local/bin. A regular file is enough; no execute bit is needed.
Result<std::filesystem::path> muse();

// When `program`'s file name has the stem "node" in any case ("node",
// "NODE.EXE"), the path of "index.js" in the same folder: Cursor's agent
// ships its own node beside its script. Otherwise nothing.
std::optional<std::filesystem::path> cursor_script(const std::filesystem::path& program);

}  // namespace engine::process
