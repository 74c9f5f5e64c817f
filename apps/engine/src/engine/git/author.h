// Who commits in a repository (name, e-mail, whether a remote is on GitHub)
// and what they look like: their avatar, downloaded by curl into a cache
// folder of the user's own.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "engine/base_names.h"

namespace engine::git {

// The outside names the author and avatar readings compare with and reach:
// the public ones by default; tests aim the origin at a server of their own.
// Plain value.
struct AvatarService {
  // An HTTPS origin without a path.
  std::string origin = "https://avatars.githubusercontent.com";
  // Looked for in remote URLs.
  std::string github_host = "github.com";
  // The domain after the at-sign of GitHub's no-reply addresses.
  std::string noreply_domain = "users.noreply.github.com";
};

// The configured committer. Plain value.
struct Author {
  // Trimmed; never empty.
  std::string name;
  // Trimmed; empty when none is configured.
  std::string email;
  // Some configuration value (a remote's URL) names the GitHub host.
  bool github = false;

  bool operator==(const Author&) const = default;
};

// A picture younger than this is used without asking the service again.
inline constexpr std::int64_t avatar_fresh_seconds = 604800;
// The requested width and height, in pixels.
inline constexpr int avatar_size = 96;

// The committer of the repository at `folder` from its effective
// configuration (later values win); none when no user name is set or git
// fails. Blocking.
std::optional<Author> author(const std::filesystem::path& folder, const AvatarService& service = {});

// git's "config --get-regexp" lines read as an author.
std::optional<Author> parse_author(std::string_view lines, const AvatarService& service = {});

// The path of the cached picture of `email`, downloaded when the cache has
// none younger than a week; none when there is neither. Blocking (curl).
std::optional<std::filesystem::path> avatar(std::string_view email, const AvatarService& service = {});

// The service's address of `email`'s picture.
std::string avatar_url(std::string_view email, const AvatarService& service = {});

// "tavrolith-avatar-" and the SipHash-1-3 of the e-mail and a 0xFF byte, in
// 16 lowercase hexadecimal digits.
std::string avatar_file_name(std::string_view email);

// $XDG_CACHE_HOME/tavrolith/avatars (else ~/.cache/tavrolith/avatars), made
// with mode 0700 when missing; none unless it is a real folder (no link) of
// this user's with no group or other permissions.
std::optional<std::filesystem::path> avatar_folder();

}  // namespace engine::git
