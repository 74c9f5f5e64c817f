// Frosted fades over a wallpaper: where a translucent glass surface fades
// at a scrolled edge, the edge shows the window's wallpaper through the
// surface's tint in thin horizontal bands instead of fading to a flat
// colour.
//
// Threading: main-thread-only, while elements are built and painted.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "fendrel/app/app.h"
#include "fendrel/asset_cache/render_image.h"
#include "fendrel/color/hsla.h"
#include "fendrel/element/element.h"
#include "fendrel/geometry/bounds.h"

namespace fendrel {
class Window;
}  // namespace fendrel

namespace tavrolith_ui::soft {

// The application global of the wallpaper shown behind glass surfaces, if
// any. Plain value; copies share the picture.
struct GlassImage {
  std::shared_ptr<const fendrel::RenderImage> image;
};

// The picture under a glass surface and the surface's colour laid over what
// lies directly beneath it. Plain value.
struct GlassSource {
  std::shared_ptr<const fendrel::RenderImage> image;
  fendrel::Hsla tint;
};

// Something only while the glass look is on, `color` is translucent and is
// one of the palette's glass surfaces (compared bit for bit), and a
// wallpaper is set.
std::optional<GlassSource> glass_under(fendrel::Hsla color, const fendrel::App& app);

// One band of a frosted fade, in pixels from the fade's outer edge, with
// its corner inset and the opacities of its picture and tint layers. Plain
// value.
struct GlassBand {
  float start = 0;
  float end = 0;
  float inset = 0;
  float picture = 0;
  float tint = 0;
};

// The bands cover no more than this many: a fade of absurd length stays a
// bounded tree.
inline constexpr std::size_t k_max_glass_bands = 4096;

// The bands of a fade `fade` long at `strength` (0 … 1; outside counts as
// the nearer end, NaN as 0) with corner `radius` at device scale `scale`
// under a tint of alpha `tint_alpha`: one device pixel each on rounded
// edges, two on square ones.
std::vector<GlassBand> glass_bands(float strength, float fade, float radius, float scale, float tint_alpha);

// The two elements of every band, absolutely placed inside a fade element
// `fade` high: the picture layer, then the tint layer.
std::vector<fendrel::AnyElement> glass_fade(const GlassSource& source, bool top, float strength, float fade,
                                            float radius, float scale);

// Paints the bands of a frosted fade whose element box is `bounds`: the
// same pictures and tints on the same device pixels as the elements of
// `glass_fade` at the window's scale, without laying out an element for
// each band.
void paint_glass_fade(fendrel::Bounds<fendrel::Pixels> bounds, const GlassSource& source, bool top, float strength,
                      float fade, float radius, fendrel::Window& window);

// A canvas over the whole of its parent, a fade element `fade` high, that
// paints the fade's bands with `paint_glass_fade`.
fendrel::AnyElement glass_fade_layer(GlassSource source, bool top, float strength, float fade, float radius);

// Where the window-wide wallpaper of `natural` device pixels lies: fitted
// to cover the viewport, then to cover it grown by one picture pixel on
// every side. None for a picture with no pixels.
std::optional<fendrel::Bounds<fendrel::Pixels>> glass_picture_bounds(fendrel::Size<fendrel::Pixels> viewport,
                                                                     fendrel::Size<fendrel::DevicePixels> natural);

// Paints the part of the window-wide wallpaper that lies behind `band`.
void paint_glass_picture(fendrel::Bounds<fendrel::Pixels> band, const std::shared_ptr<const fendrel::RenderImage>& image,
                         fendrel::Window& window);

}  // namespace tavrolith_ui::soft
