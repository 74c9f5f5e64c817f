// The display form of a key binding's text, for hints that name a shortcut
// in running text ("Ctrl+S sets a draft aside"). Defined with the
// palettes' key texts (palette.cpp), which share its display form.
#pragma once

#include <string>
#include <string_view>

namespace desktop::palette {

// "secondary-s" gives "Ctrl+S"; the spaces of a display form become "+". A
// text that reads as no keystroke comes back unchanged.
std::string key_hint(std::string_view binding);

}  // namespace desktop::palette
