// The worktree runner: git through the one launch of the git module (its
// guards included), its answers in the worktree module's words.
#include "engine/worktrees/run.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/json/writer.h"
#include "base/text.h"
#include "engine/git/run.h"
#include "engine/process/child_run.h"

namespace engine::worktrees {

namespace asio = boost::asio;
namespace fs = std::filesystem;

// One stream's kept bytes as trimmed text.
static Drained worktree_drained(const process::Capped& kept) {
  // Bytes are decoded first and trimmed second; the trimmed result is copied into a new string
  // because `decoded` ends with this function.
  std::string decoded = json::lossy_utf8(kept.bytes);
  return Drained{.text = std::string(unicode::trim(decoded)), .cut = kept.truncated};
}

// Failures are told apart in order: the launch refused, git not started, the time limit passed, a
// stream or wait error, and last a bad exit status. Only a successful exit gives standard output,
// and what git wrote to standard error is then dropped.
asio::awaitable<Result<Drained>> run_git(fs::path folder, std::vector<std::string> arguments, std::uint64_t seconds,
                                         std::size_t output_cap, git::Caller caller) {
  // git reads no input: it sees the end of it at once. Both streams are read
  // to their end, so git never stalls on a full pipe.
  git::Launch call{.folder = std::move(folder),
                   .arguments = std::move(arguments),
                   .input = std::nullopt,
                   .seconds = seconds,
                   .reading = process::Reading{.output_cap = output_cap,
                                             .error_cap = kept_bytes,
                                             .past = process::PastCap::Drain,
                                             .failure = process::ReadFailure::Fails,
                                             .chunk = drain_block},
                   .caller = caller,
                   .environment = {{"GIT_TERMINAL_PROMPT", "0"}}};
  asio::awaitable<Result<git::Launched>> launching = git::launch(std::move(call));
  Result<git::Launched> launched = co_await std::move(launching);
  if (!launched)
    co_return std::unexpected(std::move(launched).error());
  if (launched->unstarted)
    co_return base::failure(fmt::format("Git could not start: {}", launched->unstarted->error.message));
  // An empty `ran` means that the time limit ended the run.
  std::optional<process::Collected>& ran = launched->ran;
  if (!ran)
    co_return base::failure(std::string(timed_out_message));
  // Must come before the status and the streams are read, as the lines below dereference them
  // without a check.
  if (std::optional<Error> failed = ran->first_error())
    co_return std::unexpected(std::move(*failed));
  if (ran->status->success())
    co_return worktree_drained(*ran->standard_output);
  // git's own words make the better message; the exit status is used only when standard error is
  // blank after trimming.
  Drained error = worktree_drained(*ran->standard_error);
  if (!error.text.empty())
    co_return base::failure(std::move(error.text));
  co_return base::failure(fmt::format("Git failed: {}", process::status_text(*ran->status, ran->core_dumped)));
}

// Drops the `cut` mark: an answer longer than `kept_bytes` comes back shortened with no sign of
// it. A caller that must have the whole output needs `run_git` and its own cap.
asio::awaitable<Result<std::string>> git(fs::path folder, std::vector<std::string> arguments, std::uint64_t seconds,
                                     git::Caller caller) {
  asio::awaitable<Result<Drained>> running =
      worktrees::run_git(std::move(folder), std::move(arguments), seconds, kept_bytes, caller);
  Result<Drained> ran = co_await std::move(running);
  if (!ran)
    co_return std::unexpected(std::move(ran).error());
  co_return std::move(ran->text);
}

// Fails outside a work tree, which `create_async` relies on to go looking for several
// repositories.
asio::awaitable<Result<std::string>> toplevel(fs::path folder, std::uint64_t seconds) {
  asio::awaitable<Result<std::string>> running =
      worktrees::git(std::move(folder), {"rev-parse", "--show-toplevel"}, seconds);
  co_return co_await std::move(running);
}

// 40 digits are a SHA-1 id and 64 a SHA-256 one. A shortened id such as "1a2b3c4" fails on its
// length, and digits of either case pass.
bool full_commit(std::string_view text) {
  if (text.size() != 40 && text.size() != 64)
    return false;
  return std::ranges::all_of(text, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

// `--verify` asks for exactly one object and `^{commit}` makes it a commit, so a repository with
// no commit yet fails here instead of echoing "HEAD" back.
asio::awaitable<Result<std::string>> head(fs::path folder, std::uint64_t seconds) {
  asio::awaitable<Result<std::string>> running =
      worktrees::git(std::move(folder), {"rev-parse", "--verify", "HEAD^{commit}"}, seconds);
  Result<std::string> commit = co_await std::move(running);
  // Only a successful answer is checked; a failure of git passes through with its own message.
  if (commit && !worktrees::full_commit(*commit))
    co_return base::failure(std::string(invalid_commit_message));
  co_return commit;
}

asio::awaitable<std::optional<std::string>> current_branch(fs::path folder, std::uint64_t seconds) {
  // symbolic-ref also names a branch that has no commit yet, and fails on a detached HEAD.
  // `folder` is copied here because the second command may need it.
  asio::awaitable<Result<std::string>> naming = worktrees::git(folder, {"symbolic-ref", "--short", "HEAD"}, seconds);
  Result<std::string> name = co_await std::move(naming);
  if (name)
    co_return std::move(*name);
  // Any failure of the first command leads here, a timeout included, so the whole call can take
  // about twice `seconds`.
  asio::awaitable<Result<std::string>> shortening =
      worktrees::git(std::move(folder), {"rev-parse", "--short", "HEAD"}, seconds);
  Result<std::string> commit = co_await std::move(shortening);
  if (commit)
    co_return std::move(*commit);
  co_return std::nullopt;
}

}  // namespace engine::worktrees
