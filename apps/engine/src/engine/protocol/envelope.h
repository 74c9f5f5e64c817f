// The engine's side of the conversation: every line that the engine writes is
// an Envelope, which names a chat and turn and carries one Event. The engine
// encodes envelopes; the desktop decodes them.
//
// Index:
//   EngineState, TurnStatus
//   event::*   the 34 variants of Event, in declaration order
//   Event, Envelope, encode_envelope, decode_envelope
//   JSON descriptions of all of the above
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/accounts/identity.h"
#include "base/result.h"
#include "engine/changes/change_set.h"
#include "base/json/codec.h"
#include "engine/base_names.h"
#include "engine/protocol/activity.h"
#include "engine/protocol/catalog.h"
#include "engine/protocol/chat_id.h"
#include "engine/protocol/history.h"
#include "engine/protocol/options.h"
#include "engine/protocol/setup.h"
#include "engine/usage/usage.h"

namespace engine::protocol {

// The state of the engine connection. The engine itself only ever reports
// "connected"; the desktop's connection reports the others with the same
// record.
enum class EngineState { Idle, Connecting, Connected, Disconnected };

// How a turn ended.
enum class TurnStatus { Completed, Interrupted, Failed };

// The variants of Event. Each is a plain record that owns its fields; "check"
// and "request" echo the numbers of the command being answered.
namespace event {

// Connection and setup.

struct Connection {
  EngineState state = EngineState::Idle;
  std::optional<std::string> error;
  std::optional<std::uint32_t> pid;

  friend bool operator==(const Connection&, const Connection&) = default;
};

struct Usage {
  usage::UsageUpdate update;

  friend bool operator==(const Usage&, const Usage&) = default;
};

struct CapabilitiesChecked {
  std::uint64_t check = 0;
  CapabilityCatalog catalog;

  friend bool operator==(const CapabilitiesChecked&, const CapabilitiesChecked&) = default;
};

struct ProvidersChecked {
  std::uint64_t check = 0;
  std::vector<ProviderStatus> providers;

  friend bool operator==(const ProvidersChecked&, const ProvidersChecked&) = default;
};

// The desktop reads it; the engine's provider check always answers with
// ProvidersChecked.
struct ProviderCheckFailed {
  std::uint64_t check = 0;
  std::string error;

  friend bool operator==(const ProviderCheckFailed&, const ProviderCheckFailed&) = default;
};

// Streaming events of a session and turn.

struct Status {
  std::string text;

  friend bool operator==(const Status&, const Status&) = default;
};

// The agent started working again on its own, outside a turn the desktop began.
struct Woke {
  friend bool operator==(const Woke&, const Woke&) = default;
};

struct Session {
  // The agent's own session or thread id.
  std::string id;
  std::string model;
  // The agent's child process.
  std::uint32_t pid = 0;

  friend bool operator==(const Session&, const Session&) = default;
};

// With `append` the text adds to what was sent for `id`; without, it
// replaces it.
struct Text {
  std::string id;
  std::string text;
  bool append = false;

  friend bool operator==(const Text&, const Text&) = default;
};

struct Reasoning {
  std::string id;
  std::string text;
  bool append = false;

  friend bool operator==(const Reasoning&, const Reasoning&) = default;
};

struct Tasks {
  std::vector<TaskItem> items;

  friend bool operator==(const Tasks&, const Tasks&) = default;
};

struct Commands {
  std::vector<Capability> entries;

  friend bool operator==(const Commands&, const Commands&) = default;
};

// Distinct from the record it carries, protocol::Activity.
struct Activity {
  protocol::Activity activity;

  friend bool operator==(const Activity&, const Activity&) = default;
};

// Adds to the output of the activity `id`.
struct ActivityOutput {
  std::string id;
  std::string text;

  friend bool operator==(const ActivityOutput&, const ActivityOutput&) = default;
};

struct Changes {
  engine::changes::ChangeSet changes;

  friend bool operator==(const Changes&, const Changes&) = default;
};

// Requests that wait for the user.

struct Request {
  UserRequest request;

  friend bool operator==(const Request&, const Request&) = default;
};

struct RequestResolved {
  std::string id;

  friend bool operator==(const RequestResolved&, const RequestResolved&) = default;
};

struct RequestFailed {
  std::string id;
  std::string error;

  friend bool operator==(const RequestFailed&, const RequestFailed&) = default;
};

// The answer to a steer: no error when the agent took it.
struct SteerResult {
  std::uint64_t request = 0;
  std::optional<std::string> error;

  friend bool operator==(const SteerResult&, const SteerResult&) = default;
};

struct TurnId {
  std::string id;

  friend bool operator==(const TurnId&, const TurnId&) = default;
};

// History.

struct Forked {
  std::optional<std::string> session;
  std::optional<std::string> error;

  friend bool operator==(const Forked&, const Forked&) = default;
};

struct Rewound {
  std::optional<std::string> error;

  friend bool operator==(const Rewound&, const Rewound&) = default;
};

struct SessionsListed {
  std::uint64_t check = 0;
  std::vector<SavedSession> sessions;
  std::optional<std::string> error;

  friend bool operator==(const SessionsListed&, const SessionsListed&) = default;
};

struct FoldersListed {
  std::uint64_t check = 0;
  std::vector<KnownFolder> folders;

  friend bool operator==(const FoldersListed&, const FoldersListed&) = default;
};

struct SessionOpened {
  std::uint64_t check = 0;
  std::optional<std::string> session;
  std::vector<PastMessage> messages;
  std::optional<std::string> error;

  friend bool operator==(const SessionOpened&, const SessionOpened&) = default;
};

// The end of a turn.

struct Done {
  TurnStatus status = TurnStatus::Completed;
  std::optional<std::string> error;

  friend bool operator==(const Done&, const Done&) = default;
};

// Accounts.

struct SignInUrl {
  std::string url;

  friend bool operator==(const SignInUrl&, const SignInUrl&) = default;
};

struct ProviderActionDone {
  ProviderAction action = ProviderAction::Install;
  std::optional<std::string> error;

  friend bool operator==(const ProviderActionDone&, const ProviderActionDone&) = default;
};

struct AccountSignIn {
  std::filesystem::path dir;
  SignInStep step;

  friend bool operator==(const AccountSignIn&, const AccountSignIn&) = default;
};

// `dir` is none for the agent's default account.
struct AccountChecked {
  Provider provider = Provider::Codex;
  std::optional<std::filesystem::path> dir;
  std::optional<accounts::Identity> identity;
  std::vector<usage::Limit> limits;

  friend bool operator==(const AccountChecked&, const AccountChecked&) = default;
};

// On failure `limits` is empty, `error` says why and `retry_after` is the
// wait in seconds before the next read; on success `retry_after` is 0.
struct LimitsRead {
  Provider provider = Provider::Codex;
  std::optional<std::filesystem::path> dir;
  std::vector<usage::Limit> limits;
  std::optional<std::string> error;
  std::uint64_t retry_after = 0;

  friend bool operator==(const LimitsRead&, const LimitsRead&) = default;
};

// Account state raised by a running agent; the envelope's chat says whose.

struct Limited {
  // Seconds since the Unix epoch when the limit lifts, if the agent said.
  std::optional<std::uint64_t> resets_at;

  friend bool operator==(const Limited&, const Limited&) = default;
};

struct SignedOut {
  friend bool operator==(const SignedOut&, const SignedOut&) = default;
};

struct Refused {
  friend bool operator==(const Refused&, const Refused&) = default;
};

}  // namespace event

// The one kind of message from the engine to the desktop. The order of the
// variants is the order in which a refused tag lists them.
using Event = std::variant<
    event::Connection, event::Usage, event::CapabilitiesChecked, event::ProvidersChecked,
    event::ProviderCheckFailed, event::Status, event::Woke, event::Session, event::Text,
    event::Reasoning, event::Tasks, event::Commands, event::Activity, event::ActivityOutput,
    event::Changes, event::Request, event::RequestResolved, event::RequestFailed,
    event::SteerResult, event::TurnId, event::Forked, event::Rewound, event::SessionsListed,
    event::FoldersListed, event::SessionOpened, event::Done, event::SignInUrl,
    event::ProviderActionDone, event::AccountSignIn, event::AccountChecked, event::LimitsRead,
    event::Limited, event::SignedOut, event::Refused>;

// One line of the engine's output. `chat` is {0, 0} for an event of the whole
// connection and {P, 0} for an answer to a command of page P; `turn` is 0
// when the event belongs to no turn.
struct Envelope {
  ChatId chat;
  std::uint64_t turn = 0;
  Event event;

  friend bool operator==(const Envelope&, const Envelope&) = default;
};

// Appends the envelope's compact JSON object (no line feed) to `out`. Fails
// only when a path in the event is not UTF-8 ("path contains invalid UTF-8
// characters"), and then appends nothing: the record fails alone.
Result<void> encode_envelope(std::string& out, const Envelope& envelope);

// Reads one line (without its line ending) into an envelope. A failure
// carries the reader's message, ending in " at line L column C".
Result<Envelope> decode_envelope(std::string_view line);

}  // namespace engine::protocol

// ---------------------------------------------------------------------------
// JSON descriptions

template <>
struct base::json::Enum<engine::protocol::EngineState> {
  using E = engine::protocol::EngineState;
  static constexpr std::string_view name = "EngineState";
  static constexpr std::array values = {
      std::pair{E::Idle, std::string_view("idle")},
      std::pair{E::Connecting, std::string_view("connecting")},
      std::pair{E::Connected, std::string_view("connected")},
      std::pair{E::Disconnected, std::string_view("disconnected")},
  };
};

template <>
struct base::json::Enum<engine::protocol::TurnStatus> {
  using E = engine::protocol::TurnStatus;
  static constexpr std::string_view name = "TurnStatus";
  static constexpr std::array values = {
      std::pair{E::Completed, std::string_view("completed")},
      std::pair{E::Interrupted, std::string_view("interrupted")},
      std::pair{E::Failed, std::string_view("failed")},
  };
};

// Declares the description of an event variant: its name, its tag and its
// fields (every optional one nullable, so that the array form must hold all).
#define TAVROLITH_EVENT_RECORD(Variant, tag_text, ...)                  \
  template <>                                                           \
  struct base::json::Record<engine::protocol::event::Variant> {      \
    using T = engine::protocol::event::Variant;                                \
    static constexpr std::string_view name = #Variant;                  \
    static constexpr std::string_view tag = tag_text;                   \
    static constexpr auto fields = std::make_tuple(__VA_ARGS__);        \
  }

TAVROLITH_EVENT_RECORD(Connection, "connection", json::field("state", &T::state),
                       json::nullable("error", &T::error), json::nullable("pid", &T::pid));
TAVROLITH_EVENT_RECORD(Usage, "usage", json::field("update", &T::update));
TAVROLITH_EVENT_RECORD(CapabilitiesChecked, "capabilities_checked", json::field("check", &T::check),
                       json::field("catalog", &T::catalog));
TAVROLITH_EVENT_RECORD(ProvidersChecked, "providers_checked", json::field("check", &T::check),
                       json::field("providers", &T::providers));
TAVROLITH_EVENT_RECORD(ProviderCheckFailed, "provider_check_failed", json::field("check", &T::check),
                       json::field("error", &T::error));
TAVROLITH_EVENT_RECORD(Status, "status", json::field("text", &T::text));
TAVROLITH_EVENT_RECORD(Woke, "woke");
TAVROLITH_EVENT_RECORD(Session, "session", json::field("id", &T::id), json::field("model", &T::model),
                       json::field("pid", &T::pid));
TAVROLITH_EVENT_RECORD(Text, "text", json::field("id", &T::id), json::field("text", &T::text),
                       json::field("append", &T::append));
TAVROLITH_EVENT_RECORD(Reasoning, "reasoning", json::field("id", &T::id), json::field("text", &T::text),
                       json::field("append", &T::append));
TAVROLITH_EVENT_RECORD(Tasks, "tasks", json::field("items", &T::items));
TAVROLITH_EVENT_RECORD(Commands, "commands", json::field("entries", &T::entries));
TAVROLITH_EVENT_RECORD(Activity, "activity", json::field("activity", &T::activity));
TAVROLITH_EVENT_RECORD(ActivityOutput, "activity_output", json::field("id", &T::id),
                       json::field("text", &T::text));
TAVROLITH_EVENT_RECORD(Changes, "changes", json::field("changes", &T::changes));
TAVROLITH_EVENT_RECORD(Request, "request", json::field("request", &T::request));
TAVROLITH_EVENT_RECORD(RequestResolved, "request_resolved", json::field("id", &T::id));
TAVROLITH_EVENT_RECORD(RequestFailed, "request_failed", json::field("id", &T::id),
                       json::field("error", &T::error));
TAVROLITH_EVENT_RECORD(SteerResult, "steer_result", json::field("request", &T::request),
                       json::nullable("error", &T::error));
TAVROLITH_EVENT_RECORD(TurnId, "turn_id", json::field("id", &T::id));
TAVROLITH_EVENT_RECORD(Forked, "forked", json::nullable("session", &T::session),
                       json::nullable("error", &T::error));
TAVROLITH_EVENT_RECORD(Rewound, "rewound", json::nullable("error", &T::error));
TAVROLITH_EVENT_RECORD(SessionsListed, "sessions_listed", json::field("check", &T::check),
                       json::field("sessions", &T::sessions), json::nullable("error", &T::error));
TAVROLITH_EVENT_RECORD(FoldersListed, "folders_listed", json::field("check", &T::check),
                       json::field("folders", &T::folders));
TAVROLITH_EVENT_RECORD(SessionOpened, "session_opened", json::field("check", &T::check),
                       json::nullable("session", &T::session), json::field("messages", &T::messages),
                       json::nullable("error", &T::error));
TAVROLITH_EVENT_RECORD(Done, "done", json::field("status", &T::status),
                       json::nullable("error", &T::error));
TAVROLITH_EVENT_RECORD(SignInUrl, "sign_in_url", json::field("url", &T::url));
TAVROLITH_EVENT_RECORD(ProviderActionDone, "provider_action_done", json::field("action", &T::action),
                       json::nullable("error", &T::error));
TAVROLITH_EVENT_RECORD(AccountSignIn, "account_sign_in", json::field("dir", &T::dir),
                       json::field("step", &T::step));
TAVROLITH_EVENT_RECORD(AccountChecked, "account_checked", json::field("provider", &T::provider),
                       json::nullable("dir", &T::dir), json::nullable("identity", &T::identity),
                       json::field("limits", &T::limits));
TAVROLITH_EVENT_RECORD(LimitsRead, "limits_read", json::field("provider", &T::provider),
                       json::nullable("dir", &T::dir), json::field("limits", &T::limits),
                       json::nullable("error", &T::error), json::field("retry_after", &T::retry_after));
TAVROLITH_EVENT_RECORD(Limited, "limited", json::nullable("resets_at", &T::resets_at));
TAVROLITH_EVENT_RECORD(SignedOut, "signed_out");
TAVROLITH_EVENT_RECORD(Refused, "refused");

#undef TAVROLITH_EVENT_RECORD

// The desktop holds an event's members until it has found "type", which may
// stand anywhere in the object.
template <>
struct base::json::Union<engine::protocol::Event> {
  static constexpr std::string_view name = "Event";
  static constexpr std::string_view tag_key = "type";
  static constexpr bool holds_members = true;
};

template <>
struct base::json::Record<engine::protocol::Envelope> {
  using T = engine::protocol::Envelope;
  static constexpr std::string_view name = "Envelope";
  static constexpr auto fields = std::make_tuple(
      json::field("chat", &T::chat), json::field("turn", &T::turn), json::field("event", &T::event));
};
