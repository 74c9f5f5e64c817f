// The check of the user's answers against a request's questions.
#include "engine/providers/requests/questions.h"

#include <gtest/gtest.h>

namespace engine::providers::requests {
namespace {

using protocol::Question;

// The three makers use the id as the question's text too and differ in one flag each: `multi` sets
// the sixth value, `secret` the fourth. The values are positional, so a change to the order of
// Question's members has to be followed here.
Question single(std::string id) { return Question{id, id, {}, false, {}, false, false}; }
Question multi(std::string id) { return Question{id, id, {}, false, {}, true, false}; }
Question secret(std::string id) { return Question{id, id, {}, true, {}, false, false}; }

struct AnswerCase {
  std::vector<Question> questions;
  Answers answers;
  bool accepted;
  std::string_view why;
};

TEST(ValidateAnswersTest, AcceptsOnlyOneFittingEntryPerQuestion) {
  // A set of answers passes when there is at least one question, the counts agree, each question's
  // id has an entry, that entry's size fits the question and no text in it is blank. Answers are
  // keyed by id, so two questions called "same" can have just one entry between them: 2 questions
  // against 1 answer.
  const AnswerCase cases[] = {
      {{single("a")}, {{"a", {"yes"}}}, true, "one question, one answer"},
      {{single("a"), multi("b")}, {{"a", {"x"}}, {"b", {"1", "2", "3"}}}, true, "multi-select takes several"},
      {{multi("b")}, {{"b", {"only"}}}, true, "multi-select takes one"},
      {{single("a")}, {{"a", {"  padded "}}}, true, "answers are not trimmed, only checked"},
      {{secret("s")}, {{"s", {" "}}}, false, "a secret answer of a space is still blank"},
      {{single("a")}, {{"a", {"\xff"}}}, true, "bytes that are not UTF-8 are text"},
      {{}, {}, false, "no questions is always refused"},
      {{}, {{"a", {"x"}}}, false, "answers without questions"},
      {{single("a")}, {{"a", {"x", "y"}}}, false, "two answers to a single-choice question"},
      {{single("a")}, {{"a", {}}}, false, "an empty answer list"},
      {{single("a")}, {{"a", {" \t "}}}, false, "spaces and tabs only"},
      {{single("a")}, {{"a", {"\u3000"}}}, false, "Unicode white space only"},
      {{multi("b")}, {{"b", {"x", ""}}}, false, "one empty answer among several"},
      {{single("a")}, {{"a", {"x"}}, {"z", {"y"}}}, false, "an extra id makes the counts differ"},
      {{single("a"), single("b")}, {{"a", {"x"}}}, false, "a question left unanswered"},
      {{single("a"), single("b")}, {{"a", {"x"}}, {"c", {"y"}}}, false, "an unknown id in place of one"},
      {{single("A")}, {{"a", {"x"}}}, false, "ids match case-sensitively"},
      {{single("same"), single("same")}, {{"same", {"x"}}}, false, "questions sharing an id cannot be answered"},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.why);
    Result<void> result = validate_answers(c.questions, c.answers);
    // Both directions are checked: a refusal of a good set fails as well as an acceptance of a bad
    // one.
    EXPECT_EQ(result.has_value(), c.accepted);
    // Every refusal carries the same message, whatever the cause, so the table's `why` is what
    // identifies a failing case.
    if (!result) {
      EXPECT_EQ(result.error().message, "Answer each question before submitting.");
    }
  }
}

}  // namespace
}  // namespace engine::providers::requests
