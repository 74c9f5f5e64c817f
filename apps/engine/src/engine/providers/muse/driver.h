// The driver of a chat whose agent is Muse Code, run as "muse serve" speaking
// JSON-RPC 2.0 on its standard streams. Every request but "initialize" is
// scoped to the chat's Muse session and carries a fresh command id. The
// driver opens or resumes the session, switches its model, runs turns (start,
// steer, interrupt), maps Muse's notifications to the chat's events, shows
// approvals and questions to the user and sends the answers back.
//
// The operations live in several files by theme: the session, the turns and
// the dispatch of incoming messages in driver.cpp; approvals and answers in
// approvals.cpp; notifications, usage limits and retry notices in
// notifications.cpp; identifiers and small JSON helpers in wire.cpp.
//
// Single-sequence: one session task owns it and calls it one operation at a
// time.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "base/json/value.h"
#include "engine/attachments/prompt.h"
#include "engine/base_names.h"
#include "engine/protocol/activity.h"
#include "engine/protocol/options.h"
#include "engine/providers/driver.h"
#include "engine/providers/effect.h"

namespace engine::providers::muse {

// The reason sent when a question is dismissed, by the user or on their
// behalf.
inline constexpr std::string_view k_dismissed =
    "The user dismissed this question without answering. Continue without an answer: make reasonable assumptions "
    "and state them, or ask the user in your reply if you can't proceed.";

// What one of the driver's own requests was, kept until Muse answers it.
struct Call {
  enum class Type {
    Initialize,
    // "session/start" or "session/resume".
    Open,
    // "session/setApprovalMode" after a resume.
    Access,
    Model,
    // "turn/start".
    Prompt,
    Steer,
    // An answer whose refusal is shown to the user again.
    Reply,
    // "turn/interrupt" of the running turn.
    Interrupt,
    // A request whose answer nobody waits for.
    Quiet,
  };
  Call(Type type = Type::Quiet, std::string text = {}, std::uint64_t steer = 0)
      : type(type), text(std::move(text)), steer(steer) {}

  Type type;
  // The model id (Model), the command id (Prompt) or the request id (Reply).
  std::string text;
  // The desktop's steering request number (Steer).
  std::uint64_t steer;

  friend bool operator==(const Call&, const Call&) = default;
};

// What a request waiting for the user is.
struct Kind {
  enum class Type { Approval, Question };
  Type type = Type::Approval;
  // The approval's params as received and later updated, or the question
  // request's "questions" array as received.
  json::Value value;
};

// An approval or question of Muse waiting for the user.
struct Pending {
  protocol::UserRequest request;
  Kind kind;
  // Shown and unanswered: only such requests are withdrawn from the desktop.
  bool open = false;
};

// The latest snapshot of one session item of the current turn.
struct Item {
  json::Value value;
  std::uint64_t revision = 0;
};

class Muse final : public Driver {
 public:
  // The wall clock in whole seconds since the Unix epoch, read to decide
  // whether a usage limit's reset time lies ahead.
  using Wall = std::function<std::uint64_t()>;

  // `session` is the Muse session to resume; without one a new session id is
  // made. `wall` defaults to the system clock.
  Muse(const std::filesystem::path& folder, std::optional<std::string> session, std::uint32_t pid,
       protocol::SessionOptions options, Wall wall = {});

  // Driver
  Effects initialize(attachments::Prompt prompt) override;
  Reading receive(json::Value value) override;
  std::optional<Reading> receive_text(std::string_view line) override;
  Result<Effects> begin(attachments::Prompt prompt) override;
  Result<Effects> steer(std::uint64_t request, attachments::Prompt prompt) override;
  Effects stop() override;
  Result<Effects> respond(const std::string& request_id, bool allow, bool for_session,
                          const Answers& answers) override;
  Result<Effects> approval_rule(const std::string& request_id, std::uint64_t rule) override;

  // Facts for tests.
  const std::string& session_id() const { return m_session; }
  const std::string& model() const { return m_model; }
  const std::optional<std::string>& turn() const { return m_turn; }
  const std::optional<std::string>& idle_turn() const { return m_idle_turn; }
  const std::set<std::string>& queued() const { return m_queued; }
  const std::map<std::string, Pending>& pending() const { return m_pending; }
  const std::map<std::string, Item>& items() const { return m_items; }
  const std::deque<std::uint64_t>& steers() const { return m_steers; }
  std::size_t calls_in_flight() const { return m_calls.size(); }
  bool busy() const { return m_busy; }
  bool started() const { return m_started; }
  bool stopping() const { return m_stopping; }
  bool is_open() const { return m_opened; }
  bool holds_prompt() const { return m_prompt.has_value(); }

 private:
  // Session and requests (driver.cpp).
  bool full_access() const;
  Effect open();
  Effects opened();
  Effect command(std::string_view method, json::Value params, Call call);
  Effect write(std::string_view method, json::Value params, Call call);
  Reading answer(const json::Value& message);
  Reading on_success(const Call& call, const json::Value& result);
  Reading on_error(const Call& call, const json::Value& error, const std::string& text);

  // Turns (driver.cpp).
  Effects start_turn(attachments::Prompt prompt);
  Effects withdraw();
  Effects interrupt();
  Effects finish(protocol::TurnStatus status, std::optional<std::string> error);

  // Approvals and answers (approvals.cpp).
  Effect decide(const json::Value& params, std::string choice_id, Call call);
  Effects answered(const std::string& request_id, Effect write);

  // Notifications (notifications.cpp).
  Reading notification(std::string_view method, const json::Value& params);
  Effects snapshot(const json::Value& item);
  Effects delta(const json::Value& params);
  // A streamed delta of `field` ("text" when absent) of item `id`.
  Effects delta(const std::string& id, std::string piece, std::string_view field);
  Effects turn_started(const json::Value& params);
  Effects turn_completed(const json::Value& params);
  Reading closed(std::string_view method, const json::Value& params);
  Effects approval_requested(const json::Value& params);
  Effects approval_updated(const json::Value& params);
  Effects user_input_requested(const json::Value& params);
  Effects present(const std::string& id);
  Effects tool(const json::Value& item);
  Effects settled(const std::string& id);
  Effects limited(const json::Value& error, std::string_view text) const;

  std::string m_root;
  std::string m_turn_root;
  std::string m_session;
  std::string m_model;
  std::deque<std::uint64_t> m_steers;
  protocol::SessionOptions m_options;
  std::optional<attachments::Prompt> m_prompt;
  std::optional<std::string> m_turn;
  std::optional<std::string> m_idle_turn;
  json::Value m_usage;
  std::map<std::uint64_t, Call> m_calls;
  // Ordered sets and maps: effects for several entries go out in ascending
  // byte order of their keys.
  std::set<std::string> m_queued;
  std::map<std::string, Item> m_items;
  std::map<std::string, protocol::Activity> m_activities;
  std::map<std::string, Pending> m_pending;
  std::uint64_t m_next_call = 1;
  std::uint32_t m_pid = 0;
  bool m_resume = false;
  bool m_opened = false;
  bool m_busy = false;
  bool m_stopping = false;
  bool m_started = false;
  Wall m_wall;
};

// A new RFC 9562 version-7 UUID: the wall clock's milliseconds, then random
// bits from the operating system, as 36 lower-case characters.
std::string uuid();

// The "input" array of a message: its text when not empty, then its images
// inline as base64.
json::Value input(const attachments::Prompt& prompt);

// Adds `addition` to the text of `object`'s member `key` (a missing or
// non-text member counts as empty). `object` must be a JSON object.
void append(json::Value& object, std::string_view key, std::string_view addition);

// The non-empty text elements of an array joined with a blank line; empty for
// anything else.
std::string joined(const json::Value& value);

// The request shown to the user for an approval of Muse.
protocol::UserRequest approval_request(const std::string& id, const json::Value& params);

// What an approval touches: the subject's command, path, host, target or url,
// else "rawArgs".
std::string target(const json::Value& params);

// The best of the approval's "once" and "session" choices that pass `test`:
// "once" before any other scope, plain decisions before policy amendments,
// then the earlier one. Nothing when none passes.
const json::Value* choice(const json::Value& params, const std::function<bool(const json::Value&)>& test);
const json::Value* allow_once(const json::Value& params);
// The session choice of the request.
const json::Value* for_session(const json::Value& params);
// The choice id that declines the approval; "abort" when none is offered.
std::string refusal(const json::Value& params);
// Whether a choice saves a rule for the workspace.
bool saved(const json::Value& choice);

// The "answers" array of "userInput/answer" for Muse's questions, or the
// first question's refusal.
Result<json::Value> muse_answers(const json::Value& questions, const Answers& answers);

// Whether a failed turn or request ran into a usage limit: nothing when not,
// else one "limited" event with the latest reset time still ahead of `now`
// (seconds since the epoch) among the exhausted windows of `usage` and the
// error's own quota.
Effects limited(const json::Value& usage, const json::Value& error, std::string_view text, std::uint64_t now);

// The status line of a retry notification.
std::string retry_notice(const json::Value& params);

}  // namespace engine::providers::muse
