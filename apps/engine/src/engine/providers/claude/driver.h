// The driver of a chat whose agent is Claude Code, run in its stream-JSON mode
// with permission prompts on the same streams. It keeps the session's and
// the running turn's state, turns every line Claude Code prints into effects
// for the session, and writes the user's prompts, steering messages,
// interrupts and answers as JSON lines for Claude Code's input.
//
// The operations live in several files by theme: turn control here and in
// driver.cpp, line reading in stream.cpp, notices and control answers in
// notices.cpp, permission and question requests in requests.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>

#include "engine/attachments/prompt.h"
#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/protocol/activity.h"
#include "engine/protocol/options.h"
#include "engine/providers/driver.h"
#include "engine/providers/effect.h"
#include "engine/runtime/clock.h"

namespace engine::providers::claude {

// The fixed request ids of the driver's own control requests; the answers
// are recognised by them.
inline constexpr std::string_view k_init_request = "tavrolith-init";
inline constexpr std::string_view k_interrupt_request = "tavrolith-interrupt";
inline constexpr std::string_view k_context_request = "tavrolith-context";
inline constexpr std::string_view k_stop_task_request = "tavrolith-stop-task";

// A permission or question request of Claude Code that waits for the user.
struct Pending {
  // Exactly as sent in the request event.
  protocol::UserRequest user_request;
  // The control request's "request" object, kept whole: the answer reads the
  // tool's name, its input and the permission suggestions from it again.
  json::Value request;
};

// The last thinking block of a whole assistant message: its message id,
// reasoning item id, text, and whether the block kept before it belonged to
// the same message.
struct LastThinking {
  std::string message_id;
  std::string item_id;
  std::string text;
  bool same = false;
};

// A tool call being streamed: its id, name and the input JSON text so far.
struct StreamTool {
  std::string id;
  std::string name;
  std::string input;
};

class Claude final : public Driver {
 public:
  using Now = std::function<runtime::Instant()>;

  // `now` is the clock that the end of a turn and finished background tasks
  // read; by default the current runtime's clock, or the steady clock
  // outside a runtime.
  Claude(std::uint32_t pid, std::optional<std::string> resume, protocol::SessionOptions options, Now now = {});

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
  Effects stop_agent(const std::string& activity) override;
  Effects context_usage() override;

  // The user message of a prompt (images first, then the text); skill
  // attachments are not sent.
  static json::Value user_message(attachments::Prompt prompt);

  // Facts for tests and the session.
  bool ready() const { return m_ready; }
  bool running() const { return m_running; }
  const std::optional<std::string>& session_id() const { return m_session_id; }
  std::size_t pending_count() const { return m_pending.size(); }

 private:
  // Turn control.
  Effects end(const json::Value& result);
  Effects release();
  std::optional<Effect> turn_id();
  void finished(std::uint64_t count);
  Effects settle_held();
  Effects session_state(const json::Value& state);
  Effects tool(const std::string& id, const std::string& name, const json::Value& input);
  Effects tool_state(const json::Value& item, protocol::ActivityState state);
  // Sends the decision on a pending request, forgets the request and puts
  // its tool back to running.
  Effects decide(std::map<std::string, Pending>::iterator pending, json::Value decision);
  // Forgets every request still waiting for the user when the turn ends,
  // telling the desktop only; Claude Code gets no answer for them.
  Effects drop_pending();
  runtime::Instant now() const { return m_now(); }

  // Line reading.
  Reading dispatch(json::Value& line);
  Effects subagent_line(const json::Value& line);
  Effects user_line(const json::Value& line);
  Effects assistant_line(const json::Value& line);
  Effects stream_event(const json::Value& line);
  Reading system_line(const json::Value& line);
  Effects result_line(json::Value line);
  Reading control_response(const json::Value& line);
  Effects control_cancel(const json::Value& line);
  Effects rate_limit(const json::Value& line);
  Effects command_lifecycle(const json::Value& line);
  Reading initialized(const json::Value& response);
  bool turn_runs() const { return m_running || m_woke; }

  // Requests.
  Effects request(const json::Value& line);

  std::uint32_t m_pid = 0;
  protocol::SessionOptions m_options;
  std::optional<std::string> m_resume;
  std::optional<std::string> m_session_id;
  std::string m_model;
  bool m_ready = false;
  std::optional<attachments::Prompt> m_queued_prompt;
  bool m_running = false;
  bool m_stopping = false;
  bool m_woke = false;
  bool m_busy = false;
  std::optional<std::string> m_last_uuid;
  std::optional<std::string> m_last_error;
  std::optional<Effect> m_held_limit;
  std::string m_message_id;
  std::string m_text_id;
  std::string m_text;
  std::string m_thinking_id;
  std::uint64_t m_thinking_count = 0;
  std::optional<LastThinking> m_last_thinking;
  std::map<std::uint64_t, StreamTool> m_stream_tools;
  std::map<std::uint64_t, std::string> m_stream_thinking;
  std::uint64_t m_stream_thinking_count = 0;
  std::map<std::string, protocol::Activity> m_tools;
  std::set<std::string> m_subagent_tools;
  std::map<std::string, Pending> m_pending;
  std::uint64_t m_steer_request = 0;
  std::optional<std::string> m_steer_uuid;
  bool m_steer_queued = false;
  bool m_lifecycle = false;
  std::optional<json::Value> m_held_result;
  runtime::Instant m_held_at{};
  std::set<std::string> m_background;
  std::map<std::string, std::string> m_tasks;
  std::uint64_t m_notifications = 0;
  bool m_awaiting_background = false;
  std::optional<runtime::Instant> m_quiet_since;
  bool m_auto_notice_shown = false;
  Now m_now;
};

}  // namespace engine::providers::claude
