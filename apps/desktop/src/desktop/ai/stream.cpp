// Streaming replies and reasoning into a thread's messages, and the
// snapshot of a thread's sidebar row.
#include <algorithm>
#include <utility>

#include "desktop/ai/ai.h"
#include "desktop/ai/thread_view/thread_view.h"

namespace desktop::ai {

namespace {

namespace protocol = engine::protocol;

// Busy state hides the last outcome: 1 is running, 2 is running with something pending, 3 is
// stopping. Stopping is tested first, so a stopping thread with pending entries gives 3. An idle
// thread gives 4 to 6 by outcome, or 0 when it has none.
std::uint8_t run_code(const Thread& thread) {
  if (thread.busy) {
    if (thread.stopping)
      return 3;
    return thread.pending.empty() ? 1 : 2;
  }
  if (!thread.last_outcome)
    return 0;
  switch (*thread.last_outcome) {
    case protocol::TurnStatus::Completed:
      return 4;
    case protocol::TurnStatus::Failed:
      return 5;
    case protocol::TurnStatus::Interrupted:
      return 6;
  }
  return 0;
}

}  // namespace

// Returns the message's position in the whole history, not in the loaded part: with history_start
// 100, the third loaded message gives 102. A message found by its key keeps its role and time;
// `role` is used only for a new one.
std::optional<std::uint64_t> stream_message(Thread& thread, Role role, std::string key, std::string text,
                                            bool append) {
  const std::vector<Message>& loaded = *thread.messages;
  for (std::size_t i = loaded.size(); i-- > 0;) {
    if (!loaded[i].provider_id || *loaded[i].provider_id != key)
      continue;
    Message& message = thread.messages.mut()[i];
    if (append) {
      // Appending nothing leaves the body alone, though the row is still invalidated and its
      // position returned.
      if (!text.empty()) {
        std::string body;
        body.reserve(message.body.view().size() + text.size());
        body.append(message.body.view());
        body.append(text);
        message.body = fendrel::SharedString(body);
      }
    } else {
      message.body = fendrel::SharedString(text);
    }
    thread.timeline.invalidate(timeline::Row::message(thread.history_start + i));
    return thread.history_start + i;
  }
  // Empty text never creates a message, but with `append` off it does clear the body of one that
  // already exists.
  if (text.empty())
    return std::nullopt;
  std::vector<Message>& messages = thread.messages.mut();
  Message made;
  made.role = role;
  made.body = fendrel::SharedString(text);
  made.provider_id = std::move(key);
  made.time = thread_view::now();
  messages.push_back(std::move(made));
  thread.timeline.invalidate(timeline::Row::message(thread.history_start + messages.size() - 1));
  return thread.history_start + messages.size() - 1;
}

// Closes the newest message if it is reasoning that is still open, which an `ended` of 0 marks. A
// given key names the message to spare, so reasoning that is still streaming under it stays open;
// without a key it is closed whatever its own key.
void end_reasoning(Thread& thread, std::optional<std::string_view> key) {
  const std::vector<Message>& loaded = *thread.messages;
  if (loaded.empty())
    return;
  const Message& newest = loaded.back();
  if (newest.role != Role::Reasoning || newest.ended != 0)
    return;
  if (key && newest.provider_id && *newest.provider_id == *key)
    return;
  Message& closed = thread.messages.mut().back();
  // The end never precedes the start, even if the clock was set back: a start of 500 with the
  // clock at 480 ends at 500.
  closed.ended = std::max(closed.time, thread_view::now());
  thread.timeline.invalidate(timeline::Row::message(thread.history_start + thread.messages->size() - 1));
}

SidebarRow sidebar_row(const Thread& thread) {
  SidebarRow row;
  row.activity = thread.activity;
  row.unseen = thread.unseen;
  row.run = run_code(thread);
  row.title = thread.title;
  return row;
}

// Finds the newest activity of the current turn with this id, through an index from id to position
// that is built on demand.
std::optional<std::size_t> Thread::find_activity(std::string_view activity_id) {
  const std::vector<ActivityEntry>& list = *activities;
  // Turn and size are the only signs of a stale index. A change that keeps the size goes unnoticed
  // here, which is why a hit is checked against the list below.
  if (!activity_index.built || activity_index.turn != turn || activity_index.size != list.size()) {
    activity_index.newest.clear();
    // Going upwards lets a later entry overwrite an earlier one of the same id: if it stands at 3
    // and 5, the index holds 5.
    for (std::size_t i = 0; i < list.size(); ++i)
      if (list[i].turn == turn)
        activity_index.newest[list[i].item.id] = i;
    activity_index.turn = turn;
    activity_index.size = list.size();
    activity_index.built = true;
  }
  auto found = activity_index.newest.find(std::string(activity_id));
  if (found == activity_index.newest.end())
    return std::nullopt;
  const std::size_t at = found->second;
  if (at < list.size() && list[at].turn == turn && list[at].item.id == activity_id)
    return at;
  // The list changed under the cache: look the slow way, and build it anew
  // at the next lookup.
  activity_index.built = false;
  for (std::size_t i = list.size(); i-- > 0;)
    if (list[i].turn == turn && list[i].item.id == activity_id)
      return i;
  return std::nullopt;
}

}  // namespace desktop::ai
