// Rewinding a thread to before one of its prompts, and editing its newest
// prompt. Claude Code, Pi and OpenCode rewind in the desktop: the session is
// dropped and the next send forks it at the kept point. Codex rewinds in the
// engine, which answers with `rewound`.
#include <string>
#include <utility>
#include <variant>

#include "desktop/ai/ai.h"
#include "desktop/ai/fork/fork.h"
#include "desktop/ai/fork/plan.h"
#include "fendrel/window/window.h"

namespace desktop::ai {

namespace {

namespace protocol = engine::protocol;

// Takes a thread back to before a chosen prompt, either at once or after the engine has agreed. On
// the immediate route start_rewind changes the session fields and calls cut_turns itself. On the
// engine route it marks the thread Rewinding and notes action_turn; the cut then waits for
// rewound, unless abandon_engine_actions lifts the mark with nothing cut. Editing sits on top:
// edit_prompt swaps the composer's draft for the old prompt, cancel_prompt_edit puts the draft
// back, and send_edit goes through start_rewind.
constexpr std::string_view k_cannot_rewind_to = "This message can no longer be rewound to.";


}  // namespace

void Ai::start_rewind(std::size_t index, std::uint64_t turn, fendrel::Window& window, Cx& cx) {
  if (index >= threads.size())
    return;
  Thread& thread = threads[index];
  if (fork::forks_at_send(thread.provider)) {
    // The pair is the prompt's position in the whole thread and the agent's reference for it. This
    // route needs the position, for keep_before; the engine route sends the reference.
    const std::optional<std::pair<std::uint64_t, std::string>> prompt = thread.turn_prompt(turn);
    std::optional<fork::KeepPoint> keep = prompt ? thread.keep_before(prompt->first) : std::nullopt;
    if (!keep) {
      thread.error = std::string(k_cannot_rewind_to);
      cx.notify();
      return;
    }
    // Reached only once a kept point is found, so a refused rewind leaves the session as it was.
    // The old id moves to replaced, and the thread goes on without a session.
    if (thread.session_id) {
      thread.replaced.push_back(std::move(*thread.session_id));
      thread.session_id.reset();
    }
    // With FromStart there is no reference to fork at, so an older fork point must be cleared too.
    if (fork::Keep* kept = std::get_if<fork::Keep>(&*keep))
      thread.fork_at = std::move(kept->reference);
    else
      thread.fork_at.reset();
    // Late events of the cut turns never meet a reused number.
    ++thread.turn;
    cut_turns(thread.id, turn, window, cx);
    return;
  }
  const std::optional<std::pair<std::uint64_t, std::string>> prompt = thread.turn_prompt(turn);
  // The command names the session to rewind, so a fork point alone is not enough on this route.
  if (!thread.session_id || !prompt) {
    thread.error = std::string(k_cannot_rewind_to);
    cx.notify();
    return;
  }
  protocol::command::Rewind command;
  command.chat = protocol::ChatId{page.id(), thread.id};
  command.provider = thread.provider;
  command.cwd = thread.worktree ? thread.worktree->cwd : project;
  command.session = *thread.session_id;
  command.before = prompt->second;
  if (base::Result<void> sent = page.send(protocol::Command{std::move(command)}); sent) {
    // Marked only after the send succeeded; a failed send shows its error and leaves no action
    // pending.
    thread.prompt_action = fork::PromptAction::Rewinding;
    thread.action_turn = turn;
    thread.remeasure_prompt(turn);
    thread.error.reset();
  } else {
    thread.error = sent.error().message;
  }
  cx.notify();
}

void Ai::rewound(std::uint64_t id, protocol::event::Rewound answer, fendrel::Window& window, Cx& cx) {
  const std::optional<std::size_t> index = thread_index(id);
  if (!index)
    return;
  Thread& thread = threads[*index];
  // Once abandon_engine_actions has cleared the mark, a late answer must not cut anything.
  if (thread.prompt_action != fork::PromptAction::Rewinding)
    return;
  const std::uint64_t turn = thread.action_turn;
  thread.prompt_action.reset();
  thread.remeasure_prompt(turn);
  if (answer.error) {
    thread.error = std::move(answer.error);
    cx.notify();
    return;
  }
  cut_turns(id, turn, window, cx);
}

void Ai::abandon_engine_actions(const std::optional<std::string>& error) {
  for (Thread& thread : threads) {
    if (thread.prompt_action == fork::PromptAction::Rewinding) {
      // Nothing was cut: the thread stays as it was and can rewind again.
      thread.prompt_action.reset();
      thread.remeasure_prompt(thread.action_turn);
      thread.error = error ? *error : std::string("The local engine connection is closed.");
    } else if ((thread.prompt_action == fork::PromptAction::ForkThrough ||
                thread.prompt_action == fork::PromptAction::ForkBefore) &&
               !fork::forks_at_send(thread.provider)) {
      // Only a Codex fork waits for the engine; the others make their
      // fork point in the desktop.
      thread.prompt_action.reset();
      thread.remeasure_prompt(thread.action_turn);
      thread.error = "The fork did not finish. Try again.";
    }
  }
}

void Ai::edit_prompt(std::uint64_t id, std::uint64_t turn, fendrel::Window& window, Cx& cx) {
  const std::optional<std::size_t> index = thread_index(id);
  if (!index)
    return;
  Thread& thread = threads[*index];
  // An edit takes over the composer, so it cannot start during a turn, another edit, a running
  // rewind or fork, or while attachments are being staged.
  if (thread.busy || fork::running(thread.prompt_action) || thread.queue_edit || thread.prompt_edit || thread.staging > 0)
    return;
  if (Thread::last_prompt_turn(*thread.messages) != turn)
    return;
  const std::optional<std::pair<std::uint64_t, std::string>> found = thread.turn_prompt(turn);
  if (!found)
    return;
  // The position counts from the start of the thread, but messages begins at history_start:
  // position 45 with history_start 40 is index 5.
  const Message prompt = (*thread.messages)[static_cast<std::size_t>(found->first - thread.history_start)];
  if (thread.prompt_action == fork::PromptAction::ConfirmRewind) {
    thread.prompt_action.reset();
    thread.remeasure_prompt(thread.action_turn);
  }
  // The snapshot must come before the attachments, action and text are overwritten below, because
  // it is what cancel_prompt_edit restores.
  thread.prompt_edit = fork::PromptEdit{turn, thread.draft_snapshot(cx.app())};
  thread.attachments = prompt.attachments;
  thread.action.reset();
  fork::load_composer(thread, prompt.body.view(), window, cx.app());
  previewed_attachment.reset();
  mentions.close();
  cx.notify();
}

void Ai::cancel_prompt_edit(fendrel::Window& window, Cx& cx) {
  if (selected >= threads.size())
    return;
  Thread& thread = threads[selected];
  if (fork::running(thread.prompt_action) || thread.staging > 0 || !thread.prompt_edit)
    return;
  fork::PromptEdit edit = std::move(*thread.prompt_edit);
  // The edit is closed and the old draft restored before drain_queue runs, so the queue is not
  // drained into an open edit.
  thread.prompt_edit.reset();
  thread.attachments = std::move(edit.previous.attachments);
  thread.action = edit.previous.action;
  fork::load_composer(thread, edit.previous.text, window, cx.app());
  drain_queue(selected, window, cx);
  save_now(cx);
  cx.notify();
}

void Ai::send_edit(fendrel::Window& window, Cx& cx) {
  if (selected >= threads.size())
    return;
  Thread& thread = threads[selected];
  // These refusals are silent and leave the edit open, with its text still in the composer.
  if (!thread.prompt_edit || undoing || thread.busy || thread.steering || !fork::forks(thread.provider) ||
      !(thread.session_id || thread.fork_at) || thread.archived || thread.unconfirmed)
    return;
  if (thread.draft_snapshot(cx.app()).empty())
    return;
  // The edited prompt must still be the newest one; otherwise the rewind would also cut later
  // prompts.
  if (Thread::last_prompt_turn(*thread.messages) == thread.prompt_edit->turn) {
    start_rewind(selected, thread.prompt_edit->turn, window, cx);
    return;
  }
  thread.error = "This message can no longer be edited.";
  cx.notify();
}

}  // namespace desktop::ai
