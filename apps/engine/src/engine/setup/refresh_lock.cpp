// Claude Code's refresh lock: choosing its configuration folder, judging its
// two lock files, and the bounded wait.
#include "engine/setup/refresh_lock.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>

#include "base/system.h"
#include "engine/base_names.h"
#include "engine/runtime/runtime.h"
#include "engine/runtime/task.h"
#include "engine/runtime/time.h"

namespace engine::setup {

namespace asio = boost::asio;
namespace fs = std::filesystem;

// The variable's value when it is set, empty or not.
static std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value)
    return std::nullopt;
  return std::string(value);
}

// Claude Code's configuration folder as Claude Code itself chooses it.
static std::optional<fs::path> configuration_folder(const std::optional<fs::path>& account_folder) {
  if (account_folder)
    return *account_folder;
  std::optional<std::string> secure_storage = variable("CLAUDE_SECURESTORAGE_CONFIG_DIR");
  if (secure_storage && !secure_storage->empty())
    return fs::path(*secure_storage);
  // A secure-storage folder that is set but empty sends Claude Code to its
  // home folder, past CLAUDE_CONFIG_DIR.
  if (!secure_storage) {
    std::optional<std::string> config = variable("CLAUDE_CONFIG_DIR");
    if (config && !config->empty())
      return fs::path(*config);
  }
  // An empty HOME names no folder; ".claude" relative to wherever the engine
  // runs would be a guess.
  std::optional<std::string> home = variable("HOME");
  if (!home || home->empty())
    return std::nullopt;
  return fs::path(*home) / ".claude";
}

std::optional<RefreshLockFiles> refresh_lock_files(const std::optional<fs::path>& account_folder) {
  std::optional<fs::path> chosen = configuration_folder(account_folder);
  if (!chosen)
    return std::nullopt;
  std::error_code error;
  fs::path folder = fs::canonical(*chosen, error);
  if (error) {
    folder = std::move(*chosen);
    // "/home/u/.claude/" must still give the sibling "/home/u/.claude.lock".
    while (!folder.has_filename() && folder.has_relative_path())
      folder = folder.parent_path();
  }
  RefreshLockFiles files;
  files.refresh = folder / ".oauth_refresh.lock";
  files.folder = folder;
  files.folder += ".lock";
  return files;
}

bool refresh_lock_held(const fs::path& file, std::chrono::system_clock::time_point now) {
  Result<struct timespec> modified = system::modification_time(file);
  if (!modified)
    return false;
  auto since_epoch = std::chrono::seconds(modified->tv_sec) + std::chrono::nanoseconds(modified->tv_nsec);
  auto changed = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(since_epoch));
  // A date in the future is held too: a clock that was set back must not
  // make a live lock look abandoned.
  return changed > now || now - changed < refresh_lock_fresh;
}

// One look at both files: at most two status calls.
static bool either_held(const RefreshLockFiles& files) {
  auto now = std::chrono::system_clock::now();
  return refresh_lock_held(files.refresh, now) || refresh_lock_held(files.folder, now);
}

asio::awaitable<void> settle_refresh_lock(std::optional<fs::path> account_folder) {
  runtime::Instant deadline = runtime::now() + refresh_lock_bound;
  runtime::JoinHandle<std::optional<RefreshLockFiles>> choosing =
      runtime::spawn_blocking([account_folder = std::move(account_folder)] { return refresh_lock_files(account_folder); });
  runtime::Join<std::optional<RefreshLockFiles>> chosen = choosing.join();
  runtime::JoinResult<std::optional<RefreshLockFiles>> files = co_await std::move(chosen);
  if (!files || !*files)
    co_return;

  while (runtime::now() < deadline) {
    runtime::JoinHandle<bool> looking = runtime::spawn_blocking([lock = **files] { return either_held(lock); });
    runtime::Join<bool> look = looking.join();
    runtime::JoinResult<bool> held = co_await std::move(look);
    if (!held || !*held)
      co_return;
    runtime::Sleep pause = runtime::sleep_until(std::min(runtime::now() + refresh_lock_poll, deadline));
    co_await std::move(pause);
  }
}

}  // namespace engine::setup
