// The window's commands: what the start callback registers, how each is
// built from a key map's JSON, compared and cloned.
#include "desktop/commands/actions.h"

#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "desktop/main/main.h"
#include "desktop_testing/temp_state.h"
#include "fendrel/action/action_registry.h"
#include "fendrel/app/app.h"
#include "fendrel/testing/test_app_context.h"
#include "tavrolith_components/actions.h"

namespace desktop::commands {
namespace {

using fendrel::Action;
using fendrel::BoxedAction;

// Every command in registration order.
constexpr std::string_view k_window_command_names[] = {
    "tavrolith::ShowAi",         "tavrolith::ShowFiles",        "tavrolith::ShowTerminal",
    "tavrolith::ShowGit",        "tavrolith::ShowAiSettings",   "tavrolith::ShowSettings",
    "tavrolith::ToggleDarkMode", "tavrolith::NewThread",        "tavrolith::SearchThreads",
    "tavrolith::NextThread",     "tavrolith::PreviousThread",   "tavrolith::ThreadBack",
    "tavrolith::ThreadForward",  "tavrolith::JumpToThread",     "tavrolith::FindInThread",
    "tavrolith::FindFile",       "tavrolith::FindText",         "tavrolith::SaveFile",
    "tavrolith::CloseFile",      "tavrolith::RefreshFiles",     "tavrolith::NewTerminal",
    "tavrolith::SplitTerminal",  "tavrolith::FocusNextTerminal", "tavrolith::FocusPreviousTerminal",
    "tavrolith::CloseSettings",  "tavrolith::ZoomIn",           "tavrolith::ZoomOut",
    "tavrolith::ResetZoom",      "tavrolith::OpenProject",      "tavrolith::NewWindow",
    "tavrolith::MoveProject",    "tavrolith::ToggleSidebar",    "tavrolith::CloseProject",
    "tavrolith::ProjectMenu",    "tavrolith::NextProject",      "tavrolith::PreviousProject",
};

TEST(ShellActions, TheStartCallbackRegistersTheThirtySixCommandsWithOneDocumentation) {
  desktop::testing::TempState state;
  fendrel::testing::TestAppContext cx;
  cx.update([](fendrel::App& app) { desktop::main::start(app, std::nullopt); });
  // Lets the work queued by the start callback finish before the registry is inspected.
  cx.run_until_parked();
  cx.update([](fendrel::App& app) {
    const fendrel::ActionRegistry& registry = app.action_registry();
    std::vector<std::string_view> ours;
    for (std::string_view name : registry.name_list()) {
      // The start callback also registers the component library's actions, so the list is narrowed
      // by prefix before it is compared.
      if (name.starts_with("tavrolith::"))
        ours.push_back(name);
    }
    // Comparing whole vectors checks the order as well as the names, and a name registered twice
    // would fail too. A new command therefore needs its place in k_window_command_names and a
    // matching k_action_count.
    EXPECT_EQ(ours, std::vector<std::string_view>(std::begin(k_window_command_names), std::end(k_window_command_names)));
    EXPECT_EQ(ours.size(), k_action_count);
    for (std::string_view name : ours) {
      // JumpToThread is the one command with a description. The others must be absent from the
      // map, not present with an empty text.
      const auto description = registry.descriptions().find(name);
      if (name == "tavrolith::JumpToThread") {
        // Fatal, since the next line dereferences the iterator.
        ASSERT_NE(description, registry.descriptions().end());
        EXPECT_EQ(description->second,
                  "Alt+1 to Alt+9 (Control on macOS): the thread at that place in the AI sidebar's order.");
      } else {
        EXPECT_EQ(description, registry.descriptions().end()) << name;
      }
      EXPECT_EQ(registry.alias_targets().count(name), 0u) << name << " has no older names";
      EXPECT_EQ(registry.deprecation_notes().count(name), 0u) << name;
    }
  });
}

// The component library's focus and text-edit actions exist by name in the
// program, in their declaration order, though nothing binds or answers them.
TEST(ShellActions, TheStartCallbackRegistersTheComponentLibrarysThirtyEightActions) {
  // The expected names come from the library's own registration into a bare registry, so this test
  // follows the library's order and fixes just the count of 38. The views own no text; library
  // stays alive until the end of the test.
  fendrel::ActionRegistry library;
  tavrolith_components::register_actions(library);
  const std::vector<std::string_view> expected(library.name_list().begin(), library.name_list().end());
  ASSERT_EQ(expected.size(), 38u);

  desktop::testing::TempState state;
  fendrel::testing::TestAppContext cx;
  cx.update([](fendrel::App& app) { desktop::main::start(app, std::nullopt); });
  cx.run_until_parked();
  cx.update([&](fendrel::App& app) {
    const fendrel::ActionRegistry& registry = app.action_registry();
    std::vector<std::string_view> registered;
    for (std::string_view name : registry.name_list()) {
      // The library's actions use two prefixes, one for focus and one for text editing. Both are
      // collected in a single pass so that their relative order is compared as well.
      if (name.starts_with("tvr::") || name.starts_with("tvr_text::"))
        registered.push_back(name);
    }
    // Equality here means that the start callback registers the same names in the same order as a
    // direct call to register_actions does.
    EXPECT_EQ(registered, expected);
    for (std::string_view name : expected) {
      const auto builder = registry.builders_by_name().find(name);
      ASSERT_NE(builder, registry.builders_by_name().end()) << name;
      // Built from a JSON null, which shows that none of these actions needs parameters.
      base::Result<BoxedAction> built = builder->second.build(nullptr);
      ASSERT_TRUE(built) << name;
      EXPECT_EQ((*built)->name(), name);
    }
  });
}

TEST(ShellActions, EveryCommandButTheThreadJumpBuildsFromAnyJson) {
  // A bare registry is enough here; building an action from JSON needs no application.
  fendrel::ActionRegistry registry;
  register_actions(registry);
  // One value of each JSON shape: object, number, null, string, array, boolean and empty object.
  // The first carries an "index" key, named like JumpToThread's own field, and is refused for that
  // command all the same.
  const std::vector<base::json::Value> values = {
      nlohmann::ordered_json::object({{"index", 3}}), 5, nullptr, "text", nlohmann::ordered_json::array({1, 2}),
      true, nlohmann::ordered_json::object()};
  for (std::string_view name : k_window_command_names) {
    const auto found = registry.builders_by_name().find(name);
    ASSERT_NE(found, registry.builders_by_name().end()) << name;
    // The schema is checked for JumpToThread too, before its builder is seen to fail.
    EXPECT_FALSE(found->second.action_json_schema()) << name << " has no schema";
    for (const base::json::Value& value : values) {
      base::Result<BoxedAction> built = found->second.build(value);
      if (name == "tavrolith::JumpToThread") {
        // Fatal, because error() is read next and is meaningful only on a failed result.
        ASSERT_FALSE(built) << value.dump();
        EXPECT_EQ(built.error().message, "tavrolith::JumpToThread cannot be built from JSON");
        // No action was built, so the checks on name and type below do not apply.
        continue;
      }
      ASSERT_TRUE(built) << name << " from " << value.dump();
      EXPECT_EQ((*built)->name(), name);
      // Leads from the built object's type id back to the name, so the two maps of the registry
      // must agree. at() throws when the type is not registered, which also fails the test.
      EXPECT_EQ(registry.names_by_type().at((*built)->type_id()), name);
    }
  }
}

TEST(ShellActions, EqualityFollowsTheKindAndTheThreadPlace) {
  const JumpToThread first(0);
  const JumpToThread other(1);
  // The largest 64-bit value would show up any narrowing of the index on its way through a clone.
  const JumpToThread last(std::numeric_limits<std::uint64_t>::max());
  // Compared with a fresh object, so equality rests on the stored place and not on identity.
  EXPECT_TRUE(first.partial_eq(JumpToThread(0)));
  EXPECT_FALSE(first.partial_eq(other)) << "different places";
  // Comparisons between kinds are made in both directions, here and at the end of this group,
  // because each side runs its own partial_eq. JumpToThread has to settle the kind before it looks
  // at an index the other side may not have.
  EXPECT_FALSE(first.partial_eq(ShowAi{}));
  EXPECT_TRUE(ShowAi{}.partial_eq(ShowAi{}));
  EXPECT_FALSE(ShowAi{}.partial_eq(ShowFiles{}));
  EXPECT_FALSE(ShowFiles{}.partial_eq(ShowAi{}));
  EXPECT_FALSE(ShowAi{}.partial_eq(first));

  // A clone keeps the place, the largest one included, and stays equal.
  const BoxedAction clone = last.boxed_clone();
  // The cast yields null for another type, so this must hold before the index is read through it.
  ASSERT_NE(fendrel::action_cast<JumpToThread>(*clone), nullptr);
  EXPECT_EQ(fendrel::action_cast<JumpToThread>(*clone)->index, std::numeric_limits<std::uint64_t>::max());
  EXPECT_TRUE(clone->partial_eq(last));
  EXPECT_FALSE(clone->partial_eq(first));
  EXPECT_EQ(clone->name(), "tavrolith::JumpToThread");
  const BoxedAction unit = SaveFile{}.boxed_clone();
  EXPECT_TRUE(unit->partial_eq(SaveFile{}));
  // A command without fields has nothing but its type to keep, so the clone is checked by type id
  // as well as by equality.
  EXPECT_EQ(unit->type_id(), fendrel::TypeId::of<SaveFile>());
}

}  // namespace
}  // namespace desktop::commands
