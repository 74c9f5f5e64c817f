// Owner-only folders and files for agent homes.
#include "engine/accounts/private_files.h"

#include <cerrno>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/system.h"
#include "engine/base_names.h"

namespace engine::accounts {

namespace fs = std::filesystem;

static std::unexpected<Error> system_failure(int error_number) {
  return failure(std::generic_category().message(error_number));
}

Result<void> remove_empty_directory(const fs::path& path) {
  if (::rmdir(path.c_str()) != 0)
    return system_failure(errno);
  return {};
}

static Result<void> write_into(const fs::path& path, int flags, mode_t mode, std::string_view content) {
  auto file = system::open(path, flags | O_WRONLY | O_CLOEXEC, mode);
  if (!file)
    return std::unexpected(file.error());
  return system::write_all(file->get(), content);
}

Result<void> write_private(const fs::path& path, std::string_view content) {
  return write_into(path, O_CREAT | O_TRUNC, 0600, content);
}

Result<void> create_private(const fs::path& path, std::string_view content) {
  return write_into(path, O_CREAT | O_EXCL, 0600, content);
}

Result<void> replace_private(const fs::path& path, const fs::path& temporary, std::string_view content) {
  mode_t mode = 0600;
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0)
    mode = status.st_mode & 0600;
  // A temporary file left by an earlier failure may carry a looser mode;
  // O_EXCL makes sure the file written now is the one created here.
  (void)::unlink(temporary.c_str());
  if (auto written = write_into(temporary, O_CREAT | O_EXCL, mode, content); !written) {
    (void)::unlink(temporary.c_str());
    return written;
  }
  if (auto renamed = system::rename(temporary, path); !renamed) {
    (void)::unlink(temporary.c_str());
    return renamed;
  }
  return {};
}

}  // namespace engine::accounts
