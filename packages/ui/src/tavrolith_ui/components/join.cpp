// Glass fills and joins of the panel chrome.
#include "tavrolith_ui/components/join.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <numbers>
#include <optional>

#include "fendrel/window/window.h"
#include "fendrel/executor/instant.h"
#include "tavrolith_ui/soft/glass.h"
#include "tavrolith_ui/theme/palette.h"

namespace tavrolith_ui::components {

using namespace fendrel;

namespace {

// The paint step of `frosted`. It carries just the radius; palette and wallpaper are looked up at
// each paint, so a change of either shows without rebuilding the canvas.
struct FrostedPaint {
  float radius = 0;
  void operator()(Bounds<Pixels> bounds, NoState&, Window& window, App& app) const {
    paint_frosted(bounds, radius, window, app);
  }
};

void frosted_prepaint(Bounds<Pixels>, Window&, App&) {}

// A filled quad with no border. paint_frosted uses it for its layers, and with a clear fill as the
// base of its edge line.
PaintQuad frosted_quad(Bounds<Pixels> bounds, Corners<Pixels> radii, Hsla fill) {
  PaintQuad quad;
  quad.bounds = bounds;
  quad.corner_radii = radii;
  quad.background = solid_background(fill);
  quad.border_widths = Edges<Pixels>::all(px(0));
  quad.border_color = Hsla{0, 0, 0, 0};
  return quad;
}

}  // namespace

// Paints from back to front: picture or solid ground, tint, centre, card, border. The layers are
// translucent, so changing their order changes the resulting colour.
void paint_frosted(Bounds<Pixels> bounds, float radius, Window& window, App& app) {
  if (!app.has_global<theme::Palette>())
    return;
  const theme::Palette& p = app.global<theme::Palette>();
  const float r = radius > 0 && std::isfinite(radius) ? radius : 0;
  const Corners<Pixels> radii = Corners<Pixels>::all(px(r));
  bool pictured = false;
  if (app.has_global<soft::GlassImage>()) {
    const std::shared_ptr<const RenderImage>& image = app.global<soft::GlassImage>().image;
    if (image && image->frame_count() > 0) {
      // The picture is placed against the whole viewport, not against `bounds`, so a surface shows
      // the piece of wallpaper that belongs at its position. A missing image, an image without
      // frames, no placement or a failed paint each leave `pictured` false and lead to the solid
      // ground below.
      const std::optional<Bounds<Pixels>> placed = soft::glass_picture_bounds(window.viewport_size(), image->size(0));
      if (placed)
        pictured = window.paint_image(bounds, *placed, radii, image, 0, false).has_value();
    }
  }
  // The layers are translucent over a background: without its picture
  // under them (a video plays behind the window) what the surface covers
  // would read through, so they lie on a solid ground of the panel colour.
  if (!pictured && p.glass)
    window.paint_quad(frosted_quad(bounds, radii, p.center.with_alpha(1)));
  window.paint_quad(frosted_quad(bounds, radii, p.tint));
  window.paint_quad(frosted_quad(bounds, radii, p.center));
  window.paint_quad(frosted_quad(bounds, radii, p.card));
  PaintQuad edge = frosted_quad(bounds, radii, Hsla{0, 0, 0, 0});
  edge.border_widths = Edges<Pixels>::all(px(1));
  edge.border_color = p.border;
  window.paint_quad(edge);
}

Canvas<void> frosted(float radius) { return canvas(&frosted_prepaint, FrostedPaint{radius}); }

// ---------------------------------------------------------------------------
// Joins

namespace {

// Turns two corners into origin and size. It does not sort them; callers pass the smaller corner
// first.
Bounds<Pixels> join_box(float x0, float y0, float x1, float y1) { return {{px(x0), px(y0)}, {px(x1 - x0), px(y1 - y0)}}; }

// A quad with a clear inside and a width for each side, so that a side of width zero leaves the
// outline open there.
PaintQuad join_ring(Bounds<Pixels> bounds, Corners<Pixels> radii, Edges<Pixels> widths, Hsla color) {
  PaintQuad quad;
  quad.bounds = bounds;
  quad.corner_radii = radii;
  quad.background = solid_background(Hsla{0, 0, 0, 0});
  quad.border_widths = widths;
  quad.border_color = color;
  return quad;
}

// Paints `quad` under the clip cut to the strip, the run and the current
// mask, shrunk by a quarter device pixel; nothing when that has no area.
void join_masked(Window& window, float scale, std::array<float, 4> clip, const PaintQuad& quad) {
  const Bounds<Pixels> current = window.content_mask();
  // The inset is in device pixels: at scale 2 it is 0.125 logical pixels on each edge. A clip one
  // device pixel wide keeps half a pixel, and one of half a pixel or less vanishes. The negated
  // tests below also reject a clip edge that is not a number.
  const float q = 0.25f / scale;
  const float a = std::max(clip[0], current.origin.x.value()) + q;
  const float b = std::max(clip[1], current.origin.y.value()) + q;
  const float c = std::min(clip[2], current.right().value()) - q;
  const float d = std::min(clip[3], current.bottom().value()) - q;
  if (!(c > a) || !(d > b))
    return;
  window.with_content_mask(join_box(a, b, c, d), [&] { window.paint_quad(quad); });
}

// Intersects a cell with a rectangle. The result may be inverted when they do not meet;
// join_masked drops such a box.
std::array<float, 4> join_cut(std::array<float, 4> a, float x0, float y0, float x1, float y1) {
  return {std::max(a[0], x0), std::max(a[1], y0), std::min(a[2], x1), std::min(a[3], y1)};
}

void join_prepaint_nothing(Bounds<Pixels>, Window&, App&) {}

// Registers the opening in the prepaint step, ahead of the canvas's own paint. An element that is
// clipped away registers nothing.
struct JoinPrepaint {
  std::uint8_t side = 0;
  void operator()(Bounds<Pixels> bounds, Window& window, App&) const {
    if (const std::optional<Join> join = join_opening(bounds, side, window))
      joins::add(*join);
  }
};

// Holds the palette by value, as it was when panel_join built the canvas, so the paint does not
// depend on a reference into the app.
struct JoinPaint {
  std::uint8_t side = 0;
  theme::Palette palette;
  void operator()(Bounds<Pixels> bounds, NoState&, Window& window, App& app) const {
    paint_join(bounds, side, palette, window, app);
  }
};

}  // namespace

// Works along the panel edge that the element touches, and widens its range by one corner radius
// at both ends for the curves that lead into the panel. With r10 at 10, an element from 100 to 140
// opens 90 to 150; a mask that begins at 95 cuts this to 95 to 150.
std::optional<Join> join_opening(Bounds<Pixels> b, std::uint8_t side, Window& window) {
  if (side > 2)
    return std::nullopt;
  const float s = rim_scale(window);
  const float r10 = rim_snap(10, s);
  // The top side runs along x; left and right run along y. The snapped values below follow this
  // choice.
  const bool along_x = side == 0;
  const float start = rim_snap(along_x ? b.origin.x.value() : b.origin.y.value(), s);
  const float end = rim_snap(along_x ? b.origin.x.value() + b.size.width.value() : b.origin.y.value() + b.size.height.value(), s);
  const Bounds<Pixels> mask = window.content_mask();
  const float v0 = rim_snap(along_x ? mask.origin.x.value() : mask.origin.y.value(), s);
  const float v1 = rim_snap(along_x ? mask.right().value() : mask.bottom().value(), s);
  const float from = std::max(start - r10, v0);
  const float to = std::min(end + r10, v1);
  if (!std::isfinite(from) || !std::isfinite(to) || !(to > from))
    return std::nullopt;
  Join join;
  join.start = from;
  join.end = to;
  join.side = side;
  // Exact comparison works here because `from` and `to` are either these same values or the
  // mask's. An end counts as rounded only if the mask left its whole curve; in the example cut at
  // 95, rounded_start is false and rounded_end true.
  join.rounded_start = from == start - r10;
  join.rounded_end = to == end + r10;
  // The window and frame stamps tell this opening from those of other windows and earlier frames.
  join.window = window.window_id();
  join.frame = window.frames_drawn();
  return join;
}

// Draws the element's outline as a box that is open towards the panel, plus two curves that flare
// out to the panel's edge. s0 and s1 are the ends along that edge, d is the edge shared with the
// panel, and e is the depth away from it.
void paint_join(Bounds<Pixels> b, std::uint8_t side, const theme::Palette& p, Window& window, const App& app) {
  if (side > 2)
    return;
  const Hsla clear{0, 0, 0, 0};
  const std::optional<Rim> made = Rim::make(p, {p.tint, p.outer, clear}, {p.tint, p.center, clear}, window, app);
  if (!made)
    return;
  const Rim& rim = *made;
  const float s = rim_scale(window);
  const float line = rim_line(s);
  const float r10 = rim_snap(10, s);
  const float r2 = rim_snap(2, s);
  const bool top = side == 0;
  const float s0 = rim_snap(top ? b.origin.x.value() : b.origin.y.value(), s);
  const float s1 = rim_snap(top ? b.origin.x.value() + b.size.width.value() : b.origin.y.value() + b.size.height.value(), s);
  // The shared edge is the element's bottom for a top join, its right for a left join and its left
  // for a right join.
  const float d = rim_snap(side == 0   ? b.origin.y.value() + b.size.height.value()
                           : side == 1 ? b.origin.x.value() + b.size.width.value()
                                       : b.origin.x.value(),
                           s);
  const float e = rim_snap(top ? b.size.height.value() : b.size.width.value(), s);
  const float t_edge = d - e;
  if (!std::isfinite(s0) || !std::isfinite(s1) || !std::isfinite(d) || !std::isfinite(e) || !(s1 > s0) || !(e > 0))
    return;
  std::vector<Stop> stops;
  float run_from = 0;
  float run_to = 0;
  std::vector<Slice> strips;
  if (top) {
    // Each stop is a position along y with a value from -1 to 1. A top join has 1 at its upper
    // edge, 0 along its straight sides and 1 again where it meets the panel.
    stops = {{t_edge, 1}, {t_edge + r2, 1}, {t_edge + r10, 0}, {d - r10, 0}, {d, 1}};
    run_from = t_edge;
    run_to = d;
    strips = rim.slices(s0, s1, s);
  } else {
    // With s0 = 100, s1 = 140, r10 = 10 and r2 = 2 the stops are 90:0, 100:1, 102:1, 110:0, 130:0,
    // 138:-1, 140:-1 and 150:0. The two ends thus get opposite signs, and the range covers both
    // curves.
    stops = {{s0 - r10, 0}, {s0, 1}, {s0 + r2, 1}, {s0 + r10, 0}, {s1 - r10, 0}, {s1 - r2, -1}, {s1, -1}, {s1 + r10, 0}};
    run_from = s0 - r10;
    run_to = s1 + r10;
    strips = side == 1 ? rim.slices(d - e, d, s) : rim.slices(d, d + e, s);
  }
  for (std::size_t pass = 0; pass < rim_passes(rim.style); ++pass) {
    // Pass n lies n lines further inside the element. Its convex corners shrink while the flaring
    // curves grow, which keeps all passes concentric: with a line of 1 and r10 of 10, the first
    // pass has corner 10 and f 11, the second corner 9 and f 12.
    const float n = static_cast<float>(pass) * line;
    const float f = r10 + n + line;
    const float corner = std::max(r10 - n, 0.0f);
    const Corners<Pixels> round_all = Corners<Pixels>::all(px(f));
    const Edges<Pixels> ring = Edges<Pixels>::all(px(line));
    for (const Slice& strip : strips) {
      // Strips divide x and runs divide y. Every cell paints the same full shapes under its own
      // small mask, so the colour can change from cell to cell without breaking the line.
      for (const ColorRun& run : rim.down(pass, stops, strip.sample, run_from, run_to, s)) {
        const std::array<float, 4> cell{strip.from, run.from, strip.to, run.to};
        // The box is drawn only while the inset leaves it an area: two insets must fit in the
        // length and one in the depth.
        const bool outline = 2 * n < s1 - s0 && n < e;
        if (side == 1) {
          if (outline) {
            Corners<Pixels> radii = Corners<Pixels>::all(px(0));
            radii.top_left = px(corner);
            radii.bottom_left = px(corner);
            // The outline stops at d - r10, where the curves take over, and its right border is
            // zero so that no line separates the element from the panel.
            join_masked(window, s, join_cut(cell, d - e, s0, d - r10, s1),
                        join_ring(join_box(d - e + n, s0 + n, d, s1 - n), radii,
                                  Edges<Pixels>{px(line), px(0), px(line), px(line)}, run.color));
          }
          // The ring is centred one radius outside the corner, at (d - r10, s0 - r10), and the
          // clip keeps the quarter facing the element. Its lowest point is s0 + n + line, the
          // lower edge of the outline's top line, so the two pieces meet. The next call mirrors
          // this at s1.
          join_masked(window, s, join_cut(cell, d - r10, s0 - r10, d, s0 + n + line),
                      join_ring(join_box(d - r10 - f, s0 - r10 - f, d - r10 + f, s0 - r10 + f), round_all, ring,
                                run.color));
          join_masked(window, s, join_cut(cell, d - r10, s1 - n - line, d, s1 + r10),
                      join_ring(join_box(d - r10 - f, s1 + r10 - f, d - r10 + f, s1 + r10 + f), round_all, ring,
                                run.color));
        } else if (side == 2) {
          // The mirror image of the left join: the left border is open and the curves occupy d to
          // d + r10.
          if (outline) {
            Corners<Pixels> radii = Corners<Pixels>::all(px(0));
            radii.top_right = px(corner);
            radii.bottom_right = px(corner);
            join_masked(window, s, join_cut(cell, d + r10, s0, d + e, s1),
                        join_ring(join_box(d, s0 + n, d + e - n, s1 - n), radii,
                                  Edges<Pixels>{px(line), px(line), px(line), px(0)}, run.color));
          }
          join_masked(window, s, join_cut(cell, d, s0 - r10, d + r10, s0 + n + line),
                      join_ring(join_box(d + r10 - f, s0 - r10 - f, d + r10 + f, s0 - r10 + f), round_all, ring,
                                run.color));
          join_masked(window, s, join_cut(cell, d, s1 - n - line, d + r10, s1 + r10),
                      join_ring(join_box(d + r10 - f, s1 + r10 - f, d + r10 + f, s1 + r10 + f), round_all, ring,
                                run.color));
        } else {
          // The same construction turned by a quarter: the bottom border is open, and the curves
          // lie left of s0 and right of s1.
          if (outline) {
            Corners<Pixels> radii = Corners<Pixels>::all(px(0));
            radii.top_left = px(corner);
            radii.top_right = px(corner);
            join_masked(window, s, join_cut(cell, s0, t_edge, s1, d - r10),
                        join_ring(join_box(s0 + n, t_edge + n, s1 - n, d), radii,
                                  Edges<Pixels>{px(line), px(line), px(0), px(line)}, run.color));
          }
          join_masked(window, s, join_cut(cell, s0 - r10, d - r10, s0 + n + line, d),
                      join_ring(join_box(s0 - r10 - f, d - r10 - f, s0 - r10 + f, d - r10 + f), round_all, ring,
                                run.color));
          join_masked(window, s, join_cut(cell, s1 - n - line, d - r10, s1 + r10, d),
                      join_ring(join_box(s1 + r10 - f, d - r10 - f, s1 + r10 + f, d - r10 + f), round_all, ring,
                                run.color));
        }
      }
    }
  }
}

Canvas<void> panel_join(std::uint8_t side, const App& app) {
  return canvas(JoinPrepaint{side}, JoinPaint{side, app.global<theme::Palette>()});
}

// ---------------------------------------------------------------------------
// The metal ring

namespace {

// One clock for all metal rings in the process, so they move in step and a rebuilt canvas carries
// on instead of starting over.
std::optional<Instant>& metal_start() {
  static std::optional<Instant> start;
  return start;
}

// Whether (x, y) lies inside the rounded rectangle, by the elliptical
// corner test.
bool metal_inside(float x, float y, float x0, float y0, float x1, float y1, float r) {
  if (x < x0 || x > x1 || y < y0 || y > y1)
    return false;
  // (cx, cy) is the point moved into the rectangle inset by r; if that does not move it, the point
  // is clear of the corners. With a box from 0 to 20 and r = 5, (1, 1) gives u = v = -0.8 and
  // 1.28, outside, while (2, 2) gives 0.72, inside.
  const float cx = x < x0 + r ? x0 + r : (x > x1 - r ? x1 - r : x);
  const float cy = y < y0 + r ? y0 + r : (y > y1 - r ? y1 - r : y);
  if (!(r > 0) || (cx == x && cy == y))
    return true;
  const float u = (x - cx) / r;
  const float v = (y - cy) / r;
  return u * u + v * v <= 1;
}

struct MetalPaint {
  float radius = 0;
  void operator()(Bounds<Pixels> bounds, NoState&, Window& window, App& app) const {
    // A frame that nobody sees costs nothing: no paint, no next frame.
    const Bounds<Pixels> mask = window.content_mask();
    const float vx0 = std::max(bounds.origin.x.value(), mask.origin.x.value());
    const float vy0 = std::max(bounds.origin.y.value(), mask.origin.y.value());
    const float vx1 = std::min(bounds.right().value(), mask.right().value());
    const float vy1 = std::min(bounds.bottom().value(), mask.bottom().value());
    if (!(vx1 > vx0) || !(vy1 > vy0))
      return;
    // Reduced motion keeps time at 0 and requests no frame, which leaves a still ring.
    float t = 0;
    if (!app.reduced_motion()) {
      const Instant now = app.background_executor().now();
      std::optional<Instant>& start = metal_start();
      if (!start)
        start = now;
      t = std::chrono::duration<float>(now - *start).count();
      window.request_animation_frame();
    }
    paint_liquid_metal(bounds, radius, t, window);
  }
};

}  // namespace

float metal_lightness(float y) {
  // Linear interpolation between these knots, with the end values held outside them. For y = 0 the
  // pair is 0.72 at -0.2 and 0.97 at 0.2, giving 0.845. The knots must rise strictly, since their
  // differences are divisors, and both arrays must stay in step.
  static constexpr std::array<float, 9> ys{-1.2f, -0.8f, -0.5f, -0.2f, 0.2f, 0.6f, 0.95f, 1.25f, 1.6f};
  static constexpr std::array<float, 9> ls{0.03f, 0.10f, 0.38f, 0.72f, 0.97f, 0.86f, 0.55f, 0.27f, 0.05f};
  if (!(y > ys.front()))
    return ls.front();
  for (std::size_t i = 1; i < ys.size(); ++i)
    if (y <= ys[i])
      return ls[i - 1] + (ls[i] - ls[i - 1]) * (y - ys[i - 1]) / (ys[i] - ys[i - 1]);
  return ls.back();
}

// Paints a dark base, then the ring as small cells, then two thin shading lines, and last the
// inner face, which covers the part of the cells that reaches too far in.
void paint_liquid_metal(Bounds<Pixels> bounds, float radius, float seconds, Window& window) {
  const float s = rim_scale(window);
  const float e1 = rim_line(s);
  // Rounds to whole device pixels, halves downward, and never below one. At scale 1.25, 2 logical
  // pixels are 2.5 device pixels and become 2, or 1.6 logical.
  const float e2 = std::max(std::ceil(2 * s - 0.5f), 1.0f) / s;
  const float w3 = std::max(std::ceil(3 * s - 0.5f), 1.0f) / s;
  const float x = rim_snap(bounds.origin.x.value(), s);
  const float y = rim_snap(bounds.origin.y.value(), s);
  const float x1 = rim_snap(bounds.right().value(), s);
  const float y1 = rim_snap(bounds.bottom().value(), s);
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(x1) || !std::isfinite(y1) || !(x1 > x) || !(y1 > y))
    return;
  const float w = x1 - x;
  const float h = y1 - y;
  // A radius above half the shorter side is cut to that half, which yields a pill; one that is not
  // finite or not positive gives square corners.
  const float r = std::min(radius > 0 && std::isfinite(radius) ? radius : 0.0f, std::min(w, h) / 2);
  const float t = std::isfinite(seconds) ? seconds : 0;
  // Builds each layer as the outer shape moved inwards. The radius falls by the same inset, so all
  // the roundings share their centres.
  const auto rect = [&](float inset, Hsla fill, float border, Hsla edge) {
    PaintQuad quad;
    quad.bounds = join_box(x + inset, y + inset, x1 - inset, y1 - inset);
    quad.corner_radii = Corners<Pixels>::all(px(std::max(r - inset, 0.0f)));
    quad.background = solid_background(fill);
    quad.border_widths = Edges<Pixels>::all(px(border));
    quad.border_color = edge;
    return quad;
  };
  window.paint_quad(rect(0, Hsla{0, 0, 0.22f, 1}, 0, Hsla{0, 0, 0, 0}));
  // The ring: cells of the band between the outer and the inner rounding.
  const float ox0 = x + e1, oy0 = y + e1, ox1 = x1 - e1, oy1 = y1 - e1;
  const float inner = w3 + e1;
  const float ix0 = x + inner, iy0 = y + inner, ix1 = x1 - inner, iy1 = y1 - inner;
  const float ir = std::max(r - inner, 0.0f);
  const float cx = (x + x1) / 2, cy = (y + y1) / 2;
  // Rounding up makes the last column or row a partial cell: a band 101 wide with cells of 2 has
  // 51 columns, the last 1 wide. The lambdas below cut it at ox1 and oy1.
  const std::size_t cols = static_cast<std::size_t>(std::ceil((ox1 - ox0) / e2));
  const std::size_t rows = static_cast<std::size_t>(std::ceil((oy1 - oy0) / e2));
  const PaintQuad face = rect(e1, Hsla{0, 0, 0, 1}, 0, Hsla{0, 0, 0, 0});
  // Testing the four corners is enough because the inner rounded rectangle is convex. A cell that
  // only crosses its edge counts as ring and is painted.
  const auto cell_inside = [&](float a, float b) {
    const float c = std::min(a + e2, ox1), d = std::min(b + e2, oy1);
    return metal_inside(a, b, ix0, iy0, ix1, iy1, ir) && metal_inside(c, b, ix0, iy0, ix1, iy1, ir) &&
           metal_inside(a, d, ix0, iy0, ix1, iy1, ir) && metal_inside(c, d, ix0, iy0, ix1, iy1, ir);
  };
  const auto paint_cell = [&](float a, float b) {
    const float c = std::min(a + e2, ox1), d = std::min(b + e2, oy1);
    // Dividing by the half width and half height measures the angle as if the frame were square,
    // so the bands spread over long and short sides alike. theta is then a share of one turn, from
    // 0 to 1.
    const float u = ((a + c) / 2 - cx) / (w / 2);
    const float v = ((b + d) / 2 - cy) / (h / 2);
    float theta = std::atan2(v, u) / (2 * std::numbers::pi_v<float>);
    if (theta < 0)
      theta += 1;
    const float pi = std::numbers::pi_v<float>;
    // The factors of theta make 2, 3, 5 and 7 whole waves per turn, so the pattern closes without
    // a seam where theta jumps from 1 to 0. Keep them even multiples of pi. The mixed signs of t
    // send the waves in opposite directions.
    const float a0 = 4 * pi * theta + 1.1f * t;
    const float a1 = 6 * pi * theta - 0.8f * t + 1.7f;
    const float a2 = 10 * pi * theta + 1.6f * t + 4.1f;
    const float a3 = 14 * pi * theta - 2.1f * t + 2.3f;
    // The amplitudes add up to 1.29 around 0.2, so the band stays within -1.09 and 1.49, inside
    // the knots of metal_lightness.
    const float band = 0.2f + 0.55f * std::sin(a0) + 0.35f * std::sin(a1) + 0.25f * std::sin(a2) + 0.14f * std::sin(a3);
    PaintQuad quad = face;
    quad.background = solid_background(Hsla{0, 0, metal_lightness(band), 1});
    // Each cell paints the whole rounded face under its own mask, so the outer rounding stays
    // smooth instead of following the cell grid.
    window.with_content_mask(join_box(a, b, c, d), [&] { window.paint_quad(quad); });
  };
  for (std::size_t row = 0; row < rows; ++row) {
    const float b = oy0 + static_cast<float>(row) * e2;
    // From the left until the inner area, then from the right back to it.
    std::size_t left = 0;
    for (; left < cols; ++left) {
      const float a = ox0 + static_cast<float>(left) * e2;
      if (cell_inside(a, b))
        break;
      paint_cell(a, b);
    }
    // Column `left` is already known to be inside, hence the + 1. With 10 columns and left = 3,
    // this visits 9 down to 4 at most. If the first loop painted the whole row, left equals cols
    // and nothing is painted twice.
    for (std::size_t right = cols; right > left + 1; --right) {
      const float a = ox0 + static_cast<float>(right - 1) * e2;
      if (cell_inside(a, b))
        break;
      paint_cell(a, b);
    }
  }
  window.paint_quad(rect(e1, Hsla{0, 0, 0, 0}, e1, Hsla{0, 0, 0, 0.2f}));
  window.paint_quad(rect(w3, Hsla{0, 0, 0, 0}, e1, Hsla{0, 0, 0, 0.15f}));
  // Painted last because the cells at the inner edge are whole squares; this face hides their
  // overhang and gives the ring its rounded inner edge.
  PaintQuad inner_face = rect(inner, Hsla{0, 0, 0, 0}, 0, Hsla{0, 0, 0, 0});
  inner_face.background =
      linear_gradient(180, linear_color_stop(Hsla{0, 0, 0.19f, 1}, 0), linear_color_stop(Hsla{0, 0, 0.03f, 1}, 1));
  window.paint_quad(inner_face);
}

Canvas<void> liquid_metal(float radius) { return canvas(&join_prepaint_nothing, MetalPaint{radius}); }

}  // namespace tavrolith_ui::components
