// The one translation of SDL's input events into platform-neutral input.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/point.h"
#include "fendrel/platform/input_event.h"

union SDL_Event;

namespace fendrel::sdl {

// What SDL's events do not carry themselves and the window keeps: the
// modifiers held, the last pointer position and the button held. Plain value.
struct InputState {
  Modifiers modifiers;
  Point<Pixels> mouse_position;
  std::optional<MouseButton> pressed_button;
};

// Translates one SDL event of a window into the input it reports: keys
// (`KeyDown`, `KeyUp`; a modifier key gives `ModifiersChanged` instead),
// buttons, motion, wheels (precise line deltas with SDL's signs: up and right
// are positive; a flipped wheel is turned back) and the pointer leaving the
// window. `typed_text` is the text the key press typed, if any (SDL reports
// it as a text event right behind the key), and becomes the key character.
// None for events that are not input, keys without a name and buttons we do
// not know.
std::optional<PlatformInput> translate_input(const SDL_Event& event, const InputState& state,
                                             std::optional<std::string_view> typed_text = std::nullopt);

// A position SDL reports in whole pixels, as logical pixels.
Point<Pixels> sdl_point(std::int32_t x, std::int32_t y);

// SDL's button numbers: 1 left, 2 middle, 3 right, 4 back, 5 forward.
std::optional<MouseButton> mouse_button_from_sdl(std::uint8_t button);

// The first button held in SDL's button mask, in the order left, right,
// middle, back, forward.
std::optional<MouseButton> pressed_button_from_sdl(std::uint32_t button_mask);

// A composition's selection from SDL's text-editing event (its start and
// length in characters) as UTF-16 offsets into the composition text.
struct Utf16Span {
  std::size_t start = 0;
  std::size_t end = 0;
};
Utf16Span utf16_span(std::string_view text, std::int32_t start_characters, std::int32_t length_characters);

}  // namespace fendrel::sdl
