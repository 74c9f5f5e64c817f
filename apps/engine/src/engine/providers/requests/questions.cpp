/*
 * Turns an agent's list of question objects into protocol::Question values, and checks the user's
 * answers against them before they are forwarded. The two halves meet in the question's id: the
 * QuestionKey given when reading decides where that id comes from, and the check looks answers up
 * under the same id. Reading tolerates malformed elements, while the check is strict and gives one
 * error for every failure.
 */
#include "engine/providers/requests/questions.h"

#include <optional>
#include <string_view>
#include <utility>

#include "base/text.h"
#include "engine/base_names.h"
#include "engine/providers/builders.h"
#include "engine/providers/fields.h"

namespace engine::providers::requests {

static bool flag(const json::Value& value, std::string_view name) {
  const json::Value* found = member(value, name);
  // Only a JSON boolean counts: the text "true" or the number 1 reads as false.
  return found != nullptr && found->is_boolean() && found->get<bool>();
}

// A bare string is a label on its own; anything that is neither a string nor
// an object still takes its place in the list, with empty texts.
static protocol::QuestionOption option(const json::Value& entry) {
  if (entry.is_string())
    return {entry.get_ref<const std::string&>(), {}};
  return {string(entry, "label"), string(entry, "description")};
}

static protocol::Question question(const json::Value& entry, QuestionKey key) {
  protocol::Question read;
  read.text = string(entry, "question");
  read.header = string(entry, "header");
  read.secret = flag(entry, "isSecret");
  switch (key) {
    case QuestionKey::Text:
      // The full question text doubles as the id, so answers must be keyed by exactly that text.
      read.id = read.text;
      read.multi_select = flag(entry, "multiSelect");
      break;
    case QuestionKey::Id:
      read.id = string(entry, "id");
      break;
  }
  // A missing or mistyped "options" leaves the list empty; the question itself is still kept.
  if (const json::Value* options = member(entry, "options"); options != nullptr && options->is_array())
    read.options = builders::collect<protocol::QuestionOption>(
        *options, [](const json::Value& item) { return std::optional(option(item)); });
  return read;
}

std::vector<protocol::Question> questions(const json::Value& list, QuestionKey key) {
  if (!list.is_array())
    return {};
  return builders::collect<protocol::Question>(
      list, [key](const json::Value& entry) { return std::optional(question(entry, key)); });
}

static bool answered(const protocol::Question& question, const Answers& answers) {
  auto entry = answers.find(question.id);
  if (entry == answers.end() || entry->second.empty())
    return false;
  // Several answers are accepted only for a multi-select question.
  if (entry->second.size() > 1 && !question.multi_select)
    return false;
  for (const std::string& answer : entry->second) {
    if (unicode::is_blank(answer))
      return false;
  }
  return true;
}

Result<void> validate_answers(const std::vector<protocol::Question>& questions, const Answers& answers) {
  // With distinct ids, equal counts together with a match for each question rule out stray
  // entries. For questions a and b, answers for a, b and c fail here on the count, while answers
  // for a and c pass it and fail below at b.
  if (questions.empty() || answers.size() != questions.size())
    return failure(std::string(protocol::k_unanswered_questions_error));
  for (const protocol::Question& question : questions) {
    if (!answered(question, answers))
      return failure(std::string(protocol::k_unanswered_questions_error));
  }
  return {};
}

}  // namespace engine::providers::requests
