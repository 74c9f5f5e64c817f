// The OpenCode driver's requests for the user: permissions and the rule sets
// that decide which tools must ask, forms turned into questions and answers
// turned back into OpenCode's format, the user's answers and the withdrawal
// of whatever is still pending when a turn stops or ends.
#include <algorithm>
#include <charconv>
#include <cmath>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "base/text.h"
#include "engine/opencode/http.h"
#include "engine/protocol/merge.h"
#include "engine/providers/activity/common.h"
#include "engine/providers/activity/read.h"
#include "engine/providers/builders.h"
#include "engine/providers/opencode/driver.h"
#include "engine/providers/requests/questions.h"
#include "engine/providers/requests/rules.h"

namespace engine::providers::opencode {

using activity::at;
using activity::text_field;
using activity::text_or_empty;
using protocol::ActivityState;
namespace event = protocol::event;

namespace {

// Also the reply to a second answer for the same request, as the first one removes it from
// m_pending.
constexpr std::string_view k_resolved = "This request has already been resolved";
constexpr std::string_view k_declined = "The user declined this request.";
// Sent to OpenCode as the message of the withdrawn form, so the wording addresses the model and
// not the user.
constexpr std::string_view k_dismissed =
    "The user dismissed this question without answering. Continue without an answer: make reasonable assumptions "
    "and state them, or ask the user in your reply if you can't proceed.";
// The counterpart for the model when a form is refused by form(); the status text below tells the
// user the same thing.
constexpr std::string_view k_unshowable =
    "The question couldn't be shown to the user in this client. Continue without an answer: make reasonable "
    "assumptions and state them, or ask the user in your reply if you can't proceed.";
constexpr std::string_view k_unshowable_status =
    "OpenCode asked a question Tavrolith can't show. It continues without an answer.";
constexpr std::string_view k_pick_option = "Choose one of the listed options.";
constexpr std::string_view k_enter_number = "Enter a number.";
constexpr std::string_view k_enter_whole = "Enter a whole number.";
// Matched as substrings of lowered text, so the entries must be in lower case.
constexpr std::string_view k_secret_words[] = {"password", "passphrase", "passcode", "secret",    "token",
                                               "api key",  "apikey",     "api_key",  "credential"};
// A field of any other type makes the whole form unshowable.
constexpr std::string_view k_field_types[] = {"string", "number", "integer", "boolean", "multiselect"};

// Anything but an array gives an empty list, and entries that are not strings are skipped.
std::vector<std::string> texts_of(const json::Value& value, std::string_view name) {
  std::vector<std::string> out;
  const json::Value& list = at(value, name);
  if (!list.is_array())
    return out;
  for (const json::Value& entry : list)
    if (entry.is_string())
      out.push_back(entry.get<std::string>());
  return out;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0)
      out.append(separator);
    out.append(parts[i]);
  }
  return out;
}

// Full Unicode lower-casing; bytes that are not UTF-8 are replaced first.
std::string lower(std::string_view text) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

// Leans towards refusing: because parts of words match too, a harmless "Tokeniser" counts as
// secret through "token".
bool looks_secret(std::string_view text) {
  const std::string lowered = lower(text);
  return std::ranges::any_of(k_secret_words,
                             [&](std::string_view word) { return lowered.find(word) != std::string::npos; });
}

// An optional sign, then only decimal digits, within the signed 64-bit range.
std::optional<std::int64_t> whole_number(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  // The digits are gathered unsigned because the lowest signed value has a magnitude one above the
  // highest, which a signed number could not hold.
  std::uint64_t magnitude = 0;
  for (char c : text) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying whether magnitude * 10 + digit would still fit, since unsigned
    // overflow would wrap silently.
    if (magnitude > (UINT64_MAX - digit) / 10)
      return std::nullopt;
    magnitude = magnitude * 10 + digit;
  }
  if (negative) {
    if (magnitude > std::uint64_t(INT64_MAX) + 1)
      return std::nullopt;
    // The magnitude of INT64_MIN cannot be cast to a positive signed number and negated, so this
    // one value is returned directly.
    return magnitude == std::uint64_t(INT64_MAX) + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
  }
  if (magnitude > std::uint64_t(INT64_MAX))
    return std::nullopt;
  return static_cast<std::int64_t>(magnitude);
}

// A finite decimal floating-point number: one optional sign, fraction and
// exponent, and nothing else ("+-5" is no number).
std::optional<double> decimal(std::string_view text) {
  std::string_view digits = text;
  // from_chars takes a "-" but no "+"; the magnitude is checked without
  // either, so that only one sign is ever passed.
  if (!digits.empty() && digits[0] == '+')
    digits.remove_prefix(1);
  // The view is shorter than the text exactly when a "+" was taken off.
  const bool plus = digits.size() < text.size();
  // After a "+" a "-" is not stripped. So "+-5" leaves "-5" here and fails the test below, while
  // "-5" leaves "5" and passes.
  const std::string_view unsigned_part = !plus && !digits.empty() && digits[0] == '-' ? digits.substr(1) : digits;
  // Asking for a digit or a point first also keeps out "inf" and "nan", which from_chars would
  // accept.
  if (unsigned_part.empty() || !((unsigned_part[0] >= '0' && unsigned_part[0] <= '9') || unsigned_part[0] == '.'))
    return std::nullopt;
  double value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The number must use up the whole text, so "5kg" is refused, and so is "1e999", which is out of
  // range.
  if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

}  // namespace

json::Value rule(std::string_view action, std::string_view resource, std::string_view effect) {
  json::Value value = json::Value::object();
  value["action"] = std::string(action);
  value["resource"] = std::string(resource);
  value["effect"] = std::string(effect);
  return value;
}

bool kept(const json::Value& one) {
  std::optional<std::string_view> effect = text_field(one, "effect");
  std::optional<std::string_view> resource = text_field(one, "resource");
  std::optional<std::string_view> action = text_field(one, "action");
  if (effect == "deny")
    return true;
  if (resource == "*")
    return false;
  if (effect == "ask")
    return true;
  return action == "read" || action == "edit" || action == "external_directory";
}

// Builds the full rule list for an agent, from the broadest rule to the most particular. The order
// carries meaning: the general "ask" comes first and its exceptions follow, so later entries are
// there to override earlier ones. Keep the order when adding rules.
json::Value OpenCode::rules_for(std::string_view agent) const {
  // Gives `base` something to refer to when the agent has no stored rules, without copying the
  // list when it has.
  static const std::vector<json::Value> k_none;
  auto stored = m_agent_rules.find(std::string(agent));
  const std::vector<json::Value>& base = stored != m_agent_rules.end() ? stored->second : k_none;
  json::Value rules = json::Value::array();
  // Full access in agent mode allows everything, yet the agent's own denials are still added after
  // the general rule.
  if (m_options.mode == protocol::Mode::Agent && m_options.permission == protocol::Permission::FullAccess) {
    rules.push_back(rule("*", "*", "allow"));
    for (const json::Value& one : base)
      if (requests::opencode_denies(one))
        rules.push_back(one);
    return rules;
  }
  const bool accept_edits = m_options.permission == protocol::Permission::AcceptEdits;
  rules.push_back(rule("*", "*", "ask"));
  for (std::string_view allowed : {"read", "glob", "grep", "list", "lsp", "todowrite", "skill", "question"})
    rules.push_back(rule(allowed, "*", "allow"));
  rules.push_back(rule("shell", "*", "ask"));
  // Accepting edits changes this rule alone; commands and access outside the project still ask.
  rules.push_back(rule("edit", "*", accept_edits ? "allow" : "ask"));
  rules.push_back(rule("external_directory", "*", "ask"));
  // Approvals the user gave for the session, collected by respond(). They follow the defaults so
  // that they can lift an "ask".
  for (const json::Value& approval : m_approvals)
    rules.push_back(approval);
  // Comes after the approvals, so that an edit approved earlier in the session does not open up
  // editing in plan mode.
  if (m_options.mode == protocol::Mode::Plan)
    rules.push_back(rule("edit", "*", "deny"));
  for (const json::Value& one : base)
    rules.push_back(one);
  return rules;
}

// The text that stands for an option: its label, else its value, else "Option". form_answer()
// finds the chosen option by comparing the answer with this text, so a change here changes which
// answers match.
std::string label(const json::Value& option) {
  for (std::string_view name : {"label", "value"}) {
    if (std::optional<std::string_view> text = text_field(option, name); text && !unicode::is_blank(*text))
      return std::string(unicode::trim(*text));
  }
  return "Option";
}

// The ids and the note go through component() so that their characters cannot break the path or
// the query. A caller that appends to the result must pass no note, because the query has to come
// last.
std::string form_path(std::string_view session, std::string_view form, std::optional<std::string_view> note) {
  std::string out = path(session, "/form/" + ::engine::opencode::component(form));
  if (note)
    out += "?message=" + ::engine::opencode::component(*note);
  return out;
}

// True for the root and its known children during a running, prompted turn that is not being
// stopped. route() adds newly found descendants to m_children first, so this needs no climb of its
// own.
bool OpenCode::belongs(const std::string& session) const {
  return m_busy && !m_stopping && m_prompted && m_session && (session == *m_session || m_children.contains(session));
}

// Turns a permission request into one the user can answer, and stores what respond() needs to
// carry the answer back.
Effects OpenCode::permission(const json::Value& request) {
  const std::string id = text_or_empty(request, "id");
  if (id.empty())
    return {};
  const std::string session = text_or_empty(request, "sessionID");
  // A request that is already waiting is not shown again.
  if (m_pending.contains(id))
    return {};
  const std::string reply =
      path(session, "/permission/" + ::engine::opencode::component(id) + "/reply");
  // A request from outside the turn is rejected rather than dropped, so that its session is not
  // left waiting for an answer.
  if (!belongs(session)) {
    json::Value body = json::Value::object();
    body["decision"] = "reject";
    return {call("POST", reply, std::move(body), Call{Call::Type::Ignore})};
  }
  const bool from_subagent = session != *m_session;
  Kind kind;
  kind.type = Kind::Type::Permission;
  kind.action = text_or_empty(request, "action");
  kind.resources = texts_of(request, "resources");
  kind.save = texts_of(request, "save");
  // tool() records activities for the root session alone, so a sub-agent's tool call has none to
  // link to.
  if (!from_subagent) {
    if (std::optional<std::string_view> source = text_field(at(request, "source"), "id"))
      kind.tool_call = std::string(*source);
  }
  const std::string& action = kind.action;
  protocol::UserRequest shown;
  shown.id = id;
  shown.title = action == "bash" || action == "shell"    ? "Allow this command?"
                : action == "edit"                       ? "Allow this file change?"
                : action == "read"                       ? "Allow reading this file?"
                : action == "external_directory"         ? "Allow access outside the project?"
                                                         : "Allow this tool?";
  // The detail lists one resource per line under the action, and the summary puts them on one
  // line. Both are bounded, as resources may be long.
  shown.detail = protocol::bounded_activity_text(action + "\n" + joined(kind.resources, "\n"));
  shown.summary = protocol::bounded_activity_text(joined(kind.resources, ", "));
  if (from_subagent)
    shown.summary = "Subagent · " + shown.summary;
  // Approval for the session is offered for root requests that name patterns to save; without this
  // text respond() refuses it. For the action "shell", saving "git *" and "npm *" gives "Allow git
  // *, npm * this session", while saving just "*" gives "Allow every shell request this session".
  if (!from_subagent && !kind.save.empty()) {
    const bool everything = std::ranges::all_of(kind.save, [](const std::string& one) { return one == "*"; });
    shown.session_approval = everything ? "Allow every " + action + " request this session"
                                        : "Allow " + joined(kind.save, ", ") + " this session";
  }
  Effects effects;
  if (kind.tool_call) {
    // The tool's activity shows that it is held up; respond() sets it back to Running once the
    // user allows it.
    if (auto entry = m_activities.find(*kind.tool_call); entry != m_activities.end()) {
      entry->second.second.state = ActivityState::Waiting;
      effects.push_back(Effect::event(event::Activity{entry->second.second}));
    }
  }
  // The request is copied into m_pending before the next line moves it into the event; the other
  // way round would store an emptied one.
  m_pending[id] = Pending{session, shown, std::move(kind)};
  effects.push_back(Effect::event(event::Request{std::move(shown)}));
  return effects;
}

// Turns a form into questions for the user. A form from outside the turn is deleted quietly, and
// one that cannot be shown in full is deleted with an explanation.
Effects OpenCode::form(const json::Value& form) {
  const std::string id = text_or_empty(form, "id");
  if (id.empty() || m_pending.contains(id))
    return {};
  const std::string session = text_or_empty(form, "sessionID");
  if (!belongs(session))
    return {call("DELETE", form_path(session, id, std::nullopt), std::nullopt, Call{Call::Type::Ignore})};
  const bool from_subagent = session != *m_session;
  const json::Value& fields = at(form, "fields");
  // A form is shown whole or not at all: it needs at least one field, and a single unsuitable
  // field rules it out.
  bool showable = fields.is_array() && !fields.empty();
  std::set<std::string> keys;
  if (showable) {
    for (const json::Value& field : fields) {
      const std::string type = text_or_empty(field, "type");
      const json::Value& when = at(field, "when");
      // A field with a real "when" depends on a condition, but the questions are all put to the
      // user together, so just a missing or empty condition is accepted.
      const bool empty_when = when.is_null() || ((when.is_string() || when.is_array() || when.is_object()) &&
                                                 when.empty()) ||
                              (when.is_string() && when.get<std::string>().empty());
      const std::string key = text_or_empty(field, "key");
      bool secret = looks_secret(key) || looks_secret(text_or_empty(field, "title")) ||
                    looks_secret(text_or_empty(field, "description"));
      // The options are searched for secret words as well as the field's own texts, using the same
      // label that answers are matched by.
      const json::Value& options = at(field, "options");
      if (options.is_array())
        for (const json::Value& option : options)
          secret = secret || looks_secret(label(option));
      // The insert fails on a repeated key and so refuses the form. Answers are looked up by key,
      // and two fields with the same key could not be told apart.
      const bool ok = std::ranges::find(k_field_types, type) != std::end(k_field_types) &&
                      !activity::is_true(at(field, "hidden")) && empty_when && !key.empty() &&
                      keys.insert(key).second && !secret;
      if (!ok) {
        showable = false;
        break;
      }
    }
  }
  // Both sides are told: the message on the deletion lets the model go on without an answer, and
  // the status informs the user.
  if (!showable) {
    return {call("DELETE", form_path(session, id, k_unshowable), std::nullopt, Call{Call::Type::Ignore}),
            status(k_unshowable_status)};
  }
  protocol::UserRequest shown;
  shown.id = id;
  std::optional<std::string_view> title = text_field(form, "title");
  shown.title = title && !unicode::is_blank(*title) ? std::string(unicode::trim(*title)) : "OpenCode needs your answer";
  shown.summary = from_subagent ? "Subagent" : "";
  std::size_t position = 0;
  for (const json::Value& field : fields) {
    ++position;
    protocol::Question question;
    question.id = text_or_empty(field, "key");
    std::optional<std::string_view> header = text_field(field, "title");
    // Without a usable title the second field is headed "Question 2", and without a description
    // the header serves as the text too, so neither is left blank.
    question.header = header && !unicode::is_blank(*header) ? std::string(unicode::trim(*header))
                                                            : "Question " + std::to_string(position);
    std::optional<std::string_view> text = text_field(field, "description");
    question.text = text && !unicode::is_blank(*text) ? std::string(unicode::trim(*text)) : question.header;
    const json::Value& options = at(field, "options");
    question.options = builders::opencode_options(options);
    const std::string type = text_or_empty(field, "type");
    // A yes/no field often has no options of its own. form_answer() reads these labels back
    // without regard to case, so "Yes" becomes true.
    if (type == "boolean" && question.options.empty())
      question.options = {{"Yes", ""}, {"No", ""}};
    question.multi_select = type == "multiselect";
    // Typed answers are ruled out for yes/no fields, and for fields that have options and do not
    // set "custom".
    question.choices_only = type == "boolean" ||
                            (!activity::is_true(at(field, "custom")) && options.is_array() && !options.empty());
    shown.questions.push_back(std::move(question));
  }
  Kind kind;
  kind.type = Kind::Type::Question;
  kind.fields = fields;
  // The raw fields are stored beside the questions because form_answer() needs their types and
  // option values.
  m_pending[id] = Pending{session, shown, std::move(kind)};
  return {Effect::event(event::Request{std::move(shown)})};
}

// Turns the user's answers into the object OpenCode expects, with one entry per field key and
// values of the field's type. The first answer that does not fit its field fails the whole form.
// Answers for unknown keys are ignored here.
Result<json::Value> form_answer(const json::Value& fields, const Answers& answers) {
  json::Value object = json::Value::object();
  if (!fields.is_array())
    return object;
  for (const json::Value& field : fields) {
    const std::string key = text_or_empty(field, "key");
    const std::string type = text_or_empty(field, "type");
    const json::Value& given_options = at(field, "options");
    const json::Value options = given_options.is_array() ? given_options : json::Value::array();
    // Free answers where "custom" says so, and wherever there is nothing to
    // choose from, whatever "custom" says: a yes/no field or a text field
    // marked `"custom": false` must still take an answer.
    const bool free = activity::is_true(at(field, "custom")) || options.empty();
    static const std::vector<std::string> k_none;
    auto given = answers.find(key);
    const std::vector<std::string>& said = given != answers.end() ? given->second : k_none;
    std::vector<std::string> values;
    // The user picks labels, but OpenCode gets values: with the label "Small" and the value "s",
    // "Small" is sent as "s". An option without a value sends the label itself.
    for (const std::string& x : said) {
      auto match = std::ranges::find_if(options, [&](const json::Value& option) { return label(option) == x; });
      if (match != options.end()) {
        std::optional<std::string_view> value = text_field(*match, "value");
        values.push_back(value ? std::string(*value) : x);
      } else if (free) {
        values.push_back(x);
      } else {
        return failure(std::string(k_pick_option));
      }
    }
    // Number, integer and yes/no fields use the first value alone; the lists and texts below use
    // them all.
    const std::string first = values.empty() ? std::string() : std::string(unicode::trim(values.front()));
    // An unanswered number is left out, as there is no number for "empty". The other types still
    // get an entry: false, an empty list or an empty text.
    if (first.empty() && (type == "number" || type == "integer"))
      continue;
    if (type == "number") {
      // Whole numbers are tried first, so "5" is sent as 5 and "5.5" as a double. Digits beyond
      // the signed 64-bit range fall through and are sent as a double too.
      if (std::optional<std::int64_t> whole = whole_number(first))
        object[key] = *whole;
      else if (std::optional<double> real = decimal(first))
        object[key] = *real;
      else
        return failure(std::string(k_enter_number));
    } else if (type == "integer") {
      std::optional<std::int64_t> whole = whole_number(first);
      if (!whole)
        return failure(std::string(k_enter_whole));
      object[key] = *whole;
    } else if (type == "boolean") {
      const std::string lowered = lower(first);
      // Anything but "true" or "yes" counts as false, including no answer at all.
      object[key] = lowered == "true" || lowered == "yes";
    } else if (type == "multiselect") {
      json::Value list = json::Value::array();
      for (const std::string& value : values)
        list.push_back(value);
      object[key] = std::move(list);
    } else {
      object[key] = joined(values, ", ");
    }
  }
  return object;
}

// Carries the user's answer to OpenCode. Everything that can be refused is checked before the
// request leaves m_pending, so after an error it is still there and can be answered again.
Result<Effects> OpenCode::respond(const std::string& request_id, bool allow, bool for_session,
                                  const Answers& answers) {
  auto found = m_pending.find(request_id);
  if (found == m_pending.end())
    return failure(std::string(k_resolved));
  const bool is_permission = found->second.kind.type == Kind::Type::Permission;
  // Guards against a session approval that was not offered, such as one for a sub-agent's request.
  if (is_permission && for_session && !found->second.request.session_approval)
    return failure(std::string(protocol::k_no_session_approval_error));
  json::Value answer_object;
  if (!is_permission && allow) {
    // TRY returns early on failure. A declined question skips this, since its answers are not
    // used.
    TRY(requests::validate_answers(found->second.request.questions, answers));
    answer_object = TRY(form_answer(found->second.kind.fields, answers));
  }
  // The record is moved out first because erasing destroys the entry and leaves `found` unusable.
  Pending record = std::move(found->second);
  m_pending.erase(found);

  Effects effects;
  const std::string reply =
      path(record.session, "/permission/" + ::engine::opencode::component(request_id) + "/reply");
  if (is_permission) {
    if (allow) {
      if (for_session) {
        // Each saved pattern becomes an allow rule for this action. Since rules_for() reads
        // m_approvals, they must be added before the list is built below.
        for (const std::string& pattern : record.kind.save)
          m_approvals.push_back(rule(record.kind.action, pattern, "allow"));
        const std::string agent = m_agent ? *m_agent : agent_name();
        json::Value rules = rules_for(agent);
        json::Value body = json::Value::object();
        // The complete list is sent, not just the new rules. The call keeps a copy as well, along
        // with the type Approvals, for when its result comes in.
        body["permissions"] = rules;
        Call what{Call::Type::Approvals};
        what.value = std::move(rules);
        effects.push_back(call("PATCH", path(record.session), std::move(body), std::move(what)));
      }
      json::Value body = json::Value::object();
      // The request itself is still allowed just once; the lasting part is in the rules sent
      // before it.
      body["decision"] = "once";
      Call what{Call::Type::Reply};
      // The record is copied into the call, not moved, because the code after these branches still
      // reads it.
      what.record = record;
      effects.push_back(call("POST", reply, std::move(body), std::move(what)));
    } else {
      json::Value body = json::Value::object();
      body["decision"] = "reject";
      body["message"] = std::string(k_declined);
      // The note names what was declined, for example "The user declined the shell request (make
      // install)." followed by the advice. It travels with the call, while the body holds the
      // short message.
      std::string note = "The user declined the " + record.kind.action + " request";
      if (!record.kind.resources.empty())
        note += " (" + joined(record.kind.resources, ", ") + ")";
      note += ". Do not retry it; continue without it or ask the user how to proceed.";
      Call what{Call::Type::Reply};
      what.record = record;
      what.note = std::move(note);
      effects.push_back(call("POST", reply, std::move(body), std::move(what)));
    }
  } else if (allow) {
    json::Value body = json::Value::object();
    body["answer"] = std::move(answer_object);
    Call what{Call::Type::Reply};
    what.record = record;
    effects.push_back(
        call("POST", form_path(record.session, request_id, std::nullopt) + "/reply", std::move(body), std::move(what)));
  } else {
    Call what{Call::Type::Reply};
    what.record = record;
    // Dismissing a question deletes the form, with a message telling the model how to go on.
    effects.push_back(call("DELETE", form_path(record.session, request_id, k_dismissed), std::nullopt, std::move(what)));
  }
  // The request disappears from the chat now, without waiting for the result of the call.
  effects.push_back(Effect::event(event::RequestResolved{request_id}));
  effects.push_back(status("Working"));
  // Undoes the Waiting state set by permission(). A declined tool is not set to Running, as it
  // will not go ahead.
  if (is_permission && allow && record.kind.tool_call) {
    if (auto entry = m_activities.find(*record.kind.tool_call); entry != m_activities.end()) {
      entry->second.second.state = ActivityState::Running;
      effects.push_back(Effect::event(event::Activity{entry->second.second}));
    }
  }
  return effects;
}

// Refuses whatever is still waiting and tells the chat that it is resolved. Permissions get a
// rejection and forms are deleted, both without a message.
Effects OpenCode::withdraw() {
  // The map is emptied before the loop, so an answer that arrives afterwards finds nothing and
  // gets the "already resolved" error, and a second withdrawal sends nothing.
  std::map<std::string, Pending> taken = std::exchange(m_pending, {});
  Effects effects;
  for (auto& [id, record] : taken) {
    if (record.kind.type == Kind::Type::Permission) {
      json::Value body = json::Value::object();
      body["decision"] = "reject";
      effects.push_back(call("POST", path(record.session, "/permission/" + ::engine::opencode::component(id) + "/reply"),
                             std::move(body), Call{Call::Type::Ignore}));
    } else {
      effects.push_back(
          call("DELETE", form_path(record.session, id, std::nullopt), std::nullopt, Call{Call::Type::Ignore}));
    }
    // Sent for both kinds, so that no request stays open in the chat once its entry is gone.
    effects.push_back(Effect::event(event::RequestResolved{id}));
  }
  return effects;
}

}  // namespace engine::providers::opencode
