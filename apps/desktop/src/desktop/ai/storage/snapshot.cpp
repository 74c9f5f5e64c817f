// The panel's snapshot: every stored field of every thread copied, the long
// history lists shared through their cached saved forms, so that a snapshot
// after one streamed chunk converts only the list that changed.
#include "desktop/ai/ai.h"

#include "base/panic.h"

namespace desktop::ai {

namespace {

// Builds the value that save_now compares with the last saved one and then hands to the background
// write. Ai::snapshot copies the panel-wide fields and calls snapshot_thread for each thread in
// list order. Threads come by mutable reference because asking a Tracked list for its saved form
// may fill that list's cache. A stored field left out here would neither be written nor count as a
// change.
storage::SavedThread snapshot_thread(Thread& thread, const fendrel::App& app) {
  storage::SavedThread saved;
  saved.worktree = thread.worktree;
  saved.parent = thread.parent;
  saved.id = thread.id;
  saved.title = std::string(thread.title.view());
  saved.named = thread.named;
  saved.pinned = thread.pinned;
  saved.pin_rank = thread.pin_rank;
  saved.archived = thread.archived;
  saved.created = thread.created;
  saved.activity = thread.activity;
  if (thread.group)
    saved.group = std::string(thread.group->view());
  saved.settled = thread.settled;
  saved.snoozed_until = thread.snoozed_until;
  saved.history_start = thread.history_start;
  // saved_messages runs only if the list has no cached form, as after mut(); otherwise the holder
  // returned shares the earlier list, and comparing the two ends at the pointer check.
  saved.messages = thread.messages.saved(&storage::saved_messages);
  saved.activities = thread.activities.saved();
  saved.changes = thread.changes.saved();
  saved.usage = thread.usage;
  saved.turn_tokens = thread.turn_tokens;
  saved.turn_models = thread.turn_models;
  saved.tasks = thread.tasks;
  saved.draft = thread.composer.read(app).text().to_string();
  saved.attachments = thread.attachments;
  saved.provider = thread.provider;
  saved.options = thread.options;
  saved.action = thread.action;
  saved.queue = thread.queue;
  saved.next_queued = thread.next_queued;
  saved.queue_paused = thread.queue_paused;
  saved.queue_edit = thread.queue_edit;
  saved.prompt_edit = thread.prompt_edit;
  saved.last_submission = thread.last_submission;
  saved.last_outcome = thread.last_outcome;
  saved.unseen = thread.unseen;
  saved.busy = thread.busy;
  saved.status = thread.status;
  saved.error = thread.error;
  saved.session_id = thread.session_id;
  saved.fork_at = thread.fork_at;
  saved.replaced = thread.replaced;
  saved.imported = thread.imported;
  saved.handoffs = thread.handoffs;
  saved.issue = thread.issue;
  saved.model = thread.model;
  saved.turn = thread.turn;
  return saved;
}

}  // namespace

storage::Snapshot Ai::snapshot(const fendrel::App& app) {
  // An empty thread list panics too, as 0 >= 0, so a panel needs at least one thread before it can
  // be saved.
  if (selected >= threads.size())
    base::panic("the selected thread is outside the thread list");
  storage::Snapshot made;
  // The selection is kept as an id, not as a position in the list.
  made.active = threads[selected].id;
  made.next_id = next_id;
  made.threads.reserve(threads.size());
  for (Thread& thread : threads)
    made.threads.push_back(snapshot_thread(thread, app));
  made.view = thread_view;
  made.models = model_names;
  made.stash = stash;
  made.imports_settled = true;
  return made;
}

}  // namespace desktop::ai
