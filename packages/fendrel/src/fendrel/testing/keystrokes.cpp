// Keystrokes typed into test windows as the SDL shell reports them.
#include "fendrel/testing/keystrokes.h"

#include <array>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/text.h"
#include "fendrel/platform/input_event.h"
#include "fendrel/testing/test_window.h"
#include "fendrel/util/fatal.h"

namespace fendrel::testing {

namespace {

// The modifier flags in the order a keystroke presses them.
constexpr std::array<bool Modifiers::*, 5> k_modifier_order = {&Modifiers::control, &Modifiers::alt, &Modifiers::shift,
                                                               &Modifiers::platform, &Modifiers::function};

// What `Keystroke::parse` makes the key of a keystroke that names modifiers
// only, and the flag each stands for.
struct ModifierKey {
  std::string_view name;
  bool Modifiers::* flag;
};
constexpr std::array<ModifierKey, 5> k_modifier_keys = {{{"shift", &Modifiers::shift},
                                                         {"control", &Modifiers::control},
                                                         {"alt", &Modifiers::alt},
                                                         {"platform", &Modifiers::platform},
                                                         {"function", &Modifiers::function}}};

// A US keyboard's characters under shift for the keys that are not letters.
constexpr std::string_view k_unshifted = "`1234567890-=[]\\;',./";
constexpr std::string_view k_shifted = "~!@#$%^&*()_+{}|:\"<>?";

// Whether `key` is one character a key prints, not a key's name ("enter").
bool is_printable_character(std::string_view key) {
  std::optional<base::unicode::CodePoint> first = base::unicode::decode(key, 0);
  if (!first || first->length != key.size())
    return false;
  // C0 and C1 controls, space (which keys name "space") and DEL type nothing.
  return first->value > 0x20 && first->value != 0x7f && !(first->value >= 0x80 && first->value < 0xa0);
}

std::string shifted(std::string key) {
  if (key.size() != 1)
    return key;
  char c = key[0];
  if (c >= 'a' && c <= 'z')
    return std::string(1, static_cast<char>(c - 'a' + 'A'));
  if (std::size_t at = k_unshifted.find(c); at != std::string_view::npos)
    return std::string(1, k_shifted[at]);
  return key;
}

// Sends a modifier change to `held` unless it is held already.
void change_modifiers(TestWindow& window, Modifiers& held, const Modifiers& wanted) {
  if (held == wanted)
    return;
  held = wanted;
  window.simulate_input(PlatformInput(ModifiersChangedEvent{held, window.capslock()}));
}

void press(TestWindow& window, const Keystroke& keystroke) {
  Modifiers held = window.modifiers();
  const Modifiers before = held;
  // The modifier keys go down one at a time, as fingers press them.
  std::vector<bool Modifiers::*> pressed;
  for (bool Modifiers::* flag : k_modifier_order) {
    if (keystroke.modifiers.*flag && !(held.*flag)) {
      Modifiers next = held;
      next.*flag = true;
      change_modifiers(window, held, next);
      pressed.push_back(flag);
    }
  }
  const ModifierKey* modifier_key = nullptr;
  for (const ModifierKey& candidate : k_modifier_keys) {
    if (keystroke.key == candidate.name)
      modifier_key = &candidate;
  }
  if (modifier_key != nullptr) {
    // A modifier key reports only the change it makes, never a key.
    Modifiers next = held;
    next.*(modifier_key->flag) = true;
    change_modifiers(window, held, next);
    Modifiers released = held;
    released.*(modifier_key->flag) = before.*(modifier_key->flag) || keystroke.modifiers.*(modifier_key->flag);
    change_modifiers(window, held, released);
  } else {
    Keystroke down = keystroke;
    down.key_char = typed_text(keystroke);
    KeyDownEvent key_down;
    key_down.keystroke = std::move(down);
    window.simulate_input(PlatformInput(std::move(key_down)));
    Keystroke up = keystroke;
    up.key_char.reset();
    window.simulate_input(PlatformInput(KeyUpEvent{std::move(up)}));
  }
  for (auto flag = pressed.rbegin(); flag != pressed.rend(); ++flag) {
    Modifiers next = held;
    next.*(*flag) = false;
    change_modifiers(window, held, next);
  }
}

}  // namespace

std::optional<std::string> typed_text(const Keystroke& keystroke) {
  // A character the keystroke says it types came from the layout (AltGr
  // combinations type with modifiers held), so it is typed as it is.
  if (keystroke.key_char)
    return keystroke.key_char;
  const Modifiers& m = keystroke.modifiers;
  if (m.control || m.alt || m.platform || m.function)
    return std::nullopt;
  if (keystroke.key == "space")
    return std::string(" ");
  if (!is_printable_character(keystroke.key))
    return std::nullopt;
  return m.shift ? shifted(keystroke.key) : keystroke.key;
}

void simulate_keystrokes(TestWindow& window, std::string_view keystrokes) {
  std::size_t start = 0;
  while (start < keystrokes.size()) {
    std::size_t end = keystrokes.find(' ', start);
    if (end == std::string_view::npos)
      end = keystrokes.size();
    std::string_view text = keystrokes.substr(start, end - start);
    start = end + 1;
    if (text.empty())
      continue;
    std::expected<Keystroke, InvalidKeystrokeError> keystroke = Keystroke::parse(text);
    if (!keystroke)
      fatal(fmt::format("cannot simulate the keystroke \"{}\" of \"{}\": it does not parse", text, keystrokes));
    press(window, *keystroke);
  }
}

}  // namespace fendrel::testing
