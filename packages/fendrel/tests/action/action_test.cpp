// Action kinds: building from JSON, equality, copies and names.
#include "fendrel/action/action.h"

#include <gtest/gtest.h>

#include "base/json/value.h"
#include "support/test_actions.h"

namespace fendrel {
namespace {

using base::json::Value;
using testing::Confirm;
using testing::Save;

// One null, integer, string, array and object, so that a builder which looks at its input would
// have to treat at least one of them differently.
const Value k_every_json_type[] = {nullptr, 5, "text", Value::array({1, 2}), Value::object({{"a", 1}})};

TEST(ActionTest, KindsWithoutFieldsBuildFromAnyJson) {
  for (const Value& value : k_every_json_type) {
    SCOPED_TRACE(base::json::dump(value));
    auto action = NoAction::build(value);
    ASSERT_TRUE(action) << action.error().message;
    EXPECT_EQ((*action)->name(), "velmar::NoAction");
    // action_cast returns a pointer, so this checks that it is not null. The first star unwraps
    // the result, the second the boxed action.
    EXPECT_TRUE(action_cast<NoAction>(**action));
    EXPECT_TRUE(Save::build(value));
  }
  EXPECT_FALSE(NoAction::action_json_schema());
}

TEST(ActionTest, KindsWithFieldsOutsideJsonRefuseToBuild) {
  for (const Value& value : k_every_json_type) {
    auto action = Confirm::build(value);
    ASSERT_FALSE(action);
    // The refusal carries the name of the kind and is the same for each value, so it does not
    // depend on the shape of the JSON.
    EXPECT_EQ(action.error().message, "ui::Confirm cannot be built from JSON");
  }
  EXPECT_FALSE(Confirm::action_json_schema());
}

TEST(ActionTest, UnbindBuildsFromAStringOnly) {
  struct Case {
    Value value;
    // Read according to built: the expected action name when it is true, the expected error
    // message when it is false.
    const char* result;  // the action name, or the error
    bool built;
  };
  // There is no conversion to a string: a number is refused, and so are an array or object that
  // merely contain one. The message quotes the value for the integer but gives only the kind for
  // null, sequence and map.
  const Case cases[] = {
      {"input::Enter", "input::Enter", true},
      {"", "", true},
      {nullptr, "invalid type: null, expected a string", false},
      {5, "invalid type: integer `5`, expected a string", false},
      {Value::array({"input::Enter"}), "invalid type: sequence, expected a string", false},
      {Value::object({{"action_name", "input::Enter"}}), "invalid type: map, expected a string", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(base::json::dump(c.value));
    auto action = Unbind::build(c.value);
    // An assertion and not an expectation, because the branch below reads either the value or the
    // error and must not pick the one that is absent.
    ASSERT_EQ(action.has_value(), c.built);
    if (c.built)
      EXPECT_EQ(action_cast<Unbind>(**action)->action_name(), c.result);
    else
      EXPECT_EQ(action.error().message, c.result);
  }
}

TEST(ActionTest, UnbindSchemaIsAStringWithTheDescription) {
  auto schema = Unbind::action_json_schema();
  ASSERT_TRUE(schema);
  EXPECT_EQ((*schema)["type"], "string");
  std::string description = (*schema)["description"].get<std::string>();
  EXPECT_TRUE(description.starts_with("Action with special handling which unbinds later bindings")) << description;
  // The description ends with a usage example in which the action's name and its string argument
  // form a two-element array.
  EXPECT_TRUE(description.ends_with("\n\n`[\"velmar::Unbind\", \"input::Enter\"]`")) << description;
}

TEST(ActionTest, PartialEqComparesKindAndFields) {
  struct Case {
    std::shared_ptr<Action> a;
    std::shared_ptr<Action> b;
    bool equal;
    const char* why;
  };
  auto unbind = [](const char* name) { return std::make_shared<Unbind>(SharedString(name)); };
  // NoAction and Unbind are compared in both directions, because partial_eq is called on the left
  // action and each kind answers for itself.
  const Case cases[] = {
      {std::make_shared<NoAction>(), std::make_shared<NoAction>(), true, "same kind without fields"},
      {std::make_shared<NoAction>(), unbind("x"), false, "NoAction against Unbind"},
      {unbind("x"), std::make_shared<NoAction>(), false, "Unbind against NoAction"},
      {unbind("x"), unbind("x"), true, "same name"},
      {unbind("x"), unbind("y"), false, "different names"},
      {unbind("Save"), unbind("save"), false, "names differ in case"},
      {std::make_shared<Confirm>(1), std::make_shared<Confirm>(1), true, "equal fields"},
      {std::make_shared<Confirm>(1), std::make_shared<Confirm>(2), false, "different fields"},
      {std::make_shared<Save>(), std::make_shared<NoAction>(), false, "two kinds without fields"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.a->partial_eq(*c.b), c.equal);
  }
}

TEST(ActionTest, BoxedCloneIsAnEqualActionSharingItsText) {
  // Long enough not to fit a small inline buffer. Short text stored inside the object would have a
  // different address in each copy, and the pointer check below would say nothing about sharing.
  Unbind original(SharedString("a name long enough to live on the heap"));
  BoxedAction copy = original.boxed_clone();
  EXPECT_TRUE(copy->partial_eq(original));
  EXPECT_EQ(copy->type_id(), TypeId::of<Unbind>());
  // Compares addresses, not characters: the clone has to refer to the very same text.
  EXPECT_EQ(action_cast<Unbind>(*copy)->action_name().data(), original.action_name().data());

  Confirm confirm(3);
  EXPECT_TRUE(confirm.boxed_clone()->partial_eq(confirm));
  EXPECT_EQ(confirm.boxed_clone()->name(), "ui::Confirm");
}

TEST(ActionTest, ActionCastChecksTheKind) {
  NoAction no_action;
  // On a match the cast returns the address of the object it was given and makes no copy; on a
  // mismatch it returns null.
  EXPECT_EQ(action_cast<NoAction>(no_action), &no_action);
  EXPECT_EQ(action_cast<Unbind>(no_action), nullptr);
}

}  // namespace
}  // namespace fendrel
