// Continuing turns that were cut off, for instance when the project closed
// while an agent worked: a fixed prompt asks the agent to check what already
// finished and carry on, instead of sending the last message again.
#include <algorithm>
#include <string_view>
#include <utility>

#include "desktop/ai/ai.h"

namespace desktop::ai {

namespace {

constexpr std::string_view k_continue_prompt =
    "Your previous turn was interrupted. Before anything else, check whether your most recent action completed. "
    "Don't repeat it if it did. Then continue the task.";
static_assert(k_continue_prompt.size() == 157);

}  // namespace

bool Thread::can_continue() const {
  return last_submission && last_outcome == engine::protocol::TurnStatus::Interrupted && session_id && !busy &&
         !steering && !unconfirmed && !prompt_edit;
}

bool Ai::continue_thread(std::size_t index, Cx& cx) {
  if (index >= threads.size() || !threads[index].can_continue())
    return false;
  queue::Draft draft;
  draft.text = std::string(k_continue_prompt);
  draft.options = threads[index].options;
  if (!dispatch_draft(index, std::move(draft), cx))
    return false;
  save_now(cx);
  cx.notify();
  return true;
}

void Ai::drain_continues(Cx& cx) {
  std::vector<std::uint64_t> taken = std::exchange(continues, {});
  for (const std::uint64_t id : taken) {
    const std::optional<std::size_t> index = thread_index(id);
    if (!index)
      continue;
    const Thread& thread = threads[*index];
    if (!thread.messages->empty() || thread.history_start == 0) {
      continue_thread(*index, cx);
      continue;
    }
    // Its earlier messages are still on disk: the prompt goes once they are
    // read, when the reader drains again. A read that could not start
    // (the store failed) drops the thread.
    std::optional<fendrel::Task<void>> reading = read_history(id, 0, cx);
    if (!reading)
      continue;
    reading->detach();
    if (std::find(continues.begin(), continues.end(), id) == continues.end())
      continues.push_back(id);
  }
}

void Ai::offer_continue(const std::vector<std::uint64_t>& ids, Cx& cx) {
  continue_offer.clear();
  for (const Thread& thread : threads) {
    if (std::find(ids.begin(), ids.end(), thread.id) == ids.end() || thread.archived || !thread.can_continue())
      continue;
    continue_offer.emplace_back(thread.id, true);
  }
  cx.notify();
}

void Ai::continue_chosen(Cx& cx) {
  // Taking the offer empties it, so a second click finds nothing to send.
  std::vector<std::pair<std::uint64_t, bool>> chosen = std::exchange(continue_offer, {});
  continues.clear();
  for (const auto& [id, checked] : chosen) {
    if (checked && std::find(continues.begin(), continues.end(), id) == continues.end())
      continues.push_back(id);
  }
  drain_continues(cx);
  cx.notify();
}

}  // namespace desktop::ai
