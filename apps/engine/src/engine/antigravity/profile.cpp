/*
 * Reads and replaces the small JSON files kept for Antigravity, and hashes files of any size.
 * signed_in and cached_models load text through read_text and treat a failed read, a parse error
 * or an unexpected shape as a plain no. store_models writes the path that cached_models reads,
 * both taken from models_cache. Nothing is held in memory between calls, so each answer reflects
 * the disk at that moment.
 */
#include "engine/antigravity/profile.h"

#include <array>
#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/bounded_file.h"
#include "base/sha256.h"
#include "base/private_folders.h"
#include "base/system.h"
#include "engine/antigravity/managed.h"
#include "engine/data_dir.h"

namespace engine::antigravity {

namespace fs = std::filesystem;

namespace {


// Antigravity's settings and the model list are a few kilobytes; a larger
// file is not one that it or the engine wrote.
constexpr std::uint64_t k_text_limit = std::uint64_t{16} << 20;

// Drops the reason for a failure, a file over k_text_limit included, because the callers only need
// to know whether there is text.
std::optional<std::string> read_text(const fs::path& file) {
  Result<std::string> text = base::read_whole_file(file, k_text_limit);
  if (!text)
    return std::nullopt;
  return std::move(*text);
}

// fs::status follows symbolic links, so a link to a regular file counts too.
bool regular_file(const fs::path& file) {
  std::error_code error;
  return fs::is_regular_file(fs::status(file, error)) && !error;
}

}  // namespace

Result<fs::path> models_cache() {
  return data_dir() / "antigravity" / "models.json";
}

bool signed_in() {
  Result<fs::path> profile = home();
  if (!profile)
    return false;
  fs::path folder = *profile / "antigravity-acp";
  std::optional<std::string> text = read_text(folder / "settings.json");
  if (!text)
    return false;
  Result<json::Value> settings = json::parse(*text);
  if (!settings || !settings->is_object())
    return false;
  auto auth = settings->find("auth");
  if (auth == settings->end() || !auth->is_object())
    return false;
  auto type = auth->find("type");
  if (type == auth->end() || !type->is_string())
    return false;
  const std::string& kind = type->get_ref<const std::string&>();
  // Only the presence of the token file that belongs to this kind is tested. Its content is not
  // read, so an expired token still counts as signed in.
  if (kind == "oauth-personal")
    return regular_file(folder / "acp_token.json");
  if (kind == "oauth-business")
    return regular_file(folder / "acp_business_token.json");
  return false;
}

std::optional<json::Value> cached_models() {
  Result<fs::path> cache = models_cache();
  if (!cache)
    return std::nullopt;
  std::optional<std::string> text = read_text(*cache);
  if (!text)
    return std::nullopt;
  Result<json::Value> value = json::parse(*text);
  if (!value)
    return std::nullopt;
  return std::move(*value);
}

Result<void> store_models(const json::Value& models) {
  fs::path cache = TRY(models_cache());
  TRY(system::create_private_directories(cache.parent_path()));
  // The temporary file sits in the same folder, so the rename stays within one file system and
  // replaces the cache in one step.
  fs::path temporary = cache;
  temporary += ".tmp";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0)
    return failure(std::system_category().message(errno));
  system::Fd file(fd);
  std::string text = json::dump(models, json::Style::Pretty);
  Result<void> written = system::write_all(file.get(), text);
  // The data must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  if (written && ::fsync(file.get()) != 0)
    written = failure(std::system_category().message(errno));
  file.reset();
  if (written && ::rename(temporary.c_str(), cache.c_str()) != 0)
    written = failure(std::system_category().message(errno));
  // Reached after a failed write, fsync or rename. The error text was built before unlink, which
  // may change errno.
  if (!written) {
    (void)::unlink(temporary.c_str());
    return written;
  }
  return {};
}

Result<std::string> sha256(const fs::path& file) {
  // Streamed, so any size will do, but only from a regular file opened
  // without blocking.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0)
    return failure(std::system_category().message(errno));
  system::Fd owned(fd);
  struct stat info {};
  // Asks the open descriptor and not the path, so the file that is checked is the one that is
  // read.
  if (::fstat(owned.get(), &info) != 0)
    return failure(std::system_category().message(errno));
  if (!S_ISREG(info.st_mode))
    return failure("not a regular file");
  Sha256 digest;
  std::array<char, 65536> buffer;
  for (;;) {
    ssize_t got = ::read(owned.get(), buffer.data(), buffer.size());
    if (got < 0) {
      // A read interrupted by a signal has consumed nothing and is simply repeated.
      if (errno == EINTR)
        continue;
      return failure(std::system_category().message(errno));
    }
    if (got == 0)
      break;
    // Only the `got` bytes just read are hashed, as a read may fill less than the buffer.
    digest.update(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
  }
  return to_hex(digest.finish());
}

}  // namespace engine::antigravity
