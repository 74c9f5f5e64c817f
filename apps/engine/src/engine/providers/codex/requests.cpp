// Codex's server requests: which are answered at once and which wait for the
// user, the requests shown to the user, and the answers written back when
// the user decides, saves a rule, or the turn ends first.
#include "engine/providers/codex/driver.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "engine/providers/activity/read.h"
#include "engine/providers/codex/wire.h"
#include "engine/providers/fields.h"
#include "engine/providers/requests/questions.h"
#include "engine/providers/requests/rules.h"

namespace engine::providers::codex {

using activity::at;
using activity::text_field;

namespace {

// request() stores the method text in the pending entry and respond() compares it with these
// constants again, so both sides must use the same names for an answer to take the form its
// request expects.
constexpr std::string_view k_elicitation = "mcpServer/elicitation/request";
constexpr std::string_view k_user_input = "item/tool/requestUserInput";
constexpr std::string_view k_command_approval = "item/commandExecution/requestApproval";
constexpr std::string_view k_file_approval = "item/fileChange/requestApproval";
constexpr std::string_view k_permissions_approval = "item/permissions/requestApproval";
constexpr std::string_view k_resolved = "This request has already been resolved";
constexpr std::string_view k_no_rule = "This permission rule is not available.";
constexpr std::string_view k_editing_paused = "Plan mode keeps editing permissions paused";

// {"action": action, "content": content, "_meta": meta}: an elicitation's
// answer.
json::Value elicitation_result(std::string_view action, json::Value content = {}, json::Value meta = {}) {
  // All three members are written even when unset, so a plain decline carries "content": null and
  // "_meta": null.
  json::Value result = json::Value::object();
  result["action"] = std::string(action);
  result["content"] = std::move(content);
  result["_meta"] = std::move(meta);
  return result;
}

json::Value decision(std::string_view value) {
  json::Value result = json::Value::object();
  result["decision"] = std::string(value);
  return result;
}

json::Value permissions_result(json::Value permissions, std::string_view scope) {
  json::Value result = json::Value::object();
  result["permissions"] = std::move(permissions);
  result["scope"] = std::string(scope);
  return result;
}

// Entries that are not texts are passed over. A missing list and a list without the text both give
// false, so callers that must tell them apart check is_array() themselves.
bool holds_text(const json::Value& list, std::string_view text) {
  if (!list.is_array())
    return false;
  return std::any_of(list.begin(), list.end(),
                     [&](const json::Value& entry) { return entry.is_string() && entry.get_ref<const std::string&>() == text; });
}

std::uint64_t unix_seconds() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  // The count is signed; saturating turns a clock set before 1970 into 0 instead of a huge
  // unsigned number.
  return saturate_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

// An empty object passes and anything but an object fails. Used to refuse schemas with keywords
// this code does not understand, since a plain yes might not satisfy them.
bool only_members(const json::Value& object, std::initializer_list<std::string_view> allowed) {
  if (!object.is_object())
    return false;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (std::find(allowed.begin(), allowed.end(), it.key()) == allowed.end())
      return false;
  }
  return true;
}

// Appends a text member to the summary lines when it is a non-empty text.
void add_line(std::string& summary, std::optional<std::string_view> line) {
  if (!line || line->empty())
    return;
  // The break goes before each line but the first, so the summary never ends in one.
  if (!summary.empty())
    summary += '\n';
  summary += *line;
}

}  // namespace

// Tells an approval of a tool call from an elicitation that wants input. Both request() and
// respond() ask this of the same params, so the request shown and the form of its answer agree.
bool mcp_tool_approval(const json::Value& params) {
  if (text_field(at(params, "_meta"), "codex_approval_kind") != "mcp_tool_call")
    return false;
  // Only a text other than "form" rules the request out; a mode that is absent or not a text
  // passes.
  const json::Value& mode = at(params, "mode");
  if (mode.is_string() && mode.get_ref<const std::string&>() != "form")
    return false;
  // With no schema there is nothing to fill in. A schema that is present must be an object type
  // with empty properties, because the answer to a tool approval carries no content.
  const json::Value& schema = at(params, "requestedSchema");
  if (schema.is_null())
    return true;
  const json::Value& properties = at(schema, "properties");
  return schema.is_object() && text_field(schema, "type") == "object" && properties.is_object() &&
         properties.empty();
}

// Reduces a form to one yes-or-no question, or gives nothing when a yes could not fill it in. It
// accepts a form with no field or with a single boolean field, and builds both the text shown and
// the content sent on acceptance.
std::optional<Confirmation> elicitation_confirmation(const json::Value& params) {
  const json::Value& schema = at(params, "requestedSchema");
  const json::Value& properties = at(schema, "properties");
  if (!properties.is_object())
    return std::nullopt;
  std::optional<std::string_view> mode = text_field(params, "mode");
  // An absent mode compares unequal to all three texts, so it is refused here, unlike in
  // mcp_tool_approval().
  if (mode != "openai/form" && mode != "openaiForm" && mode != "form")
    return std::nullopt;
  if (text_field(schema, "type") != "object" || properties.size() > 1 ||
      !only_members(schema, {"type", "properties", "required", "title", "description", "$schema",
                             "additionalProperties"}))
    return std::nullopt;
  const json::Value& required = at(schema, "required");
  // A required name outside the properties could not be supplied by the content built below, so
  // such a form is refused.
  if (required.is_array()) {
    for (const json::Value& name : required) {
      if (!name.is_string() || !properties.contains(name.get_ref<const std::string&>()))
        return std::nullopt;
    }
  }
  // For example, server "files", message "Delete?" and a boolean "ok" titled "Confirm" give the
  // text "files: Delete? — Confirm" and the content {"ok": true}. Without a field the content
  // stays {}.
  Confirmation confirmation;
  confirmation.text = std::string(text_field(params, "serverName").value_or("MCP")) + ": " +
                      std::string(text_field(params, "message").value_or("Approve request"));
  confirmation.content = json::Value::object();
  if (properties.size() == 1) {
    auto field = properties.begin();
    const json::Value& field_schema = field.value();
    if (text_field(field_schema, "type") != "boolean" ||
        !only_members(field_schema, {"type", "title", "default", "description"}))
      return std::nullopt;
    confirmation.text += " — ";
    confirmation.text += text_field(field_schema, "title").value_or(field.key());
    if (std::optional<std::string_view> description = text_field(field_schema, "description")) {
      confirmation.text += " — ";
      confirmation.text += *description;
    }
    // Accepting the request is what sets the field to true; its "default" is allowed in the schema
    // but not consulted.
    confirmation.content[field.key()] = true;
  }
  return confirmation;
}

// ---- Incoming requests ---------------------------------------------------------

Effects Codex::request(std::string_view method, const json::Value& message) {
  // A request either gets its answer in the returned effects or is stored in m_pending and shown,
  // to be answered later by respond() or approval_rule(). The checks run from general to specific:
  // turn, plan mode, then method.
  const json::Value& params = at(message, "params");
  const json::Value& id = at(message, "id");
  std::string key = request_key(id);
  const bool elicitation = method == k_elicitation;

  // Answered before the turn check, so the time can be read even when no turn runs.
  if (method == "currentTime/read") {
    json::Value result = json::Value::object();
    result["currentTimeAt"] = unix_seconds();
    return {Effect::write(answer(id, std::move(result)))};
  }

  // Moved from at most once, since each branch that uses it returns.
  json::Value declined = elicitation_result("decline");

  // Requests of a turn that is no longer the running one are refused at once.
  std::optional<std::string_view> thread = text_field(params, "threadId");
  std::optional<std::string_view> turn = text_field(params, "turnId");
  // A turn being stopped already counts as over, so no new question reaches the user while it
  // winds down.
  const bool live = m_running && !m_stopping;
  // A subagent's request is admitted by its thread alone; its turn id is not compared with
  // m_turn_id, which belongs to the main thread.
  const bool subagent = live && thread && m_subagent_threads.contains(std::string(*thread));
  // On the main thread, a missing thread id or turn id does not exclude a request, nor does a turn
  // whose id is not known yet. A named thread must equal m_thread_id, so it is refused while that
  // is unset.
  const bool current = subagent || (live && (!thread || (m_thread_id && *m_thread_id == *thread)) &&
                                    (!turn || !m_turn_id || *m_turn_id == *turn));
  // Elicitations are refused in their own result form; other methods get an error answer.
  if (!current) {
    if (elicitation)
      return {Effect::write(answer(id, std::move(declined)))};
    return {Effect::write(error_answer(id, -32600, "This turn is no longer accepting requests"))};
  }

  // Methods not named here, such as questions to the user, go on to the handling below even in
  // plan mode.
  if (m_options.mode == protocol::Mode::Plan) {
    if (elicitation)
      return {Effect::write(answer(id, std::move(declined))), status_event("Plan mode keeps MCP tools paused")};
    if (method == k_command_approval || method == k_file_approval)
      return {Effect::write(answer(id, decision("decline"))), status_event(std::string(k_editing_paused))};
    // A permissions request has no decision member; granting an empty set is how it is refused.
    if (method == k_permissions_approval)
      return {Effect::write(answer(id, permissions_result(json::Value::object(), "turn"))),
              status_event(std::string(k_editing_paused))};
  }

  bool tool_approval = false;
  std::optional<Confirmation> confirmation;
  if (elicitation) {
    // Tried first because a tool approval with an empty form could also pass as a confirmation,
    // and the two are accepted with different content: null against {}.
    tool_approval = mcp_tool_approval(params);
    if (!tool_approval)
      confirmation = elicitation_confirmation(params);
  }

  // A branch that sets the title lets the request continue to the user; one that does not must
  // return its own answer, or Codex would be left waiting.
  std::string title;
  if (method == "item/tool/call") {
    json::Value result = json::Value::object();
    result["contentItems"] = json::Value::array();
    result["success"] = false;
    return {Effect::write(answer(id, std::move(result))),
            status_event("Declined a Codex client tool call that Tavrolith does not provide")};
  } else if (method == "applyPatchApproval" || method == "execCommandApproval") {
    return {Effect::write(answer(id, decision("abort"))),
            status_event("Declined an old-style Codex request: " + std::string(method))};
  } else if (method == k_user_input) {
    title = "Codex needs your answer";
  } else if (elicitation && tool_approval) {
    title = "Allow this MCP tool call?";
  } else if (elicitation && confirmation) {
    title = "Allow this MCP request?";
  } else if (elicitation) {
    std::string server(text_field(params, "serverName").value_or("an MCP server's"));
    return {Effect::write(answer(id, std::move(declined))),
            status_event("Declined " + server + " input that Tavrolith cannot show yet")};
  } else if (method == k_file_approval) {
    title = "Allow these file changes?";
  } else if (method == k_permissions_approval) {
    title = "Allow these additional permissions?";
  } else if (method == k_command_approval) {
    title = "Allow this command?";
  } else {
    return {Effect::write(error_answer(id, -32601, "Tavrolith does not support this request yet")),
            status_event("Unsupported provider request: " + std::string(method))};
  }

  protocol::UserRequest user_request;
  user_request.id = key;
  user_request.title = subagent ? "Subagent: " + title : title;
  if (method == k_user_input)
    user_request.questions = requests::questions(at(params, "questions"), requests::QuestionKey::Id);
  // Also covers a question request from which no questions were read, so the user still sees the
  // raw params.
  if (user_request.questions.empty())
    user_request.detail = json::dump(params, json::Style::Pretty);

  // Lines keep this order and empty ones vanish: a reason "Needs network", command "curl x" and
  // cwd "/tmp" give three lines, and without the reason two.
  std::string summary;
  if (confirmation)
    add_line(summary, confirmation->text);
  if (tool_approval)
    add_line(summary, text_field(params, "message"));
  add_line(summary, text_field(params, "reason"));
  add_line(summary, text_field(params, "command"));
  if (method == k_file_approval) {
    // The paths come from what was recorded under the item's id; an item with no record just adds
    // no line.
    auto paths = m_changed_paths.find(std::string(text_field(params, "itemId").value_or("")));
    if (paths != m_changed_paths.end())
      add_line(summary, paths->second);
  }
  add_line(summary, text_field(params, "cwd"));
  add_line(summary, text_field(params, "grantRoot"));
  user_request.summary = std::move(summary);

  const json::Value& decisions = at(params, "availableDecisions");
  if (method == k_file_approval) {
    user_request.session_approval = "Allow these changes and future changes to the same files in this session.";
  } else if (method == k_permissions_approval) {
    user_request.session_approval = "Grant exactly the displayed permissions for this session.";
  } else if (method == k_command_approval) {
    // No list of decisions means the session choice is offered; a list must name
    // "acceptForSession" for it to be.
    if (!decisions.is_array() || holds_text(decisions, "acceptForSession"))
      user_request.session_approval =
          "Allow this command and future matching requests in Codex's session approval cache.";
  } else if (tool_approval) {
    // "persist" may be a single text or a list of texts; either must name "session". Leaving
    // session_approval unset makes respond() reject a session answer.
    const json::Value& persist = at(at(params, "_meta"), "persist");
    if ((persist.is_string() && persist.get_ref<const std::string&>() == "session") || holds_text(persist, "session"))
      user_request.session_approval = "Allow this tool for the rest of this Codex session.";
  }
  // True for ["accept", "cancel"], false for ["accept", "decline", "cancel"] and when there is no
  // list. respond() then sends "cancel" instead of "decline" on a denial.
  user_request.deny_stops_turn =
      decisions.is_array() && !holds_text(decisions, "decline") && holds_text(decisions, "cancel");
  // The user picks a rule by its index, and approval_rule() uses that index on codex_rules() of
  // the stored params, so the displayed rules must keep the same order.
  if (method == k_command_approval)
    user_request.rules =
        requests::display_rules(requests::codex_rules(params), requests::RuleStyle::PolicyAmendment);

  // Stored before user_request is moved into the event. The request's own id is kept beside the
  // text key because the answer must carry it, and the params because respond() reads them again.
  m_pending[key] = Pending{std::string(method), user_request, id, params};
  return {event(protocol::event::Request{std::move(user_request)})};
}

// ---- Answers -------------------------------------------------------------------

Effects Codex::answered(std::map<std::string, Pending>::iterator pending, json::Value result) {
  // The key and id are taken out before the erase, which invalidates the iterator and any
  // reference into the entry. Once erased, a second answer fails as already resolved, and a later
  // "serverRequest/resolved" for the same key produces no second event.
  std::string key = pending->first;
  json::Value id = std::move(pending->second.id);
  m_pending.erase(pending);
  return {Effect::write(answer(id, std::move(result))), event(protocol::event::RequestResolved{std::move(key)}),
          status_event("Working")};
}

Result<Effects> Codex::respond(const std::string& request_id, bool allow, bool for_session,
                               const Answers& answers) {
  // Every failure below returns before answered(), so the request stays pending and the user can
  // try again.
  auto found = m_pending.find(request_id);
  if (found == m_pending.end())
    return failure(std::string(k_resolved));
  const Pending& pending = found->second;
  // A denial cannot be made for the session, and a session approval must have been offered by
  // request().
  if (for_session && (!allow || !pending.request.session_approval))
    return failure(std::string(protocol::k_no_session_approval_error));
  const std::string& method = pending.method;
  if (allow && !for_session && method == k_user_input) {
    if (Result<void> valid = requests::validate_answers(pending.request.questions, answers); !valid)
      return std::unexpected(std::move(valid).error());
  }

  json::Value result;
  if (method == k_user_input) {
    // A denial sends an empty "answers" object. An allowed answer "Yes" to question "q1" becomes
    // {"answers": {"q1": {"answers": ["Yes"]}}}.
    json::Value given = json::Value::object();
    if (allow) {
      for (const auto& [question, texts] : answers) {
        json::Value entry = json::Value::object();
        entry["answers"] = json::Value(texts);
        given[question] = std::move(entry);
      }
    }
    result = json::Value::object();
    result["answers"] = std::move(given);
  } else if (method == k_elicitation && mcp_tool_approval(pending.params)) {
    // Denying a tool call sends "cancel" with the user named as the reason, where other
    // elicitations get "decline".
    if (!allow) {
      json::Value meta = json::Value::object();
      meta["codex_approval_cancellation_reason"] = "user";
      result = elicitation_result("cancel", nullptr, std::move(meta));
    } else if (for_session) {
      json::Value meta = json::Value::object();
      meta["persist"] = "session";
      result = elicitation_result("accept", nullptr, std::move(meta));
    } else {
      result = elicitation_result("accept");
    }
  } else if (method == k_elicitation) {
    // The content is rebuilt from the stored params instead of being kept with the request. Should
    // it not be available, the answer is a decline, not an acceptance without content.
    std::optional<Confirmation> confirmation = allow ? elicitation_confirmation(pending.params) : std::nullopt;
    result = confirmation ? elicitation_result("accept", std::move(confirmation->content))
                          : elicitation_result("decline");
  } else if (method == k_permissions_approval) {
    // Grants exactly what was asked for; the choice made by the user changes only the scope.
    if (allow)
      result = permissions_result(at(pending.params, "permissions"), for_session ? "session" : "turn");
    else
      result = permissions_result(json::Value::object(), "turn");
  } else if (!allow) {
    result = decision(pending.request.deny_stops_turn ? "cancel" : "decline");
  } else {
    result = decision(for_session ? "acceptForSession" : "accept");
  }
  // Must come last: it erases the entry that `pending` and `method` refer to.
  return answered(found, std::move(result));
}

// Accepts a request together with one of its rules. Only command approvals are given rules, so any
// other pending request fails here with k_no_rule and stays open.
Result<Effects> Codex::approval_rule(const std::string& request_id, std::uint64_t rule) {
  auto found = m_pending.find(request_id);
  if (found == m_pending.end())
    return failure(std::string(k_resolved));
  if (rule >= found->second.request.rules.size())
    return failure(std::string(k_no_rule));
  std::vector<json::Value> amendments = requests::codex_rules(found->second.params);
  // The amendments are read anew, so the index is checked against this list as well as the
  // displayed one.
  if (rule >= amendments.size())
    return failure(std::string(k_no_rule));
  json::Value result = json::Value::object();
  // The decision here is the amendment itself, not one of the words respond() sends.
  result["decision"] = std::move(amendments[rule]);
  return answered(found, std::move(result));
}

}  // namespace engine::providers::codex
