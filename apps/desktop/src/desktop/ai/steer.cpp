// Steering the running turn, the project's stash, editing and reordering
// queued messages.
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "desktop/ai/ai.h"
#include "desktop/ai/fork/plan.h"
#include "desktop/ai/thread_view/thread_view.h"
#include "fendrel/window/window.h"

namespace desktop::ai {

namespace {

namespace protocol = engine::protocol;

// A fixed ASCII set. std::isspace would depend on the locale and is undefined for the negative
// values UTF-8 bytes can have in a plain char.
bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The result is a view into the caller's text and must not outlive it.
std::string_view without_trailing_space(std::string_view text) {
  while (!text.empty() && space(text.back()))
    text.remove_suffix(1);
  return text;
}

// True for an empty text as well.
bool blank(std::string_view text) { return std::all_of(text.begin(), text.end(), space); }

// The settings a steer must share with the running turn.
bool same_settings(const protocol::SessionOptions& a, const protocol::SessionOptions& b) {
  // Two absent accounts match. The has_value() comparison comes first, so `*b.account` is read
  // only when both are set.
  const bool same_account = a.account.has_value() == b.account.has_value() &&
                            (!a.account || protocol::same_path(*a.account, *b.account));
  return a.model == b.model && a.effort == b.effort && a.permission == b.permission && a.mode == b.mode &&
         a.tier == b.tier && same_account;
}

}  // namespace

// One steer runs at a time, because `steering` holds the single request that steering_result()
// waits for.
bool Thread::can_steer() const {
  return busy && !stopping && session_id && !steering && pending.empty() && !queue_edit;
}

// The message stays in the queue while the steer is under way; steering_result() takes it out once
// it succeeded.
void Ai::steer_queued(std::uint64_t id, Cx& cx) {
  if (selected >= threads.size())
    return;
  Thread& thread = threads[selected];
  if (!thread.can_steer())
    return;
  auto queued = queue::find_queued(thread.queue, id);
  if (queued == thread.queue.end())
    return;
  // Without a last submission there is nothing to compare with and the steer goes ahead. On a
  // mismatch the message keeps its place and the queue is paused.
  if (thread.last_submission && !same_settings(queued->draft.options, thread.last_submission->options)) {
    thread.error = "This message uses different settings. Send it after the current turn.";
    thread.queue_paused = true;
    save_now(cx);
    cx.notify();
    return;
  }
  protocol::command::Steer command;
  command.chat = protocol::ChatId{page.id(), thread.id};
  command.turn = thread.turn;
  // The queue id doubles as the request id, which is how steering_result() finds the message
  // again.
  command.request = id;
  command.text = queued->draft.prompt();
  // Copied, not moved: the queued draft is still needed if the send or the steer fails.
  command.attachments = queued->draft.attachments;
  if (base::Result<void> sent = page.send(protocol::Command{std::move(command)}); sent) {
    // A successful send is not yet an accepted steer. Until the answer clears this, can_steer(),
    // edit_queued() and move_queued() refuse.
    thread.steering = id;
  } else {
    thread.error = sent.error().message;
    thread.queue_paused = true;
  }
  save_now(cx);
  cx.notify();
}

void Ai::steering_result(std::size_t index, std::uint64_t request, std::optional<std::string> error, Cx&) {
  if (index >= threads.size())
    return;
  Thread& thread = threads[index];
  // Drops a repeated answer, since the first one has already cleared `steering`.
  if (thread.steering != request)
    return;
  thread.steering.reset();
  if (error) {
    thread.queue_paused = true;
    // The refused message stays queued. The error is copied here before the next line moves it
    // away, so the two can't swap.
    thread.queued_refusal.emplace(request, *error);
    thread.error = std::move(error);
    return;
  }
  auto queued = queue::find_queued(thread.queue, request);
  if (queued == thread.queue.end())
    return;
  // Moved out first, as the erase destroys the entry.
  queue::Draft draft = std::move(queued->draft);
  thread.queue.erase(queued);
  const std::int64_t now = thread_view::now();
  Message message;
  message.role = Role::User;
  message.body = fendrel::SharedString(draft.prompt());
  message.attachments = draft.attachments;
  message.time = now;
  thread.messages.mut().push_back(std::move(message));
  thread.activity = now;
  // From here retry() and the settings check in steer_queued() work with the steered message. The
  // move comes after the transcript message has copied from the draft.
  thread.last_submission = std::move(draft);
  // retry() dequeues this id after sending. It went with the earlier submission, so it must not
  // outlast it.
  thread.retry_queued.reset();
}

void Ai::steer_draft(fendrel::Window& window, Cx& cx) {
  if (selected >= threads.size())
    return;
  const Thread& thread = threads[selected];
  queue::Draft draft = thread.draft_snapshot(cx.app());
  if (draft.empty() || thread.staging > 0 || !thread.can_steer())
    return;
  // Passing through the queue gives the draft an id, and a refused steer leaves it queued instead
  // of losing it. The composer is cleared only after the queue has taken it.
  const std::optional<std::uint64_t> id = enqueue(std::move(draft), cx);
  if (!id)
    return;
  clear_draft(window, cx);
  steer_queued(*id, cx);
}

bool Ai::steer_shortcut(fendrel::Window& window, Cx& cx) {
  if (selected >= threads.size())
    return false;
  const Thread& thread = threads[selected];
  if (!thread.can_steer())
    return false;
  // The composer goes before the queue, and an attachment or action without text counts too. The
  // shortcut is then reported as handled even if steer_draft() declines, as it does while
  // `staging` is above zero.
  if (!blank(thread.composer.read(cx.app()).text().to_string()) || !thread.attachments.empty() || thread.action) {
    steer_draft(window, cx);
    return true;
  }
  if (thread.queue.empty())
    return false;
  steer_queued(thread.queue.front().id, cx);
  return true;
}

void Ai::stash_shortcut(fendrel::Window& window, Cx& cx) {
  if (selected >= threads.size())
    return;
  Thread& thread = threads[selected];
  if (thread.queue_edit || thread.staging > 0)
    return;
  queue::Draft draft = thread.draft_snapshot(cx.app());
  if (!draft.empty()) {
    // A full stash refuses the draft rather than dropping an older one
    // unseen; the composer keeps it.
    if (stash.size() >= queue::k_stash_limit) {
      thread.error = "The stash holds up to 20 drafts. Restore or remove one first.";
      cx.notify();
      return;
    }
    // The newest draft goes to the front, at position 0.
    stash.insert(stash.begin(), std::move(draft));
    clear_draft(window, cx);
    save_now(cx);
    cx.notify();
    return;
  }
  if (stash.size() == 1) {
    restore_stashed(0, window, cx);
    return;
  }
  // Toggles the list; with an empty stash it ends up closed.
  stash_open = !stash_open && !stash.empty();
  cx.notify();
}

void Ai::restore_stashed(std::size_t position, fendrel::Window& window, Cx& cx) {
  if (selected >= threads.size())
    return;
  Thread& thread = threads[selected];
  if (thread.queue_edit || thread.staging > 0 || position >= stash.size())
    return;
  // Checked before anything moves, so a refusal leaves stash and composer as they were. With the
  // limit of 8 named below, 5 and 3 pass but 5 and 4 don't.
  if (stash[position].attachments.size() + thread.attachments.size() > queue::k_attachment_limit) {
    thread.error = "Attach at most 8 items per message.";
    cx.notify();
    return;
  }
  queue::Draft stashed = std::move(stash[position]);
  stash.erase(stash.begin() + static_cast<std::ptrdiff_t>(position));
  // Needs a name of its own, since the loop below works on views into it.
  const std::string current = thread.composer.read(cx.app()).text().to_string();
  std::string text;
  // Composer text comes first, then the stashed text after one empty line. A blank part is
  // skipped, so it adds no empty lines.
  for (std::string_view part : {std::string_view(current), std::string_view(stashed.text)}) {
    if (blank(part))
      continue;
    if (!text.empty())
      text += "\n\n";
    text += without_trailing_space(part);
  }
  for (engine::protocol::Attachment& attachment : stashed.attachments)
    thread.attachments.push_back(std::move(attachment));
  // An action already set in the composer wins. The thread also keeps its own options; the stashed
  // ones are not applied.
  if (!thread.action)
    thread.action = stashed.action;
  fork::load_composer(thread, text, window, cx.app());
  stash_open = stash_open && !stash.empty();
  save_now(cx);
  cx.notify();
}

void Ai::edit_queued(std::uint64_t id, fendrel::Window& window, Cx& cx) {
  if (selected >= threads.size())
    return;
  Thread& thread = threads[selected];
  if (thread.queue_edit || thread.steering || thread.staging > 0)
    return;
  auto queued = queue::find_queued(thread.queue, id);
  if (queued == thread.queue.end())
    return;
  // A copy: the queue keeps the original, which finish_queue_edit() leaves alone when the edit is
  // discarded.
  queue::Draft loaded = queued->draft;
  // Saves the composer's draft and the pause flag before the lines below overwrite them.
  thread.queue_edit = queue::QueueEdit{id, thread.draft_snapshot(cx.app()), thread.queue_paused};
  thread.queue_paused = true;
  thread.attachments = std::move(loaded.attachments);
  thread.action = loaded.action;
  thread.options = std::move(loaded.options);
  fork::load_composer(thread, loaded.text, window, cx.app());
  previewed_attachment.reset();
  mentions.close();
  cx.notify();
}

void Ai::finish_queue_edit(bool keep, fendrel::Window& window, Cx& cx) {
  if (selected >= threads.size())
    return;
  Thread& thread = threads[selected];
  if (thread.staging > 0 || !thread.queue_edit)
    return;
  queue::QueueEdit edit = std::move(*thread.queue_edit);
  thread.queue_edit.reset();
  if (keep) {
    // Must be read before the composer gets its previous draft back below.
    queue::Draft edited = thread.draft_snapshot(cx.app());
    // An edit emptied of everything removes the message. If the message has left the queue, the
    // edit is dropped.
    if (edited.empty()) {
      thread.dequeue(edit.id);
    } else if (auto queued = queue::find_queued(thread.queue, edit.id); queued != thread.queue.end()) {
      queued->draft = std::move(edited);
    }
  }
  // stop() sets `was_paused` during an edit, so a stop made meanwhile still holds the queue here.
  thread.queue_paused = edit.was_paused;
  thread.attachments = std::move(edit.previous.attachments);
  thread.action = edit.previous.action;
  thread.options = std::move(edit.previous.options);
  fork::load_composer(thread, edit.previous.text, window, cx.app());
  previewed_attachment.reset();
  mentions.close();
  // Runs after the edit is closed and the pause flag and composer are restored.
  drain_queue(selected, window, cx);
  save_now(cx);
  cx.notify();
}

void Ai::move_queued(const queue::QueueDrag& drag, std::uint64_t target, Cx& cx) {
  if (selected >= threads.size())
    return;
  Thread& thread = threads[selected];
  if (drag.thread != thread.id || thread.queue_edit || thread.steering)
    return;
  // With A B C D queued, dragging A onto C gives B C A D, and dragging D onto B gives A D B C.
  auto dragged = queue::find_queued(thread.queue, drag.id);
  auto onto = queue::find_queued(thread.queue, target);
  if (dragged == thread.queue.end() || onto == thread.queue.end() || dragged == onto)
    return;
  // Taken out and put where the target stood: below it when dragged down,
  // above it when dragged up.
  if (dragged < onto)
    std::rotate(dragged, dragged + 1, onto + 1);
  else
    std::rotate(onto, dragged, dragged + 1);
  cx.notify();
}

}  // namespace desktop::ai
