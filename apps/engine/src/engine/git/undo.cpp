// Undo of the last commit (exact hash, parent count) and discard (three path
// lists, refusals first, deletion only after git's steps).
#include "engine/git/undo.h"

#include <system_error>

#include <fmt/format.h>

#include "base/json/writer.h"
#include "engine/git/run.h"

namespace engine::git {

namespace asio = boost::asio;
namespace fs = std::filesystem;

static asio::awaitable<Result<void>> undo_commit_body(fs::path folder, std::string expected) {
  // Prints one line, the full hash of HEAD followed by the hashes of its parents. The closing "--"
  // makes git read HEAD as a revision even when a file of that name exists.
  asio::awaitable<Result<std::string>> reading =
      git::text(folder, git::args({"rev-list", "--parents", "-n", "1", "HEAD", "--"}), local_seconds);
  Result<std::string> line = co_await std::move(reading);
  if (!line)
    co_return std::unexpected(std::move(line).error());
  std::vector<std::string_view> pieces;
  std::string_view rest = *line;
  // Splits the line at single spaces; the pieces are views into `line`, which stays alive in the
  // coroutine. With "h p" (size 3) the first turn takes "h" and moves to 2, the second finds no
  // space, takes "p" and moves to 4, which ends the loop.
  for (std::size_t at = 0; at <= rest.size();) {
    std::size_t space = rest.find(' ', at);
    if (space == std::string_view::npos)
      space = rest.size();
    pieces.push_back(rest.substr(at, space - at));
    at = space + 1;
  }
  // Git prints the whole hash, so a shortened `expected` never matches. This test comes before
  // anything is changed, so a commit made in the meantime is left alone.
  if (pieces.empty() || pieces.front() != expected)
    co_return failure("The last commit changed since it was made here.");
  // "h" alone gives 0 parents (the first commit), "h p" gives 1, "h p q" gives 2, a merge.
  std::size_t parents = pieces.size() - 1;
  if (parents >= 2)
    co_return failure("A merge commit cannot be undone here.");
  // The first commit has no HEAD~1 to go back to, so the branch reference itself is deleted. In
  // both cases the index and the working files are not touched, which is what keeps the changes
  // staged.
  std::vector<std::string> arguments =
      parents == 0 ? git::args({"update-ref", "-d", "HEAD"}) : git::args({"reset", "-q", "--soft", "HEAD~1"});
  asio::awaitable<Result<Captured>> undoing =
      git::exec(std::move(folder), std::move(arguments), std::nullopt, local_seconds, output_cap, Caller::User);
  Result<Captured> undone = co_await std::move(undoing);
  if (!undone)
    co_return std::unexpected(std::move(undone).error());
  co_return Result<void>();
}

// The coroutine gets its own copies of the folder and the hash, so it does not depend on the
// caller's view.
Result<void> undo_commit(const fs::path& folder, std::string_view expected) {
  return git::run(undo_commit_body(folder, std::string(expected)));
}

// Whether `path` names something inside `top`, the repository's folder: not
// empty, relative, without "..", and its parent folder (with every link on the
// way followed) still inside the top folder.
static bool undo_inside(const fs::path& top, const std::string& path) {
  if (path.empty())
    return false;
  fs::path relative(path);
  // A relative path can still carry a root on Windows ("C:x" or "\x"), and joining that to `top`
  // would replace part or all of it.
  if (relative.is_absolute() || relative.has_root_name() || relative.has_root_directory())
    return false;
  // Compared part by part, so a name such as "a..b" is still accepted.
  for (const fs::path& part : relative) {
    if (part == "..")
      return false;
  }
  std::error_code error;
  // Follows links in the part that exists and only normalizes the rest, so a deleted file whose
  // folder is gone too can still be checked.
  fs::path resolved_top = fs::weakly_canonical(top, error);
  if (error)
    return false;
  // Only the parent is resolved: a changed path that is itself a link is judged by where it lies,
  // not by where it points.
  fs::path parent = (top / relative).parent_path();
  fs::path resolved_parent = fs::weakly_canonical(parent, error);
  if (error)
    return false;
  auto top_part = resolved_top.begin();
  auto parent_part = resolved_parent.begin();
  // The parent must begin with all parts of the top folder. Whole names are compared, so "/repo2"
  // is not inside "/repo". For top "/repo" and path "a/b", a real folder "a" gives "/repo/a" and
  // passes; if "a" links to "/etc", the second part differs and the path is refused.
  for (; top_part != resolved_top.end(); ++top_part, ++parent_part) {
    if (top_part->empty())
      continue;
    if (parent_part == resolved_parent.end() || *top_part != *parent_part)
      return false;
  }
  return true;
}

// The paths go to git's standard input, separated by NUL, to match the `--pathspec-from-file=-`
// and `--pathspec-file-nul` arguments of both callers. A long list thus cannot exceed the command
// line's limit, and names with newlines stay whole.
static asio::awaitable<Result<void>> discard_run(fs::path folder, std::vector<std::string> arguments,
                                                 std::vector<std::string> paths) {
  asio::awaitable<Result<Captured>> running =
      git::exec(std::move(folder), std::move(arguments), git::nul_list(paths), local_seconds, output_cap,
                Caller::User);
  Result<Captured> ran = co_await std::move(running);
  if (!ran)
    co_return std::unexpected(std::move(ran).error());
  co_return Result<void>();
}

static asio::awaitable<Result<void>> discard_body(fs::path folder, std::vector<std::string> index_list,
                                                  std::vector<std::string> restore_list) {
  // Takes new paths out of the index and leaves their files on disk for `discard` to delete.
  // `--ignore-unmatch` lets a path that is no longer in the index pass without an error.
  if (!index_list.empty()) {
    asio::awaitable<Result<void>> removing = discard_run(
        folder,
        git::args({"rm", "-q", "--cached", "-f", "--ignore-unmatch", "--pathspec-from-file=-", "--pathspec-file-nul"}),
        std::move(index_list));
    Result<void> removed = co_await std::move(removing);
    if (!removed)
      co_return removed;
  }
  // Needs a commit to restore from. New files never enter this list, so discarding them before the
  // first commit does not ask for a HEAD that does not exist.
  if (!restore_list.empty()) {
    asio::awaitable<Result<void>> restoring = discard_run(
        folder,
        git::args({"restore", "-q", "--source=HEAD", "--staged", "--worktree", "--pathspec-from-file=-",
                   "--pathspec-file-nul"}),
        std::move(restore_list));
    Result<void> restored = co_await std::move(restoring);
    if (!restored)
      co_return restored;
  }
  co_return Result<void>();
}

// The first loop checks and sorts every change without touching anything; one refusal returns
// before git or the deletion has run.
Result<void> discard(const fs::path& folder, const std::vector<Change>& changes) {
  std::vector<std::string> index_list;
  std::vector<std::string> restore_list;
  std::vector<std::string> delete_list;
  for (const Change& change : changes) {
    // For messages only; the lists below keep the path's exact bytes.
    std::string shown = json::lossy_utf8(change.path);
    if (change.kind == ChangeKind::Conflicted)
      return failure(fmt::format("Resolve {} before discarding its changes.", shown));
    if (change.kind == ChangeKind::Untracked && !change.path.empty() && change.path.ends_with('/'))
      return failure(fmt::format("{} is a separate repository.", shown));
    // A caller's mistake must never delete or restore outside the repository.
    if (!undo_inside(folder, change.path))
      return failure(fmt::format("{} is outside the repository.", shown));
    // The old path is checked only for a rename because only a rename restores it. The source of a
    // copy is not touched.
    if (change.old_path && change.kind == ChangeKind::Renamed && !undo_inside(folder, *change.old_path))
      return failure(fmt::format("{} is outside the repository.", json::lossy_utf8(*change.old_path)));
    // A rename is undone from both ends: for "a.txt" to "b.txt", "b.txt" leaves the index and the
    // disk, and "a.txt" comes back from HEAD.
    switch (change.kind) {
      case ChangeKind::Modified:
      case ChangeKind::Deleted:
      case ChangeKind::TypeChanged:
        restore_list.push_back(change.path);
        break;
      case ChangeKind::Added:
      case ChangeKind::Copied:
        index_list.push_back(change.path);
        delete_list.push_back(change.path);
        break;
      case ChangeKind::Renamed:
        index_list.push_back(change.path);
        if (change.old_path)
          restore_list.push_back(*change.old_path);
        delete_list.push_back(change.path);
        break;
      case ChangeKind::Untracked:
        delete_list.push_back(change.path);
        break;
      case ChangeKind::Conflicted:
        break;
    }
  }
  // Untracked files are unknown to the index, so a list of only those skips git. When a git step
  // fails, the return here leaves the files of `delete_list` in place.
  if (!index_list.empty() || !restore_list.empty()) {
    Result<void> ran = git::run(discard_body(folder, std::move(index_list), std::move(restore_list)));
    if (!ran)
      return ran;
  }
  for (const std::string& path : delete_list) {
    std::error_code error;
    // A link is removed itself, never what it points to.
    fs::remove(folder / fs::path(path), error);
    // A file that is already gone counts as deleted. Any other error stops the loop, and files
    // handled before it stay deleted.
    if (error && error != std::errc::no_such_file_or_directory)
      return failure(fmt::format("{} could not be deleted: {}", json::lossy_utf8(path), error.message()));
  }
  return Result<void>();
}

}  // namespace engine::git
