// The model-catalogue builders and their entry readers, and the choice of an
// ACP session's effort option.
#include "engine/catalog/entries.h"

#include <gtest/gtest.h>

#include "catalog/describe.h"

namespace engine::catalog {
namespace {

using Lines = std::vector<std::string>;

// The kind must be the text "chat" to the letter: another case, a leading space, an array holding
// the word, no kind at all and a bare string are all dropped. Of seven entries just "a" is left,
// its label taken from the selector.
TEST(CatalogBuildersTest, OmpKeepsOnlyExactChatKind) {
  json::Value models = test::parse_json(R"([
      {"kind":"chat","selector":"a"},{"kind":"image","selector":"b"},{"kind":"Chat","selector":"c"},
      {"kind":" chat","selector":"d"},{"kind":["chat"],"selector":"e"},{"selector":"f"},"chat"])");
  EXPECT_EQ(test::describe(omp_models(models)), Lines{"a|a|||-"});
}

// Unlike the Codex catalog, these builders pass repeats through, so a caller that needs unique ids
// has to remove them itself.
TEST(CatalogBuildersTest, KeepSourceOrderWithoutDeduplication) {
  json::Value cursor = test::parse_json(R"([{"value":"z"},{"value":"a"},{"value":"z"}])");
  EXPECT_EQ(test::describe(cursor_models(cursor)), (Lines{"z|z|||-", "a|a|||-", "z|z|||-"}));

  json::Value pi = test::parse_json(R"([{"provider":"p","id":"2"},{"provider":"p","id":"1"},{"provider":"p","id":"2"}])");
  // An empty PiCurrent matches no model, so no line carries the default mark.
  EXPECT_EQ(test::describe(pi_models(pi, PiCurrent{})), (Lines{"p/2|2|p||-", "p/1|1|p||-", "p/2|2|p||-"}));

  json::Value grok = test::parse_json(R"({"currentModelId":"b","availableModels":[{"modelId":"b"},{"modelId":"a"},{"modelId":"b"}]})");
  // The default mark is set by comparing each entry's id with currentModelId, so both listings of
  // "b" get it.
  EXPECT_EQ(test::describe(grok_models(grok)), (Lines{"b|b|||-|*", "a|a|||-", "b|b|||-|*"}));
}

// The object with member "a" is the telling input: its value would pass as a model for omp and
// Cursor, so a builder that walked an object's members like a list would return one.
TEST(CatalogBuildersTest, NonArraySourcesAreEmpty) {
  for (std::string_view text : {"null", "{}", R"({"a":{"value":"x","kind":"chat","selector":"x"}})", "\"chat\"", "3"}) {
    SCOPED_TRACE(text);
    json::Value source = test::parse_json(text);
    EXPECT_TRUE(omp_models(source).empty());
    EXPECT_TRUE(cursor_models(source).empty());
    EXPECT_TRUE(pi_models(source, PiCurrent{}).empty());
    // This builder looks for its list under availableModels, which none of these inputs has.
    EXPECT_TRUE(grok_models(source).empty());
  }
}

// Each member is read on its own: the numeric id 3 leaves the model unset but doesn't discard the
// provider beside it. When "model" is a text and not an object, it isn't split at the slash, and
// all three stay unset.
TEST(CatalogBuildersTest, PiCurrentReadsOnlyTexts) {
  PiCurrent current = pi_current(test::parse_json(R"({"model":{"provider":"p","id":3},"thinkingLevel":"low"})"));
  EXPECT_EQ(current.provider, "p");
  EXPECT_EQ(current.model, std::nullopt);
  EXPECT_EQ(current.thinking_level, "low");
  PiCurrent none = pi_current(test::parse_json(R"({"model":"p/m"})"));
  EXPECT_FALSE(none.provider || none.model || none.thinking_level);
}

TEST(EffortOptionTest, PicksFirstRealEffortChoice) {
  struct Case {
    std::string_view options;
    std::string_view expected_id;  // empty: no option
    const char* why;
  };
  // An option qualifies with the category "thought_level" and at least one choice other than the
  // texts "true" and "false". So "false" with "high" is an effort option, "true" with "false" is a
  // switch, and the boolean true counts as a level because it is not a text.
  const Case cases[] = {
      {R"([])", "", "no options"},
      {R"({"category":"thought_level","options":[{"value":"low"}]})", "", "not a list"},
      {R"([{"id":"think","category":"thought_level","options":[{"value":"true"},{"value":"false"}]},
           {"id":"effort","category":"thought_level","options":[{"value":"low"}]}])",
       "effort", "a thinking switch is passed over"},
      {R"([{"id":"empty","category":"thought_level","options":[]},{"id":"mode","category":"mode","options":[{"value":"x"}]}])",
       "", "no choices, or another category"},
      {R"([{"id":"odd","category":"thought_level","options":[{"value":true}]}])", "odd",
       "a choice whose value is not a text counts as a level"},
      {R"([{"id":"bare","category":"thought_level","options":["true"]}])", "bare", "a choice without a value counts"},
      {R"([null,"x",{"id":"late","category":"thought_level","options":[{"value":"false"},{"value":"high"}]}])", "late",
       "odd entries are skipped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Held in a variable so that a pointer into the array stays valid while the checks below read
    // it.
    json::Value options = test::parse_json(c.options);
    const json::Value* found = effort_option(options);
    if (c.expected_id.empty()) {
      EXPECT_EQ(found, nullptr);
      continue;
    }
    // Ends the test on null, since the next line dereferences the pointer.
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->value("id", std::string()), c.expected_id);
  }
}

}  // namespace
}  // namespace engine::catalog
