// The driver of a Pi chat: Pi runs in its RPC mode, reading one JSON command
// per line and writing responses ("type" "response") and events. The driver
// frames every command with an id of its own, keeps the calls that wait for a
// response, checks the session and the approval guard before the first
// prompt, runs turns (model and thinking level first, then the prompt, then
// the wrap-up of entries and statistics), and turns Pi's events and extension
// dialogs into the chat's events and requests.
//
// Single-sequence: one session task owns it and calls it one operation at a
// time. The only process-wide state it reads is the guard's nonce.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/attachments/prompt.h"
#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/protocol/activity.h"
#include "engine/protocol/envelope.h"
#include "engine/protocol/options.h"
#include "engine/providers/activity/pi.h"
#include "engine/providers/driver.h"

namespace engine::providers::pi {

// What a pending command waits for; the number is the prompt's number for
// prompt, statistics and entries calls and the request number for steers.
struct Rpc {
  enum class Kind {
    GetState,
    GetCommands,
    Setting,
    Models,
    Prompt,
    Steer,
    ClearQueue,
    Statistics,
    Abort,
    Entries,
    ForkEntries,
    Fork,
  };
  Kind kind = Kind::GetState;
  std::uint64_t number = 0;
  // "model" or "thinking" for a setting call.
  std::string setting;
  // The command's "type", which Pi echoes in its response as "command".
  std::string command;
};

// An extension dialog that waits for the user.
struct Dialog {
  std::string method;
  protocol::UserRequest request;
  // For a guard approval, the tool call it asks about (possibly empty).
  std::optional<std::string> tool_call;
};

class Pi final : public Driver {
 public:
  Pi(std::optional<std::string> resume_file, std::uint32_t pid, protocol::SessionOptions options);

  Effects initialize(attachments::Prompt prompt) override;
  Reading receive(json::Value value) override;
  Result<Effects> begin(attachments::Prompt prompt) override;
  Result<Effects> steer(std::uint64_t request, attachments::Prompt prompt) override;
  Effects stop() override;
  Result<Effects> respond(const std::string& request_id, bool allow, bool for_session,
                          const Answers& answers) override;
  Result<Effects> approval_rule(const std::string& request_id, std::uint64_t rule) override;
  void set_fork_target(std::optional<std::string> target) override;

 private:
  // A response as the dispatch reads it.
  struct Answer {
    bool ok = false;
    std::string error;
    json::Value data;
  };

  Effect command(json::Value object, Rpc rpc);
  std::optional<std::string> call_for(const json::Value& line) const;
  Result<Effects> response(const json::Value& line);

  // Start-up and forks.
  Result<Effects> on_state(const Answer& answer);
  Result<Effects> on_commands(const Answer& answer);
  Result<Effects> on_fork_entries(const Answer& answer);
  Result<Effects> on_fork(const Answer& answer);

  // Turns.
  Effects configure();
  Effects send(json::Value prompt_command);
  Effects finish(protocol::TurnStatus status, std::optional<std::string> error);
  Effects wrap();
  Effects cancel_dialogs();
  bool pending(Rpc::Kind kind) const;
  bool prompt_pending() const;
  Effects on_prompt(const Rpc& rpc, const Answer& answer);
  Effects on_steer(const Rpc& rpc, const Answer& answer);
  Effects on_clear_queue();
  Effects on_entries(const Rpc& rpc, const Answer& answer);
  Effects on_statistics(const Rpc& rpc, const Answer& answer);
  Effects on_abort();
  Effects on_setting(const Rpc& rpc, const Answer& answer);
  Effects on_models(const Answer& answer);

  // Events and dialogs.
  Effects turn_event(std::string_view type, const json::Value& value);
  Effects text_update(const json::Value& value);
  Effects tool_event(std::string_view type, const json::Value& value);
  Effects compaction_end(const json::Value& value);
  Effects dialog(const json::Value& value);
  std::string block_id(std::uint64_t index) const;

  std::string m_model;
  std::vector<std::string> m_tried;
  std::deque<std::uint64_t> m_steers;
  std::optional<std::string> m_resume_file;
  std::optional<std::string> m_fork_target;
  std::optional<std::string> m_session_file;
  std::optional<std::string> m_since;
  protocol::SessionOptions m_options;
  std::optional<std::string> m_thinking;
  std::optional<attachments::Prompt> m_prompt;
  std::optional<std::string> m_failure;
  std::optional<json::Value> m_queued;
  std::optional<json::Value> m_sent;
  std::unordered_map<std::string, Rpc> m_calls;
  std::unordered_map<std::string, Dialog> m_dialogs;
  activity::OpenActivities m_activities;
  std::uint64_t m_next_id = 1;
  std::uint64_t m_prompts = 0;
  std::uint64_t m_user_messages = 0;
  std::uint64_t m_assistant_messages = 0;
  std::uint32_t m_pid = 0;
  bool m_wants_stats = false;
  bool m_guard_ok = false;
  bool m_active = false;
  bool m_stopping = false;
  bool m_prompt_sent = false;
  bool m_settled = false;
  bool m_compacting = false;
  // Pi has sent "agent_settled" in this chat. Pi releases that predate it end
  // their work with "agent_end" alone, which then settles the turn.
  bool m_reports_settled = false;
  // The turn was settled by an "agent_end" before Pi said whether it also
  // reports "agent_settled": a newer Pi may still stream until it does.
  bool m_settled_by_end = false;
};

}  // namespace engine::providers::pi
