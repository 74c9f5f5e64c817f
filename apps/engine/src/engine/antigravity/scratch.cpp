#include "engine/antigravity/scratch.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/private_folders.h"
#include "base/system.h"
#include "engine/data_dir.h"

namespace engine::antigravity {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view k_prepare_failed = "Could not prepare Antigravity's temporary folder: ";


// The lock file of a scratch folder: its path with the extension replaced.
fs::path lock_path(fs::path folder) { return folder.replace_extension("lock"); }

// A removal thread, with the flag it raises as its last act.
struct Cleanup {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> ended;
};

std::mutex g_cleanups_mutex;
std::vector<Cleanup>& cleanups() {
  static std::vector<Cleanup>* list = new std::vector<Cleanup>();
  return *list;
}

void remove_folder(const fs::path& path, system::Fd lock, RemovalPolicy policy) {
  for (int attempt = 0; attempt < policy.attempts; ++attempt) {
    std::error_code error;
    fs::remove_all(path, error);
    if (!error)
      break;
    std::error_code gone;
    (void)fs::symlink_status(path, gone);
    if (gone)
      break;
    std::this_thread::sleep_for(policy.pause);
  }
  // Closing the lock file makes whatever is left stale for the next sweep.
  lock.reset();
  std::error_code ignored;
  fs::remove(lock_path(path), ignored);
}

// Whether nobody holds the lock of `folder`.
bool stale(const fs::path& folder) {
  fs::path lock = lock_path(folder);
  int fd = ::open(lock.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    struct stat found {};
    return ::stat(lock.c_str(), &found) != 0;
  }
  system::Fd file(fd);
  return ::flock(file.get(), LOCK_EX | LOCK_NB) == 0;
}

}  // namespace

Result<fs::path> scratch_root() {
  return data_dir() / "antigravity" / "tmp";
}

// Whether the command sets BROWSER itself; one it removes does not count.
static bool sets_browser(const process::Command& command) {
  auto found = command.environment.find("BROWSER");
  return found != command.environment.end() && found->second.has_value();
}

Result<Scratch> Scratch::create(process::Command& command, RemovalPolicy policy) {
  if (!sets_browser(command))
    return failure(std::string(k_no_safe_browser));
  fs::path root = TRY(scratch_root());
  return create_in(root, command, policy);
}

Result<Scratch> Scratch::create_in(const fs::path& root, process::Command& command, RemovalPolicy policy) {
  if (!sets_browser(command))
    return failure(std::string(k_no_safe_browser));

  TRY(system::create_private_directories(root));
  sweep(root);

  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  std::uint64_t stamp = nanos > 0 ? static_cast<std::uint64_t>(nanos) & 0xFFFF'FFFF'FFFFull : 0;
  std::string name = fmt::format("{:x}-{:x}", static_cast<std::uint64_t>(::getpid()), stamp);
  fs::path folder = root / name;
  fs::path lock = root / (name + ".lock");

  int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0)
    return failure(std::string(k_prepare_failed) + std::system_category().message(errno));
  system::Fd file(fd);
  if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0)
    return failure(std::string(k_prepare_failed) + std::system_category().message(errno));
  if (::mkdir(folder.c_str(), 0700) != 0)
    return failure(std::system_category().message(errno));

  for (const char* variable : {"TEMP", "TMP", "TMPDIR"})
    command.set_env(variable, folder.native());
  return Scratch(std::move(folder), std::move(file), policy);
}

Scratch& Scratch::operator=(Scratch&& other) noexcept {
  if (this != &other) {
    release();
    m_path = std::move(other.m_path);
    m_lock = std::move(other.m_lock);
    m_policy = other.m_policy;
  }
  return *this;
}

Scratch::~Scratch() { release(); }

void Scratch::release() {
  if (!m_lock.valid())
    return;
  auto ended = std::make_shared<std::atomic<bool>>(false);
  std::thread thread;
  try {
    thread = std::thread([path = std::move(m_path), lock = std::move(m_lock), policy = m_policy, ended]() mutable {
      remove_folder(path, std::move(lock), policy);
      ended->store(true, std::memory_order_release);
    });
  } catch (const std::system_error&) {
    // No thread: the lock closes with this value and the next sweep deletes
    // the folder.
    m_lock.reset();
    return;
  }
  std::lock_guard guard(g_cleanups_mutex);
  std::vector<Cleanup>& list = cleanups();
  std::erase_if(list, [](Cleanup& cleanup) {
    if (!cleanup.ended->load(std::memory_order_acquire))
      return false;
    cleanup.thread.join();
    return true;
  });
  list.push_back(Cleanup{std::move(thread), std::move(ended)});
}

void sweep(const fs::path& root) {
  Result<system::Directory> listing = system::Directory::open(root);
  if (!listing)
    return;
  // An entry that cannot be read is passed over and the listing goes on; a
  // stream that fails again with nothing read since its last failure has
  // nothing more to give.
  std::vector<system::DirectoryEntry> entries;
  std::size_t read_at_failure = std::numeric_limits<std::size_t>::max();
  while (!listing->read_all(entries) && entries.size() != read_at_failure)
    read_at_failure = entries.size();
  for (const system::DirectoryEntry& entry : entries) {
    const fs::path folder = root / entry.name;
    std::error_code kind_error;
    if (!fs::is_directory(fs::status(folder, kind_error)) || kind_error)
      continue;
    if (!stale(folder))
      continue;
    // remove_all removes a link as a link and does not follow links inside.
    std::error_code removal;
    fs::remove_all(folder, removal);
    if (!removal)
      fs::remove(lock_path(folder), removal);
  }
}

void sweep_stale() {
  if (Result<fs::path> root = scratch_root())
    sweep(*root);
}

void finish_cleanup() {
  std::vector<Cleanup> taken;
  {
    std::lock_guard guard(g_cleanups_mutex);
    taken = std::move(cleanups());
    cleanups().clear();
  }
  for (Cleanup& cleanup : taken)
    cleanup.thread.join();
}

}  // namespace engine::antigravity
