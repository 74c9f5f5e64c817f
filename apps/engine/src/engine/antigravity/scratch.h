// Private temporary folders of Antigravity servers. Each server the engine
// starts gets one under the data folder's antigravity/tmp, with an empty lock
// file beside it that its owner holds locked (flock, which belongs to the
// open file) for as long as the folder is in use. A sweep deletes the folders
// whose lock nobody holds any more: those of engines that were killed or
// crashed, in this process or any other sharing the data folder.
#pragma once

#include <chrono>
#include <filesystem>

#include "base/result.h"
#include "base/system.h"
#include "engine/base_names.h"
#include "engine/process/owned_child.h"

namespace engine::antigravity {

// How a removal thread deals with a folder it cannot delete yet; tests
// shrink it.
struct RemovalPolicy {
  int attempts = 50;
  std::chrono::milliseconds pause{200};
};

// The message when the engine cannot hand the server its no-op browser. It
// names what browser_command refuses here: the path is quoted for a POSIX
// shell, so ; and " are safe, while : splits BROWSER's list of commands and
// % meets its "%s".
inline constexpr std::string_view k_no_safe_browser =
    "Tavrolith cannot start Antigravity from this folder, because its path contains : or % or bytes that are not "
    "UTF-8, and the server could then open a browser by itself. Move Tavrolith to a folder without them.";

// The owner of one scratch folder. Moved, never copied; dropping it starts
// the folder's removal on a thread of its own and returns at once.
class Scratch {
 public:
  // Makes a scratch folder under the scratch root for `command`, which is
  // not started yet, and points its TEMP, TMP and TMPDIR there. Refuses,
  // creating nothing, when the command sets no BROWSER (the engine could not
  // give the server its no-op browser). Sweeps stale folders first.
  static Result<Scratch> create(process::Command& command, RemovalPolicy policy = {});
  // The same under `root`.
  static Result<Scratch> create_in(const std::filesystem::path& root, process::Command& command,
                                   RemovalPolicy policy = {});

  Scratch(Scratch&& other) noexcept = default;
  Scratch& operator=(Scratch&& other) noexcept;
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch();

  const std::filesystem::path& path() const { return m_path; }

 private:
  Scratch(std::filesystem::path path, system::Fd lock, RemovalPolicy policy)
      : m_path(std::move(path)), m_lock(std::move(lock)), m_policy(policy) {}
  void release();

  std::filesystem::path m_path;
  // Empty once handed to the removal thread.
  system::Fd m_lock;
  RemovalPolicy m_policy;
};

// The data folder's antigravity/tmp; creates nothing.
Result<std::filesystem::path> scratch_root();

// Deletes the stale scratch folders in `root`: folders whose lock file is
// missing or not locked (the lock file then goes too). Folders in use, lock
// files whose folder is gone and every plain file stay. A symbolic link is
// removed as a link; the sweep never descends through one. Reports nothing.
void sweep(const std::filesystem::path& root);
// sweep of the scratch root; nothing when the data folder cannot be named.
void sweep_stale();

// Waits for every removal thread that was still running when it was last
// registered. A removal that starts after the call begins is not waited for.
void finish_cleanup();

}  // namespace engine::antigravity
