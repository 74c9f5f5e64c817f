// The Arrange trigger's colours.
#include "desktop/ai/arrange_ink.h"

#include <algorithm>
#include <cmath>

namespace desktop::ai {

namespace {

// Apart plainly to the eye: eight 8-bit steps on some channel.
bool told_apart(fendrel::Hsla a, fendrel::Hsla b) {
  const fendrel::Rgba x = a.to_rgba();
  const fendrel::Rgba y = b.to_rgba();
  const float most = std::max({std::fabs(x.r - y.r), std::fabs(x.g - y.g), std::fabs(x.b - y.b)});
  return most * 255.0f >= 8.0f;
}

}  // namespace

ArrangeInk arrange_ink(const tavrolith_ui::theme::Palette& outer, bool arranged) {
  if (!arranged)
    return {};
  ArrangeInk ink{outer.accent, std::nullopt};
  if (!told_apart(outer.accent, outer.text))
    ink.fill = outer.active;
  return ink;
}

}  // namespace desktop::ai
