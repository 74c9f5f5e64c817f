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
  // The modifier keys go down one at a time, as fingers press them, and come
  // up in the reverse order.
  constexpr bool Modifiers::* k_order[] = {&Modifiers::control, &Modifiers::alt, &Modifiers::shift,
                                           &Modifiers::platform, &Modifiers::function};
  std::vector<PlatformInput> inputs;
  std::vector<bool Modifiers::*> pressed;
  Modifiers held;
  for (bool Modifiers::* flag : k_order) {
    if (!(keystroke.modifiers.*flag))
      continue;
    held.*flag = true;
    pressed.push_back(flag);
    inputs.emplace_back(ModifiersChangedEvent{held, Capslock{}});
  }
  Keystroke down{keystroke.modifiers, keystroke.key, typed_text(keystroke)};
  Keystroke up{keystroke.modifiers, keystroke.key, std::nullopt};
  inputs.emplace_back(KeyDownEvent{std::move(down), false, false});
  inputs.emplace_back(KeyUpEvent{std::move(up)});
  for (auto flag = pressed.rbegin(); flag != pressed.rend(); ++flag) {
    held.*(*flag) = false;
    inputs.emplace_back(ModifiersChangedEvent{held, Capslock{}});
  }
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
