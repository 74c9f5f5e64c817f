// Sync: one git command each under the remote time limit; nothing prompts.
#include "engine/git/sync.h"

#include <fmt/format.h>

#include "engine/git/run.h"

namespace engine::git {

namespace asio = boost::asio;
namespace fs = std::filesystem;

// The name goes into git's argument list after the options, with no marker that ends them, so
// "--all" would be read as an option. Whether such a remote exists is left to git.
bool usable_remote(std::string_view remote) {
  return !remote.empty() && remote.front() != '-';
}

static Result<void> sync_unusable(std::string_view remote) {
  return failure(fmt::format("{} is not a usable remote name.", remote));
}

// Keeps only success or the error and drops what git captured; the four operations below share it.
static asio::awaitable<Result<void>> sync_run(fs::path folder, std::vector<std::string> arguments) {
  asio::awaitable<Result<Captured>> running =
      git::exec(std::move(folder), std::move(arguments), std::nullopt, remote_seconds, output_cap, Caller::User);
  Result<Captured> ran = co_await std::move(running);
  if (!ran)
    co_return std::unexpected(std::move(ran).error());
  co_return Result<void>();
}

Result<void> fetch(const fs::path& folder, std::optional<std::string_view> remote) {
  std::vector<std::string> arguments = git::args({"fetch", "--prune", "--quiet"});
  if (remote) {
    if (!usable_remote(*remote))
      return sync_unusable(*remote);
    arguments.emplace_back(*remote);
  }
  return git::run(sync_run(folder, std::move(arguments)));
}

Result<void> pull(const fs::path& folder) {
  // `--no-rebase` overrides a `pull.rebase` setting in the user's configuration, so `--ff-only`
  // decides alone.
  Result<void> pulled = git::run(sync_run(folder, git::args({"pull", "--ff-only", "--no-rebase", "--quiet"})));
  // The match is on git's own wording; every other failure passes through unchanged.
  if (!pulled && pulled.error().message.find("Not possible to fast-forward") != std::string::npos)
    return failure(std::string(diverged_message));
  return pulled;
}

Result<void> push(const fs::path& folder) {
  return git::run(sync_run(folder, git::args({"push", "--quiet"})));
}

Result<void> publish(const fs::path& folder, std::string_view remote, std::string_view branch) {
  // Both sides are full names, as in "refs/heads/topic:refs/heads/topic", so a tag called "topic"
  // cannot make the source ambiguous, and the remote branch can be created under exactly that
  // name.
  std::string refspec = fmt::format("refs/heads/{}:refs/heads/{}", branch, branch);
  if (!usable_remote(remote))
    return sync_unusable(remote);
  std::vector<std::string> arguments = git::args({"push", "--quiet", "--set-upstream"});
  arguments.emplace_back(remote);
  arguments.push_back(std::move(refspec));
  return git::run(sync_run(folder, std::move(arguments)));
}

}  // namespace engine::git
