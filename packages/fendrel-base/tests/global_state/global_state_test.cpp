// The base library's start-up and shared state: the key tables in their
// order, a second start-up, touch presses on the virtual clock, liveness
// tokens, the held-back text selection, `IndexPath`'s text and the dock's
// empty registry.
#include "fendrel_base/global_state/global_state.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/action/action_registry.h"
#include "fendrel/keymap/context_predicate.h"
#include "fendrel/keymap/keymap.h"
#include "fendrel/testing/expect_fatal.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel_base/actions/actions.h"
#include "fendrel_base/dock/panel_registry.h"
#include "fendrel_base/focus_trap/focus_trap.h"
#include "fendrel_base/global_state/init.h"
#include "fendrel_base/input/actions.h"
#include "fendrel_base/theme/theme.h"

namespace fendrel_base {
namespace {

using namespace fendrel;
using fendrel::testing::TestAppContext;

// One expected binding. The keystroke and context texts are parsed before they are compared, while
// the two flags describe fields of the bound action, not the keystroke. `secondary` is looked at
// just for `Confirm` and `Enter` actions and `shift` just for `Enter`, so on other rows a wrong
// flag would go unnoticed.
struct Row {
  const char* keystroke;
  const char* action;
  const char* context;
  bool secondary = false;
  bool shift = false;
};

// The base library's rows (the inputs' 49 among them), then the window
// root's, in registration order.
const std::vector<Row> k_rows = {
    {"escape", "ui::Cancel", "Dialog"},
    {"enter", "ui::Confirm", "Dialog"},
    {"escape", "ui::Cancel", "Popover"},
    {"enter", "ui::Confirm", "Popover"},
    {"space", "ui::Confirm", "Popover"},
    {"escape", "ui::Cancel", "Sheet"},
    {"up", "ui::SelectUp", "Combobox"},
    {"down", "ui::SelectDown", "Combobox"},
    {"enter", "ui::Confirm", "Combobox"},
    {"secondary-enter", "ui::Confirm", "Combobox", true},
    {"escape", "ui::Cancel", "Combobox"},
    {"enter", "ui::Confirm", "ColorPicker"},
    {"escape", "ui::Cancel", "ColorPicker"},
    {"up", "ui::SelectUp", "Select"},
    {"down", "ui::SelectDown", "Select"},
    {"enter", "ui::Confirm", "Select"},
    {"secondary-enter", "ui::Confirm", "Select", true},
    {"escape", "ui::Cancel", "Select"},
    {"up", "number_input::Increment", "NumberInput"},
    {"down", "number_input::Decrement", "NumberInput"},
    {"up", "number_input::Increment", "TimeField"},
    {"down", "number_input::Decrement", "TimeField"},
    {"left", "ui::SelectLeft", "TimeField"},
    {"right", "ui::SelectRight", "TimeField"},
    {"tab", "ui::SelectNextColumn", "TimeField"},
    {"shift-tab", "ui::SelectPrevColumn", "TimeField"},
    {"backspace", "input::Delete", "TimeField"},
    {"delete", "input::Delete", "TimeField"},
    {"backspace", "input::Backspace", "Input"},
    {"shift-backspace", "input::Backspace", "Input"},
    {"delete", "input::Delete", "Input"},
    {"shift-delete", "input::Delete", "Input"},
    {"ctrl-backspace", "input::DeleteToPreviousWordStart", "Input"},
    {"ctrl-delete", "input::DeleteToNextWordEnd", "Input"},
    {"enter", "input::Enter", "Input"},
    {"shift-enter", "input::Enter", "Input", false, true},
    {"secondary-enter", "input::Enter", "Input", true},
    {"escape", "input::Escape", "Input"},
    {"up", "input::MoveUp", "Input"},
    {"down", "input::MoveDown", "Input"},
    {"left", "input::MoveLeft", "Input"},
    {"right", "input::MoveRight", "Input"},
    {"pageup", "input::MovePageUp", "Input"},
    {"pagedown", "input::MovePageDown", "Input"},
    {"tab", "input::IndentInline", "Input"},
    {"shift-tab", "input::OutdentInline", "Input"},
    {"ctrl-]", "input::Indent", "Input"},
    {"ctrl-[", "input::Outdent", "Input"},
    {"shift-left", "ui::SelectLeft", "Input"},
    {"shift-right", "ui::SelectRight", "Input"},
    {"shift-up", "ui::SelectUp", "Input"},
    {"shift-down", "ui::SelectDown", "Input"},
    {"shift-alt-up", "input::AddCursorAbove", "Input"},
    {"shift-alt-down", "input::AddCursorBelow", "Input"},
    {"home", "input::MoveHome", "Input"},
    {"end", "input::MoveEnd", "Input"},
    {"ctrl-home", "input::MoveToStart", "Input"},
    {"ctrl-end", "input::MoveToEnd", "Input"},
    {"ctrl-shift-home", "input::SelectToStart", "Input"},
    {"ctrl-shift-end", "input::SelectToEnd", "Input"},
    {"shift-home", "input::SelectToStartOfLine", "Input"},
    {"shift-end", "input::SelectToEndOfLine", "Input"},
    {"alt-shift-left", "input::SelectToPreviousWordStart", "Input"},
    {"ctrl-shift-left", "input::SelectToPreviousWordStart", "Input"},
    {"alt-shift-right", "input::SelectToNextWordEnd", "Input"},
    {"ctrl-shift-right", "input::SelectToNextWordEnd", "Input"},
    {"ctrl-a", "input::SelectAll", "Input"},
    {"ctrl-c", "input::Copy", "Input"},
    {"ctrl-x", "input::Cut", "Input"},
    {"ctrl-v", "input::Paste", "Input"},
    {"ctrl-left", "input::MoveToPreviousWord", "Input"},
    {"ctrl-right", "input::MoveToNextWord", "Input"},
    {"ctrl-z", "input::Undo", "Input"},
    {"ctrl-y", "input::Redo", "Input"},
    {"ctrl-.", "input::ToggleCodeActions", "Input"},
    {"ctrl-f", "input::Search", "Input"},
    {"ctrl-h", "input::Replace", "Input"},
    {"up", "ui::SelectUp", "Tree"},
    {"down", "ui::SelectDown", "Tree"},
    {"left", "ui::SelectLeft", "Tree"},
    {"right", "ui::SelectRight", "Tree"},
    {"ctrl-c", "input::Copy", "TextView"},
    {"ctrl-a", "input::SelectAll", "TextView"},
    {"tab", "root::Tab", "Root"},
    {"shift-tab", "root::TabPrev", "Root"},
    {"ctrl-c", "input::Copy", "Root"},
};

// Checks the keymap's bindings from `first` on against `k_rows`.
void expect_rows(App& app, std::size_t first) {
  // The size must be exactly `first` plus the table's length, so the rows have to be the last
  // bindings in the keymap, with nothing after them. A failed `ASSERT_` here ends just this
  // helper; the test that called it runs on.
  const auto keymap = app.keymap()->borrow();
  const auto bindings = keymap->bindings();
  ASSERT_EQ(bindings.size(), first + k_rows.size());
  for (std::size_t i = 0; i < k_rows.size(); ++i) {
    const Row& row = k_rows[i];
    const KeyBinding& binding = bindings[first + i];
    SCOPED_TRACE("row " + std::to_string(i + 1));
    // The keystroke count is asserted, not merely expected, because the next check reads element
    // 0.
    ASSERT_EQ(binding.keystrokes().size(), 1u);
    // "secondary-" reads as the platform's secondary modifier.
    EXPECT_EQ(binding.keystrokes()[0].inner().unparse(), Keystroke::parse(row.keystroke)->unparse());
    EXPECT_EQ(binding.action().name(), row.action);
    // Each row has a context, so a binding without a predicate is an error, and stopping here
    // keeps the dereference below from reading an empty value.
    ASSERT_TRUE(binding.context_predicate());
    EXPECT_EQ(*binding.context_predicate(), *KeyBindingContextPredicate::parse(row.context));
    // The cast gives a null pointer for other action types, so this block is skipped for them. The
    // name alone can't tell "enter" from "secondary-enter" in a Combobox: both are `ui::Confirm`
    // and differ just in `with_secondary`, false for the first and true for the second.
    if (const auto* confirm = action_cast<actions::Confirm>(binding.action())) {
      EXPECT_EQ(confirm->with_secondary, row.secondary);
    }
    // Three Input rows share the name `input::Enter` and are told apart by these two fields: plain
    // enter has neither, shift-enter has `shift`, secondary-enter has `secondary`.
    if (const auto* enter = action_cast<input::Enter>(binding.action())) {
      EXPECT_EQ(enter->secondary, row.secondary);
      EXPECT_EQ(enter->shift, row.shift);
    }
  }
}

// Runs `init` twice on one app and marks the state in between. Bindings are appended again by the
// second run, whereas the theme and `GlobalState` keep their values, the action names stay the
// same in number and the focus traps are emptied.
TEST(BaseInit, BindsTheTablesInOrderAndASecondStartUpKeepsStateButNotTraps) {
  TestAppContext cx;
  cx.update([](App& app) {
    init(app);
    expect_rows(app, 0);
    for (const char* name :
         {"ui::Cancel", "ui::Confirm", "number_input::Decrement", "root::Tab", "root::TabPrev", "input::Enter"})
      EXPECT_TRUE(app.action_registry().builders_by_name().contains(name)) << name;
    EXPECT_TRUE(app.has_global<theme::Theme>());
    EXPECT_TRUE(app.has_global<focus_trap::FocusTrapManager>());

    // What a first start-up and the program left behind.
    theme::Theme::global_mut(app).mode = 1;
    // An arbitrary non-default mark: if the second `init` built a new `GlobalState`, the 7 would
    // be lost.
    app.global_mut<GlobalState>().text_paint_counter = 7;
    // Plants a trap so that the later `empty()` check has something to prove. The map stores a
    // downgraded handle whose `FocusHandle` is a temporary that ends with this statement; the
    // entry itself stays in the map until something removes it.
    app.global_mut<focus_trap::FocusTrapManager>().traps.emplace(
        focus_trap::TrapKey{WindowId{1, 1}, GlobalElementId()},
        FocusHandle(app.focus_handles()).downgrade());
    // Taken before the second start-up, so that an action registered again under a new entry would
    // show as a larger count.
    const std::size_t kinds = app.action_registry().name_list().size();

    init(app);
    EXPECT_EQ(theme::Theme::global(app).mode, 1);
    EXPECT_EQ(app.global<GlobalState>().text_paint_counter, 7u);
    EXPECT_TRUE(app.global<focus_trap::FocusTrapManager>().traps.empty());
    EXPECT_EQ(app.action_registry().name_list().size(), kinds);
    // The second table starts right behind the first. With n rows the keymap must now hold 2n
    // bindings, and row i is compared with binding n + i.
    expect_rows(app, k_rows.size());
  });
}

// The reverse order of the test above: `GlobalState::init` runs before the library's `init`, which
// must then find the state and leave its flag set instead of putting a default one in its place.
TEST(BaseInit, AnExistingStateIsKeptOnTheFirstStartUp) {
  TestAppContext cx;
  cx.update([](App& app) {
    GlobalState::init(app).text_selection_suppressed = true;
    init(app);
    EXPECT_TRUE(app.global<GlobalState>().text_selection_suppressed);
  });
}

// A press counts as touch while less than one second has passed since the last noted touch. The
// limit itself is outside: 999 ms gives true and 1000 ms gives false.
TEST(GlobalStateTest, ATouchCountsForLessThanAWholeSecond) {
  struct Case {
    const char* what;
    bool touched;
    // How far the virtual clock moves between noting the touch and asking; no real time passes.
    std::chrono::milliseconds after;
    bool touch_press;
  };
  const Case cases[] = {
      {"no touch ever", false, std::chrono::milliseconds(0), false},
      {"at once", true, std::chrono::milliseconds(0), true},
      {"0.4 s after", true, std::chrono::milliseconds(400), true},
      {"0.999 s after", true, std::chrono::milliseconds(999), true},
      {"1.0 s after", true, std::chrono::milliseconds(1000), false},
      {"2.5 s after", true, std::chrono::milliseconds(2500), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own context, so neither the clock nor a touch noted by an earlier case
    // carries over. The first case relies on this, as it needs a state that has never seen a
    // touch.
    TestAppContext cx;
    cx.update([&](App& app) {
      GlobalState::init(app);
      if (c.touched)
        GlobalState::note_touch(app);
    });
    // The clock moves between two separate `update` calls: the touch is noted in the first and the
    // question asked in the second.
    cx.advance_clock(c.after);
    EXPECT_EQ(cx.update([](App& app) { return GlobalState::is_touch_press(app); }), c.touch_press);
  }
  // This context never gets `GlobalState::init`. Asking must answer false without the state, and
  // noting a touch must create it. The last check then holds with no clock movement, like the "at
  // once" case.
  TestAppContext bare;
  EXPECT_FALSE(bare.update([](App& app) { return GlobalState::is_touch_press(app); })) << "without the state";
  bare.update([](App& app) { GlobalState::note_touch(app); });
  EXPECT_TRUE(bare.update([](App& app) { return GlobalState::is_touch_press(app); })) << "noting installs it";
}

// The caller owns the tokens and the state just observes them. Dropping one doesn't need a call to
// the state; dead entries are cleared when the next token is registered.
TEST(GlobalStateTest, DroppedTokensLeaveTheListAtTheNextRegistration) {
  TestAppContext cx;
  cx.update([](App& app) {
    LivenessHandle first = GlobalState::register_deferred_popover(app);
    LivenessHandle second = GlobalState::register_deferred_popover(app);
    LivenessHandle third = GlobalState::register_deferred_popover(app);
    EXPECT_TRUE(app.global<GlobalState>().has_open_deferred_popover());
    // The first and the last of three are dropped, so the clean-up has to work at both ends of the
    // list and keep the one between.
    first.reset();
    third.reset();
    LivenessHandle fourth = GlobalState::register_deferred_popover(app);
    const GlobalState& state = app.global<GlobalState>();
    // Three entries less two dead ones plus the new one makes two. The survivors keep their order
    // of registration, `second` before `fourth`.
    ASSERT_EQ(state.deferred_popovers.size(), 2u);
    EXPECT_EQ(state.deferred_popovers[0].lock(), second);
    EXPECT_EQ(state.deferred_popovers[1].lock(), fourth);
    // No registration follows these two drops, so the answer below must come from whether the
    // tokens are alive, not from the clean-up that a registration does.
    second.reset();
    fourth.reset();
    EXPECT_FALSE(app.global<GlobalState>().has_open_deferred_popover());
  });
}

// Unlike `note_touch`, `suppress_text_selection` doesn't create the state. The fatal check must
// therefore come before `GlobalState::init`; after it the same call succeeds.
TEST(GlobalStateTest, TextSelectionSuppressionNeedsTheState) {
  TestAppContext cx;
  cx.update([](App& app) {
    EXPECT_FATAL(GlobalState::suppress_text_selection(app), "no state of type fendrel_base::GlobalState exists");
    GlobalState::init(app);
    GlobalState::suppress_text_selection(app);
    EXPECT_TRUE(app.global<GlobalState>().text_selection_suppressed);
    GlobalState::reset_text_selection_suppression(app);
    EXPECT_FALSE(app.global<GlobalState>().text_selection_suppressed);
  });
}

TEST(GlobalStateTest, IndexPathText) {
  EXPECT_EQ((IndexPath{0, 0, 0}).to_string(), "IndexPath(section: 0, row: 0, column: 0)");
  // The column is the largest 64-bit unsigned value, 2^64 - 1. It must appear with all its digits,
  // so a conversion through a signed or narrower type would fail here, for example by printing -1.
  EXPECT_EQ((IndexPath{3, 12, 18446744073709551615u}).to_string(),
            "IndexPath(section: 3, row: 12, column: 18446744073709551615)");
}

// The first `dock::init` creates the registry, and the second must leave its contents alone.
TEST(PanelRegistryTest, TheDockInstallsAnEmptyRegistryOnlyWhenThereIsNone) {
  TestAppContext cx;
  cx.update([](App& app) {
    dock::init(app);
    EXPECT_TRUE(app.global<dock::PanelRegistry>().builders.empty());
    // The entry is a mark to be counted. Its builder may be null because the test never calls it.
    app.global_mut<dock::PanelRegistry>().builders.emplace("terminal", nullptr);
    dock::init(app);
    EXPECT_EQ(app.global<dock::PanelRegistry>().builders.size(), 1u);
  });
}

}  // namespace
}  // namespace fendrel_base
