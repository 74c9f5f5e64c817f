// The ACP agent's requests of the user: which are answered at once (while no
// turn takes requests, by the chat's mode and permission, or because they
// need nobody), and which are shown to the user and kept until answered.
#include "engine/providers/acp/requests.h"

#include <algorithm>
#include <utility>

#include "base/json/writer.h"
#include "base/text.h"
#include "engine/protocol/merge.h"
#include "engine/providers/acp/driver.h"
#include "engine/providers/acp/wire.h"
#include "engine/providers/activity/common.h"
#include "engine/providers/activity/read.h"
#include "engine/providers/builders.h"
#include "engine/providers/fields.h"
#include "engine/providers/requests/questions.h"

namespace engine::providers::acp {

using activity::at;
using activity::text_field;
using protocol::Mode;
using protocol::Permission;
using protocol::Provider;

namespace {

constexpr std::string_view k_permission = "session/request_permission";
constexpr std::string_view k_cursor_question = "cursor/ask_question";
constexpr std::string_view k_cursor_plan = "cursor/create_plan";
constexpr std::string_view k_elicitation = "elicitation/create";
// An option with this id marks the request as a question, whatever the kinds of its options are.
constexpr std::string_view k_ask_question_skip = "__ask_question_skip__";

json::Value outcome(std::string_view value) {
  json::Value result = json::Value::object();
  // The flat form, {"outcome":value}. Some methods expect this one and others the nested form
  // below, so the two builders cannot be swapped.
  result["outcome"] = std::string(value);
  return result;
}

// {"outcome":{"outcome":value}}.
json::Value nested_outcome(std::string_view value) {
  json::Value result = json::Value::object();
  result["outcome"] = outcome(value);
  return result;
}

json::Value declined() {
  json::Value result = json::Value::object();
  result["action"] = "decline";
  return result;
}

Effect answer(const json::Value& id, json::Value result) { return Effect::write(reply(id, std::move(result))); }

bool standard_kind(std::string_view kind) {
  // Any other kind, or none, makes permission_style() treat the request as a question, since its
  // options cannot be mapped to allow and deny.
  return kind == "allow_once" || kind == "reject_once" || kind == "allow_always" || kind == "reject_always";
}

// Options that would save a lasting rule are never offered as a plain
// choice: the user could not tell from the label that it lasts.
bool lasting(const json::Value& option) {
  std::optional<std::string_view> kind = text_field(option, "kind");
  return kind == "allow_always" || kind == "reject_always";
}

const json::Value* first_of_kind(const json::Value& options, std::string_view kind) {
  if (!options.is_array())
    return nullptr;
  for (const json::Value& entry : options) {
    // The pointer refers into `options`, so it is good only as long as that value lives and is not
    // changed. Null means that no option has the kind.
    if (text_field(entry, "kind") == kind)
      return &entry;
  }
  return nullptr;
}

std::string_view mode_name(Mode mode) {
  switch (mode) {
    case Mode::Agent: return "Agent";
    case Mode::Plan: return "Plan";
    case Mode::Ask: return "Ask";
  }
  // Reached only by a value outside the enumeration; it keeps the function from ending without a
  // result.
  return "Agent";
}

std::string tool_title(std::optional<std::string_view> kind) {
  if (kind == "fetch")
    return "Allow this web request?";
  if (kind == "delete" || kind == "edit" || kind == "move")
    return "Allow this file change?";
  if (kind == "execute")
    return "Allow this command?";
  return "Allow this tool?";
}

// The lines that say what a tool call does: its title, the description of
// its input, then each content block's path (a diff) or text, without empty
// lines or a line that repeats the one before.
std::string tool_summary(const json::Value& tool_call) {
  std::vector<std::string> parts;
  parts.push_back(providers::string(tool_call, "title"));
  parts.push_back(providers::string(at(tool_call, "rawInput"), "description"));
  if (const json::Value& content = at(tool_call, "content"); content.is_array()) {
    for (const json::Value& entry : content) {
      if (text_field(entry, "type") == "diff")
        parts.push_back(providers::string(entry, "path"));
      else
        parts.push_back(providers::string(at(entry, "content"), "text"));
    }
  }
  // Empty parts go before the duplicates, because std::unique compares neighbours only: "Build",
  // "", "Build" becomes one line this way and would otherwise stay two. Equal lines with another
  // line between them are both kept.
  std::erase_if(parts, [](const std::string& part) { return part.empty(); });
  parts.erase(std::unique(parts.begin(), parts.end()), parts.end());
  std::string summary;
  for (const std::string& part : parts) {
    if (!summary.empty())
      summary += '\n';
    summary += part;
  }
  return summary;
}

protocol::Question cursor_question(const json::Value& entry, const std::string& header) {
  protocol::Question question;
  question.id = providers::string(entry, "id");
  question.text = providers::string(entry, "prompt");
  question.header = header;
  if (const json::Value& options = at(entry, "options"); options.is_array())
    question.options = builders::collect<protocol::QuestionOption>(options, [](const json::Value& option) {
      return std::optional(protocol::QuestionOption{providers::string(option, "label"), {}});
    });
  const json::Value& multiple = at(entry, "allowMultiple");
  // The type is tested before get, so a missing or malformed flag means a single choice.
  question.multi_select = multiple.is_boolean() && multiple.get<bool>();
  question.choices_only = true;
  return question;
}

}  // namespace

// ---- Answer builders -------------------------------------------------------------

json::Value selected(std::optional<std::string_view> option) {
  // No option id means cancelled. Callers can therefore pass the result of find() straight in, and
  // a request without the wanted option is cancelled instead of answered with an invented id. An
  // id "a1" gives {"outcome":{"outcome":"selected","optionId":"a1"}}.
  if (!option)
    return nested_outcome("cancelled");
  json::Value inner = json::Value::object();
  inner["outcome"] = "selected";
  inner["optionId"] = std::string(*option);
  json::Value result = json::Value::object();
  result["outcome"] = std::move(inner);
  return result;
}

json::Value skipped() {
  json::Value inner = json::Value::object();
  inner["outcome"] = "skipped";
  inner["reason"] = "User skipped";
  json::Value result = json::Value::object();
  result["outcome"] = std::move(inner);
  return result;
}

json::Value abandoned(std::string_view feedback) {
  // The feedback sits beside the flat outcome, not inside a nested one, unlike the reason in
  // skipped().
  json::Value result = outcome("abandoned");
  result["feedback"] = std::string(feedback);
  return result;
}

// Gives the refusal in the form that fits the method, so that code holding only a method name, as
// ask() does, need not know the differences.
json::Value dismissed(std::string_view method, std::string_view grok_namespace) {
  if (method == k_elicitation)
    return declined();
  if (method == k_cursor_question)
    return skipped();
  // The namespace is configurable, so it is cut off before comparing; starts_with guarantees that
  // substr stays in range.
  if (method.starts_with(grok_namespace) && method.substr(grok_namespace.size()) == "exit_plan_mode")
    return abandoned(k_plan_not_approved);
  return outcome("cancelled");
}

std::optional<std::string> find(const json::Value& list, std::string_view key, std::string_view wanted,
                                std::string_view field) {
  if (!list.is_array())
    return std::nullopt;
  for (const json::Value& entry : list) {
    if (text_field(entry, key) != wanted)
      continue;
    std::optional<std::string_view> found = text_field(entry, field);
    // The first matching entry decides. If it lacks the field the result is empty, and later
    // entries that also match are not tried.
    return found ? std::optional<std::string>(*found) : std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> option(const json::Value& params) {
  return find(at(params, "options"), "kind", "allow_always", "optionId");
}

PermissionStyle permission_style(const json::Value& params) {
  const json::Value& options = at(params, "options");
  const json::Value& tool_call = at(params, "toolCall");
  // A missing id reads as empty text, which does not have the prefix, so the check goes on to the
  // options.
  if (text_field(tool_call, "toolCallId").value_or("").starts_with("interaction_"))
    return PermissionStyle::Question;
  if (!options.is_array())
    return PermissionStyle::Question;
  std::size_t allow_once = 0;
  for (const json::Value& entry : options) {
    if (text_field(entry, "optionId") == k_ask_question_skip)
      return PermissionStyle::Question;
    std::optional<std::string_view> kind = text_field(entry, "kind");
    if (!kind || !standard_kind(*kind))
      return PermissionStyle::Question;
    allow_once += *kind == "allow_once" ? 1 : 0;
  }
  // A plain approval needs exactly one "allow_once", so that "allow" has one clear meaning. Two of
  // them, or none as in an empty list, make it a question in which the user picks the option.
  return allow_once == 1 ? PermissionStyle::ToolApproval : PermissionStyle::Question;
}

// ---- Dispatch --------------------------------------------------------------------

bool Acp::accepting() const { return m_running && !m_stopping && !m_loading; }

std::string Acp::needs_answer() const { return std::string(label()) + " needs your answer"; }

Effects Acp::request(std::string_view method, const json::Value& message) {
  const json::Value& params = at(message, "params");
  const json::Value& id = at(message, "id");
  const std::string& grok = m_settings.grok_namespace;
  // For a method outside the namespace the name is empty and matches neither of the names compared
  // below.
  std::string_view grok_name = method.starts_with(grok) ? method.substr(grok.size()) : std::string_view();
  // Every request that needs the user is refused at once when no turn accepts it, each in its
  // method's own form. The agent waits for a reply, so silence could leave it hanging.
  const bool open = accepting();

  if (method == k_permission)
    return open ? permission(id, params) : Effects{answer(id, selected(std::nullopt))};
  if (method == k_cursor_question)
    return open ? ask(method, id, params) : Effects{answer(id, skipped())};
  if (grok_name == "ask_user_question")
    return open ? ask(method, id, params) : Effects{answer(id, outcome("cancelled"))};
  if (method == k_elicitation)
    return open ? elicit(id, params) : Effects{answer(id, declined())};
  if (method == k_cursor_plan)
    return open ? plan(id, params) : Effects{answer(id, nested_outcome("rejected"))};
  if (grok_name == "exit_plan_mode")
    return open ? exit_plan(id, params) : Effects{answer(id, abandoned(k_plan_not_approved))};
  // These need no decision, so an empty object acknowledges them whether or not a turn is
  // accepting requests.
  if (method == "cursor/task" || method == "cursor/update_todos" || method == "cursor/generate_image")
    return {answer(id, json::Value::object())};
  // The client offers no file or terminal access, so the protocol's file and
  // terminal methods end here too.
  return {Effect::write(error_reply(id, -32601, "Tavrolith does not support this request yet")),
          status("Unsupported provider request: " + std::string(method))};
}

Effects Acp::pend(json::Value id, std::string method, json::Value params, protocol::UserRequest request) {
  // The key is the id written as JSON text, which keeps a number 7 and a string "7" apart. The
  // reply uses the original value kept in the entry.
  std::string key = request.id;
  // Stores a copy of the request, because the event below moves the original away. The parameters
  // are kept too, since an answer such as accepted_form() builds is made from them.
  m_pending[key] = Pending{std::move(id), std::move(method), std::move(params), request};
  return {event(protocol::event::Request{std::move(request)})};
}

// ---- Permissions -----------------------------------------------------------------

Effects Acp::permission(const json::Value& id, const json::Value& params) {
  const json::Value& listed = at(params, "options");
  // Anything but an array becomes an empty list, so the loops and lookups below need no further
  // checks.
  const json::Value options = listed.is_array() ? listed : json::Value::array();
  const json::Value& given_call = at(params, "toolCall");
  const json::Value tool_call = given_call.is_object() ? given_call : json::Value();
  const std::string name(label());

  // Comes before the mode and permission checks: a question has no single "allow" to choose
  // automatically, so even full access shows it to the user.
  if (permission_style(params) == PermissionStyle::Question) {
    json::Value offered = json::Value::array();
    for (const json::Value& entry : options) {
      if (!lasting(entry))
        offered.push_back(entry);
    }
    // With nothing left to offer, the request is cancelled and the status says why, so the user is
    // not shown a question without choices.
    if (offered.empty())
      return {answer(id, selected(std::nullopt)),
              status("Declined a " + name + " request whose only choices would save a lasting rule")};
    protocol::Question question;
    question.id = "choice";
    question.text = providers::string(tool_call, "title");
    question.choices_only = true;
    for (const json::Value& entry : offered)
      question.options.push_back(protocol::QuestionOption{providers::string(entry, "name"), {}});
    protocol::UserRequest request;
    request.id = json::dump(id);
    request.title = needs_answer();
    request.questions.push_back(std::move(question));
    json::Value kept = params.is_object() ? params : json::Value::object();
    // The stored options are replaced by the filtered ones, so they match the shown choices one
    // for one and in the same order.
    kept["options"] = std::move(offered);
    return pend(id, std::string(k_permission), std::move(kept), std::move(request));
  }

  const bool asked_anyway = m_provider == Provider::Grok || m_provider == Provider::Omp;
  // Grok and omp requests pass this point in every mode and are shown to the user; for the other
  // providers, plan and ask mode refuse right away.
  if (m_options.mode != Mode::Agent && !asked_anyway) {
    // If there is no "reject_once" option this is empty, and selected() turns it into a cancelled
    // outcome.
    std::optional<std::string> reject = find(options, "kind", "reject_once", "optionId");
    Effects effects{answer(id, selected(reject)),
                    status(std::string(mode_name(m_options.mode)) + " mode keeps editing permissions paused")};
    append(effects, refuse_tool(tool_call, true));
    return effects;
  }
  // Agent mode is required as well, so a Grok or omp request in plan mode is still shown to the
  // user despite full access.
  if (m_options.mode == Mode::Agent && m_options.permission == Permission::FullAccess) {
    // permission_style() has already established that exactly one "allow_once" exists, so the
    // first match is the only one.
    std::optional<std::string> allow = find(options, "kind", "allow_once", "optionId");
    return {answer(id, selected(allow)), status("Full access allowed a " + name + " request")};
  }

  protocol::UserRequest request;
  request.id = json::dump(id);
  request.title = tool_title(text_field(tool_call, "kind"));
  request.detail = protocol::bounded_activity_text(json::dump(tool_call, json::Style::Pretty));
  request.summary = tool_summary(tool_call);
  // A lasting option is described to the user in each provider's own terms, because its reach
  // differs. Without such an option none of these texts is set.
  if (const json::Value* always = first_of_kind(options, "allow_always")) {
    if (m_provider == Provider::Omp) {
      request.session_approval =
          "Allow for session lets omp run this tool again in this chat without asking, for any input, until its "
          "process restarts.";
    } else if (m_provider == Provider::Antigravity) {
      const json::Value& warning = at(at(*always, "_meta"), "agy.security.warning");
      std::string text = "Allow for session lets Antigravity repeat this exact request in this chat without asking.";
      // The agent's warning is cut to 512 characters so that a long text cannot swamp the approval
      // prompt.
      std::string message = unicode::first_characters(providers::string(warning, "message"), 512);
      // The title comes before the message, and empty parts are left out so that no stray spaces
      // are added.
      for (std::string part : {providers::string(warning, "title"), std::move(message)}) {
        if (!part.empty())
          text += " " + part;
      }
      request.session_approval = std::move(text);
    }
    // Cursor's option lasts beyond the session, so it is offered as a saved rule and not as
    // session approval. It needs an "optionId", since the choice could not be sent back without
    // one.
    if (m_provider == Provider::Cursor && text_field(*always, "optionId"))
      request.rules.push_back(protocol::ApprovalRule{
          "Save to Cursor's allowlist",
          "Allows this and matching later requests without asking. Cursor keeps the rule in its permanent "
          "allowlist, which also applies to later sessions and other projects."});
  }
  // Recognised by its id and not by its kind, so it works whatever kind the agent gives the
  // option, and it replaces any session text set above.
  if (std::ranges::any_of(options, [](const json::Value& entry) {
        return text_field(entry, "optionId") == "allow-edits-session";
      }))
    request.session_approval = "Allow file edits in this project without asking for the rest of this Grok session.";
  request.deny_stops_turn = m_provider == Provider::Grok;
  return pend(id, std::string(k_permission), params, std::move(request));
}

// ---- Questions and plans ---------------------------------------------------------

Effects Acp::ask(std::string_view method, const json::Value& id, const json::Value& params) {
  std::vector<protocol::Question> questions;
  if (method == k_cursor_question) {
    const std::string header = providers::string(params, "title");
    const json::Value& list = at(params, "questions");
    if (list.is_array())
      questions = builders::collect<protocol::Question>(
          list, [&](const json::Value& entry) { return std::optional(cursor_question(entry, header)); });
  } else {
    // The questions may sit one level deeper, in a "params" object inside the parameters; both
    // layouts are read.
    const json::Value& inner = at(params, "params");
    const json::Value& source = inner.is_object() ? inner : params;
    questions = requests::questions(at(source, "questions"), requests::QuestionKey::Text);
  }
  // A request without questions gets the method's usual refusal, since there is nothing for the
  // user to answer.
  if (questions.empty())
    return {answer(id, dismissed(method, m_settings.grok_namespace))};
  protocol::UserRequest request;
  request.id = json::dump(id);
  request.title = needs_answer();
  request.questions = std::move(questions);
  return pend(id, std::string(method), params, std::move(request));
}

Effects Acp::plan(const json::Value& id, const json::Value& params) {
  std::string text;
  if (std::optional<std::string> written = acp::text(at(params, "plan")))
    text = std::move(*written);
  else
    text = providers::string(params, "overview");
  // The plan is added to the transcript and accepted without asking, so nothing is left pending.
  // The overview serves as the text when the request has no readable plan.
  return {event(protocol::event::Text{"plan-" + providers::string(params, "toolCallId"), std::move(text), false}),
          answer(id, nested_outcome("accepted"))};
}

Effects Acp::exit_plan(const json::Value& id, const json::Value& params) {
  std::string plan = providers::string(params, "planContent");
  // The plan is shown in both cases below, so the user can read it even when the request is turned
  // down at once. It is copied because the detail of the request still needs it.
  Effects effects{event(protocol::event::Text{"plan-" + providers::string(params, "toolCallId"), plan, false})};
  // In plan mode the agent must not start work, so the request is abandoned with feedback telling
  // it to wait for the user's next message.
  if (m_options.mode == Mode::Plan) {
    effects.push_back(answer(
        id, abandoned("Tavrolith shows this plan to the user. Do not implement it; wait for their next message.")));
    return effects;
  }
  protocol::UserRequest request;
  request.id = json::dump(id);
  request.title = "Start on this plan?";
  request.detail = protocol::bounded_activity_text(plan);
  request.summary = "Grok Build made a plan and asks to start working on it.";
  // The method name is rebuilt with the namespace so that dismissed() can recognise it later and
  // answer with "abandoned" and its feedback.
  append(effects, pend(id, m_settings.grok_namespace + "exit_plan_mode", params, std::move(request)));
  return effects;
}

}  // namespace engine::providers::acp
