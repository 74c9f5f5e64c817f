// The base library's start-up, `fendrel_base::init`: the action kinds, the
// three globals (the base theme, `GlobalState`, an empty
// `FocusTrapManager`), the desktop's reduced-motion setting, and the default
// key tables of dialogs, popovers, sheets, colour pickers, number inputs,
// combo boxes, selects, time fields, trees, rich-text views and the window
// root, in a fixed order. Also the key tables of the controls that own
// further contexts.
#pragma once

#include "fendrel/forward.h"

namespace fendrel_base {

// Called once at start-up, before any window opens. Called again, it keeps
// the theme and `GlobalState`, empties the focus traps, binds every table a
// second time and registers no action kind twice.
void init(fendrel::App& app);

}  // namespace fendrel_base

// Each binds its control's table as one batch. No element of this library
// sets these contexts yet: the tables are in the keymap for the controls to
// come.
namespace fendrel_base::combobox {
void init(fendrel::App& app);
}
namespace fendrel_base::select {
void init(fendrel::App& app);
}
namespace fendrel_base::time_field {
void init(fendrel::App& app);
}
namespace fendrel_base::tree {
void init(fendrel::App& app);
}
