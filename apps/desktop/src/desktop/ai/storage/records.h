// The saved forms of a project's conversations: a saved message, the turn
// items kept beside the messages, a saved thread and the project's snapshot,
// each with its stored JSON form.
//
// Records are written with every key present in a fixed order (absent values
// as null) and read with keys in any order: unknown keys are skipped, a
// repeated key fails, a missing required key fails and every other missing
// key takes its default.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/json/codec.h"
#include "desktop/ai/actions/message_action.h"
#include "desktop/ai/changes/change_entry.h"
#include "desktop/ai/fork/fork.h"
#include "desktop/ai/handoff/handoff.h"
#include "desktop/ai/issues/issues.h"
#include "desktop/ai/message.h"
#include "desktop/ai/queue/draft.h"
#include "desktop/ai/storage/shared.h"
#include "desktop/ai/storage/thread_view_json.h"
#include "desktop/ai/thread_view/thread_view.h"
#include "engine/protocol/activity.h"
#include "engine/protocol/envelope.h"
#include "engine/protocol/options.h"
#include "engine/usage/usage.h"
#include "engine/worktrees/worktree.h"
#include "fendrel/shared_string/shared_string.h"

namespace desktop::ai::storage {

// The saved form of one transcript message. The body is the message's own
// shared text, so converting either way never copies a long reply.
struct SavedMessage {
  Role role = Role::User;
  fendrel::SharedString body;
  std::optional<std::string> provider_id;
  std::vector<engine::protocol::Attachment> attachments;
  std::int64_t time = 0;
  std::int64_t ended = 0;

  friend bool operator==(const SavedMessage&, const SavedMessage&) = default;
};

SavedMessage saved_message(const Message& message);
Message live_message(const SavedMessage& saved);
// The conversion a thread's tracked message list saves itself with.
std::vector<SavedMessage> saved_messages(const std::vector<Message>& messages);

// The kinds of turn item rows; other values belong to newer releases.
enum class ItemKind : std::int64_t { Activity = 0, Change = 1 };

// "{turn}:{activity id}" for an activity entry, "{turn}" for a change entry.
std::string item_key(const ActivityEntry& entry);
std::string item_key(const changes::ChangeEntry& entry);

// The saved form of one conversation, its fields in the writer's order.
struct SavedThread {
  std::optional<engine::worktrees::Worktree> worktree;
  std::optional<std::uint64_t> parent;
  std::uint64_t id = 0;
  std::string title;
  bool named = false;
  bool pinned = false;
  std::uint64_t pin_rank = 0;
  bool archived = false;
  std::int64_t created = 0;
  std::int64_t activity = 0;
  std::optional<std::string> group;
  bool settled = false;
  std::int64_t snoozed_until = 0;
  std::uint64_t history_start = 0;
  Shared<SavedMessage> messages;
  Shared<ActivityEntry> activities;
  Shared<changes::ChangeEntry> changes;
  engine::usage::Usage usage;
  engine::usage::TurnTokens turn_tokens;
  std::map<std::uint64_t, std::string> turn_models;
  std::vector<engine::protocol::TaskItem> tasks;
  std::string draft;
  std::vector<engine::protocol::Attachment> attachments;
  engine::protocol::Provider provider = engine::protocol::Provider::Codex;
  engine::protocol::SessionOptions options;
  std::optional<actions::MessageAction> action;
  std::vector<queue::QueuedMessage> queue;
  std::uint64_t next_queued = 1;
  bool queue_paused = false;
  std::optional<queue::QueueEdit> queue_edit;
  std::optional<fork::PromptEdit> prompt_edit;
  std::optional<queue::Draft> last_submission;
  std::optional<engine::protocol::TurnStatus> last_outcome;
  bool unseen = false;
  bool busy = false;
  std::string status;
  std::optional<std::string> error;
  std::optional<std::string> session_id;
  std::optional<std::string> fork_at;
  std::vector<std::string> replaced;
  std::optional<std::string> imported;
  std::vector<handoff::Handoff> handoffs;
  std::optional<issues::IssueLink> issue;
  std::string model;
  std::uint64_t turn = 0;

  // Shared lists compare by identity first, then entry by entry.
  friend bool operator==(const SavedThread&, const SavedThread&) = default;
};

// Everything saved of one project. Copies share the threads' lists.
struct Snapshot {
  std::uint64_t active = 0;
  std::uint64_t next_id = 0;
  std::vector<SavedThread> threads;
  thread_view::ThreadView view;
  std::map<std::string, std::string> models;
  std::vector<queue::Draft> stash;
  bool imports_settled = false;

  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

namespace detail {

// A saved thread as it is read: "action" is taken leniently, so that one
// stray value does not hide every conversation of the project.
struct ActionReading {
  std::optional<actions::MessageAction> value;
  // The text when it names no action.
  std::optional<std::string> stray;
};

struct SavedThreadReading : SavedThread {
  std::optional<ActionReading> action_read;
};

// The 45 fields of a saved thread in the writer's order, for record type D
// (SavedThread or SavedThreadReading); `action` is the field of "action".
template <class D, class ActionField>
constexpr auto saved_thread_fields(ActionField action) {
  namespace json = base::json;
  using S = SavedThread;
  using engine::protocol::Attachment;
  return std::tuple_cat(
      std::make_tuple(
          json::field<D, std::optional<engine::worktrees::Worktree>>("worktree", &S::worktree),
          json::field<D, std::optional<std::uint64_t>>("parent", &S::parent),
          json::field<D, std::uint64_t>("id", &S::id), json::field<D, std::string>("title", &S::title),
          json::field<D, bool>("named", &S::named), json::field<D, bool>("pinned", &S::pinned),
          json::defaulted<D, std::uint64_t>("pin_rank", &S::pin_rank),
          json::field<D, bool>("archived", &S::archived),
          json::defaulted<D, std::int64_t>("created", &S::created),
          json::defaulted<D, std::int64_t>("activity", &S::activity),
          json::field<D, std::optional<std::string>>("group", &S::group),
          json::defaulted<D, bool>("settled", &S::settled),
          json::defaulted<D, std::int64_t>("snoozed_until", &S::snoozed_until),
          json::defaulted<D, std::uint64_t>("history_start", &S::history_start),
          json::field<D, Shared<SavedMessage>>("messages", &S::messages),
          json::defaulted<D, Shared<ActivityEntry>>("activities", &S::activities),
          json::defaulted<D, Shared<changes::ChangeEntry>>("changes", &S::changes),
          json::defaulted<D, engine::usage::Usage>("usage", &S::usage),
          json::defaulted<D, engine::usage::TurnTokens>("turn_tokens", &S::turn_tokens),
          json::defaulted<D, std::map<std::uint64_t, std::string>>("turn_models", &S::turn_models),
          json::defaulted<D, std::vector<engine::protocol::TaskItem>>("tasks", &S::tasks),
          json::field<D, std::string>("draft", &S::draft),
          json::defaulted<D, std::vector<Attachment>>("attachments", &S::attachments),
          json::field<D, engine::protocol::Provider>("provider", &S::provider),
          json::field<D, engine::protocol::SessionOptions>("options", &S::options)),
      std::make_tuple(action),
      std::make_tuple(
          json::defaulted<D, std::vector<queue::QueuedMessage>>("queue", &S::queue),
          json::defaulted<D, std::uint64_t>("next_queued", &S::next_queued),
          json::defaulted<D, bool>("queue_paused", &S::queue_paused),
          json::field<D, std::optional<queue::QueueEdit>>("queue_edit", &S::queue_edit),
          json::field<D, std::optional<fork::PromptEdit>>("prompt_edit", &S::prompt_edit),
          json::field<D, std::optional<queue::Draft>>("last_submission", &S::last_submission),
          json::field<D, std::optional<engine::protocol::TurnStatus>>("last_outcome", &S::last_outcome),
          json::defaulted<D, bool>("unseen", &S::unseen), json::field<D, bool>("busy", &S::busy),
          json::field<D, std::string>("status", &S::status),
          json::field<D, std::optional<std::string>>("error", &S::error),
          json::field<D, std::optional<std::string>>("session_id", &S::session_id),
          json::field<D, std::optional<std::string>>("fork_at", &S::fork_at),
          json::defaulted<D, std::vector<std::string>>("replaced", &S::replaced),
          json::field<D, std::optional<std::string>>("imported", &S::imported),
          json::defaulted<D, std::vector<handoff::Handoff>>("handoffs", &S::handoffs),
          json::field<D, std::optional<issues::IssueLink>>("issue", &S::issue),
          json::field<D, std::string>("model", &S::model), json::field<D, std::uint64_t>("turn", &S::turn)));
}

}  // namespace detail

}  // namespace desktop::ai::storage

template <>
struct base::json::Codec<desktop::ai::storage::SavedMessage> {
  static void write(Writer& w, const desktop::ai::storage::SavedMessage& message);
  static bool read(Reader& r, desktop::ai::storage::SavedMessage& message);
};

template <>
struct base::json::Codec<desktop::ai::storage::detail::ActionReading> {
  static void write(Writer& w, const desktop::ai::storage::detail::ActionReading& action);
  static bool read(Reader& r, desktop::ai::storage::detail::ActionReading& action);
};

template <>
struct base::json::Record<desktop::ai::storage::SavedThread> {
  using T = desktop::ai::storage::SavedThread;
  static constexpr std::string_view name = "SavedThread";
  static constexpr auto fields = desktop::ai::storage::detail::saved_thread_fields<T>(
      json::field<T, std::optional<desktop::ai::actions::MessageAction>>("action", &T::action));
};

template <>
struct base::json::Record<desktop::ai::storage::detail::SavedThreadReading> {
  using T = desktop::ai::storage::detail::SavedThreadReading;
  static constexpr std::string_view name = "SavedThread";
  static constexpr auto fields = desktop::ai::storage::detail::saved_thread_fields<T>(
      json::field<T, std::optional<desktop::ai::storage::detail::ActionReading>>("action", &T::action_read));
};

// Written by its table; read through the lenient form, logging a stray
// action with the thread's id.
template <>
struct base::json::Codec<desktop::ai::storage::SavedThread> {
  static void write(Writer& w, const desktop::ai::storage::SavedThread& thread);
  static bool read(Reader& r, desktop::ai::storage::SavedThread& thread);
};

template <>
struct base::json::Record<desktop::ai::storage::Snapshot> {
  using T = desktop::ai::storage::Snapshot;
  static constexpr std::string_view name = "Snapshot";
  static constexpr auto fields =
      std::make_tuple(json::field("active", &T::active), json::field("next_id", &T::next_id),
                      json::field("threads", &T::threads), json::defaulted("view", &T::view),
                      json::defaulted("models", &T::models), json::defaulted("stash", &T::stash),
                      json::defaulted("imports_settled", &T::imports_settled));
};
