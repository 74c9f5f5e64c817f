// The data folder's rule, read from the environment on every call.
#include "engine/data_dir.h"

#include <cstdlib>

namespace engine {

namespace fs = std::filesystem;

static bool has_text(const char* value) { return value != nullptr && value[0] != '\0'; }

static Result<fs::path> under(const char* variable, const char* value, const char* folder) {
  // An empty HOME or LOCALAPPDATA would put the data folder below the working
  // folder, which changes from one start to the next; refusing is safer than
  // scattering logs and settings over the disk.
  if (!has_text(value))
    return failure(std::string("The data folder cannot be found because ") + variable + " is empty. Set " +
                   variable + " or TAVROLITH_DATA_DIR to a folder.");
  return fs::path(value) / folder;
}

Result<fs::path> data_dir() {
  if (const char* own = std::getenv("TAVROLITH_DATA_DIR"); has_text(own))
    return fs::path(own);
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); has_text(xdg))
    return fs::path(xdg) / "tavrolith";
  // HOME and LOCALAPPDATA count when merely present: an empty one is not
  // skipped in favour of the next rule.
  if (const char* home = std::getenv("HOME"))
    return under("HOME", home, ".local/share/tavrolith");
  if (const char* local = std::getenv("LOCALAPPDATA"))
    return under("LOCALAPPDATA", local, "Tavrolith");
  return fs::path(TAVROLITH_SOURCE_ROOT) / ".state";
}

}  // namespace engine
