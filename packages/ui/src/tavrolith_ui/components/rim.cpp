// Panel rims and lines.
#include "tavrolith_ui/components/rim.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

#include "base/saturate.h"
#include "fendrel/window/window.h"
#include "tavrolith_components/kit/kit.h"
#include "tavrolith_ui/soft/glass.h"

namespace tavrolith_ui::components {

using namespace fendrel;
using theme::RimStyle;

namespace {

// Stands for an edge beyond the box. slices() gives it to the outermost strips, which
// paint_box_line clamps back to the box, and down() starts its search for the last stop from its
// negative.
constexpr float k_far = 1'000'000.0f;
// A stretch is walked in at most this many bands: a length of absurd size
// paints a bounded number of quads.
constexpr std::size_t k_max_bands = 1 << 16;

// A scale of zero, below zero, NaN or infinity becomes 1, so the divisions by the scale further
// down stay finite.
float rim_valid_scale(float scale) { return scale > 0 && std::isfinite(scale) ? scale : 1; }

// NaN fails the comparison and comes out as 0.
float rim_clamp01(float v) { return v > 0 ? std::min(v, 1.0f) : 0.0f; }

// Weighs the channels as they stand and ignores alpha, so callers pass opaque colours. The weights
// add up to 1: black gives 0 and white gives 1.
float rim_luminance(Hsla c) {
  const Rgba rgb = c.to_rgba();
  return 0.2126f * rim_clamp01(rgb.r) + 0.7152f * rim_clamp01(rgb.g) + 0.0722f * rim_clamp01(rgb.b);
}

// The first layer lies lowest, directly on the base, and the third ends on top. The order matters
// as soon as a layer is partly transparent.
Hsla rim_stack(const std::array<Hsla, 3>& layers, Hsla base) {
  Hsla c = base;
  for (const Hsla& layer : layers)
    c = tavrolith_components::kit::over(layer, c);
  return c;
}

// Exact float comparison is enough here because Rim::ink rounds the alpha, and the hue and
// saturation it takes from a picture, so neighbouring samples often come out identical and merge
// into one run.
bool rim_same(Hsla a, Hsla b) { return a.h == b.h && a.s == b.s && a.l == b.l && a.a == b.a; }

PaintQuad rim_quad(Bounds<Pixels> bounds, Hsla fill) {
  PaintQuad quad;
  quad.bounds = bounds;
  quad.corner_radii = Corners<Pixels>::all(px(0));
  quad.background = solid_background(fill);
  quad.border_widths = Edges<Pixels>::all(px(0));
  quad.border_color = Hsla{0, 0, 0, 0};
  return quad;
}

// Only the border has ink. It lies inside the bounds, so the outer edge of the line follows the
// bounds and the inner edge lies one width further in.
PaintQuad rim_outline(Bounds<Pixels> bounds, Corners<Pixels> radii, float width, Hsla color) {
  PaintQuad quad;
  quad.bounds = bounds;
  quad.corner_radii = radii;
  quad.background = solid_background(Hsla{0, 0, 0, 0});
  quad.border_widths = Edges<Pixels>::all(px(width));
  quad.border_color = color;
  return quad;
}

// Takes two opposite corners, not an origin and a size.
Bounds<Pixels> rim_box(float x0, float y0, float x1, float y1) {
  return {{px(x0), px(y0)}, {px(x1 - x0), px(y1 - y0)}};
}

}  // namespace

// Runs `paint` under the mask (x0 … x1, y0 … y1) cut to the current mask
// and shrunk by a quarter device pixel, so each device pixel belongs to
// one run; a mask with no area skips it.
template <class F>
void rim_masked(Window& window, float x0, float y0, float x1, float y1, float scale, F&& paint) {
  const Bounds<Pixels> current = window.content_mask();
  // At scale 1 a run from 10 to 11 is masked to 10.25 … 10.75, which still holds the pixel's
  // centre at 10.5. Without the gap, two runs that meet at 11 could both touch one pixel and lay
  // their translucent ink there twice.
  const float q = 0.25f / scale;
  const float a = std::max(x0, current.origin.x.value()) + q;
  const float b = std::max(y0, current.origin.y.value()) + q;
  const float c = std::min(x1, current.right().value()) - q;
  const float d = std::min(y1, current.bottom().value()) - q;
  if (!(c > a) || !(d > b))
    return;
  window.with_content_mask(rim_box(a, b, c, d), std::forward<F>(paint));
}

float rim_snap(float value, float scale) {
  const float s = rim_valid_scale(scale);
  return std::round(value * s) / s;
}

// The line's width in logical units, a whole number of device pixels and at least one. Halves
// round down: scale 1.5 gives ceil(1.0) = 1 device pixel, or 0.67 logical, while scale 2 gives
// ceil(1.5) = 2, or 1 logical.
float rim_line(float scale) {
  const float s = rim_valid_scale(scale);
  return std::max(std::ceil(s - 0.5f), 1.0f) / s;
}

float rim_scale(const Window& window) { return rim_valid_scale(window.scale_factor()); }

// Each pass is one more line, drawn one line width further in than the last. Glow's 24 is also the
// divisor in rim_factor, so the two change together: a pass beyond 24 would raise a negative
// number to the power 1.5, and ink() turns the resulting NaN into no ink.
std::size_t rim_passes(RimStyle style) {
  switch (style) {
    case RimStyle::Hairline:
      return 1;
    case RimStyle::Glow:
      return 24;
    case RimStyle::Soft:
    case RimStyle::Etched:
    case RimStyle::Sheen:
      break;
  }
  return 2;
}

float rim_factor(RimStyle style, std::size_t pass) {
  switch (style) {
    case RimStyle::Hairline:
    case RimStyle::Etched:
      return 1;
    case RimStyle::Glow:
      return 0.6f * std::pow(1 - static_cast<float>(pass) / 24, 1.5f);
    case RimStyle::Soft:
    case RimStyle::Sheen:
      break;
  }
  return pass == 0 ? 1.0f : 0.4f;
}

// Linear between stops and flat beyond both ends. With stops 0→1, 2→1 and 12→0, position 7 lies
// halfway through the last segment and gives 0.5. No stops give 0.
float profile_value(std::span<const Stop> stops, float at) {
  if (stops.empty())
    return 0;
  // Written as a negation so that a NaN position also takes the first value.
  if (!(at > stops.front().position))
    return stops.front().value;
  for (std::size_t i = 1; i < stops.size(); ++i) {
    const Stop& a = stops[i - 1];
    const Stop& b = stops[i];
    // The first stop at or past the position closes the segment, so the order of the stops
    // matters.
    if (at <= b.position) {
      const float span = b.position - a.position;
      if (!(span > 0))
        return b.value;
      return a.value + (b.value - a.value) * (at - a.position) / span;
    }
  }
  return stops.back().value;
}

// Collects once per paint what ink() needs for each sample. The three layers of each side go from
// lowest to topmost, and the result is empty when the palette has no rim, in which case the
// callers here draw no line.
std::optional<Rim> Rim::make(const theme::Palette& palette, std::array<Hsla, 3> outside, std::array<Hsla, 3> inside,
                             Window& window, const App& app) {
  if (!(palette.rim > 0))
    return std::nullopt;
  Rim rim;
  const Size<Pixels> viewport = window.viewport_size();
  const float w = viewport.width.value();
  const float h = viewport.height.value();
  // The picture counts only with glass on, an image that has a frame, and a placement for it in
  // this viewport. Failing one of these, the picture stays unset and the palette's outer colour is
  // the ground.
  if (palette.glass && app.has_global<soft::GlassImage>()) {
    const std::shared_ptr<const RenderImage>& image = app.global<soft::GlassImage>().image;
    if (image && image->frame_count() > 0) {
      if (const std::optional<Bounds<Pixels>> placed = soft::glass_picture_bounds(viewport, image->size(0))) {
        rim.picture = image;
        rim.picture_bounds = *placed;
      }
    }
  }
  if (app.has_global<Glint>()) {
    if (const std::optional<Instant> start = app.global<Glint>().start) {
      const Instant now = app.background_executor().now();
      // Progress over 1.1 seconds. A start that is still ahead counts as 0, so the glint does not
      // run backwards.
      const float t = now > *start ? std::chrono::duration<float>(now - *start).count() / 1.1f : 0.0f;
      if (t < 1) {
        // The eased progress carries the glint's centre along x + y from -70 to w + h + 70, so it
        // enters and leaves outside the window's corners. In an 800 by 600 window, t = 0.5 gives
        // 1540 · 0.5 - 70 = 700, the middle of the diagonal.
        rim.glint = (w + h + 140) * (3 - 2 * t) * t * t - 70;
        // Each frame asks for the next while the glint runs. Once t reaches 1 neither the glint
        // nor the request is made, and the animation ends by itself.
        window.request_animation_frame();
      }
    }
  }
  rim.outside = outside;
  rim.inside = inside;
  // Made opaque because the luminance of the stacked layers ignores alpha.
  rim.base = palette.outer.with_alpha(1);
  rim.light = palette.dark ? palette.text : Hsla{0, 0, 0.98f, 1};
  rim.sheen_origin = 0;
  rim.sheen_length = w + h;
  rim.strength = palette.rim;
  rim.dark = palette.dark;
  rim.style = palette.rim_style;
  // Without a picture the ground is the same everywhere, so both sides' luminances are worked out
  // once here and ink() reuses them. With a picture they depend on the point.
  if (!rim.picture)
    rim.sides = std::pair(rim_luminance(rim_stack(rim.outside, rim.base)), rim_luminance(rim_stack(rim.inside, rim.base)));
  return rim;
}

// Finds the colour of one pass at one point by solving for alpha. It takes the luminance of the
// ground on both sides of the line, sets a target brighter than the brighter side or darker than
// the darker one, and returns the alpha that brings the inside ground to that target. `value` is
// the profile's value at the point, which Etched alone uses.
Hsla Rim::ink(std::size_t pass, Point<Pixels> at, float value) const {
  const float x = at.x.value();
  const float y = at.y.value();
  Hsla base_color = base;
  bool from_picture = false;
  if (picture) {
    const Size<DevicePixels> size = picture->size(0);
    const std::int64_t wp = size.width.value();
    const std::int64_t hp = size.height.value();
    const std::span<const std::uint8_t> bytes = picture->as_bytes(0);
    const float u = (x - picture_bounds.origin.x.value()) / picture_bounds.size.width.value();
    const float v = (y - picture_bounds.origin.y.value()) / picture_bounds.size.height.value();
    if (wp > 0 && hp > 0) {
      // A point outside the picture takes the nearest edge pixel.
      const std::int64_t col =
          std::clamp(base::saturate_cast<std::int64_t>(std::floor(u * static_cast<float>(wp))), std::int64_t{0}, wp - 1);
      const std::int64_t row =
          std::clamp(base::saturate_cast<std::int64_t>(std::floor(v * static_cast<float>(hp))), std::int64_t{0}, hp - 1);
      // Rows are packed with four bytes a pixel. The product is taken in 64 bits so a large
      // picture cannot overflow it.
      const std::uint64_t index = (static_cast<std::uint64_t>(row) * static_cast<std::uint64_t>(wp) +
                                   static_cast<std::uint64_t>(col)) * 4;
      // A buffer shorter than the size promises leaves from_picture false, and the palette's base
      // colour serves instead.
      if (index + 3 < bytes.size()) {
        // The bytes lie in the order blue, green, red, with the fourth ignored.
        const Rgba rgb{bytes[index + 2] / 255.0f, bytes[index + 1] / 255.0f, bytes[index] / 255.0f, 1};
        base_color = rgb.to_hsla();
        base_color.a = 1;
        from_picture = true;
      }
    }
  }
  float la = 0;
  float lb = 0;
  // The stored luminances hold for the base colour alone. A pixel read from the picture needs its
  // own stack, as does a failed read, since `sides` is unset whenever a picture is set.
  if (sides && !from_picture) {
    la = sides->first;
    lb = sides->second;
  } else {
    la = rim_luminance(rim_stack(outside, base_color));
    lb = rim_luminance(rim_stack(inside, base_color));
  }
  const float hi = std::max(la, lb);
  const float lo = std::min(la, lb);
  float g = 0;
  if (glint) {
    // x + y is constant along a diagonal, so the glint is a slanted band. It adds 0.16 at its
    // centre and about 0.06 at a distance of 70.
    const float q = (x + y - *glint) / 70;
    g = 0.16f * std::exp(-q * q);
  }
  float light_offset = 0.085f;
  float dark_offset = 0.07f;
  if (style == RimStyle::Etched) {
    // The light line is strongest at the top and weakest at the bottom: 0.2 at value 1, 0.08 at 0
    // and 0.04 at -1.
    light_offset = value >= 0 ? 0.08f + 0.12f * value : 0.08f + 0.04f * value;
    dark_offset = value <= 0 ? 0.08f - 0.12f * value : 0.08f - 0.04f * value;
  } else if (style == RimStyle::Sheen) {
    const float p = std::clamp((x + y - sheen_origin) / std::max(sheen_length, 1.0f), 0.0f, 1.0f);
    // Distance from the middle of the sheen, with flat ends. For p from 0.45 to 0.55 it is 0 and
    // the light offset stays at 0.03; for p up to 0.125 or from 0.875 it is 1 and the offset
    // reaches 0.2.
    const float q = std::clamp((std::abs(2 * p - 1) - 0.1f) / 0.65f, 0.0f, 1.0f);
    const float e = (3 - 2 * q) * q * q;
    light_offset = 0.17f * e + 0.03f;
    dark_offset = 0.08f * e + 0.03f;
  }
  // Starts from the brighter side, so the light line stands out against both.
  const float target_hi = hi + (g + light_offset) * strength;
  Hsla t = light;
  if (from_picture) {
    // The line borrows the picture's tint at a reduced saturation of at most 0.5. Rounding this
    // and the hue to coarse steps lets neighbouring samples match and merge.
    const float sigma = std::round(std::min(0.6f * base_color.s, 0.5f) * 50) / 50;
    t.s = sigma;
    // Grey gets hue 0, since differing hues without visible effect would still keep rim_same from
    // merging the runs.
    t.h = sigma > 0 ? std::round(base_color.h * 72) / 72 : 0;
    t.l = rim_clamp01(light.l);
  }
  t.a = 1;
  const float lt = rim_luminance(t);
  const float factor = rim_factor(style, pass);
  bool dark_line = false;
  float alpha = 0;
  // Solves lb + alpha · (lt - lb) = target_hi. With lb 0.2, a target of 0.285 and lt 0.9, alpha is
  // 0.085 / 0.7, about 0.12. When ink and ground are nearly equal no alpha would show, so it gives
  // 0 and avoids the division.
  const auto light_alpha = [&] {
    const float den = lt - lb;
    return std::abs(den) < 0.01f ? 0.0f : std::clamp((target_hi - lb) / den, 0.0f, 1.0f);
  };
  // The same equation with black ink of luminance 0. With lo and lb both 0.8 and d 0.07, alpha is
  // 0.07 / 0.8, about 0.09. A ground that is almost black cannot get darker and gives 0.
  const auto dark_alpha = [&](float d) {
    return std::abs(lb) < 0.01f ? 0.0f : std::clamp((lo - d - lb) / (0 - lb), 0.0f, 1.0f);
  };
  // Etched pairs a black outer line with a light one just inside it, in dark and light themes
  // alike. The other styles use light ink in a dark theme and black in a light one.
  if (style == RimStyle::Etched) {
    if (pass == 0) {
      dark_line = true;
      alpha = dark_alpha(strength * (dark ? 0.05f : 0.08f));
    } else {
      alpha = light_alpha();
    }
  } else if (dark) {
    alpha = factor * light_alpha();
  } else {
    dark_line = true;
    alpha = factor * dark_alpha(dark_offset * strength);
  }
  // Must come before the clamp, which would let NaN through.
  if (!std::isfinite(alpha))
    alpha = 0;
  // Steps of 1/510 are too fine to see as bands, yet make neighbouring samples equal so that they
  // merge.
  alpha = std::clamp(std::round(alpha * 510) / 510, 0.0f, 1.0f);
  if (dark_line)
    return Hsla{0, 0, 0, alpha};
  return Hsla{t.h, t.s, t.l, alpha};
}

// Walks down the column at x, samples each band at its middle and merges equal neighbours. The
// runs touch one another and cover the whole stretch from `from` to `to`, so callers can use them
// as masks without gaps.
std::vector<ColorRun> Rim::down(std::size_t pass, std::span<const Stop> stops, float x, float from, float to,
                                float scale) const {
  std::vector<ColorRun> runs;
  if (!std::isfinite(from) || !std::isfinite(to) || !(to > from))
    return runs;
  const float s = rim_valid_scale(scale);
  // Bands are about 1 logical unit high where the profile changes and 4 elsewhere, both snapped to
  // device pixels and never thinner than one. At scale 1.5 the fine band is 2 device pixels, or
  // 1.33 logical.
  const float fine = std::max(1 / s, rim_snap(1, s));
  const float coarse = std::max(rim_snap(4, s), fine);
  // Past the last stop the profile is flat, so a uniform rim has one colour
  // there: the rest of the stretch is a single run, as sampling it would
  // merge it.
  float flat_from = -k_far;
  for (const Stop& stop : stops)
    flat_from = std::max(flat_from, stop.position);
  float y = from;
  for (std::size_t n = 0; y < to && n < k_max_bands; ++n) {
    if (y > flat_from && uniform()) {
      const Hsla c = ink(pass, {px(x), px((y + to) / 2)}, profile_value(stops, to));
      if (!runs.empty() && rim_same(runs.back().color, c))
        runs.back().to = to;
      else
        runs.push_back({y, to, c});
      break;
    }
    float y1 = std::min(y + coarse, to);
    // Equal values at both ends do not prove the band flat, because the profile may bend in
    // between; so a stop strictly inside also calls for the fine step.
    bool changes = profile_value(stops, y) != profile_value(stops, y1);
    for (const Stop& stop : stops)
      changes = changes || (stop.position > y && stop.position < y1);
    if (changes)
      y1 = std::min(y + fine, to);
    const float mid = (y + y1) / 2;
    const Hsla c = ink(pass, {px(x), px(mid)}, profile_value(stops, mid));
    if (!runs.empty() && rim_same(runs.back().color, c))
      runs.back().to = y1;
    else
      runs.push_back({y, y1, c});
    y = y1;
  }
  // When the band limit ends the walk early, the last colour is stretched over the rest, so the
  // cover stays complete.
  if (!runs.empty())
    runs.back().to = to;
  return runs;
}

// Splits the width into vertical strips, each with the x at which down() samples it.
std::vector<Slice> Rim::slices(float from, float to, float scale) const {
  std::vector<Slice> out;
  if (!std::isfinite(from) || !std::isfinite(to))
    return out;
  const float s = rim_valid_scale(scale);
  if (style == RimStyle::Sheen) {
    // Sheen changes with x and needs narrow columns. From 0 to 30 at scale 1 the strips meet at 12
    // and 24 and are sampled at 6, 18 and 27.
    const float width = std::max(rim_snap(12, s), 1.0f);
    for (float x = from; x < to && out.size() < k_max_bands; x += width) {
      const float x1 = std::min(x + width, to);
      out.push_back({x, x1, (x + x1) / 2});
    }
    if (out.empty())
      out.push_back({from, to, (from + to) / 2});
    // The outer strips reach far past both ends, so the cover has no gap there, even if the strip
    // limit stopped the loop early.
    out.front().from = -k_far;
    out.back().to = k_far;
    return out;
  }
  // The other styles need two halves, each sampled at its own outer edge, where the vertical lines
  // run.
  const float mid = rim_snap((from + to) / 2, s);
  out.push_back({-k_far, mid, from});
  out.push_back({mid, k_far, to});
  return out;
}

// ---------------------------------------------------------------------------
// Joins

namespace joins {

namespace {
// Each thread has its own list, so no lock is needed, but a join is found only by a take() on the
// thread that added it.
std::vector<Join>& registry() {
  thread_local std::vector<Join> list;
  return list;
}
}  // namespace

void add(Join join) {
  std::vector<Join>& list = registry();
  // The oldest join makes room, so windows that add joins and are not painted cannot grow the list
  // without end.
  if (list.size() >= k_max_joins)
    list.erase(list.begin());
  list.push_back(join);
}

std::vector<Join> take(WindowId window, std::uint64_t frame) {
  std::vector<Join>& list = registry();
  std::vector<Join> out;
  // Removes each join of this window but returns just those of the given frame, so leftovers from
  // earlier frames vanish here. Joins of other windows stay. A second call for the same frame
  // finds nothing unless more were added.
  std::erase_if(list, [&](const Join& j) {
    if (!(j.window == window))
      return false;
    if (j.frame == frame)
      out.push_back(j);
    return true;
  });
  return out;
}

std::size_t pending() { return registry().size(); }

}  // namespace joins

namespace {

struct RimPiece {
  float from;
  float to;
};

// The extent with the side's joins cut out, in order of their starts.
std::vector<RimPiece> rim_pieces(float from, float to, std::span<const Join> all, std::uint8_t side) {
  std::vector<RimPiece> out;
  if (!(to > from))
    return out;
  std::vector<Join> cut;
  for (const Join& j : all)
    if (j.side == side)
      cut.push_back(j);
  // strong_order gives a total order even when a start is NaN, where a plain less-than would break
  // the sort's requirements.
  std::stable_sort(cut.begin(), cut.end(), [](const Join& a, const Join& b) {
    return std::strong_order(a.start, b.start) == std::strong_ordering::less;
  });
  // The cursor is the furthest end covered so far, which merges overlapping joins: from 0 to 100
  // with joins 20–40 and 30–60, the pieces are 0–20 and 60–100.
  float cursor = from;
  for (const Join& j : cut) {
    const float start = std::clamp(j.start, from, to);
    if (start > cursor)
      out.push_back({cursor, start});
    if (j.end > cursor)
      cursor = j.end;
  }
  if (to > cursor)
    out.push_back({cursor, to});
  return out;
}

void rim_paint_runs_vertical(const std::vector<ColorRun>& runs, float x, float width, Window& window) {
  for (const ColorRun& run : runs)
    if (run.to > run.from && run.color.a > 0)
      window.paint_quad(rim_quad(rim_box(x, run.from, x + width, run.to), run.color));
}

}  // namespace

// Draws a panel's top, left and right lines with rounded top corners, leaving the bottom open.
// Joins cut gaps into the straight sides, and each gap's rounded ends get a short arc that leads
// the line out of the panel. Every pass repeats this one line width further in.
void paint_panel_line(Bounds<Pixels> bounds, std::span<const Join> joins, const Rim& rim, Window& window) {
  const float s = rim_scale(window);
  const float line = rim_line(s);
  // Snaps both edges rather than one edge and the width, so each edge falls on a device pixel of
  // its own.
  const float x0 = rim_snap(bounds.origin.x.value(), s);
  const float x1 = rim_snap(bounds.origin.x.value() + bounds.size.width.value(), s);
  const float y0 = rim_snap(bounds.origin.y.value(), s);
  const float y1 = rim_snap(bounds.origin.y.value() + bounds.size.height.value(), s);
  if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1) || !(x1 > x0) ||
      !(y1 > y0))
    return;
  const float r12 = rim_snap(12, s);
  const float r10 = rim_snap(10, s);
  const float r2 = rim_snap(2, s);
  // Full value on the top two units, then a fall to 0 at the end of the corner. The straight sides
  // start where it is already 0.
  const Stop profile[] = {{y0, 1}, {y0 + r2, 1}, {y0 + r12, 0}};
  const float step = std::max(1 / s, rim_snap(4, s));
  for (std::size_t t = 0; t < rim_passes(rim.style); ++t) {
    const float i = static_cast<float>(t) * line;
    // Top side.
    const float m = std::max(i, r12);
    for (const RimPiece& piece : rim_pieces(x0 + m, x1 - m, joins, 0)) {
      std::vector<ColorRun> runs;
      float x = piece.from;
      // A uniform rim gives every sample along the side one colour.
      if (rim.uniform() && x < piece.to) {
        runs.push_back({x, piece.to, rim.ink(t, {px((x + piece.to) / 2), px(y0 + i)}, 1)});
        x = piece.to;
      }
      for (std::size_t n = 0; x < piece.to && n < k_max_bands; ++n) {
        const float xe = std::min(x + step, piece.to);
        const Hsla c = rim.ink(t, {px((x + xe) / 2), px(y0 + i)}, 1);
        if (!runs.empty() && rim_same(runs.back().color, c))
          runs.back().to = xe;
        else
          runs.push_back({x, xe, c});
        x = xe;
      }
      for (const ColorRun& run : runs)
        if (run.to > run.from && run.color.a > 0)
          window.paint_quad(rim_quad(rim_box(run.from, y0 + i, run.to, y0 + i + line), run.color));
    }
    // Left and right sides.
    const float side_from = i >= r12 ? y0 + i + line : y0 + r12;
    for (const RimPiece& piece : rim_pieces(side_from, y1, joins, 1))
      rim_paint_runs_vertical(rim.down(t, profile, x0 + i, piece.from, piece.to, s), x0 + i, line, window);
    for (const RimPiece& piece : rim_pieces(side_from, y1, joins, 2))
      rim_paint_runs_vertical(rim.down(t, profile, x1 - i - line, piece.from, piece.to, s), x1 - i - line, line,
                              window);
    // Top corners.
    const float corner = std::max(r12 - i, 0.0f);
    Corners<Pixels> radii = Corners<Pixels>::all(px(0));
    radii.top_left = px(corner);
    radii.top_right = px(corner);
    // The outline spans the whole panel, but the masks below let through only the two corner
    // squares.
    const Bounds<Pixels> outline = rim_box(x0 + i, y0 + i, x1 - i, y1);
    const float boxes[2][2] = {{x0 + i, x0 + r12}, {x1 - r12, x1 - i}};
    for (const auto& box : boxes) {
      // Passes inset by the full radius or more have no arc left to draw.
      if (!(box[1] > box[0]))
        continue;
      for (const ColorRun& run : rim.down(t, profile, (box[0] + box[1]) / 2, y0 + i, y0 + r12, s))
        rim_masked(window, box[0], run.from, box[1], run.to, s,
                   [&] { window.paint_quad(rim_outline(outline, radii, line, run.color)); });
    }
    // Join feet: the panel's part of each join's fillet circle.
    for (const Join& j : joins) {
      // The circle's centre lies 10 units outside the panel. Its ring of one line width therefore
      // covers insets i to i + line at the point where it meets the side, and continues that
      // pass's line without a step.
      const float f = r10 + i + line;
      // A single stop makes the profile constant: 1 to match the top line, 0 to match the sides
      // below their corners.
      const Stop foot_stop[] = {{0, j.side == 0 ? 1.0f : 0.0f}};
      const auto foot = [&](float along_from, float along_to, float at) {
        if (!(along_to > along_from))
          return;
        float bx0, by0, bx1, by1, cx, cy;
        if (j.side == 0) {
          bx0 = along_from, bx1 = along_to, by0 = y0, by1 = y0 + i + line;
          cx = at, cy = y0 - r10;
        } else if (j.side == 1) {
          bx0 = x0, bx1 = x0 + i + line, by0 = along_from, by1 = along_to;
          cx = x0 - r10, cy = at;
        } else {
          bx0 = x1 - i - line, bx1 = x1, by0 = along_from, by1 = along_to;
          cx = x1 + r10, cy = at;
        }
        const Bounds<Pixels> circle = rim_box(cx - f, cy - f, cx + f, cy + f);
        const std::vector<ColorRun> runs = rim.down(t, foot_stop, (bx0 + bx1) / 2, by0, by1, s);
        for (const ColorRun& run : runs)
          rim_masked(window, bx0, std::max(by0, run.from), bx1, std::min(by1, run.to), s, [&] {
            window.paint_quad(rim_outline(circle, Corners<Pixels>::all(px(f)), line, run.color));
          });
      };
      // A square end has no arc; the side's line simply stops at the gap.
      if (j.rounded_start)
        foot(j.start, j.start + f, j.start);
      if (j.rounded_end)
        foot(j.end - f, j.end, j.end);
    }
  }
}

// Draws a closed rounded outline. A quad's border has one colour, so the same outline is painted
// once for each strip and run, each time masked to that cell, and the cells together form the
// gradient.
void paint_box_line(Bounds<Pixels> bounds, const Rim& rim, Window& window, float radius) {
  const float s = rim_scale(window);
  const float line = rim_line(s);
  const float x0 = rim_snap(bounds.origin.x.value(), s);
  const float y0 = rim_snap(bounds.origin.y.value(), s);
  const float x1 = rim_snap(bounds.origin.x.value() + bounds.size.width.value(), s);
  const float y1 = rim_snap(bounds.origin.y.value() + bounds.size.height.value(), s);
  if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1) || !(x1 > x0) ||
      !(y1 > y0))
    return;
  const float w = x1 - x0;
  const float h = y1 - y0;
  // A radius beyond half the box is the box's own rounding.
  const float r = std::min(rim_snap(radius > 0 && std::isfinite(radius) ? radius : 0, s), std::min(w, h) / 2);
  const float r2 = rim_snap(2, s);
  // Runs from 1 at the top through 0 between the corners to -1 at the bottom, which is how Etched
  // tells the upper edge from the lower.
  const Stop profile[] = {{y0, 1}, {y0 + r2, 1}, {y0 + r, 0}, {y1 - r, 0}, {y1 - r2, -1}, {y1, -1}};
  const std::vector<Slice> strips = rim.slices(x0, x1, s);
  for (std::size_t t = 0; t < rim_passes(rim.style); ++t) {
    const float i = static_cast<float>(t) * line;
    // Stops when the inset has used up the box: a box 30 units wide has no room left at an inset
    // of 15.
    if (!(w - 2 * i > 0) || !(h - 2 * i > 0))
      break;
    const Bounds<Pixels> outline = rim_box(x0 + i, y0 + i, x1 - i, y1 - i);
    const Corners<Pixels> radii = Corners<Pixels>::all(px(std::max(r - i, 0.0f)));
    for (const Slice& strip : strips)
      for (const ColorRun& run : rim.down(t, profile, strip.sample, y0, y1, s))
        rim_masked(window, std::clamp(strip.from, x0, x1), run.from, std::clamp(strip.to, x0, x1), run.to, s,
                   [&] { window.paint_quad(rim_outline(outline, radii, line, run.color)); });
  }
}

// Fills the part of a square that lies outside a quarter circle, next to the named corner: 0 top
// left, 1 top right, 2 bottom left, 3 bottom right. Another corner, or a size or position that is
// not usable, paints nothing.
void paint_fillet(std::uint8_t corner, Hsla color, Window& window, float x, float y, float size) {
  if (!(size > 0) || !std::isfinite(size) || !std::isfinite(x) || !std::isfinite(y) || corner > 3)
    return;
  const float d = size;
  // The centre of the quarter circle: the square's corner opposite `corner`.
  const float cx = corner == 1 || corner == 3 ? x : x + d;
  const float cy = corner >= 2 ? y : y + d;
  // A ring around that centre, its inner edge the circle of radius d and its
  // outer edge beyond the square's far corner (d·√2 away), clipped to the
  // square: what is left is the fillet. A rounded quad, not a path, since
  // every panel's first frame shows two of these, and the path pipeline's
  // multisampled drawing is the slowest to bring up on a software renderer.
  const float band = d / 2;
  // For a size of 12 the ring runs from 12 to 18, and the square's far corner is 16.97 from the
  // centre, so the ring covers it with no hole.
  const float outer = d + band;
  const Bounds<Pixels> ring = rim_box(cx - outer, cy - outer, cx + outer, cy + outer);
  window.with_content_mask(rim_box(x, y, x + d, y + d), [&] {
    window.paint_quad(rim_outline(ring, Corners<Pixels>::all(px(outer)), band, color));
  });
}

// ---------------------------------------------------------------------------
// Elements

namespace {

void rim_prepaint_nothing(Bounds<Pixels>, Window&, App&) {}

// Lays the element over its parent at full size without taking room in the layout.
template <class C>
C rim_fill_parent(C&& c) {
  StyleRefinement& s = c.style();
  s.position = Position::Absolute;
  s.inset.top = Length(px(0));
  s.inset.left = Length(px(0));
  s.size.width = Length(relative(1));
  s.size.height = Length(relative(1));
  return std::move(c);
}

// Paints a panel's top corners and rim on an outline `margin` beyond the element's own bounds. The
// fillets come first so that the rim lies over them, and their size of 12 matches the corner
// radius in paint_panel_line.
struct NotchesPaint {
  theme::Palette palette;
  float margin = 2;
  void operator()(Bounds<Pixels> b, NoState&, Window& window, App& app) const {
    const Bounds<Pixels> outline{{b.origin.x - px(margin), b.origin.y - px(margin)},
                                 {b.size.width + px(2 * margin), b.size.height + px(2 * margin)}};
    if (palette.outer.a > 0) {
      paint_fillet(0, palette.outer, window, outline.origin.x.value(), outline.origin.y.value(), 12);
      paint_fillet(1, palette.outer, window, outline.right().value() - 12, outline.origin.y.value(), 12);
    }
    // Taken before the rim is made, so the window's joins are cleared even when the palette has no
    // rim. They must have been added earlier in the same frame, and the first panel to paint gets
    // them all.
    const std::vector<Join> taken = joins::take(window.window_id(), window.frames_drawn());
    const Hsla clear{0, 0, 0, 0};
    if (const std::optional<Rim> rim =
            Rim::make(palette, {palette.tint, palette.outer, clear}, {palette.tint, palette.center, clear}, window, app))
      paint_panel_line(outline, taken, *rim, window);
  }
};

// Both sides share the tint and the centre colour; the card on top of the inside is what sets the
// box apart from its surroundings.
struct BoxRimPaint {
  theme::Palette palette;
  float radius = 0;
  void operator()(Bounds<Pixels> b, NoState&, Window& window, App& app) const {
    const Hsla clear{0, 0, 0, 0};
    if (const std::optional<Rim> rim = Rim::make(palette, {palette.tint, palette.center, clear},
                                                 {palette.tint, palette.center, palette.card}, window, app))
      paint_box_line(b, *rim, window, radius);
  }
};

struct SamplePaint {
  theme::Palette palette;
  void operator()(Bounds<Pixels> b, NoState&, Window& window, App& app) const {
    const Hsla p = tavrolith_components::kit::over(palette.card, palette.center);
    std::optional<Rim> rim = Rim::make(palette, {palette.tint, p, palette.outer},
                                       {palette.tint, tavrolith_components::kit::over(palette.outer, p), palette.center},
                                       window, app);
    if (!rim)
      return;
    // Fits the sheen to the sample instead of the whole window. For bounds of 100 by 60, l is 112
    // and the sheen is 224 long, starting 26.88 before the top left corner, so that corner sits at
    // p = 0.12, within the bright end.
    const float l = b.size.width.value() + b.size.height.value() - 4 * 12;
    rim->sheen_origin = b.origin.x.value() + b.origin.y.value() - 0.24f * l;
    rim->sheen_length = 2 * l;
    paint_box_line(b, *rim, window, 12);
  }
};

// Takes its size from the width alone, so the element should be square.
struct FilletPaint {
  std::uint8_t corner = 0;
  Hsla color;
  void operator()(Bounds<Pixels> b, NoState&, Window& window, App&) const {
    paint_fillet(corner, color, window, b.origin.x.value(), b.origin.y.value(), b.size.width.value());
  }
};

}  // namespace

// The palette is copied when the element is built, so a theme change shows once the element is
// built again.
Canvas<void> panel_notches(const App& app) {
  return rim_fill_parent(canvas(&rim_prepaint_nothing, NotchesPaint{app.global<theme::Palette>(), 2}));
}

Canvas<void> box_rim(const App& app, float radius) {
  theme::Palette p = app.global<theme::Palette>();
  // Boxes fall back to Soft for these two, which keeps them at two passes and two strips instead
  // of Glow's 24 passes or Sheen's narrow columns.
  if (p.rim_style == RimStyle::Sheen || p.rim_style == RimStyle::Glow)
    p.rim_style = RimStyle::Soft;
  return rim_fill_parent(canvas(&rim_prepaint_nothing, BoxRimPaint{p, radius}));
}

// Builds a small preview of one style: a tile in the outer colour with a panel set in from the top
// and left. The style replaces the theme's in a copy of the palette, so the theme itself is
// untouched.
Div rim_sample(RimStyle style, const App& app, float radius) {
  theme::Palette p = app.global<theme::Palette>();
  p.rim_style = style;
  const float r = radius > 0 && std::isfinite(radius) ? radius : 0;
  Div tile = div();
  StyleRefinement& ts = tile.style();
  ts.background = Fill(p.outer);
  ts.corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(r)));
  ts.overflow.x = Overflow::Hidden;
  ts.overflow.y = Overflow::Hidden;
  ts.position = Position::Relative;
  Div inner = div();
  StyleRefinement& is = inner.style();
  is.position = Position::Absolute;
  is.inset.top = Length(px(14));
  is.inset.right = Length(px(0));
  is.inset.bottom = Length(px(0));
  is.inset.left = Length(px(16));
  is.background = Fill(p.center);
  is.corner_radii.top_left = AbsoluteLength(px(12));
  is.corner_radii.bottom_right = AbsoluteLength(px(r));
  auto paint = canvas(&rim_prepaint_nothing, SamplePaint{p});
  StyleRefinement& cs = paint.style();
  cs.position = Position::Absolute;
  cs.inset.top = Length(px(0));
  cs.inset.left = Length(px(0));
  // The canvas reaches 24 units past the panel's right and bottom, and the tile's hidden overflow
  // cuts those edges off, so the closed outline shows only its top and left lines.
  cs.inset.right = Length(px(-24));
  cs.inset.bottom = Length(px(-24));
  return std::move(tile).child(std::move(inner).child(std::move(paint)));
}

// Sets no position or size, so the caller has to place it and give it a width.
Canvas<void> concave_corner(std::uint8_t corner, Hsla color) {
  return canvas(&rim_prepaint_nothing, FilletPaint{corner, color});
}

}  // namespace tavrolith_ui::components
