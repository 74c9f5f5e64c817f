// The files that one turn changed, as the engine reports them at the end of
// the turn and as the desktop keeps them with its saved threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json/codec.h"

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

}  // namespace engine::changes

template <>
struct engine::json::Enum<engine::changes::ChangeKind> {
  using E = changes::ChangeKind;
  static constexpr std::string_view name = "ChangeKind";
  static constexpr std::array values = {
      std::pair{E::Added, std::string_view("added")},
      std::pair{E::Modified, std::string_view("modified")},
      std::pair{E::Deleted, std::string_view("deleted")},
  };
};

template <>
struct engine::json::Record<engine::changes::FileChange> {
  using T = changes::FileChange;
  static constexpr std::string_view name = "FileChange";
  static constexpr auto fields = std::make_tuple(
      json::field("path", &T::path), json::field("kind", &T::kind), json::nullable("before", &T::before),
      json::nullable("after", &T::after), json::nullable("before_mode", &T::before_mode),
      json::nullable("after_mode", &T::after_mode), json::field("patch", &T::patch),
      json::field("additions", &T::additions), json::field("deletions", &T::deletions),
      json::field("undoable", &T::undoable), json::defaulted("undone", &T::undone));
};

template <>
struct engine::json::Record<engine::changes::ChangeSet> {
  using T = changes::ChangeSet;
  static constexpr std::string_view name = "ChangeSet";
  static constexpr auto fields =
      std::make_tuple(json::field("files", &T::files), json::field("notice", &T::notice),
                      json::field("overlapping", &T::overlapping));
};
