// SDL input events translated into platform-neutral input.
#include "fendrel/sdl/input_translation.h"

#include <gtest/gtest.h>

#include <SDL2/SDL_events.h>

namespace fendrel::sdl {
namespace {

// Builds SDL events by hand, passes them to translate_input with an InputState and compares the
// optional result with the expected PlatformInput, so no window or running SDL is needed. Key
// events bring modifiers in their own keymod, while button, motion, wheel and leave events take
// them from the state that the test fills in. An empty result means the event is no input. The
// mouse button tables and the conversion of composition offsets are also checked directly.
Point<Pixels> at(float x, float y) { return {Pixels(x), Pixels(y)}; }

// SDL_Event is a union, so only the key member that belongs to these types is filled; the rest
// stays zero. A non-zero repeat marks a press the keyboard repeated.
SDL_Event key_event(std::uint32_t type, SDL_Keycode keycode, std::uint16_t keymod, std::uint8_t repeat = 0) {
  SDL_Event event{};
  event.type = type;
  event.key.keysym.sym = keycode;
  event.key.keysym.mod = keymod;
  event.key.repeat = repeat;
  return event;
}

SDL_Event button_event(std::uint32_t type, std::uint8_t button, int x, int y, std::uint8_t clicks) {
  SDL_Event event{};
  event.type = type;
  event.button.button = button;
  event.button.x = x;
  event.button.y = y;
  event.button.clicks = clicks;
  return event;
}

TEST(SdlInputTranslation, KeyPressesCarryNameModifiersAndTypedCharacter) {
  InputState state;
  auto down = translate_input(key_event(SDL_KEYDOWN, SDLK_a, KMOD_LSHIFT), state, "A");
  ASSERT_TRUE(down);
  EXPECT_EQ(*down, PlatformInput(KeyDownEvent{Keystroke{{.shift = true}, "a", "A"}, false, false}));

  // A repeat of 1 must come out as a held press. No text is passed here, so the keystroke has no
  // typed character.
  auto held = translate_input(key_event(SDL_KEYDOWN, SDLK_RETURN, KMOD_LCTRL, 1), state);
  ASSERT_TRUE(held);
  EXPECT_EQ(*held, PlatformInput(KeyDownEvent{Keystroke{{.control = true}, "enter", std::nullopt}, true, false}));

  // A release never types: the text handed in must not reach the key-up event.
  auto up = translate_input(key_event(SDL_KEYUP, SDLK_PAGEUP, KMOD_NONE), state, "ignored");
  ASSERT_TRUE(up);
  EXPECT_EQ(*up, PlatformInput(KeyUpEvent{Keystroke{{}, "pageup", std::nullopt}}));

  // Empty text must give no character at all, not an engaged optional holding an empty string.
  auto empty_text = translate_input(key_event(SDL_KEYDOWN, SDLK_b, KMOD_NONE), state, "");
  ASSERT_TRUE(empty_text);
  EXPECT_EQ(empty_text->get_if<KeyDownEvent>()->keystroke.key_char, std::nullopt);
}

// The key name depends on the Num Lock bit of the event's keymod: SDLK_KP_7 is "7" with KMOD_NUM
// and "home" without it. Plus and enter keep one name in both states, and the 7 of the main row
// shows that Num Lock leaves other keys alone.
TEST(SdlInputTranslation, KeypadKeysWithNumLockOffAreTheKeysPrintedUnderTheirDigits) {
  struct Case {
    SDL_Keycode keycode;
    const char* with_num_lock;
    const char* without;
  };
  const Case cases[] = {
      {SDLK_KP_7, "7", "home"},
      {SDLK_KP_8, "8", "up"},
      {SDLK_KP_9, "9", "pageup"},
      {SDLK_KP_4, "4", "left"},
      {SDLK_KP_5, "5", "begin"},
      {SDLK_KP_6, "6", "right"},
      {SDLK_KP_1, "1", "end"},
      {SDLK_KP_2, "2", "down"},
      {SDLK_KP_3, "3", "pagedown"},
      {SDLK_KP_0, "0", "insert"},
      {SDLK_KP_PERIOD, ".", "delete"},
      {SDLK_KP_PLUS, "+", "+"},
      {SDLK_KP_ENTER, "enter", "enter"},
      {SDLK_7, "7", "7"},
  };
  InputState state;
  for (const Case& c : cases) {
    for (const bool num_lock : {true, false}) {
      const auto keymod = static_cast<std::uint16_t>(num_lock ? KMOD_NUM : KMOD_NONE);
      auto down = translate_input(key_event(SDL_KEYDOWN, c.keycode, keymod), state);
      ASSERT_TRUE(down) << c.keycode;
      EXPECT_EQ(down->get_if<KeyDownEvent>()->keystroke.key, num_lock ? c.with_num_lock : c.without)
          << c.keycode << (num_lock ? " with Num Lock" : " without Num Lock");
      // SDLK_7 is the one key in the table outside the keypad, so the flag must be false for it
      // and true for the others, whatever Num Lock says.
      EXPECT_EQ(down->get_if<KeyDownEvent>()->keypad, c.keycode != SDLK_7) << c.keycode << " is on the keypad";
    }
  }
}

// Pressing or releasing a modifier key gives the complete new modifier state instead of a key
// event. Caps Lock travels in its own field: KMOD_LSHIFT | KMOD_CAPS becomes shift alone plus
// Capslock{true}. On release the keymod is already empty, so the result is empty too.
TEST(SdlInputTranslation, ModifierKeysReportModifierChanges) {
  InputState state;
  auto shift = translate_input(key_event(SDL_KEYDOWN, SDLK_LSHIFT, KMOD_LSHIFT | KMOD_CAPS), state);
  ASSERT_TRUE(shift);
  EXPECT_EQ(*shift, PlatformInput(ModifiersChangedEvent{{.shift = true}, Capslock{true}}));
  auto released = translate_input(key_event(SDL_KEYUP, SDLK_LSHIFT, KMOD_NONE), state);
  ASSERT_TRUE(released);
  EXPECT_EQ(*released, PlatformInput(ModifiersChangedEvent{{}, Capslock{false}}));
}

TEST(SdlInputTranslation, KeysWithoutANameAreDropped) {
  EXPECT_FALSE(translate_input(key_event(SDL_KEYDOWN, SDLK_AUDIOPLAY, KMOD_NONE), InputState{}));
}

TEST(SdlInputTranslation, ButtonsAndMotion) {
  InputState state;
  // SDL's mouse events have no modifier field, so alt can only reach the expected events through
  // the state.
  state.modifiers.alt = true;
  auto down = translate_input(button_event(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20, 2), state);
  ASSERT_TRUE(down);
  EXPECT_EQ(*down, PlatformInput(MouseDownEvent{at(10, 20), MouseButton::Left, 2, {.alt = true}, false}));
  auto up = translate_input(button_event(SDL_MOUSEBUTTONUP, SDL_BUTTON_X1, 3, 4, 1), state);
  ASSERT_TRUE(up);
  EXPECT_EQ(*up, PlatformInput(MouseUpEvent{at(3, 4), MouseButton::NavigateBack, 1, {.alt = true}}));
  EXPECT_FALSE(translate_input(button_event(SDL_MOUSEBUTTONDOWN, 9, 0, 0, 1), state)) << "an unknown button";

  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = 7;
  motion.motion.y = 8;
  // A move event names a single button even when several are held; with right and middle both
  // down, right is the one reported.
  motion.motion.state = SDL_BUTTON_RMASK | SDL_BUTTON_MMASK;
  auto moved = translate_input(motion, state);
  ASSERT_TRUE(moved);
  EXPECT_EQ(*moved, PlatformInput(MouseMoveEvent{at(7, 8), MouseButton::Right, {.alt = true}}));
}

TEST(SdlInputTranslation, ButtonTable) {
  struct Case {
    std::uint8_t button;
    std::optional<MouseButton> expected;
  };
  // SDL numbers its buttons 1 to 5, so 0 and 6 are the values just outside the range on either
  // side.
  const Case cases[] = {
      {SDL_BUTTON_LEFT, MouseButton::Left},           {SDL_BUTTON_MIDDLE, MouseButton::Middle},
      {SDL_BUTTON_RIGHT, MouseButton::Right},         {SDL_BUTTON_X1, MouseButton::NavigateBack},
      {SDL_BUTTON_X2, MouseButton::NavigateForward}, {0, std::nullopt},
      {6, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(mouse_button_from_sdl(c.button), c.expected) << int(c.button);
  EXPECT_EQ(pressed_button_from_sdl(0), std::nullopt);
  // The mask may hold several buttons, and left is chosen before right.
  EXPECT_EQ(pressed_button_from_sdl(SDL_BUTTON_LMASK | SDL_BUTTON_RMASK), MouseButton::Left);
  EXPECT_EQ(pressed_button_from_sdl(SDL_BUTTON_X2MASK), MouseButton::NavigateForward);
}

// SDL's wheel counts up and right as positive; the framework's deltas bring
// the start into view when positive on both axes, so a notch to the right
// (which must reveal what lies to the right) comes out negative.
TEST(SdlInputTranslation, WheelKeepsPreciseDeltasTurnsRightIntoNegativeAndUndoesFlipping) {
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.preciseX = 0.5f;
  wheel.wheel.preciseY = -1.25f;
  wheel.wheel.mouseX = 30;
  wheel.wheel.mouseY = 40;
  wheel.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  InputState state;
  state.modifiers.control = true;
  auto normal = translate_input(wheel, state);
  ASSERT_TRUE(normal);
  EXPECT_EQ(*normal, PlatformInput(ScrollWheelEvent{at(30, 40), ScrollDelta::lines({-0.5f, -1.25f}),
                                                    {.control = true}, TouchPhase::Moved}));
  // Flipped means SDL reports both axes reversed, so both signs turn once more: x goes from 0.5 to
  // -0.5 to 0.5, and y from -1.25 to 1.25. These values are exact in binary, which lets the test
  // compare floats for equality.
  wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  auto flipped = translate_input(wheel, state);
  ASSERT_TRUE(flipped);
  EXPECT_EQ(flipped->get_if<ScrollWheelEvent>()->delta, ScrollDelta::lines({0.5f, 1.25f}));
}

TEST(SdlInputTranslation, LeavingTheWindowReportsTheLastPosition) {
  SDL_Event leave{};
  leave.type = SDL_WINDOWEVENT;
  leave.window.event = SDL_WINDOWEVENT_LEAVE;
  // A leave event has no coordinates, so the position, the pressed button and the modifiers must
  // all come from this state.
  InputState state{{.shift = true}, at(5, 6), MouseButton::Left};
  auto exited = translate_input(leave, state);
  ASSERT_TRUE(exited);
  EXPECT_EQ(*exited, PlatformInput(MouseExitEvent{at(5, 6), MouseButton::Left, {.shift = true}}));

  SDL_Event moved{};
  moved.type = SDL_WINDOWEVENT;
  moved.window.event = SDL_WINDOWEVENT_MOVED;
  EXPECT_FALSE(translate_input(moved, state)) << "window events other than leaving are no input";
}

// The start and length count whole characters, while the result counts UTF-16 units. In the case
// with the character beyond the BMP, start 2 skips "a" (one unit) and that character (two units),
// giving 3; the selected "b" adds one, giving 4. Its literal is split before the "b", which would
// otherwise be read as another hex digit of the escape.
TEST(SdlInputTranslation, CompositionSelectionInUtf16Units) {
  struct Case {
    std::string_view text;
    std::int32_t start;
    std::int32_t length;
    std::size_t expected_start;
    std::size_t expected_end;
    const char* why;
  };
  const Case cases[] = {
      {"abc", 3, 0, 3, 3, "caret at the end of ASCII"},
      {"abc", 1, 1, 1, 2, "one character selected"},
      {"\xC3\xA9t\xC3\xA9", 2, 1, 2, 3, "two-byte characters count one unit"},
      {"a\xF0\x9F\x98\x80" "b", 2, 1, 3, 4, "a character beyond the BMP counts two units"},
      {"ab", 5, 3, 2, 2, "offsets past the text stop at its end"},
      {"", 0, 0, 0, 0, "empty text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    auto span = utf16_span(c.text, c.start, c.length);
    EXPECT_EQ(span.start, c.expected_start);
    EXPECT_EQ(span.end, c.expected_end);
  }
}

}  // namespace
}  // namespace fendrel::sdl
