// Typing keystrokes into a test window as a user types them on a real
// desktop: "ctrl-k ctrl-c", "tab space", "shift-tab", "a b c".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "fendrel/platform/keystroke_inputs.h"

namespace fendrel::testing {

class TestWindow;

// Delivers each keystroke of `keystrokes` (separated by spaces, each in the
// form `Keystroke::parse` reads) to the window's input callback as the SDL
// shell delivers a key press: a modifier change for each modifier pressed,
// the key down (with the text it types, which the window then hands to the
// focused input handler), the key up, and a modifier change for each
// modifier released, in reverse order. Modifiers the window already holds
// stay held. A keystroke that names only modifiers ("shift", "ctrl-alt")
// presses and releases them without a key, which the window reports as a
// modifier keystroke. Work the keystrokes queue (spawned tasks, timers) runs
// only when the test runs the dispatcher. A keystroke that does not parse is
// fatal and names it.
void simulate_keystrokes(TestWindow& window, std::string_view keystrokes);

}  // namespace fendrel::testing
