// The SDL keycode → key name table and the modifier flags.
#include "fendrel/sdl/keyboard.h"

#include <array>
#include <string_view>

#include <SDL2/SDL_keyboard.h>
#include <SDL2/SDL_keycode.h>

namespace fendrel::sdl {

namespace {

// Gives SDL keycodes and modifier bits the names and flags that keystrokes carry. The key_name
// that takes a modifier state tries the keypad navigation table first when Num Lock is off, then
// falls back to the plain key_name, which scans the named keys and at last encodes the keycode
// itself as a character. Both tables hold pairs of this type and are scanned from the front, so
// the first match wins. The functions share nothing but constant tables and need no order of
// calls.
struct NamedKey {
  SDL_Keycode keycode;
  std::string_view name;
};

// Keys whose keycode is not the character they type, or that type nothing.
constexpr std::array k_named_keys = {
    NamedKey{SDLK_RETURN, "enter"},
    NamedKey{SDLK_RETURN2, "enter"},
    NamedKey{SDLK_KP_ENTER, "enter"},
    NamedKey{SDLK_ESCAPE, "escape"},
    NamedKey{SDLK_BACKSPACE, "backspace"},
    NamedKey{SDLK_KP_BACKSPACE, "backspace"},
    NamedKey{SDLK_TAB, "tab"},
    NamedKey{SDLK_KP_TAB, "tab"},
    NamedKey{SDLK_SPACE, "space"},
    NamedKey{SDLK_KP_SPACE, "space"},
    NamedKey{SDLK_DELETE, "delete"},
    NamedKey{SDLK_INSERT, "insert"},
    NamedKey{SDLK_HOME, "home"},
    NamedKey{SDLK_END, "end"},
    NamedKey{SDLK_PAGEUP, "pageup"},
    NamedKey{SDLK_PAGEDOWN, "pagedown"},
    NamedKey{SDLK_UP, "up"},
    NamedKey{SDLK_DOWN, "down"},
    NamedKey{SDLK_LEFT, "left"},
    NamedKey{SDLK_RIGHT, "right"},
    NamedKey{SDLK_F1, "f1"},
    NamedKey{SDLK_F2, "f2"},
    NamedKey{SDLK_F3, "f3"},
    NamedKey{SDLK_F4, "f4"},
    NamedKey{SDLK_F5, "f5"},
    NamedKey{SDLK_F6, "f6"},
    NamedKey{SDLK_F7, "f7"},
    NamedKey{SDLK_F8, "f8"},
    NamedKey{SDLK_F9, "f9"},
    NamedKey{SDLK_F10, "f10"},
    NamedKey{SDLK_F11, "f11"},
    NamedKey{SDLK_F12, "f12"},
    NamedKey{SDLK_F13, "f13"},
    NamedKey{SDLK_F14, "f14"},
    NamedKey{SDLK_F15, "f15"},
    NamedKey{SDLK_F16, "f16"},
    NamedKey{SDLK_F17, "f17"},
    NamedKey{SDLK_F18, "f18"},
    NamedKey{SDLK_F19, "f19"},
    NamedKey{SDLK_F20, "f20"},
    NamedKey{SDLK_F21, "f21"},
    NamedKey{SDLK_F22, "f22"},
    NamedKey{SDLK_F23, "f23"},
    NamedKey{SDLK_F24, "f24"},
    NamedKey{SDLK_APPLICATION, "menu"},
    NamedKey{SDLK_MENU, "menu"},
    NamedKey{SDLK_PRINTSCREEN, "printscreen"},
    NamedKey{SDLK_PAUSE, "pause"},
    NamedKey{SDLK_SCROLLLOCK, "scrolllock"},
    NamedKey{SDLK_NUMLOCKCLEAR, "numlock"},
    NamedKey{SDLK_KP_0, "0"},
    NamedKey{SDLK_KP_1, "1"},
    NamedKey{SDLK_KP_2, "2"},
    NamedKey{SDLK_KP_3, "3"},
    NamedKey{SDLK_KP_4, "4"},
    NamedKey{SDLK_KP_5, "5"},
    NamedKey{SDLK_KP_6, "6"},
    NamedKey{SDLK_KP_7, "7"},
    NamedKey{SDLK_KP_8, "8"},
    NamedKey{SDLK_KP_9, "9"},
    NamedKey{SDLK_KP_00, "00"},
    NamedKey{SDLK_KP_PERIOD, "."},
    NamedKey{SDLK_KP_COMMA, ","},
    NamedKey{SDLK_KP_DIVIDE, "/"},
    NamedKey{SDLK_KP_MULTIPLY, "*"},
    NamedKey{SDLK_KP_MINUS, "-"},
    NamedKey{SDLK_KP_PLUS, "+"},
    NamedKey{SDLK_KP_EQUALS, "="},
    NamedKey{SDLK_KP_EQUALSAS400, "="},
};

// With Num Lock off the keypad's digits and point are the keys printed
// under them, as X names them (KP_Home, KP_Up …, KP_Begin for the 5).
constexpr std::array k_keypad_navigation = {
    NamedKey{SDLK_KP_7, "home"},
    NamedKey{SDLK_KP_8, "up"},
    NamedKey{SDLK_KP_9, "pageup"},
    NamedKey{SDLK_KP_4, "left"},
    NamedKey{SDLK_KP_5, "begin"},
    NamedKey{SDLK_KP_6, "right"},
    NamedKey{SDLK_KP_1, "end"},
    NamedKey{SDLK_KP_2, "down"},
    NamedKey{SDLK_KP_3, "pagedown"},
    NamedKey{SDLK_KP_0, "insert"},
    NamedKey{SDLK_KP_PERIOD, "delete"},
};

// Caps Lock belongs here although no Modifiers flag stands for it; capslock_from_sdl reports its
// state. Num Lock and Scroll Lock are absent because they have names above and go out as ordinary
// keys.
constexpr std::array<SDL_Keycode, 10> k_modifier_keys = {
    SDLK_LCTRL, SDLK_RCTRL, SDLK_LSHIFT, SDLK_RSHIFT, SDLK_LALT,
    SDLK_RALT,  SDLK_LGUI,  SDLK_RGUI,   SDLK_MODE,   SDLK_CAPSLOCK,
};

// The UTF-8 form of a code point; empty for values that are not scalar values.
std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    // The lead byte holds the bits above the low six: "é", 0xE9, becomes 0xC3 0xA9.
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // Surrogates are halves of a UTF-16 pair, not characters, and have no valid UTF-8 form.
    if (c >= 0xD800 && c <= 0xDFFF)
      return {};
    // Four, six and six bits: "€", 0x20AC, becomes 0xE2 0x82 0xAC.
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x110000) {
    // Three bits, then three times six: 0x1F600 becomes 0xF0 0x9F 0x98 0x80.
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  // Values from 0x110000 up match no branch and leave the string empty.
  return out;
}

}  // namespace

std::optional<std::string> key_name(std::int32_t keycode) {
  // The table has to be searched before the range check below, which would refuse Enter, Tab and
  // Escape (under 0x20), Delete (0x7F) and the function keys (scancode mask). Space would pass it,
  // but come out as " " instead of "space".
  for (const auto& key : k_named_keys) {
    if (key.keycode == keycode)
      return std::string(key.name);
  }
  // Keys without a character of their own carry the scancode mask; what is
  // left is a printable key whose keycode is the character it types unshifted.
  if ((keycode & SDLK_SCANCODE_MASK) != 0 || keycode < 0x20 || keycode == 0x7F)
    return std::nullopt;
  // Folds ASCII capitals alone, 0x41 to 0x61 for "A"; other letters keep the keycode SDL gave.
  if (keycode >= 'A' && keycode <= 'Z')
    keycode += 'a' - 'A';
  auto name = utf8(static_cast<char32_t>(keycode));
  // Empty here means a surrogate or a value past Unicode's end; negative keycodes were refused
  // above, so the cast cannot wrap.
  if (name.empty())
    return std::nullopt;
  return name;
}

std::optional<std::string> key_name(std::int32_t keycode, std::uint16_t keymod) {
  // With Num Lock off the keypad 7 is "home"; with it on, the fallback names it "7". The 7 of the
  // main row has another keycode, so it stays "7" either way.
  if ((keymod & KMOD_NUM) == 0) {
    for (const auto& key : k_keypad_navigation) {
      if (key.keycode == keycode)
        return std::string(key.name);
    }
  }
  // Keypad keys outside the navigation table, such as Enter and plus, keep one name whatever Num
  // Lock says.
  return key_name(keycode);
}

bool is_keypad_key(std::int32_t keycode) {
  // The keypad's keycodes are its scancodes with the scancode mask.
  if ((keycode & SDLK_SCANCODE_MASK) == 0)
    return false;
  // Without the mask the value is a plain scancode, which can be compared against ranges.
  const auto scancode = static_cast<SDL_Scancode>(keycode & ~SDLK_SCANCODE_MASK);
  // Relies on SDL's scancode order: the first range covers operators, Enter, digits and point, the
  // last one the rarer keypad keys, and the three single codes lie outside both. Num Lock plays no
  // part, so a keypad "home" can still be told from the Home key.
  return (scancode >= SDL_SCANCODE_KP_DIVIDE && scancode <= SDL_SCANCODE_KP_PERIOD) ||
         scancode == SDL_SCANCODE_KP_EQUALS || scancode == SDL_SCANCODE_KP_COMMA ||
         scancode == SDL_SCANCODE_KP_EQUALSAS400 ||
         (scancode >= SDL_SCANCODE_KP_00 && scancode <= SDL_SCANCODE_KP_HEXADECIMAL);
}

bool is_modifier_key(std::int32_t keycode) {
  for (auto modifier : k_modifier_keys) {
    if (modifier == keycode)
      return true;
  }
  return false;
}

Modifiers modifiers_from_sdl(std::uint16_t keymod) {
  Modifiers modifiers;
  // Each of these masks joins a left and a right bit, so the test is for non-zero; comparing with
  // the whole mask would demand both keys at once.
  modifiers.control = (keymod & KMOD_CTRL) != 0;
  modifiers.alt = (keymod & KMOD_ALT) != 0;
  modifiers.shift = (keymod & KMOD_SHIFT) != 0;
  modifiers.platform = (keymod & KMOD_GUI) != 0;
  return modifiers;
}

// KMOD_CAPS tells whether the lock is on, not whether the key is held down.
Capslock capslock_from_sdl(std::uint16_t keymod) { return Capslock{(keymod & KMOD_CAPS) != 0}; }

}  // namespace fendrel::sdl
