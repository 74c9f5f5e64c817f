// Committing: reset, add with the NUL list on standard input, commit with the
// message on standard input, and the new HEAD.
#include "engine/git/commit.h"

#include <fmt/format.h>

#include "base/bounded_file.h"
#include "base/json/writer.h"
#include "engine/git/run.h"

namespace engine::git {

namespace asio = boost::asio;
namespace fs = std::filesystem;

// Runs git as chains of child commands in which a step starts only after the one before succeeded,
// and the first error ends the chain and is returned. An ordinary commit resets the index, stages
// the given paths and commits; a merge commit stages the whole work tree instead and shares the
// last step. The public functions block by handing a coroutine to git::run, and the coroutines
// take their arguments by value so that they own them across suspensions. Commands that change the
// repository pass Caller::User, while the listing of a commit's files leaves that argument at its
// default.
asio::awaitable<Result<void>> stage(fs::path folder, std::vector<Change> changes) {
  asio::awaitable<Result<Captured>> adding =
      git::exec(std::move(folder), git::args({"add", "-A", "--pathspec-from-file=-", "--pathspec-file-nul"}),
                git::nul_list(changes), local_seconds, output_cap, Caller::User);
  Result<Captured> added = co_await std::move(adding);
  if (!added)
    co_return std::unexpected(std::move(added).error());
  co_return Result<void>();
}

// With "-q" the commit does not report its hash, so a second command reads HEAD. The first command
// gets a copy of the folder because the second still needs it. An error from the second step does
// not mean that nothing was committed.
asio::awaitable<Result<std::string>> finish_commit(fs::path folder, std::string message) {
  asio::awaitable<Result<Captured>> committing =
      git::exec(folder, git::args({"commit", "-q", "-F", "-"}), std::move(message), commit_seconds, output_cap,
                Caller::User);
  Result<Captured> committed = co_await std::move(committing);
  if (!committed)
    co_return std::unexpected(std::move(committed).error());
  asio::awaitable<Result<std::string>> reading = git::text(std::move(folder), git::args({"rev-parse", "HEAD"}),
                                                           local_seconds);
  Result<std::string> head = co_await std::move(reading);
  co_return head;
}

static asio::awaitable<Result<std::string>> commit_body(fs::path folder, std::vector<Change> changes,
                                                         std::string message) {
  // Without paths, reset sets the index back to HEAD and leaves the files alone. It also forgets a
  // merge in progress, so a merge commit must not go through this coroutine.
  asio::awaitable<Result<Captured>> resetting =
      git::exec(folder, git::args({"reset", "-q"}), std::nullopt, local_seconds, output_cap, Caller::User);
  Result<Captured> reset = co_await std::move(resetting);
  if (!reset)
    co_return std::unexpected(std::move(reset).error());
  asio::awaitable<Result<void>> staging = git::stage(folder, std::move(changes));
  Result<void> staged = co_await std::move(staging);
  if (!staged)
    co_return std::unexpected(std::move(staged).error());
  asio::awaitable<Result<std::string>> finishing = git::finish_commit(std::move(folder), std::move(message));
  Result<std::string> hash = co_await std::move(finishing);
  co_return hash;
}

Result<std::string> commit(const fs::path& folder, const std::vector<Change>& changes, std::string_view message) {
  // Refused before any command runs, so what the user had staged stays staged.
  if (changes.empty())
    return failure("Select at least one file to commit.");
  return git::run(commit_body(folder, changes, std::string(message)));
}

static asio::awaitable<Result<std::string>> commit_merge_body(fs::path folder, std::string message) {
  // Without paths this takes in the whole work tree, and adding a conflicted file marks it as
  // resolved, which git demands before it commits a merge.
  asio::awaitable<Result<Captured>> adding =
      git::exec(folder, git::args({"add", "-A"}), std::nullopt, local_seconds, output_cap, Caller::User);
  Result<Captured> added = co_await std::move(adding);
  if (!added)
    co_return std::unexpected(std::move(added).error());
  asio::awaitable<Result<std::string>> finishing = git::finish_commit(std::move(folder), std::move(message));
  Result<std::string> hash = co_await std::move(finishing);
  co_return hash;
}

Result<std::string> commit_merge(const fs::path& folder, const std::vector<Change>& changes,
                                 std::string_view message) {
  // Must come before the add, which would record leftover conflict markers as a resolution. Only
  // the first such file is named, even when there are several.
  std::vector<std::string> left = git::unresolved(folder, changes);
  if (!left.empty())
    return failure(fmt::format("Resolve the conflicts in {} before committing.", json::lossy_utf8(left.front())));
  return git::run(commit_merge_body(folder, std::string(message)));
}

std::vector<Change> parse_name_status(std::string_view output) {
  // Paths stay git's bytes; only the status letters are read.
  std::vector<std::string_view> pieces;
  // "M", NUL, "a.txt", NUL gives the pieces "M" and "a.txt". Empty pieces are dropped, which is
  // what makes front() valid below; a last piece without its NUL still counts.
  for (std::size_t at = 0; at < output.size();) {
    std::size_t end = output.find('\0', at);
    if (end == std::string_view::npos)
      end = output.size();
    if (end > at)
      pieces.push_back(output.substr(at, end - at));
    at = end + 1;
  }
  std::vector<Change> changes;
  std::size_t index = 0;
  // A listing that ends inside a record gives an empty path instead of a read past the end.
  auto next = [&]() -> std::string {
    return index < pieces.size() ? std::string(pieces[index++]) : std::string();
  };
  while (index < pieces.size()) {
    // Only the first letter counts, since renames and copies carry a similarity score: "R087" is
    // read as 'R'.
    char letter = pieces[index++].front();
    Change change;
    switch (letter) {
      case 'A':
        change.kind = ChangeKind::Added;
        break;
      case 'C':
        change.kind = ChangeKind::Copied;
        break;
      case 'D':
        change.kind = ChangeKind::Deleted;
        break;
      case 'R':
        change.kind = ChangeKind::Renamed;
        break;
      case 'T':
        change.kind = ChangeKind::TypeChanged;
        break;
      case 'U':
        change.kind = ChangeKind::Conflicted;
        break;
      // 'M' lands here, and so does a letter not listed above.
      default:
        change.kind = ChangeKind::Modified;
        break;
    }
    // These records hold two paths, the old one first. Taking only one would shift the rest of the
    // listing, and the next path would be read as a status.
    if (change.kind == ChangeKind::Renamed || change.kind == ChangeKind::Copied) {
      change.old_path = next();
      change.path = next();
    } else {
      change.path = next();
    }
    changes.push_back(std::move(change));
  }
  return changes;
}

static asio::awaitable<Result<std::vector<Change>>> commit_changes_body(fs::path folder, Commit commit) {
  std::vector<std::string> arguments;
  // A merge is compared with its first parent only. A root commit has none, so "--root" compares
  // it with the empty tree; "-r" lists files inside folders, and "--no-commit-id" drops the
  // leading hash, which the parser would take for a status.
  if (!commit.parents.empty())
    arguments = {"diff", "--no-color", "--name-status", "-z", "--find-renames", commit.parents.front(), commit.hash,
                 "--"};
  else
    arguments = {"diff-tree", "--root", "-r", "--no-commit-id", "--name-status", "-z", "--find-renames",
                 commit.hash, "--"};
  asio::awaitable<Result<Captured>> listing =
      git::exec(std::move(folder), std::move(arguments), std::nullopt, local_seconds, output_cap);
  Result<Captured> listed = co_await std::move(listing);
  if (!listed)
    co_return std::unexpected(std::move(listed).error());
  co_return git::parse_name_status(listed->stdout);
}

Result<std::vector<Change>> commit_changes(const fs::path& folder, const Commit& commit) {
  return git::run(commit_changes_body(folder, commit));
}

}  // namespace engine::git
