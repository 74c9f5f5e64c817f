// The one rule that names the per-user data folder shared by both programs.
#pragma once

#include <filesystem>

#include "engine/base_names.h"

namespace engine {

// The data folder, from the first rule that applies:
//   1. TAVROLITH_DATA_DIR, when not empty: its value unchanged (a relative
//      value stays relative);
//   2. XDG_DATA_HOME, when not empty: joined with "tavrolith";
//   3. HOME, when present: joined with ".local/share/tavrolith";
//   4. LOCALAPPDATA, when present: joined with "Tavrolith";
//   5. otherwise ".state" at the root of the source tree the program was built from.
// Values are taken as raw bytes. The environment is read on every call and
// nothing is kept, so a changed environment changes the next answer. Nothing is
// created or checked: a folder that does not exist is still returned. Never
// fails: an empty HOME or LOCALAPPDATA gives a folder relative to the working
// folder (".local/share/tavrolith", "Tavrolith").
std::filesystem::path data_dir();

}  // namespace engine
