// The keycode → key name table and the modifier flags of the SDL shell.
#include "fendrel/sdl/keyboard.h"

#include <gtest/gtest.h>

#include <SDL2/SDL_keycode.h>

namespace fendrel::sdl {
namespace {

// Checks, table by table, the functions that turn SDL's keycodes and modifier bits into binding
// key names, Modifiers and Capslock. They are called with plain values, so no window, event or SDL
// start-up is involved.
TEST(SdlKeyboard, KeyNamesAreTheNamesBindingsWrite) {
  struct Case {
    SDL_Keycode keycode;
    std::optional<std::string> name;
    const char* why;
  };
  // SDL uses the Unicode code point as the keycode of a key that has a character, so such keys are
  // named by encoding it as UTF-8: 0xE9 becomes the bytes C3 A9. Enter, tab, space, backspace,
  // escape and delete also have character codes but need their written names. 0xD800 lies in the
  // surrogate range, which has no UTF-8 form, so it must give no name.
  const Case cases[] = {
      {SDLK_RETURN, "enter", "the main enter key"},
      {SDLK_KP_ENTER, "enter", "the keypad's enter is the same key to bindings"},
      {SDLK_ESCAPE, "escape", "escape"},
      {SDLK_BACKSPACE, "backspace", "backspace"},
      {SDLK_TAB, "tab", "tab"},
      {SDLK_SPACE, "space", "space has a name, not the blank character"},
      {SDLK_DELETE, "delete", "delete, although its keycode is the DEL character"},
      {SDLK_INSERT, "insert", "insert"},
      {SDLK_UP, "up", "arrow"},
      {SDLK_DOWN, "down", "arrow"},
      {SDLK_LEFT, "left", "arrow"},
      {SDLK_RIGHT, "right", "arrow"},
      {SDLK_HOME, "home", "home"},
      {SDLK_END, "end", "end"},
      {SDLK_PAGEUP, "pageup", "page up, one word"},
      {SDLK_PAGEDOWN, "pagedown", "page down, one word"},
      {SDLK_F1, "f1", "first function key"},
      {SDLK_F12, "f12", "twelfth function key"},
      {SDLK_F24, "f24", "last function key"},
      {SDLK_a, "a", "a letter is its lower-case character"},
      {SDLK_z, "z", "last letter"},
      {SDLK_1, "1", "a digit"},
      {SDLK_MINUS, "-", "punctuation is its character"},
      {SDLK_LEFTBRACKET, "[", "bracket"},
      {SDLK_BACKQUOTE, "`", "backquote"},
      {SDLK_KP_7, "7", "keypad digits are digits"},
      {SDLK_KP_PLUS, "+", "keypad operator"},
      {0xE9, "\xC3\xA9", "a layout's own letter (é) in UTF-8"},
      {SDLK_LSHIFT, std::nullopt, "modifier keys carry no name"},
      {SDLK_RGUI, std::nullopt, "super"},
      {SDLK_AUDIOPLAY, std::nullopt, "media keys are not written in bindings"},
      {SDLK_UNKNOWN, std::nullopt, "unknown key"},
      {0xD800, std::nullopt, "a surrogate is no character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(key_name(c.keycode), c.name);
  }
}

// AltGr (SDLK_MODE) and Caps Lock count as modifier keys here although neither sets a flag in
// Modifiers. Num Lock does not count as one.
TEST(SdlKeyboard, ModifierKeysAreRecognised) {
  for (SDL_Keycode keycode : {SDLK_LCTRL, SDLK_RCTRL, SDLK_LSHIFT, SDLK_RSHIFT, SDLK_LALT, SDLK_RALT, SDLK_LGUI,
                              SDLK_RGUI, SDLK_MODE, SDLK_CAPSLOCK})
    EXPECT_TRUE(is_modifier_key(keycode)) << keycode;
  for (SDL_Keycode keycode : {SDLK_a, SDLK_RETURN, SDLK_F1, SDLK_NUMLOCKCLEAR})
    EXPECT_FALSE(is_modifier_key(keycode)) << keycode;
}

TEST(SdlKeyboard, ModifierFlagsFromSdlState) {
  struct Case {
    std::uint16_t keymod;
    Modifiers expected;
    const char* why;
  };
  // The left and right bits of a modifier end in the same flag, and KMOD_CTRL and its like are
  // both bits together. Lock bits share the same keymod value, so they have to be left out rather
  // than treated as held keys.
  const Case cases[] = {
      {KMOD_NONE, {}, "nothing held"},
      {KMOD_LCTRL, {.control = true}, "left control"},
      {KMOD_RCTRL, {.control = true}, "right control"},
      {KMOD_LALT | KMOD_RSHIFT, {.alt = true, .shift = true}, "alt and shift"},
      {KMOD_LGUI, {.platform = true}, "super is the platform key"},
      {KMOD_CAPS | KMOD_NUM, {}, "lock states are no modifiers"},
      {KMOD_MODE, {}, "AltGr only selects characters"},
      {KMOD_CTRL | KMOD_ALT | KMOD_SHIFT | KMOD_GUI,
       {.control = true, .alt = true, .shift = true, .platform = true},
       "four at once; SDL knows no Fn key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(modifiers_from_sdl(c.keymod), c.expected);
  }
  // Caps Lock is read from the same bits by a separate function, and a held shift must not look
  // like it.
  EXPECT_EQ(capslock_from_sdl(KMOD_CAPS), Capslock{true});
  EXPECT_EQ(capslock_from_sdl(KMOD_SHIFT), Capslock{false});
}

}  // namespace
}  // namespace fendrel::sdl
