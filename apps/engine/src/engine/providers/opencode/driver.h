// The driver of a chat whose agent is an OpenCode 2 server. The driver never
// touches the network: every request to the server is one JSON line written
// to the OpenCode bridge ({"id", "method", "path", "body"}), which performs
// it and answers with one "http" line; the server's event stream arrives as
// "event" lines, and the bridge's own news as "ready", "lost", "reconnected"
// and "failed".
//
// The operations live in several files by theme: the call table, the bridge's
// lines and the call results in driver.cpp; sessions, configuration and turns
// in turns.cpp; the event stream in events.cpp, with its streamed deltas read
// straight from their lines in stream.cpp; permissions, forms, answers and
// withdrawal in requests.cpp.
//
// Single-sequence: one session task owns it and calls it one operation at a
// time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/value.h"
#include "base/result.h"
#include "engine/attachments/prompt.h"
#include "engine/base_names.h"
#include "engine/protocol/activity.h"
#include "engine/protocol/envelope.h"
#include "engine/protocol/options.h"
#include "engine/providers/driver.h"
#include "engine/providers/effect.h"
#include "engine/runtime/clock.h"

namespace engine::providers::opencode {

// A request waiting for the user: a permission or a form.
struct Kind {
  enum class Type { Permission, Question };
  Type type = Type::Permission;
  // Permission: the permission's name, the patterns it asks for, the
  // patterns an answer for the session would allow, and the tool call that
  // needs it (root session only).
  std::string action;
  std::vector<std::string> resources;
  std::vector<std::string> save;
  std::optional<std::string> tool_call;
  // Question: the form's "fields" as sent.
  json::Value fields;
};

struct Pending {
  // The OpenCode session that asked (root or descendant).
  std::string session;
  protocol::UserRequest request;
  Kind kind;
};

// What a call in flight was for, with what its answer needs.
struct Call {
  enum class Type {
    Agents,
    Open,
    Setting,
    Prompt,
    Steer,
    Reply,
    Note,
    Approvals,
    Interrupt,
    Active,
    Requests,
    Messages,
    Reset,
    Lookup,
    Ignore,
  };
  explicit Call(Type type = Type::Ignore) : type(type) {}

  Type type;
  // Open: the agent the session was created with; Setting: the setting's
  // name; Requests and Lookup: the session id.
  std::optional<std::string> text;
  // Open: the rules the session was created with; Setting: the value sent;
  // Approvals: the rules sent.
  std::optional<json::Value> value;
  // Prompt and Messages: the turn; Steer: the steer's number.
  std::uint64_t number = 0;
  // Reply: the record answered and the note to post once it is accepted.
  std::optional<Pending> record;
  std::optional<std::string> note;
  // Active: after a reconnection; Requests: questions (else permissions).
  bool first = false;
  // Requests: stale.
  bool second = false;
};

class OpenCode final : public Driver {
 public:
  // The monotonic clock of the deadlines, and the wall clock in whole seconds
  // since the epoch for usage limits' reset times.
  using Clock = std::function<runtime::Instant()>;
  using Wall = std::function<std::uint64_t()>;

  OpenCode(std::filesystem::path folder, std::optional<std::string> resume, std::uint32_t pid,
           protocol::SessionOptions options, Clock clock = {}, Wall wall = {});

  // Driver
  Effects initialize(attachments::Prompt prompt) override;
  Reading receive(json::Value value) override;
  // Streamed text and reasoning deltas of the root session (stream.cpp).
  std::optional<Reading> receive_text(std::string_view line) override;
  Result<Effects> begin(attachments::Prompt prompt) override;
  Result<Effects> steer(std::uint64_t request, attachments::Prompt prompt) override;
  Effects stop() override;
  Result<Effects> respond(const std::string& request_id, bool allow, bool for_session,
                          const Answers& answers) override;
  Result<Effects> approval_rule(const std::string& request_id, std::uint64_t rule) override;
  Effects poll(runtime::Instant now) override;
  void set_fork_target(std::optional<std::string> target) override;

  // The full permission rule list for one OpenCode agent.
  json::Value rules_for(std::string_view agent) const;

  // Facts for tests.
  const std::optional<std::string>& session_id() const { return m_session; }
  const std::map<std::string, Pending>& pending() const { return m_pending; }
  const std::vector<json::Value>& approvals() const { return m_approvals; }
  const std::set<std::string>& children() const { return m_children; }
  const std::map<std::string, std::string>& background() const { return m_background; }
  std::size_t calls_in_flight() const { return m_calls.size(); }
  bool busy() const { return m_busy; }
  bool stopping() const { return m_stopping; }
  bool prompt_delivered() const { return m_prompt_delivered; }
  const std::optional<std::string>& inbox_id() const { return m_inbox_id; }
  const std::string& prompt_id() const { return m_prompt_id; }

 private:
  // Calls and the bridge's lines (driver.cpp).
  Effect call(std::string_view method, std::string path, std::optional<json::Value> body, Call what);
  Effect list_agents();
  Effect list(const std::string& session, bool questions, bool stale);
  Effects cancel_background();
  Effects resolved(const std::string& id);
  Reading answer(const json::Value& line);
  Reading answer_agents(const std::optional<std::string>& error, const json::Value& body);
  Reading answer_open(const Call& call, std::uint64_t status, const std::optional<std::string>& error,
                      const std::optional<std::string>& tag, const json::Value& body);
  Effects answer_active(const Call& call, const std::optional<std::string>& error, const json::Value& body);
  Effects answer_messages(const Call& call, const std::optional<std::string>& error, const json::Value& body);

  // Sessions, configuration and turns (turns.cpp).
  std::string agent_name() const;
  Effect open();
  Effects configure();
  Effects send_prompt();
  Effects interrupt();
  Effects finish(protocol::TurnStatus status, std::optional<std::string> error);

  // Events (events.cpp).
  Effects event(const json::Value& event);
  Effects root(std::string_view type, const json::Value& data);
  Effects tool(std::string_view type, const json::Value& data);
  Effects child_ended(const std::string& child, std::string_view type);
  Effects ended_root(const json::Value& end);
  Effects run_failed(const json::Value& end);
  Effects limited(const json::Value& run_error, const json::Value& event_error, std::string_view text) const;
  Effects route(const json::Value& event, const json::Value& item, bool question);
  bool streaming() const;

  // Permissions, forms and answers (requests.cpp).
  Effects permission(const json::Value& request);
  Effects form(const json::Value& form);
  Effects withdraw();
  bool belongs(const std::string& session) const;

  std::filesystem::path m_folder;
  std::vector<json::Value> m_approvals;
  std::vector<std::string_view> m_tried;
  std::string m_prompt_id;
  std::vector<std::pair<std::uint64_t, std::optional<std::string>>> m_steers;
  std::vector<std::string> m_injected;
  std::vector<json::Value> m_held;
  std::optional<std::string> m_resume;
  std::optional<std::string> m_fork;
  protocol::SessionOptions m_options;
  std::optional<std::string> m_session;
  std::optional<std::string> m_agent;
  std::optional<attachments::Prompt> m_prompt;
  std::optional<std::string> m_inbox_id;
  std::optional<json::Value> m_permission;
  std::optional<json::Value> m_model;
  std::optional<json::Value> m_early_end;
  std::optional<json::Value> m_failure;
  std::optional<runtime::Instant> m_ready_until;
  std::optional<runtime::Instant> m_relist_at;
  std::optional<runtime::Instant> m_settle_at;
  // Ordered maps and sets: effects for several entries go out in ascending
  // byte order of their keys.
  std::map<std::uint64_t, Call> m_calls;
  std::map<std::string, std::vector<json::Value>> m_agent_rules;
  std::set<std::string> m_delivered;
  std::set<std::string> m_enqueued;
  std::map<std::string, Pending> m_pending;
  std::set<std::string> m_children;
  std::map<std::string, std::optional<std::string>> m_parents;
  std::map<std::string, std::string> m_background;
  std::map<std::string, std::pair<std::string, protocol::Activity>> m_activities;
  std::uint64_t m_next_call = 1;
  std::uint64_t m_turn = 0;
  std::uint32_t m_pid = 0;
  bool m_check_active = false;
  bool m_busy = false;
  bool m_stopping = false;
  bool m_prompted = false;
  bool m_prompt_delivered = false;
  bool m_root_busy = false;
  Clock m_clock;
  Wall m_wall;
};

// One permission rule: {"action", "resource", "effect"}.
json::Value rule(std::string_view action, std::string_view resource, std::string_view effect);

// Whether the driver keeps one rule of an agent's own list: all denials and
// specific questions, and specific permissions for reading, editing and
// outside directories.
bool kept(const json::Value& rule);

// The label of a form field's option: its trimmed "label", else its trimmed
// "value", else "Option".
std::string label(const json::Value& option);

// "/api/session/<session>/form/<form>", and "?message=<note>" when a note is
// given; every part encoded as one component.
std::string form_path(std::string_view session, std::string_view form, std::optional<std::string_view> note);

// OpenCode's answer object for a form's fields and the user's answers, or the
// text that tells the user what to fix.
Result<json::Value> form_answer(const json::Value& fields, const Answers& answers);

// A new message id: "msg_", 12 hex digits of the wall clock's milliseconds
// and a counter, and 14 random characters. Ids of one process ascend.
std::string message_id();

// The file URL of a path, byte-wise percent-encoded.
std::string file_url(const std::filesystem::path& path);

// "/api/session/<session><suffix>", the session id encoded as one segment.
std::string path(std::string_view session, std::string_view suffix = {});
// The path of one entry of a session's inbox.
std::string inbox_path(std::string_view session, std::string_view inbox);

// The prompt's JSON body: "text" and, with images, "files".
json::Value message(const attachments::Prompt& prompt);

// "providerID/id" of a model object when both are texts, else empty.
std::string model_name(const std::optional<json::Value>& model);
// OpenCode's model object.
json::Value model_value(std::string_view provider, std::string_view id, const std::optional<std::string>& variant);

// The usage-limit reading of a failed run: nothing, or one "limited" event.
// `now` is the wall clock in seconds since the epoch.
Effects usage_limited(const json::Value& run_error, const json::Value& event_error, std::string_view text,
                      std::uint64_t now);

}  // namespace engine::providers::opencode
