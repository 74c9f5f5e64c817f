// Waiting for Claude Code's OAuth token refresh to settle: after a run that
// started Claude Code, the next start waits (within a bound) until the lock
// files that Claude Code keeps beside its configuration are absent or stale.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

#include <boost/asio/awaitable.hpp>

namespace engine::setup {

// How often the lock files are looked at.
inline constexpr std::chrono::milliseconds refresh_lock_poll{150};
// A lock counts while it was modified less than this long ago (or is dated in
// the future).
inline constexpr std::chrono::seconds refresh_lock_fresh{20};
// The whole wait ends after this long at most.
inline constexpr std::chrono::seconds refresh_lock_bound{40};

// The two lock files of one Claude Code configuration folder.
struct RefreshLockFiles {
  // "<folder>/.oauth_refresh.lock".
  std::filesystem::path refresh;
  // The folder's path with ".lock" appended: a sibling of the folder.
  std::filesystem::path folder;
};

// The lock files of `account_folder`, or when none is given of Claude Code's
// default configuration folder: CLAUDE_SECURESTORAGE_CONFIG_DIR when set and
// not empty; else (CLAUDE_SECURESTORAGE_CONFIG_DIR unset) CLAUDE_CONFIG_DIR
// when set and not empty; else HOME/.claude. Nothing when that last choice is
// needed and HOME is unset or empty. The folder is resolved to its canonical
// path (links followed) when it can be, and used as chosen otherwise.
// Blocking file work: run it on the blocking pool.
std::optional<RefreshLockFiles> refresh_lock_files(const std::optional<std::filesystem::path>& account_folder);

// Whether `file` exists and was modified less than refresh_lock_fresh before
// `now`, or after it. A file whose status cannot be read counts as absent.
bool refresh_lock_held(const std::filesystem::path& file, std::chrono::system_clock::time_point now);

// Waits, polling on the runtime's clock, until neither lock file is held, or
// until refresh_lock_bound has passed. Only looks: never creates, changes or
// deletes a file. Cannot fail. The file work runs on the blocking pool, so the
// wait never blocks a worker thread. Must run inside the runtime.
boost::asio::awaitable<void> settle_refresh_lock(std::optional<std::filesystem::path> account_folder);

}  // namespace engine::setup
