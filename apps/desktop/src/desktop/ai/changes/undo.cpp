// Undoing one file of a turn's changes: the panel's checks, the Files
// page's reservation, the engine library's undo on a worker and the
// bookkeeping once it is done.
#include <algorithm>
#include <string>
#include <utility>

#include "desktop/ai/ai.h"
#include "desktop/ai/changes/changes.h"
#include "desktop/files/files.h"
#include "engine/changes/undo.h"
#include "fendrel/app/async_context.h"
#include "fendrel/window/window.h"

namespace desktop::ai {

namespace {

using engine::changes::FileChange;

// The search runs on the const view, and mut() is called only after a hit, so a turn that isn't
// listed leaves the list untouched. The position is carried over as an index, because the iterator
// belongs to the const view and not to what mut() returns. The result is null when no entry has
// the turn, and it points into the thread's list, so use it before that list changes.
changes::ChangeEntry* entry_of(Thread& thread, std::uint64_t turn) {
  const auto& list = *thread.changes;
  const auto found =
      std::find_if(list.begin(), list.end(), [&](const changes::ChangeEntry& entry) { return entry.turn == turn; });
  if (found == list.end())
    return nullptr;
  return &thread.changes.mut()[static_cast<std::size_t>(found - list.begin())];
}

// Both arguments are taken by value so that they live in the coroutine's own frame. As references
// they would point into the lambda that started the job.
fendrel::Task<base::Result<void>> undo_job(std::filesystem::path folder, FileChange change) {
  co_return engine::changes::undo(folder, change);
}

fendrel::Task<void> undo_file_task(fendrel::WeakEntity<Ai> weak, fendrel::AsyncWindowContext async,
                             fendrel::WeakEntity<files::Files> page, std::filesystem::path folder, FileChange change,
                             changes::ChangeFileKey key) {
  // Copied before change is moved into the job, since the reload after the wait still needs the
  // path.
  const std::filesystem::path path = change.path;
  fendrel::Task<base::Result<void>> job = async.app().background_executor().spawn(
      [folder = std::move(folder), change = std::move(change)]() mutable {
        return undo_job(std::move(folder), std::move(change));
      });
  base::Result<void> undone = co_await std::move(job);
  // A window, page or panel gone meanwhile skips its step without a word.
  static_cast<void>(async.update([&](fendrel::AnyView&, fendrel::Window& window, fendrel::App& app) {
    if (std::optional<fendrel::Entity<files::Files>> live = page.upgrade())
      live->update(app, [&](files::Files& files, fendrel::Context<files::Files>& fcx) {
        // Cleared after a failed undo as well, otherwise the page would go on holding the path.
        // Only the reload depends on success.
        files.ai_undo_path.reset();
        if (undone)
          files.reload_changed({path}, window, fcx);
        fcx.notify();
      });
  }));
  // A separate step from the page's, so a closed Files page doesn't keep the panel from leaving
  // its running state.
  static_cast<void>(async.update([&](fendrel::AnyView&, fendrel::Window&, fendrel::App& app) {
    std::optional<fendrel::Entity<Ai>> panel = weak.upgrade();
    if (!panel)
      return;
    panel->update(app, [&](Ai& ai, Ai::Cx& cx) { ai.finish_undo(key, undone, cx); });
  }));
}

}  // namespace

// Searches by id, not by the selected index, because the undone turn may belong to a thread that
// isn't on screen. An unknown id does nothing.
void Ai::invalidate_change(std::vector<Thread>& list, std::uint64_t thread, std::uint64_t turn) {
  const auto found = std::find_if(list.begin(), list.end(), [&](const Thread& t) { return t.id == thread; });
  if (found != list.end())
    found->timeline.invalidate(timeline::Row{timeline::Row::Changes{turn}});
}

// Runs only for the key already held in pending_undo, and one at a time through undoing, which
// finish_undo lowers. A refusal by the Files page returns before undoing is raised and leaves
// pending_undo set, so the same key can be tried again.
void Ai::undo_change(changes::ChangeFileKey key, fendrel::Window& window, Cx& cx) {
  // 1. Every check that fails is silent.
  if (!pending_undo || *pending_undo != key || undoing || threads.empty())
    return;
  // A busy turn in any thread blocks the undo, not just one in the thread that owns the change.
  if (std::any_of(threads.begin(), threads.end(), [](const Thread& t) { return t.busy; }))
    return;
  const std::optional<std::size_t> index = thread_index(key.thread);
  if (!index || threads[*index].archived)
    return;
  Thread& thread = threads[*index];
  const auto& list = *thread.changes;
  const auto entry =
      std::find_if(list.begin(), list.end(), [&](const changes::ChangeEntry& e) { return e.turn == key.turn; });
  // key.file is an index: with three files, 2 is the last one accepted and 3 is refused.
  if (entry == list.end() || key.file >= entry->changes.files.size())
    return;
  const FileChange& file = entry->changes.files[key.file];
  if (!file.undoable || file.undone)
    return;

  // 2. The worker gets its own copies.
  FileChange change = file;
  // The same folder picks the Files page below and is handed to the engine, so both work on one
  // tree.
  std::filesystem::path folder = thread.worktree ? thread.worktree->cwd : project;

  // 3. and 4. The Files page of that folder reserves the file.
  std::optional<fendrel::Entity<files::Files>> page;
  // A page that was registered but has since gone fails to upgrade and is treated like one that
  // was never there.
  if (const auto found = file_pages.find(folder); found != file_pages.end())
    page = found->second.upgrade();
  if (!page) {
    undo_message = std::string(changes::k_editor_unavailable);
    invalidate_change(threads, key.thread, key.turn);
    cx.notify();
    return;
  }
  base::Result<void> reserved = page->update(cx.app(), [&](files::Files& files, fendrel::Context<files::Files>& fcx) {
    return files.begin_ai_undo(change.path, fcx);
  });
  if (!reserved) {
    undo_message = reserved.error().message;
    invalidate_change(threads, key.thread, key.turn);
    cx.notify();
    return;
  }

  // 5. The running state shows at once.
  undoing = true;
  undo_message.reset();
  focus_thread(window, cx);
  // The page is captured weakly, so a running undo doesn't keep it alive. folder and change are
  // moved out here and must not be read afterwards.
  undo_task = cx.spawn_in(window, [page = page->downgrade(), folder = std::move(folder), change = std::move(change),
                                   key](fendrel::WeakEntity<Ai> weak, fendrel::AsyncWindowContext async) mutable {
    return undo_file_task(std::move(weak), std::move(async), std::move(page), std::move(folder), std::move(change), key);
  });
  invalidate_change(threads, key.thread, key.turn);
  cx.notify();
}

// Thread and entry are looked up again from the key, since both lists may have changed while the
// worker ran. If either is gone, the mark is skipped and the rest still runs.
void Ai::finish_undo(changes::ChangeFileKey key, const base::Result<void>& undone, Cx& cx) {
  undoing = false;
  if (undone) {
    if (const std::optional<std::size_t> index = thread_index(key.thread))
      if (changes::ChangeEntry* entry = entry_of(threads[*index], key.turn); entry && key.file < entry->changes.files.size())
        entry->changes.files[key.file].undone = true;
    pending_undo.reset();
    undo_message.reset();
  } else {
    // Setting the key again lets undo_change accept a retry, as it compares against pending_undo.
    pending_undo = key;
    undo_message = undone.error().message;
  }
  // Comes after the undone mark, so that the mark is already in place when the save starts.
  save_now(cx);
  invalidate_change(threads, key.thread, key.turn);
  cx.notify();
}

}  // namespace desktop::ai
