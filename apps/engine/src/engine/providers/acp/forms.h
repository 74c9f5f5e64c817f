// The forms an ACP agent asks the user to fill in ("elicitation/create"):
// the choices of one field, and the form's content built back from the
// user's answers. omp also uses these forms for tool approvals, which have
// no questions and one "value" field whose choices are the decisions.
#pragma once

#include <string_view>
#include <vector>

#include "base/json/value.h"
#include "base/result.h"
#include "engine/base_names.h"
#include "engine/protocol/activity.h"
#include "engine/providers/driver.h"

namespace engine::providers::acp {

// The error of an answer that is none of a field's choices.
inline constexpr std::string_view k_listed_options = "Choose one of the listed options.";

// One choice of a form field: the value sent back and what the user sees.
struct Choice {
  json::Value value;
  protocol::QuestionOption option;
};

// The choices of one field schema: Yes and No for a boolean, the members of
// "enum", else the entries of "oneOf" or "anyOf"; an "array" field offers the
// choices of its "items". A field without any has none.
std::vector<Choice> choices(const json::Value& schema);

// The choices of the form's "value" field (none when it has no such field):
// the decisions of an omp tool approval.
std::vector<Choice> value_choices(const json::Value& params);

// The result that accepts the form of `params` with the user's answers, for
// a request that `request` showed (its questions, or none for a tool
// approval). The answers must already fit the questions
// (`requests::validate_answers`). Refusals: "omp no longer offers this
// approval.", "Choose one of the listed options.", "Enter a number.".
Result<json::Value> accepted_form(const json::Value& params, const protocol::UserRequest& request, bool session,
                                  const Answers& answers);

}  // namespace engine::providers::acp
