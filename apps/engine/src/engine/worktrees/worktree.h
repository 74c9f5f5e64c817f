// Worktrees per agent thread: the record of a thread's own checkout and its
// JSON form, its creation beside the repository on a fresh "tavrolith/…"
// branch, and the listing and switching of a folder's branches. Every
// operation here blocks its calling thread on a one-off runtime: callers run
// them on background workers, never on the interface thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/json/codec.h"
#include "base/result.h"
#include "engine/base_names.h"

namespace engine::worktrees {

// A thread's isolated worktree. Plain value.
struct Worktree {
  // The thread folder that creation made and git filled (or that holds one
  // worktree per repository).
  std::filesystem::path path{};
  // Where the thread works: `path` joined with the project's place inside
  // its repository.
  std::filesystem::path cwd{};
  // The repository's top folder (or the project folder holding several),
  // links resolved.
  std::filesystem::path repository{};
  // "tavrolith/" and the last component of `path`.
  std::string branch{};
  // The full commit id the branch starts from; empty for several repositories.
  std::string base{};

  bool operator==(const Worktree&) const = default;
};

// The record's compact JSON object; fails for a path that is not UTF-8.
Result<std::string> to_json(const Worktree& worktree);
// Reads the record: all five keys required, others skipped.
Result<Worktree> from_json(std::string_view text);

// The time limits of the module's git commands, in seconds. Plain value;
// tests shrink them, the desktop passes nothing.
struct Limits {
  // The top folder, HEAD, the branch list and names.
  std::uint64_t read_seconds = 10;
  // One `git switch`.
  std::uint64_t switch_seconds = 60;
  // One `git worktree add`.
  std::uint64_t add_seconds = 120;
};

// The most repositories one thread folder takes, and the largest top-level
// file copied into it.
inline constexpr std::size_t most_repositories = 8;
inline constexpr std::uintmax_t copied_file_limit = 1048576;

// Gives a thread its own worktree of `project` on a new branch, in the
// folder ".tavrolith-worktrees/<top folder's name>" beside the repository
// (or beside the project, when it holds several repositories). `name` starts
// the thread folder's name. No hook runs during the checkout. Blocking.
Result<Worktree> create(const std::filesystem::path& project, std::string_view name, const Limits& limits = {});

// The repositories directly inside `folder` when it lies outside every work
// tree; empty otherwise and on any failure. Blocking.
std::vector<std::filesystem::path> repositories(const std::filesystem::path& folder, const Limits& limits = {});

// The branch checked out in `folder`, the short commit id of a detached
// HEAD, or none. Blocking.
std::optional<std::string> branch(const std::filesystem::path& folder, const Limits& limits = {});

// The local branches that can be checked out in `folder`, newest committer
// first: the one checked out here, and those checked out nowhere. Blocking.
Result<std::vector<std::string>> branches(const std::filesystem::path& folder, const Limits& limits = {});

// Checks out `name` in `folder`, first creating it at HEAD when `create`,
// and gives the branch checked out afterwards. A name to create is refused
// before any switch when it starts with "-" or git's name check refuses it.
// (`switch` is a C++ keyword, hence the longer name.) Blocking.
Result<std::string> switch_branch(const std::filesystem::path& folder, std::string_view name, bool create,
                                  const Limits& limits = {});

}  // namespace engine::worktrees

template <>
struct base::json::Record<engine::worktrees::Worktree> {
  using T = engine::worktrees::Worktree;
  static constexpr std::string_view name = "Worktree";
  static constexpr auto fields =
      std::make_tuple(json::field("path", &T::path), json::field("cwd", &T::cwd),
                      json::field("repository", &T::repository), json::field("branch", &T::branch),
                      json::field("base", &T::base));
};
