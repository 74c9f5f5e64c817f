// What one key press delivers to a window's input callback, in the order the
// SDL shell reports it: the text a key types, and the modifier changes, key
// down and key up of a keystroke. The test platform and headless scripts
// type through it, so what they deliver is what a desktop delivers.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fendrel/platform/input_event.h"
#include "fendrel/platform/keystroke.h"

namespace fendrel {

// The text a key press types on the test platform's "us" layout: a printable
// key with neither control, alt, super nor fn held types its character
// (shifted when shift is held: "shift-a" types "A", "shift-1" types "!"),
// "space" types " ", a keystroke that says its character ("alt-e->é") types
// that whatever is held, and every other key types nothing.
std::optional<std::string> typed_text(const Keystroke& keystroke);


// The inputs of pressing `keystroke` while `held` are down: a modifier change
// for each modifier pressed, the key down (with the text it types), the key
// up, and a modifier change for each modifier released, in reverse order.
// Modifiers already held stay held. A keystroke that names only modifiers
// ("shift", "ctrl-alt") presses and releases them without a key.
std::vector<PlatformInput> keystroke_inputs(const Keystroke& keystroke, Modifiers held, Capslock capslock);

}  // namespace fendrel
