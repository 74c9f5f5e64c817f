// The package's 38 actions: their names in order, built from any value,
// equal only to themselves, registered through the application, and
// answered by nothing when dispatched.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json/value.h"
#include "fendrel/action/action_registry.h"
#include "fendrel/testing/pointer_fixture.h"
#include "fendrel/window/window.h"
#include "tavrolith_components/actions.h"
#include "tavrolith_components/control/control.h"
#include "tavrolith_components/text_edit/text_edit.h"

namespace tavrolith_components {
namespace {

// Two names start with tvr:: and 36 with tvr_text::. The list is compared element by element with
// the registry's, so a new action must stand here at the place where register_actions adds it, not
// at the end by habit. The views point at string literals, which live as long as the program.
const std::vector<std::string_view> k_action_names = {
    "tvr::FocusNext",          "tvr::FocusPrev",
    "tvr_text::Left",          "tvr_text::Right",           "tvr_text::Up",
    "tvr_text::Down",          "tvr_text::SelectLeft",      "tvr_text::SelectRight",
    "tvr_text::SelectUp",      "tvr_text::SelectDown",      "tvr_text::WordLeft",
    "tvr_text::WordRight",     "tvr_text::SelectWordLeft",  "tvr_text::SelectWordRight",
    "tvr_text::LineStart",     "tvr_text::LineEnd",         "tvr_text::SelectLineStart",
    "tvr_text::SelectLineEnd", "tvr_text::TextStart",       "tvr_text::TextEnd",
    "tvr_text::SelectTextStart", "tvr_text::SelectTextEnd", "tvr_text::Backspace",
    "tvr_text::Delete",        "tvr_text::DeleteWordLeft",  "tvr_text::DeleteWordRight",
    "tvr_text::DeleteLineLeft", "tvr_text::SelectAll",      "tvr_text::Copy",
    "tvr_text::Cut",           "tvr_text::Paste",           "tvr_text::Undo",
    "tvr_text::Redo",          "tvr_text::Enter",           "tvr_text::Newline",
    "tvr_text::Submit",        "tvr_text::Escape",          "tvr_text::ShowCharacterPalette",
};

TEST(ComponentActions, TheRegistryListsThe38NamesInOrder) {
  fendrel::ActionRegistry registry;
  register_actions(registry);
  // Checks the table itself first: a name dropped here and in register_actions alike would still
  // compare equal below.
  ASSERT_EQ(k_action_names.size(), 38u);
  EXPECT_EQ(std::vector<std::string_view>(registry.name_list().begin(), registry.name_list().end()), k_action_names);
  // A name without a builder makes at() throw, which also fails the test.
  for (std::string_view name : k_action_names) {
    EXPECT_FALSE(registry.builders_by_name().at(name).action_json_schema()) << name << " has no schema";
    EXPECT_FALSE(registry.descriptions().contains(name)) << name;
    EXPECT_FALSE(registry.deprecation_notes().contains(name)) << name;
  }
  EXPECT_TRUE(registry.alias_targets().empty());
}

TEST(ComponentActions, BuiltFromAnyValueAndEqualOnlyToThemselves) {
  fendrel::ActionRegistry registry;
  register_actions(registry);
  // auto without a reference copies the callable, so the loop doesn't lean on what
  // builders_by_name() returned.
  const auto build = registry.builders_by_name().at("tvr_text::Submit").build;
  // Null, object, number and string stand for the kinds of argument a key binding could carry.
  // Submit has no fields to fill, so the builder must accept them all and give equal actions.
  for (const base::json::Value& value :
       {base::json::Value(nullptr), base::json::Value::object({{"a", 1}}), base::json::Value(7), base::json::Value("x")}) {
    base::Result<fendrel::BoxedAction> built = build(value);
    ASSERT_TRUE(built);
    EXPECT_EQ((*built)->name(), "tvr_text::Submit");
    EXPECT_TRUE((*built)->partial_eq(text_edit::Submit()));
  }
  // Equality goes by action type: Left equals another Left, but neither SelectLeft, whose name
  // contains its own, nor Right, which is just as empty.
  const text_edit::Left left;
  EXPECT_TRUE(left.partial_eq(text_edit::Left()));
  EXPECT_FALSE(left.partial_eq(text_edit::SelectLeft()));
  EXPECT_FALSE(left.partial_eq(text_edit::Right()));
  EXPECT_FALSE(FocusNext().partial_eq(FocusPrev()));
  EXPECT_TRUE(left.boxed_clone()->partial_eq(left));
  EXPECT_EQ(FocusNext().name(), "tvr::FocusNext");
  EXPECT_NE(left.type_id(), text_edit::SelectLeft().type_id());
}

TEST(ComponentActions, RegisteredThroughTheAppAndAnsweredByNothing) {
  // The build callback fills this and the test body reads it later, hence the shared pointer. It
  // is an optional because no handle exists until the first build has run.
  auto handle = std::make_shared<std::optional<fendrel::FocusHandle>>();
  fendrel::testing::PointerWindow w([handle](fendrel::Window& window, fendrel::App& app) {
    const fendrel::ElementId id(fendrel::SharedString::from_static("one"));
    control::Interactive a =
        control::interactive(fendrel::testing::sized(fendrel::div(), 50, 20).id(id), id, true, {}, window, app);
    // A second enabled control gives the focus somewhere to go. With a single one, focus staying
    // put would prove nothing about FocusNext.
    const fendrel::ElementId other(fendrel::SharedString::from_static("two"));
    control::Interactive b =
        control::interactive(fendrel::testing::sized(fendrel::div(), 50, 20).id(other), other, true, {}, window, app);
    *handle = control::focus_handle(id, window, app);
    return fendrel::into_any_element(fendrel::div().child(std::move(a.element)).child(std::move(b.element)));
  });
  w.cx.update([](fendrel::App& app) { app.register_actions(&register_actions); });
  w.cx.update([](fendrel::App& app) {
    const auto names = app.action_registry().name_list();
    // Tests membership, not order or count, so the application's registry may hold other actions
    // besides these.
    for (std::string_view name : k_action_names)
      EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  });
  w.with_window([&](fendrel::Window& window, fendrel::App&) { window.focus(handle->value()); });
  // Dispatched twice, each time as a new object, because dispatch_action takes ownership of the
  // action it is given.
  for (int i = 0; i < 2; ++i)
    w.with_window([](fendrel::Window& window, fendrel::App& app) {
      window.dispatch_action(std::make_unique<FocusNext>(), app);
    });
  w.with_window([&](fendrel::Window& window, fendrel::App&) {
    // The first control must still hold the focus: registering an action gives it a name and a
    // builder, but no handler.
    EXPECT_EQ(window.focused(), handle->value().id()) << "tvr::FocusNext moves no focus";
  });
}

}  // namespace
}  // namespace tavrolith_components
