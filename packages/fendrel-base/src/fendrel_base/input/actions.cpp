/*
 * Makes the input's commands known to the application in two independent steps. One step adds
 * every "input::" kind to an action registry by type; the other builds action values and binds
 * them to keystrokes in the "Input" key context. A key press thus yields one of these values,
 * which the input's command methods carry out. The two lists differ on purpose: some registered
 * kinds have no default key, and four bound selection actions come from the shared actions
 * namespace and are not registered here.
 */
#include "fendrel_base/input/actions.h"

#include "fendrel/action/action_registry.h"
#include "fendrel/app/app.h"
#include "fendrel/keymap/binding.h"
#include "fendrel_base/actions/actions.h"

namespace fendrel_base::input {

// Each kind declared in actions.h needs its own line here, since declaring a type does not add it
// to the registry. A new kind therefore means an edit in both places.
void register_input_actions(fendrel::ActionRegistry& registry) {
  registry.add<Backspace>();
  registry.add<Delete>();
  registry.add<DeleteToPreviousWordStart>();
  registry.add<DeleteToNextWordEnd>();
  // This and the next kind get no default key in `init`. In `InputMode` they delete to the start
  // or end of the whole text, in the other modes within the line.
  registry.add<DeleteToBeginningOfLine>();
  registry.add<DeleteToEndOfLine>();
  // The one kind here that carries data; the others are unit actions without fields.
  registry.add<Enter>();
  registry.add<IndentInline>();
  registry.add<OutdentInline>();
  registry.add<Indent>();
  registry.add<Outdent>();
  registry.add<MoveLeft>();
  registry.add<MoveRight>();
  registry.add<MoveUp>();
  registry.add<MoveDown>();
  registry.add<MoveHome>();
  registry.add<MoveEnd>();
  registry.add<MovePageUp>();
  registry.add<MovePageDown>();
  registry.add<MoveToStart>();
  registry.add<MoveToEnd>();
  registry.add<MoveToPreviousWord>();
  registry.add<MoveToNextWord>();
  registry.add<MoveToStartOfLine>();
  registry.add<MoveToEndOfLine>();
  registry.add<SelectToStart>();
  registry.add<SelectToEnd>();
  registry.add<SelectToStartOfLine>();
  registry.add<SelectToEndOfLine>();
  registry.add<SelectToPreviousWordStart>();
  registry.add<SelectToNextWordEnd>();
  registry.add<AddCursorAbove>();
  registry.add<AddCursorBelow>();
  registry.add<SelectAll>();
  registry.add<Copy>();
  registry.add<Cut>();
  registry.add<Paste>();
  registry.add<Undo>();
  registry.add<Redo>();
  registry.add<Escape>();
  registry.add<Search>();
  registry.add<Replace>();
  registry.add<ShowCharacterPalette>();
  registry.add<ToggleCodeActions>();
  registry.add<GoToDefinition>();
  registry.add<ActivateToken>();
}

namespace state {

// The using-directive does not make names ambiguous: a name declared in `input` hides an equal one
// from `actions`, so `Copy()` here is the "input::" kind. The four shared selections are qualified
// to show their origin.
void init(fendrel::App& app) {
  using fendrel::KeyBinding;
  using namespace fendrel_base::actions;
  // The arguments of `Enter` are (secondary, shift), so "shift-enter" passes (false, true). Where
  // Enter submits, `enter` tests only `shift`: "enter" and "secondary-enter" are handed on, while
  // "shift-enter" still breaks the line.
  app.bind_keys({
      KeyBinding("backspace", Backspace(), "Input"),
      KeyBinding("shift-backspace", Backspace(), "Input"),
      KeyBinding("delete", Delete(), "Input"),
      KeyBinding("shift-delete", Delete(), "Input"),
      KeyBinding("ctrl-backspace", DeleteToPreviousWordStart(), "Input"),
      KeyBinding("ctrl-delete", DeleteToNextWordEnd(), "Input"),
      KeyBinding("enter", Enter(false, false), "Input"),
      KeyBinding("shift-enter", Enter(false, true), "Input"),
      KeyBinding("secondary-enter", Enter(true, false), "Input"),
      KeyBinding("escape", Escape(), "Input"),
      KeyBinding("up", MoveUp(), "Input"),
      KeyBinding("down", MoveDown(), "Input"),
      KeyBinding("left", MoveLeft(), "Input"),
      KeyBinding("right", MoveRight(), "Input"),
      KeyBinding("pageup", MovePageUp(), "Input"),
      KeyBinding("pagedown", MovePageDown(), "Input"),
      KeyBinding("tab", IndentInline(), "Input"),
      KeyBinding("shift-tab", OutdentInline(), "Input"),
      KeyBinding("ctrl-]", Indent(), "Input"),
      KeyBinding("ctrl-[", Outdent(), "Input"),
      KeyBinding("shift-left", actions::SelectLeft(), "Input"),
      KeyBinding("shift-right", actions::SelectRight(), "Input"),
      KeyBinding("shift-up", actions::SelectUp(), "Input"),
      KeyBinding("shift-down", actions::SelectDown(), "Input"),
      KeyBinding("shift-alt-up", AddCursorAbove(), "Input"),
      KeyBinding("shift-alt-down", AddCursorBelow(), "Input"),
      KeyBinding("home", MoveHome(), "Input"),
      KeyBinding("end", MoveEnd(), "Input"),
      KeyBinding("ctrl-home", MoveToStart(), "Input"),
      KeyBinding("ctrl-end", MoveToEnd(), "Input"),
      KeyBinding("ctrl-shift-home", SelectToStart(), "Input"),
      KeyBinding("ctrl-shift-end", SelectToEnd(), "Input"),
      KeyBinding("shift-home", SelectToStartOfLine(), "Input"),
      KeyBinding("shift-end", SelectToEndOfLine(), "Input"),
      KeyBinding("alt-shift-left", SelectToPreviousWordStart(), "Input"),
      KeyBinding("ctrl-shift-left", SelectToPreviousWordStart(), "Input"),
      KeyBinding("alt-shift-right", SelectToNextWordEnd(), "Input"),
      KeyBinding("ctrl-shift-right", SelectToNextWordEnd(), "Input"),
      KeyBinding("ctrl-a", SelectAll(), "Input"),
      KeyBinding("ctrl-c", Copy(), "Input"),
      KeyBinding("ctrl-x", Cut(), "Input"),
      KeyBinding("ctrl-v", Paste(), "Input"),
      KeyBinding("ctrl-left", MoveToPreviousWord(), "Input"),
      KeyBinding("ctrl-right", MoveToNextWord(), "Input"),
      KeyBinding("ctrl-z", Undo(), "Input"),
      KeyBinding("ctrl-y", Redo(), "Input"),
      KeyBinding("ctrl-.", ToggleCodeActions(), "Input"),
      KeyBinding("ctrl-f", Search(), "Input"),
      KeyBinding("ctrl-h", Replace(), "Input"),
  });
}

}  // namespace state

}  // namespace fendrel_base::input
