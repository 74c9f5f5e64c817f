// Loading a project's saved conversations: the background read of the
// snapshot and the active thread's newest page in one transaction, applying
// the result in the panel, and rebuilding each saved thread with the repairs
// a restart calls for.
#include "desktop/ai/storage/persistence.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "desktop/ai/ai.h"
#include "desktop/ai/events.h"
#include "desktop/ai/storage/database.h"
#include "desktop/ai/storage/validate.h"
#include "fendrel/app/async_context.h"
#include "fendrel/window/window.h"

namespace desktop::ai {

namespace storage {

namespace {

namespace protocol = engine::protocol;

base::Result<LoadResult> load_in(sqlite::Connection& connection, std::string_view project) {
  std::optional<std::pair<std::int64_t, std::string>> row;
  {
    auto select = TRY(connection.prepare("SELECT revision, snapshot FROM conversations WHERE project=?1"));
    TRY(select.bind(1, project));
    const bool found = TRY(select.step());
    if (found)
      row.emplace(select.column_int64(0), std::string(select.column_text(1)));
  }
  if (!row)
    return LoadResult{};
  Snapshot snapshot = TRY(database::decode<Snapshot>(row->second));
  TRY(validate(snapshot, row->first));
  // `validate` has made sure that the active thread is there.
  const auto active = std::find_if(snapshot.threads.begin(), snapshot.threads.end(),
                                   [&](const SavedThread& thread) { return thread.id == snapshot.active; });
  database::HistoryPage page =
      TRY(database::read_page(connection, project, active->id, active->history_start, true, false));
  active->history_start = page.start;
  active->messages = Shared<SavedMessage>(std::move(page.messages));
  active->activities = Shared<ActivityEntry>(std::move(page.activities));
  active->changes = Shared<changes::ChangeEntry>(std::move(page.changes));
  TRY(validate(snapshot, row->first));
  return LoadResult{row->first, std::move(snapshot), std::nullopt};
}

}  // namespace

base::Result<LoadResult> read_saved(const std::filesystem::path& path, std::string_view project_path) {
  std::optional<std::string> read_only;
  auto connection = TRY(database::reading(path, &read_only));
  base::Result<LoadResult> result = [&]() -> base::Result<LoadResult> {
    // Dropping the transaction unfinished rolls it back, its own error
    // ignored: a failed read leaves the file exactly as it was.
    auto transaction = TRY(sqlite::Transaction::begin(connection, sqlite::Transaction::Mode::Deferred));
    LoadResult loaded = TRY(load_in(connection, database::project_key(project_path)));
    TRY(transaction.commit());
    return loaded;
  }();
  if (result && read_only)
    result->read_only = std::move(read_only);
  else if (result)
    database::ensure_guest(connection);
  return result;
}

}  // namespace storage

namespace {

namespace protocol = engine::protocol;

constexpr std::string_view k_interrupted_status = "Interrupted when this project closed. Send a follow-up to continue.";
constexpr std::string_view k_session_lost =
    "This turn ended before a native session was saved. Start a new thread to continue.";

fendrel::Task<base::Result<storage::LoadResult>> load_job(std::filesystem::path path, std::string project) {
  co_return storage::read_saved(path, project);
}

fendrel::Task<void> run_load(fendrel::WeakEntity<Ai> panel, fendrel::AsyncWindowContext async,
                             std::filesystem::path path, std::string project) {
  fendrel::Task<base::Result<storage::LoadResult>> read = async.app().background_executor().spawn(
      [path = std::move(path), project = std::move(project)]() { return load_job(path, project); });
  base::Result<storage::LoadResult> result = co_await std::move(read);
  // A panel or window gone meanwhile drops the result without a word.
  static_cast<void>(async.app().update_in(panel, [&](Ai& ai, fendrel::Window& window, Ai::Cx& cx) {
    ai.apply_loaded(std::move(result), window, cx);
  }));
}

bool running_or_waiting(const ActivityEntry& entry) {
  return entry.item.state == protocol::ActivityState::Running || entry.item.state == protocol::ActivityState::Waiting;
}

// Whether the agent's own session cannot carry the restored history on: it
// holds something, no session or fork point was saved, and no hand-off
// explains that (or the history went on after the last one).
bool history_lost(const storage::SavedThread& saved, const Thread& thread) {
  const std::vector<Message>& messages = *thread.messages;
  if (saved.history_start + messages.size() == 0 || saved.session_id || saved.fork_at)
    return false;
  if (saved.handoffs.empty())
    return true;
  const handoff::Handoff& last = saved.handoffs.back();
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (saved.history_start + i >= last.position && messages[i].role != Role::User)
      return true;
  }
  return std::any_of(thread.activities->begin(), thread.activities->end(),
                     [&](const ActivityEntry& entry) { return entry.turn > last.turn; });
}

}  // namespace

void Ai::load_saved(std::filesystem::path database, std::filesystem::path project_folder, fendrel::Window& window,
                    Cx& cx) {
  if (!persistence)
    return;
  persistence->load_task =
      cx.spawn_in(window, [database = std::move(database), key = project_folder.native()](
                              fendrel::WeakEntity<Ai> weak, fendrel::AsyncWindowContext async) mutable {
        return run_load(std::move(weak), std::move(async), std::move(database), std::move(key));
      });
}

void Ai::apply_loaded(base::Result<storage::LoadResult> result, fendrel::Window& window, Cx& cx) {
  if (!persistence)
    return;
  storage::Persistence& store = *persistence;
  store.loading = false;
  if (!result) {
    store.failed = true;
    store.error = std::move(result).error().message;
  } else {
    storage::LoadResult& loaded = *result;
    if (loaded.snapshot && !loaded.snapshot->imports_settled) {
      loaded.snapshot->imports_settled = true;
      for (storage::SavedThread& thread : loaded.snapshot->threads)
        if (thread.turn == 0 && thread.imported && thread.group == "Imported")
          thread.settled = true;
    }
    store.revision = loaded.revision;
    store.saved = loaded.snapshot;
    store.error = std::move(loaded.read_only);
    store.failed = false;
    if (loaded.snapshot) {
      const storage::Snapshot& snapshot = *loaded.snapshot;
      bool focused = false;
      if (selected < threads.size()) {
        const fendrel::FocusHandle& focus = threads[selected].composer.read(cx.app()).focus_handle();
        focused = window.focused() == focus.id();
      }
      next_id = snapshot.next_id;
      std::vector<std::uint64_t> busy;
      for (const storage::SavedThread& saved : snapshot.threads)
        if (saved.busy)
          busy.push_back(saved.id);
      std::vector<Thread> rebuilt;
      rebuilt.reserve(snapshot.threads.size());
      for (const storage::SavedThread& saved : snapshot.threads)
        rebuilt.push_back(restore_thread(saved, window, cx));
      threads = std::move(rebuilt);
      selected = thread_index(snapshot.active).value_or(0);
      thread_view = snapshot.view;
      model_names = snapshot.models;
      stash = snapshot.stash;
      // What the replaced threads were showing no longer names anything.
      prune_selection();
      arm_snooze_wake(cx);
      if (focused)
        focus_thread(window, cx);
      thread_view.archived = threads[selected].archived;
      offer_continue(busy, window, cx);
    }
  }
  if (!store.failed && !store.saved)
    store.saved = snapshot(cx.app());
  // Typed while the conversations loaded: the composer now drawn takes it
  // after the draft it came back with, and the caret goes on from there.
  // What an Enter would have sent goes out now, each in turn; when they
  // could not be read, nothing is sent and the composer keeps it all.
  std::vector<std::string> sent = std::exchange(sent_while_loading, {});
  if (!typed_while_loading.empty() || !sent.empty()) {
    if (selected < threads.size() && threads[selected].archived)
      new_thread(window, cx);
    const auto type = [&](std::string text) {
      if (selected < threads.size())
        threads[selected].composer.update(cx.app(), [&](Composer& composer, fendrel::Context<Composer>& icx) {
          composer.move_to_end(window, icx);
          composer.insert(text, window, icx);
        });
    };
    for (std::string& text : sent) {
      if (store.failed) {
        type(std::move(text) + "\n");
        continue;
      }
      type(std::move(text));
      send(window, cx);
    }
    if (!typed_while_loading.empty())
      type(std::exchange(typed_while_loading, {}));
  }
  if (!store.loading && !store.failed) {
    std::optional<fendrel::FocusHandle> had;
    if (const std::optional<fendrel::FocusId> focused = window.focused())
      had = fendrel::FocusHandle::for_id(*focused, cx.app().focus_handles());
    std::vector<files::AttachSelection> waiting = std::exchange(queued_contexts, {});
    for (files::AttachSelection& selection : waiting)
      attach_context(std::move(selection), window, cx);
    if (had && window.focused() != had->id())
      window.focus(*had);
    import_next(cx);
    run_hints(window, cx);
  } else if (store.failed) {
    // Chats chosen for import while the conversations loaded fail with the
    // reason and their Retry, rather than wait for a load that is over.
    import_next(cx);
  }
  cx.notify();
}

void Ai::attach_context(files::AttachSelection selection, fendrel::Window& window, Cx& cx) {
  // The threads the context would go to are not there yet (or did not
  // load): it waits and is applied once they are.
  if (persistence && (persistence->loading || persistence->failed)) {
    queued_contexts.push_back(std::move(selection));
    cx.notify();
    return;
  }
  if (selected < threads.size() && threads[selected].archived)
    new_thread(window, cx);
  add_context(selection, window, cx);
}

Thread Ai::restore_thread(const storage::SavedThread& saved, fendrel::Window& window, Cx& cx) {
  Thread thread = Ai::thread(saved.id, fendrel::SharedString(saved.title), {}, window, cx);

  std::vector<Message> messages;
  messages.reserve(saved.messages->size());
  for (const storage::SavedMessage& message : *saved.messages)
    messages.push_back(storage::live_message(message));
  thread.messages = storage::Tracked<std::vector<Message>, storage::SavedMessage>(std::move(messages), saved.messages);

  if (std::any_of(saved.activities->begin(), saved.activities->end(), running_or_waiting)) {
    std::vector<ActivityEntry> entries = *saved.activities;
    for (ActivityEntry& entry : entries)
      if (running_or_waiting(entry))
        entry.item.state = protocol::ActivityState::Interrupted;
    thread.activities = storage::Tracked<std::vector<ActivityEntry>>(std::move(entries));
  } else {
    thread.activities = storage::Tracked<std::vector<ActivityEntry>>(*saved.activities, saved.activities);
  }
  thread.changes = storage::Tracked<std::vector<changes::ChangeEntry>>(*saved.changes, saved.changes);

  thread.usage = saved.usage;
  if (thread.usage.compaction && thread.usage.compaction->state == "Compacting")
    thread.usage.compaction->state = "Completion not reported";

  thread.composer.update(cx.app(), [&](Composer& composer, fendrel::Context<Composer>& icx) {
    composer.set_value(std::string_view(saved.draft), window, icx);
  });

  thread.worktree = saved.worktree;
  if (saved.worktree)
    cx.emit(workspace::WorkspaceReady{saved.worktree->cwd});

  thread.parent = saved.parent;
  thread.named = saved.named;
  thread.pinned = saved.pinned;
  thread.pin_rank = saved.pin_rank;
  thread.archived = saved.archived;
  thread.created = saved.created;
  thread.activity = saved.activity;
  if (saved.group)
    thread.group = fendrel::SharedString(*saved.group);
  thread.settled = saved.settled;
  thread.snoozed_until = saved.snoozed_until;
  thread.history_start = saved.history_start;
  thread.turn_tokens = saved.turn_tokens;
  thread.turn_models = saved.turn_models;
  thread.tasks = saved.tasks;
  thread.attachments = saved.attachments;
  thread.provider = saved.provider;
  thread.options = saved.options;
  thread.action = saved.action;
  thread.queue = saved.queue;
  thread.next_queued = saved.next_queued;
  thread.queue_edit = saved.queue_edit;
  thread.prompt_edit = saved.prompt_edit;
  // An edit saved for a prompt that is no longer the newest (a damaged or
  // older save) is closed; the composer keeps what was typed.
  if (thread.prompt_edit && !thread.messages->empty() &&
      Thread::last_prompt_turn(*thread.messages) != thread.prompt_edit->turn)
    thread.prompt_edit.reset();
  thread.last_submission = saved.last_submission;
  thread.session_id = saved.session_id;
  thread.fork_at = saved.fork_at;
  thread.replaced = saved.replaced;
  thread.imported = saved.imported;
  thread.handoffs = saved.handoffs;
  thread.issue = saved.issue;
  thread.model = saved.model;
  thread.turn = saved.turn;

  // A turn that ran when the project closed does not run now.
  thread.busy = false;
  thread.unseen = saved.unseen || saved.busy;
  if (saved.busy) {
    thread.last_outcome = protocol::TurnStatus::Interrupted;
    thread.status = std::string(k_interrupted_status);
  } else {
    thread.last_outcome = saved.last_outcome;
    thread.status = saved.status;
  }

  // Queued messages never go out by themselves after a restart.
  thread.queue_paused = !thread.queue.empty();
  if (thread.queue_edit)
    thread.queue_edit->was_paused = true;

  thread.session_lost = history_lost(saved, thread);
  thread.error = thread.session_lost ? std::optional<std::string>(std::string(k_session_lost)) : saved.error;
  return thread;
}

}  // namespace desktop::ai
