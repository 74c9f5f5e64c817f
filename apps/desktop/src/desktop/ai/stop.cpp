// Stopping a turn or one of its agents, retrying the last message and
// dismissing a thread's error.
#include <algorithm>
#include <string>
#include <utility>

#include "desktop/ai/ai.h"
#include "fendrel/window/window.h"

namespace desktop::ai {

namespace {

namespace protocol = engine::protocol;

bool same_message(const queue::Draft& a, const queue::Draft& b) {
  return a.text == b.text && a.attachments == b.attachments && a.action == b.action;
}

}  // namespace

void Ai::stop(Cx& cx) {
  if (selected >= threads.size())
    return;
  Thread& thread = threads[selected];
  // Nothing queued leaves on its own after the user stopped the agent.
  thread.queue_paused = true;
  if (thread.queue_edit)
    thread.queue_edit->was_paused = true;
  if (thread.busy && !thread.stopping) {
    base::Result<void> sent = page.send(protocol::Command{protocol::command::Stop{protocol::ChatId{page.id(), thread.id}}});
    if (sent) {
      thread.stopping = true;
      thread.status = "Stopping";
    } else {
      thread.error = sent.error().message;
    }
  }
  save_now(cx);
  cx.notify();
}

void Ai::stop_agent(std::uint64_t thread_id, std::string activity, Cx& cx) {
  const std::optional<std::size_t> index = thread_index(thread_id);
  if (!index)
    return;
  Thread& thread = threads[*index];
  protocol::command::StopAgent command;
  command.chat = protocol::ChatId{page.id(), thread.id};
  command.turn = thread.turn;
  command.activity = std::move(activity);
  if (base::Result<void> sent = page.send(protocol::Command{std::move(command)}); !sent)
    thread.error = sent.error().message;
  cx.notify();
}

void Ai::retry(fendrel::Window& window, Cx& cx) {
  if (selected >= threads.size())
    return;
  const Thread& thread = threads[selected];
  if (thread.busy || thread.steering || thread.unconfirmed || thread.prompt_edit || !thread.last_submission)
    return;
  if (thread.last_outcome != protocol::TurnStatus::Interrupted && thread.last_outcome != protocol::TurnStatus::Failed)
    return;
  queue::Draft draft = *thread.last_submission;
  draft.options = thread.options;
  const queue::Draft failed = draft;
  const std::optional<std::uint64_t> from_queue = thread.retry_queued;
  // When the composer still holds the message being retried, it goes with
  // the send instead of staying behind to be sent twice.
  const bool in_composer = same_message(thread.draft_snapshot(cx.app()), failed);
  const std::uint64_t thread_id = thread.id;
  if (!dispatch_draft(selected, std::move(draft), cx))
    return;
  if (std::optional<std::size_t> at = thread_index(thread_id); at && from_queue)
    threads[*at].dequeue(*from_queue);
  if (in_composer && selected < threads.size() && threads[selected].id == thread_id)
    clear_draft(window, cx);
  save_now(cx);
  cx.notify();
}

void Ai::dismiss_error(Cx& cx) {
  if (selected >= threads.size())
    return;
  Thread& thread = threads[selected];
  thread.error.reset();
  if (!thread.busy)
    thread.last_submission.reset();
  save_now(cx);
  cx.notify();
}

}  // namespace desktop::ai
