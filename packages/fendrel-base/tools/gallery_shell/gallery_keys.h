// The keystrokes that type a script's text, which the window then receives
// as the shell delivers them (fendrel's `keystroke_inputs`).
#pragma once

#include <string_view>

#include "fendrel/platform/keystroke.h"

namespace fendrel_base::gallery {

// The keystroke that types the one character `character` (UTF-8) on a
// plain layout: a letter by its lower-case key, shifted for capitals; the
// space by "space"; any other character by itself.
fendrel::Keystroke keystroke_for_character(std::string_view character);

}  // namespace fendrel_base::gallery
