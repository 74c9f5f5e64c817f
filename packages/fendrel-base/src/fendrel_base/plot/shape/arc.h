// One ring sector or pie slice of a plot: the area between an inner and an
// outer circle from a start to an end angle, with a pad angle that leaves a
// gap between neighbouring sectors. The progress circle paints its track and
// its progress with it; charts paint their slices.
#pragma once

#include <concepts>
#include <cstddef>
#include <optional>

#include "fendrel/color/hsla.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/scene/path.h"

namespace fendrel {
class Window;
}  // namespace fendrel

namespace fendrel_base::plot::shape {

// One sector to paint. Angles are in radians, clockwise from twelve
// o'clock: 0 points up, π/2 right. Plain value (it refers to the caller's
// datum, which must outlive it).
template <class T>
struct ArcSpan {
  // The item the sector stands for.
  const T& datum;
  // The sector's place in its series.
  std::size_t index = 0;
  // The sector's value; painting reads only the angles.
  float value = 0;
  float start_angle = 0;
  float end_angle = 0;
  // The whole gap left between this sector and its neighbours, shared
  // between its two ends.
  float pad_angle = 0;
};

// The two circles, in logical pixels; an inner radius of 0 (or below) gives
// pie slices. Plain value.
struct Arc {
  float inner_radius = 0;
  float outer_radius = 0;

  // Fills the sector of `span`, centred in `bounds`, with `color`. Nothing is
  // painted for an outer radius below 1e-12, a span narrower than that, a
  // pad that leaves no outer edge, or any radius, angle, pad or bound that
  // is not finite. A negative pad counts as 0, and a span beyond one full
  // turn is cut to one turn. Main thread, during paint.
  template <class T, class C>
    requires std::convertible_to<C, fendrel::Hsla>
  void paint(const ArcSpan<T>& span, C color, fendrel::Bounds<fendrel::Pixels> bounds, fendrel::Window& window) const {
    paint_sector(span.start_angle, span.end_angle, span.pad_angle, static_cast<fendrel::Hsla>(color), bounds, window);
  }

  // The same, for the angles alone.
  void paint_sector(float start_angle, float end_angle, float pad_angle, fendrel::Hsla color,
                    fendrel::Bounds<fendrel::Pixels> bounds, fendrel::Window& window) const;

  // The filled outline that `paint` would paint (before the window's scale),
  // or none when it paints nothing, including when the outline does not
  // tessellate. Pure; any thread.
  std::optional<fendrel::Path<fendrel::Pixels>> sector_path(float start_angle, float end_angle, float pad_angle,
                                                            fendrel::Bounds<fendrel::Pixels> bounds) const;
};

}  // namespace fendrel_base::plot::shape
