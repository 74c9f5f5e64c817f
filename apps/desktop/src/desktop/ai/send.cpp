// Sending the composer's content: a new turn at once on a free thread, or
// the end of the queue behind a running turn; draining the queue.
#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "desktop/ai/ai.h"
#include "desktop/ai/thread_view/thread_view.h"
#include "fendrel/window/window.h"

namespace desktop::ai {

namespace {

namespace protocol = engine::protocol;

constexpr std::size_t k_title_characters = 48;

// The first `count` characters of UTF-8 text; a broken sequence counts as
// one character per byte.
std::string first_characters(const std::string& text, std::size_t count) {
  // The lead byte gives the expected length, and a missing or wrong continuation byte reduces it
  // to 1. Two characters of "aéb" take three bytes, "aé". The check against the text's size also
  // keeps end from passing it.
  std::size_t end = 0;
  for (std::size_t taken = 0; end < text.size() && taken < count; ++taken) {
    const auto lead = static_cast<unsigned char>(text[end]);
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    for (std::size_t next = 1; next < length; ++next) {
      if (end + next >= text.size() || (static_cast<unsigned char>(text[end + next]) & 0xC0) != 0x80) {
        length = 1;
        break;
      }
    }
    end += length;
  }
  return text.substr(0, end);
}

// Saved messages exist but none are in memory. Sending waits until select_thread's read has
// brought them in.
bool history_missing(const Thread& thread) { return thread.messages->empty() && thread.history_start > 0; }

// A rewind waiting for confirmation does not count as running. dispatch_draft lets the send
// through and withdraws the question.
bool prompt_action_running(const Thread& thread) {
  return thread.prompt_action && *thread.prompt_action != fork::PromptAction::ConfirmRewind;
}

}  // namespace

// Takes the composer's draft either straight to the engine or to the end of the queue. The
// composer is cleared after one of them has accepted the draft, so a refusal leaves the text in
// place.
void Ai::send(fendrel::Window& window, Cx& cx) {
  if (settings_open || options_open || menu_open || branch_menu_open || menu_thread)
    return;
  if (persistence && persistence->loading)
    return;
  if (selected >= threads.size())
    return;
  {
    const Thread& thread = threads[selected];
    if (thread.archived || thread.unconfirmed || history_missing(thread) || thread.staging > 0 ||
        thread.creating_worktree || prompt_action_running(thread))
      return;
    // While a queued message or an earlier prompt is being edited, sending completes that edit and
    // no new draft is taken.
    if (thread.queue_edit) {
      finish_queue_edit(true, window, cx);
      return;
    }
    if (thread.prompt_edit) {
      send_edit(window, cx);
      return;
    }
  }
  queue::Draft draft = threads[selected].draft_snapshot(cx.app());
  if (draft.empty())
    return;
  const Thread& thread = threads[selected];
  // An idle thread with messages still queued, for instance behind a pause, also queues the new
  // one. Sending it directly would put it ahead of the older ones.
  if (thread.busy || !thread.queue.empty() || thread.steering) {
    if (!enqueue(std::move(draft), cx))
      return;
  } else if (!dispatch_draft(selected, std::move(draft), cx)) {
    return;
  }
  clear_draft(window, cx);
  // This matters when the draft joined the queue of an idle thread that is not paused: the head
  // can go at once. After a direct send the thread is busy and the drain is refused.
  drain_queue(selected, window, cx);
  save_now(cx);
  cx.notify();
}

// Returns the new message's id, or nothing when it was not queued. A full queue and a used-up id
// range also leave an error on the thread.
std::optional<std::uint64_t> Ai::enqueue(queue::Draft draft, Cx& cx) {
  if (selected >= threads.size())
    return std::nullopt;
  Thread& thread = threads[selected];
  if (thread.queue.size() >= queue::k_queue_limit) {
    thread.error = "The queue holds up to 20 messages. Edit or remove a queued message first.";
    cx.notify();
    return std::nullopt;
  }
  const std::uint64_t id = thread.next_queued;
  // Ids are never reused; at the end of the range the counter stays put
  // rather than wrapping onto ids that may still be queued.
  if (thread.next_queued < std::numeric_limits<std::uint64_t>::max())
    ++thread.next_queued;
  // A clash can arise once the counter has stopped at its maximum: the first message takes that
  // id, and a second is refused while the first is still queued.
  if (std::any_of(thread.queue.begin(), thread.queue.end(),
                  [&](const queue::QueuedMessage& queued) { return queued.id == id; })) {
    thread.error = "This thread has no queue places left. Send the queued messages first.";
    cx.notify();
    return std::nullopt;
  }
  thread.queue.push_back(queue::QueuedMessage{id, std::move(draft)});
  return id;
}

// Starts a turn on the thread, or returns false and leaves the draft's fate to the caller. False
// covers quiet refusals, refusals with an error text and a failed engine send; the last one also
// marks the outcome as failed and pauses the queue.
bool Ai::dispatch_draft(std::size_t index, queue::Draft draft, Cx& cx) {
  if (index >= threads.size() || undoing)
    return false;
  {
    const Thread& thread = threads[index];
    if (thread.busy || thread.archived || thread.unconfirmed || history_missing(thread) || thread.steering ||
        thread.creating_worktree || prompt_action_running(thread) || thread.prompt_edit)
      return false;
  }

  // A fork that the engine makes with the first send needs its source idle.
  if (const std::optional<std::string>& at = threads[index].fork_at; at && !at->empty() && at->ends_with(':')) {
    // For a fork_at of "s1:" the source session is "s1". A value with text after the colon does
    // not get this check.
    const std::string source = at->substr(0, at->size() - 1);
    const bool running = std::any_of(threads.begin(), threads.end(), [&](const Thread& other) {
      return other.busy && other.session_id && *other.session_id == source;
    });
    if (running) {
      threads[index].error = "The conversation this was forked from is still running. Send again once it finishes.";
      cx.notify();
      return false;
    }
  }

  // The account is settled at the time of sending, so a draft that waited in the queue gets the
  // one that applies to its turn.
  draft.options.account = account_for_turn(index, draft.options.model, cx);
  // The prompt is kept apart from the text because a handoff may put a transcript ahead of it. The
  // engine receives the text, while the thread's own message shows the prompt.
  const std::string prompt = draft.prompt();
  std::string text = prompt;
  if (const std::optional<handoff::Handoff> due = threads[index].seed_due()) {
    // The handoff needs the earlier messages in memory. While some are unread, this starts the
    // read and refuses the send, and the caller still has the draft.
    if (threads[index].history_start > 0) {
      threads[index].error = "Loading the earlier messages for the handoff. Send again in a moment.";
      const std::uint64_t id = threads[index].id;
      if (std::optional<fendrel::Task<base::Result<void>>> loading = read_history(id, true, cx))
        loading->detach();
      cx.notify();
      return false;
    }
    // The seed carries the hand-over transcript ahead of the prompt.
    text = threads[index].seeded(*due, prompt);
  }

  Thread& thread = threads[index];
  // The number is stored in the thread after the engine has taken the command, so a failed send
  // does not use it up.
  const std::uint64_t next_turn = thread.turn + 1;
  protocol::command::Send command;
  command.chat = protocol::ChatId{page.id(), thread.id};
  command.turn = next_turn;
  command.provider = thread.provider;
  command.cwd = thread.worktree ? thread.worktree->cwd : project;
  command.text = std::move(text);
  // Attachments and options are copied, since the draft is still needed for the message and for
  // last_submission.
  command.attachments = draft.attachments;
  command.options = draft.options;
  command.resume = thread.session_id;
  command.fork = thread.fork_at;
  if (base::Result<void> sent = page.send(protocol::Command{std::move(command)}); !sent) {
    thread.error = sent.error().message;
    thread.last_outcome = protocol::TurnStatus::Failed;
    thread.unseen = true;
    // The pause keeps later queued messages from overtaking the one that failed.
    thread.queue_paused = true;
    // Retry sends the message that failed, never the turn before it.
    thread.last_submission = std::move(draft);
    thread.retry_queued.reset();
    cx.notify();
    return false;
  }

  const std::int64_t now = thread_view::now();
  // This has to be tested before the prompt is appended below, while the thread still has no
  // messages. A name the thread was given is kept.
  if (thread.messages->empty() && thread.history_start == 0 && !thread.named)
    thread.title = fendrel::SharedString(first_characters(draft.label(), k_title_characters));
  if (worktree_prompt == thread.id)
    worktree_prompt.reset();
  if (thread.prompt_action == fork::PromptAction::ConfirmRewind) {
    thread.prompt_action.reset();
    thread.remeasure_prompt(thread.action_turn);
  }
  Message message;
  message.role = Role::User;
  message.body = fendrel::SharedString(prompt);
  // For turn 3 the id is "3:prompt", which ties the message to its turn.
  message.provider_id = std::to_string(next_turn) + ":prompt";
  message.attachments = draft.attachments;
  message.time = now;
  thread.messages.mut().push_back(std::move(message));
  thread.activity = now;
  thread.last_submission = std::move(draft);
  thread.retry_queued.reset();
  thread.last_outcome.reset();
  thread.unseen = false;
  thread.settled = false;
  thread.snoozed_until = 0;
  // The pause is lifted when nothing is waiting. Messages still held behind a pause are not
  // released by another send.
  if (thread.queue.empty())
    thread.queue_paused = false;
  thread.turn = next_turn;
  thread.turn_started = now;
  thread.busy = true;
  thread.announced_reply.reset();
  thread.stopping = false;
  thread.error.reset();
  thread.status = "Sending";
  thread.pending.clear();
  thread.timeline.scroll_to_bottom();
  return true;
}

// Sends at most the head of the queue per call. The thread is then busy, so the next message needs
// another call once the turn has ended.
void Ai::drain_queue(std::size_t index, fendrel::Window&, Cx& cx) {
  if (index >= threads.size())
    return;
  const Thread& thread = threads[index];
  if (thread.queue_paused || thread.queue_edit || !thread.pending.empty() || thread.queue.empty())
    return;
  if (persistence && persistence->loading)
    return;
  const std::uint64_t head = thread.queue.front().id;
  // The draft is copied because the entry stays in the queue until its send has succeeded.
  queue::Draft draft = thread.queue.front().draft;
  const bool was_busy = thread.busy;
  if (!dispatch_draft(index, std::move(draft), cx)) {
    // A refused send of the head leaves it queued; when the engine failed
    // it, retry knows it and takes it out when it goes.
    Thread& refused = threads[index];
    // A busy thread is refused before its outcome is touched, so a failure recorded there belongs
    // to an earlier send. Without was_busy that old failure would be pinned on this head.
    if (!was_busy && refused.last_outcome == protocol::TurnStatus::Failed && refused.queue_paused &&
        !refused.queue.empty() && refused.queue.front().id == head && refused.last_submission)
      refused.retry_queued = head;
    return;
  }
  Thread& sent = threads[index];
  sent.dequeue(head);
  save_now(cx);
  cx.notify();
}

void Ai::send_queued_now(std::uint64_t id, fendrel::Window& window, Cx& cx) {
  if (selected >= threads.size())
    return;
  Thread& thread = threads[selected];
  if (thread.queue_edit || thread.steering)
    return;
  auto found = queue::find_queued(thread.queue, id);
  if (found == thread.queue.end())
    return;
  // Moves the chosen message to the front and keeps the order of the rest: picking c in a, b, c, d
  // gives c, a, b, d.
  std::rotate(thread.queue.begin(), found, found + 1);
  if (thread.busy) {
    stop(cx);
    Thread& stopped = threads[selected];
    // Both values are set after stop, so they hold whatever stop did to the thread. The chosen
    // message is already at the head when the next drain comes.
    stopped.queue_paused = false;
    stopped.send_next_now = true;
  } else {
    // drain_queue refuses a paused queue, so the pause is lifted for this one send and put back
    // afterwards. With a and b paused, sending b leaves a waiting. A pause set by a failed send is
    // kept as well.
    const bool paused = std::exchange(thread.queue_paused, false);
    const std::uint64_t thread_id = thread.id;
    drain_queue(selected, window, cx);
    if (std::optional<std::size_t> at = thread_index(thread_id))
      threads[*at].queue_paused = threads[*at].queue_paused || paused;
  }
  save_now(cx);
  cx.notify();
}

}  // namespace desktop::ai
