// Typing keystrokes into a test window as a user types them on a real
// desktop: "ctrl-k ctrl-c", "tab space", "shift-tab", "a b c".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "fendrel/platform/keystroke.h"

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

// The text a key press types on the test platform's "us" layout: a printable
// key with neither control, alt, super nor fn held types its character
// (shifted when shift is held: "shift-a" types "A", "shift-1" types "!"),
// "space" types " ", a keystroke that says its character ("alt-e->é") types
// that whatever is held, and every other key types nothing.
std::optional<std::string> typed_text(const Keystroke& keystroke);

}  // namespace fendrel::testing
