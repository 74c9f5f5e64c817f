// Codex's paged model list: reading one page, and the guard against a server
// that never stops paging.
#include "engine/catalog/codex_catalog.h"

#include <gtest/gtest.h>

#include "catalog/describe.h"

namespace engine::catalog {
namespace {

using Lines = std::vector<std::string>;
using Answer = Result<std::optional<std::string>>;

// Both guards, the page limit and the reused cursor, must give this one text, so the message alone
// doesn't tell which of them ended the listing.
constexpr std::string_view k_repeated = "Codex repeated a model catalog page. Update the CLI and refresh.";

// Folds the three outcomes of a page into one comparable string. The error is checked first
// because the outer dereference needs a value; the second dereference then opens the optional
// cursor. An empty cursor passed on as it came would print "cursor: " and not "done", so the
// "nextCursor":"" row really tells the two apart.
std::string answer_text(const Answer& answer) {
  if (!answer)
    return "error: " + answer.error().message;
  return answer->has_value() ? "cursor: " + **answer : "done";
}

TEST(CodexCatalogTest, ReadsOnePage) {
  // The error rows leave the models empty, which also checks that a page without a usable list
  // adds nothing.
  struct Case {
    std::string_view page;
    std::string_view answer;
    Lines models;
    const char* why;
  };
  // In the "gpt" row the efforts are an object "low", an empty text, a bare string and an object
  // "high": only objects with a non-empty reasoningEffort count, giving "low,high", while the
  // default "xhigh" is kept although it is not among them. A missing displayName falls back to the
  // model id ("m|m|"), but an empty one does not ("m||"). The tier word matches in name or id
  // whatever its case, and the id is passed on as written: "Fast" gives "fast=Fast:".
  const Case cases[] = {
      {R"({"data":[]})", "done", {}, "an empty page without a cursor"},
      {R"({"data":[],"nextCursor":null})", "done", {}, "a null cursor"},
      {R"({"data":[],"nextCursor":""})", "done", {}, "an empty cursor"},
      {R"({"data":[],"nextCursor":7})", "done", {}, "a cursor that is not a text"},
      {R"({"data":[],"nextCursor":"c1"})", "cursor: c1", {}, "a cursor"},
      {R"({"data":{},"nextCursor":"c1"})", "error: Codex did not return a model catalog", {}, "data not a list"},
      {R"({})", "error: Codex did not return a model catalog", {}, "no data"},
      {R"({"data":[{"model":"solo","hidden":true}]})", "done", {}, "a hidden model is skipped even alone"},
      {R"({"data":[{"model":"a","hidden":false},{"model":"b","hidden":"yes"},{"model":""},{"displayName":"x"},5]})",
       "done", {"a|a|||-", "b|b|||-"}, "hidden false or of another type is read"},
      {R"({"data":[{"model":"gpt","displayName":"GPT","description":"Big","isDefault":true,
           "supportedReasoningEfforts":[{"reasoningEffort":"low"},{"reasoningEffort":""},"high",{"reasoningEffort":"high"}],
           "defaultReasoningEffort":"xhigh"}]})",
       "done", {"gpt|GPT|Big|low,high|xhigh|*"}, "the default effort is not checked against the efforts"},
      {R"({"data":[{"model":"m","displayName":"","isDefault":"true"}]})", "done", {"m||||-"},
       "an empty display name stays empty"},
      {R"({"data":[{"model":"m","serviceTiers":[{"id":"priority","name":"FAST","description":"Quicker"}]}]})", "done",
       {"m|m|||-|fast=priority:Quicker"}, "a tier named fast gives its id"},
      {R"({"data":[{"model":"m","serviceTiers":["fast",{"id":"Fast"}]}]})", "done", {"m|m|||-|fast=Fast:"},
       "a tier whose id is fast"},
      {R"({"data":[{"model":"m","serviceTiers":[{"id":"slow"},{"name":"fast"},{"id":"fast"}]}]})", "done",
       {"m|m|||-"}, "the first fast tier without an id ends the search"},
      {R"({"data":[{"model":"m","serviceTiers":[{"id":"fastest","name":"Fast!"}]}]})", "done", {"m|m|||-"},
       "only the word fast matches"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // A new catalog for each row: the object remembers cursors and models between calls, and the
    // rows reuse "c1" and "m", which would otherwise count as repeats.
    CodexCatalog catalog;
    EXPECT_EQ(answer_text(catalog.page(test::parse_json(c.page))), c.answer);
    // Read after page(), which fills the list as a side effect; its return value carries just the
    // cursor or the error.
    EXPECT_EQ(test::describe(catalog.models()), c.models);
  }
}

// Models are matched by id across pages. The second "a" is dropped whole, so its label "Second"
// doesn't replace "First", while "b" from the same page is still appended after it.
TEST(CodexCatalogTest, FirstListingOfModelWins) {
  CodexCatalog catalog;
  EXPECT_EQ(answer_text(catalog.page(test::parse_json(
                R"({"data":[{"model":"a","displayName":"First"}],"nextCursor":"c1"})"))),
            "cursor: c1");
  EXPECT_EQ(answer_text(catalog.page(test::parse_json(
                R"({"data":[{"model":"a","displayName":"Second"},{"model":"b"}]})"))),
            "done");
  EXPECT_EQ(test::describe(catalog.models()), (Lines{"a|First|||-", "b|b|||-"}));
}

TEST(CodexCatalogTest, StopsEndlessPaging) {
  CodexCatalog catalog;
  // The first page plus 100 pages behind distinct cursors are followed.
  for (int page = 0; page <= 100; ++page) {
    json::Value model = json::Value::object();
    // A different id for each page keeps the first-listing rule from merging them, so the final
    // count equals the number of pages read.
    model["model"] = "m" + std::to_string(page);
    json::Value result = json::Value::object();
    result["data"] = json::Value::array();
    result["data"].push_back(model);
    // Cursors never recur in this loop, so the refusal at the end can come from the page limit
    // alone and not from the repeat check.
    result["nextCursor"] = "c" + std::to_string(page);
    Answer answer = catalog.page(result);
    if (page < 100) {
      // An assertion that ends the test, so one wrong answer isn't reported again for up to a
      // hundred later pages.
      ASSERT_EQ(answer_text(answer), "cursor: c" + std::to_string(page)) << "page " << page;
      continue;
    }
    // The 101st page still names a new cursor: the listing stops, and the
    // page's models are kept.
    EXPECT_EQ(answer_text(answer), "error: " + std::string(k_repeated));
  }
  // Pages 0 to 100 make 101 models. The last id "m100" shows that the refused page was read before
  // its cursor was judged.
  EXPECT_EQ(catalog.models().size(), 101u);
  EXPECT_EQ(catalog.models().back().id, "m100");
}

// The third page goes back to "c1" after "c2", so comparing with the previous cursor alone would
// miss the loop; all cursors seen so far have to be remembered. The model "late" arrives on the
// refused page and must still be listed.
TEST(CodexCatalogTest, StopsRepeatedCursor) {
  CodexCatalog catalog;
  EXPECT_EQ(answer_text(catalog.page(test::parse_json(R"({"data":[],"nextCursor":"c1"})"))), "cursor: c1");
  EXPECT_EQ(answer_text(catalog.page(test::parse_json(R"({"data":[],"nextCursor":"c2"})"))), "cursor: c2");
  EXPECT_EQ(answer_text(catalog.page(test::parse_json(R"({"data":[{"model":"late"}],"nextCursor":"c1"})"))),
            "error: " + std::string(k_repeated));
  EXPECT_EQ(test::describe(catalog.models()), Lines{"late|late|||-"});
}

// A page whose data is no list fails as a whole, yet it must not clear what the first page gave:
// "a" stays readable after the error.
TEST(CodexCatalogTest, ErrorKeepsEarlierModels) {
  CodexCatalog catalog;
  EXPECT_EQ(answer_text(catalog.page(test::parse_json(R"({"data":[{"model":"a"}],"nextCursor":"c1"})"))), "cursor: c1");
  EXPECT_EQ(answer_text(catalog.page(test::parse_json(R"({"data":null})"))),
            "error: Codex did not return a model catalog");
  EXPECT_EQ(test::describe(catalog.models()), Lines{"a|a|||-"});
}

// The dumped text is compared, so member order and spacing count too. Without a cursor the member
// is left out, not sent as null.
TEST(CodexCatalogTest, ListParameters) {
  EXPECT_EQ(json::dump(codex_list_params(std::nullopt)), R"({"limit":50,"includeHidden":false})");
  EXPECT_EQ(json::dump(codex_list_params("c7")), R"({"limit":50,"includeHidden":false,"cursor":"c7"})");
}

}  // namespace
}  // namespace engine::catalog
