// What a folder holds in git terms, read-only: the repositories inside a
// folder outside any work tree, the checked-out branch and the branches that
// can be checked out; and switching to (or creating) a branch.
#include <fmt/format.h>

#include "base/text.h"
#include "engine/git/run.h"
#include "engine/git/status.h"
#include "engine/worktrees/run.h"
#include "engine/worktrees/worktree.h"

namespace engine::worktrees {

namespace asio = boost::asio;
namespace fs = std::filesystem;

static asio::awaitable<Result<std::vector<fs::path>>> branches_repositories(fs::path folder, Limits limits) {
  asio::awaitable<Result<std::string>> finding = worktrees::toplevel(folder, limits.read_seconds);
  Result<std::string> top = co_await std::move(finding);
  if (top)
    co_return std::vector<fs::path>();
  if (!git::outside(folder, top.error().message))
    co_return std::vector<fs::path>();
  co_return git::repositories(folder);
}

std::vector<fs::path> repositories(const fs::path& folder, const Limits& limits) {
  Result<std::vector<fs::path>> found = git::run(branches_repositories(folder, limits));
  if (!found)
    return {};
  return std::move(*found);
}

static asio::awaitable<Result<std::optional<std::string>>> branches_current(fs::path folder, Limits limits) {
  asio::awaitable<std::optional<std::string>> reading = worktrees::current_branch(std::move(folder), limits.read_seconds);
  co_return co_await std::move(reading);
}

std::optional<std::string> branch(const fs::path& folder, const Limits& limits) {
  Result<std::optional<std::string>> name = git::run(branches_current(folder, limits));
  if (!name)
    return std::nullopt;
  return std::move(*name);
}

static asio::awaitable<Result<Drained>> branches_list(fs::path folder, Limits limits) {
  asio::awaitable<Result<Drained>> listing = worktrees::run_git(
      std::move(folder),
      {"for-each-ref", "--sort=-committerdate", "--format=%(refname:short) %(HEAD) %(worktreepath)", "refs/heads"},
      limits.read_seconds, listing_bytes);
  co_return co_await std::move(listing);
}

Result<std::vector<std::string>> branches(const fs::path& folder, const Limits& limits) {
  Result<Drained> listed = git::run(branches_list(folder, limits));
  if (!listed)
    return std::unexpected(std::move(listed).error());
  // A list that names only some branches would look whole: a list past the
  // listing's cap is refused instead.
  if (listed->cut)
    return base::failure(std::string(too_many_branches_message));
  std::vector<std::string> names;
  std::string_view rest = listed->text;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.ends_with('\r'))
      line.remove_suffix(1);
    std::size_t space = line.find(' ');
    std::string_view name = line.substr(0, space);
    std::string_view marks = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    // "*": checked out here; nothing but blanks: checked out nowhere; a
    // path: checked out in another worktree, so not offered.
    if (marks.starts_with('*') || unicode::is_blank(marks))
      names.emplace_back(name);
  }
  return names;
}

static asio::awaitable<Result<std::string>> branches_switch(fs::path folder, std::string name, bool create,
                                                            Limits limits) {
  if (create) {
    bool valid = !name.starts_with('-');
    if (valid) {
      asio::awaitable<Result<std::string>> checking =
          worktrees::git(folder, {"check-ref-format", "--branch", name}, limits.read_seconds);
      valid = (co_await std::move(checking)).has_value();
    }
    if (!valid)
      co_return base::failure(fmt::format("{} is not a valid branch name.", name));
  }
  // An existing branch's name comes from the repository and may begin with
  // "-" ("-rf", "--detach"): it stands after the end of the options. A new
  // one is the value of "-c" and never begins so. A branch named "-" alone
  // has no such form: git takes it for the branch checked out before.
  if (!create && name == "-")
    co_return base::failure(std::string(dash_branch_message));
  std::vector<std::string> arguments = {"switch"};
  arguments.emplace_back(create ? "-c" : "--end-of-options");
  arguments.push_back(name);
  asio::awaitable<Result<std::string>> switching =
      worktrees::git(folder, std::move(arguments), limits.switch_seconds, git::Caller::User);
  Result<std::string> switched = co_await std::move(switching);
  if (!switched)
    co_return std::unexpected(std::move(switched).error());
  asio::awaitable<std::optional<std::string>> reading = worktrees::current_branch(std::move(folder), limits.read_seconds);
  std::optional<std::string> now = co_await std::move(reading);
  if (!now)
    co_return base::failure("Git did not report the checked-out branch.");
  co_return std::move(*now);
}

Result<std::string> switch_branch(const fs::path& folder, std::string_view name, bool create, const Limits& limits) {
  return git::run(branches_switch(folder, std::string(name), create, limits));
}

}  // namespace engine::worktrees
