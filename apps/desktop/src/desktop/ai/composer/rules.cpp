/*
 * Decides how the composer behaves from plain values alone: which operation a key starts, what Up
 * and Down recall, how tall the input may grow, whether the box is compact and what the send
 * button does. The functions keep no state, so the caller takes a fresh snapshot and passes it in
 * for each decision. Recall takes two steps: recall_history builds the list and recall_step moves
 * through it. Where several conditions hold at once, the order of the tests sets the priority.
 */
#include <algorithm>
#include <cmath>

#include "desktop/ai/composer/composer.h"

namespace desktop::ai::composer {

namespace {

bool rules_control_only(const fendrel::Modifiers& m) { return m.control && !m.alt && !m.shift; }

std::string_view rules_trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && blank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && blank(text.back()))
    text.remove_suffix(1);
  return text;
}

}  // namespace

// Tab and Enter are taken only while there are rows to choose from; with an empty menu they keep
// their usual meaning. A key with a modifier is never taken.
bool slash_takes(const fendrel::Keystroke& key, bool rows) {
  if (key.modifiers.modified())
    return false;
  if (key.key == "up" || key.key == "down" || key.key == "escape")
    return true;
  return (key.key == "tab" || key.key == "enter") && rows;
}

// An open mention picker comes before the slash menu, and both come before everything else, so
// their keys never reach the stash or the edits below.
Routed route_key(const KeyState& state, const fendrel::Keystroke& key) {
  if (state.mentions)
    return {Operation::MentionKeys, false};
  if (state.slash)
    return {Operation::SlashKeys, slash_takes(key, state.slash_rows)};
  // Each Escape undoes one thing, in this order: stash, queue edit, prompt edit, selection. With
  // none of them present it falls through to ListKeys at the end.
  if (key.key == "escape") {
    if (state.stash_open)
      return {Operation::CloseStash, true};
    if (state.queue_edit)
      return {Operation::CancelQueueEdit, true};
    if (state.prompt_edit)
      return {Operation::CancelPromptEdit, true};
    if (state.marked)
      return {Operation::ClearSelection, true};
  } else if (key.key == "s" && rules_control_only(key.modifiers)) {
    return {Operation::Stash, true};
  } else if (key.key == "enter" && rules_control_only(key.modifiers)) {
    // Steering needs a running, steerable turn and something to send, be it the draft or a queued
    // message.
    if (state.busy && state.steerable && (state.draft || state.queued))
      return {Operation::Steer, true};
    // The input reports it as a secondary Enter, which sends.
    return {Operation::None, false};
  }
  return {Operation::ListKeys, false};
}

// Lists the user's messages oldest first, without blank ones. `first` is the position of
// messages[0], so entries are known by absolute position and not by index.
std::vector<Recalled> recall_history(const std::vector<Message>& messages, std::uint64_t first) {
  std::vector<Recalled> history;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (messages[i].role != Role::User)
      continue;
    const std::string_view text = rules_trimmed(messages[i].body.view());
    if (text.empty())
      continue;
    const std::uint64_t position = first + i;
    // Equal neighbours become one entry with the later position: "a", "b", "b" from position 10
    // gives a at 10 and b at 12.
    if (!history.empty() && history.back().text == text)
      history.back().message = position;
    else
      history.push_back({position, text});
  }
  return history;
}

std::optional<RecallStep> recall_step(const std::vector<Recalled>& history, const RecallInput& input, bool up) {
  if (history.empty())
    return std::nullopt;
  std::optional<std::size_t> at;
  if (input.recall) {
    // Both position and text must match, so a recalled message that has since been edited counts
    // as a draft of its own.
    for (std::size_t i = 0; i < history.size(); ++i)
      if (history[i].message == *input.recall && history[i].text == input.text)
        at = i;
  }
  // Typed text is never replaced by recall; only an empty input or an unchanged recalled message
  // moves on.
  if (!at && !input.text.empty())
    return std::nullopt;
  const std::size_t start = std::min(input.selection_start, input.text.size());
  const std::size_t end = std::min(input.selection_end, input.text.size());
  // While a line lies above the selection (for Up) or below it (for Down), the arrow is left to
  // move the caret.
  if (up ? input.text.substr(0, start).find('\n') != std::string_view::npos
         : input.text.substr(end).find('\n') != std::string_view::npos)
    return std::nullopt;
  if (up) {
    // Up starts at the newest entry when nothing is recalled yet, and stops at the oldest without
    // wrapping.
    const std::size_t next = !at ? history.size() - 1 : *at;
    if (at && *at == 0)
      return std::nullopt;
    const Recalled& entry = history[at ? next - 1 : next];
    return RecallStep{entry.message, std::string(entry.text)};
  }
  if (!at)
    return std::nullopt;
  // Down from the newest entry empties the input and ends the recall.
  if (*at + 1 == history.size())
    return RecallStep{std::nullopt, {}};
  return RecallStep{history[*at + 1].message, std::string(history[*at + 1].text)};
}

// In a window 1280 wide with a sidebar of 260 and no details, 908 is available, capped to 760,
// which leaves 640. A very narrow window can give a negative result, which compact() answers with
// the expanded layout.
float text_limit(float window_width, float sidebar, float details) {
  const float available = window_width - 112.0f - sidebar - details;
  return std::min(available, 760.0f) - 120.0f;
}

bool never_shaped(std::string_view text) { return text.size() > 512 || text.find('\n') != std::string_view::npos; }

// The 32 px margin stops the layout from flickering at the border. With a limit of 640 a compact
// box stays compact up to 640, but an expanded one returns only at 608 or less. A missing width
// means the draft was not measured.
bool compact(bool has_messages, float limit, std::optional<float> width, bool was_expanded, bool editing) {
  if (!has_messages || limit < 200.0f || editing || !width)
    return false;
  return *width <= (was_expanded ? limit - 32.0f : limit);
}

// A window 300 high with nothing else shown has 160 available; less 68 that leaves 92, so four
// rows of 22 px fit.
Heights heights(const HeightState& state) {
  Heights out;
  out.available = state.window_height - (state.worktree_notice ? 248.0f : 140.0f);
  out.extra = state.error_card ? 88.0f : 0.0f;
  // An open request gets at most 180 px, and only what remains after 98 px and the error card.
  if (state.open_request)
    out.extra += std::min(std::max(out.available - 98.0f - out.extra, 0.0f), 180.0f);
  float fixed = out.extra + (state.details_or_chips ? 132.0f : 68.0f);
  if (state.editing)
    fixed += 32.0f;
  const float rows = std::floor((out.available - fixed) / 22.0f);
  // The test for zero comes before the cast, as a negative float has no defined unsigned value.
  // The result is 1 to 6.
  out.rows = rows <= 0.0f ? 1u : static_cast<std::uint32_t>(std::min(rows, 6.0f));
  out.box = out.available - out.extra;
  return out;
}

// Saving a queued edit comes first, then stopping; a busy thread with a draft goes on to the last
// case, where the draft is queued instead.
SendButton send_button(const SendState& s) {
  using tavrolith_ui::components::Symbol;
  SendButton button;
  if (s.queue_edit) {
    button = {"ai-queue-save", Symbol::Check, "Save queued message", SendAction::SaveQueued, !s.staging, false};
    return button;
  }
  if (s.busy && !s.draft) {
    button = {"ai-stop", Symbol::ArrowUp, "Stop response", SendAction::Stop, !s.stopping, true};
    return button;
  }
  button.tooltip = s.prompt_edit          ? "Send edited message"
                   : s.busy || s.queued ? "Queue message"
                                          : "Send message";
  // A busy thread without a draft has already returned above, so the first condition comes down to
  // having a draft.
  button.enabled = !(!s.draft && !s.busy) && !s.unconfirmed && !s.history_missing && !s.staging && !s.preparing;
  return button;
}

}  // namespace desktop::ai::composer
