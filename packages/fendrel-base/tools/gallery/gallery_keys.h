// Keystrokes turned into the input events the SDL shell would deliver for
// them. Kept apart from the script so that one shared conversion can take
// its place.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "fendrel/platform/input_event.h"
#include "fendrel/platform/keystroke.h"

namespace fendrel_base::gallery {

// The events of one keystroke ("tab", "ctrl-a", "shift-x"): the modifiers
// going down, the key press carrying the text it types (none for named keys
// and chords with control, alt, super or fn), its release, and the modifiers
// going up again.
std::vector<fendrel::PlatformInput> keystroke_inputs(const fendrel::Keystroke& keystroke);

// The keystroke that types the one character `character` (UTF-8) on a
// plain layout: a letter by its lower-case key, shifted for capitals; the
// space by "space"; any other character by itself.
fendrel::Keystroke keystroke_for_character(std::string_view character);

}  // namespace fendrel_base::gallery
