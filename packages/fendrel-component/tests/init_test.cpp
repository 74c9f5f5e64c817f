// The component library's start-up: its steps in order, a second start-up,
// the component keymap it leaves, the scrollbar mode it takes from the
// platform, and the dock's actions and registry.
#include "fendrel_component/init.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/json/value.h"
#include "fendrel/action/action_registry.h"
#include "fendrel/app/app.h"
#include "fendrel/keymap/binding.h"
#include "fendrel/keymap/keymap.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/test_platform.h"
#include "fendrel_base/actions/actions.h"
#include "fendrel_base/dock/panel_registry.h"
#include "fendrel_base/global_state/global_state.h"
#include "fendrel_base/root/root.h"
#include "fendrel_base/input/editor/language.h"
#include "fendrel_component/input/language_config.h"
#include "fendrel_component/root/window_state.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component {
namespace {

using namespace fendrel;
using fendrel::testing::TestAppContext;

// What the application holds after each step, as far as the steps before it
// and the step itself explain it.
struct InitRecord {
  // Counted from 1, so it is one more than the record's index.
  int step;
  std::string name;
  bool theme;
  bool global_state;
  // Whether the base library's plugin registry holds a factory for root::WindowState.
  bool window_state;
  // Whether some binding has exactly the context "Dialog"; it marks that the base library step has
  // run.
  bool dialog_keys;
  bool panel_registry;
  // The total so far, not the step's share; the test subtracts neighbouring records to get that.
  std::size_t bindings;
  bool component_languages;
};

// Whether the editors' language provider is the component library's.
bool component_languages_installed(App& app) {
  // The observer calls this after every step, the early ones included, so an absent global is
  // answered with false instead of being fetched.
  if (!app.has_global<fendrel_base::input::Languages>())
    return false;
  const auto settings = fendrel_base::input::Languages::global(app);
  // Another provider, or none, makes the cast give null, so having the global alone is not enough.
  return dynamic_cast<input::language_config::ComponentLanguages*>(settings->borrow()->provider.get()) != nullptr;
}

TEST(ComponentInit, RunsItsFifteenStepsInOrder) {
  TestAppContext cx;
  std::vector<InitRecord> records;
  cx.update([&](App& app) {
    // The observer runs after each step, so a record already shows what its own step installed.
    init(app, [&](int step, std::string_view name) {
      // The borrow ends with this call, before the next step can add its own bindings.
      const auto keymap = app.keymap()->borrow();
      bool dialog_keys = false;
      // Compared as a whole predicate: a longer condition that merely mentions Dialog does not
      // count.
      const KeyBindingContextPredicate dialog = *KeyBindingContextPredicate::parse("Dialog");
      for (const KeyBinding& binding : keymap->bindings())
        dialog_keys = dialog_keys || (binding.context_predicate() && *binding.context_predicate() == dialog);
      bool window_state = false;
      // The registry may not exist yet in the early steps, so its factories are read only once it
      // does.
      if (app.has_global<fendrel_base::root::PluginRegistry>()) {
        for (const auto& [type, factory] : app.global<fendrel_base::root::PluginRegistry>().factories)
          window_state = window_state || type == TypeId::of<root::WindowState>();
      }
      records.push_back({step, std::string(name), app.has_global<theme::Theme>(),
                         app.has_global<fendrel_base::GlobalState>(), window_state, dialog_keys,
                         app.has_global<fendrel_base::dock::PanelRegistry>(), keymap->bindings().size(),
                         component_languages_installed(app)});
    });
  });
  const std::vector<std::string> names = {
      "theme registry", "light theme",   "scrollbar mode", "global state",           "window state",
      "base library",   "languages",     "date picker keys", "dock",                  "list keys",
      "command keys",   "carousel keys", "notification responses", "menu keys", "data table keys"};
  // Stops here on a different number of steps, since the loop uses one index for both lists.
  ASSERT_EQ(records.size(), names.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(records[i].step, static_cast<int>(i) + 1);
    EXPECT_EQ(records[i].name, names[i]);
    EXPECT_TRUE(records[i].theme);
    // Here i counts from 0, so i >= 3 means from step 4, "global state", onwards. Each flag must
    // be false before its step and stay true after it, which pins the order as well as the effect.
    EXPECT_EQ(records[i].global_state, i >= 3);
    EXPECT_EQ(records[i].window_state, i >= 4);
    EXPECT_EQ(records[i].dialog_keys, i >= 5);
    EXPECT_EQ(records[i].panel_registry, i >= 8);
    EXPECT_EQ(records[i].component_languages, i >= 6);
  }
  // The component tables in their batches: 4 date picker keys at step 8, 5
  // list keys at 10, 4 command keys at 11, 6 carousel keys at 12, 3 menu bar and 6 popup menu
  // keys at 14 and 11 data table keys at 15;
  // the steps still waiting for their modules bind nothing.
  auto added = [&](std::size_t step) { return records[step - 1].bindings - records[step - 2].bindings; };
  // added(n) is the total after step n less the total after step n - 1: added(8) is records[7]
  // minus records[6]. It needs n to be at least 2, as step 1 has no record before it.
  EXPECT_EQ(added(7), 0u);
  EXPECT_EQ(added(8), 4u);
  EXPECT_EQ(added(9), 0u);
  EXPECT_EQ(added(10), 5u);
  EXPECT_EQ(added(11), 4u);
  EXPECT_EQ(added(12), 6u);
  EXPECT_EQ(added(13), 0u);
  EXPECT_EQ(added(14), 9u);
  EXPECT_EQ(added(15), 11u);
}

TEST(ComponentInit, ASecondStartUpRegistersNoActionTwiceAndKeepsOneWindowStateFactory) {
  TestAppContext cx;
  cx.update([](App& app) {
    init(app);
    // Counts from the first start-up serve as the baseline, so the test does not depend on how
    // many actions or keys there are.
    const std::size_t kinds = app.action_registry().name_list().size();
    const std::size_t bindings = app.keymap()->borrow()->bindings().size();
    for (std::string_view name : {"dock::ToggleZoom", "dock::ClosePanel", "ui::Cancel", "root::Tab"})
      EXPECT_TRUE(app.action_registry().builders_by_name().contains(name)) << name;
    init(app);
    EXPECT_EQ(app.action_registry().name_list().size(), kinds);
    // Key bindings are appended again, unlike actions, so a second start-up doubles them exactly.
    EXPECT_EQ(app.keymap()->borrow()->bindings().size(), 2 * bindings);
    // The window state factory is replaced or skipped on the second run, never added beside the
    // first.
    EXPECT_EQ(app.global<fendrel_base::root::PluginRegistry>().factories.size(), 1u);
  });
}

// The action that `keys` reach in an element of key context `context` inside
// the window root, or "" when none.
std::string component_action_for(App& app, std::string_view keys, std::string_view context) {
  const auto keymap = app.keymap()->borrow();
  std::vector<Keystroke> typed;
  // The keystroke text must parse, since the result is dereferenced directly.
  typed.push_back(*Keystroke::parse(keys));
  // Runs from the outermost context to the innermost, with the element's own context last.
  const std::vector<KeyContext> stack = {KeyContext::parse("Root"), KeyContext::parse(context)};
  const auto [bindings, pending] = keymap->bindings_for_input(std::span<const Keystroke>(typed), stack);
  if (bindings.empty())
    return "";
  // The first binding is the one that wins. Both kinds of confirm share the name "ui::Confirm", so
  // the flag is spelled out to tell enter from secondary-enter.
  if (const auto* confirm = action_cast<fendrel_base::actions::Confirm>(bindings[0].action()))
    return std::string(bindings[0].action().name()) + (confirm->with_secondary ? " (secondary)" : "");
  return std::string(bindings[0].action().name());
}

TEST(ComponentInit, TheComponentKeymapAfterStartUp) {
  TestAppContext cx;
  cx.update([](App& app) {
    init(app);
    struct Row {
      const char* keys;
      const char* context;
      // An empty string means that no binding may match.
      const char* action;
    };
    // Tab is bound in the root as well as in the data table, so the first row also shows that the
    // inner context beats the outer one. The Workspace row is the counterpart: with no binding of
    // its own, the root's answer comes through.
    const Row rows[] = {
        // Tab and shift-tab move between columns, not between elements.
        {"tab", "DataTable", "ui::SelectNextColumn"},
        {"right", "DataTable", "ui::SelectNextColumn"},
        {"shift-tab", "DataTable", "ui::SelectPrevColumn"},
        {"left", "DataTable", "ui::SelectPrevColumn"},
        {"pagedown", "DataTable", "ui::SelectPageDown"},
        {"escape", "DataTable", "ui::Cancel"},
        {"delete", "DatePicker", "input::Delete"},
        {"backspace", "DatePicker", "input::Delete"},
        {"enter", "DatePicker", "ui::Confirm"},
        {"enter", "Command", "ui::Confirm"},
        {"down", "Command", "ui::SelectDown"},
        // Only the list binds the secondary confirm.
        {"secondary-enter", "Command", ""},
        {"escape", "List", "ui::Cancel"},
        {"enter", "List", "ui::Confirm"},
        {"secondary-enter", "List", "ui::Confirm (secondary)"},
        {"up", "List", "ui::SelectUp"},
        {"down", "List", "ui::SelectDown"},
        {"home", "Carousel", "ui::SelectFirst"},
        {"end", "Carousel", "ui::SelectLast"},
        // Outside a component context the root's keys stay.
        {"tab", "Workspace", "root::Tab"},
    };
    for (const Row& row : rows)
      EXPECT_EQ(component_action_for(app, row.keys, row.context), row.action) << row.keys << " in " << row.context;
  });
}

TEST(ComponentInit, TheScrollbarModeFollowsWhetherThePlatformHidesScrollbars) {
  for (const bool hides : {true, false}) {
    SCOPED_TRACE(hides);
    // A fresh application for each setting, so the mode from one round cannot carry over into the
    // next.
    TestAppContext cx;
    // Has to come before init, which reads the platform's setting in its scrollbar step.
    cx.platform()->set_auto_hide_scrollbars(hides);
    cx.update([&](App& app) {
      init(app);
      EXPECT_EQ(theme::Theme::global(app).scrollbar_mode,
                hides ? theme::ScrollbarMode::WhileScrolling : theme::ScrollbarMode::OnHover);
      // The first mode (0) when the platform hides them, the second (1) when not.
      EXPECT_EQ(static_cast<int>(theme::Theme::global(app).scrollbar_mode), hides ? 0 : 1);
    });
  }
}

TEST(ComponentInit, TheDockActionsBuildFromAnyJsonAndEqualTheirOwnKindOnly) {
  TestAppContext cx;
  cx.update([](App& app) {
    init(app);
    // One shape for each kind of JSON value, plus an object with an unknown field; the builders
    // must accept them all and ignore the content.
    const char* const shapes[] = {"null", "{}", "[1, 2]", "\"text\"", "7", "true", R"({"zoom": 2})"};
    std::vector<BoxedAction> zooms;
    std::vector<BoxedAction> closes;
    for (const char* shape : shapes) {
      SCOPED_TRACE(shape);
      base::Result<base::json::Value> json = base::json::parse(shape);
      ASSERT_TRUE(json);
      // Pairs each action name with the list that collects what its builder makes, so both lists
      // end with seven actions.
      for (auto& [name, into] : {std::pair<std::string_view, std::vector<BoxedAction>*>{"dock::ToggleZoom", &zooms},
                                 {"dock::ClosePanel", &closes}}) {
        const ActionData& data = app.action_registry().builders_by_name().at(name);
        // With no input to describe, the actions offer no schema.
        EXPECT_FALSE(data.action_json_schema());
        base::Result<BoxedAction> built = data.build(*json);
        ASSERT_TRUE(built) << built.error().message;
        EXPECT_EQ((*built)->name(), name);
        into->push_back(std::move(*built));
      }
    }
    // Equality goes by kind alone: an action built from "7" equals a freshly made one, and a clone
    // equals its origin.
    for (const BoxedAction& zoom : zooms) {
      EXPECT_TRUE(zoom->partial_eq(dock::ToggleZoom()));
      EXPECT_FALSE(zoom->partial_eq(dock::ClosePanel()));
      EXPECT_TRUE(zoom->partial_eq(*zoom->boxed_clone()));
    }
    for (const BoxedAction& close : closes) {
      EXPECT_TRUE(close->partial_eq(dock::ClosePanel()));
      EXPECT_FALSE(close->partial_eq(dock::ToggleZoom()));
    }
  });
}

TEST(ComponentInit, TheDockKeepsAnExistingPanelRegistry) {
  TestAppContext cx;
  cx.update([](App& app) {
    fendrel_base::dock::PanelRegistry registry;
    // A null builder is enough, because only the entry's presence is checked and nothing builds
    // the panel.
    registry.builders.emplace("terminal", nullptr);
    app.set_global(std::move(registry));
    init(app);
    // Init has already run the dock step once; calling it again directly checks that a repeat
    // keeps the registry too.
    dock::init(app);
    // A replaced registry would have lost the entry, and a step that added panels would make the
    // count exceed one.
    ASSERT_EQ(app.global<fendrel_base::dock::PanelRegistry>().builders.size(), 1u);
    EXPECT_TRUE(app.global<fendrel_base::dock::PanelRegistry>().builders.contains("terminal"));
  });
}

}  // namespace
}  // namespace fendrel_component
