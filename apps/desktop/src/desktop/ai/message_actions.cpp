// What the transcript's controls do: links and code blocks in replies, the
// rewind confirmation, the folds of prompts, reasoning and turns, and the
// list's "Jump to latest" and its reveal of one message. Each handler finds its thread again by id: a
// click after the thread was deleted, or on a row whose message a rewind
// cut, does nothing.
#include <algorithm>
#include <string>
#include <utility>
#include <variant>

#include "desktop/ai/ai.h"
#include "desktop/ai/events.h"
#include "desktop/ai/fork/fork.h"
#include "desktop/ai/fork/plan.h"
#include "desktop/ai/messages/messages.h"
#include "desktop/ai/timeline/timeline.h"
#include "desktop/ai/work/work.h"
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

bool Ai::click_link(std::string_view target, bool right_button, fendrel::Window&, Cx& cx) {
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
  // Any other target does nothing, and says nothing.
  return false;
}

void Ai::run_code(std::string command, Cx& cx) {
  // The button says "Run": the user asked for this one command to run. The
  // block offers it only when it is a single command, and the window shell
  // refuses one that holds a control character.
  cx.emit(RunInTerminal{std::move(command), true});
}

namespace {

// The turn of the prompt at `position`, when it is loaded and named.
std::optional<std::uint64_t> prompt_at(const Thread& thread, std::uint64_t position) {
  if (position < thread.history_start || position - thread.history_start >= thread.messages->size())
    return std::nullopt;
  const std::optional<std::pair<std::uint64_t, std::string>> found =
      fork::prompt_turn((*thread.messages)[static_cast<std::size_t>(position - thread.history_start)]);
  if (!found)
    return std::nullopt;
  return found->first;
}

}  // namespace

void Ai::ask_rewind(std::uint64_t thread_id, std::uint64_t position, Cx& cx) {
  const std::optional<std::size_t> index = thread_index(thread_id);
  if (!index)
    return;
  Thread& thread = threads[*index];
  if (thread.busy)
    return;
  if (thread.prompt_action && *thread.prompt_action != fork::PromptAction::ConfirmRewind)
    return;
  const std::optional<std::uint64_t> turn = prompt_at(thread, position);
  if (!turn)
    return;
  if (thread.prompt_action && thread.action_turn != *turn)
    thread.remeasure_prompt(thread.action_turn);
  thread.prompt_action = fork::PromptAction::ConfirmRewind;
  thread.action_turn = *turn;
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
    thread.remeasure_prompt(thread.action_turn);
  }
  cx.notify();
}

bool Ai::confirm_rewind(std::uint64_t thread_id, std::uint64_t position, fendrel::Window& window, Cx& cx) {
  const std::optional<std::size_t> index = thread_index(thread_id);
  if (!index)
    return false;
  Thread& thread = threads[*index];
  const std::optional<std::uint64_t> turn = prompt_at(thread, position);
  if (!turn || thread.prompt_action != fork::PromptAction::ConfirmRewind || thread.action_turn != *turn)
    return false;
  if (thread.busy || thread.steering || thread.queue_paused || !rewinds(thread.provider) ||
      !(thread.session_id || thread.fork_at) || thread.archived || thread.unconfirmed)
    return false;
  thread.prompt_action.reset();
  remeasure_message(thread, position);
  start_rewind(*index, *turn, window, cx);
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

void Ai::reveal_pending(Thread& thread, Cx& cx) {
  if (!find.reveal)
    return;
  const std::uint64_t position = *find.reveal;
  if (position < thread.history_start) {
    // A later frame tries again once the page holding it has arrived;
    // a history that cannot be read never brings it.
    if (thread.history_error)
      find.reveal.reset();
    else if (std::optional<fendrel::Task<base::Result<void>>> reading = read_history(thread.id, false, cx))
      reading->detach();
    return;
  }
  find.reveal.reset();
  const std::vector<timeline::Row>& rows = thread.timeline.rows();
  std::optional<std::size_t> work_row;
  for (std::size_t i = rows.size(); i-- > 0 && !work_row;)
    if (const auto* work = std::get_if<timeline::Row::Work>(&rows[i].kind))
      for (const timeline::Step& step : work->steps)
        if (const auto* reasoning = std::get_if<timeline::Reasoning>(&step); reasoning && reasoning->index == position)
          work_row = i;
  std::optional<std::size_t> message_row;
  for (std::size_t i = 0; i < rows.size() && !message_row; ++i)
    if (const auto* message = std::get_if<timeline::Row::Message>(&rows[i].kind); message && message->index == position)
      message_row = i;
  if (!message_row && !work_row)
    return;
  const std::size_t row = message_row ? *message_row : *work_row;
  if (row < thread.timeline.folded().size())
    if (const std::optional<std::uint64_t> turn = thread.timeline.folded()[row];
        turn && thread.open_turns.insert(*turn).second)
      thread.timeline.remeasure_turn(*turn);
  const std::size_t loaded = static_cast<std::size_t>(position - thread.history_start);
  if (loaded < thread.messages->size() && (*thread.messages)[loaded].role != Role::Assistant &&
      thread.open_messages.insert(position).second && message_row)
    thread.timeline.invalidate(timeline::Row::message(position));
  fendrel::ListState list = thread.timeline.list();
  list.jump_to_item(std::min(row, list.len()));
  if (message_row)
    return;
  // A reasoning step: its work group opens in the details panel on it.
  const auto& group = std::get<timeline::Row::Work>(rows[row].kind);
  const std::vector<work::Item> items = work::items(thread, work::entries(group.steps));
  std::size_t step = 0;
  for (; step < items.size(); ++step)
    if (const auto* reasoning = std::get_if<work::MessageItem>(&items[step]); reasoning && reasoning->row == position)
      break;
  std::size_t ordinal = 0;
  for (std::size_t i = 0; i < row; ++i)
    if (const auto* earlier = std::get_if<timeline::Row::Work>(&rows[i].kind); earlier && earlier->turn == group.turn)
      ++ordinal;
  show_work(thread.id, group.turn, ordinal, step < items.size(), step, cx);
}

}  // namespace desktop::ai
