// The session settings the engine program runs with: the defaults, and in a
// test build the time limits a test gives in the data folder.
#pragma once

#include "base/result.h"
#include "engine/base_names.h"
#include "engine/server/session.h"

namespace engine::server {

// The name of the file in the data folder that a test build reads its
// session limits from; a release build never reads it.
inline constexpr const char* k_session_test_settings_file = "session.test.json";

// The default session settings; in a test build, with the limits that the
// data folder's test settings file gives replacing them. The file is a JSON
// object whose members are whole milliseconds: "silence_limit_ms",
// "stop_grace_ms" (both replace every agent's own), "retire_limit_ms" and
// "drain_limit_ms". A missing file leaves the defaults. Fails only on a file
// that cannot be read or holds anything else.
Result<SessionSettings> load_session_settings();

}  // namespace engine::server
