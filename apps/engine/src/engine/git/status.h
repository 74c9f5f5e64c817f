// What the source-control page looks at: the state of the repository that
// holds a folder (changed files, branch, upstream, remotes, an operation in
// progress), and the repositories directly inside a folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/result.h"
#include "engine/base_names.h"

namespace engine::git {

enum class ChangeKind : std::uint8_t {
  Modified = 0,
  Added = 1,
  Deleted = 2,
  Renamed = 3,
  Copied = 4,
  TypeChanged = 5,
  Untracked = 6,
  Conflicted = 7,
};

// One changed path of a repository. Paths are git's bytes exactly (relative
// to the top level, forward slashes, no quoting), so a name that is not
// UTF-8 is staged, diffed and discarded as the file it is; only display code
// converts. Plain value.
struct Change {
  // The new path of a rename or copy.
  std::string path;
  // Where a rename or copy came from; absent for every other kind.
  std::optional<std::string> old_path;
  ChangeKind kind = ChangeKind::Modified;

  bool operator==(const Change&) const = default;
};

// The multi-step operation in progress in a repository.
enum class Operation : std::uint8_t {
  Merge = 0,
  Rebase = 1,
  CherryPick = 2,
  Revert = 3,
};

// One repository as one status reading found it. Plain value.
struct Status {
  // The top level, as git printed it (bytes).
  std::string root;
  std::vector<std::string> remotes;
  // Sorted by path, byte order.
  std::vector<Change> changes;
  // Absent on a detached HEAD.
  std::optional<std::string> branch;
  // Absent before the first commit.
  std::optional<std::string> oid;
  std::optional<std::string> upstream;
  // Only while a merge is in progress, git's prepared message without its
  // comment lines.
  std::optional<std::string> merge_message;
  std::uint32_t ahead = 0;
  std::uint32_t behind = 0;
  std::optional<Operation> operation;

  bool operator==(const Status&) const = default;
};

// The answer of `status` when git printed more than its cap.
inline constexpr std::string_view too_many_changes_message = "There are too many changes to list.";

// The state of the repository that holds `folder`: no status (and no error)
// when the folder is not inside one. Blocking; runs three git commands.
Result<std::optional<Status>> status(const std::filesystem::path& folder);

// What a folder for which `status` found no work tree holds instead of one.
// Plain value.
struct Absence {
  enum class Kind {
    // The folder is a bare repository (or inside one): no working files.
    Bare,
    // The folder is inside the git folder of a repository.
    GitFolder,
    // A ".git" file at or above the folder names a folder that is gone.
    MissingGitFolder,
  };
  Kind kind = Kind::Bare;
  // For `MissingGitFolder`: the folder the ".git" file names, as written
  // there (relative to the file's folder when it is not absolute).
  std::string target{};

  bool operator==(const Absence&) const = default;
};

// Why `folder` shows no work tree, when it holds a repository of a kind that
// has none or a broken link to one; none for a folder outside any
// repository. Blocking; runs one git command and reads ".git" files.
std::optional<Absence> absence(const std::filesystem::path& folder);

// The paths of the conflicted changes of `changes` whose files (under the
// top level `folder`) still hold a line that opens or closes a conflict. A
// file that cannot be read (deleted, a folder) holds none. Reads the files.
std::vector<std::string> unresolved(const std::filesystem::path& folder, const std::vector<Change>& changes);

// The top level and the git folder of the repository that holds `folder`
// (bytes, as git printed them), none when there is no repository. The first
// step of `status`.
boost::asio::awaitable<Result<std::optional<std::pair<std::string, std::string>>>> discover(
    std::filesystem::path folder);

// git's "status --porcelain=v2 --branch -z" output as a status with no
// remotes, operation or merge message. Never fails: a record without the
// fields it needs is skipped, a number that does not read is 0.
Status parse_status(std::string_view output, std::string root);

// The children of `folder` that hold ".git" (a folder or a file), without
// running git: no regular files, no names starting with ".", no
// "node_modules"; ordered by name without regard to case. Never fails.
std::vector<std::filesystem::path> repositories(const std::filesystem::path& folder);

// The NUL list of changes to stage: each change's path, then its old path
// when it is a rename or copy that has one.
std::string nul_list(const std::vector<Change>& changes);

}  // namespace engine::git
