// Keystrokes as the shell's input events.
#include "gallery_keys.h"

#include <string>

namespace fendrel_base::gallery {

using namespace fendrel;

namespace {

// What a key types without modifiers other than shift.
std::optional<std::string> typed_text(const Keystroke& keystroke) {
  const Modifiers& held = keystroke.modifiers;
  if (held.control || held.alt || held.platform || held.function)
    return std::nullopt;
  if (keystroke.key_char)
    return keystroke.key_char;
  if (keystroke.key == "space")
    return std::string(" ");
  // A named key ("tab", "enter", "left") types nothing here; a single
  // character types itself, upper case when shifted.
  if (keystroke.key.size() != 1)
    return std::nullopt;
  std::string text = keystroke.key;
  if (held.shift && text[0] >= 'a' && text[0] <= 'z')
    text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

}  // namespace

std::vector<PlatformInput> keystroke_inputs(const Keystroke& keystroke) {
  std::vector<PlatformInput> inputs;
  const bool modified = keystroke.modifiers.modified();
  if (modified)
    inputs.emplace_back(ModifiersChangedEvent{keystroke.modifiers, Capslock{}});
  Keystroke pressed{keystroke.modifiers, keystroke.key, typed_text(keystroke)};
  Keystroke released{keystroke.modifiers, keystroke.key, std::nullopt};
  inputs.emplace_back(KeyDownEvent{std::move(pressed), false, false});
  inputs.emplace_back(KeyUpEvent{std::move(released)});
  if (modified)
    inputs.emplace_back(ModifiersChangedEvent{Modifiers{}, Capslock{}});
  return inputs;
}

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
