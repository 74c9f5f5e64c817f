// The author from git's configuration, and the avatar through the curl
// program into a private cache folder.
#include "engine/git/author.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <vector>

#include <fmt/format.h>

#include "base/bounded_file.h"
#include "base/siphash.h"
#include "base/text.h"
#include "engine/git/run.h"
#include "engine/process/child_run.h"
#include "engine/process/owned_child.h"

namespace engine::git {

namespace asio = boost::asio;
namespace fs = std::filesystem;

// A download larger than this is no avatar.
static constexpr std::uint64_t avatar_download_limit = 16 * 1024 * 1024;

std::optional<Author> parse_author(std::string_view lines, const AvatarService& service) {
  std::optional<std::string> name;
  std::string email;
  bool github = false;
  std::string_view rest = lines;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r'))
      line.remove_suffix(1);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    std::size_t blank = line.find(' ');
    std::string_view key = line.substr(0, blank);
    std::string_view value = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
    if (key == "user.email")
      email = std::string(unicode::trim(value));
    else if (key == "user.name")
      name = std::string(unicode::trim(value));
    else if (!service.github_host.empty() && value.find(service.github_host) != std::string_view::npos)
      github = true;
  }
  if (!name || name->empty())
    return std::nullopt;
  return Author{.name = std::move(*name), .email = std::move(email), .github = github};
}

std::optional<Author> author(const fs::path& folder, const AvatarService& service) {
  Result<std::string> lines = git::run(
      git::text(folder, git::args({"config", "--get-regexp", "^(user\\.(name|email)|remote\\..*\\.url)$"}),
                local_seconds));
  if (!lines)
    return std::nullopt;
  return parse_author(*lines, service);
}

std::string avatar_url(std::string_view email, const AvatarService& service) {
  std::string suffix = "@" + service.noreply_domain;
  if (email.ends_with(suffix)) {
    std::string_view local = email.substr(0, email.size() - suffix.size());
    std::size_t plus = local.find('+');
    if (plus != std::string_view::npos && plus > 0 &&
        local.substr(0, plus).find_first_not_of("0123456789") == std::string_view::npos)
      return fmt::format("{}/u/{}?s={}", service.origin, local.substr(0, plus), avatar_size);
  }
  std::string encoded;
  encoded.reserve(email.size() * 3);
  for (unsigned char byte : email)
    encoded += fmt::format("%{:02X}", byte);
  return fmt::format("{}/u/e?email={}&s={}", service.origin, encoded, avatar_size);
}

std::string avatar_file_name(std::string_view email) {
  base::SipHasher13 hasher(0, 0);
  hasher.write_text(email);
  return fmt::format("tavrolith-avatar-{:016x}", hasher.finish());
}

// A real folder (not a link) of this user's, with no group or other bits.
static bool avatar_private_folder(const fs::path& folder) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0)
    return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// Makes `folder` with mode 0700 unless something is there already.
static bool avatar_make_folder(const fs::path& folder) {
  if (::mkdir(folder.c_str(), 0700) == 0)
    return true;
  return errno == EEXIST;
}

std::optional<fs::path> avatar_folder() {
  fs::path base;
  const char* cache_home = std::getenv("XDG_CACHE_HOME");
  if (cache_home != nullptr && *cache_home != '\0' && fs::path(cache_home).is_absolute()) {
    base = cache_home;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0' || !fs::path(home).is_absolute())
      return std::nullopt;
    base = fs::path(home) / ".cache";
  }
  std::error_code error;
  if (!fs::exists(base, error)) {
    fs::create_directories(base, error);
    if (error)
      return std::nullopt;
  }
  // Both of our own levels are checked: a folder of ours reached through a
  // link, or inside a folder another user may rename, is no private folder.
  fs::path ours = base / "tavrolith";
  fs::path avatars = ours / "avatars";
  if (!avatar_make_folder(ours) || !avatar_private_folder(ours))
    return std::nullopt;
  if (!avatar_make_folder(avatars) || !avatar_private_folder(avatars))
    return std::nullopt;
  return avatars;
}

// curl into `target`; whether it started and exited with status 0.
static asio::awaitable<Result<bool>> avatar_download(fs::path target, std::string url) {
  process::Command command{
      .program = "curl",
      .arguments = {"--silent", "--fail", "--location", "--max-time", "15", "--output", target.string(),
                    std::move(url)},
  };
  auto started = process::OwnedChild::spawn(command);
  if (!started)
    co_return false;
  // Dropped at the end, which kills curl's whole process group.
  process::OwnedChild child = std::move(*started);
  child.take_stdin().reset();
  asio::awaitable<Result<process::ExitStatus>> waiting = process::exited(child);
  Result<process::ExitStatus> status = co_await std::move(waiting);
  co_return status && status->success();
}

// The age of `info`'s modification in whole seconds; none when it lies in the future.
static std::optional<std::int64_t> avatar_age(const struct stat& info) {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::int64_t seconds = static_cast<std::int64_t>(now.tv_sec) - static_cast<std::int64_t>(info.st_mtim.tv_sec);
  std::int64_t nanoseconds = static_cast<std::int64_t>(now.tv_nsec) - static_cast<std::int64_t>(info.st_mtim.tv_nsec);
  if (nanoseconds < 0) {
    seconds -= 1;
    nanoseconds += 1000000000;
  }
  if (seconds < 0)
    return std::nullopt;
  return seconds;
}

// Whether a download is a picture to keep: not empty, and a PNG only when it
// is as wide as asked.
static bool avatar_acceptable(std::string_view bytes) {
  if (bytes.empty())
    return false;
  if (bytes.size() >= 20 && bytes.starts_with("\x89PNG"))
    return bytes.substr(16, 4) == std::string_view("\0\0\0\x60", 4);
  return true;
}

std::optional<fs::path> avatar(std::string_view email, const AvatarService& service) {
  std::optional<fs::path> folder = avatar_folder();
  if (!folder)
    return std::nullopt;
  std::string name = avatar_file_name(email);
  fs::path cache = *folder / name;

  // Only a regular file counts as a copy; a link planted under the name is
  // never read, and the rename below replaces the link itself.
  bool stale = false;
  struct stat info {};
  if (::lstat(cache.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    std::optional<std::int64_t> age = avatar_age(info);
    if (age && *age < avatar_fresh_seconds)
      return cache;
    stale = age.has_value();
  }
  std::optional<fs::path> kept = stale ? std::optional<fs::path>(cache) : std::nullopt;

  // A name that did not exist, made by us alone.
  std::string pattern = (*folder / (name + ".XXXXXX.part")).native();
  int fd = ::mkstemps(pattern.data(), 5);
  if (fd < 0)
    return kept;
  ::close(fd);
  fs::path part(pattern);

  Result<bool> downloaded = git::run(avatar_download(part, avatar_url(email, service)));
  std::string bytes;
  if (downloaded && *downloaded) {
    Result<std::string> read = base::read_whole_file(part, avatar_download_limit);
    if (read)
      bytes = std::move(*read);
  }
  if (downloaded && *downloaded && avatar_acceptable(bytes) && ::rename(part.c_str(), cache.c_str()) == 0)
    return cache;
  (void)::unlink(part.c_str());
  return kept;
}

}  // namespace engine::git
