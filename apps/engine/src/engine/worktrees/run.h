// The worktree module's git runner and the readers on it: git with only
// GIT_TERMINAL_PROMPT set, 16 KiB kept of each stream (more of standard
// output for a listing that must be whole), one time limit, and the process
// group killed at the end. Private to the module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/result.h"
#include "engine/base_names.h"
#include "engine/git/run.h"
#include "engine/server/fd_stream.h"
#include "engine/worktrees/worktree.h"

namespace engine::worktrees {

// What is kept of each of git's streams, and one read.
inline constexpr std::size_t kept_bytes = 16384;
// What a listing keeps of standard output: every name of any repository a
// person works in, while one run's memory stays bounded.
inline constexpr std::size_t listing_bytes = std::size_t{64} << 20;
inline constexpr std::size_t drain_block = 4096;

inline constexpr std::string_view timed_out_message = "Git timed out.";
inline constexpr std::string_view invalid_commit_message = "Git did not return a valid commit.";
inline constexpr std::string_view too_many_branches_message = "Git listed more branches than can be read.";
inline constexpr std::string_view dash_branch_message =
    "A branch named - cannot be checked out by its name: git reads it as the branch checked out before.";

// One drained stream: its kept bytes as trimmed text, and whether more came
// than were kept.
struct Drained {
  std::string text{};
  bool cut = false;
};

// git in `folder` with `arguments` under `seconds`; its trimmed standard
// output, at most `output_cap` bytes of it, and whether it was cut there.
// Guarded unless `caller` is the user (`git::launch`).
boost::asio::awaitable<Result<Drained>> run_git(std::filesystem::path folder, std::vector<std::string> arguments,
                                                std::uint64_t seconds, std::size_t output_cap = kept_bytes,
                                                git::Caller caller = git::Caller::Program);
// `run_git`'s text alone.
boost::asio::awaitable<Result<std::string>> git(std::filesystem::path folder, std::vector<std::string> arguments,
                                                std::uint64_t seconds, git::Caller caller = git::Caller::Program);

// `git rev-parse --show-toplevel`.
boost::asio::awaitable<Result<std::string>> toplevel(std::filesystem::path folder, std::uint64_t seconds);
// The full commit id of HEAD (40 or 64 hexadecimal digits).
boost::asio::awaitable<Result<std::string>> head(std::filesystem::path folder, std::uint64_t seconds);
// The branch HEAD names, else the short id of a detached HEAD, else none.
boost::asio::awaitable<std::optional<std::string>> current_branch(std::filesystem::path folder,
                                                                  std::uint64_t seconds);

// Whether `text` is a full commit id.
bool full_commit(std::string_view text);

// Where a new thread's worktree goes. Plain value.
struct ThreadFolder {
  // ".tavrolith-worktrees/<name>" beside the repository or project, resolved.
  std::filesystem::path base{};
  // The new, empty folder of this thread.
  std::filesystem::path folder{};
  // "tavrolith/" and the folder's name.
  std::string branch{};
};

// The steps of `create`: its whole body; the part for a project folder of
// several repositories; the new thread folder beside `top`; and one
// `git worktree add` with an empty hooks folder made inside `hooks_parent`
// for it alone and removed afterwards, whatever git did.
boost::asio::awaitable<Result<Worktree>> create_async(std::filesystem::path project, std::string name,
                                                      Limits limits);
boost::asio::awaitable<Result<Worktree>> create_several(std::vector<std::filesystem::path> repositories,
                                                        std::filesystem::path project, std::string name,
                                                        Limits limits);
Result<ThreadFolder> thread_folder(const std::filesystem::path& top, std::string_view name);
boost::asio::awaitable<Result<void>> add(std::filesystem::path repository, std::filesystem::path hooks_parent,
                                         std::string branch, std::filesystem::path folder, std::string commit,
                                         std::uint64_t seconds);

}  // namespace engine::worktrees
