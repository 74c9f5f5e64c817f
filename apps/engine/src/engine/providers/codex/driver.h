// The driver of a chat whose agent is Codex, run as its application server
// ("codex app-server") speaking JSON-RPC over its standard streams. It starts
// or resumes the chat's Codex thread, runs turns (start, steer, interrupt),
// turns Codex's notifications and items into the chat's events, keeps the
// server requests that wait for the user, and answers them.
//
// The operations live in several files by theme: the connection, the thread
// start and the turns in driver.cpp; the routing of notifications and the
// reading of Codex's errors in notifications.cpp; items, deltas and
// sub-agents in items.cpp; server requests and their answers in requests.cpp.
//
// Single-sequence: one session task owns it and calls it one operation at a
// time.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/attachments/prompt.h"
#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/catalog/codex_catalog.h"
#include "engine/protocol/activity.h"
#include "engine/protocol/options.h"
#include "engine/providers/driver.h"
#include "engine/providers/effect.h"
#include "engine/runtime/clock.h"
#include "engine/usage/usage.h"

namespace engine::providers::codex {

// How long Codex may take to answer a turn/start or a turn/steer.
inline constexpr runtime::Duration k_reply_limit = std::chrono::seconds(30);

// How many ended turns the driver remembers, to recognise their late
// notifications.
inline constexpr std::size_t k_retired_turns = 8;

// What one of the driver's own requests was, kept until Codex replies.
struct Rpc {
  enum class Kind { Initialize, ModelList, ThreadStart, Unarchive, TurnStart, LateTurnStart, Interrupt, Steer };
  Kind kind = Kind::Initialize;
  // The desktop's steer request, for Steer.
  std::uint64_t steer = 0;
};

// An outstanding request with the time it was sent.
struct Call {
  Rpc rpc;
  runtime::Instant sent{};
};

// A server request of Codex that waits for the user.
struct Pending {
  std::string method;
  // Exactly as sent in the request event; its id is the request's key.
  protocol::UserRequest request;
  // The request's id as Codex sent it; every answer carries it back.
  json::Value id;
  // The request's whole params, read again by the answer.
  json::Value params;
};

// A sub-agent tool call whose agents have not all finished.
struct AgentCall {
  protocol::Activity activity;
  std::vector<std::string> agents;
};

class Codex final : public Driver {
 public:
  using Now = std::function<runtime::Instant()>;

  // `thread` is the Codex thread to resume, absent for a new chat. `now` is
  // the clock that the send times of requests read: by default the current
  // runtime's clock, or the steady clock outside a runtime. `reply_limit`
  // bounds turn/start and turn/steer; tests shrink it.
  Codex(const std::filesystem::path& folder, std::optional<std::string> thread, std::uint32_t pid,
        protocol::SessionOptions options, Now now = {}, runtime::Duration reply_limit = k_reply_limit);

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
  Effects poll(runtime::Instant now) override;

  // The "input" array of a message: its text, then its skills, then its
  // images by path. Fails when a path is not UTF-8: sent altered, it would
  // name another file.
  static Result<json::Value> input(const attachments::Prompt& prompt);

  // Facts for tests.
  const std::optional<std::string>& thread_id() const { return m_thread_id; }
  const std::optional<std::string>& turn_id() const { return m_turn_id; }
  bool running() const { return m_running; }
  std::size_t pending_count() const { return m_pending.size(); }
  const std::deque<std::string>& retired_turns() const { return m_retired_turns; }

 private:
  // Connection and thread (driver.cpp).
  Effect call(std::string_view method, json::Value params, Rpc rpc);
  Effect start_thread();
  Effect session() const;
  void retire(const std::string& turn);
  bool retired(std::string_view turn) const;
  Effects resolve_pending();
  Effects finish(std::optional<std::string> turn, protocol::TurnStatus status, std::optional<std::string> error);
  Reading reply(std::uint64_t id, const json::Value& message);
  Reading on_initialize();
  Reading on_model_list(const json::Value& result);
  Reading on_thread_start(const json::Value& result);
  Reading on_thread_start_failed(const std::string& error);

  // Turns (driver.cpp).
  Effects interrupt();
  Effect interrupt_turn(const std::string& turn);
  std::optional<Effect> name_turn(const std::string& turn);
  Effects on_turn_start(const json::Value& result);
  Effects on_turn_start_failed(const std::string& error);
  Effects on_late_turn_start(const json::Value& result);
  bool late_start_outstanding() const;

  // Notifications (notifications.cpp).
  Effects notification(std::string_view method, const json::Value& params);
  std::optional<Effects> unexpected_turn(const json::Value& params);
  Effects turn_started(const json::Value& params);
  Effects turn_completed(const json::Value& params);
  Effects error_notification(const json::Value& params);
  Effects rate_limits(const json::Value& params);

  // Items and sub-agents (items.cpp).
  Effects item_notification(std::string_view method, const json::Value& params);
  Effects item(std::string_view method, const json::Value& item);
  protocol::ActivityState agents_state(const std::vector<std::string>& agents) const;
  Effects settle_agents();
  Effects subagent_turn_completed(const std::string& thread, const json::Value& params);
  bool running_item(const json::Value& params) const;

  // Server requests (requests.cpp).
  Effects request(std::string_view method, const json::Value& message);
  Effects answered(std::map<std::string, Pending>::iterator pending, json::Value result);

  std::string m_folder;
  protocol::SessionOptions m_options;
  std::uint32_t m_pid = 0;
  std::optional<std::string> m_thread_id;
  std::string m_model;
  std::optional<std::string> m_effort;
  catalog::CodexCatalog m_catalog;
  std::optional<attachments::Prompt> m_queued_prompt;
  std::optional<std::string> m_turn_id;
  std::optional<std::string> m_last_error;
  std::deque<std::string> m_retired_turns;
  std::unordered_set<std::string> m_stale_turns;
  std::vector<usage::Limit> m_limits;
  std::unordered_set<std::string> m_running_items;
  // Ordered by activity id, so that settled calls are reported in that order.
  std::map<std::string, AgentCall> m_agent_calls;
  std::unordered_map<std::string, bool> m_agent_states;
  std::unordered_set<std::string> m_subagent_threads;
  std::unordered_map<std::string, std::string> m_changed_paths;
  // Ordered by request id, so that expired calls are handled in that order.
  std::map<std::uint64_t, Call> m_calls;
  // Ordered by key bytes: requests failed at once are answered in that order.
  std::map<std::string, Pending> m_pending;
  std::uint64_t m_next_id = 1;
  bool m_turn_started = false;
  bool m_unarchive_tried = false;
  bool m_fresh_thread = false;
  bool m_thread_ready = false;
  bool m_running = false;
  bool m_stopping = false;
  Now m_now;
  runtime::Duration m_reply_limit;
};

// Whether Codex's error text says that the thread is archived.
bool archived(std::string_view error);

// The message of a Codex error object ("message", "codexErrorInfo",
// "additionalDetails"); nothing without a message.
std::optional<std::string> codex_error(const json::Value& error);

// Whether a Codex error object means that the account is signed out.
bool signed_out(const json::Value& error);

// The account's stop that a Codex error object reports: a `limited` event
// with the reset time read from `limits`, a `signed_out` event, or nothing.
// `now` is the wall clock in seconds since the Unix epoch.
Effects account_stop(const json::Value& error, const std::vector<usage::Limit>& limits, std::uint64_t now);

// Whether an MCP elicitation is Codex's own approval of an MCP tool call.
bool mcp_tool_approval(const json::Value& params);

// A plain confirmation form of an MCP elicitation: the line to show and the
// content to send when the user accepts. Nothing for any other form.
struct Confirmation {
  std::string text;
  json::Value content;
};
std::optional<Confirmation> elicitation_confirmation(const json::Value& params);

// The sub-agent threads of a sub-agent tool call: its receivers in order,
// then the agents of its states that are not among them.
std::vector<std::string> agent_threads(const json::Value& item);

}  // namespace engine::providers::codex
