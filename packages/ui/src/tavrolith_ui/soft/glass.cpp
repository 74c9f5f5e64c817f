// Frosted fades.
#include "tavrolith_ui/soft/glass.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "fendrel/elements/canvas.h"
#include "fendrel/elements/div.h"
#include "fendrel/style/object_fit.h"
#include "fendrel/window/device_pixels.h"
#include "fendrel/window/window.h"
#include "tavrolith_components/kit/kit.h"
#include "tavrolith_ui/theme/palette.h"

namespace tavrolith_ui::soft {

using namespace fendrel;

namespace {

// Builds and paints the thin slices in which the wallpaper shows through a fading glass surface.
// `glass_under` decides from the app globals whether a colour qualifies and mixes its tint, and
// `glass_bands` turns length, strength and radius into slices with opacities. These become
// elements in `glass_fade`, or are painted directly by `paint_glass_fade`, which
// `glass_fade_layer` wraps in a canvas. Both routes place the picture from the viewport alone, so
// the slices line up into one image. A change to band placement in one route has to be made in the
// other too.
bool glass_same(Hsla a, Hsla b) {
  return std::bit_cast<std::uint32_t>(a.h) == std::bit_cast<std::uint32_t>(b.h) &&
         std::bit_cast<std::uint32_t>(a.s) == std::bit_cast<std::uint32_t>(b.s) &&
         std::bit_cast<std::uint32_t>(a.l) == std::bit_cast<std::uint32_t>(b.l) &&
         std::bit_cast<std::uint32_t>(a.a) == std::bit_cast<std::uint32_t>(b.a);
}

// NaN fails the comparison and so lands on 0 together with negative values.
float glass_unit(float value) { return value > 0 ? std::min(value, 1.0f) : 0.0f; }

struct GlassPicture {
  std::shared_ptr<const RenderImage> image;
  void operator()(Bounds<Pixels> bounds, NoState&, Window& window, App&) const {
    paint_glass_picture(bounds, image, window);
  }
};

void glass_prepaint_nothing(Bounds<Pixels>, Window&, App&) {}

// The part of the wallpaper placed at `picture` that lies behind `band`. A
// picture the atlas cannot take is left out: the band shows its tint only.
void paint_glass_placed(Bounds<Pixels> band, Bounds<Pixels> picture, const std::shared_ptr<const RenderImage>& image,
                        Window& window) {
  // Corners stay square here because the inset of each band already traces the rounded outline.
  base::Result<void> painted = window.paint_image(band, picture, Corners<Pixels>::all(px(0)), image, 0, false);
  static_cast<void>(painted);
}

// Keeps its inputs by value, since the canvas calls it at paint time, after the function that
// built it has returned.
struct GlassFadePaint {
  GlassSource source;
  bool top = true;
  float strength = 0;
  float fade = 0;
  float radius = 0;
  void operator()(Bounds<Pixels> bounds, NoState&, Window& window, App&) const {
    paint_glass_fade(bounds, source, top, strength, fade, radius, window);
  }
};

// Sets both side insets and no width, so layout stretches the layer between them;
// `paint_glass_fade` reproduces that width by subtraction.
Div glass_band_layer(float top, float height, float inset) {
  Div layer = div();
  StyleRefinement& s = layer.style();
  s.position = Position::Absolute;
  s.inset.top = Length(px(top));
  s.inset.left = Length(px(inset));
  s.inset.right = Length(px(inset));
  s.size.height = Length(px(height));
  return layer;
}

}  // namespace

std::optional<GlassSource> glass_under(Hsla color, const App& app) {
  if (!app.has_global<theme::Palette>())
    return std::nullopt;
  const theme::Palette& p = app.global<theme::Palette>();
  // Negated so that a NaN alpha is refused along with opaque colours.
  if (!p.glass || !(color.a < 1))
    return std::nullopt;
  Hsla base;
  // The base is what the surface rests on: the bare tint for center and outer, but center over the
  // tint for a card. Bitwise matching means a caller must pass the palette colour untouched; even
  // a changed alpha finds no match.
  if (glass_same(color, p.center) || glass_same(color, p.outer))
    base = p.tint;
  else if (glass_same(color, p.card))
    base = tavrolith_components::kit::over(p.center, p.tint);
  else
    return std::nullopt;
  if (!app.has_global<GlassImage>())
    return std::nullopt;
  const GlassImage& glass = app.global<GlassImage>();
  if (!glass.image)
    return std::nullopt;
  return GlassSource{glass.image, tavrolith_components::kit::over(color, base)};
}

std::vector<GlassBand> glass_bands(float strength, float fade, float radius, float scale, float tint_alpha) {
  const float j = glass_unit(strength);
  const float s = scale > 0 && std::isfinite(scale) ? scale : 1;
  const float r = radius > 0 && std::isfinite(radius) ? radius : 0;
  // A slice is one logical pixel on rounded edges and two on square ones, snapped to whole device
  // pixels and never below one. At scale 1.5 a rounded edge gives round(1.5) = 2 device pixels, or
  // 1.33 logical.
  const float step = std::max(std::round(r > 0 ? s : 2 * s), 1.0f) / s;
  const float count = std::ceil(fade / step);
  std::vector<GlassBand> bands;
  // Also catches a NaN, zero or negative fade length.
  if (!(count > 0))
    return bands;
  // The cap is tested before the cast, because converting an infinite or oversized float to an
  // integer is undefined.
  const std::size_t n = count >= static_cast<float>(k_max_glass_bands) ? k_max_glass_bands
                                                                        : static_cast<std::size_t>(count);
  const float a = glass_unit(tint_alpha);
  bands.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const float start = static_cast<float>(i) * step;
    const float end = std::min(start + step, fade);
    // The slice's middle stands for all of it, in opacity and inset. With radius 10 and mid 2 the
    // inset is 10 − √(2 · 18) = 4; from mid 10 on it is 0.
    const float mid = (start + end) / 2;
    const float k = (1 - mid / fade) * j;
    const float h = a * k;
    GlassBand band;
    band.start = start;
    band.end = end;
    band.tint = glass_unit(h);
    // The tint is painted over the picture and dims it by 1 − h, so the picture's opacity is
    // raised to make up for that. With a = 0.8 and k = 0.5, h is 0.4 and picture 0.1 / 0.6 ≈
    // 0.167; the content keeps 0.833 · 0.6 = 0.5, exactly 1 − k. The test avoids dividing by zero
    // at h = 1.
    band.picture = h < 1 ? (1 - a) * k / (1 - h) : 0;
    // r − √(r² − (r − mid)²), written so that no square overflows for a
    // radius of any size.
    band.inset = mid < r ? static_cast<float>(double{r} - std::sqrt(double{mid} * (2.0 * r - mid))) : 0;
    bands.push_back(band);
  }
  return bands;
}

std::vector<AnyElement> glass_fade(const GlassSource& source, bool top, float strength, float fade, float radius,
                                   float scale) {
  std::vector<AnyElement> out;
  const Hsla tint = source.tint;
  for (const GlassBand& band : glass_bands(strength, fade, radius, scale, tint.a)) {
    // Bands count from the outer edge, so a bottom fade mirrors them: with fade 12, band 0 … 2
    // starts at 10.
    const float at = top ? band.start : fade - band.end;
    const float height = band.end - band.start;
    Div picture = glass_band_layer(at, height, band.inset);
    picture.style().opacity = band.picture;
    auto paint = canvas(&glass_prepaint_nothing, GlassPicture{source.image});
    paint.style().size = SizeRefinement<Length>{Length(relative(1)), Length(relative(1))};
    out.push_back(into_any_element(std::move(picture).child(std::move(paint))));
    Div layer = glass_band_layer(at, height, band.inset);
    // Replaces the tint's alpha instead of scaling it, as `band.tint` already includes it.
    layer.style().background = Fill(tint.with_alpha(band.tint));
    out.push_back(into_any_element(std::move(layer)));
  }
  return out;
}

void paint_glass_fade(Bounds<Pixels> bounds, const GlassSource& source, bool top, float strength, float fade,
                      float radius, Window& window) {
  // Each band lands where layout would put an absolutely placed layer with
  // these insets and height inside the fade's box: every length is rounded
  // to whole device pixels on its own, the band's width is what the two
  // side insets leave of the box, and the box's origin is added last.
  const float s = window.scale_factor();
  // The scale is a divisor below, so an unusable one paints nothing.
  if (!(s > 0) || !std::isfinite(s))
    return;
  // The wallpaper lies in the same place behind every band.
  const std::optional<Bounds<Pixels>> picture =
      source.image && source.image->frame_count() > 0
          ? glass_picture_bounds(window.viewport_size(), source.image->size(0))
          : std::nullopt;
  const float box_width = device_pixels::round_half_toward_zero(bounds.size.width.value() * s);
  const Hsla tint = source.tint;
  for (const GlassBand& band : glass_bands(strength, fade, radius, s, tint.a)) {
    const float at = top ? band.start : fade - band.end;
    const float x = device_pixels::round_half_toward_zero(band.inset * s);
    const float y = device_pixels::round_half_toward_zero(at * s);
    const float width = std::max(box_width - 2 * x, 0.0f);
    const float height = std::max(device_pixels::round_half_toward_zero((band.end - band.start) * s), 0.0f);
    const Bounds<Pixels> placed{{px(x / s) + bounds.origin.x, px(y / s) + bounds.origin.y},
                                {px(width / s), px(height / s)}};
    // Without a picture the tint is still painted.
    if (picture)
      window.with_element_opacity(band.picture, [&] { paint_glass_placed(placed, *picture, source.image, window); });
    const Hsla color = tint.with_alpha(band.tint);
    if (!(color.a == 0))
      window.paint_quad(PaintQuad{placed, Corners<Pixels>::all(px(0)), Fill(color).background,
                                  Edges<Pixels>::all(px(0)), color.with_alpha(0), BorderStyle::Solid});
  }
}

// `fade` must equal the parent's height: the bands are placed by it, not by the canvas's own
// height.
AnyElement glass_fade_layer(GlassSource source, bool top, float strength, float fade, float radius) {
  auto layer = canvas(&glass_prepaint_nothing, GlassFadePaint{std::move(source), top, strength, fade, radius});
  StyleRefinement& s = layer.style();
  s.position = Position::Absolute;
  s.inset.top = Length(px(0));
  s.inset.left = Length(px(0));
  s.size = SizeRefinement<Length>{Length(relative(1)), Length(relative(1))};
  return into_any_element(std::move(layer));
}

std::optional<Bounds<Pixels>> glass_picture_bounds(Size<Pixels> viewport, Size<DevicePixels> natural) {
  const float wp = static_cast<float>(natural.width.value());
  if (!(wp > 0) || natural.height.value() <= 0)
    return std::nullopt;
  const ObjectFit cover(ObjectFit::Cover);
  const Bounds<Pixels> fitted = cover.get_bounds({{px(0), px(0)}, viewport}, natural);
  // Logical length of one picture pixel: a picture 100 wide fitted to 400 gives 4, and a 200 × 200
  // viewport then grows to 208 × 208 from (−4, −4).
  const float g = fitted.size.width.value() / wp;
  if (!std::isfinite(g))
    return std::nullopt;
  const Bounds<Pixels> grown{{px(-g), px(-g)}, {px(viewport.width.value() + 2 * g), px(viewport.height.value() + 2 * g)}};
  return cover.get_bounds(grown, natural);
}

// `band` limits what is drawn and never moves the picture.
void paint_glass_picture(Bounds<Pixels> band, const std::shared_ptr<const RenderImage>& image, Window& window) {
  if (!image || image->frame_count() == 0)
    return;
  if (const std::optional<Bounds<Pixels>> placed = glass_picture_bounds(window.viewport_size(), image->size(0)))
    paint_glass_placed(band, *placed, image, window);
}

}  // namespace tavrolith_ui::soft
