#include "engine/process/probe_folder.h"

#include <chrono>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "base/private_folders.h"
#include "base/system.h"
#include "engine/data_dir.h"

namespace engine::process {

namespace fs = std::filesystem;

// A run's folder goes when its owner drops it; an engine that was killed
// leaves it behind. Runs end within minutes, so a folder an hour old is
// nobody's any more.
constexpr auto k_left_behind = std::chrono::hours(1);

static void remove_left_behind(const fs::path& root) {
  std::error_code error;
  const auto now = fs::file_time_type::clock::now();
  for (auto it = fs::directory_iterator(root, error); !error && it != fs::directory_iterator(); it.increment(error)) {
    if (!it->path().filename().native().starts_with("run-"))
      continue;
    std::error_code ignored;
    const fs::file_time_type changed = fs::symlink_status(it->path(), ignored).type() == fs::file_type::directory
                                           ? fs::last_write_time(it->path(), ignored)
                                           : now;
    if (!ignored && now - changed > k_left_behind)
      fs::remove_all(it->path(), ignored);
  }
}

// The folder for runs under TAVROLITH_PROBES_DIR, or else under the data
// folder's "probes" folder.
static Result<fs::path> in_own_folder() {
  const char* own = std::getenv("TAVROLITH_PROBES_DIR");
  const fs::path chosen = own != nullptr && own[0] != '\0' ? fs::path(own) : data_dir() / "probes";
  // A relative folder would name another folder once the child has changed
  // into it.
  std::error_code error;
  const fs::path root = fs::absolute(chosen, error);
  if (error)
    return failure(error.message());
  if (Result<void> made = system::create_private_directories(root); !made)
    return std::unexpected(std::move(made).error());
  remove_left_behind(root);
  return system::mkdtemp(root / "run-XXXXXX");
}

Result<ProbeFolder> ProbeFolder::make() {
  Result<fs::path> made = in_own_folder();
  if (made)
    return ProbeFolder(std::move(*made));
  // The user's runtime folder is the user's alone. A shared temporary folder
  // is not: anyone can leave a ".git" and a ".claude" there, above the run's
  // folder, which an agent would take for its project's.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    if (Result<fs::path> own = system::mkdtemp(fs::path(runtime) / "tavrolith-probe-XXXXXX"))
      return ProbeFolder(std::move(*own));
  }
  return std::unexpected(std::move(made).error());
}

ProbeFolder::ProbeFolder(ProbeFolder&& other) noexcept : m_path(std::exchange(other.m_path, fs::path())) {}

ProbeFolder& ProbeFolder::operator=(ProbeFolder&& other) noexcept {
  if (this != &other) {
    remove();
    m_path = std::exchange(other.m_path, fs::path());
  }
  return *this;
}

ProbeFolder::~ProbeFolder() { remove(); }

void ProbeFolder::remove() {
  if (m_path.empty())
    return;
  // remove_all takes links away without following them, so a link a run
  // left here never reaches what it points to.
  std::error_code ignored;
  fs::remove_all(m_path, ignored);
  m_path.clear();
}

}  // namespace engine::process
