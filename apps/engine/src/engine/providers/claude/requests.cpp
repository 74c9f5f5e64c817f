// Claude Code's permission and question requests: which are answered at
// once, how the others reach the user, and how the user's answer goes back.
#include "engine/providers/claude/driver.h"

#include "engine/protocol/envelope.h"
#include "engine/providers/activity/claude.h"
#include "engine/providers/claude/records.h"
#include "engine/providers/claude/wire.h"
#include "engine/providers/fields.h"
#include "engine/providers/requests/questions.h"
#include "engine/providers/requests/rules.h"

namespace engine::providers::claude {

using protocol::ActivityState;

// Returns a copy that callers may change or move while the stored request stays whole. A missing
// member gives a null value.
static json::Value copy_member(const json::Value& value, std::string_view name) {
  const json::Value* found = member(value, name);
  return found ? *found : json::Value();
}

static std::string indented(const json::Value& value) { return json::dump(value, json::Style::Pretty); }

// Either answers in the returned effects or parks the request in m_pending, where it waits for
// respond or approval_rule to find it by id.
Effects Claude::request(const json::Value& line) {
  std::string id = string(line, "request_id");
  const json::Value body = copy_member(line, "request");
  if (string(body, "subtype") != "can_use_tool")
    return {Effect::write(error_response(id, "Unsupported control request"))};
  // Outside a running turn the request is refused at once, so nothing is parked for a turn that is
  // ending.
  if (!m_running || m_stopping)
    return {Effect::write(error_response(id, "This turn is no longer accepting requests"))};
  json::Value input = copy_member(body, "input");
  std::string tool_name = string(body, "tool_name");

  // In Plan mode a tool call is denied here without asking the user and is not parked.
  // AskUserQuestion goes on, as the answers have to come from the user.
  if (m_options.mode == protocol::Mode::Plan && tool_name != "AskUserQuestion") {
    Effects effects;
    if (tool_name == "ExitPlanMode") {
      std::string plan = string(input, "plan");
      std::string_view message;
      if (!plan.empty()) {
        // The plan gets an id of its own, so request "r7" shows it as "plan-r7" and leaves the
        // streamed message's text alone. False marks a full text; streamed pieces pass true.
        effects.push_back(event(protocol::event::Text{"plan-" + id, plan, false}));
        message =
            "Tavrolith has shown this plan to the user. Remain in Plan mode and finish this turn without repeating the "
            "plan or mentioning this step. The user can select Agent in Tavrolith to implement it.";
      } else {
        message =
            "Remain in Plan mode. Present your final plan in your reply and finish this turn. The user can select "
            "Agent in Tavrolith to implement it.";
      }
      // Denied even when the plan has been shown: the message in the denial is what tells the
      // model to stay in Plan mode and finish its turn.
      effects.push_back(Effect::write(decision_response(id, deny(message))));
      effects.push_back(status_event("Plan ready \u00b7 select Agent after this turn to implement"));
      return effects;
    }
    effects.push_back(Effect::write(decision_response(
        id, deny("Plan mode cannot grant additional tool permissions. Use the available read-only tools and present "
                 "your plan. The user can switch to Agent to implement it."))));
    effects.push_back(status_event("Plan mode keeps editing permissions paused"));
    return effects;
  }

  protocol::UserRequest user_request;
  user_request.id = id;
  if (tool_name == "AskUserQuestion")
    user_request.questions = requests::questions(copy_member(input, "questions"), requests::QuestionKey::Text);
  // Decided by the questions that were read, not by the tool name: an AskUserQuestion that yields
  // none is shown as an ordinary approval.
  bool asks = !user_request.questions.empty();
  if (asks) {
    user_request.title = "Claude Code needs your answer";
  } else {
    user_request.title = "Allow " + tool_name + "?";
    std::optional<std::string> preview = activity::claude_edit(tool_name, input);
    user_request.detail = preview ? std::move(*preview) : indented(input);
    // The session text is set when the request proposes session rules. respond takes its absence
    // as "not offered" and refuses a session-wide answer.
    std::vector<json::Value> session_rules = requests::claude_session_rules(body);
    if (!session_rules.empty())
      user_request.session_approval =
          "Allow matching calls for this session using these provider-proposed rules:\n" +
          json::dump(json::Value(session_rules), json::Style::Pretty);
    // The user's choice comes back to approval_rule as a position in this list, so it must keep
    // the order of claude_saved_rules.
    user_request.rules =
        requests::display_rules(requests::claude_saved_rules(body), requests::RuleStyle::SavedSettings);
  }
  user_request.summary = approval_summary(body, input);
  user_request.deny_stops_turn = false;
  // Stored before the event below moves user_request away. The raw body is kept as well, because
  // the answer's input and rules are read from it later. A repeated id replaces the earlier entry.
  m_pending[id] = Pending{user_request, body};
  Effects effects{event(protocol::event::Request{std::move(user_request)})};
  if (!asks) {
    Effects waiting = tool_state(body, ActivityState::Waiting);
    effects.insert(effects.end(), waiting.begin(), waiting.end());
  }
  return effects;
}

// What follows an accepted answer: the decision, the request's end, and the
// tool back to running.
static Effects answered(const std::string& id, json::Value decision) {
  Effects effects;
  effects.push_back(Effect::write(decision_response(id, std::move(decision))));
  effects.push_back(event(protocol::event::RequestResolved{id}));
  effects.push_back(status_event("Working"));
  return effects;
}

// Last step of both respond and approval_rule, for an answer that has passed their checks. Erasing
// the entry makes a second answer to the same id fail as already resolved.
Effects Claude::decide(std::map<std::string, Pending>::iterator pending, json::Value decision) {
  // The id is copied and the request moved out first, as the erase invalidates the iterator and
  // any reference to the entry.
  const std::string id = pending->first;
  json::Value request = std::move(pending->second.request);
  m_pending.erase(pending);
  Effects effects = answered(id, std::move(decision));
  Effects running = tool_state(request, ActivityState::Running);
  effects.insert(effects.end(), running.begin(), running.end());
  return effects;
}

// Each failure returns before decide, so the request stays pending and can be answered again.
Result<Effects> Claude::respond(const std::string& request_id, bool allow_it, bool for_session,
                                const Answers& answers) {
  auto found = m_pending.find(request_id);
  if (found == m_pending.end())
    return failure("This request has already been resolved");
  const Pending& pending = found->second;
  // A session-wide answer must be an approval, and the request must have offered one.
  if ((for_session && !allow_it) || (for_session && !pending.user_request.session_approval))
    return failure(std::string(protocol::k_no_session_approval_error));
  json::Value input = copy_member(pending.request, "input");
  json::Value decision;
  if (!allow_it) {
    decision = deny("The user denied this action.");
  } else {
    if (string(pending.request, "tool_name") == "AskUserQuestion") {
      // Checked before the answers are put into the tool input, so an invalid set leaves the
      // pending request as it was.
      if (Result<void> valid = requests::validate_answers(pending.user_request.questions, answers); !valid)
        return failure(valid.error().message);
      json::Value values = json::Value::object();
      // For example, "Blue" for a single-choice question "Which color?" becomes the member "Which
      // color?": "Blue"; a multi-select question gets an array even for one answer.
      for (auto& [question, value] : answer_values(answers, pending.user_request.questions))
        values[question] = std::move(value);
      if (input.is_null())
        input = json::Value::object();
      if (input.is_object())
        input["answers"] = std::move(values);
    }
    decision = allow(std::move(input));
    // The rules are taken from the stored request again, since session_approval holds them as
    // display text.
    if (for_session)
      decision["updatedPermissions"] = json::Value(requests::claude_session_rules(pending.request));
  }
  return decide(found, std::move(decision));
}

// Allows the call with its input unchanged and grants one saved rule. `rule` counts from zero in
// the list the user was shown.
Result<Effects> Claude::approval_rule(const std::string& request_id, std::uint64_t rule) {
  auto found = m_pending.find(request_id);
  if (found == m_pending.end())
    return failure("This request has already been resolved");
  const Pending& pending = found->second;
  if (rule >= pending.user_request.rules.size())
    return failure("This permission rule is not available.");
  // The shown list and this one come from different functions, so the index is checked against
  // both: the first check covers what was offered, the next one the access to `saved`.
  std::vector<json::Value> saved = requests::claude_saved_rules(pending.request);
  if (rule >= saved.size())
    return failure("This permission rule is not available.");
  json::Value decision = allow(copy_member(pending.request, "input"));
  json::Value granted = json::Value::array();
  granted.push_back(saved[rule]);
  decision["updatedPermissions"] = std::move(granted);
  return decide(found, std::move(decision));
}

}  // namespace engine::providers::claude
