// The keystroke that types a character of a script's text.
#include "gallery_keys.h"

#include <string>

namespace fendrel_base::gallery {

using namespace fendrel;

// Keeps the character as typed in `key_char` and picks the key by case: "A" becomes key "a" with
// shift, a space the key "space", and anything else, non-ASCII capitals included, stands for
// itself.
Keystroke keystroke_for_character(std::string_view character) {
  Keystroke keystroke;
  keystroke.key_char = std::string(character);
  if (character == " ") {
    keystroke.key = "space";
    return keystroke;
  }
  if (character.size() == 1 && character[0] >= 'A' && character[0] <= 'Z') {
    keystroke.modifiers.shift = true;
    keystroke.key = std::string(1, static_cast<char>(character[0] - 'A' + 'a'));
    return keystroke;
  }
  keystroke.key = std::string(character);
  return keystroke;
}

}  // namespace fendrel_base::gallery
