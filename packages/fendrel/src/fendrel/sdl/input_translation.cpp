// SDL input events → `PlatformInput`.
#include "fendrel/sdl/input_translation.h"

#include <string>

#include <SDL2/SDL_events.h>
#include <SDL2/SDL_mouse.h>

#include "base/text.h"
#include "fendrel/sdl/keyboard.h"

namespace fendrel::sdl {

// Turns one SDL event into at most one PlatformInput, chosen by event type, with keys going
// through translate_key. Nothing here stores or updates state, so the caller must bring InputState
// up to date before translating: pointer events take their modifiers from it, while key events
// read theirs from the SDL event. Apart from that path, utf16_span converts a selection counted in
// characters into UTF-16 offsets.
Point<Pixels> sdl_point(std::int32_t x, std::int32_t y) {
  return {Pixels(static_cast<float>(x)), Pixels(static_cast<float>(y))};
}

namespace {

std::optional<PlatformInput> translate_key(const SDL_KeyboardEvent& key, std::optional<std::string_view> typed_text) {
  auto keymod = static_cast<std::uint16_t>(key.keysym.mod);
  // Must come before the name lookup, which gives modifier keys no name and would drop them. Press
  // and release both return here, told apart by the flags alone.
  if (is_modifier_key(key.keysym.sym))
    return ModifiersChangedEvent{modifiers_from_sdl(keymod), capslock_from_sdl(keymod)};
  auto name = key_name(key.keysym.sym, keymod);
  if (!name)
    return std::nullopt;
  Keystroke keystroke{modifiers_from_sdl(keymod), std::move(*name), std::nullopt};
  if (key.type == SDL_KEYUP)
    return KeyUpEvent{std::move(keystroke)};
  // Releases have already returned, so typed text reaches presses alone; empty text leaves
  // key_char unset.
  if (typed_text && !typed_text->empty())
    keystroke.key_char = std::string(*typed_text);
  KeyDownEvent down;
  down.keystroke = std::move(keystroke);
  down.is_held = key.repeat != 0;
  down.keypad = is_keypad_key(key.keysym.sym);
  return down;
}

}  // namespace

std::optional<MouseButton> mouse_button_from_sdl(std::uint8_t button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return MouseButton::Left;
    case SDL_BUTTON_MIDDLE: return MouseButton::Middle;
    case SDL_BUTTON_RIGHT: return MouseButton::Right;
    case SDL_BUTTON_X1: return MouseButton::NavigateBack;
    case SDL_BUTTON_X2: return MouseButton::NavigateForward;
    default: return std::nullopt;
  }
}

std::optional<MouseButton> pressed_button_from_sdl(std::uint32_t button_mask) {
  // The list order decides which button wins when several are held: a mask of 6 has middle (2) and
  // right (4) set and gives Right.
  for (std::uint8_t button : {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE, SDL_BUTTON_X1, SDL_BUTTON_X2}) {
    if ((button_mask & SDL_BUTTON(button)) != 0)
      return mouse_button_from_sdl(button);
  }
  return std::nullopt;
}

std::optional<PlatformInput> translate_input(const SDL_Event& event, const InputState& state,
                                             std::optional<std::string_view> typed_text) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      return translate_key(event.key, typed_text);
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      auto button = mouse_button_from_sdl(event.button.button);
      if (!button)
        return std::nullopt;
      auto position = sdl_point(event.button.x, event.button.y);
      // A count of 0 is raised to 1, so a button event reports at least one click.
      std::size_t clicks = event.button.clicks == 0 ? 1 : event.button.clicks;
      if (event.type == SDL_MOUSEBUTTONDOWN)
        return MouseDownEvent{position, *button, clicks, state.modifiers, false};
      return MouseUpEvent{position, *button, clicks, state.modifiers};
    }
    case SDL_MOUSEMOTION:
      return MouseMoveEvent{sdl_point(event.motion.x, event.motion.y), pressed_button_from_sdl(event.motion.state),
                            state.modifiers};
    case SDL_MOUSEWHEEL: {
      // Undoes a flipped wheel on both axes, before x gets its own sign change: a flipped (1, 2)
      // ends as the delta (1, -2).
      float sign = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      ScrollWheelEvent wheel;
      wheel.position = sdl_point(event.wheel.mouseX, event.wheel.mouseY);
      // A positive delta brings the start of the content into view (its top,
      // its left). SDL's positive y, away from the user, means the same; its
      // positive x, to the right, must bring the right-hand part into view,
      // so x changes sign.
      wheel.delta = ScrollDelta::lines({-sign * event.wheel.preciseX, sign * event.wheel.preciseY});
      wheel.modifiers = state.modifiers;
      wheel.touch_phase = TouchPhase::Moved;
      return wheel;
    }
    case SDL_WINDOWEVENT:
      // The leave event carries no pointer position, so the last one the window kept is reported.
      if (event.window.event == SDL_WINDOWEVENT_LEAVE)
        return MouseExitEvent{state.mouse_position, state.pressed_button, state.modifiers};
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

Utf16Span utf16_span(std::string_view text, std::int32_t start_characters, std::int32_t length_characters) {
  // Walks the characters once, counting UTF-16 units up to the start and the
  // end of the selection; offsets past the text stop at its end.
  std::size_t units = 0;
  std::size_t start = 0;
  std::size_t end = 0;
  std::int32_t index = 0;
  // A negative length counts as 0, which puts the end at the start.
  std::int32_t end_index = start_characters + (length_characters > 0 ? length_characters : 0);
  std::size_t at = 0;
  bool start_set = false;
  bool end_set = false;
  // Both marks are tested before the end-of-text check, so an offset exactly at the end is still
  // found. For "a😀b" with start 1 and length 1, the start is set at unit 1 and the end at unit 3,
  // since the emoji takes two units.
  while (true) {
    if (!start_set && index >= start_characters) {
      start = units;
      start_set = true;
    }
    if (!end_set && index >= end_index) {
      end = units;
      end_set = true;
    }
    if (at >= text.size())
      break;
    auto code_point = base::unicode::decode(text, at);
    // A byte that does not decode counts as one character and one unit, so the walk moves on past
    // it.
    std::size_t length = code_point ? code_point->length : 1;
    units += code_point && code_point->value >= 0x10000 ? 2 : 1;
    at += length;
    ++index;
  }
  if (!start_set)
    start = units;
  if (!end_set)
    end = units;
  return {start, end};
}

}  // namespace fendrel::sdl
