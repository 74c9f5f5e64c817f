// The Pi driver's reading of Pi's event stream, and Pi's extension dialogs:
// the questions of other extensions and the approvals that the guard asks
// for, shown to the user as requests and answered back to Pi.
#include "engine/providers/pi/driver.h"

#include <algorithm>
#include <utility>

#include "base/text.h"
#include "engine/base_names.h"
#include "engine/protocol/merge.h"
#include "engine/providers/builders.h"
#include "engine/providers/fields.h"
#include "engine/providers/pi/nonce.h"
#include "engine/providers/pi/wire.h"
#include "engine/providers/requests/questions.h"
#include "engine/providers/usage_reports.h"

namespace engine::providers::pi {

using protocol::TurnStatus;
namespace event = protocol::event;

namespace {

// What a guard approval says when the guard had to cut the tool's input to
// keep Pi's line within the engine's bound: the user must never approve a
// command believing they saw all of it.
constexpr std::string_view k_cut_notice =
    "Pi's tool input was too long to show in full. Only its start is shown; deny unless you trust the rest.";

// Accepts a number stored as unsigned, or a signed one that is not negative. A missing member, a
// negative number, a fraction or a string gives nullopt, so each caller picks its own fallback.
std::optional<std::uint64_t> unsigned_member(const json::Value& value, std::string_view name) {
  const json::Value* found = member(value, name);
  if (!found)
    return std::nullopt;
  // Checked first so that a value above the signed 64-bit maximum is read as it stands and never
  // goes through int64_t.
  if (found->is_number_unsigned())
    return found->get<std::uint64_t>();
  if (found->is_number_integer() && found->get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(found->get<std::int64_t>());
  return std::nullopt;
}

bool is_true(const json::Value& value, std::string_view name) {
  const json::Value* found = member(value, name);
  return found && found->is_boolean() && found->get<bool>();
}

// Not the negation of is_true(): a member that is missing or not a boolean makes both return
// false. Callers use the pair to tell an explicit answer from none.
bool is_false(const json::Value& value, std::string_view name) {
  const json::Value* found = member(value, name);
  return found && found->is_boolean() && !found->get<bool>();
}


}  // namespace

// The order of the checks matters. Responses, dialogs and the thinking level are handled whether
// or not a turn runs, then the flags are updated, and only then does the state of the turn decide
// whether an event counts.
Reading Pi::receive(json::Value value) {
  const json::Value* type_member = member(value, "type");
  if (!type_member || !type_member->is_string())
    return Effects{};
  std::string type = type_member->get<std::string>();

  if (type == "response") {
    Result<Effects> answered = response(value);
    if (!answered)
      return std::unexpected(std::move(answered).error());
    return std::move(*answered);
  }
  // Goes ahead of the turn checks because a dialog that arrives outside a turn still needs its
  // answer; dialog() cancels it then.
  if (type == "extension_ui_request")
    return dialog(value);
  if (type == "thinking_level_changed") {
    const json::Value* level = member(value, "level");
    // Cleared before the new level is read, so that an event without a usable level leaves the
    // level unknown and not stale.
    m_thinking.reset();
    if (level && level->is_string())
      m_thinking = level->get<std::string>();
    return Effects{};
  }
  // Noted even when no turn is active, because it decides how turn_event() treats every later
  // "agent_end".
  if (type == "agent_settled")
    m_reports_settled = true;
  if (type == "compaction_start")
    m_compacting = true;
  else if (type == "compaction_end")
    m_compacting = false;

  // The first turn of a newer Pi settles on its "agent_end" before its
  // "agent_settled" shows that it reports one: what it streams between the
  // two still belongs to the turn, up to the turn's "done".
  if (m_active && m_settled_by_end && !m_stopping && type != "agent_end" && type != "agent_settled")
    return turn_event(type, value);
  // An "agent_settled" that follows a settling "agent_end" ends up here and is dropped, so the
  // turn is not wrapped up twice. The held prompt below concerns only a turn with m_settled set;
  // for any other turn compaction_end() sends it.
  if (!m_active || m_settled) {
    // A prompt held for a compaction goes out when it ends, even though the
    // turn has not started running in Pi yet.
    if (type == "compaction_end" && m_active && !m_stopping && m_queued) {
      json::Value queued = std::move(*m_queued);
      // Moving the value out leaves the optional engaged, so without this reset the same prompt
      // would count as held and go out again after the next compaction.
      m_queued.reset();
      return send(std::move(queued));
    }
    return Effects{};
  }
  return turn_event(type, value);
}

// The id is built from counters, so the deltas of a block and its end event get the same one.
// Prompt 2, assistant message 3, content index 0 gives "pi-2-3-0".
std::string Pi::block_id(std::uint64_t index) const {
  return "pi-" + std::to_string(m_prompts) + "-" + std::to_string(m_assistant_messages) + "-" +
         std::to_string(index);
}

Effects Pi::turn_event(std::string_view type, const json::Value& value) {
  Effects effects;
  if (type == "message_start") {
    const json::Value* message = member(value, "message");
    std::string role = message ? string(*message, "role") : std::string();
    if (role == "assistant") {
      // Must advance before the message's updates arrive, because block_id() uses it; otherwise
      // block 0 of this message would share its id with block 0 of the previous one.
      ++m_assistant_messages;
    } else if (role == "user") {
      // The turn's own prompt is the first user message; each later one is
      // a steering message that Pi has now read.
      if (m_user_messages++ != 0 && !m_steers.empty()) {
        // Steers are resolved oldest first, one per user message. With requests 7 and 8 waiting,
        // the second user message of the turn resolves 7 and the third resolves 8.
        effects.push_back(Effect::event(event::SteerResult{m_steers.front(), std::nullopt}));
        m_steers.pop_front();
      }
    }
    return effects;
  }
  if (type == "message_update")
    return text_update(value);
  if (type == "message_end") {
    const json::Value* message = member(value, "message");
    if (!message || string(*message, "role") != "assistant")
      return effects;
    std::string reason = string(*message, "stopReason");
    // An aborted message is neither a failure nor a success, so a failure noted earlier stays as
    // it is.
    if (reason == "aborted")
      return effects;
    if (reason == "error") {
      std::string text = string(*message, "errorMessage");
      const json::Value* error = member(*message, "errorMessage");
      // The member is looked up again to tell an error text that is present, even if empty, from
      // one that is missing; only the latter gets the general sentence.
      m_failure = error && error->is_string() ? text : std::string("Pi's model request failed.");
    } else {
      // A message that ends well clears the failure of an earlier one, so an error that a retry
      // overcame does not stick to the turn.
      m_failure.reset();
    }
    return effects;
  }
  // "agent_settled" ends a turn. The Pi release the project pins (0.73.1)
  // never sends it, only "agent_end", so that one ends the turn until the
  // chat has seen an "agent_settled".
  if (type == "agent_settled" || (type == "agent_end" && !m_reports_settled)) {
    // A stopped or aborted turn finishes at once and skips the wrap-up of entries and statistics.
    if (m_stopping || is_true(value, "aborted"))
      return finish(TurnStatus::Interrupted, std::nullopt);
    // From here on receive() drops the turn's events, except those it lets through while
    // m_settled_by_end is set.
    m_settled = true;
    m_settled_by_end = type == "agent_end";
    return wrap();
  }
  if (type == "auto_retry_start") {
    // Attempt 2 of 3 shows as "Retrying (2/3)"; missing numbers count as 1.
    std::uint64_t attempt = unsigned_member(value, "attempt").value_or(1);
    std::uint64_t most = unsigned_member(value, "maxAttempts").value_or(1);
    effects.push_back(
        Effect::status("Retrying (" + std::to_string(attempt) + "/" + std::to_string(most) + ")"));
    return effects;
  }
  if (type == "auto_retry_end") {
    const json::Value* final_error = member(value, "finalError");
    // Only an explicit "success": false with a text replaces the failure; any other form of the
    // event changes nothing.
    if (is_false(value, "success") && final_error && final_error->is_string())
      m_failure = final_error->get<std::string>();
    return effects;
  }
  if (type == "compaction_start")
    return providers::compact("Compacting", std::nullopt, std::nullopt);
  if (type == "compaction_end")
    return compaction_end(value);
  if (type == "tool_execution_start" || type == "tool_execution_update" || type == "tool_execution_end")
    return tool_event(type, value);
  return effects;
}

Effects Pi::text_update(const json::Value& value) {
  Effects effects;
  const json::Value* update = member(value, "assistantMessageEvent");
  if (!update)
    return effects;
  std::string kind = string(*update, "type");
  bool reasoning = kind == "thinking_delta" || kind == "thinking_end";
  bool delta = kind == "text_delta" || kind == "thinking_delta";
  bool end = kind == "text_end" || kind == "thinking_end";
  if (!delta && !end)
    return effects;
  // A delta carries the new piece of text under "delta", an end event carries its text under
  // "content". The last field of the event passes that difference on.
  const json::Value* text = member(*update, delta ? "delta" : "content");
  if (!text || !text->is_string())
    return effects;
  std::string id = block_id(unsigned_member(*update, "contentIndex").value_or(0));
  if (reasoning)
    effects.push_back(Effect::event(event::Reasoning{std::move(id), text->get<std::string>(), delta}));
  else
    effects.push_back(Effect::event(event::Text{std::move(id), text->get<std::string>(), delta}));
  return effects;
}

Effects Pi::tool_event(std::string_view type, const json::Value& value) {
  Effects effects;
  const json::Value* call = member(value, "toolCallId");
  if (!call || !call->is_string() || call->get_ref<const std::string&>().empty())
    return effects;
  std::optional<protocol::Activity> record = activity::pi(value, m_activities);
  if (!record)
    return effects;
  // Updates refresh the activity without touching the status line. The status has to be built
  // before the record is moved into the event below.
  if (type != "tool_execution_update")
    effects.push_back(pi::status(protocol::status_text(record->kind, record->state)));
  effects.push_back(Effect::event(event::Activity{std::move(*record)}));
  return effects;
}

Effects Pi::compaction_end(const json::Value& value) {
  const json::Value* result = member(value, "result");
  // Anything but an object as the result counts as a failed compaction, and then no token count is
  // reported.
  bool completed = result && result->is_object();
  std::optional<std::uint64_t> before;
  if (completed)
    before = unsigned_member(*result, "tokensBefore");
  Effects effects = providers::compact(completed ? "Completed" : "Failed", before, std::nullopt);
  // The held prompt goes out whether the compaction succeeded or failed, after the compaction's
  // own effects. While the turn is being stopped it stays held.
  if (!m_stopping && m_queued) {
    json::Value queued = std::move(*m_queued);
    m_queued.reset();
    append(effects, send(std::move(queued)));
  }
  return effects;
}

// ---- Dialogs ------------------------------------------------------------------

namespace {

json::Value cancelled_answer() {
  json::Value answer = json::Value::object();
  answer["cancelled"] = true;
  return answer;
}

// The request of a confirmation that carries the process's nonce: only the
// guard knows it, so only the guard can ask for a tool approval.
std::optional<std::pair<protocol::UserRequest, std::string>> guard_request(std::string_view message) {
  // A message that is not JSON is no error: dialog() then shows it as an ordinary confirmation.
  Result<json::Value> parsed = json::parse(message);
  if (!parsed)
    return std::nullopt;
  const json::Value* nonce_member = member(*parsed, "tavrolith");
  if (!nonce_member || !nonce_member->is_string() || nonce_member->get_ref<const std::string&>() != nonce())
    return std::nullopt;

  std::string tool = string(*parsed, "tool");
  std::string call = string(*parsed, "id");
  json::Value input;
  bool cut = is_true(*parsed, "cut");
  if (const json::Value* raw = member(*parsed, "input")) {
    input = *raw;
    // The input may arrive as JSON text inside a string. The string {"command":"ls"} is parsed
    // into an object, so the summary below can find "ls". Text that does not parse stays a string,
    // and the summary falls back to the tool's name.
    if (raw->is_string()) {
      if (Result<json::Value> inner = json::parse(raw->get_ref<const std::string&>()))
        input = std::move(*inner);
      else
        cut = true;  // Text that is not JSON can only be the start of the input.
    }
  }

  protocol::UserRequest request;
  if (tool == "bash" || tool == "powershell")
    request.title = "Allow this command?";
  else if (tool == "write" || tool == "edit")
    request.title = "Allow this file change?";
  else
    request.title = "Allow this tool?";

  std::string detail = tool + "\n";
  if (cut)
    detail += std::string(k_cut_notice) + "\n";
  detail += json::dump(input, json::Style::Pretty);
  request.detail = protocol::bounded_activity_text(detail);

  std::string command = string(input, "command");
  std::string path = string(input, "path");
  // The members are checked for being strings because an empty text alone would not show whether
  // one is there. A command wins over a path, and a path over the tool's name.
  const json::Value* command_member = member(input, "command");
  const json::Value* path_member = member(input, "path");
  if (command_member && command_member->is_string())
    request.summary = command;
  else if (path_member && path_member->is_string())
    request.summary = path;
  else
    request.summary = tool;
  // The summary repeats the notice so that it is seen without reading the detail.
  if (cut)
    request.summary += "\n" + std::string(k_cut_notice);
  return std::pair{std::move(request), std::move(call)};
}

}  // namespace

Effects Pi::dialog(const json::Value& value) {
  Effects effects;
  std::string id = string(value, "id");
  const json::Value* method_member = member(value, "method");
  if (!method_member || !method_member->is_string())
    return effects;
  std::string method = method_member->get<std::string>();

  if (method == "cancel") {
    // Pi withdraws the dialog. The event is sent only if the dialog was still open, so one already
    // answered is not resolved twice.
    if (m_dialogs.erase(id) > 0)
      effects.push_back(Effect::event(event::RequestResolved{id}));
    return effects;
  }
  if (method == "notify") {
    const json::Value* message = member(value, "message");
    if (message && message->is_string() && m_active)
      effects.push_back(pi::status(unicode::first_characters(message->get_ref<const std::string&>(), 240)));
    return effects;
  }
  // Any other method is ignored and gets no reply.
  if (method != "confirm" && method != "input" && method != "select" && method != "editor")
    return effects;
  // Pi waits for every dialog's answer; one that nobody can answer now is
  // cancelled at once.
  if (id.empty() || !m_active || m_stopping) {
    effects.push_back(reply(id, cancelled_answer()));
    return effects;
  }

  std::string title = string(value, "title");
  std::string message = string(value, "message");
  protocol::UserRequest request;
  std::optional<std::string> tool_call;
  std::optional<std::pair<protocol::UserRequest, std::string>> guard;
  // Only a confirmation can become a guard approval; the message of the other methods is never
  // examined for one.
  if (method == "confirm")
    guard = guard_request(message);
  if (guard) {
    request = std::move(guard->first);
    tool_call = std::move(guard->second);
  } else if (method == "confirm") {
    request.title = title.empty() ? std::string("Pi asks for confirmation") : title;
    request.summary = protocol::bounded_activity_text(message);
  } else {
    request.title = "Pi needs your answer";
    protocol::Question question;
    // respond() looks the user's answer up under this same id, so the two must change together.
    question.id = "answer";
    question.text = title.empty() ? std::string("Pi asks for input") : title;
    if (const json::Value* options = member(value, "options"))
      question.options = builders::pi_options(*options);
    request.questions.push_back(std::move(question));
  }
  // Set here for all three forms above, since guard_request() does not fill it in.
  request.id = id;

  if (tool_call) {
    // The tool call shows as waiting only if its activity is already open; an empty or unknown id
    // still yields the request.
    if (auto record = m_activities.find(*tool_call); record != m_activities.end()) {
      record->second.state = protocol::ActivityState::Waiting;
      effects.push_back(Effect::event(event::Activity{record->second}));
    }
  }
  // The dialog keeps a copy of the request for checking the answer later, so it must be stored
  // before the request is moved into the event.
  m_dialogs[id] = Dialog{method, request, std::move(tool_call)};
  effects.push_back(Effect::event(event::Request{std::move(request)}));
  return effects;
}

// Every check comes before the dialog is erased, so a rejected answer leaves it open and the user
// can answer again.
Result<Effects> Pi::respond(const std::string& request_id, bool allow, bool for_session, const Answers& answers) {
  auto found = m_dialogs.find(request_id);
  if (found == m_dialogs.end())
    return failure("This request has already been resolved");
  if (for_session)
    return failure("This request does not support a session approval.");
  const Dialog& open = found->second;
  // A refusal needs no valid answers, and a confirmation has no questions to check them against.
  if (allow && !open.request.questions.empty())
    TRY(requests::validate_answers(open.request.questions, answers));

  std::string text;
  if (auto entry = answers.find("answer"); entry != answers.end() && !entry->second.empty())
    text = entry->second.front();

  json::Value answer = json::Value::object();
  if (open.method == "confirm") {
    // A refused confirmation is answered with "confirmed": false, while the other methods report a
    // refusal as cancelled.
    answer["confirmed"] = allow;
  } else if (allow) {
    if (open.method == "select") {
      const std::vector<protocol::QuestionOption>& options = open.request.questions.front().options;
      // The answer must equal the label of one of the options exactly.
      bool listed = std::any_of(options.begin(), options.end(),
                                [&](const protocol::QuestionOption& option) { return option.label == text; });
      if (!listed)
        return failure("Choose one of the listed options.");
    }
    answer["value"] = text;
  } else {
    answer = cancelled_answer();
  }

  // Copied because "open" refers into the map entry that the next line destroys.
  std::optional<std::string> tool_call = open.tool_call;
  m_dialogs.erase(found);
  Effects effects;
  effects.push_back(reply(request_id, answer));
  effects.push_back(Effect::event(event::RequestResolved{request_id}));
  effects.push_back(pi::status("Working"));
  // Only an allowed call goes back from waiting to running; after a refusal the activity is left
  // as it is here.
  if (tool_call && allow) {
    if (auto record = m_activities.find(*tool_call); record != m_activities.end()) {
      record->second.state = protocol::ActivityState::Running;
      effects.push_back(Effect::event(event::Activity{record->second}));
    }
  }
  return effects;
}

}  // namespace engine::providers::pi
