// What several windows hand each other: the seed a new window is built
// from, and one project tab in transit with its live pages.
//
// Threading: main-thread-only.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/ai/ai.h"
#include "desktop/files/files.h"
#include "desktop/git/git.h"
#include "desktop/projects/projects.h"
#include "desktop/settings/settings.h"
#include "desktop/shell/desktop.h"
#include "desktop/terminal/terminals.h"
#include "engine/client/client.h"
#include "fendrel/entity/entity.h"
#include "fendrel/geometry/bounds.h"

namespace desktop::shell {

// A new window's state: the files every window shares, the engine handle
// and copies of the opening window's settings and recent list.
struct Seed {
  std::optional<std::filesystem::path> projects_path;
  std::optional<std::filesystem::path> settings_path;
  // Why the settings file could not be read, so that the new window too
  // says so of every change it cannot save.
  std::optional<std::string> settings_error;
  std::optional<std::filesystem::path> database_path;
  engine::client::Client client;
  settings::Settings settings;
  std::vector<projects::Project> recent;
  bool primary = false;
};

// One project tab between `move_tab` and `adopt`: the record alone holds
// its pages. A record dropped unadopted is handed to `release_moved`.
struct Moved {
  projects::Project project;
  std::optional<fendrel::Entity<ai::Ai>> ai;
  std::vector<std::pair<std::filesystem::path, fendrel::Entity<files::Files>>> files;
  FolderSet folders;
  std::optional<fendrel::Entity<terminal::Terminals>> terminals;
  std::optional<fendrel::Entity<git::Git>> git;
};

// A record whose receiver has gone: its source window takes it back when
// that still exists; otherwise its agent panel saves every conversation
// before the pages are released.
void release_moved(Moved moved, std::optional<fendrel::WeakEntity<Desktop>> source,
                   std::optional<fendrel::AnyWindowHandle> source_window, fendrel::App& app);

// The origin of a window of size `size` dropped at `point` on a display
// whose visible area is `visible`: `point` − (160, 20), pulled into the
// visible area where it fits, else at the visible origin.
fendrel::Point<fendrel::Pixels> drop_origin(fendrel::Point<fendrel::Pixels> point, fendrel::Size<fendrel::Pixels> size,
                                            std::optional<fendrel::Bounds<fendrel::Pixels>> visible);

// Whether `point` lies in `bounds` (origin included, far edges excluded).
bool contains_point(const fendrel::Bounds<fendrel::Pixels>& bounds, fendrel::Point<fendrel::Pixels> point);

}  // namespace desktop::shell
