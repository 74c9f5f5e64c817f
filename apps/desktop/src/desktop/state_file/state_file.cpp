// State files: the temporary-sibling writer, the bounded reader and the lock.
#include "desktop/state_file/state_file.h"

#include <array>
#include <cerrno>
#include <cstddef>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include "base/bounded_file.h"
#include "base/panic.h"
#include "engine/accounts/private_files.h"

namespace desktop::state_file {

namespace {

// There are 62 characters here, and is_temporary_name accepts the same set, so a change here
// changes both what write draws and what the check recognises.
constexpr std::string_view k_name_characters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

base::Result<std::string> temporary_name() {
  std::array<std::byte, 6> random{};
  TRY(base::system::getrandom(random));
  std::string name = ".tmp";
  // A byte is reduced modulo 62 to an index: 200 gives 14, which is "O".
  for (std::byte b : random)
    name += k_name_characters[static_cast<unsigned char>(b) % k_name_characters.size()];
  return name;
}

// Creates the temporary sibling; a name that exists already is drawn again.
base::Result<std::pair<std::filesystem::path, base::system::Fd>> create_temporary(const std::filesystem::path& folder) {
  for (int attempt = 0; attempt < k_name_tries; ++attempt) {
    std::filesystem::path candidate = folder / TRY(temporary_name());
    base::Result<base::system::Fd> fd =
        base::system::open(candidate, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    // O_EXCL makes the open fail on a name that exists, so a descriptor here belongs to a file
    // this call created. A taken name leads to another draw; a different error ends the loop at
    // once.
    if (fd)
      return std::pair(std::move(candidate), std::move(*fd));
    // The error's text is the only reliable record of the cause here.
    if (fd.error().message != base::system::errno_error("open", EEXIST).message)
      return std::unexpected(fd.error());
  }
  return base::failure("no free temporary name");
}

// Flushes the folder's entry of the renamed file; a folder that cannot be
// opened or flushed leaves the file written all the same.
void flush_folder(const std::filesystem::path& folder) {
  base::Result<base::system::Fd> fd = base::system::open(folder, O_RDONLY | O_DIRECTORY);
  if (fd)
    static_cast<void>(base::system::fsync(fd->get()));
}

}  // namespace

base::Result<void> write(const std::filesystem::path& path, std::string_view bytes) {
  const std::filesystem::path folder = path.parent_path();
  if (folder.empty())
    base::panic(fmt::format("a state file needs a parent folder: {} (apps/desktop/src/desktop/state_file)",
                            path.string()));
  TRY(engine::accounts::create_private_directories(folder));
  auto [temporary, fd] = TRY(create_temporary(folder));
  // The steps run in a lambda so that a failing TRY leaves just the lambda, and the cleanup below
  // still runs. The fsync comes before the rename: otherwise a crash could leave `path` naming a
  // file whose bytes had not reached the disk.
  base::Result<void> written = [&]() -> base::Result<void> {
    TRY(base::system::write_all(fd.get(), bytes));
    TRY(base::system::fsync(fd.get()));
    fd.reset();
    TRY(base::system::rename(temporary, path));
    return {};
  }();
  if (!written) {
    fd.reset();
    // The result of the unlink is dropped so that the caller gets the error that stopped the
    // write.
    static_cast<void>(base::system::unlink(temporary));
    return written;
  }
  flush_folder(folder);
  return {};
}

base::Result<std::optional<std::string>> read(const std::filesystem::path& path) {
  const std::filesystem::file_status status = TRY(base::system::status(path));
  if (status.type() == std::filesystem::file_type::not_found)
    return std::optional<std::string>();
  return std::optional<std::string>(TRY(base::read_whole_file(path, k_read_limit)));
}

base::Result<Lock> Lock::acquire(const std::filesystem::path& path) {
  // O_NONBLOCK keeps the open from hanging on a FIFO before the type check below can refuse it. It
  // does not affect flock, which still waits for the current holder.
  base::system::Fd fd = TRY(base::system::open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600));
  const struct stat info = TRY(base::system::fstat(fd.get()));
  if (!S_ISREG(info.st_mode))
    return base::failure("the lock file is not a regular file");
  TRY(base::system::flock(fd.get(), LOCK_EX));
  return Lock(std::move(fd));
}

bool is_temporary_name(std::string_view name) {
  // Four characters of prefix and six drawn ones make 10.
  if (name.size() != 10 || !name.starts_with(".tmp"))
    return false;
  for (char c : name.substr(4)) {
    if (k_name_characters.find(c) == std::string_view::npos)
      return false;
  }
  return true;
}

}  // namespace desktop::state_file
