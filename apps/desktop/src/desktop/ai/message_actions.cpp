// What the transcript's controls do: links and code blocks in replies, the
// rewind confirmation, the folds of prompts, reasoning and turns, and the
// list's "Jump to latest". Each handler finds its thread again by id: a
// click after the thread was deleted, or on a row whose message a rewind
// cut, does nothing.
#include <algorithm>
#include <string>
#include <utility>
#include <variant>

#include "desktop/ai/ai.h"
#include "desktop/ai/events.h"
#include "desktop/ai/fork/fork.h"
#include "desktop/ai/messages/messages.h"
#include "desktop/ai/timeline/timeline.h"
#include "fendrel/window/window.h"

namespace desktop::ai {

namespace {

namespace protocol = engine::protocol;

bool rewinds(protocol::Provider provider) {
  return provider == protocol::Provider::Codex || provider == protocol::Provider::Claude ||
         provider == protocol::Provider::Pi || provider == protocol::Provider::Opencode;
}

// The row of the prompt whose confirmation opens or closes changes height.
void remeasure_message(Thread& thread, std::uint64_t position) {
  thread.timeline.invalidate(timeline::Row::message(position));
}

}  // namespace

bool Ai::click_link(std::string_view target, bool right_button, Cx& cx) {
  if (right_button)
    return false;
  const std::filesystem::path& root =
      selected < threads.size() && threads[selected].worktree ? threads[selected].worktree->cwd : project;
  messages::LinkAction action = messages::link_action(target, root);
  if (auto* open = std::get_if<changes::OpenFile>(&action)) {
    cx.emit(std::move(*open));
    return true;
  }
  if (const auto* url = std::get_if<std::string>(&action)) {
    cx.app().open_url(*url);
    return true;
  }
  return false;
}

void Ai::run_code(std::string command, Cx& cx) {
  // Typed, not run: the command is agent-written text, so the user reads it
  // in the terminal and presses Enter.
  cx.emit(RunInTerminal{std::move(command), false});
}

void Ai::ask_rewind(std::uint64_t thread_id, std::uint64_t position, Cx& cx) {
  const std::optional<std::size_t> index = thread_index(thread_id);
  if (!index)
    return;
  Thread& thread = threads[*index];
  if (thread.busy)
    return;
  if (thread.prompt_action && *thread.prompt_action != fork::PromptAction::ConfirmRewind)
    return;
  if (thread.prompt_action && thread.action_position != position)
    remeasure_message(thread, thread.action_position);
  thread.prompt_action = fork::PromptAction::ConfirmRewind;
  thread.action_position = position;
  remeasure_message(thread, position);
  cx.notify();
}

void Ai::cancel_rewind(std::uint64_t thread_id, Cx& cx) {
  const std::optional<std::size_t> index = thread_index(thread_id);
  if (!index)
    return;
  Thread& thread = threads[*index];
  if (thread.prompt_action == fork::PromptAction::ConfirmRewind) {
    thread.prompt_action.reset();
    remeasure_message(thread, thread.action_position);
  }
  cx.notify();
}

bool Ai::confirm_rewind(std::uint64_t thread_id, std::uint64_t position, Cx& cx) {
  const std::optional<std::size_t> index = thread_index(thread_id);
  if (!index)
    return false;
  Thread& thread = threads[*index];
  if (thread.prompt_action != fork::PromptAction::ConfirmRewind || thread.action_position != position)
    return false;
  if (thread.busy || thread.steering || thread.queue_paused || !rewinds(thread.provider) ||
      !(thread.session_id || thread.fork_at) || thread.archived || thread.unconfirmed)
    return false;
  if (position < thread.history_start || position - thread.history_start >= thread.messages->size())
    return false;
  const Message& message = (*thread.messages)[static_cast<std::size_t>(position - thread.history_start)];
  const std::optional<std::uint64_t> turn =
      message.role == Role::User && message.provider_id ? messages::reply_turn(*message.provider_id) : std::nullopt;
  if (!turn)
    return false;
  thread.prompt_action.reset();
  remeasure_message(thread, position);
  start_rewind(*index, *turn, cx);
  cx.notify();
  return true;
}

void Ai::toggle_message(std::uint64_t thread_id, std::uint64_t position, Cx& cx) {
  const std::optional<std::size_t> index = thread_index(thread_id);
  if (!index)
    return;
  Thread& thread = threads[*index];
  if (!thread.open_messages.erase(position))
    thread.open_messages.insert(position);
  remeasure_message(thread, position);
  cx.notify();
}

void Ai::toggle_turn(std::uint64_t thread_id, std::uint64_t turn, Cx& cx) {
  const std::optional<std::size_t> index = thread_index(thread_id);
  if (!index)
    return;
  Thread& thread = threads[*index];
  if (!thread.open_turns.erase(turn))
    thread.open_turns.insert(turn);
  thread.timeline.remeasure_turn(turn);
  cx.notify();
}

void Ai::jump_to_latest(Cx& cx) {
  if (selected >= threads.size())
    return;
  threads[selected].timeline.scroll_to_bottom();
  cx.notify();
}

}  // namespace desktop::ai
