// The history tab: commits read a page at a time, the selected commit's
// files, and the diff of one of them.
#include "desktop/git/git.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "engine/git/commit.h"
#include "fendrel/app/async_context.h"

namespace desktop::git {

namespace {

using PageResult = base::Result<std::vector<Commit>>;
using FilesResult = base::Result<std::vector<Change>>;
using CommitDiffResult = base::Result<engine::git::Diff>;

// Like the two jobs below, this takes its arguments by value: the coroutine's frame then owns them
// and does not depend on the lambda that started it. The git call runs on the background executor.
fendrel::Task<PageResult> history_page_job(std::filesystem::path top, std::uint64_t skip) {
  co_return engine::git::history(top, skip);
}

fendrel::Task<FilesResult> history_files_job(std::filesystem::path top, Commit commit) {
  co_return engine::git::commit_changes(top, commit);
}

fendrel::Task<CommitDiffResult> history_diff_job(std::filesystem::path top, Commit commit, Change change) {
  co_return engine::git::commit_diff(top, commit, change);
}

// Waits for one page off the main thread, then applies it through the weak handle; if the entity
// is gone by then, the page is dropped. `head` is the head commit known when the reading was
// started.
fendrel::Task<void> history_page_task(fendrel::WeakEntity<Git> weak, fendrel::AsyncApp async,
                                      std::filesystem::path top, std::uint64_t skip, bool reset,
                                      std::optional<std::string> head, std::uint64_t started) {
  fendrel::Task<PageResult> job =
      async.background_executor().spawn([top = std::move(top), skip]() { return history_page_job(top, skip); });
  PageResult page = co_await std::move(job);
  static_cast<void>(async.update_entity(weak, [&](Git& git, Git::Cx& cx) {
    // A page from an earlier generation changes nothing, `loading` included. Code that raises
    // `generation` must therefore clear that flag itself, or `load_history` keeps returning early.
    if (git.generation != started)
      return;
    History& history = git.history;
    history.loading = false;
    // On failure the commits listed so far and `complete` stay as they were, so a later call can
    // ask for the same page again.
    if (!page) {
      history.error = std::move(page).error().message;
      cx.notify();
      return;
    }
    history.error.reset();
    // With 450 commits the pages hold 200, 200 and 50, and the third ends the list; with exactly
    // 400 it takes an empty third page. This holds only while `engine::git::history`, which is
    // given no size, reads pages of `k_history_page`.
    history.complete = page->size() < k_history_page;
    // The old list is replaced here and not when the reading starts, so it stays on show
    // meanwhile. Further pages leave `loaded_head` alone.
    if (reset) {
      history.commits = std::move(*page);
      history.loaded_head = std::move(head);
    } else {
      history.commits.insert(history.commits.end(), std::make_move_iterator(page->begin()),
                             std::make_move_iterator(page->end()));
    }
    // A reset can drop the selected commit from the list: one at index 250 is not among the first
    // 200, so the selection goes to the newest listed commit instead.
    const bool kept = history.selected && std::any_of(history.commits.begin(), history.commits.end(),
                                                      [&](const Commit& commit) { return commit.hash == *history.selected; });
    if (kept)
      git.select_commit(*history.selected, cx);
    else if (!history.commits.empty())
      git.select_commit(history.commits.front().hash, cx);
    else
      history.selected.reset();
    cx.notify();
  }));
}

fendrel::Task<void> history_files_task(fendrel::WeakEntity<Git> weak, fendrel::AsyncApp async,
                                       std::filesystem::path top, Commit commit, std::uint64_t started) {
  // Copied before `commit` is moved into the job, because the check after the wait still needs it.
  const std::string hash = commit.hash;
  fendrel::Task<FilesResult> job = async.background_executor().spawn(
      [top = std::move(top), commit = std::move(commit)]() { return history_files_job(top, commit); });
  FilesResult files = co_await std::move(job);
  static_cast<void>(async.update_entity(weak, [&](Git& git, Git::Cx& cx) {
    // The generation covers a change of repository, the hash a click on another commit while this
    // one was loading.
    if (git.generation != started || git.history.selected != hash)
      return;
    git.history.files = std::move(files);
    // The files must be stored first, since `select_commit_file` looks the path up in them. A
    // failed reading is stored too, and neither it nor an empty list selects a file.
    if (*git.history.files && !(*git.history.files)->empty())
      git.select_commit_file((*git.history.files)->front().path, cx);
    cx.notify();
  }));
}

fendrel::Task<void> history_diff_task(fendrel::WeakEntity<Git> weak, fendrel::AsyncApp async,
                                      std::filesystem::path top, Commit commit, Change change, std::uint64_t started) {
  const std::string hash = commit.hash;
  const std::string path = change.path;
  fendrel::Task<CommitDiffResult> job =
      async.background_executor().spawn([top = std::move(top), commit = std::move(commit), change = std::move(change)]() {
        return history_diff_job(top, commit, change);
      });
  CommitDiffResult diff = co_await std::move(job);
  static_cast<void>(async.update_entity(weak, [&](Git& git, Git::Cx& cx) {
    // If a.cpp and then b.cpp are clicked in quick succession, a late diff of a.cpp finds b.cpp in
    // `file` and is dropped.
    if (git.generation != started || git.history.selected != hash || git.history.file != path)
      return;
    git.history.shown = Shown::make(std::move(diff));
    cx.notify();
  }));
}

}  // namespace

// With `reset` the list is read again from the newest commit; without it the next page is
// appended. Nothing happens before a status is known.
void Git::load_history(bool reset, Cx& cx) {
  if (!status)
    return;
  if (!status->oid) {
    // A repository without commits has no history to read.
    history = History{};
    history.complete = true;
    cx.notify();
    return;
  }
  // One page at a time: two readings with the same `skip` would append the same commits twice. A
  // reset asked for meanwhile is turned away as well.
  if (history.loading)
    return;
  if (!reset && history.complete)
    return;
  const std::uint64_t skip = reset ? 0 : history.commits.size();
  history.loading = true;
  // `mark_work` runs in the capture list, so the work counts as running before this method
  // returns. The root is copied because `status` may be replaced while the task runs.
  cx.spawn([top = std::filesystem::path(status->root), skip, reset, head = status->oid, started = generation,
            mark = mark_work()](fendrel::WeakEntity<Git> weak, fendrel::AsyncApp async) mutable {
      return marked(std::move(mark),
                    history_page_task(std::move(weak), std::move(async), top, skip, reset, head, started));
    })
      .detach();
}

void Git::select_commit(std::string hash, Cx& cx) {
  // A failed file reading also fills `files`, so selecting that commit again does not retry it.
  // While the files are still absent, the reading is started again.
  if (history.selected == hash && history.files)
    return;
  const auto found = std::find_if(history.commits.begin(), history.commits.end(),
                                  [&](const Commit& commit) { return commit.hash == hash; });
  if (found == history.commits.end() || !status)
    return;
  // Copied because a page landing later can replace or reallocate `history.commits` while the task
  // still needs the commit.
  Commit commit = *found;
  history.selected = std::move(hash);
  // Cleared at once so that the previous commit's files and diff do not appear under the new
  // selection; absent `files` stand for loading.
  history.files.reset();
  history.file.reset();
  history.shown.reset();
  commit_scroll = fendrel::UniformListScrollHandle();
  cx.spawn([top = std::filesystem::path(status->root), commit = std::move(commit), started = generation,
            mark = mark_work()](fendrel::WeakEntity<Git> weak, fendrel::AsyncApp async) mutable {
      return marked(std::move(mark), history_files_task(std::move(weak), std::move(async), top, commit, started));
    })
      .detach();
  cx.notify();
}

// Needs a selected commit whose files were read successfully; a path that is not among them leaves
// the selection unchanged.
void Git::select_commit_file(std::string path, Cx& cx) {
  if (!history.selected || !status || !history.files || !*history.files)
    return;
  const auto commit = std::find_if(history.commits.begin(), history.commits.end(),
                                   [&](const Commit& c) { return c.hash == *history.selected; });
  if (commit == history.commits.end())
    return;
  const std::vector<Change>& files = **history.files;
  const auto change = std::find_if(files.begin(), files.end(), [&](const Change& c) { return c.path == path; });
  if (change == files.end())
    return;
  history.file = std::move(path);
  history.shown = Shown{Shown::Loading{}};
  // A fresh handle drops the previous diff's scroll position, which `load_history` and the commit
  // list do not share.
  diff_scroll = fendrel::UniformListScrollHandle();
  cx.spawn([top = std::filesystem::path(status->root), commit = *commit, change = *change, started = generation,
            mark = mark_work()](fendrel::WeakEntity<Git> weak, fendrel::AsyncApp async) mutable {
      return marked(std::move(mark),
                    history_diff_task(std::move(weak), std::move(async), top, commit, change, started));
    })
      .detach();
  cx.notify();
}

}  // namespace desktop::git
