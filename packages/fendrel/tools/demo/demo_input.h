// The input demo of `fendrel-demo`: a focusable row of buttons inside a key
// context with bindings (Tab and Shift-Tab move the focus, Enter and Space
// press the focused button, the two-stroke "ctrl-k ctrl-c" counts chords),
// and a text target that keeps and shows what it receives.
#pragma once

#include <string>
#include <vector>

#include "demo_views.h"
#include "fendrel/window/focus.h"

namespace fendrel::demo {

// What the demo has received so far. Plain value (the handles are counted).
struct InputDemoState {
  std::vector<FocusHandle> buttons;
  FocusHandle text_target;
  // Presses of each button.
  std::vector<int> presses;
  // Times the two-stroke binding fired.
  int chords = 0;
  // Everything typed into the text target, in order.
  std::string received;
};

// The demo's entry for `--view input`.
const DemoView& input_demo_view();
// The state of an input demo's root view, or null for another view.
const InputDemoState* input_demo_state(App& app, const AnyView& view);

}  // namespace fendrel::demo
