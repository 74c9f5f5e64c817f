// Creating a thread's worktree: the project's repository (or the several
// repositories of a project folder), a fresh random thread folder beside it,
// and `git worktree add` on a new branch with an empty hooks folder, so none
// of the repository's hooks runs during the checkout.
#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <span>
#include <system_error>

#include <fmt/format.h>

#include "base/bounded_file.h"
#include "base/json/writer.h"
#include "base/system.h"
#include "engine/git/run.h"
#include "engine/git/status.h"
#include "engine/worktrees/run.h"
#include "engine/worktrees/worktree.h"

namespace engine::worktrees {

namespace asio = boost::asio;
namespace fs = std::filesystem;

// How often a random folder name is tried before the clash is reported.
static constexpr int create_attempts = 64;

// Draws six characters from the 62 in `letters` by rejection: a byte of 248 or more is thrown
// away, the rest are reduced modulo 62. A byte of 130, for instance, gives 130 % 62 = 6, the
// letter "G".
static std::string create_random_suffix() {
  static constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix;
  // One draw of 16 bytes is normally enough; another follows only when fewer than six of them were
  // below 248.
  while (suffix.size() < 6) {
    std::array<std::byte, 16> bytes{};
    if (!system::getrandom(bytes))
      panic("the system's random numbers are unavailable");
    for (std::byte b : bytes) {
      // 248 is the largest multiple of 62 below 256: no letter is likelier.
      auto value = std::to_integer<unsigned>(b);
      if (value < 248 && suffix.size() < 6)
        suffix.push_back(letters[value % letters.size()]);
    }
  }
  return suffix;
}

// Makes a new folder "<prefix>-XXXXXX" inside `parent`, never reusing one
// that exists.
static Result<fs::path> create_exclusive(const fs::path& parent, std::string_view prefix) {
  fs::path attempted;
  for (int attempt = 0; attempt < create_attempts; ++attempt) {
    attempted = parent / fmt::format("{}-{}", prefix, create_random_suffix());
    // mkdir tests for the name and takes it in one step, so two threads that draw the same suffix
    // cannot both get the folder. A separate existence check would leave a gap between the two.
    if (::mkdir(attempted.c_str(), 0777) == 0)
      return attempted;
    // Only a clash is worth a new suffix. Another error, such as a missing permission or parent,
    // would meet the next name too.
    if (errno != EEXIST)
      break;
  }
  // Reached after an error other than a clash or after 64 clashes; the message names the last path
  // tried.
  return base::failure(fmt::format("{} at path \"{}\"", std::strerror(errno), json::lossy_utf8(attempted.native())));
}

// A name that stays one folder name: not empty, no "/" and no NUL, not "."
// or "..". The thread folder must land inside the base folder.
static bool create_usable_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// For `top` "/work/app" and `name` "fix", the base is "/work/.tavrolith-worktrees/app", the folder
// something like "fix-aB3dE9" in it, and the branch "tavrolith/fix-aB3dE9". The folder exists on
// disk once this succeeds, so callers settle everything that can be refused beforehand.
Result<ThreadFolder> thread_folder(const fs::path& top, std::string_view name) {
  fs::path parent = top.parent_path();
  fs::path last = top.filename();
  // "/" has no last component and is its own parent, a path with a trailing slash has an empty
  // last component, and a bare "app" has an empty parent.
  if (last.empty() || parent.empty() || parent == top)
    return base::failure("A worktree needs a folder above the project.");
  if (!create_usable_name(name))
    return base::failure(fmt::format("\"{}\" cannot name a worktree folder.", json::lossy_utf8(name)));
  fs::path base_folder = parent / ".tavrolith-worktrees" / last;
  std::error_code error;
  // An existing base folder is no error: the threads of one project share it.
  fs::create_directories(base_folder, error);
  if (error)
    return base::failure(error.message());
  // canonical needs a path that exists, so it can only follow the creation above.
  fs::path resolved = fs::canonical(base_folder, error);
  if (error)
    return base::failure(error.message());
  Result<fs::path> folder = create_exclusive(resolved, name);
  if (!folder)
    return std::unexpected(std::move(folder).error());
  // Built before the return statement moves the folder path away. The random suffix thus makes the
  // branch name fresh along with the folder name.
  std::string branch = "tavrolith/" + json::lossy_utf8(folder->filename().native());
  return ThreadFolder{.base = std::move(resolved), .folder = std::move(*folder), .branch = std::move(branch)};
}

// The parameters are taken by value because the coroutine's body runs later than the call, when a
// caller's temporaries may be gone.
asio::awaitable<Result<void>> add(fs::path repository, fs::path hooks_parent, std::string branch,
                                         fs::path folder, std::string commit, std::uint64_t seconds) {
  Result<fs::path> hooks = create_exclusive(hooks_parent, "hooks");
  if (!hooks)
    co_return std::unexpected(std::move(hooks).error());
  // `-c` must stand before the subcommand to count as git's own option. git accepts `folder` when
  // it is missing or an empty directory, so both callers work: one passes the new thread folder
  // itself, the other a path inside it that does not exist yet.
  asio::awaitable<Result<std::string>> adding = worktrees::git(
      std::move(repository),
      {"-c", "core.hooksPath=" + hooks->string(), "worktree", "add", "-b", std::move(branch), folder.string(),
       std::move(commit)},
      seconds, git::Caller::User);
  Result<std::string> added = co_await std::move(adding);
  // The hooks folder goes before the result is looked at, so a failed add removes it too. An error
  // in removing it is dropped, as a leftover empty folder should not turn a finished checkout into
  // a failure.
  std::error_code ignored;
  fs::remove_all(*hooks, ignored);
  if (!added)
    co_return std::unexpected(std::move(added).error());
  co_return Result<void>();
}

// Nothing here deletes the thread folder after a failed add, and it may already hold finished
// worktrees of other repositories, so the message says where it is.
static std::string create_retained(std::string_view message, const fs::path& folder) {
  return fmt::format("{}\nWorktree location retained: {}", message, json::lossy_utf8(folder.native()));
}

// Copies one small regular file byte for byte under its own name; a file
// that changed into something else meanwhile is passed over.
static void create_copy_file(const fs::path& from, const fs::path& to, fs::perms mode) {
  // The limit is passed again because the file can grow after the caller's size check.
  Result<std::string> bytes = base::read_whole_file(from, copied_file_limit);
  if (!bytes)
    return;
  // O_EXCL refuses a name already present in the thread folder, so a copy never overwrites what is
  // there.
  Result<system::Fd> out = system::open(to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                        static_cast<mode_t>(mode & fs::perms::all));
  if (!out)
    return;
  (void)system::write_all(out->get(), *bytes);
}

// The project folder's small top-level files, for the agent's context: only
// regular files (links not followed) up to 1 MiB whose names do not start
// with ".". Names and contents are kept as their bytes.
static void create_copy_top_files(const fs::path& project, const fs::path& folder) {
  std::error_code error;
  // The copies are a best effort: a project folder that cannot be listed, or a file that cannot be
  // read, does not fail the worktree.
  fs::directory_iterator entries(project, error);
  if (error)
    return;
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (error)
      return;
    const fs::path& path = entries->path();
    std::string name = path.filename().native();
    if (name.empty() || name.front() == '.')
      continue;
    std::error_code status_error;
    // symlink_status describes the link itself, so a link to a regular file is skipped; fs::status
    // would report its target and let it through.
    fs::file_status status = fs::symlink_status(path, status_error);
    if (status_error || !fs::is_regular_file(status))
      continue;
    std::uintmax_t size = fs::file_size(path, status_error);
    // A file of exactly 1048576 bytes is still copied, one of 1048577 is not.
    if (status_error || size > copied_file_limit)
      continue;
    create_copy_file(path, folder / path.filename(), status.permissions());
  }
}

asio::awaitable<Result<Worktree>> create_several(std::vector<fs::path> repositories, fs::path project,
                                                        std::string name, Limits limits) {
  // The count is of repositories found, before those without a commit are dropped: nine are
  // refused even if only five could be used.
  if (repositories.size() > most_repositories)
    co_return base::failure(fmt::format("A worktree thread takes up to {} repositories. This folder has {}.",
                                        most_repositories, repositories.size()));
  std::vector<std::pair<fs::path, std::string>> kept;
  std::string last_failure;
  for (fs::path& repository : repositories) {
    // A repository whose HEAD cannot be read is left out instead of failing the whole thread; only
    // the last such reason is kept for the message below.
    asio::awaitable<Result<std::string>> reading = worktrees::head(repository, limits.read_seconds);
    Result<std::string> commit = co_await std::move(reading);
    if (commit)
      kept.emplace_back(std::move(repository), std::move(*commit));
    else
      last_failure = std::move(commit).error().message;
  }
  if (kept.empty())
    co_return base::failure(
        "Commit in one of this folder's repositories before creating a worktree. " + last_failure);
  // Made only once some repository has a commit, so a refusal above leaves no empty folder behind.
  Result<ThreadFolder> made = worktrees::thread_folder(project, name);
  if (!made)
    co_return std::unexpected(std::move(made).error());
  // Each repository gets a branch of the same name, which cannot clash since branches belong to
  // their repository. The first failure ends the loop, and worktrees already added stay.
  for (auto& [repository, commit] : kept) {
    fs::path into = made->folder / repository.filename();
    asio::awaitable<Result<void>> adding =
        worktrees::add(repository, made->base, made->branch, std::move(into), commit, limits.add_seconds);
    Result<void> added = co_await std::move(adding);
    if (!added)
      co_return base::failure(create_retained(added.error().message, made->folder));
  }
  create_copy_top_files(project, made->folder);
  co_return Worktree{.path = made->folder,
                     .cwd = made->folder,
                     .repository = std::move(project),
                     .branch = std::move(made->branch),
                     .base = {}};
}

// `inner` without `outer` in front, by whole components; none when `inner`
// does not lie under `outer`.
static std::optional<fs::path> create_relative(const fs::path& inner, const fs::path& outer) {
  // Inner "/work/app/src/ui" and outer "/work/app" give "src/ui"; equal paths give an empty path,
  // which is not the same as none. "/work/application" is not under "/work/app", though a
  // comparison of text prefixes would say so.
  auto at = inner.begin();
  for (auto part = outer.begin(); part != outer.end(); ++part, ++at) {
    // A trailing slash on `outer` shows up as an empty last component, which has no counterpart to
    // match in `inner`.
    if (part->empty() && std::next(part) == outer.end())
      break;
    if (at == inner.end() || *at != *part)
      return std::nullopt;
  }
  fs::path rest;
  for (; at != inner.end(); ++at) {
    if (!at->empty())
      rest /= *at;
  }
  return rest;
}

asio::awaitable<Result<Worktree>> create_async(fs::path project, std::string name, Limits limits) {
  std::error_code error;
  // Links are resolved here and in git's answer further down, since the comparison by components
  // only works on paths in the same form.
  fs::path resolved = fs::canonical(project, error);
  if (error)
    co_return base::failure("Project folder is unavailable: " + error.message());

  asio::awaitable<Result<std::string>> finding = worktrees::toplevel(resolved, limits.read_seconds);
  Result<std::string> top = co_await std::move(finding);
  if (!top) {
    std::string message = std::move(top).error().message;
    std::vector<fs::path> repositories;
    // Not every failure means that the folder lies outside a work tree. Only when it does are
    // repositories looked for inside; otherwise git's own message is reported.
    if (git::outside(resolved, message))
      repositories = git::repositories(resolved);
    if (repositories.empty())
      co_return base::failure("An isolated worktree needs a Git repository with a commit. " + message);
    asio::awaitable<Result<Worktree>> several =
        worktrees::create_several(std::move(repositories), std::move(resolved), std::move(name), limits);
    co_return co_await std::move(several);
  }

  fs::path top_folder = fs::canonical(fs::path(*top), error);
  if (error)
    co_return base::failure(error.message());
  std::optional<fs::path> relative = create_relative(resolved, top_folder);
  if (!relative)
    co_return base::failure("The project is outside its Git repository.");
  // Read before the thread folder is made, so a repository without a commit leaves nothing on
  // disk.
  asio::awaitable<Result<std::string>> reading = worktrees::head(resolved, limits.read_seconds);
  Result<std::string> commit = co_await std::move(reading);
  if (!commit)
    co_return base::failure("Commit the project before creating a worktree. " + commit.error().message);
  Result<ThreadFolder> made = worktrees::thread_folder(top_folder, name);
  if (!made)
    co_return std::unexpected(std::move(made).error());
  // The add gets the commit id read above, not "HEAD", so the branch starts at the recorded `base`
  // even if HEAD moves in between.
  asio::awaitable<Result<void>> adding =
      worktrees::add(top_folder, made->base, made->branch, made->folder, *commit, limits.add_seconds);
  Result<void> added = co_await std::move(adding);
  if (!added)
    co_return base::failure(create_retained(added.error().message, made->folder));
  // Joining an empty path would add a trailing slash to the folder, hence the separate case.
  fs::path cwd = relative->empty() ? made->folder : made->folder / *relative;
  // The checkout holds only what the commit holds, so a subfolder never committed is missing from
  // it.
  if (!fs::is_directory(cwd, error) || error)
    co_return base::failure(
        fmt::format("This project subfolder is absent from the committed version. The checkout was kept at {}.",
                    json::lossy_utf8(made->folder.native())));
  co_return Worktree{.path = made->folder,
                     .cwd = std::move(cwd),
                     .repository = std::move(top_folder),
                     .branch = std::move(made->branch),
                     .base = std::move(*commit)};
}

Result<Worktree> create(const fs::path& project, std::string_view name, const Limits& limits) {
  return git::run(worktrees::create_async(project, std::string(name), limits));
}

}  // namespace engine::worktrees
