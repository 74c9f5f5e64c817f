// Plain colours that the style tests set and look for.
#pragma once

#include "fendrel/color/hsla.h"

namespace fendrel::style_tests {

inline constexpr Hsla k_red = hsla(0, 1, 0.5f, 1);
inline constexpr Hsla k_blue = hsla(0.66f, 1, 0.5f, 1);
inline constexpr Hsla k_green = hsla(0.33f, 1, 0.5f, 1);

}  // namespace fendrel::style_tests
