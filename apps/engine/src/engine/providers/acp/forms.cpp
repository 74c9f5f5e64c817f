// ACP forms ("elicitation/create"): omp's tool approvals and plan hand-over,
// other forms shown as questions, and the form's content built back from
// the user's answers.
#include "engine/providers/acp/forms.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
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

namespace engine::providers::acp {

using activity::at;
using activity::text_field;
using protocol::Mode;
using protocol::Permission;

namespace {

constexpr std::string_view k_allow_tool = "Allow tool: ";
constexpr std::string_view k_approve_plan = "Approve plan ";
constexpr std::string_view k_other_suffix = "__other";
// Matched as a suffix, not as a whole value, so any text before it in the option is accepted.
// elicit() uses the match to decide whether to offer session approval, and accepted_form() uses it
// to pick the value.
constexpr std::string_view k_for_session = "for this session";

bool ends_in_session(const json::Value& value) {
  return value.is_string() && value.get_ref<const std::string&>().ends_with(k_for_session);
}

bool is_text(const json::Value& value, std::string_view wanted) {
  return value.is_string() && value.get_ref<const std::string&>() == wanted;
}

const json::Value& properties_of(const json::Value& params) { return at(at(params, "requestedSchema"), "properties"); }

std::string joined(const std::vector<std::string>& answers) {
  std::string text;
  for (const std::string& answer : answers) {
    // The separator depends on the text built so far, not on the position: "a", "b" gives "a, b",
    // while "", "b" gives just "b".
    if (!text.empty())
      text += ", ";
    text += answer;
  }
  return text;
}

// A decimal number as the user typed it: white space around it, one leading
// "+" and exponents are accepted; hexadecimal and other forms are not.
// Values too large for a double read as infinite.
std::optional<double> decimal(std::string_view typed) {
  std::string_view text = unicode::trim(typed);
  // std::from_chars takes no leading plus, so one is dropped here: "+5" is read as "5". "+-5",
  // "++5" and a lone "+" keep theirs and so fail to parse below.
  if (text.starts_with('+') && text.size() > 1 && text[1] != '-' && text[1] != '+')
    text.remove_prefix(1);
  double value = 0;
  auto [end, errc] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  // The whole text must be consumed, so "12abc" is refused. Empty text needs its own test because
  // there the end pointer equals the end of the input. The range error is checked afterwards, as
  // from_chars still moves the end past a number such as "1e999".
  if (end != text.data() + text.size() || text.empty())
    return std::nullopt;
  if (errc == std::errc::result_out_of_range) {
    // from_chars leaves the value alone when it does not fit: strtod tells
    // an overflow (infinite) from an underflow (zero).
    std::string copy(text);
    return std::strtod(copy.c_str(), nullptr);
  }
  if (errc != std::errc())
    return std::nullopt;
  return value;
}

// The form's value for one question's answers; a refusal text when they do
// not fit the field.
Result<void> fill(json::Value& content, const json::Value& properties, const std::string& id,
                  const std::vector<std::string>& answers) {
  // Tries the field's own choices first, then its free-text companion field, and last a typed
  // number or text. The order matters: a choice must be sent as its schema value, not as the label
  // the user saw.
  const json::Value& schema = at(properties, id);
  std::vector<Choice> offered = choices(schema);
  const bool list = text_field(schema, "type") == "array";

  std::vector<json::Value> values;
  // Stops at the first answer that is no label, which leaves fewer values than answers. With
  // "Red", "Blue" and only "Red" offered, one value stands against two answers, so the choices are
  // not used at all.
  for (const std::string& answer : answers) {
    // Answers come back as labels, so the label is what links them to a value. If two choices
    // share a label, the first one is taken.
    auto chosen = std::ranges::find_if(offered, [&](const Choice& choice) { return choice.option.label == answer; });
    if (chosen == offered.end())
      break;
    values.push_back(chosen->value);
  }
  if (!answers.empty() && values.size() == answers.size()) {
    // An "array" field gets the whole list even for one answer; other fields get a single value.
    // front() is valid because the test above rules out an empty list.
    content[id] = list ? json::Value(values) : values.front();
    return {};
  }
  // A field "color" may have a companion "color__other" for free text. All answers go there
  // joined, including those that matched a choice, and "color" itself stays unset. elicit() does
  // not show the companion as a question of its own.
  std::string other = id + std::string(k_other_suffix);
  if (!at(properties, other).is_null()) {
    content[other] = joined(answers);
    return {};
  }
  // Reached when an answer is missing or matches no label and the form has no companion field. A
  // field with choices must not receive free text, so this has to come before the number and text
  // cases.
  if (!offered.empty())
    return failure(std::string(k_listed_options));
  std::optional<std::string_view> type = text_field(schema, "type");
  if (type == "integer" || type == "number") {
    std::optional<double> number = answers.empty() ? std::nullopt : decimal(answers.front());
    if (!number)
      return failure("Enter a number.");
    // JSON has no infinite numbers, so a value like "1e999", which decimal() reads as infinite, is
    // sent as null.
    content[id] = std::isfinite(*number) ? json::Value(*number) : json::Value();
    return {};
  }
  // With no answers this stores an empty string, so a plain text field left blank is still present
  // in the content.
  content[id] = joined(answers);
  return {};
}

}  // namespace

std::vector<Choice> choices(const json::Value& schema) {
  // For a list the type and choices sit in "items", so every lookup below uses that inner schema.
  // fill() looks at the outer type again to decide between a list and a single value.
  const json::Value& subject = text_field(schema, "type") == "array" ? at(schema, "items") : schema;
  std::vector<Choice> found;
  // Checked before "enum", so a boolean field shows Yes and No whatever else its schema lists. The
  // values stay real booleans, and fill() sends true rather than "Yes".
  if (text_field(subject, "type") == "boolean") {
    found.push_back(Choice{true, {"Yes", {}}});
    found.push_back(Choice{false, {"No", {}}});
    return found;
  }
  if (const json::Value& listed = at(subject, "enum"); listed.is_array()) {
    return builders::collect<Choice>(listed, [](const json::Value& value) {
      // The original value is kept whatever its type, but a member that is not a string gets an
      // empty label.
      std::string label = value.is_string() ? value.get<std::string>() : std::string();
      return std::optional(Choice{value, {std::move(label), {}}});
    });
  }
  const json::Value* entries = nullptr;
  // "oneOf" wins when both lists are present; the two are not merged.
  if (const json::Value& one_of = at(subject, "oneOf"); one_of.is_array())
    entries = &one_of;
  else if (const json::Value& any_of = at(subject, "anyOf"); any_of.is_array())
    entries = &any_of;
  if (entries == nullptr)
    return found;
  return builders::collect<Choice>(*entries, [](const json::Value& entry) {
    const json::Value& value = at(entry, "const");
    std::string label = providers::string(entry, "title");
    // The test is for a missing title, not an empty one: a title given as "" stays empty, while an
    // entry with no title falls back to its "const" text.
    if (!at(entry, "title").is_string())
      label = value.is_string() ? value.get<std::string>() : std::string();
    return std::optional(Choice{value, {std::move(label), providers::string(entry, "description")}});
  });
}

std::vector<Choice> value_choices(const json::Value& params) {
  return choices(at(properties_of(params), "value"));
}

Result<json::Value> accepted_form(const json::Value& params, const protocol::UserRequest& request, bool session,
                                  const Answers& answers) {
  json::Value result = json::Value::object();
  result["action"] = "accept";
  // A request without questions is a tool approval, as elicit() leaves the list empty for those.
  // The answers are not read in that case; `session` alone selects the decision.
  if (request.questions.empty()) {
    std::vector<Choice> decisions = value_choices(params);
    auto chosen = std::ranges::find_if(decisions, [&](const Choice& choice) {
      // The one-time decision must equal "Approve" exactly, so a longer value that merely begins
      // with it is not picked by mistake.
      return session ? ends_in_session(choice.value) : is_text(choice.value, "Approve");
    });
    if (chosen == decisions.end())
      return failure("omp no longer offers this approval.");
    json::Value content = json::Value::object();
    content["value"] = chosen->value;
    result["content"] = std::move(content);
    return result;
  }
  const json::Value& properties = properties_of(params);
  json::Value content = json::Value::object();
  // Stands in for a question that has no entry in `answers`. fill() then refuses a number or a
  // plain choice field, and stores empty text for a text field.
  const std::vector<std::string> none;
  for (const protocol::Question& question : request.questions) {
    auto given = answers.find(question.id);
    TRY(fill(content, properties, question.id, given == answers.end() ? none : given->second));
  }
  result["content"] = std::move(content);
  return result;
}

Effects Acp::elicit(const json::Value& id, const json::Value& params) {
  const std::string message = providers::string(params, "message");
  const std::vector<Choice> decisions = value_choices(params);
  // Built once for every path below that turns the form down. Each path moves it and returns, so
  // it is used at most once.
  json::Value decline = json::Value::object();
  decline["action"] = "decline";

  if (message.starts_with(k_allow_tool)) {
    std::string_view rest = std::string_view(message).substr(k_allow_tool.size());
    // The tool name runs to the end of the first line: "Allow tool: bash\nContent: ls" gives
    // "bash". Without a newline the whole rest is the name, since substr accepts npos as a length.
    std::string_view tool = rest.substr(0, rest.find('\n'));
    if (tool.ends_with('\r'))
      tool.remove_suffix(1);
    // Tested before full access, so plan mode declines the tool even when the chat's permission
    // would allow everything.
    if (m_options.mode == Mode::Plan)
      return {Effect::write(reply(id, std::move(decline))), status("Plan mode keeps editing permissions paused")};
    if (m_options.permission == Permission::FullAccess) {
      json::Value content = json::Value::object();
      content["value"] = "Approve";
      json::Value accept = json::Value::object();
      accept["action"] = "accept";
      accept["content"] = std::move(content);
      return {Effect::write(reply(id, std::move(accept))), status("Full access allowed an omp request")};
    }
    protocol::UserRequest request;
    request.id = json::dump(id);
    request.title = tool == "edit" || tool == "write" ? "Allow this file change?" : "Allow this tool?";
    request.detail = protocol::bounded_activity_text(message);
    // Cuts the summary before the content block; a message without one is kept whole. The detail
    // above still starts from the full message.
    request.summary = message.substr(0, message.find("\nContent:"));
    if (std::ranges::any_of(decisions, [](const Choice& choice) { return ends_in_session(choice.value); }))
      request.session_approval = "Allow for session lets omp use " + std::string(tool) +
                                 " again in this chat without asking, for any input, until its process restarts.";
    return pend(id, "elicitation/create", params, std::move(request));
  }

  auto executes = [](const Choice& choice) { return is_text(choice.value, "Approve and execute"); };
  // All three conditions are needed. A plan form outside plan mode, or one without the "Approve
  // and execute" choice, goes on to be shown as ordinary questions.
  if (m_options.mode == Mode::Plan && message.starts_with(k_approve_plan) && std::ranges::any_of(decisions, executes)) {
    // The plan stays in the transcript and the running prompt is cancelled;
    // the turn then ends as completed.
    m_plan_accepted = true;
    // From here accepting() is false, so further requests are refused at once. settle() checks
    // m_plan_accepted as well, which turns this stop into a completed turn instead of an
    // interrupted one.
    m_stopping = true;
    std::size_t blank = message.find("\n\n");
    // The plan starts after the first blank line, and the 2 skips both newlines: "Approve plan
    // X\n\n# Steps" leaves "# Steps".
    std::string plan = blank == std::string::npos ? message : message.substr(blank + 2);
    json::Value cancel_params = json::Value::object();
    cancel_params["sessionId"] = session_id();
    json::Value cancel = json::Value::object();
    cancel["jsonrpc"] = "2.0";
    cancel["method"] = "session/cancel";
    cancel["params"] = std::move(cancel_params);
    // The form is declined before the cancel is written, so the agent has its answer when the
    // cancel arrives. The cancel carries no "id", which makes it a JSON-RPC notification that
    // expects no reply.
    return {event(protocol::event::Text{"plan-" + json::dump(id), std::move(plan), false}),
            Effect::write(reply(id, std::move(decline))), Effect::write(std::move(cancel))};
  }

  const json::Value& properties = properties_of(params);
  // A form with one field uses the message as its question; with two or more, each field needs its
  // own title to be told apart. Companion fields count too: "value" with "value__other" makes two.
  const bool titled = properties.is_object() && properties.size() >= 2;
  std::vector<protocol::Question> questions = builders::collect_members<protocol::Question>(
      properties, [&](std::string_view key, const json::Value& schema) {
        std::optional<protocol::Question> question;
        if (key.ends_with(k_other_suffix))
          return question;
        question.emplace();
        // The property name becomes the question's id, and fill() later uses it to find the schema
        // and to name the field in the content.
        question->id = std::string(key);
        const json::Value& title = at(schema, "title");
        question->text = titled && title.is_string() ? title.get<std::string>() : message;
        question->header = providers::string(schema, "description");
        for (Choice& choice : choices(schema))
          question->options.push_back(std::move(choice.option));
        question->multi_select = text_field(schema, "type") == "array";
        return question;
      });
  // Nothing could be asked, for example because the form has no properties, so it is declined now
  // instead of leaving the agent waiting.
  if (questions.empty())
    return {Effect::write(reply(id, std::move(decline)))};
  protocol::UserRequest request;
  request.id = json::dump(id);
  request.title = needs_answer();
  request.summary = message;
  request.questions = std::move(questions);
  return pend(id, "elicitation/create", params, std::move(request));
}

}  // namespace engine::providers::acp
