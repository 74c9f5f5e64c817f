// A bounded record of the regular files under one project folder, taken
// before and after an agent turn so that the turn's changes can be told.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/changes/ignore_matcher.h"

namespace engine::changes {

// One regular file as a snapshot saw it.
struct State {
  // The whole content, kept only for small UTF-8 text within the budget.
  std::optional<std::string> text;
  struct Time {
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
    friend bool operator==(const Time&, const Time&) = default;
  };
  std::optional<Time> modified;
  std::uint64_t size = 0;
  std::uint32_t mode = 0;  // The raw mode word, file-type bits included.
};

// Bounds of one capture; tests shrink them.
struct SnapshotLimits {
  std::size_t max_files = 20000;
  std::chrono::steady_clock::duration time_budget = std::chrono::seconds(5);
  std::uint64_t max_text_bytes = 262144;
  std::uint64_t max_kept_bytes = 33554432;
};

// Plain data once taken: moved between threads, never shared. Taking one is
// blocking and belongs on the pool for blocking work.
struct Snapshot {
  std::filesystem::path root;
  // One matcher per walked folder (its root() is the folder), in walk order.
  std::vector<IgnoreMatcher> ignores;
  std::optional<std::string> notice;
  // Keyed by path relative to root; a name that is not UTF-8 is keyed by its
  // lossy UTF-8 form so that it can always be reported.
  std::map<std::filesystem::path, State> files;
  std::uint64_t omitted = 0;
  std::set<std::filesystem::path> links;
  bool complete = true;

  // Walks `folder` and records what it holds. Never fails: problems show as
  // `complete` = false and, for the whole capture, as `notice`. Symbolic links
  // are listed, never followed.
  static Snapshot capture(const std::filesystem::path& folder, const SnapshotLimits& limits = {});

  // Whether this snapshot would have left out `relative`: it lies at or under
  // a link it met, or the rules of the folders it walked ignore it, the
  // deepest folder with a verdict deciding.
  [[nodiscard]] bool ignored(const std::filesystem::path& relative) const;
};

}  // namespace engine::changes
