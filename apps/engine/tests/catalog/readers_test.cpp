// Model catalogue readers: agents' JSON as raw text against the catalogue
// lines it must give, or the error.
#include "engine/catalog/readers.h"

#include <gtest/gtest.h>

#include "catalog/describe.h"

namespace engine::catalog {
namespace {

using Lines = std::vector<std::string>;

// An error is expected as a single line starting with "error: ", so success and failure share one
// column. Empty lines mean a successful read with no models, which is not the same as an error.
struct Case {
  std::string_view input;
  Lines expected;
  const char* why;
};

// Shared loop for the readers that take one parsed JSON value. The input must be valid JSON,
// because parse_json records a failure for anything else; readers of raw text or of two inputs
// bring their own loop.
template <class Read>
void run(std::span<const Case> cases, Read read) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(test::describe(read(test::parse_json(c.input))), c.expected);
  }
}

// The "default" entry is an alias and not a model of its own: it counts only through its
// resolvedModel. If that id is already listed, as "opus" is, the entry just sets the mark, and
// "Opus|Big" stays. If not, it adds an option whose label and description come from its own
// description, cut at the first " · ": "A · B · C" gives the label "A" and the description "B ·
// C".
TEST(ClaudeCatalogTest, Entries) {
  // The id is normally the resolved model, so "beta" with "beta-2" is listed as "beta-2". A value
  // with a bracketed variant is the exception: "alpha[1m]" stays as it is, since "alpha-resolved"
  // would lose the variant, and its label gains " (1M context)" unless it already says 1M. When
  // "x" comes twice, the later label and description win ("X2", "two") but the efforts stay at the
  // first entry's "low".
  const Case cases[] = {
      {R"({"models":[]})", {}, "an empty list is a catalogue"},
      {R"({})", {"error: Claude did not return a model catalog"}, "no models"},
      {R"({"models":{"value":"a"}})", {"error: Claude did not return a model catalog"}, "models not a list"},
      {R"({"models":[{"value":"default","description":"Brisk · For quick tasks"}]})", {},
       "the default entry without a resolved model names no model"},
      {R"({"models":[{"value":"opus","displayName":"Opus","description":"Big","supportedEffortLevels":["low","",3,"high"]},
                     {"value":"default","resolvedModel":"opus","description":"Brisk · For quick tasks"}]})",
       {"opus|Opus|Big|low,high|-|*"},
       "a default entry resolving to a listed model only marks it, keeping its label"},
      {R"({"models":[{"value":"default","resolvedModel":"sonnet","description":"Brisk · For quick tasks"}]})",
       {"sonnet|Brisk|For quick tasks||-|*"}, "the default entry's description splits at the first dot"},
      {R"({"models":[{"value":"default","resolvedModel":"sonnet","description":"Brisk"}]})",
       {"sonnet|Brisk|||-|*"}, "a description without a dot is all label"},
      {R"({"models":[{"value":"default","resolvedModel":"sonnet","description":"A · B · C"}]})",
       {"sonnet|A|B · C||-|*"}, "only the first dot splits"},
      {R"({"models":[{"value":"alpha[1m]","resolvedModel":"alpha-resolved","displayName":"Alpha"}]})",
       {"alpha[1m]|Alpha (1M context)|||-"}, "a bracketed value keeps its variant in the id"},
      {R"({"models":[{"value":"alpha[1m]","displayName":"Alpha 1M"}]})", {"alpha[1m]|Alpha 1M|||-"},
       "a label that already says 1M is left alone"},
      {R"({"models":[{"value":"beta","resolvedModel":"beta-2","displayName":""}]})", {"beta-2|beta-2|||-"},
       "the resolved model is the id, and an empty label falls back to it"},
      {R"({"models":[{"value":"beta","resolvedModel":7,"displayName":5}]})", {"beta|beta|||-"},
       "members of other types count as absent"},
      {R"({"models":[{"value":"x","displayName":"X","description":"one","supportedEffortLevels":["low"]},
                     {"value":"x","displayName":"X2","description":"two","supportedEffortLevels":["high"]}]})",
       {"x|X2|two|low|-"}, "a repeated id renames the option and keeps its efforts"},
      {R"({"models":[{"value":""},{"displayName":"none"},{"value":"default"},"text",null,{"value":"ok"}]})",
       {"ok|ok|||-"}, "entries without an id are skipped"},
  };
  run(cases, [](const json::Value& v) { return claude(v); });
}

// Efforts come from the first thought_level option that is more than a true/false switch, so the
// place of the switch in the list doesn't matter. Its currentValue becomes the default only if it
// is one of the choices: "high" is among "low,high" and is kept, "max" is not among "low" and
// gives "-".
TEST(CursorCatalogTest, Entries) {
  // A missing name falls back to the value, an empty one is kept, hence "a|a" in one row and "a||"
  // in another. Both listings of "a" remain, as this reader doesn't merge repeats.
  const Case cases[] = {
      {R"({"models":[]})", {}, "an empty list is a catalogue"},
      {R"({"models":null})", {"error: Cursor did not return a model catalog"}, "models not a list"},
      {R"({"models":[{"value":"gpt","name":"GPT","configOptions":[
           {"category":"thought_level","options":[{"value":"true"},{"value":"false"}]},
           {"category":"thought_level","options":[{"value":"low"},{"value":""},{"value":"high"}],"currentValue":"high"}]}]})",
       {"gpt|GPT||low,high|high"}, "a thinking switch is passed over for the effort choice"},
      {R"({"models":[{"value":"gpt","configOptions":[
           {"category":"thought_level","options":[{"value":"low"}],"currentValue":"max"}]}]})",
       {"gpt|gpt||low|-"}, "a current value that is not a choice is no default"},
      {R"({"models":[{"value":"a","name":""},{"value":"a","name":"A"},{"value":""},{"name":"n"}]})",
       {"a||||-", "a|A|||-"}, "an empty name stays empty; repeats are kept; no value is skipped"},
      {R"({"models":[{"value":"a","configOptions":{"category":"thought_level"}}]})", {"a|a|||-"},
       "config options that are not a list give no efforts"},
  };
  run(cases, [](const json::Value& v) { return cursor(v); });
}

// The list is looked up at _meta.modelState.availableModels and nowhere else; the same state at
// the top level is an error, not an empty catalogue.
TEST(GrokCatalogTest, Entries) {
  // The part of the id before the slash goes in front of the description: "acme/brisk-1" with
  // "Quick" gives "acme · Quick", but without a description nothing is added, not even "acme". For
  // the default effort, "medium" is not among "low,high", so the entry marked default supplies
  // "high"; in the next row "low" is offered and is taken directly. A numeric effort value gives
  // neither an effort nor a default, and a numeric currentModelId marks no model.
  const Case cases[] = {
      {R"({"_meta":{"modelState":{"availableModels":[]}}})", {}, "an empty list is a catalogue"},
      {R"({"_meta":{"modelState":{}}})", {"error: Grok Build did not return a model catalog"}, "no list"},
      {R"({"modelState":{"availableModels":[]}})", {"error: Grok Build did not return a model catalog"},
       "the state lies under _meta"},
      {R"({"_meta":{"modelState":{"currentModelId":"acme/brisk-1","availableModels":[
           {"modelId":"acme/brisk-1","name":"Brisk","description":"Quick",
            "_meta":{"reasoningEfforts":[{"value":"low"},{"value":"high","default":true}],"reasoningEffort":"medium"}}]}}})",
       {"acme/brisk-1|Brisk|acme · Quick|low,high|high|*"},
       "a provider prefix joins the description; an unknown effort falls back to the marked default"},
      {R"({"_meta":{"modelState":{"availableModels":[
           {"modelId":"acme/brisk-1","_meta":{"reasoningEfforts":[{"value":"low"},{"value":"high"}],"reasoningEffort":"low"}}]}}})",
       {"acme/brisk-1|acme/brisk-1||low,high|low"}, "no description stays empty; a known effort is the default"},
      {R"({"_meta":{"modelState":{"currentModelId":5,"availableModels":[
           {"modelId":"solo","description":"Plain","_meta":{"reasoningEfforts":[{"value":7,"default":true}]}},{"modelId":""}]}}})",
       {"solo|solo|Plain||-"}, "no slash keeps the description; a non-text default value is none"},
  };
  run(cases, [](const json::Value& v) { return grok(v); });
}

TEST(PiCatalogTest, Entries) {
  // This reader needs two inputs, the model list and the session state that names the current
  // model and thinking level, so the shared Case and run() don't fit.
  struct PiCase {
    std::string_view models;
    std::string_view state;
    Lines expected;
    const char* why;
  };
  // A model with reasoning true starts with off, minimal, low, medium and high; "yes" is not the
  // boolean and gives no levels. The map then changes that set: for "m2" the null drops "low" and
  // the key "xhigh" is added, giving off, minimal, medium, high, xhigh. Even false adds "max",
  // since only null means not offered. The state's level becomes the default just for the current
  // model and only if offered. In the last row "low" is offered, but the state lacks the provider,
  // so neither the model nor the level is a default.
  const PiCase cases[] = {
      {R"({"models":[]})", "null", {}, "an empty list is a catalogue"},
      {R"({"models":"none"})", "{}", {"error: Pi did not return a model catalog"}, "models not a list"},
      {R"({"models":[{"provider":"acme","id":"m1","name":"M1","reasoning":true},
                     {"provider":"acme","id":"m2","reasoning":true,"thinkingLevelMap":{"xhigh":"x","low":null}},
                     {"provider":"acme","id":"m3","reasoning":"yes"},
                     {"provider":"","id":"x"},{"provider":"acme"}]})",
       R"({"model":{"provider":"acme","id":"m2"},"thinkingLevel":"xhigh"})",
       {"acme/m1|M1|acme|off,minimal,low,medium,high|-", "acme/m2|m2|acme|off,minimal,medium,high,xhigh|xhigh|*",
        "acme/m3|m3|acme||-"},
       "level maps add the top levels and drop null ones"},
      {R"({"models":[{"provider":"acme","id":"m","reasoning":true,"thinkingLevelMap":{"max":false,"xhigh":null}}]})",
       R"({"model":{"provider":"acme","id":"m"},"thinkingLevel":"max"})",
       {"acme/m|m|acme|off,minimal,low,medium,high,max|max|*"}, "any value but null names a level"},
      {R"({"models":[{"provider":"acme","id":"m","reasoning":true}]})",
       R"({"model":{"provider":"acme","id":"m"},"thinkingLevel":"xhigh"})", {"acme/m|m|acme|off,minimal,low,medium,high|-|*"},
       "a thinking level the model does not offer is no default"},
      {R"({"models":[{"provider":"acme","id":"m","reasoning":true}]})", R"({"model":{"id":"m"},"thinkingLevel":"low"})",
       {"acme/m|m|acme|off,minimal,low,medium,high|-"}, "without a current provider nothing is the default"},
  };
  for (const PiCase& c : cases) {
    // The reason is attached to failures, as several rows differ only in the state.
    SCOPED_TRACE(c.why);
    EXPECT_EQ(test::describe(pi(test::parse_json(c.models), test::parse_json(c.state))), c.expected);
  }
}

// The reader gets the raw output and parses it itself, so empty and non-JSON texts are inputs
// here. They couldn't go through run(), where parse_json would fail the test first. Unparsable
// output and a missing list end in the same error.
TEST(OmpCatalogTest, Entries) {
  struct TextCase {
    std::string_view text;
    Lines expected;
    const char* why;
  };
  // A thinking list gets "off" put before it and loses entries that are not texts: "low", 2,
  // "high" becomes off, low, high. The text "high" in place of a list gives no levels at all, so
  // "off" isn't added either. The provider is used as the description, and the number 5 leaves it
  // empty.
  const TextCase cases[] = {
      {R"({"models":[]})", {}, "an empty list is a catalogue"},
      {"", {"error: omp did not return a model catalog"}, "no output"},
      {"Error: no models configured", {"error: omp did not return a model catalog"}, "not JSON"},
      {R"({"models":{}})", {"error: omp did not return a model catalog"}, "models not a list"},
      {R"({"models":[{"kind":"chat","selector":"a/one","name":"One","provider":"a","thinking":["low",2,"high"]},
                     {"kind":"embedding","selector":"a/two"},{"kind":"Chat","selector":"a/three"}]})",
       {"a/one|One|a|off,low,high|-"}, "only chat models, and thinking levels after off"},
      {R"({"models":[{"kind":"chat","selector":"b","provider":5,"thinking":"high"},{"kind":"chat","selector":""},"chat"]})",
       {"b|b|||-"}, "members of other types count as absent"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(test::describe(omp(c.text)), c.expected);
  }
}

// The source is the bare array itself. An object around it gives an empty result and not an error,
// unlike the other readers here, so a caller can't tell a wrong shape from an empty list.
TEST(OpencodeCatalogTest, Entries) {
  // Only the boolean false disables a model: the text "false" leaves "acme/on" listed, and so does
  // a missing member, as for "acme/m". The second "acme/m" is dropped whole and its name "Again"
  // ignored, where the Claude reader would take the later label. Variants count as efforts when
  // they are objects with a non-empty id, so the bare "high" is passed over.
  const Case cases[] = {
      {R"({"models":[]})", {}, "not a list gives no models"},
      {R"([{"providerID":"acme","id":"m","name":"M","variants":[{"id":"low"},{"id":""},"high",{"id":"max"}]},
           {"providerID":"acme","id":"m","name":"Again"},
           {"providerID":"acme","id":"off","enabled":false},
           {"providerID":"acme","id":"on","enabled":"false"},
           {"providerID":"","id":"x"}])",
       {"acme/m|M|acme|low,max|-", "acme/on|on|acme||-"},
       "the first listing wins, disabled models are skipped and odd entries too"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(test::describe(opencode(test::parse_json(c.input))), c.expected);
  }
}

// The provider of the whole answer is checked before its list. A missing provider therefore gives
// the provider error even beside a valid empty list, and "acme" fails although its one entry says
// "meta". Within an accepted answer a foreign entry is merely skipped.
TEST(MuseCatalogTest, Entries) {
  // Label rules in the long row: "  Muse Pro  " is trimmed; a missing label, or one that just
  // repeats the id, is built from a muse id, so "muse-alpha-mini" becomes "Muse Alpha Mini" and
  // "muse-x" becomes "Muse X"; "other-model" with a blank label keeps its id. The variant "turbo"
  // and the number 5 are dropped, leaving "low,ultra", and "turbo" as a default gives "-". The
  // text "true" doesn't mark a default model.
  const Case cases[] = {
      {R"({"providerId":"meta","models":[]})", {}, "an empty list is a catalogue"},
      {R"({"providerId":"acme","models":[{"modelId":"muse-a","providerId":"meta"}]})",
       {"error: Muse returned a catalog for another provider."}, "another provider fails even with good models"},
      {R"({"models":[]})", {"error: Muse returned a catalog for another provider."}, "no provider"},
      {R"({"providerId":"meta"})", {"error: Muse Code did not return a model catalog"}, "no models"},
      {R"({"providerId":"meta","models":[
           {"modelId":"pro","providerId":"meta","displayLabel":"  Muse Pro  ","variants":["low","turbo","ultra",5],
            "defaultReasoningEffort":"ultra","isDefault":true},
           {"modelId":"muse-alpha-mini","providerId":"meta","defaultReasoningEffort":"turbo","isDefault":"true"},
           {"modelId":"muse-x","providerId":"meta","displayLabel":"muse-x"},
           {"modelId":"other-model","providerId":"meta","displayLabel":" "},
           {"modelId":"elsewhere","providerId":"acme"},
           {"modelId":"pro","providerId":"meta","displayLabel":"Again"}]})",
       {"pro|Muse Pro||low,ultra|ultra|*", "muse-alpha-mini|Muse Alpha Mini|||-", "muse-x|Muse X|||-",
        "other-model|other-model|||-"},
       "labels are trimmed or built from muse ids; foreign and repeated models are skipped"},
  };
  run(cases, [](const json::Value& v) { return muse(v); });
}

}  // namespace
}  // namespace engine::catalog
