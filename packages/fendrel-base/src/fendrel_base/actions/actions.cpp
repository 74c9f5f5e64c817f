/*
 * Registers the shared cancel, confirm and selection kinds and the two number-input steps with the
 * registry it is handed. Declaring a new kind in a header is not enough: it also needs a line
 * here.
 */
#include "fendrel_base/actions/actions.h"

#include "fendrel/action/action_registry.h"
#include "fendrel_base/number_input/actions.h"

namespace fendrel_base {

void register_actions(fendrel::ActionRegistry& registry) {
  using namespace actions;
  registry.add<Cancel>();
  registry.add<Confirm>();
  registry.add<SelectUp>();
  registry.add<SelectDown>();
  registry.add<SelectLeft>();
  registry.add<SelectRight>();
  registry.add<SelectFirst>();
  registry.add<SelectLast>();
  registry.add<SelectPageUp>();
  registry.add<SelectPageDown>();
  registry.add<SelectNextColumn>();
  registry.add<SelectPrevColumn>();
  registry.add<number_input::Increment>();
  registry.add<number_input::Decrement>();
}

}  // namespace fendrel_base
