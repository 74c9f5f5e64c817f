// The forced setup step and the throw-away state folder.
#include "desktop/shell/onboarding.h"

#include <cstdlib>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include "base/json/writer.h"
#include "base/system.h"

namespace desktop::shell::onboarding {

// Reads the setup request from the environment and manages the life of a temporary state folder on
// disk. ThrowAwayFolder::create picks a parent, makes a uniquely named folder there and keeps its
// path; the destructor and move assignment hand that path to remove_tree. Removal works through
// open folder descriptors rather than whole paths, emptying depth first and then removing the
// emptied folder from its parent.
std::optional<settings::SetupStep> forced_step() {
  const char* value = std::getenv("TAVROLITH_ONBOARDING");
  if (value == nullptr || !base::json::valid_utf8(value))
    return std::nullopt;
  return settings::setup_step_from_id(value).value_or(settings::SetupStep::Welcome);
}

namespace {

// XDG_RUNTIME_DIR counts when it is an absolute path to an existing directory. A relative value, a
// file or a failed status falls through to the system's temporary folder.
std::filesystem::path throw_away_parent() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    const base::Result<std::filesystem::file_status> status = base::system::status(runtime);
    if (status && status->type() == std::filesystem::file_type::directory)
      return runtime;
  }
  std::error_code error;
  std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
  return error ? std::filesystem::path("/tmp") : temporary;
}

// Empties the open folder `folder` (a descriptor the caller owns), entry by
// entry, descending into folders through descriptors opened without
// following links.
void empty_folder(int folder, int depth) {
  // The listing takes over the descriptor it is given, so "." is opened anew; `folder` stays with
  // the caller and still serves the calls below.
  base::Result<base::system::Fd> own = base::system::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (!own)
    return;
  base::Result<base::system::Directory> listing = base::system::Directory::adopt(std::move(*own));
  if (!listing)
    return;
  // The names are gathered before the first removal, so deleting cannot disturb the reading of the
  // folder.
  std::vector<base::system::DirectoryEntry> entries;
  static_cast<void>(listing->read_all(entries));
  for (const base::system::DirectoryEntry& entry : entries) {
    // The entry itself is examined, so a link to a folder is not S_ISDIR and takes the plain
    // unlinkat branch.
    const base::Result<struct stat> info = base::system::fstatat(folder, entry.name.c_str(), AT_SYMLINK_NOFOLLOW);
    if (!info)
      continue;
    if (S_ISDIR(info->st_mode)) {
      // A tree deeper than any state folder is left as it is.
      if (depth >= 64)
        continue;
      base::Result<base::system::Fd> inner =
          base::system::openat(folder, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
      if (!inner)
        continue;
      empty_folder(inner->get(), depth + 1);
      // AT_REMOVEDIR works on an empty folder only, so one survivor deep inside also keeps the
      // folders above it.
      static_cast<void>(base::system::unlinkat(folder, entry.name.c_str(), AT_REMOVEDIR));
    } else {
      static_cast<void>(base::system::unlinkat(folder, entry.name.c_str(), 0));
    }
  }
}

}  // namespace

// Both halves of the path are needed: "/run/a/" has an empty file name and "a" an empty parent,
// and either returns with nothing removed.
void remove_tree(const std::filesystem::path& path) {
  const std::filesystem::path parent = path.parent_path();
  const std::filesystem::path name = path.filename();
  if (parent.empty() || name.empty())
    return;
  base::Result<base::system::Fd> outer = base::system::open(parent, O_RDONLY | O_DIRECTORY);
  if (!outer)
    return;
  base::Result<base::system::Fd> folder =
      base::system::openat(outer->get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (!folder)
    return;
  empty_folder(folder->get(), 0);
  static_cast<void>(base::system::unlinkat(outer->get(), name.c_str(), AT_REMOVEDIR));
}

base::Result<ThrowAwayFolder> ThrowAwayFolder::create() {
  return ThrowAwayFolder(TRY(base::system::mkdtemp(throw_away_parent() / "tavrolith-onboarding-XXXXXX")));
}

ThrowAwayFolder& ThrowAwayFolder::operator=(ThrowAwayFolder&& other) noexcept {
  if (this != &other) {
    if (!m_path.empty())
      remove_tree(m_path);
    // The source is left with an empty path, which its destructor takes as nothing to remove.
    m_path = std::exchange(other.m_path, {});
  }
  return *this;
}

ThrowAwayFolder::~ThrowAwayFolder() {
  if (!m_path.empty())
    remove_tree(m_path);
}

}  // namespace desktop::shell::onboarding
