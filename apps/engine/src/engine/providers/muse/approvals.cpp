// Muse Code's approvals and questions as the user sees and answers them: the
// request shown for an approval, the choice an answer picks, the decision and
// answer requests sent back, and the limits of an answer.
#include <algorithm>
#include <utility>

#include "base/json/writer.h"
#include "base/text.h"
#include "engine/protocol/merge.h"
#include "engine/providers/activity/read.h"
#include "engine/providers/fields.h"
#include "engine/providers/muse/driver.h"
#include "engine/providers/requests/questions.h"

namespace engine::providers::muse {

using activity::at;
using activity::text_field;
namespace event = protocol::event;

namespace {

// Covers both an id absent from m_pending and an entry that is already closed, so a caller cannot
// tell the two apart.
constexpr std::string_view k_resolved = "This request has already been resolved";
constexpr std::string_view k_rule_detail = "Muse saves this rule for this workspace and applies it in later sessions.";
constexpr std::string_view k_own_text = "Muse needs an answer, with at most 500 characters of your own text.";
constexpr std::string_view k_selections = "Choose as many options as this question allows.";
// Measured by characters() over all own texts of one question, joined with line breaks. Exactly
// 500 still passes.
constexpr std::size_t k_own_text_limit = 500;

// An unknown kind gets the tool wording. A fileAccess whose access is anything but "read" is
// worded as a change, so an unfamiliar access value is never presented as a mere read.
std::string title(const json::Value& subject) {
  std::string kind = string(subject, "kind");
  if (kind == "shell")
    return "Allow this command?";
  if (kind == "fileAccess")
    return string(subject, "access") == "read" ? "Allow reading this file?" : "Allow this file change?";
  return "Allow this tool?";
}

// The current stage's line of a multi-step action, or nothing.
std::string stage_text(const json::Value& params) {
  const json::Value& stages = at(at(params, "subject"), "stages");
  if (!stages.is_array())
    return {};
  const json::Value& current = at(params, "currentRequirementId");
  for (const json::Value& stage : stages) {
    // The ids are compared as JSON values, so their type does not matter. The first matching stage
    // decides the result; with no match the text stays empty.
    if (at(stage, "requirementId") != current)
      continue;
    std::optional<std::uint64_t> total = activity::unsigned_integer(at(stage, "totalStages"));
    // A single-stage action needs no "Step 1 of 1"; a missing or malformed total is treated the
    // same way.
    if (!total || *total < 2)
      return {};
    std::string argv;
    const json::Value& words = at(stage, "argv");
    if (words.is_array()) {
      for (const json::Value& word : words) {
        if (!word.is_string())
          continue;
        if (!argv.empty())
          argv += ' ';
        argv += word.get_ref<const std::string&>();
      }
    }
    // With position 2, totalStages 3 and argv ["git", "push"] this gives "Step 2 of 3: git push",
    // set off by a blank line from the target it is appended to.
    return "\n\nStep " + json::dump(at(stage, "position")) + " of " + json::dump(at(stage, "totalStages")) + ": " +
           argv;
  }
  return {};
}

bool ends_with_amendment(const json::Value& choice) { return string(choice, "decision").ends_with("PolicyAmendment"); }

// Lower means narrower: once is 0, once with an amendment 1, session 2, session with an amendment
// 3. choice() takes the lowest, so scope outweighs the amendment.
int rank(const json::Value& choice) {
  return (string(choice, "scope") == "once" ? 0 : 2) + (ends_with_amendment(choice) ? 1 : 0);
}

// The choices that save a rule, in the order offered.
std::vector<const json::Value*> saved_choices(const json::Value& params) {
  // The pointers lead into `params`, which must outlive them. Order matters too:
  // approval_request() shows this list and approval_rule() takes an index into it.
  std::vector<const json::Value*> found;
  const json::Value& choices = at(params, "availableChoices");
  if (!choices.is_array())
    return found;
  for (const json::Value& entry : choices) {
    if (saved(entry))
      found.push_back(&entry);
  }
  return found;
}

// Unicode scalar values of `text`; a byte that is not UTF-8 counts as one.
std::size_t characters(std::string_view text) {
  std::size_t count = 0;
  // `at` is a byte offset here and hides the activity::at helper. "aé" is three bytes but counts
  // as 2. The step of 1 after a failed decode keeps the loop moving.
  for (std::size_t at = 0; at < text.size(); ++count) {
    std::optional<unicode::CodePoint> point = unicode::decode(text, at);
    at += point ? point->length : 1;
  }
  return count;
}

}  // namespace

// The first non-empty field wins, in the order listed, so a subject with both command and path
// shows the command. rawArgs is read from `params`, not from the subject, and the result is empty
// when nothing is found.
std::string target(const json::Value& params) {
  const json::Value& subject = at(params, "subject");
  for (std::string_view name : {"command", "path", "host", "target", "url"}) {
    std::optional<std::string_view> text = text_field(subject, name);
    if (text && !text->empty())
      return std::string(*text);
  }
  std::optional<std::string_view> raw = text_field(params, "rawArgs");
  return raw ? std::string(*raw) : std::string();
}

// Returns the narrowest offered choice that passes `test`, or nullptr. The pointer leads into
// `params` and lives only as long as that value does.
const json::Value* choice(const json::Value& params, const std::function<bool(const json::Value&)>& test) {
  const json::Value& choices = at(params, "availableChoices");
  if (!choices.is_array())
    return nullptr;
  const json::Value* best = nullptr;
  for (const json::Value& entry : choices) {
    std::string scope = string(entry, "scope");
    // Persistent scopes are skipped before the test runs, so an ordinary allow or refusal cannot
    // pick a choice that saves a rule; those go through saved_choices().
    if (scope != "once" && scope != "session")
      continue;
    if (!test(entry))
      continue;
    // The strict comparison keeps the earlier entry when two have the same rank.
    if (best == nullptr || rank(entry) < rank(*best))
      best = &entry;
  }
  return best;
}

// Both fields must match exactly. Without such an entry the result is nullptr, and respond() fails
// instead of granting something wider.
const json::Value* allow_once(const json::Value& params) {
  return choice(params, [](const json::Value& entry) {
    return string(entry, "decision") == "approved" && string(entry, "scope") == "once";
  });
}

// If Muse offers approvedForSession and approvedPolicyAmendment, both with session scope, their
// ranks are 2 and 3, so the plain approval is taken.
const json::Value* for_session(const json::Value& params) {
  return choice(params, [](const json::Value& entry) {
    std::string decision = string(entry, "decision");
    return decision == "approvedForSession" ||
           (decision == "approvedPolicyAmendment" && string(entry, "scope") == "session");
  });
}

// Tries ever looser matches and always returns some id, so callers can send a refusal without
// handling a missing choice.
std::string refusal(const json::Value& params) {
  const json::Value* found = choice(params, [](const json::Value& entry) {
    return string(entry, "decision") == "denied" && string(entry, "scope") == "once";
  });
  if (found == nullptr) {
    found = choice(params, [](const json::Value& entry) {
      return string(entry, "decision") == "abort" && string(entry, "scope") == "once";
    });
  }
  if (found == nullptr) {
    // The last pass also accepts session scope but still leaves out amendments. Given "denied" for
    // the session and "deniedPolicyAmendment" for once, the first is taken although its rank is
    // higher, because the test filters before ranks are compared.
    found = choice(params, [](const json::Value& entry) {
      std::string decision = string(entry, "decision");
      return decision == "abort" || (decision.starts_with("denied") && !decision.ends_with("PolicyAmendment"));
    });
  }
  if (found == nullptr)
    return "abort";
  std::optional<std::string_view> id = text_field(*found, "choiceId");
  return id ? std::string(*id) : std::string("abort");
}

// choice() skips the localPersistent scope, so no entry can be both a saved rule and a one-time or
// session answer. Persistent denials are not offered as rules.
bool saved(const json::Value& choice) {
  return string(choice, "scope") == "localPersistent" && string(choice, "decision") == "approvedPolicyAmendment";
}

protocol::UserRequest approval_request(const std::string& id, const json::Value& params) {
  protocol::UserRequest request;
  request.id = id;
  request.title = title(at(params, "subject"));
  std::string shown = target(params);
  std::string detail = string(params, "toolName") + "\n" + shown + stage_text(params);
  // Trimming drops the line break left over when the tool name or the target is empty: "" and "ls"
  // give "ls". It runs before the text is bounded, so stray blanks do not use up the limit.
  request.detail = protocol::bounded_activity_text(std::string(unicode::trim(detail)));
  request.summary = at(params, "subagentOrigin").is_object() ? "Subagent · " + shown : shown;
  // Each saved choice must add exactly one rule, even with an empty label. Skipping one would
  // shift the later indexes, and approval_rule() would then send a different choice than the user
  // picked.
  for (const json::Value* entry : saved_choices(params)) {
    std::string label = string(*entry, "rulePreview");
    if (label.empty())
      label = string(*entry, "label");
    request.rules.push_back(protocol::ApprovalRule{std::move(label), std::string(k_rule_detail)});
  }
  // A session choice without a label leaves session_approval unset.
  if (const json::Value* session = for_session(params)) {
    std::string label = string(*session, "label");
    if (!label.empty())
      request.session_approval = std::move(label);
  }
  return request;
}

// The decision names the requirement that was current in the stored request, which ties it to the
// stage the user was shown. command() adds the session and command ids.
Effect Muse::decide(const json::Value& params, std::string choice_id, Call call) {
  json::Value decision = json::Value::object();
  decision["approvalId"] = at(params, "approvalId");
  decision["requirementId"] = at(params, "currentRequirementId");
  decision["choiceId"] = std::move(choice_id);
  return command("approval/decide", std::move(decision), std::move(call));
}

// Closes the entry but keeps it in m_pending: if Muse rejects the reply, on_error() needs the
// stored request to open it and show it again.
Effects Muse::answered(const std::string& request_id, Effect write) {
  auto found = m_pending.find(request_id);
  if (found != m_pending.end())
    found->second.open = false;
  return {std::move(write), Effect::event(event::RequestResolved{request_id}), Effect::event(event::Status{"Working"})};
}

Result<Effects> Muse::approval_rule(const std::string& request_id, std::uint64_t rule) {
  auto found = m_pending.find(request_id);
  if (found == m_pending.end() || !found->second.open)
    return failure(std::string(k_resolved));
  // For a question, kind.value holds the questions instead of approval parameters, so it must not
  // reach saved_choices().
  if (found->second.kind.type == Kind::Type::Question)
    return failure("Muse saves no rules for a question.");
  const json::Value& params = found->second.kind.value;
  std::vector<const json::Value*> rules = saved_choices(params);
  // The range check compares the full 64-bit index before the cast, so a large value cannot be cut
  // down to a valid one. An index out of range and a choice without an id fail alike.
  std::optional<std::string_view> id =
      rule < rules.size() ? text_field(*rules[static_cast<std::size_t>(rule)], "choiceId") : std::nullopt;
  if (!id)
    return failure("This rule is no longer offered.");
  Effect write = decide(params, std::string(*id), Call{Call::Type::Reply, request_id});
  return answered(request_id, std::move(write));
}

// Each failure returns before answered() runs, so the entry stays open and the user can try again.
Result<Effects> Muse::respond(const std::string& request_id, bool allow, bool for_session_too,
                              const Answers& answers) {
  auto found = m_pending.find(request_id);
  if (found == m_pending.end() || !found->second.open)
    return failure(std::string(k_resolved));
  const Pending& pending = found->second;
  Call reply{Call::Type::Reply, request_id};
  if (pending.kind.type == Kind::Type::Question) {
    json::Value params = json::Value::object();
    params["userInputId"] = request_id;
    // Dismissing skips the validation below, since there are no answers to check.
    if (!allow) {
      params["reason"] = std::string(k_dismissed);
      return answered(request_id, command("userInput/cancel", std::move(params), std::move(reply)));
    }
    TRY(requests::validate_answers(pending.request.questions, answers));
    params["answers"] = TRY(muse_answers(pending.kind.value, answers));
    return answered(request_id, command("userInput/answer", std::move(params), std::move(reply)));
  }
  const json::Value& params = pending.kind.value;
  std::string choice_id;
  if (!allow) {
    choice_id = refusal(params);
  } else if (for_session_too) {
    // This calls the free function; the bool parameter has a different name so as not to hide it.
    const json::Value* picked = for_session(params);
    std::optional<std::string_view> id = picked ? text_field(*picked, "choiceId") : std::nullopt;
    if (!id)
      return failure("This request does not support a session approval.");
    choice_id = *id;
  } else {
    const json::Value* picked = allow_once(params);
    std::optional<std::string_view> id = picked ? text_field(*picked, "choiceId") : std::nullopt;
    if (!id)
      return failure("Muse offered no way to allow this once.");
    choice_id = *id;
  }
  json::Value copy = params;
  return answered(request_id, decide(copy, std::move(choice_id), std::move(reply)));
}

// Builds one body per question, splitting the given texts into option labels and the user's own
// words. One bad question fails the whole set, so no partial answer is sent.
Result<json::Value> muse_answers(const json::Value& questions, const Answers& answers) {
  json::Value bodies = json::Value::array();
  if (!questions.is_array())
    return bodies;
  for (const json::Value& question : questions) {
    std::string id = string(question, "id");
    std::vector<std::string> given;
    if (auto entry = answers.find(id); entry != answers.end()) {
      for (const std::string& text : entry->second) {
        // Repeated texts are dropped first, so "A" given twice counts as one selection against the
        // limits below.
        if (std::find(given.begin(), given.end(), text) == given.end())
          given.push_back(text);
      }
    }
    std::vector<std::string> labels;
    const json::Value& options = at(question, "options");
    if (options.is_array()) {
      for (const json::Value& option : options) {
        if (std::optional<std::string_view> label = text_field(option, "label"))
          labels.emplace_back(*label);
      }
    }
    std::vector<std::string> chosen;
    std::string own;
    bool any_own = false;
    for (std::string& text : given) {
      // Only an exact label match is a selection. With options A and B, the answers "A", "faster",
      // "cheaper" give one label and the own text "faster" and "cheaper" on two lines, 14
      // characters.
      if (std::find(labels.begin(), labels.end(), text) != labels.end()) {
        chosen.push_back(std::move(text));
        continue;
      }
      if (any_own)
        own += '\n';
      own += text;
      any_own = true;
    }
    // A question with no entry in `answers` ends up here with both parts empty and fails, so every
    // question needs a label or some text.
    if (characters(own) > k_own_text_limit || (own.empty() && chosen.empty()))
      return failure(std::string(k_own_text));
    const json::Value& selection = at(question, "selection");
    bool single = text_field(selection, "mode") == "single";
    std::uint64_t least = activity::unsigned_integer(at(selection, "minSelections")).value_or(0);
    std::optional<std::uint64_t> most = activity::unsigned_integer(at(selection, "maxSelections"));
    std::size_t count = chosen.size();
    // The minimum applies only once a label is chosen. With minSelections 2, one label fails,
    // while no label plus own text passes. Without maxSelections there is no upper bound, except
    // that single mode allows one.
    if ((single && count > 1) || (count >= 1 && (count < least || (most && count > *most))))
      return failure(std::string(k_selections));
    json::Value body = json::Value::object();
    body["questionId"] = id;
    if (count >= 1) {
      if (single)
        body["selectedLabel"] = chosen.front();
      else
        body["selectedLabels"] = json::Value(chosen);
    }
    // Own text next to a selection is sent as a note to it; on its own it is the answer itself.
    if (!own.empty())
      body[count >= 1 ? "note" : "freeText"] = own;
    bodies.push_back(std::move(body));
  }
  return bodies;
}

}  // namespace engine::providers::muse
