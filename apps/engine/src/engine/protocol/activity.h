// The live state of an agent's turn besides its answer text: tool steps
// (Activity), approvals and questions that wait for the user (UserRequest),
// and the agent's own task list (TaskItem). The engine writes these records
// inside events; the desktop reads them and keeps activities and tasks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/codec.h"
#include "engine/base_names.h"

namespace engine::protocol {

// ---------------------------------------------------------------------------
// Activities

enum class ActivityKind { Tool, Command, File, Test, Skill, Mcp, Subagent };

enum class ActivityState { Running, Waiting, Completed, Failed, Interrupted, Unknown };

// One tool step of a turn. Each change re-sends the whole record under the
// same id; output in between may grow through "activity_output" events.
struct Activity {
  // The agent's own id of the tool call.
  std::string id;
  ActivityKind kind = ActivityKind::Tool;
  std::string title;
  std::string input;
  // Null while the step has no output yet.
  std::optional<std::string> output;
  ActivityState state = ActivityState::Running;
  std::optional<std::int64_t> exit_code;
  std::optional<std::uint64_t> duration_ms;

  friend bool operator==(const Activity&, const Activity&) = default;
};

// The shared activity builder keeps at most this many characters (Unicode
// scalar values) of a title. Input and output keep to the byte bound of the
// bounded activity text, next to the code that cuts them.
inline constexpr std::size_t k_activity_title_max_chars = 240;

// The engine's short display texts: "Test command", "Result unavailable".
std::string_view label(ActivityKind kind);
std::string_view label(ActivityState state);

// The progress line that names a step, such as "Test command · Failed".
std::string status_text(ActivityKind kind, ActivityState state);

// ---------------------------------------------------------------------------
// Requests

// One offered choice; choosing it puts its label into the answer list.
struct QuestionOption {
  std::string label;
  std::string description;

  friend bool operator==(const QuestionOption&, const QuestionOption&) = default;
};

struct Question {
  // The key of this question's answer in the "answers" of "respond".
  std::string id;
  std::string text;
  std::vector<QuestionOption> options;
  // The answer is masked and sent exactly as typed.
  bool secret = false;
  std::string header;
  bool multi_select = false;
  // No answer of one's own: only the listed options.
  bool choices_only = false;

  friend bool operator==(const Question&, const Question&) = default;
};

// A lasting rule that a request offers to save; "respond" picks it by its
// position in the request's list.
struct ApprovalRule {
  std::string label;
  std::string detail;

  friend bool operator==(const ApprovalRule&, const ApprovalRule&) = default;
};

// An approval or question that waits for the user until "request_resolved"
// names its id.
struct UserRequest {
  std::string id;
  std::string title;
  std::string detail;
  // Empty for a plain approval.
  std::vector<Question> questions;
  std::string summary;
  // What an approval for the rest of the agent session grants; none when the
  // request offers no such approval.
  std::optional<std::string> session_approval;
  bool deny_stops_turn = false;
  std::vector<ApprovalRule> rules;

  friend bool operator==(const UserRequest&, const UserRequest&) = default;
};

// The refusal of answers that do not fit a request's questions.
inline constexpr std::string_view k_unanswered_questions_error =
    "Answer each question before submitting.";
// The refusal of "session" true for a request without a session approval.
inline constexpr std::string_view k_no_session_approval_error =
    "This request does not support a session approval.";

// The "rules" list of a driver that offers at most one rule.
std::vector<ApprovalRule> rules_from(std::optional<ApprovalRule> rule);

// ---------------------------------------------------------------------------
// Tasks

enum class TaskStatus { Pending, InProgress, Completed };

// One entry of the agent's task list; every "tasks" event carries the whole
// list.
struct TaskItem {
  // Never blank: the task reader drops blank entries.
  std::string text;
  TaskStatus status = TaskStatus::Pending;

  friend bool operator==(const TaskItem&, const TaskItem&) = default;
};

}  // namespace engine::protocol

template <>
struct base::json::Enum<engine::protocol::ActivityKind> {
  using E = engine::protocol::ActivityKind;
  static constexpr std::string_view name = "ActivityKind";
  static constexpr std::array values = {
      std::pair{E::Tool, std::string_view("tool")},
      std::pair{E::Command, std::string_view("command")},
      std::pair{E::File, std::string_view("file")},
      std::pair{E::Test, std::string_view("test")},
      std::pair{E::Skill, std::string_view("skill")},
      std::pair{E::Mcp, std::string_view("mcp")},
      std::pair{E::Subagent, std::string_view("subagent")},
  };
};

template <>
struct base::json::Enum<engine::protocol::ActivityState> {
  using E = engine::protocol::ActivityState;
  static constexpr std::string_view name = "ActivityState";
  static constexpr std::array values = {
      std::pair{E::Running, std::string_view("running")},
      std::pair{E::Waiting, std::string_view("waiting")},
      std::pair{E::Completed, std::string_view("completed")},
      std::pair{E::Failed, std::string_view("failed")},
      std::pair{E::Interrupted, std::string_view("interrupted")},
      std::pair{E::Unknown, std::string_view("unknown")},
  };
};

template <>
struct base::json::Record<engine::protocol::Activity> {
  using T = engine::protocol::Activity;
  static constexpr std::string_view name = "Activity";
  static constexpr auto fields = std::make_tuple(
      json::field("id", &T::id), json::field("kind", &T::kind), json::field("title", &T::title),
      json::field("input", &T::input), json::nullable("output", &T::output),
      json::field("state", &T::state), json::nullable("exit_code", &T::exit_code),
      json::nullable("duration_ms", &T::duration_ms));
};

template <>
struct base::json::Record<engine::protocol::QuestionOption> {
  using T = engine::protocol::QuestionOption;
  static constexpr std::string_view name = "QuestionOption";
  static constexpr auto fields = std::make_tuple(json::field("label", &T::label),
                                                 json::defaulted("description", &T::description));
};

template <>
struct base::json::Record<engine::protocol::Question> {
  using T = engine::protocol::Question;
  static constexpr std::string_view name = "Question";
  static constexpr auto fields = std::make_tuple(
      json::field("id", &T::id), json::field("text", &T::text), json::field("options", &T::options),
      json::defaulted("secret", &T::secret), json::defaulted("header", &T::header),
      json::defaulted("multi_select", &T::multi_select),
      json::defaulted("choices_only", &T::choices_only));
};

template <>
struct base::json::Record<engine::protocol::ApprovalRule> {
  using T = engine::protocol::ApprovalRule;
  static constexpr std::string_view name = "ApprovalRule";
  static constexpr auto fields =
      std::make_tuple(json::field("label", &T::label), json::field("detail", &T::detail));
};

// The array form may stop anywhere after "questions": the members behind it
// all read as absent or default.
template <>
struct base::json::Record<engine::protocol::UserRequest> {
  using T = engine::protocol::UserRequest;
  static constexpr std::string_view name = "UserRequest";
  static constexpr auto fields = std::make_tuple(
      json::field("id", &T::id), json::field("title", &T::title), json::field("detail", &T::detail),
      json::field("questions", &T::questions), json::defaulted("summary", &T::summary),
      json::field("session_approval", &T::session_approval),
      json::defaulted("deny_stops_turn", &T::deny_stops_turn), json::defaulted("rules", &T::rules));
};

template <>
struct base::json::Enum<engine::protocol::TaskStatus> {
  using E = engine::protocol::TaskStatus;
  static constexpr std::string_view name = "TaskStatus";
  static constexpr std::array values = {
      std::pair{E::Pending, std::string_view("pending")},
      std::pair{E::InProgress, std::string_view("in_progress")},
      std::pair{E::Completed, std::string_view("completed")},
  };
};

template <>
struct base::json::Record<engine::protocol::TaskItem> {
  using T = engine::protocol::TaskItem;
  static constexpr std::string_view name = "TaskItem";
  static constexpr auto fields =
      std::make_tuple(json::field("text", &T::text), json::field("status", &T::status));
};
