// The files that one turn changed, as the engine reports them at the end of
// the turn and as the desktop keeps them with its saved threads.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/changes/snapshot.h"
#include "engine/changes/unified_diff.h"
#include "base/json/codec.h"
#include "engine/base_names.h"

namespace engine::changes {

enum class ChangeKind { Added, Modified, Deleted };

struct FileChange {
  // Written as its text; a path that is not UTF-8 cannot be written and fails
  // the whole report, so producers build changes with for_path.
  std::filesystem::path path;
  ChangeKind kind = ChangeKind::Modified;
  std::optional<std::string> before;
  std::optional<std::string> after;
  std::optional<std::uint32_t> before_mode;
  std::optional<std::uint32_t> after_mode;
  std::string patch;
  std::uint64_t additions = 0;
  std::uint64_t deletions = 0;
  bool undoable = false;
  bool undone = false;

  // A change of the file at `raw`, named so that it can always be written: a
  // name that is not UTF-8 has each invalid sequence replaced by U+FFFD. One
  // odd file name then costs only the exactness of its own name, never the
  // report of every other file of the turn.
  static FileChange for_path(const std::filesystem::path& raw, ChangeKind kind);

  // Fills patch, additions and deletions from the texts (an absent side counts
  // as empty) and names the sides by path and kind, "/dev/null" standing for
  // the side that does not exist. Equal texts get a fixed sentence instead of
  // an empty patch, so that the desktop always has something to show.
  void build_diff(std::chrono::steady_clock::duration time_limit = std::chrono::milliseconds(100),
                  DisplayLimits display = {});

  friend bool operator==(const FileChange&, const FileChange&) = default;
};

struct ChangeSet {
  std::vector<FileChange> files;
  std::string notice;
  bool overlapping = false;

  friend bool operator==(const ChangeSet&, const ChangeSet&) = default;
};

// `raw` as a path whose text is UTF-8, converted lossily where it is not.
std::filesystem::path writable_path(const std::filesystem::path& raw);

// Bounds of one change set: it travels in one line of the engine's output and
// is stored with the conversation. Tests shrink them.
struct ChangeSetLimits {
  std::size_t max_files = 200;
  // The "before" plus "after" texts of all files together.
  std::uint64_t max_text_bytes = 4194304;
  std::chrono::steady_clock::duration diff_time_limit = std::chrono::milliseconds(100);
  DisplayLimits display = {};
};

// The files that differ between two snapshots of one folder, in path order,
// with the notice that tells the user what the list can and cannot show.
// Paths either walk left out, and paths missing from an incomplete walk, are
// never reported as created or deleted.
ChangeSet compare_snapshots(const Snapshot& before, const Snapshot& after, bool overlapping,
                            const ChangeSetLimits& limits = {});

// Takes the after snapshot of `before.root` and compares the two. Blocking,
// and it never fails: what could not be read shows in the notice.
ChangeSet finish_snapshot(Snapshot before, bool overlapping, const SnapshotLimits& snapshot_limits = {},
                          const ChangeSetLimits& limits = {});

}  // namespace engine::changes

template <>
struct base::json::Enum<engine::changes::ChangeKind> {
  using E = engine::changes::ChangeKind;
  static constexpr std::string_view name = "ChangeKind";
  static constexpr std::array values = {
      std::pair{E::Added, std::string_view("added")},
      std::pair{E::Modified, std::string_view("modified")},
      std::pair{E::Deleted, std::string_view("deleted")},
  };
};

template <>
struct base::json::Record<engine::changes::FileChange> {
  using T = engine::changes::FileChange;
  static constexpr std::string_view name = "FileChange";
  static constexpr auto fields = std::make_tuple(
      json::field("path", &T::path), json::field("kind", &T::kind), json::nullable("before", &T::before),
      json::nullable("after", &T::after), json::nullable("before_mode", &T::before_mode),
      json::nullable("after_mode", &T::after_mode), json::field("patch", &T::patch),
      json::field("additions", &T::additions), json::field("deletions", &T::deletions),
      json::field("undoable", &T::undoable), json::defaulted("undone", &T::undone));
};

template <>
struct base::json::Record<engine::changes::ChangeSet> {
  using T = engine::changes::ChangeSet;
  static constexpr std::string_view name = "ChangeSet";
  static constexpr auto fields =
      std::make_tuple(json::field("files", &T::files), json::field("notice", &T::notice),
                      json::field("overlapping", &T::overlapping));
};
