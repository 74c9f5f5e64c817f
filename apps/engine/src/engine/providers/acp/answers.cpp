// The user's answers to an ACP agent's requests: the result each kind of
// request expects, built from the kept request, and the lasting rule a
// Cursor permission offers. A refusal leaves the request waiting and writes
// nothing to the agent.
#include "engine/providers/acp/driver.h"

#include <algorithm>
#include <span>
#include <utility>

#include "engine/providers/acp/forms.h"
#include "engine/providers/acp/requests.h"
#include "engine/providers/acp/wire.h"
#include "engine/providers/activity/common.h"
#include "engine/providers/activity/read.h"
#include "engine/providers/fields.h"
#include "engine/providers/requests/questions.h"

namespace engine::providers::acp {

using activity::at;
using activity::text_field;
using protocol::Provider;

namespace {

// Given when the id is not in m_pending, which includes a second answer, since resolve() erases
// the entry on the first one.
constexpr std::string_view k_resolved = "This request has already been resolved";

// The answers given to one question; none when it has no entry.
std::span<const std::string> answers_for(const Answers& answers, const std::string& id) {
  // The returned span points into `answers`, so that map must stay alive and unchanged while the
  // span is used.
  auto found = answers.find(id);
  if (found == answers.end())
    return {};
  return found->second;
}

// Cursor's answer: the ids of the chosen options of each question, found by
// their labels.
Result<json::Value> cursor_answers(const json::Value& params, const Answers& answers) {
  json::Value list = json::Value::array();
  // A request without a question array still gives an "answered" result, with an empty list.
  const json::Value& questions = at(params, "questions");
  if (questions.is_array()) {
    for (const json::Value& entry : questions) {
      json::Value ids = json::Value::array();
      for (const std::string& answer : answers_for(answers, providers::string(entry, "id"))) {
        // Cursor is sent ids only, so a label that matches no option fails the whole answer; there
        // is no form for free text here.
        std::optional<std::string> chosen = find(at(entry, "options"), "label", answer, "id");
        if (!chosen)
          return failure(std::string(k_listed_options));
        ids.push_back(std::move(*chosen));
      }
      json::Value given = json::Value::object();
      // A question without an answer is still listed, with an empty id list.
      given["questionId"] = at(entry, "id");
      given["selectedOptionIds"] = std::move(ids);
      list.push_back(std::move(given));
    }
  }
  // The outcome is nested: {"outcome": {"outcome": "answered", "answers": [...]}}.
  json::Value inner = json::Value::object();
  inner["outcome"] = "answered";
  inner["answers"] = std::move(list);
  json::Value result = json::Value::object();
  result["outcome"] = std::move(inner);
  return result;
}

// Grok Build's answer: chosen labels as they are; a typed answer becomes
// "Other", with the text itself as the question's note.
json::Value grok_answers(const std::vector<protocol::Question>& questions, const Answers& answers) {
  // Both objects are keyed by question id. `chosen` gets an entry for each question, empty when
  // unanswered, while `notes` holds only questions with a typed answer.
  json::Value chosen = json::Value::object();
  json::Value notes = json::Value::object();
  for (const protocol::Question& question : questions) {
    json::Value list = json::Value::array();
    for (const std::string& answer : answers_for(answers, question.id)) {
      bool listed = std::ranges::any_of(question.options,
                                        [&](const protocol::QuestionOption& option) { return option.label == answer; });
      if (listed) {
        list.push_back(answer);
        continue;
      }
      // With the options "Red" and "Blue", the answer "Teal" gives ["Other"] in the answers and
      // {"notes": "Teal"} under the same id in the annotations.
      list.push_back("Other");
      json::Value note = json::Value::object();
      note["notes"] = answer;
      notes[question.id] = std::move(note);
    }
    chosen[question.id] = std::move(list);
  }
  json::Value result = json::Value::object();
  result["outcome"] = "accepted";
  result["answers"] = std::move(chosen);
  result["annotations"] = std::move(notes);
  return result;
}

}  // namespace

// Turns the user's decision into one of the option ids the agent understands. A request with
// questions is decided by the answer stored under "choice", others by the two flags. Only a choice
// that is missing or not listed fails; in the other cases an option that was not found is passed
// on as an empty optional.
Result<json::Value> Acp::permission_answer(const Pending& pending, bool allow, bool for_session,
                                           const Answers& answers) {
  const json::Value& options = at(pending.params, "options");
  std::optional<std::string> option_id;
  if (!pending.request.questions.empty()) {
    if (allow) {
      // Only the first answer counts, matched against the option's "name"; a refusal skips this
      // and leaves the option id empty.
      std::span<const std::string> given = answers_for(answers, "choice");
      option_id = given.empty() ? std::nullopt : find(options, "name", given.front(), "optionId");
      if (!option_id)
        return failure(std::string(k_listed_options));
    }
  } else if (allow && for_session) {
    // These two agents get the id that option() takes from the request itself; the others get a
    // fixed id.
    if (m_provider == Provider::Antigravity || m_provider == Provider::Omp)
      option_id = option(pending.params);
    else
      option_id = "allow-edits-session";
  } else {
    // Looked up by kind because the ids are the agent's own. A refusal also lands here when
    // `for_session` is set, as the branch above needs both flags.
    option_id = find(options, "kind", allow ? "allow_once" : "reject_once", "optionId");
  }
  return selected(option_id);
}

// Everything that can fail runs before resolve(), so after a failure the request is still in
// m_pending and can be answered again.
Result<Effects> Acp::respond(const std::string& request_id, bool allow, bool for_session, const Answers& answers) {
  auto found = m_pending.find(request_id);
  if (found == m_pending.end())
    return failure(std::string(k_resolved));
  // This and `method` below refer into the map entry that resolve() erases, so neither may be used
  // after that call.
  const Pending& pending = found->second;
  if (for_session && !pending.request.session_approval)
    return failure(std::string(protocol::k_no_session_approval_error));
  // A refusal needs no answers, so they are checked only when the request is allowed.
  if (allow && !pending.request.questions.empty())
    TRY(requests::validate_answers(pending.request.questions, answers));

  const std::string& method = pending.method;
  const std::string& grok = m_settings.grok_namespace;
  const bool grok_method = method.starts_with(grok);
  json::Value result;
  Effects refused;
  // Tested before the general refusal, because refusing a permission has a result of its own from
  // permission_answer(), while other methods share dismissed().
  if (method == "session/request_permission") {
    result = TRY(permission_answer(pending, allow, for_session, answers));
    if (!allow) {
      const json::Value& tool_call = at(pending.params, "toolCall");
      // Must be worked out while the entry still exists, since it reads the kept tool call. One
      // that is not an object is passed as null.
      refused = refuse_tool(tool_call.is_object() ? tool_call : json::Value(), pending.request.questions.empty());
    }
  } else if (!allow) {
    result = dismissed(method, grok);
  } else if (method == "elicitation/create") {
    result = TRY(accepted_form(pending.params, pending.request, for_session, answers));
  } else if (method == "cursor/ask_question") {
    // The `substr` calls below are reached only after the prefix matched, so their start is never
    // past the end of the method name.
    result = TRY(cursor_answers(pending.params, answers));
  } else if (grok_method && std::string_view(method).substr(grok.size()) == "ask_user_question") {
    result = grok_answers(pending.request.questions, answers);
  } else if (grok_method && std::string_view(method).substr(grok.size()) == "exit_plan_mode") {
    result = json::Value::object();
    result["outcome"] = "approved";
  } else {
    // A method with no answer form here gets the dismissed result even when the user allowed it.
    result = dismissed(method, grok);
  }
  Effects effects = resolve(found, std::move(result));
  // The effects of a refused tool follow the reply, the resolved event and the status.
  append(effects, std::move(refused));
  return effects;
}

Result<Effects> Acp::approval_rule(const std::string& request_id, std::uint64_t rule) {
  auto found = m_pending.find(request_id);
  if (found == m_pending.end())
    return failure(std::string(k_resolved));
  // Holds its own copy of the id, so it does not depend on the entry that resolve() erases. `rule`
  // is only checked against the number of rules: with two rules, 0 and 1 pass and 2 is refused.
  std::optional<std::string> always = option(found->second.params);
  if (!always || rule >= found->second.request.rules.size())
    return failure("This permission rule is not available.");
  return resolve(found, selected(*always));
}

// The one place in this unit where a request leaves m_pending. `pending` must point at a live
// entry and is invalid afterwards.
Effects Acp::resolve(std::map<std::string, Pending>::iterator pending, json::Value result) {
  // The key and the agent's id are taken out first, because erasing the entry destroys both and
  // the effects below still need them.
  std::string key = pending->first;
  json::Value id = std::move(pending->second.id);
  m_pending.erase(pending);
  return {Effect::write(reply(id, std::move(result))), event(protocol::event::RequestResolved{std::move(key)}),
          status("Working")};
}

}  // namespace engine::providers::acp
