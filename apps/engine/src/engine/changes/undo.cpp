// The checks of an undo, and its one write, made relative to descriptors of
// folders opened without following links.
#include "engine/changes/undo.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <fmt/format.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/json/writer.h"
#include "base/system.h"

namespace engine::changes {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view k_outside = "This file is outside the supported project paths.";
constexpr std::string_view k_linked = "Linked paths cannot be undone.";
constexpr std::string_view k_not_directory = "A parent path is no longer a directory.";
constexpr std::string_view k_unavailable = "Undo is unavailable for this change.";
constexpr std::string_view k_mode_changed = "The file or its permissions changed after this turn.";
constexpr std::string_view k_edited = "The file changed after this turn. Undo was refused to preserve those edits.";
// undo reports k_edited when its first comparison fails. This message belongs to the second
// comparison, made just before the target is touched, when the content matched at first and then
// stopped matching.
constexpr std::string_view k_raced = "The file changed while undo was being prepared.";
// The engine keeps no text over 256 KiB, so one byte more proves a difference.
constexpr std::size_t k_read_limit = 262145;

// Folders that an undo never reaches into.
constexpr std::string_view k_refused_names[] = {".git",   ".hg",          ".svn",       ".state",
                                                "target", "node_modules", ".cargo-home", ".pnpm-store"};

// A root made canonical and the plain names below it.
struct Walk {
  // The canonical root, so links in the root's own path are resolved away and only links below it
  // are refused.
  fs::path root;
  std::vector<std::string> names;
  fs::path target;
};

// A descriptor closed when dropped.
using Fd = system::Fd;

}  // namespace

static std::string os_error(int error) { return fmt::format("{} (os error {})", std::strerror(error), error); }

// Works in two passes: the first splits the text into names without touching the disk, the second
// looks at each prefix on disk. "src//./main.c" gives the names "src" and "main.c", while
// "./main.c" and "src/../main.c" are refused.
static Result<Walk> walk(const fs::path& root, const fs::path& relative) {
  const std::string& text = relative.native();
  if (text.empty() || text.front() == '/')
    return failure(std::string(k_outside));
  Walk out;
  std::size_t start = 0;
  bool first = true;
  // The bound includes text.size() so that a trailing slash ends the loop through one last empty
  // name, which is skipped.
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string::npos)
      end = text.size();
    std::string name = text.substr(start, end - start);
    start = end + 1;
    if (name.empty())
      continue;
    // "." is dropped inside the path; at its very start it is refused.
    if (name == "." && !first)
      continue;
    first = false;
    if (name == "." || name == "..")
      return failure(std::string(k_outside));
    // The comparison is exact and applies at every depth, so "lib/target/x" is refused just as
    // "target/x" is, and so is a file that bears one of these names.
    if (json::valid_utf8(name)) {
      for (std::string_view refused : k_refused_names) {
        if (name == refused)
          return failure(std::string(k_outside));
      }
    }
    out.names.push_back(std::move(name));
  }
  // restore and undo take names.back(), which needs at least one name.
  if (out.names.empty())
    return failure(std::string(k_outside));
  char resolved[PATH_MAX];
  if (!::realpath(root.c_str(), resolved))
    return failure(os_error(errno));
  out.root = resolved;
  fs::path built = out.root;
  for (std::size_t index = 0; index < out.names.size(); ++index) {
    built /= out.names[index];
    struct stat info {};
    // lstat reports a link itself rather than what it points to; with stat a link to a folder
    // would pass as a plain folder.
    if (::lstat(built.c_str(), &info) != 0) {
      // A missing component is accepted because the turn may have deleted the file. Whether the
      // parent folder still exists is settled later by open_parent.
      if (errno == ENOENT)
        continue;
      return failure(os_error(errno));
    }
    if (S_ISLNK(info.st_mode))
      return failure(std::string(k_linked));
    // Only the names before the last must be folders. What kind of thing the last one is gets
    // judged by current_at.
    if (index + 1 < out.names.size() && !S_ISDIR(info.st_mode))
      return failure(std::string(k_not_directory));
  }
  out.target = built;
  return out;
}

Result<fs::path> checked_path(const fs::path& root, const fs::path& relative) {
  auto walked = walk(root, relative);
  if (!walked)
    return std::unexpected(std::move(walked).error());
  return walked->target;
}

// What `name` in the folder `dir` (or a path, with AT_FDCWD) holds now.
static Result<std::optional<std::string>> current_at(int dir, const char* name) {
  struct stat info {};
  // No file is a valid answer, an empty optional, and differs from an empty file, which gives an
  // empty string. undo relies on this to recognise a file the turn deleted.
  if (::fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT)
      return std::optional<std::string>();
    return failure(os_error(errno));
  }
  if (!S_ISREG(info.st_mode))
    return failure("The path is no longer a regular file.");
  // Renaming over a file or unlinking it asks for write permission on the folder, not on the file,
  // so a read-only file would be replaced without this test. Mode 0444 is refused; 0644 passes.
  if ((info.st_mode & 0222) == 0)
    return failure("The file is read only.");
  // Without blocking, and checked again once open: a FIFO swapped in after
  // the check above must not hold the undo.
  Fd file(::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!file.valid())
    return failure(os_error(errno));
  if (::fstat(file.get(), &info) != 0)
    return failure(os_error(errno));
  if (!S_ISREG(info.st_mode))
    return failure("The path is no longer a regular file.");
  std::string text;
  text.resize(k_read_limit);
  std::size_t filled = 0;
  // A read may return fewer bytes than asked for, so the loop goes on until the end of the file or
  // the limit. An interrupted read is simply repeated.
  while (filled < k_read_limit) {
    ssize_t got = ::read(file.get(), text.data() + filled, k_read_limit - filled);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return failure(os_error(errno));
    }
    if (got == 0)
      break;
    filled += static_cast<std::size_t>(got);
  }
  text.resize(filled);
  // A file longer than the limit may be cut in the middle of a character and then fails here
  // instead of in the caller's comparison. Both ways the undo is refused.
  if (!json::valid_utf8(text))
    return failure("The file changed on disk.");
  return std::optional<std::string>(std::move(text));
}

Result<std::optional<std::string>> current(const fs::path& target) { return current_at(AT_FDCWD, target.c_str()); }

// The target's parent folder, opened from the root one name at a time
// without following links.
// `missing` tells that a folder on the way does not exist.
static Result<Fd> open_parent(const Walk& walked, bool& missing) {
  missing = false;
  Fd dir(::open(walked.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) {
    missing = errno == ENOENT;
    return failure(os_error(errno));
  }
  // Stops before the last name: for "src", "ui", "a.c" it opens "src" and then "ui", and for a
  // single name the root itself is returned. Each step starts from the descriptor of the previous
  // folder, so renaming or swapping a folder already passed changes nothing.
  for (std::size_t index = 0; index + 1 < walked.names.size(); ++index) {
    const char* name = walked.names[index].c_str();
    Fd next(::openat(dir.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) {
      // Saved first, because the fstatat below may overwrite errno.
      int error = errno;
      struct stat info {};
      // Opening a link with both O_DIRECTORY and O_NOFOLLOW can report ENOTDIR instead of ELOOP,
      // so the name is looked at again to tell a link from an ordinary file.
      if (error == ELOOP || (::fstatat(dir.get(), name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)))
        return failure(std::string(k_linked));
      if (error == ENOTDIR)
        return failure(std::string(k_not_directory));
      missing = error == ENOENT;
      return failure(os_error(error));
    }
    dir = std::move(next);
  }
  return dir;
}

// Only proposes a name, such as ".tmp" and six letters or digits. That it is free is established
// by O_EXCL in restore. The generator is per thread, so no lock is needed.
static std::string temporary_name() {
  static constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::string name = ".tmp";
  for (int index = 0; index < 6; ++index)
    name += letters[random() % letters.size()];
  return name;
}

static bool same_content(const std::optional<std::string>& now, const std::optional<std::string>& kept) {
  return now == kept;
}

// Writes `before` into a new temporary file in `dir` and moves it over the
// target (or, for a file the turn deleted, to its free name).
static Result<void> restore(const Walk& walked, int dir, const FileChange& change, const UndoHooks& hooks) {
  // Expects change.before to hold a value and `dir` to be the open parent of the target. The
  // temporary file is made in that same folder, so the final move is a rename within one folder.
  const std::string& name = walked.names.back();
  const fs::path folder = walked.target.parent_path();
  std::string temporary;
  Fd file;
  // Only a name already taken is worth another try; any other error ends the loop at once and is
  // reported with the path.
  for (int attempt = 0; attempt < 16 && !file.valid(); ++attempt) {
    temporary = temporary_name();
    file = Fd(::openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.valid() && errno != EEXIST)
      break;
  }
  auto at_path = [&](int error) {
    return failure(fmt::format("{} at path \"{}\"", os_error(error), (folder / temporary).string()));
  };
  if (!file.valid())
    return at_path(errno);
  // From here on every way out but the final move removes the file.
  struct Cleanup {
    // Holds the name by reference, so `temporary` must stay declared before this object and must
    // not change after it.
    int dir;
    const std::string& name;
    bool armed = true;
    ~Cleanup() {
      if (armed)
        (void)::unlinkat(dir, name.c_str(), 0);
    }
  } cleanup{dir, temporary};
  if (auto written = system::write_all(file.get(), *change.before); !written)
    return failure(fmt::format("{} at path \"{}\"", written.error().message, (folder / temporary).string()));
  // The mask drops the file type bits, so 0100644 becomes 0644. fchmod is not subject to the
  // umask, unlike the mode given at creation; without a recorded mode the file keeps 0600.
  if (change.before_mode && ::fchmod(file.get(), *change.before_mode & 07777) != 0)
    return failure(os_error(errno));
  // The content must reach the disk before the name points to it, or a crash could leave the
  // target empty or partial.
  if (::fsync(file.get()) != 0)
    return failure(os_error(errno));

  // Writing and syncing take time, so path and content are checked again, now that only the rename
  // is left.
  if (auto again = checked_path(walked.root, fs::path(change.path)); !again)
    return std::unexpected(std::move(again).error());
  auto now = current_at(dir, name.c_str());
  if (!now)
    return std::unexpected(std::move(now).error());
  // Two states allow the move: the file is there with the turn's content, or the turn deleted it
  // and it is still gone. A deleted file that has reappeared, or an edited one that has vanished,
  // matches neither.
  bool replace = now->has_value() && change.after && same_content(*now, change.after);
  bool recreate = !now->has_value() && !change.after;
  if (!replace && !recreate)
    return failure(std::string(k_raced));
  if (hooks.before_write)
    hooks.before_write();
  // A plain rename replaces the target in one step. For a deleted file, RENAME_NOREPLACE makes the
  // move fail if something has taken the name since the check.
  int moved = replace ? ::renameat(dir, temporary.c_str(), dir, name.c_str())
                      : ::renameat2(dir, temporary.c_str(), dir, name.c_str(), RENAME_NOREPLACE);
  if (moved != 0)
    return failure("failed to persist temporary file: " + os_error(errno));
  cleanup.armed = false;
  return {};
}

Result<void> undo(const fs::path& root, const FileChange& change, const UndoHooks& hooks) {
  if (!change.undoable || change.undone)
    return failure(std::string(k_unavailable));
  auto walked = walk(root, change.path);
  if (!walked)
    return std::unexpected(std::move(walked).error());

  std::optional<std::uint32_t> mode;
  // When lstat fails, `mode` stays empty, which agrees only with a change that has no after_mode.
  if (struct stat info {}; ::lstat(walked->target.c_str(), &info) == 0)
    mode = info.st_mode;
  // Compares the whole st_mode, type bits included, so after_mode has to be recorded in that form.
  // A chmod from 0100644 to 0100755 is enough to refuse.
  if (mode != change.after_mode)
    return failure(std::string(k_mode_changed));
  auto now = current(walked->target);
  if (!now)
    return std::unexpected(std::move(now).error());
  if (!same_content(*now, change.after))
    return failure(std::string(k_edited));

  bool missing = false;
  auto dir = open_parent(*walked, missing);
  if (!dir) {
    // A folder gone since the turn: the temporary file has nowhere to go.
    if (missing && change.before)
      return failure(fmt::format("{} at path \"{}\"", os_error(ENOENT),
                                 (walked->target.parent_path() / temporary_name()).string()));
    return std::unexpected(std::move(dir).error());
  }
  if (change.before)
    return restore(*walked, dir->get(), change, hooks);

  // The turn created the file: it goes, once it is checked again.
  if (auto again = checked_path(walked->root, fs::path(change.path)); !again)
    return std::unexpected(std::move(again).error());
  // Read through the folder descriptor that unlinkat uses below, so the check and the removal
  // concern the same folder even if its path now leads elsewhere.
  auto still = current_at(dir->get(), walked->names.back().c_str());
  if (!still)
    return std::unexpected(std::move(still).error());
  if (!same_content(*still, change.after))
    return failure(std::string(k_raced));
  if (hooks.before_write)
    hooks.before_write();
  if (::unlinkat(dir->get(), walked->names.back().c_str(), 0) != 0)
    return failure(os_error(errno));
  return {};
}

}  // namespace engine::changes
