// The small file and environment tests that the agent program search repeats
// for every candidate.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/bounded_file.h"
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

// The most of an agent's file (a config, a manifest, a settings file) that is
// read; a larger one is not one the agent wrote.
inline constexpr std::uint64_t k_agent_file_limit = std::uint64_t{64} << 20;

// The whole content of a regular file, or nothing when it cannot be opened or
// read, is no regular file (a FIFO is refused without waiting for a writer)
// or is larger than k_agent_file_limit: the search treats an unreadable file
// like a missing one.
inline std::optional<std::string> read_file_text(const std::filesystem::path& path) {
  auto text = base::read_whole_file(path, k_agent_file_limit);
  if (!text)
    return std::nullopt;
  return std::move(*text);
}

}  // namespace engine::process
