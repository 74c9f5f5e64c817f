// A thread of the agent panel: one conversation of the project with one
// agent, with its transcript, tool steps, file changes, usage, composer,
// queue, open requests and the state of its running turn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "desktop/ai/actions/message_action.h"
#include "desktop/ai/changes/change_entry.h"
#include "desktop/ai/fork/fork.h"
#include "desktop/ai/handoff/handoff.h"
#include "desktop/ai/issues/issues.h"
#include "desktop/ai/message.h"
#include "desktop/ai/queue/draft.h"
#include "desktop/ai/requests/pending_input.h"
#include "desktop/ai/storage/records.h"
#include "desktop/ai/storage/shared.h"
#include "desktop/ai/timeline/timeline.h"
#include "engine/protocol/activity.h"
#include "engine/protocol/envelope.h"
#include "engine/protocol/options.h"
#include "engine/usage/usage.h"
#include "engine/worktrees/worktree.h"
#include "fendrel/elements/interactivity.h"
#include "fendrel/elements/list_state.h"
#include "fendrel/entity/entity.h"
#include "fendrel/executor/instant.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel_base/input/base/state.h"

namespace desktop::ai {

// The thread's composer: a text area that grows from one row to six.
using Composer = fendrel_base::input::InputBaseState<fendrel_base::input::TextareaMode>;

// The most rows a composer grows to.
inline constexpr std::uint32_t k_composer_rows = 6;

struct Thread {
  // The two parts without a default; every other field starts at its
  // value for a new thread.
  Thread(fendrel::Entity<Composer> composer_input, timeline::Timeline transcript)
      : composer(std::move(composer_input)), timeline(std::move(transcript)) {}

  std::optional<engine::worktrees::Worktree> worktree;
  fendrel::SharedString title;
  std::optional<fendrel::SharedString> group;
  // Saved as `storage::SavedMessage`s.
  storage::Tracked<std::vector<Message>, storage::SavedMessage> messages;
  storage::Tracked<std::vector<ActivityEntry>> activities;
  storage::Tracked<std::vector<changes::ChangeEntry>> changes;
  engine::usage::Usage usage;
  engine::usage::TurnTokens turn_tokens;
  std::map<std::uint64_t, std::string> turn_models;
  std::vector<engine::protocol::TaskItem> tasks;
  fendrel::Entity<Composer> composer;
  std::vector<engine::protocol::Attachment> attachments;
  engine::protocol::SessionOptions options;
  // At most 20.
  std::vector<queue::QueuedMessage> queue;
  std::optional<queue::QueueEdit> queue_edit;
  std::optional<fork::PromptEdit> prompt_edit;
  std::optional<queue::Draft> last_submission;
  // The running turn's status line.
  std::string status;
  std::optional<std::string> error;
  std::optional<std::string> session_id;
  std::optional<std::string> fork_at;
  std::vector<std::string> replaced;
  std::optional<std::string> imported;
  std::vector<handoff::Handoff> handoffs;
  std::optional<issues::IssueLink> issue;
  std::string model;
  std::vector<requests::PendingInput> pending;
  // The stack of request cards when there are too many to lay out whole:
  // only the cards in view are built.
  fendrel::ListState request_cards{0, fendrel::ListGravity::Top, fendrel::Pixels(200)};
  // The reasoning rows (by row number) and the activities ("{turn}:{id}")
  // opened from their work steps, which the details panel shows unfolded.
  std::set<std::uint64_t> open_messages;
  std::set<std::string> open_activities;
  // The finished turns whose folded work is shown.
  std::set<std::uint64_t> open_turns;
  // The details sections ("{turn}:{id}:{field}") shown uncut, and the file
  // blocks (turn, file index) of the changes view that are expanded.
  std::set<std::string> full_details;
  std::set<std::pair<std::uint64_t, std::size_t>> expanded_changes;
  timeline::Timeline timeline;
  fendrel::ScrollHandle composer_scroll;
  fendrel::Subscription composer_events;
  std::optional<std::uint64_t> parent;
  std::uint64_t id = 0;
  std::uint64_t pin_rank = 0;
  std::int64_t created = 0;
  std::int64_t activity = 0;
  std::int64_t snoozed_until = 0;
  // Older messages saved but not loaded: the saved position of the first
  // message held.
  std::uint64_t history_start = 0;
  // Raised whenever records are replaced in place (a cut, a rewind, a fork,
  // a refreshed import), so that the transcript rebuilds even when the
  // counts come out the same; not saved.
  std::uint64_t records_revision = 0;
  // The message of the last failed read of older messages.
  std::optional<std::string> history_error;
  std::int64_t turn_started = 0;
  std::uint64_t next_queued = 1;
  std::uint64_t turn = 0;
  std::uint32_t staging = 0;
  std::uint32_t composer_rows = k_composer_rows;
  // The prompt Up or Down last brought back, by its position in the thread.
  std::optional<std::uint64_t> recall;
  fendrel::ScrollHandle details_scroll;
  // The queued message sent into the running turn, until the engine answers.
  std::optional<std::uint64_t> steering;
  // The rewind or fork pending on one of the thread's prompts; not saved.
  std::optional<fork::PromptAction> prompt_action;
  // The turn of the prompt `prompt_action` is on.
  std::uint64_t action_turn = 0;
  // The queued message whose dispatch failed and which `last_submission`
  // now holds: a retry that sends it takes it out of the queue.
  std::optional<std::uint64_t> retry_queued;
  // The queued message a refused steer's `error` (the text kept beside it)
  // says is still queued; once it leaves the queue that error goes too.
  std::optional<std::pair<std::uint64_t, std::string>> queued_refusal;
  std::optional<fendrel::Instant> edited_at;
  bool named = false;
  bool pinned = false;
  bool archived = false;
  bool settled = false;
  bool queue_paused = false;
  bool stopping = false;
  bool send_next_now = false;
  bool unseen = false;
  bool busy = false;
  bool unconfirmed = false;
  // The composer was laid out compact in the last frame.
  bool compact = false;
  // The agent's task list is unfolded in the composer.
  bool tasks_open = true;
  // A git worktree is being made for the thread; not saved.
  bool creating_worktree = false;
  // The writer is producing the thread's title; not saved.
  bool writing_title = false;
  // A read of older messages is under way; not saved.
  bool loading_history = false;
  // The reply that the last turn settled on, by its index in the whole
  // history, told to a screen reader as it settles; cleared when the next
  // turn starts. Not saved.
  std::optional<std::uint64_t> announced_reply;
  // The agent's own session cannot carry this history on (it was saved
  // before a native session was known); not saved.
  bool session_lost = false;
  std::optional<actions::MessageAction> action;
  std::optional<engine::protocol::TurnStatus> last_outcome;
  engine::protocol::Provider provider = engine::protocol::Provider::Codex;

  // Where the newest activity of each id of the current turn sits in
  // `activities`, so that a turn with many steps finds its step without a
  // scan. A cache: it is trusted only while the turn and the list's length
  // are the ones it was built for, and every hit is checked.
  struct ActivityIndex {
    std::uint64_t turn = 0;
    std::size_t size = 0;
    bool built = false;
    std::unordered_map<std::string, std::size_t> newest;
  };
  ActivityIndex activity_index;

  // The index in `activities` of the newest entry of the current turn with
  // this activity id.
  std::optional<std::size_t> find_activity(std::string_view activity_id);

  // Takes queued message `id` out of the queue, with the error of its
  // refused steer when that is still shown.
  void dequeue(std::uint64_t id);
  // Staged attachments, or composer text other than white space.
  bool has_draft(const fendrel::App& app) const;
  // What the thread is doing, in a few words, for rows and notices.
  std::string live_activity() const;
  // "Running", "Waiting for you", "Completed" … with " · New" and " · Pinned".
  std::string status_caption() const;
  // Elapsed time of the running turn, or the age of the last activity, at
  // `now` (Unix seconds).
  std::string row_age(std::int64_t now) const;

  // Applies a provider and its remembered options to a fresh thread.
  void start_as_chosen(engine::protocol::Provider chosen, const fendrel::App& app);
  // Sets the provider and resets the options that depend on it.
  void set_provider(engine::protocol::Provider chosen);
  // The turn of the newest prompt of `loaded`; none when that prompt has
  // no reference yet.
  static std::optional<std::uint64_t> last_prompt_turn(const std::vector<Message>& loaded);
  // The absolute position and the reference of the prompt of `turn`.
  std::optional<std::pair<std::uint64_t, std::string>> turn_prompt(std::uint64_t turn) const;
  // What the agent's session keeps so that only the messages before the
  // prompt at `position` remain; none when that cannot be told.
  std::optional<fork::KeepPoint> keep_before(std::uint64_t position) const;
  // The fork of `kind` at the prompt of `turn`; none for a rewind kind or
  // when the turn can no longer be forked.
  std::optional<fork::ForkPlan> fork_plan(fork::PromptAction kind, std::uint64_t turn) const;
  // Measures the row of the prompt of `turn` again.
  void remeasure_prompt(std::uint64_t turn);
  // The composer's content as a draft; the composer does not change.
  queue::Draft draft_snapshot(const fendrel::App& app) const;
  // Whether the running turn takes a steer now.
  bool can_steer() const;
  // Whether the fixed continue prompt may be sent to the thread.
  bool can_continue() const;
  // The last hand-off while the next message must carry the transcript.
  std::optional<handoff::Handoff> seed_due() const;
  // The text sent in place of `message` to the agent that took the thread
  // over at `record`.
  std::string seeded(const handoff::Handoff& record, std::string_view message) const;
  // "Back to Codex" or "Hand off to Codex…" for the options picker.
  std::string handoff_label(engine::protocol::Provider provider) const;
  // The agent that wrote the reply at `position` (counted over the whole
  // history): the one handed off from at the first hand-off after it, else
  // the thread's agent.
  engine::protocol::Provider reply_provider(std::uint64_t position) const;
};

}  // namespace desktop::ai
