// The action registry: what registration records, and duplicate names.
#include "fendrel/action/action_registry.h"

#include <array>

#include <gtest/gtest.h>

#include "base/json/value.h"
#include "fendrel/testing/expect_fatal.h"
#include "support/test_actions.h"

namespace fendrel {
namespace {

// A kind that was renamed: its old name stays registered as an alias.
class Renamed final : public UnitAction<Renamed> {
 public:
  static constexpr std::string_view k_name = "editor::Renamed";
  // Has to come before k_deprecated_aliases, which is a span over it. Being static, the array
  // outlives every copy of that span.
  static constexpr std::array<std::string_view, 2> k_aliases = {"editor::OldName", "editor::OlderName"};
  static constexpr std::span<const std::string_view> k_deprecated_aliases = k_aliases;
  static constexpr std::optional<std::string_view> k_deprecation_note = "use editor::Renamed";
};

// A kind whose alias collides with a registered name.
class Squatter final : public UnitAction<Squatter> {
 public:
  static constexpr std::string_view k_name = "editor::Squatter";
  // This name is taken once register_fendrel_actions has run, so the clash comes from the alias
  // while the kind's own name is free.
  static constexpr std::array<std::string_view, 1> k_aliases = {"velmar::Unbind"};
  static constexpr std::span<const std::string_view> k_deprecated_aliases = k_aliases;
};

// A kind with a name that is already taken.
class Impostor final : public UnitAction<Impostor> {
 public:
  static constexpr std::string_view k_name = "velmar::NoAction";
};

TEST(ActionRegistryTest, FrameworkKindsAreRegistered) {
  ActionRegistry registry;
  register_fendrel_actions(registry);

  // Names are listed in registration order. Both iterators must belong to one container, so
  // name_list() has to give access to the same storage on each call.
  EXPECT_EQ(std::vector<std::string_view>(registry.name_list().begin(), registry.name_list().end()),
            (std::vector<std::string_view>{"velmar::NoAction", "velmar::Unbind"}));
  EXPECT_EQ(registry.names_by_type().at(TypeId::of<NoAction>()), "velmar::NoAction");
  EXPECT_EQ(registry.names_by_type().at(TypeId::of<Unbind>()), "velmar::Unbind");
  EXPECT_EQ(registry.descriptions().size(), 2u);
  EXPECT_TRUE(registry.descriptions().at("velmar::NoAction").ends_with("if it is the highest precedence match."));
  EXPECT_TRUE(registry.alias_targets().empty());
  EXPECT_TRUE(registry.deprecation_notes().empty());

  // Goes through the registered builder, as a lookup by name would, and compares with partial_eq
  // because the result is held as a general action and not as an Unbind.
  auto unbind = registry.builders_by_name().at("velmar::Unbind").build(base::json::Value("input::Enter"));
  ASSERT_TRUE(unbind);
  EXPECT_TRUE((*unbind)->partial_eq(Unbind(SharedString("input::Enter"))));
  // Unbind takes a string argument and so has a schema to offer; NoAction takes none and answers
  // with nothing.
  EXPECT_TRUE(registry.builders_by_name().at("velmar::Unbind").action_json_schema());
  EXPECT_FALSE(registry.builders_by_name().at("velmar::NoAction").action_json_schema());
}

TEST(ActionRegistryTest, KindWithoutDescriptionHasNoEntry) {
  ActionRegistry registry;
  registry.add<testing::Save>();
  // A kind without a description is left out of the map entirely, so a lookup with at() would
  // throw for it, while its name is still listed.
  EXPECT_TRUE(registry.descriptions().empty());
  EXPECT_EQ(registry.name_list().size(), 1u);
}

TEST(ActionRegistryTest, AliasesComeBeforeTheirName) {
  ActionRegistry registry;
  registry.add<Renamed>();
  EXPECT_EQ(std::vector<std::string_view>(registry.name_list().begin(), registry.name_list().end()),
            (std::vector<std::string_view>{"editor::OldName", "editor::OlderName", "editor::Renamed"}));
  EXPECT_EQ(registry.alias_targets().at("editor::OldName"), "editor::Renamed");
  EXPECT_EQ(registry.deprecation_notes().at("editor::Renamed"), "use editor::Renamed");
  // An alias gets a builder of its own, so the old name can still be used to build the action.
  EXPECT_TRUE(registry.builders_by_name().contains("editor::OlderName"));
  // One entry for three names: the type maps to the current name only.
  EXPECT_EQ(registry.names_by_type().size(), 1u);
}

TEST(ActionRegistryTest, DuplicateNamesAreFatal) {
  {
    // Each block starts with a fresh registry, so whatever a failed registration leaves behind
    // cannot affect the next check.
    ActionRegistry registry;
    register_fendrel_actions(registry);
    // Repeating the whole set fails at its first kind, which is why the message names NoAction and
    // not Unbind.
    EXPECT_FATAL(register_fendrel_actions(registry),
                 "Action with name `velmar::NoAction` already registered (it might be registered as a deprecated "
                 "alias).");
  }
  {
    ActionRegistry registry;
    register_fendrel_actions(registry);
    // Impostor is a different type from NoAction, so it is the name alone that clashes.
    EXPECT_FATAL(registry.add<Impostor>(),
                 "Action with name `velmar::NoAction` already registered (it might be registered as a deprecated "
                 "alias).");
  }
  {
    ActionRegistry registry;
    register_fendrel_actions(registry);
    // A clash caused by an alias has its own message, which names both the alias and the action
    // that brought it.
    EXPECT_FATAL(registry.add<Squatter>(),
                 "Action with name `velmar::Unbind` already registered. `velmar::Unbind` is given as a deprecated "
                 "alias of action `editor::Squatter`.");
  }
  {
    // An alias is taken as a name too.
    ActionRegistry registry;
    registry.add<Renamed>();
    // Borrows the descriptor of Save and changes only its name, which tests the clash with an
    // alias of Renamed without declaring another kind.
    ActionDescriptor descriptor = action_descriptor<testing::Save>();
    descriptor.name = "editor::OlderName";
    EXPECT_FATAL(registry.add(descriptor),
                 "Action with name `editor::OlderName` already registered (it might be registered as a deprecated "
                 "alias).");
  }
}

}  // namespace
}  // namespace fendrel
