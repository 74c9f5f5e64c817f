// The small file and environment tests that the agent program search repeats
// for every candidate.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>

#include "base/system.h"
#include "engine/base_names.h"

namespace engine::process {

// A regular file with at least one execute bit (owner, group or other). The
// status follows symbolic links, so a link to such a file counts; any error
// reading the status simply means no.
inline bool usable_executable(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  auto status = system::status(path);
  if (!status || status->type() != fs::file_type::regular)
    return false;
  constexpr auto any_execute = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  return (status->permissions() & any_execute) != fs::perms::none;
}

// A regular file whatever its permissions, links followed.
inline bool regular_file(const std::filesystem::path& path) {
  auto status = system::status(path);
  return status && status->type() == std::filesystem::file_type::regular;
}

// An environment variable's value; unset and empty both count as absent,
// because an empty override is how a user switches one off.
inline std::optional<std::string> environment_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] == '\0')
    return std::nullopt;
  return std::string(value);
}

// PATH split on ":", in order, empty entries kept: an empty entry joins to a
// bare name, which the status then looks up relative to the working folder.
// An unset PATH has no entries.
inline std::vector<std::filesystem::path> path_entries() {
  std::vector<std::filesystem::path> entries;
  const char* value = std::getenv("PATH");
  if (value == nullptr)
    return entries;
  std::string text(value);
  std::size_t start = 0;
  while (true) {
    auto colon = text.find(':', start);
    entries.emplace_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
    if (colon == std::string::npos)
      break;
    start = colon + 1;
  }
  return entries;
}

// The whole content of a file, or nothing when it cannot be opened or read:
// the search treats an unreadable file like a missing one.
inline std::optional<std::string> read_file_text(const std::filesystem::path& path) {
  auto file = system::open(path, O_RDONLY | O_CLOEXEC);
  if (!file)
    return std::nullopt;
  auto text = system::read_all(file->get());
  if (!text)
    return std::nullopt;
  return std::move(*text);
}

}  // namespace engine::process
