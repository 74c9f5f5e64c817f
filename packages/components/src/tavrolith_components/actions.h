// The components package's actions: the two focus actions ("tvr::FocusNext",
// "tvr::FocusPrev") and the text-edit ones, registered by name with no
// binding and no listener. The package's controls take focus through focus
// handles of their own, not through these.
#pragma once

#include <string_view>

#include "fendrel/action/action.h"

namespace fendrel {
class ActionRegistry;
}  // namespace fendrel

namespace tavrolith_components {

class FocusNext final : public fendrel::UnitAction<FocusNext> {
 public:
  static constexpr std::string_view k_name = "tvr::FocusNext";
};

class FocusPrev final : public fendrel::UnitAction<FocusPrev> {
 public:
  static constexpr std::string_view k_name = "tvr::FocusPrev";
};

// Adds the 38 actions in declaration order: the focus actions, then the
// text-edit ones. The application calls it once, through
// `App::register_actions`.
void register_actions(fendrel::ActionRegistry& registry);

}  // namespace tavrolith_components
