// The driver of a chat whose agent speaks the Agent Client Protocol (Cursor,
// Grok Build, Antigravity and omp): JSON-RPC 2.0, one value per line. It
// initializes the agent, opens, loads or resumes the session, brings the
// session's settings in line with the chat's options before each prompt,
// turns session updates into the chat's events and ends turns by their stop
// reasons and time limits.
//
// The operations live in several files by theme: the connection, the session
// opening, turns and settings in driver.cpp; the reading of the agent's
// messages and session updates in updates.cpp; the answers to the driver's
// own calls, turn endings and the periodic checks in replies.cpp; the
// agent's requests of the user in requests.cpp, its forms in forms.cpp and
// the user's answers in answers.cpp.
//
// Single-sequence: one session task owns it and calls it one operation at a
// time.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/attachments/prompt.h"
#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/protocol/activity.h"
#include "engine/protocol/options.h"
#include "engine/providers/activity/acp.h"
#include "engine/providers/driver.h"
#include "engine/runtime/clock.h"

namespace engine::providers::acp {

// The driver's time limits; tests shrink them.
struct Limits {
  // Grok Build's replayed load counts as answered after this much quiet.
  runtime::Duration load_quiet = std::chrono::seconds(2);
  // A held-back stop reason settles after this long.
  runtime::Duration held_stop = std::chrono::seconds(5);
  // A prompt that gets nothing at all for this long is stopped.
  runtime::Duration silence = std::chrono::seconds(900);
  // An unanswered setting request fails the turn after this long.
  runtime::Duration setting = std::chrono::seconds(30);
  runtime::Duration antigravity_setting = std::chrono::seconds(120);
};

// What one of the driver's own requests was, kept until the agent answers.
struct Rpc {
  enum class Kind { Initialize, Open, SetConfigOption, SetMode, SetModel, Prompt, Steer };
  Kind kind = Kind::Initialize;
  // The setting's name for the setting kinds: option, mode or model id.
  std::string setting{};
  // The prompt number of a Prompt, the desktop's steer request of a Steer.
  std::uint64_t number = 0;
};

// An agent request that waits for the user, kept under the id of its
// UserRequest: the compact JSON text of the agent's id.
struct Pending {
  // The agent's JSON-RPC id exactly as received; every answer carries it.
  json::Value id;
  // The method as the driver read it (one leading underscore dropped).
  std::string method;
  // The request's params (null when absent); for a permission put as a
  // question, its "options" are only those offered to the user.
  json::Value params;
  protocol::UserRequest request;
};

// What a driver is made with besides the chat's facts.
struct Settings {
  Limits limits{};
  // The prefix of Grok Build's own extension methods: its vendor's domain and
  // a slash. Its tool member in a tool call's "_meta" is this prefix followed
  // by "tool".
  std::string grok_namespace = std::string(activity::k_grok_namespace);
  // The monotonic clock; by default the runtime's, or the steady clock
  // outside a runtime.
  std::function<runtime::Instant()> now{};
};

class Acp final : public Driver {
 public:

  Acp(protocol::Provider provider, const std::filesystem::path& folder, std::optional<std::string> session,
      std::uint32_t pid, protocol::SessionOptions options, Settings settings = {});

  // Driver
  Effects initialize(attachments::Prompt prompt) override;
  Reading receive(json::Value value) override;
  Result<Effects> begin(attachments::Prompt prompt) override;
  Result<Effects> steer(std::uint64_t request, attachments::Prompt prompt) override;
  Effects stop() override;
  Result<Effects> respond(const std::string& request_id, bool allow, bool for_session,
                          const Answers& answers) override;
  Result<Effects> approval_rule(const std::string& request_id, std::uint64_t rule) override;
  Effects poll(runtime::Instant now) override;
  bool opening_conversation() const override { return m_opening; }
  bool end_after_turn() const override { return m_end_after_turn; }
  void set_instructions(std::string instructions) override { m_instructions = std::move(instructions); }

  // The texts that name the provider to the user.
  std::string_view label() const;
  // What the user must do when the agent is signed out.
  static std::string signed_out(protocol::Provider provider);

  // Facts for tests.
  const std::optional<std::string>& session() const { return m_session; }
  bool ready() const { return m_ready; }
  bool running() const { return m_running; }
  bool loading() const { return m_loading; }
  const std::optional<std::string>& mode() const { return m_mode; }
  std::optional<std::string> model() const;
  std::optional<std::uint64_t> window() const;
  // The text that names the current prompt to Grok Build.
  std::string prompt_id() const;

 private:
  // Connection, session and turns (driver.cpp).
  Effect call(std::string_view method, json::Value params, Rpc rpc);
  Effect open();
  Result<Effects> opened(const json::Value& result);
  Effects finish(protocol::TurnStatus status, std::optional<std::string> error);
  Effects answer_pending(bool mark_interrupted);
  Effects configure();
  std::optional<Effects> set(const std::string& id, const std::string& value);
  bool current(const json::Value& value) const;
  void update_config(const json::Value& result);
  json::Value session_id() const;

  // Reading (updates.cpp).
  Effects notification(std::string_view method, const json::Value& params);
  Effects update(const json::Value& update, bool stale);
  Effects tool_call(const json::Value& update);
  Effects refuse_tool(const json::Value& tool_call, bool announce);
  protocol::Activity activity_of(const json::Value& tool_call) const;

  // The agent's requests of the user (requests.cpp, forms.cpp).
  Effects request(std::string_view method, const json::Value& message);
  bool accepting() const;
  Effects pend(json::Value id, std::string method, json::Value params, protocol::UserRequest request);
  Effects permission(const json::Value& id, const json::Value& params);
  Effects ask(std::string_view method, const json::Value& id, const json::Value& params);
  Effects plan(const json::Value& id, const json::Value& params);
  Effects exit_plan(const json::Value& id, const json::Value& params);
  Effects elicit(const json::Value& id, const json::Value& params);
  std::string needs_answer() const;

  // The user's answers (answers.cpp).
  Result<json::Value> permission_answer(const Pending& pending, bool allow, bool for_session,
                                        const Answers& answers);
  Effects resolve(std::map<std::string, Pending>::iterator pending, json::Value result);

  // Answers, endings and checks (replies.cpp).
  Reading answered(const Rpc& rpc, const json::Value& message);
  Reading succeeded(const Rpc& rpc, const json::Value& result);
  Reading failed(const Rpc& rpc, const json::Value& error);
  Effects settle(std::string_view reason, std::optional<std::string> message);
  Effects completed(std::string reason, std::optional<std::string> message, bool hold);
  std::optional<Effects> hook_denied(const json::Value& meta);

  protocol::Provider m_provider;
  std::string m_folder;
  std::optional<std::string> m_session;
  protocol::SessionOptions m_options;
  std::uint32_t m_pid = 0;
  Settings m_settings;
  std::string m_grok_tool_meta;
  std::uint64_t m_next_id = 1;
  std::map<std::uint64_t, Rpc> m_calls;
  std::optional<std::pair<std::uint64_t, runtime::Instant>> m_setting_call;
  // Ordered by key bytes: requests are answered in that order.
  std::map<std::string, Pending> m_pending;
  std::optional<attachments::Prompt> m_queued_prompt;
  json::Value m_config_options = json::Value::array();
  std::vector<std::string> m_configured;
  std::optional<std::string> m_mode;
  json::Value m_models;
  std::map<std::string, json::Value> m_tools;
  std::map<std::string, protocol::ActivityState> m_tool_states;
  std::uint64_t m_segment = 0;
  std::uint64_t m_prompt_number = 0;
  std::optional<std::string> m_retry_error;
  std::optional<std::pair<std::string, runtime::Instant>> m_deferred_stop;
  runtime::Instant m_last_line{};
  runtime::Duration m_silence{};
  std::optional<runtime::Instant> m_replayed_at;
  std::string m_instructions;
  bool m_append_instructions = false;
  bool m_loading = false;
  bool m_ready = false;
  bool m_running = false;
  bool m_stopping = false;
  bool m_awaiting_prompt = false;
  bool m_plan_accepted = false;
  bool m_opening = false;
  bool m_end_after_turn = false;
};

// The text when `value` is a string that is not blank (returned untrimmed).
std::optional<std::string> text(const json::Value& value);

// The content blocks of a prompt: its text, then each image.
json::Value blocks(std::string_view text, const std::vector<attachments::PromptImage>& images);

// A failure of Google's Cloud Code Assist service read out of an error text:
// its HTTP status and its message.
struct CloudCodeError {
  std::uint16_t status = 0;
  std::string message;
};
std::optional<CloudCodeError> cloud_code_error(std::string_view text);

// The answer to an agent's request.
json::Value reply(const json::Value& id, json::Value result);
json::Value error_reply(const json::Value& id, int code, std::string_view message);

}  // namespace engine::providers::acp
