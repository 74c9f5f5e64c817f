// Agents' question lists read into Question records.
#include "engine/providers/requests/questions.h"

#include <gtest/gtest.h>

#include "support/effects.h"

namespace engine::providers::requests {
namespace {

using protocol::Question;
using protocol::QuestionOption;

using test::parse;

// Checks that questions() turns an agent's JSON list into Question records, one per element and in
// list order, with the source of the id chosen by QuestionKey. The table test compares whole
// records with ==, so a change in any compared field shows up, and the second test pins
// choices_only for both keys. This builder supplies the defaults that a sparse element must read
// as, so a case spells out just what differs from them; the last field is fixed at false.
Question question(std::string id, std::string text, std::vector<QuestionOption> options = {}, bool secret = false,
                  std::string header = {}, bool multi_select = false) {
  return Question{std::move(id), std::move(text), std::move(options), secret, std::move(header), multi_select, false};
}

struct QuestionCase {
  std::string_view json;
  // Text copies the question text into the id and honours multiSelect; Id takes the id member,
  // empty when absent, and leaves multi_select false even when the agent sends true.
  QuestionKey key;
  std::vector<Question> expected;
  std::string_view why;
};

TEST(QuestionsTest, ReadsEachElementInOrder) {
  // Input that is not a list gives an empty result, while a bad element inside a list still gives
  // a record. The same holds for options: the five in the "Which files?" row give five entries,
  // the last three blank, so an option's index still matches the agent's list.
  const QuestionCase cases[] = {
      {R"({"question": "Not a list?"})", QuestionKey::Text, {}, "an object is not a list"},
      {"null", QuestionKey::Text, {}, "null"},
      {R"("Which one?")", QuestionKey::Id, {}, "a text"},
      {"[]", QuestionKey::Id, {}, "an empty list"},
      {R"([{"question": "Which files?", "header": "Scope", "multiSelect": true, "isSecret": false,
           "options": [{"label": "src", "description": "sources"}, "tests", 7, null, {"label": 1}]}])",
       QuestionKey::Text,
       {question("Which files?", "Which files?",
                 {{"src", "sources"}, {"tests", ""}, {"", ""}, {"", ""}, {"", ""}}, false, "Scope", true)},
       "keyed by text: id is the text, multi-select honoured; any option shape keeps its place"},
      {R"([{"id": "q1", "question": "Token?", "isSecret": true, "multiSelect": true, "header": "Auth"}])",
       QuestionKey::Id,
       {question("q1", "Token?", {}, true, "Auth", false)},
       "keyed by id: never multi-select, secret honoured"},
      {R"([{"id": "q1", "question": "Name?"}])", QuestionKey::Text, {question("Name?", "Name?")},
       "keyed by text: the id member is ignored"},
      {R"([{"question": "Name?"}])", QuestionKey::Id, {question("", "Name?")}, "keyed by id: no id, empty id"},
      {R"([{"question": "Same?"}, {"question": "Same?", "header": "two"}])",
       QuestionKey::Text,
       {question("Same?", "Same?"), question("Same?", "Same?", {}, false, "two")},
       "two questions with the same text share an id"},
      {R"([1, "text", null, [], {}])",
       QuestionKey::Text,
       {question("", ""), question("", ""), question("", ""), question("", ""), question("", "")},
       "no element is skipped"},
      {R"([{"question": 5, "id": 5, "header": null, "options": "A", "isSecret": "true", "multiSelect": 1}])",
       QuestionKey::Text,
       {question("", "")},
       "mistyped members read as absent"},
      {R"([{"question": "  spaced  ", "options": [{"label": " a ", "description": " b "}]}])",
       QuestionKey::Text,
       {question("  spaced  ", "  spaced  ", {{" a ", " b "}})},
       "texts copied as sent"},
      {R"([{"question": "B?"}, {"question": "A?"}])", QuestionKey::Text,
       {question("B?", "B?"), question("A?", "A?")}, "order kept"},
  };
  for (const QuestionCase& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(questions(parse(c.json), c.key), c.expected);
  }
}

TEST(QuestionsTest, NeverChoicesOnly) {
  for (QuestionKey key : {QuestionKey::Text, QuestionKey::Id}) {
    auto list = questions(parse(R"([{"question": "x", "choicesOnly": true, "choices_only": true}])"), key);
    // Stops the test here on a wrong size, because list[0] below would read past the end of an
    // empty result.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_FALSE(list[0].choices_only);
  }
}

}  // namespace
}  // namespace engine::providers::requests
