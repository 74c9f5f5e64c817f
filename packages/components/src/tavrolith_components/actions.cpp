// Registering the package's actions.
#include "tavrolith_components/actions.h"

#include "fendrel/action/action_registry.h"
#include "tavrolith_components/text_edit/text_edit.h"

namespace tavrolith_components {

// Registers the two focus actions by hand, then expands actions.def, where each
// TAVROLITH_TEXT_EDIT_ACTION entry becomes one `add` call for a type in text_edit.
void register_actions(fendrel::ActionRegistry& registry) {
  registry.add<FocusNext>();
  registry.add<FocusPrev>();
#define TAVROLITH_TEXT_EDIT_ACTION(Type) registry.add<text_edit::Type>();
#include "tavrolith_components/text_edit/actions.def"
#undef TAVROLITH_TEXT_EDIT_ACTION
}

}  // namespace tavrolith_components
