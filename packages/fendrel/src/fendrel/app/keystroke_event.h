// What keystroke interceptors and observers receive.
#pragma once

#include <optional>
#include <vector>

#include "fendrel/action/action.h"
#include "fendrel/keymap/key_context.h"
#include "fendrel/platform/keystroke.h"

namespace fendrel {

// A keystroke, the action it dispatched (if any) and the key contexts of the
// focused path it was typed in, root first. Plain value (the action is a
// copy).
struct KeystrokeEvent {
  Keystroke keystroke;
  BoxedAction action;
  std::vector<KeyContext> context_stack;
};

}  // namespace fendrel
