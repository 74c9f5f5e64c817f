// The keyboard vocabulary of the SDL shell: which name a key carries in
// keystrokes ("enter", "pageup", "a") and which modifier flags SDL's
// modifier state sets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "fendrel/platform/input_event.h"
#include "fendrel/platform/keystroke.h"

namespace fendrel::sdl {

// The name a key carries in keystrokes, from its SDL keycode: the lower-case
// names that key bindings write for named keys ("enter", "escape", "tab",
// "backspace", "delete", "insert", "up", "pageup", "home", "f1" … "f24",
// "space"), keypad keys as the key they stand for ("enter", "7", "+"), and
// for a printable key the character it types unshifted in the current layout
// ("a", "1", "-", "é"). None for keys that name nothing bindings can write
// (media keys, modifier keys: those change the modifiers instead).
std::optional<std::string> key_name(std::int32_t keycode);
// The name of a key pressed with SDL's modifier state `keymod`: with Num Lock
// off the keypad's digits and point name the keys they move by ("home" for
// 7, "up" for 8, "begin" for 5, "insert" for 0, "delete" for the point), as
// on an X desktop; otherwise `key_name`.
std::optional<std::string> key_name(std::int32_t keycode, std::uint16_t keymod);

// Whether the key is on the numeric keypad.
bool is_keypad_key(std::int32_t keycode);

// Whether the key is one of the modifier keys (Shift, Control, Alt, Super,
// AltGr, Caps Lock), whose presses report a modifier change, not a key.
bool is_modifier_key(std::int32_t keycode);

// The modifier flags of SDL's modifier state: either Control key sets
// `control`, Alt sets `alt`, Shift sets `shift`, Super sets `platform`. SDL
// knows no Fn key, so `function` is never set.
Modifiers modifiers_from_sdl(std::uint16_t keymod);

// Caps lock from SDL's modifier state.
Capslock capslock_from_sdl(std::uint16_t keymod);

}  // namespace fendrel::sdl
