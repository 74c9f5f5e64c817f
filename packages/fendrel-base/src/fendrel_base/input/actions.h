// The text input's commands ("input::" kinds): the keys of every input bind
// them, and the input view answers them. Declared apart from the input so
// that other tables can bind them too: the window root copies the window's
// text selection on "input::Copy", the time field deletes with
// "input::Delete" and the text view selects with "input::SelectAll".
#pragma once

#include <string_view>

#include "fendrel/action/action.h"

namespace fendrel {
class ActionRegistry;
class App;
}

namespace fendrel_base::input {

#define FENDREL_BASE_INPUT_ACTION(Kind)                                      \
  class Kind final : public fendrel::UnitAction<Kind> {                     \
   public:                                                                   \
    static constexpr std::string_view k_name = "input::" #Kind;             \
  };

// Deleting.
FENDREL_BASE_INPUT_ACTION(Backspace)
FENDREL_BASE_INPUT_ACTION(Delete)
FENDREL_BASE_INPUT_ACTION(DeleteToPreviousWordStart)
FENDREL_BASE_INPUT_ACTION(DeleteToNextWordEnd)
FENDREL_BASE_INPUT_ACTION(DeleteToBeginningOfLine)
FENDREL_BASE_INPUT_ACTION(DeleteToEndOfLine)
// Indenting (text areas and code editors).
FENDREL_BASE_INPUT_ACTION(IndentInline)
FENDREL_BASE_INPUT_ACTION(OutdentInline)
FENDREL_BASE_INPUT_ACTION(Indent)
FENDREL_BASE_INPUT_ACTION(Outdent)
// Moving.
FENDREL_BASE_INPUT_ACTION(MoveLeft)
FENDREL_BASE_INPUT_ACTION(MoveRight)
FENDREL_BASE_INPUT_ACTION(MoveUp)
FENDREL_BASE_INPUT_ACTION(MoveDown)
FENDREL_BASE_INPUT_ACTION(MoveHome)
FENDREL_BASE_INPUT_ACTION(MoveEnd)
FENDREL_BASE_INPUT_ACTION(MovePageUp)
FENDREL_BASE_INPUT_ACTION(MovePageDown)
FENDREL_BASE_INPUT_ACTION(MoveToStart)
FENDREL_BASE_INPUT_ACTION(MoveToEnd)
FENDREL_BASE_INPUT_ACTION(MoveToPreviousWord)
FENDREL_BASE_INPUT_ACTION(MoveToNextWord)
// Registered and named like the others, bound to no key and answered by no
// input: Home and End already move to the ends of the display line.
FENDREL_BASE_INPUT_ACTION(MoveToStartOfLine)
FENDREL_BASE_INPUT_ACTION(MoveToEndOfLine)
// Selecting (with the four "ui::Select…" kinds of the shared set).
FENDREL_BASE_INPUT_ACTION(SelectToStart)
FENDREL_BASE_INPUT_ACTION(SelectToEnd)
FENDREL_BASE_INPUT_ACTION(SelectToStartOfLine)
FENDREL_BASE_INPUT_ACTION(SelectToEndOfLine)
FENDREL_BASE_INPUT_ACTION(SelectToPreviousWordStart)
FENDREL_BASE_INPUT_ACTION(SelectToNextWordEnd)
FENDREL_BASE_INPUT_ACTION(AddCursorAbove)
FENDREL_BASE_INPUT_ACTION(AddCursorBelow)
FENDREL_BASE_INPUT_ACTION(SelectAll)
// The clipboard, the history and the commands.
FENDREL_BASE_INPUT_ACTION(Copy)
FENDREL_BASE_INPUT_ACTION(Cut)
FENDREL_BASE_INPUT_ACTION(Paste)
FENDREL_BASE_INPUT_ACTION(Undo)
FENDREL_BASE_INPUT_ACTION(Redo)
FENDREL_BASE_INPUT_ACTION(Escape)
FENDREL_BASE_INPUT_ACTION(Search)
FENDREL_BASE_INPUT_ACTION(Replace)
FENDREL_BASE_INPUT_ACTION(ShowCharacterPalette)
FENDREL_BASE_INPUT_ACTION(ActivateToken)
// The code editor's language features.
FENDREL_BASE_INPUT_ACTION(ToggleCodeActions)
FENDREL_BASE_INPUT_ACTION(GoToDefinition)
#undef FENDREL_BASE_INPUT_ACTION

// Breaks the line (text areas and code editors) and tells the input's
// subscribers. `secondary` is set for "secondary-enter", `shift` for
// "shift-enter". Only code makes one: a keymap entry that names it fails to
// load with "input::Enter cannot be built from JSON".
// Plain value.
class Enter final : public fendrel::DataAction<Enter> {
 public:
  static constexpr std::string_view k_name = "input::Enter";

  Enter() = default;
  Enter(bool secondary, bool shift) : secondary(secondary), shift(shift) {}

  bool secondary = false;
  bool shift = false;

  friend bool operator==(const Enter& a, const Enter& b) { return a.secondary == b.secondary && a.shift == b.shift; }
};

// Adds the 46 "input::" kinds to `registry`; the library's start-up does it
// once per application, with the other base kinds.
void register_input_actions(fendrel::ActionRegistry& registry);

namespace state {
// Binds the 49 default keys of every input, in the key context "Input", as
// one batch; once per application, in the library's start-up.
void init(fendrel::App& app);
}  // namespace state

}  // namespace fendrel_base::input
