// The data folder's rule, read from the environment on every call.
#include "engine/data_dir.h"

#include <cstdlib>

namespace engine {

namespace fs = std::filesystem;

static bool has_text(const char* value) { return value != nullptr && value[0] != '\0'; }

fs::path data_dir() {
  if (const char* own = std::getenv("TAVROLITH_DATA_DIR"); has_text(own))
    return fs::path(own);
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); has_text(xdg))
    return fs::path(xdg) / "tavrolith";
  // HOME and LOCALAPPDATA count when merely present: an empty one is not
  // skipped in favour of the next rule, and gives a folder relative to the
  // working folder.
  if (const char* home = std::getenv("HOME"))
    return fs::path(home) / ".local/share/tavrolith";
  if (const char* local = std::getenv("LOCALAPPDATA"))
    return fs::path(local) / "Tavrolith";
  return fs::path(TAVROLITH_SOURCE_ROOT) / ".state";
}

}  // namespace engine
