// A repository's commit history, one page at a time, and the cap of one
// line of text that every history and diff line passes through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "engine/base_names.h"

namespace engine::git {

// One entry of the history. Plain value.
struct Commit {
  // The full object name; never empty.
  std::string hash;
  // Full names in git's order: none for a root commit, two or more for a merge.
  std::vector<std::string> parents;
  std::string author;
  std::string email;
  // Author time in seconds since the epoch; 0 when git's text is no number.
  std::int64_t time = 0;
  std::string subject;
  // Without trailing white space; may be empty.
  std::string body;

  bool operator==(const Commit&) const = default;
};

// Commits per page.
inline constexpr std::size_t history_page = 200;
// The most characters a line of text keeps before "…".
inline constexpr std::size_t line_characters = 2000;

// Up to `history_page` commits reachable from HEAD, newest first, after
// passing over `skip`. A page shorter than a full one ends the history.
// Blocking.
Result<std::vector<Commit>> history(const std::filesystem::path& folder, std::uint64_t skip);

// The commits of git's "log -z" output in the history's format; records
// without the fields they need are left out.
std::vector<Commit> parse_history(std::string_view output);

// One trailing carriage return dropped, and more than `line_characters`
// characters cut to that many followed by "…".
std::string shorten(std::string_view text);

}  // namespace engine::git
