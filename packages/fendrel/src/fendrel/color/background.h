// The fill of a painted box or quad: a solid colour, a two-stop linear
// gradient, a slash pattern or a checkerboard.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "fendrel/color/hsla.h"

namespace fendrel {

enum class BackgroundTag : std::uint32_t {
  Solid = 0,
  LinearGradient = 1,
  PatternSlash = 2,
  Checkerboard = 3,
};

// The space in which a gradient mixes its stops.
enum class ColorSpace : std::uint32_t {
  // Linear sRGB.
  Srgb = 0,
  Oklab = 1,
};

// A gradient stop: its colour and its position along the gradient (0..1).
// Plain value.
struct LinearColorStop {
  Hsla color;
  float percentage = 0;

  friend constexpr bool operator==(const LinearColorStop&, const LinearColorStop&) = default;
};

// The fill record that a quad carries to the scene. Plain value; the renderer's
// shaders read it in exactly this layout (72 bytes, no gaps but `pad`).
// Equality compares every field: colours bitwise, the angle and stop
// positions by ordinary float equality.
struct Background {
  BackgroundTag tag = BackgroundTag::Solid;
  ColorSpace color_space = ColorSpace::Srgb;
  // The colour of Solid, PatternSlash and Checkerboard.
  Hsla solid;
  // A gradient's angle in degrees (0 towards the top, clockwise), or a
  // pattern's size.
  float gradient_angle_or_pattern_height = 0;
  std::array<LinearColorStop, 2> colors{};
  // Always zero.
  std::uint32_t pad = 0;

  friend constexpr bool operator==(const Background&, const Background&) = default;
};

static_assert(sizeof(Background) == 72);
static_assert(offsetof(Background, solid) == 8);
static_assert(offsetof(Background, gradient_angle_or_pattern_height) == 24);
static_assert(offsetof(Background, colors) == 28);
static_assert(offsetof(Background, pad) == 68);

constexpr Background solid_background(Hsla color) {
  Background background;
  background.solid = color;
  return background;
}

// A gradient from `from` to `to` at `angle` degrees, mixed in `space`.
constexpr Background linear_gradient(float angle, LinearColorStop from, LinearColorStop to,
                                     ColorSpace space = ColorSpace::Srgb) {
  Background background;
  background.tag = BackgroundTag::LinearGradient;
  background.color_space = space;
  background.gradient_angle_or_pattern_height = angle;
  background.colors = {from, to};
  return background;
}

constexpr LinearColorStop linear_color_stop(Hsla color, float percentage) { return {color, percentage}; }

// Diagonal stripes of `color`, `height` pixels apart.
constexpr Background pattern_slash(Hsla color, float height) {
  Background background;
  background.tag = BackgroundTag::PatternSlash;
  background.solid = color;
  background.gradient_angle_or_pattern_height = height;
  return background;
}

// Squares of `color` with sides of `size` pixels.
constexpr Background checkerboard(Hsla color, float size) {
  Background background;
  background.tag = BackgroundTag::Checkerboard;
  background.solid = color;
  background.gradient_angle_or_pattern_height = size;
  return background;
}

}  // namespace fendrel
