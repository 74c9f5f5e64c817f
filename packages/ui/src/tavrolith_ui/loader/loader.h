// The design kit's activity indicator: a square grid of round dots whose
// brightness one of eight procedural patterns animates (twinkle, pulsing
// ring, diamond ripples, swinging arcs, border comet, cross and sweep, radar
// sweep, figure-eight snake). Every loader of one kind runs in the phase of
// the application clock, so loaders shown at different times stay in step,
// and each asks for at most 30 frames a second while it is shown.
//
// Threading: main-thread-only (a component of one frame).
#pragma once

#include <cstdint>
#include <optional>

#include "fendrel/color/hsla.h"
#include "fendrel/element/element.h"
#include "fendrel/executor/instant.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/view/view.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace tavrolith_ui::loader {

inline constexpr std::uint8_t k_kinds = 8;
// The most frames a second a shown loader asks for.
inline constexpr float k_frame_rate = 30;

// One animation cycle of a kind; kinds above 7 have none.
fendrel::Duration period(std::uint8_t kind);
// The kind's dot colour without one given: lightness 0.12 lower in light
// palettes. Kinds above 7 give transparent black.
fendrel::Hsla default_color(std::uint8_t kind, bool dark);
// Dots per side of a loader of `size`: 5, 7 or 9 (NaN, negative and zero
// sizes give 5).
std::uint32_t grid_size(fendrel::Pixels size);

// A component: built, handed to a parent, consumed when the frame renders
// it. Plain value.
struct Loader {
  // The dots' colour, alpha included; the kind's default when none.
  std::optional<fendrel::Hsla> color;
  fendrel::Pixels size{12};
  // 0 … 7; a larger kind renders an empty box of the size.
  std::uint8_t kind = 0;

  // A box of `size` (0 when the size is not a positive finite number) that
  // does not shrink, animated under the id ("dot-loader", kind), whose
  // canvas paints the grid at the animation's progress. The palette's
  // darkness comes from the `Palette` global, dark when there is none.
  fendrel::AnyElement render(fendrel::Window& window, fendrel::App& app) &&;
};

// Paints one frame of a grid of `count` × `count` dots of `color` at
// progress `t` (0 … 1) into `bounds`. Nothing for a count of 0 or a kind
// above 7; a progress that is not a number counts as 0 and others wrap into
// 0 … 1. Colour parts are clamped to 0 … 1 (NaN as 0) before painting.
void paint(std::uint8_t kind, std::uint32_t count, fendrel::Hsla color, float t, bool dark,
           fendrel::Bounds<fendrel::Pixels> bounds, fendrel::Window& window);

// The intensity (before clamping) of dot (i, j) of a grid of `count` at
// progress `t`; for tests of the patterns. 0 for kinds above 7.
float intensity(std::uint8_t kind, std::uint32_t count, std::uint32_t i, std::uint32_t j, float t);

}  // namespace tavrolith_ui::loader
