// The commands that the base controls and the component library share:
// cancelling, confirming and moving a selection ("ui::" kinds), bound by the
// key tables in the contexts of dialogs, popovers, selects and trees.
#pragma once

#include <string_view>

#include "fendrel/action/action.h"

namespace fendrel {
class ActionRegistry;
}

namespace fendrel_base {

// Adds the fourteen base kinds ("ui::" and "number_input::") to `registry`.
// Called once per application through `App::register_actions`.
void register_actions(fendrel::ActionRegistry& registry);

namespace actions {

#define FENDREL_BASE_UNIT_ACTION(Kind, text)                        \
  class Kind final : public fendrel::UnitAction<Kind> {            \
   public:                                                          \
    static constexpr std::string_view k_name = text;               \
  };
FENDREL_BASE_UNIT_ACTION(Cancel, "ui::Cancel")
FENDREL_BASE_UNIT_ACTION(SelectUp, "ui::SelectUp")
FENDREL_BASE_UNIT_ACTION(SelectDown, "ui::SelectDown")
FENDREL_BASE_UNIT_ACTION(SelectLeft, "ui::SelectLeft")
FENDREL_BASE_UNIT_ACTION(SelectRight, "ui::SelectRight")
FENDREL_BASE_UNIT_ACTION(SelectFirst, "ui::SelectFirst")
FENDREL_BASE_UNIT_ACTION(SelectLast, "ui::SelectLast")
FENDREL_BASE_UNIT_ACTION(SelectPageUp, "ui::SelectPageUp")
FENDREL_BASE_UNIT_ACTION(SelectPageDown, "ui::SelectPageDown")
FENDREL_BASE_UNIT_ACTION(SelectNextColumn, "ui::SelectNextColumn")
FENDREL_BASE_UNIT_ACTION(SelectPrevColumn, "ui::SelectPrevColumn")
#undef FENDREL_BASE_UNIT_ACTION

// Confirms; `with_secondary` is set when the secondary chord ("secondary-enter")
// asked for it. Only code makes one: a keymap entry that names it fails to
// load with "ui::Confirm cannot be built from JSON".
class Confirm final : public fendrel::DataAction<Confirm> {
 public:
  static constexpr std::string_view k_name = "ui::Confirm";

  Confirm() = default;
  explicit Confirm(bool with_secondary) : with_secondary(with_secondary) {}

  bool with_secondary = false;

  friend bool operator==(const Confirm& a, const Confirm& b) { return a.with_secondary == b.with_secondary; }
};

}  // namespace actions
}  // namespace fendrel_base
