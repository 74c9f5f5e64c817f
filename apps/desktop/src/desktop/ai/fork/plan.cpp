// Prompts and turns of a thread, and the cut back to before a prompt.
#include "desktop/ai/fork/plan.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "base/text.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/messages/messages.h"
#include "desktop/ai/timeline/timeline.h"
#include "fendrel/window/window.h"

namespace desktop::ai::fork {

namespace {

namespace protocol = engine::protocol;

// Attachments a composer stages at most.
constexpr std::size_t k_staged_limit = 8;

// For "  hi \n" the trimmed part starts at 2 and is 2 long, so the first 4 bytes, "  hi", are
// returned. This relies on `trim` returning a view into `text`.
std::string_view without_trailing_space(std::string_view text) {
  // Trimmed at both ends gives where the text ends; the start stays.
  const std::string_view trimmed = base::unicode::trim(text);
  // An empty view need not point into `text`, which the pointer difference below requires.
  if (trimmed.empty())
    return {};
  return text.substr(0, static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size());
}

}  // namespace

// Looser than `prompt_turn`: an id such as "4:prompt", which has no provider reference yet, counts
// here as well.
bool is_prompt(const Message& message) {
  if (message.role != Role::User || !message.provider_id)
    return false;
  const std::string_view id = *message.provider_id;
  const std::size_t colon = id.find(':');
  if (colon == std::string_view::npos)
    return false;
  return id.substr(colon + 1).starts_with("prompt");
}

// Splits "4:prompt:abc" into turn 4 and reference "abc". A prompt still called "4:prompt" gives
// none, so it cannot serve as a fork point. Everything after "prompt:" is the reference, further
// colons included.
std::optional<std::pair<std::uint64_t, std::string>> prompt_turn(const Message& message) {
  if (message.role != Role::User || !message.provider_id)
    return std::nullopt;
  const std::string_view id = *message.provider_id;
  const std::optional<std::uint64_t> turn = messages::reply_turn(id);
  if (!turn)
    return std::nullopt;
  const std::string_view rest = id.substr(id.find(':') + 1);
  if (!rest.starts_with("prompt:"))
    return std::nullopt;
  return std::pair{*turn, std::string(rest.substr(7))};
}

std::optional<std::uint64_t> message_turn(const Message& message) {
  if (!message.provider_id)
    return std::nullopt;
  return messages::reply_turn(*message.provider_id);
}

// Gives the current turn's prompt its provider reference, which is what makes `prompt_turn` accept
// it. In turn 4, "4:prompt" becomes "4:prompt:abc"; a reference already there is replaced.
void name_prompt(Thread& thread, std::string_view reference) {
  const std::string key = std::to_string(thread.turn) + ":prompt";
  std::vector<Message>& loaded = thread.messages.mut();
  for (auto it = loaded.rbegin(); it != loaded.rend(); ++it) {
    if (!it->provider_id)
      continue;
    const std::string_view id = *it->provider_id;
    // The key must be the whole id or end at a colon, so a longer word that merely begins with
    // "prompt" does not match.
    if (id == key || (id.starts_with(key) && id.size() > key.size() && id[key.size()] == ':')) {
      it->provider_id = key + ":" + std::string(reference);
      return;
    }
  }
}

// Completes the open fork points that `Thread::fork_plan` leaves for OpenCode. Reference "s1:m9"
// has the prefix "s1:", so threads whose `fork_at` is exactly "s1:" now get "s1:m9"; points that
// are already complete do not match and stay.
void pin_forks(std::vector<Thread>& threads, std::string_view reference) {
  const std::size_t colon = reference.rfind(':');
  if (colon == std::string_view::npos)
    return;
  const std::string_view prefix = reference.substr(0, colon + 1);
  for (Thread& thread : threads)
    if (thread.fork_at && *thread.fork_at == prefix)
      thread.fork_at = std::string(reference);
}

// Puts a blank line between the two texts: "abc \n" and "def " give "abc\n\ndef". If one is blank
// the other stands alone without the separator, and two blank texts give an empty draft.
std::string joined_draft(std::string_view current, std::string_view text) {
  const std::string_view before = without_trailing_space(current);
  const std::string_view after = without_trailing_space(text);
  if (base::unicode::is_blank(before))
    return base::unicode::is_blank(after) ? std::string() : std::string(after);
  if (base::unicode::is_blank(after))
    return std::string(before);
  std::string joined(before);
  joined += "\n\n";
  joined += after;
  return joined;
}

// Replaces the composer's whole text, so callers that want to keep what is typed must join it in
// first, as `append_draft` does. The cursor is set after the text because its place is the new
// length.
void load_composer(Thread& thread, std::string_view text, fendrel::Window& window, fendrel::App& app) {
  thread.composer_scroll.scroll_to_bottom();
  thread.composer.update(app, [&](Composer& composer, fendrel::Context<Composer>& icx) {
    composer.set_value(text, window, icx);
    composer.set_cursor_to(composer.text().len());
    composer.focus(window, icx.app());
  });
}

// Adds to the draft instead of replacing it. Attachments already staged have priority: with 6
// staged and 5 arriving there is room for 2, and the last 3 are dropped.
void append_draft(Thread& thread, std::string_view text, std::vector<protocol::Attachment> attachments,
                  fendrel::Window& window, fendrel::App& app) {
  const std::string current = thread.composer.read(app).text().to_string();
  // The comparison comes first because the subtraction is unsigned and would wrap if more than the
  // limit were staged.
  const std::size_t room =
      thread.attachments.size() >= k_staged_limit ? 0 : k_staged_limit - thread.attachments.size();
  if (attachments.size() > room)
    attachments.resize(room);
  thread.attachments.insert(thread.attachments.end(), std::make_move_iterator(attachments.begin()),
                            std::make_move_iterator(attachments.end()));
  load_composer(thread, joined_draft(current, text), window, app);
}

bool forks(protocol::Provider provider) {
  return provider == protocol::Provider::Codex || provider == protocol::Provider::Claude ||
         provider == protocol::Provider::Pi || provider == protocol::Provider::Opencode;
}

// Every provider in `forks` but Codex. One added here must be added there too, since `fork_from`
// asks `forks` first.
bool forks_at_send(protocol::Provider provider) {
  return provider == protocol::Provider::Claude || provider == protocol::Provider::Pi ||
         provider == protocol::Provider::Opencode;
}

// A confirmation still waits for the user, so it does not count as running and does not block a
// fork.
bool running(const std::optional<PromptAction>& action) { return action && *action != PromptAction::ConfirmRewind; }

}  // namespace desktop::ai::fork

namespace desktop::ai {

namespace protocol = engine::protocol;

// Only the newest prompt is considered. If it has no reference yet the result is none, not an
// older prompt's turn, which would pass for the last one.
std::optional<std::uint64_t> Thread::last_prompt_turn(const std::vector<Message>& loaded) {
  for (auto it = loaded.rbegin(); it != loaded.rend(); ++it)
    if (fork::is_prompt(*it)) {
      if (std::optional<std::pair<std::uint64_t, std::string>> found = fork::prompt_turn(*it))
        return found->first;
      return std::nullopt;
    }
  return std::nullopt;
}

// Searches from the newest message and returns the position in the whole history, not the index:
// with `history_start` 40, a prompt at index 3 is at 43. Prompts that are not loaded or have no
// reference are not found.
std::optional<std::pair<std::uint64_t, std::string>> Thread::turn_prompt(std::uint64_t wanted) const {
  const std::vector<Message>& loaded = *messages;
  for (std::size_t index = loaded.size(); index-- > 0;) {
    // A cheap look at the number first: most messages belong to other turns.
    const Message& message = loaded[index];
    if (message.role != Role::User || !message.provider_id)
      continue;
    if (std::optional<std::pair<std::uint64_t, std::string>> found = fork::prompt_turn(message);
        found && found->first == wanted)
      return std::pair{history_start + index, std::move(found->second)};
  }
  return std::nullopt;
}

// Says what a cut before `position` keeps: the newest prompt before it, or `FromStart` if the cut
// lies on the last handoff or the start of the history. With a handoff at 4 and prompts at 4 and
// 6, position 6 keeps the prompt at 4, while position 4 gives `FromStart`.
std::optional<fork::KeepPoint> Thread::keep_before(std::uint64_t position) const {
  const std::vector<Message>& loaded = *messages;
  // The first test protects the unsigned subtraction in the second. A position just past the last
  // message is allowed.
  if (position < history_start || position - history_start > loaded.size())
    return std::nullopt;
  const std::size_t local = static_cast<std::size_t>(position - history_start);
  const std::uint64_t floor = handoffs.empty() ? 0 : handoffs.back().position;
  const std::size_t low = floor > history_start ? static_cast<std::size_t>(floor - history_start) : 0;
  if (local > low) {
    for (std::size_t index = local; index-- > low;) {
      const Message& message = loaded[index];
      if (!fork::is_prompt(message))
        continue;
      std::optional<std::pair<std::uint64_t, std::string>> found = fork::prompt_turn(message);
      // The search stops at a prompt without a reference. Going on to an older one would silently
      // keep one turn too few.
      if (!found)
        return std::nullopt;
      if (provider == protocol::Provider::Opencode) {
        // OpenCode forks before a message: the first one that is to go.
        if (local >= loaded.size())
          return std::nullopt;
        std::optional<std::pair<std::uint64_t, std::string>> going = fork::prompt_turn(loaded[local]);
        if (!going)
          return std::nullopt;
        // The turn stays that of the kept prompt and only the reference changes: with "2:prompt:a"
        // kept and "3:prompt:b" to go, the result is turn 2 with "b".
        found->second = std::move(going->second);
      }
      return fork::KeepPoint{fork::Keep{found->first, std::move(found->second)}};
    }
  }
  // Compared as whole-history positions, so the edge of the loaded pages is not taken for the
  // start: with no handoff and `history_start` 40, position 40 gives none.
  if (position == floor)
    return fork::KeepPoint{fork::FromStart{}};
  return std::nullopt;
}

// Changes nothing on the thread, so `fork_from`, `send_fork` and `forked` can each make the plan
// afresh. None means that the fork cannot be made from the messages as they are.
std::optional<fork::ForkPlan> Thread::fork_plan(fork::PromptAction kind, std::uint64_t turn_number) const {
  if (kind == fork::PromptAction::ConfirmRewind || kind == fork::PromptAction::Rewinding)
    return std::nullopt;
  std::optional<std::pair<std::uint64_t, std::string>> prompt = turn_prompt(turn_number);
  if (!prompt)
    return std::nullopt;
  const std::vector<Message>& loaded = *messages;
  if (kind == fork::PromptAction::ForkThrough) {
    if (provider != protocol::Provider::Opencode)
      return fork::ForkPlan{fork::Through{turn_number, std::move(prompt->second)}};
    // OpenCode forks before a message: the prompt of the next turn, or an
    // open point the session's next turn completes.
    for (std::size_t index = static_cast<std::size_t>(prompt->first - history_start) + 1; index < loaded.size();
         ++index)
      if (std::optional<std::pair<std::uint64_t, std::string>> next = fork::prompt_turn(loaded[index]))
        return fork::ForkPlan{fork::Through{turn_number, std::move(next->second)}};
    // No later prompt has a reference. A session "s1" gives the open point "s1:", which
    // `pin_forks` completes when it is given a reference with that prefix.
    if (session_id)
      return fork::ForkPlan{fork::Through{turn_number, *session_id + ":"}};
    // A fork that has no session of its own yet passes on the point it was itself to be forked
    // from.
    if (fork_at)
      return fork::ForkPlan{fork::Through{turn_number, *fork_at}};
    return std::nullopt;
  }
  std::optional<fork::KeepPoint> keep = keep_before(prompt->first);
  if (!keep)
    return std::nullopt;
  // The prompt is copied, because the parent keeps its message while the text goes into the new
  // thread's draft.
  return fork::ForkPlan{fork::Before{std::move(*keep), loaded[static_cast<std::size_t>(prompt->first - history_start)]}};
}

// Needed whenever the action on a prompt is set or cleared. A prompt that cannot be found is left
// alone.
void Thread::remeasure_prompt(std::uint64_t turn_number) {
  if (std::optional<std::pair<std::uint64_t, std::string>> prompt = turn_prompt(turn_number))
    timeline.invalidate(timeline::Row::message(prompt->first));
}

// Removes turn `cut` and all later ones from the thread with their records, then either sends the
// edit that replaces the prompt or returns the prompt to the composer.
void Ai::cut_turns(std::uint64_t thread_id, std::uint64_t cut, fendrel::Window& window, Cx& cx) {
  const std::optional<std::size_t> index = thread_index(thread_id);
  if (!index)
    return;
  Thread& thread = threads[*index];
  const std::optional<std::pair<std::uint64_t, std::string>> prompt = thread.turn_prompt(cut);
  if (!prompt) {
    cx.notify();
    return;
  }
  const std::uint64_t position = prompt->first;
  std::vector<Message>& loaded = thread.messages.mut();
  // Taken out before the resize destroys it; its text and attachments may go back to the composer
  // below.
  Message cut_prompt = std::move(loaded[static_cast<std::size_t>(position - thread.history_start)]);
  loaded.resize(static_cast<std::size_t>(position - thread.history_start));
  std::erase_if(thread.activities.mut(), [&](const ActivityEntry& entry) { return entry.turn >= cut; });
  std::erase_if(thread.changes.mut(), [&](const changes::ChangeEntry& entry) { return entry.turn >= cut; });
  thread.turn_tokens.erase(thread.turn_tokens.lower_bound(cut), thread.turn_tokens.end());
  thread.turn_models.erase(thread.turn_models.lower_bound(cut), thread.turn_models.end());

  // `open_messages` holds positions and `open_turns` turn numbers, hence the two different bounds.
  std::erase_if(thread.open_messages, [&](std::uint64_t at) { return at >= position; });
  std::erase_if(thread.open_turns, [&](std::uint64_t turn) { return turn >= cut; });
  // These keys are strings that carry the turn in front; a key without a readable turn is kept.
  std::erase_if(thread.open_activities, [&](const std::string& key) {
    const std::optional<std::uint64_t> turn = messages::reply_turn(key);
    return turn && *turn >= cut;
  });
  std::erase_if(thread.full_details, [&](const std::string& key) {
    const std::optional<std::uint64_t> turn = messages::reply_turn(key);
    return turn && *turn >= cut;
  });
  std::erase_if(thread.expanded_changes, [&](const auto& pair) { return pair.first >= cut; });
  if (thread.recall && *thread.recall >= position)
    thread.recall.reset();
  thread.last_outcome.reset();
  thread.error.reset();
  // Rows are addressed by message position, and new messages will take the positions that were
  // cut, so the timeline starts afresh.
  thread.timeline = timeline::Timeline::make();
  ++thread.records_revision;

  // The composer holds the edited prompt at this point. It is sent as a draft, and the draft from
  // before the edit takes its place.
  if (thread.prompt_edit && thread.prompt_edit->turn == cut) {
    fork::PromptEdit edit = std::move(*thread.prompt_edit);
    thread.prompt_edit.reset();
    queue::Draft draft = thread.draft_snapshot(cx.app());
    if (dispatch_draft(*index, std::move(draft), cx)) {
      Thread& sent = threads[*index];
      sent.edited_at.reset();
      sent.attachments = std::move(edit.previous.attachments);
      sent.action = edit.previous.action;
      fork::load_composer(sent, edit.previous.text, window, cx.app());
    } else {
      // The edit was not sent, so the earlier draft is added after what the composer holds instead
      // of replacing it.
      fork::append_draft(threads[*index], edit.previous.text, std::move(edit.previous.attachments), window,
                         cx.app());
    }
  } else {
    fork::append_draft(thread, cut_prompt.body.view(), std::move(cut_prompt.attachments), window, cx.app());
  }

  // Whatever pointed into the cut turns closes.
  if (pending_undo && pending_undo->thread == thread_id && pending_undo->turn >= cut)
    pending_undo.reset();
  if (details && details->thread == thread_id) {
    // The details show either a piece of work, which has its turn inside, or a turn by its bare
    // number.
    const std::uint64_t shown = std::holds_alternative<DetailsTarget::Work>(details->shown)
                                    ? std::get<DetailsTarget::Work>(details->shown).turn
                                    : std::get<std::uint64_t>(details->shown);
    if (shown >= cut)
      details.reset();
  }
  save_now(cx);
  cx.notify();
}

}  // namespace desktop::ai
