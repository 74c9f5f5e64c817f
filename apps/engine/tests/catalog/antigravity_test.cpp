// Antigravity's level variants folded into one option per base model, and
// the concrete model picked for a chat's base model and effort.
#include "engine/catalog/antigravity.h"

#include <gtest/gtest.h>

#include "catalog/describe.h"

namespace engine::catalog {
namespace {

using Lines = std::vector<std::string>;

TEST(AntigravityLevelTest, PairsIdAndName) {
  struct Case {
    std::string_view id;
    std::string_view name;
    std::optional<AntigravityLevel> expected;
    const char* why;
  };
  // In the first case the id splits at its last dash into "model-x" and "high", and the name
  // splits at its last bracket into "Model X" and "High". The two levels match without regard to
  // case, and the result keeps the id's spelling. If any part is missing or empty, there is no
  // level.
  const Case cases[] = {
      {"model-x-high", "Model X (High)", AntigravityLevel{"model-x", "high", "Model X"}, "level as in the id"},
      {"model-x-high", "Model X (Turbo)", std::nullopt, "the levels differ"},
      {"model-x-high", "Model X (Higher)", std::nullopt, "the lengths differ"},
      {"model-x-high", "Model X High", std::nullopt, "no closing bracket"},
      {"model-x-high", "Model X(High)", std::nullopt, "no blank before the bracket"},
      {"modelx", "Model X (High)", std::nullopt, "no dash in the id"},
      {"-high", "Model X (High)", std::nullopt, "empty base id"},
      {"model-x-high", " (High)", std::nullopt, "empty base label"},
      {"m-low", "A (b) (LOW)", AntigravityLevel{"m", "low", "A (b)"}, "the last bracket is the level"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(antigravity_level(c.id, c.name), c.expected);
  }
}

TEST(AntigravityCatalogTest, FoldsLevels) {
  struct Case {
    std::string_view state;
    Lines expected;
    const char* why;
  };
  // The sixth case mixes the order on purpose: ultra, max, minimal, turbo, medium comes out as
  // minimal, medium, max, ultra, with the unknown turbo last. In the seventh, "m-low" joins the
  // plain "m", which keeps its own label, takes low as its effort and is marked current because
  // its variant is.
  const Case cases[] = {
      {R"j({"availableModels":[]})j", {}, "an empty list"},
      {R"j({"currentModelId":"a"})j", {}, "no list"},
      {R"j({"currentModelId":"model-x-high","availableModels":[
           {"modelId":"model-x-high","name":"Model X (High)"},{"modelId":"model-x-low","name":"Model X (Low)"}]})j",
       {"model-x|Model X||low,high|high|*"}, "levels fold into one option, ranked"},
      {R"j({"availableModels":[{"modelId":"model-x-high","name":"Model X (Turbo)","description":"Fast"}]})j",
       {"model-x-high|Model X (Turbo)|Fast||-"}, "a name that does not pair stays plain"},
      {R"j({"currentModelId":"p","availableModels":[{"modelId":"p"},{"modelId":"p","name":"P"},{"modelId":""},{"name":"x"}]})j",
       {"p|p|||-|*", "p|P|||-|*"}, "plain repeats are kept; the id is the name's fallback"},
      {R"j({"availableModels":[{"modelId":"m-ultra","name":"M (Ultra)"},{"modelId":"m-max","name":"M (Max)"},
           {"modelId":"m-minimal","name":"M (Minimal)"},{"modelId":"m-turbo","name":"M (Turbo)"},
           {"modelId":"m-medium","name":"M (Medium)"}]})j",
       {"m|M||minimal,medium,max,ultra,turbo|-"}, "unknown levels keep their order after the known ones"},
      {R"j({"currentModelId":"m-low","availableModels":[{"modelId":"m","name":"Plain"},{"modelId":"m-low","name":"M (Low)"}]})j",
       {"m|Plain||low|low|*"}, "a variant joins the first option with the base id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(test::describe(antigravity(test::parse_json(c.state))), c.expected);
  }
}

TEST(AntigravityModelTest, ChoosesVariant) {
  // The raw strings need the delimiter j: a name such as "Model X (High)" contains a bracket
  // followed by a quote, which would end a plain raw string early.
  json::Value state = test::parse_json(R"j({"currentModelId":"model-x-low","availableModels":[
      {"modelId":"model-x-high","name":"Model X (High)"},{"modelId":"model-x-low","name":"Model X (Low)"},
      {"modelId":"solo","name":"Solo"},{"modelId":"model-y-high"}]})j");
  struct Case {
    std::string_view base;
    std::optional<std::string_view> level;
    std::optional<std::string> expected;
    const char* why;
  };
  // The lookup is stricter than the folding: "High" does not find the variant "high", and since
  // model-x has variants there is no fallback to the base id. Without a level, model-x gives the
  // current "model-x-low" even though the high variant is listed first. "model-y-high" has no name
  // to pair its id with, so model-y has no variant.
  const Case cases[] = {
      {"model-x", "High", std::nullopt, "levels compare exactly"},
      {"model-x", "high", "model-x-high", "the variant at the level"},
      {"model-x", std::nullopt, "model-x-low", "the current variant"},
      {"solo", std::nullopt, "solo", "a model listed under the base id"},
      {"solo", "high", "solo", "a level without variants falls back to the base id"},
      {"model-y", std::nullopt, std::nullopt, "a variant without a name does not count"},
      {"gone", std::nullopt, std::nullopt, "nothing listed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(antigravity_model(state, c.base, c.level), c.expected);
  }
  // The current model is no variant of model-x here, so the first variant in the list wins. That
  // is the high one, which shows that the choice follows the list and not the rank of the levels.
  json::Value not_current = test::parse_json(R"j({"currentModelId":"other","availableModels":[
      {"modelId":"model-x-high","name":"Model X (High)"},{"modelId":"model-x-low","name":"Model X (Low)"}]})j");
  EXPECT_EQ(antigravity_model(not_current, "model-x", std::nullopt), "model-x-high");
}

}  // namespace
}  // namespace engine::catalog
