// Reading the project folder's git branch in the background, so that the
// footer, the thread menu and the worktree card can name it without running
// git on the main thread.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/ai/ai.h"
#include "desktop/github/readings.h"
#include "engine/worktrees/worktree.h"
#include "fendrel/app/async_context.h"

namespace desktop::ai {

namespace {

// The branch of `folder`, or, when it is on none, how many repositories lie
// directly inside it. Blocking: runs on a worker.
BranchReading read_branch_now(const std::filesystem::path& folder) {
  BranchReading reading;
  reading.branch = engine::worktrees::branch(folder);
  if (!reading.branch)
    reading.repositories = static_cast<std::uint32_t>(engine::worktrees::repositories(folder).size());
  return reading;
}

fendrel::Task<BranchReading> branch_job(std::filesystem::path folder) { co_return read_branch_now(folder); }

fendrel::Task<void> read_branch(fendrel::WeakEntity<Ai> panel, fendrel::AsyncApp async, std::filesystem::path folder,
                                std::uint64_t number) {
  fendrel::Task<BranchReading> job =
      async.background_executor().spawn([folder = std::move(folder)]() { return branch_job(folder); });
  BranchReading reading = co_await std::move(job);
  // A panel closed meanwhile drops the reading without a word.
  static_cast<void>(async.update_entity(
      panel, [&](Ai& ai, Ai::Cx& cx) { ai.store_project_branch(number, std::move(reading), cx); }));
}

}  // namespace

void Ai::refresh_project_branch(std::filesystem::path folder, Cx& cx) {
  const std::uint64_t number = ++branch_readings;
  // Each reading runs to its end while the panel lives; the panel keeps
  // them rather than detaching them, so that none outlives it waiting on a
  // worker when the program quits.
  std::erase_if(branch_reads, [](const fendrel::Task<void>& read) { return read.is_ready(); });
  branch_reads.push_back(
      cx.spawn([folder = std::move(folder), number](fendrel::WeakEntity<Ai> weak, fendrel::AsyncApp async) mutable {
        return read_branch(std::move(weak), std::move(async), std::move(folder), number);
      }));
}

void Ai::store_project_branch(std::uint64_t number, BranchReading reading, Cx& cx) {
  // Readings overlap when a turn ends while another is still running; the
  // one started later knows better, whichever finishes last.
  if (number < branch_stored)
    return;
  branch_stored = number;
  const std::uint32_t repositories = reading.branch ? 0 : reading.repositories;
  // The refresh at every turn's end mostly reads what is known: a reading
  // that changes nothing neither redraws nor saves.
  if (project_branch_read && project_branch == reading.branch && project_branch_info == repositories)
    return;
  project_branch = std::move(reading.branch);
  project_branch_info = repositories;
  project_branch_read = true;
  cx.notify();
}

std::optional<std::pair<std::filesystem::path, std::string>> Ai::github_branch(const Thread& thread) const {
  // A worktree still being made has no branch to ask about yet; one made
  // without a base is a plain checkout of its own, with no pull request
  // to look for.
  if (thread.creating_worktree)
    return std::nullopt;
  if (thread.worktree) {
    if (thread.worktree->base.empty())
      return std::nullopt;
    return std::pair{thread.worktree->cwd, thread.worktree->branch};
  }
  if (!project_branch)
    return std::nullopt;
  return std::pair{project, *project_branch};
}

void Ai::read_pull_request(fendrel::Duration max_age, Cx& cx) {
  if (selected >= threads.size())
    return;
  if (std::optional<std::pair<std::filesystem::path, std::string>> branch = github_branch(threads[selected]))
    github::read(branch->first, branch->second, max_age, cx.app());
}

}  // namespace desktop::ai
