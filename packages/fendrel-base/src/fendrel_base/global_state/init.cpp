// The base library's start-up and its key tables.
#include "fendrel_base/global_state/init.h"

#include "fendrel/action/action_registry.h"
#include "fendrel/app/app.h"
#include "fendrel/keymap/binding.h"
#include "fendrel_base/actions/actions.h"
#include "fendrel_base/focus_trap/focus_trap.h"
#include "fendrel_base/global_state/global_state.h"
#include "fendrel_base/input/actions.h"
#include "fendrel_base/number_input/actions.h"
#include "fendrel_base/popover/popover.h"
#include "fendrel_base/reduce_motion/reduce_motion.h"
#include "fendrel_base/root/root.h"
#include "fendrel_base/text/state.h"
#include "fendrel_base/theme/theme.h"

namespace fendrel_base {

using namespace fendrel;
using actions::Cancel;
using actions::Confirm;

// The registry treats a name registered twice as fatal, so a second start-up
// leaves the kinds of the first in place.
static void register_action_kinds(App& app) {
  const auto& known = app.action_registry().names_by_type();
  // One kind answers for its whole batch: if Cancel is known, the batch is skipped entirely; if it
  // is not, every kind in the batch must still be unregistered, or the duplicate is fatal.
  if (!known.contains(TypeId::of<Cancel>()))
    app.register_actions(&fendrel_base::register_actions);
  if (!known.contains(TypeId::of<root::Tab>()))
    app.register_actions(&root::register_actions);
  if (!known.contains(TypeId::of<input::Backspace>()))
    app.register_actions(&input::register_input_actions);
}

// Must run before a focus trap is laid out or queried, because register_trap and active_focus_trap
// use the FocusTrapManager without installing it; the text selection setters rely on GlobalState
// in the same way. Theme and GlobalState are fetched or installed, while the manager is replaced
// outright, so after a repeated call a trap that is still shown is found again only once its next
// layout has registered it.
void init(App& app) {
  register_action_kinds(app);
  // 1. The base theme, unless one is installed.
  static_cast<void>(theme::Theme::global_mut(app));
  // 2. The shared state, unless one is installed.
  GlobalState::init(app);
  // 3.
  reduce_motion::apply_system_reduce_motion(app);
  // 4.
  app.bind_keys({
      KeyBinding("escape", Cancel(), "Dialog"),
      KeyBinding("enter", Confirm(false), "Dialog"),
  });
  // 5. Traps of an earlier start-up are forgotten.
  app.set_global(focus_trap::FocusTrapManager{});
  // 6.
  popover::init(app);
  // 7.
  app.bind_keys({KeyBinding("escape", Cancel(), "Sheet")});
  // 8.
  combobox::init(app);
  // 9.
  app.bind_keys({
      KeyBinding("enter", Confirm(false), "ColorPicker"),
      KeyBinding("escape", Cancel(), "ColorPicker"),
  });
  // 10.
  select::init(app);
  // 11.
  app.bind_keys({
      KeyBinding("up", number_input::Increment(), "NumberInput"),
      KeyBinding("down", number_input::Decrement(), "NumberInput"),
  });
  // 12.
  time_field::init(app);
  // 13.
  input::state::init(app);
  // 14.
  tree::init(app);
  // 15.
  text::state::init(app);
  // 16.
  root::init(app);
}

// Select and combo box move, confirm (plainly or with the secondary chord)
// and cancel alike.
static std::vector<KeyBinding> list_picker_table(const char* context) {
  // The context is the only part that differs between callers. Both enter chords send the same
  // Confirm action, and its flag tells them apart: false for plain enter, true for
  // secondary-enter.
  return {
      KeyBinding("up", actions::SelectUp(), context),
      KeyBinding("down", actions::SelectDown(), context),
      KeyBinding("enter", Confirm(false), context),
      KeyBinding("secondary-enter", Confirm(true), context),
      KeyBinding("escape", Cancel(), context),
  };
}

}  // namespace fendrel_base

namespace fendrel_base::combobox {
// Runs as step 8 of the start-up. The table builder is static, so this definition has to stay in
// the same source file and below it.
void init(fendrel::App& app) { app.bind_keys(list_picker_table("Combobox")); }
}  // namespace fendrel_base::combobox

namespace fendrel_base::select {
// Step 10, with the same five bindings as the combo box under another context; a key added to the
// shared table reaches both controls.
void init(fendrel::App& app) { app.bind_keys(list_picker_table("Select")); }
}  // namespace fendrel_base::select

namespace fendrel_base::time_field {
void init(fendrel::App& app) {
  using namespace fendrel_base::actions;
  // Backspace and delete send the same action, so a handler cannot tell which key was pressed. Up
  // and down reuse the number input's actions, and in this context tab and shift-tab stand for
  // column moves.
  app.bind_keys({
      fendrel::KeyBinding("up", number_input::Increment(), "TimeField"),
      fendrel::KeyBinding("down", number_input::Decrement(), "TimeField"),
      fendrel::KeyBinding("left", SelectLeft(), "TimeField"),
      fendrel::KeyBinding("right", SelectRight(), "TimeField"),
      fendrel::KeyBinding("tab", SelectNextColumn(), "TimeField"),
      fendrel::KeyBinding("shift-tab", SelectPrevColumn(), "TimeField"),
      fendrel::KeyBinding("backspace", input::Delete(), "TimeField"),
      fendrel::KeyBinding("delete", input::Delete(), "TimeField"),
  });
}
}  // namespace fendrel_base::time_field

namespace fendrel_base::tree {
void init(fendrel::App& app) {
  using namespace fendrel_base::actions;
  // Up and down share their actions with the pickers, left and right with the time field, so only
  // the context separates them. Enter and escape have no binding here.
  app.bind_keys({
      fendrel::KeyBinding("up", SelectUp(), "Tree"),
      fendrel::KeyBinding("down", SelectDown(), "Tree"),
      fendrel::KeyBinding("left", SelectLeft(), "Tree"),
      fendrel::KeyBinding("right", SelectRight(), "Tree"),
  });
}
}  // namespace fendrel_base::tree
