// Making commits: the ticked changes with one message, the end of a merge in
// progress, and the files that one commit of the history changed.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/result.h"
#include "engine/base_names.h"
#include "engine/git/history.h"
#include "engine/git/status.h"

namespace engine::git {

// Commits exactly `changes` (whatever was staged before is unstaged first)
// with `message` as given; the new commit's hash. Blocking.
Result<std::string> commit(const std::filesystem::path& folder, const std::vector<Change>& changes,
                           std::string_view message);

// Finishes the merge in progress with everything in the work tree, once no
// conflicted change still holds a conflict marker; the new commit's hash.
// Blocking.
Result<std::string> commit_merge(const std::filesystem::path& folder, const std::vector<Change>& changes,
                                 std::string_view message);

// The files `commit` changed against its first parent (a root commit's
// files as added), in git's order. Blocking.
Result<std::vector<Change>> commit_changes(const std::filesystem::path& folder, const Commit& commit);

// git's "--name-status -z" listing as changes; never fails.
std::vector<Change> parse_name_status(std::string_view output);

// Stages `changes` in the state the work tree has, their paths on standard input.
boost::asio::awaitable<Result<void>> stage(std::filesystem::path folder, std::vector<Change> changes);

// Commits what is staged with `message` on standard input; the new HEAD.
boost::asio::awaitable<Result<std::string>> finish_commit(std::filesystem::path folder, std::string message);

}  // namespace engine::git
