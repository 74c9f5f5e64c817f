// The one writer of the desktop program's JSON state files (settings.json,
// projects.json and the files later windows keep beside them), their
// bounded reader, and the advisory lock that serialises the writers of a
// file that several windows merge into.
//
// Threading: thread-safe (no shared state); every call blocks on the file
// system, so callers run them on background workers, except the reads of
// window construction.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/system.h"

namespace desktop::state_file {

// The largest state file that is read: anything longer is refused unread.
inline constexpr std::uint64_t k_read_limit = 16ull << 20;

// How often a temporary name is drawn before the write gives up.
inline constexpr int k_name_tries = 65'536;

// Writes `bytes` to `path` whole or not at all: creates the parent folders
// (mode 0700), writes a new sibling ".tmp" + six random letters or digits
// (created exclusively, mode 0600, never through a link), flushes it to the
// disk and renames it over `path`. Readers see the old file or the new one.
// On any failure the temporary file is removed and `path` is as it was; the
// error is the system's text. A path without a parent folder is a broken
// invariant.
base::Result<void> write(const std::filesystem::path& path, std::string_view bytes);

// The whole file at `path`, or nothing when nothing is there (a dangling
// link included). Opened without blocking and refused unless a regular file
// (a folder, a FIFO, a device), and refused unread above `k_read_limit`.
base::Result<std::optional<std::string>> read(const std::filesystem::path& path);

// An exclusive advisory lock (flock) on a lock file, held until dropped.
// The lock file is created with mode 0600 and never through a link; one
// that is not a regular file is refused. Move-only.
class Lock {
 public:
  // Waits as long as another holder keeps the lock.
  static base::Result<Lock> acquire(const std::filesystem::path& path);

  Lock(Lock&&) noexcept = default;
  Lock& operator=(Lock&&) noexcept = default;
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  ~Lock() = default;

 private:
  explicit Lock(base::system::Fd fd) : m_fd(std::move(fd)) {}

  // Closing the descriptor releases the lock.
  base::system::Fd m_fd;
};

// The temporary sibling names that `write` draws: ".tmp" and six
// characters of [A-Za-z0-9]. For tests that look for leftovers.
bool is_temporary_name(std::string_view name);

}  // namespace desktop::state_file
