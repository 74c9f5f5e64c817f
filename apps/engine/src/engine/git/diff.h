// Diffs of one file as numbered lines for the source-control view: a changed
// file of the work tree against HEAD, a file of a commit against its first
// parent, files git does not track read from the disk; and the plain patch
// of several changes that the commit-message writer receives.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/result.h"
#include "engine/base_names.h"
#include "engine/git/history.h"
#include "engine/git/run.h"
#include "engine/git/status.h"

namespace engine::git {

enum class LineKind : std::uint8_t {
  Hunk = 0,
  Context = 1,
  Added = 2,
  Removed = 3,
  NoNewline = 4,
};

// One line of a diff. Plain value.
struct DiffLine {
  LineKind kind = LineKind::Context;
  // The line's number in the old version: context and removed lines only.
  std::optional<std::uint32_t> old_line;
  // The line's number in the new version: context and added lines only.
  std::optional<std::uint32_t> new_line;
  // A hunk header's whole line; a body line without its first character.
  std::string text;

  bool operator==(const DiffLine&) const = default;
};

// One file's diff: its lines, or a note for the user in their place, or a
// mark that the file is binary or too large to show. Plain value.
struct Diff {
  struct Lines {
    std::vector<DiffLine> lines;
    bool operator==(const Lines&) const = default;
  };
  struct Note {
    std::string text;
    bool operator==(const Note&) const = default;
  };
  struct Binary {
    bool operator==(const Binary&) const = default;
  };
  struct TooLarge {
    bool operator==(const TooLarge&) const = default;
  };

  std::variant<Lines, Note, Binary, TooLarge> form;

  bool operator==(const Diff&) const = default;
};

// The largest file read from the disk, and how far a NUL byte is looked for.
inline constexpr std::uint64_t diff_file_limit = 2097152;
inline constexpr std::size_t binary_probe = 8000;

// The diff of a changed file of the work tree against HEAD; with no HEAD
// (`head` false) or for an untracked file, the file as read from the disk.
// Blocking.
Result<Diff> change_diff(const std::filesystem::path& folder, const Change& change, bool head);

// The diff of one file of `commit` against its first parent, or of a root
// commit's file against nothing. Blocking.
Result<Diff> commit_diff(const std::filesystem::path& folder, const Commit& commit, const Change& change);

// A file that git does not track, shown as wholly added. Reads the disk.
Result<Diff> file_diff(const std::filesystem::path& folder, const Change& change);

// `prefix`, git's diff options, "--", the path and the old path if any.
std::vector<std::string> diff_args(std::vector<std::string> prefix, const Change& change);

// git's unified diff as lines; output cut at its cap is too large. Never fails.
Diff parse_diff(const Captured& output);

// The remark that the line before has no line feed at the end of the file.
DiffLine no_newline();

// The diffs of `changes` as one patch text, in order; no change starts once
// the text holds `budget` bytes. Fails with the first failing diff's message.
// Blocking.
Result<std::string> patch(const std::filesystem::path& folder, const std::vector<Change>& changes, bool head,
                          std::uint64_t budget);

}  // namespace engine::git
