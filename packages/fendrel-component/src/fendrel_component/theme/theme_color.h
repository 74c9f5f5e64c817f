// The theme's token of one colour: how it paints (solid or a two-stop linear
// gradient) beside its flat colour, which controls read where a gradient
// cannot go.
#pragma once

#include "fendrel/color/background.h"
#include "fendrel/color/hsla.h"

namespace fendrel_component::theme {

// Plain value. For a solid paint `color` is the paint's colour; for a
// gradient it is the first stop's colour.
//
// Equality: `color` and every colour of `paint` by Hsla's bitwise equality
// (-0.0 differs from 0.0, a NaN equals only the same NaN), the angle and the
// stop positions by ordinary float equality (a NaN angle equals nothing).
struct ThemeToken {
  fendrel::Background paint;
  fendrel::Hsla color;

  // `color` as a solid paint: tag solid, sRGB, angle 0 and both stops all
  // zero.
  static constexpr ThemeToken solid(fendrel::Hsla color) { return {fendrel::solid_background(color), color}; }

  friend constexpr bool operator==(const ThemeToken& a, const ThemeToken& b) {
    return a.color == b.color && a.paint == b.paint;
  }
};

}  // namespace fendrel_component::theme
