// The base kinds: built from JSON of every shape, compared by kind and flag,
// cloned, named, and registered once each beside the framework's own.
#include "fendrel_base/actions/actions.h"

#include <algorithm>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "base/json/value.h"
#include "fendrel/action/action_registry.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel_base/number_input/actions.h"

namespace fendrel_base {
namespace {

using namespace fendrel;

// The names register_actions is expected to add, spelled exactly as the registry keys them. The
// tests below loop over this table and take the expected total from its length, so a newly
// registered kind needs its name here too.
constexpr std::string_view k_base_names[] = {
    "ui::Cancel",       "ui::Confirm",        "ui::SelectUp",         "ui::SelectDown",
    "ui::SelectLeft",   "ui::SelectRight",    "ui::SelectFirst",      "ui::SelectLast",
    "ui::SelectPageUp", "ui::SelectPageDown", "ui::SelectNextColumn", "ui::SelectPrevColumn",
    "number_input::Increment", "number_input::Decrement",
};

// Built on the first call and then shared by the tests, which only read it. It is never deleted,
// so the ActionData references they take from it stay valid until the process ends.
ActionRegistry& registry_with_base() {
  static ActionRegistry* registry = [] {
    auto* made = new ActionRegistry();
    register_fendrel_actions(*made);
    register_actions(*made);
    return made;
  }();
  return *registry;
}

// Throws on malformed text, so a typo in a test's literal fails that test with the parser's
// message instead of passing as a refused build.
base::json::Value json(std::string_view text) {
  base::Result<base::json::Value> value = base::json::parse(text);
  if (!value)
    throw std::runtime_error(value.error().message);
  return *value;
}

TEST(BaseActionsTest, TheRegistryHoldsTheFourteenNamesOnceEachBesideTheFrameworks) {
  // Indexing the map gives 0 for a name that was not registered and 2 for one listed twice, so
  // both mistakes fail the comparison with 1.
  std::map<std::string_view, int> counts;
  for (std::string_view name : registry_with_base().name_list())
    ++counts[name];
  for (std::string_view name : k_base_names)
    EXPECT_EQ(counts[name], 1) << name;
  EXPECT_EQ(counts["velmar::NoAction"], 1);
  // Catches names missing from the table: 14 base names plus 2 from the framework make 16, and an
  // unlisted kind would make 17.
  EXPECT_EQ(registry_with_base().name_list().size(), std::size(k_base_names) + 2);
}

TEST(BaseActionsTest, TheApplicationTakesTheBaseKindsIntoItsRegistry) {
  fendrel::testing::TestAppContext cx;
  cx.update([](App& app) { app.register_actions(&register_actions); });
  cx.update([](App& app) {
    for (std::string_view name : k_base_names)
      EXPECT_TRUE(app.action_registry().builders_by_name().contains(name)) << name;
  });
}

// Every data-less kind ignores whatever JSON a keymap gives it.
TEST(BaseActionsTest, DataLessKindsAreBuiltFromJsonOfEveryShape) {
  const char* const shapes[] = {"null", "{}", "[1, 2]", "\"text\"", "7", "true", R"({"secondary": true})"};
  for (std::string_view name : k_base_names) {
    // Confirm refuses all JSON, so it has its own test below.
    if (name == "ui::Confirm")
      continue;
    const ActionData& data = registry_with_base().builders_by_name().at(name);
    EXPECT_FALSE(data.action_json_schema()) << name;
    // Holds the action built from "null"; the ones built from the other six shapes must equal it,
    // which shows that the JSON left no trace.
    std::optional<BoxedAction> first;
    for (const char* shape : shapes) {
      base::Result<BoxedAction> built = data.build(json(shape));
      // Has to be an ASSERT: it leaves the test before a failed result is dereferenced.
      ASSERT_TRUE(built) << name << " from " << shape << ": " << built.error().message;
      EXPECT_EQ((*built)->name(), name);
      if (first)
        EXPECT_TRUE((*first)->partial_eq(**built)) << name << " from " << shape;
      else
        first = std::move(*built);
    }
  }
}

TEST(BaseActionsTest, ConfirmIsNeverBuiltFromJson) {
  const ActionData& data = registry_with_base().builders_by_name().at("ui::Confirm");
  EXPECT_FALSE(data.action_json_schema());
  for (const char* shape : {"null", "{}", "true", R"({"secondary": true})", "[true]"}) {
    base::Result<BoxedAction> built = data.build(json(shape));
    ASSERT_FALSE(built) << shape;
    EXPECT_EQ(built.error().message, "ui::Confirm cannot be built from JSON");
  }
}

TEST(BaseActionsTest, EqualityIsByKindAndForConfirmByItsFlag) {
  const actions::Confirm secondary(true);
  const actions::Confirm plain(false);
  EXPECT_FALSE(secondary.partial_eq(plain));
  EXPECT_TRUE(secondary.partial_eq(actions::Confirm(true)));
  EXPECT_TRUE(actions::Cancel().partial_eq(actions::Cancel()));
  // Asked both ways round, since each call runs the comparison of the action on its left.
  EXPECT_FALSE(actions::Cancel().partial_eq(plain));
  EXPECT_FALSE(plain.partial_eq(actions::Cancel()));
  EXPECT_FALSE(number_input::Increment().partial_eq(number_input::Decrement()));
  EXPECT_FALSE(actions::SelectUp().partial_eq(actions::SelectDown()));
}

TEST(BaseActionsTest, AClonedConfirmKeepsItsFlag) {
  // The Confirm is a temporary gone after this statement, so the clone must carry its own copy of
  // the flag.
  BoxedAction clone = actions::Confirm(true).boxed_clone();
  EXPECT_EQ(clone->name(), "ui::Confirm");
  ASSERT_NE(action_cast<actions::Confirm>(*clone), nullptr);
  EXPECT_TRUE(action_cast<actions::Confirm>(*clone)->with_secondary);
  EXPECT_TRUE(clone->partial_eq(actions::Confirm(true)));
  EXPECT_TRUE(actions::SelectNextColumn().boxed_clone()->partial_eq(actions::SelectNextColumn()));
}

}  // namespace
}  // namespace fendrel_base
