// How a window opens folders: the message of a chooser that failed, and the
// check of a chosen folder with its time limit, which tests replace.
//
// Threading: main-thread-only (an application global).
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>

#include "base/result.h"
#include "fendrel/executor/executor.h"
#include "fendrel/executor/instant.h"
#include "fendrel/executor/task.h"

namespace fendrel {
class App;
}  // namespace fendrel

namespace desktop::shell {

// A chooser that failed or closed without an answer. Where none can be
// shown at all a second try fails too: the path field that comes with this
// message in the project menu opens a folder all the same.
inline constexpr const char* k_picker_failed = "Could not open the folder picker. Please try again.";
inline constexpr const char* k_path_placeholder = "Open folder by path…";

// Application global: how an open checks its folder. `resolve` answers the
// canonical folder or a message (by default `projects::resolve_folder` on
// the background executor); one that has not answered within `limit` is
// given up with the message of a folder that cannot be opened, and its
// late answer is dropped: a dead network mount must not hold the window.
struct FolderCheck {
  using Resolve = std::function<fendrel::Task<base::Result<std::filesystem::path>>(std::filesystem::path,
                                                                                   fendrel::BackgroundExecutor)>;
  Resolve resolve;
  fendrel::Duration limit = std::chrono::seconds(10);
};

// The global, or the default check when none is set.
FolderCheck folder_check(const fendrel::App& app);

}  // namespace desktop::shell
