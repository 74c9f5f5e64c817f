// The loader's component, its patterns and its painter. The terms of a
// pattern that do not depend on the dot are worked out once per frame; per
// dot only the pattern's own terms are evaluated.
#include "tavrolith_ui/loader/loader.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <numbers>
#include <utility>

#include "base/saturate.h"
#include "fendrel/app/app.h"
#include "fendrel/color/background.h"
#include "fendrel/elements/animation.h"
#include "fendrel/elements/canvas.h"
#include "fendrel/elements/div.h"
#include "fendrel/window/device_pixels.h"
#include "fendrel/window/window.h"
#include "tavrolith_ui/theme/palette.h"

namespace tavrolith_ui::loader {

using fendrel::Bounds;
using fendrel::Hsla;
using fendrel::Pixels;

namespace {

// Draws an animated square grid of dots in one of several numbered patterns. `Loader::render`
// wraps a fixed box in a repeating animation; on each frame `LoaderAnimator` puts a canvas holding
// the current progress into the box, and its painter calls `paint`. There `frame_terms` prepares
// the pattern and `dot_intensity` gives each dot a level, which becomes opacity, lightness and
// glow. Nothing is carried from frame to frame: the picture follows from kind, count, colour and
// progress alone. The kind number indexes `k_kind_rows` and selects the cases of both switches, so
// the three must be changed together.
constexpr float k_pi = std::numbers::pi_v<float>;
constexpr float k_two_pi = 2 * k_pi;
// The largest grid the loader draws; larger counts paint this many.
constexpr std::uint32_t k_max_count = 9;

// Hue is in degrees and is divided by 360 in `default_color`; saturation and lightness are already
// fractions of 1.
struct KindRow {
  int period_ms;
  float hue, saturation, lightness;
};

constexpr KindRow k_kind_rows[k_kinds] = {
    {2400, 2, 0.85f, 0.62f},  {1800, 214, 0.9f, 0.62f}, {1600, 40, 0.95f, 0.55f}, {2400, 268, 0.8f, 0.7f},
    {1600, 193, 0.85f, 0.56f}, {2000, 24, 0.95f, 0.58f}, {1200, 234, 0.8f, 0.7f}, {2400, 336, 0.85f, 0.68f},
};

// Clamps to 0 … 1. The negated comparison also sends NaN to 0, because every comparison with NaN
// is false.
float unit(float x) {
  if (!(x >= 0))
    return 0;
  return std::min(x, 1.0f);
}

float frac(float x) { return x - std::floor(x); }

// A bump that is 1 at zero and about 0.37 at ±1, so the divisor a caller applies to its distance
// sets the width of the bump.
float gauss(float x) { return std::exp(-x * x); }

// x mod m taken in 0 … m.
float wrap(float x, float m) {
  // `fmod` keeps the sign of x, so a negative remainder is moved up by one m: wrap(-1, 16) gives
  // 15.
  const float r = std::fmod(x, m);
  return r < 0 ? r + m : r;
}

// What one frame of a pattern shares across its dots.
struct Terms {
  std::uint8_t kind = 0;
  std::uint32_t n = 0;
  float t = 0;
  float c = 0;  // the grid's centre index
  float q = 1;  // two neighbouring dots apart, in normalised units
  // 1: the ring's radius.
  float ring = 0;
  // 2: the two waves' positions and fades.
  std::array<float, 2> wave{}, wave_fade{};
  // 3: the arcs' centres, half-width and the centre blob's weight.
  float arc1 = 0, arc2 = 0, half_width = 0, blob = 0;
  // 4: the head's place and the tail's length along the border.
  float head = 0, tail = 1, perimeter = 1;
  // 5: the sweep's position and half of the cycle.
  float sweep = 0;
  bool first_half = true;
  std::uint32_t middle = 0;
  // 6: the hand's angle.
  float hand = 0;
  // 7: the head and its three followers.
  std::array<float, 4> snake_x{}, snake_y{};
};

// Fills only the fields of the given kind; the rest keep their defaults. Expects `t` in 0 … 1,
// which callers ensure with `clean_progress`.
Terms frame_terms(std::uint8_t kind, std::uint32_t n, float t) {
  Terms s;
  s.kind = kind;
  s.n = n;
  s.t = t;
  // Five dots give c = 2 and q = 0.5, so coordinates run -1, -0.5, 0, 0.5, 1. A single dot keeps
  // the defaults, which avoids dividing by zero.
  if (n > 1) {
    s.c = static_cast<float>(n - 1) / 2;
    s.q = 1 / s.c;
  }
  switch (kind) {
    case 1:
      // The radius shrinks from 1.05 at t = 0 to 0 at t = 0.5 and grows back, so the cycle closes
      // without a jump.
      s.ring = 1.05f * (0.5f + 0.5f * std::cos(k_two_pi * t));
      break;
    case 2:
      // The waves run half a cycle apart. Each fades to 0 as its position nears 1, which hides its
      // jump back to the centre.
      s.wave = {frac(t), frac(t + 0.5f)};
      for (std::size_t k = 0; k < 2; ++k)
        s.wave_fade[k] = std::pow(1 - s.wave[k], 0.7f);
      break;
    case 3: {
      // At t = 0 the arcs sit left and right and the centre blob is full. At t = 0.25 both are at
      // the bottom, at t = 0.75 both at the top, and the blob is gone.
      const float sigma = std::sin(k_two_pi * t);
      s.arc1 = k_pi - sigma * k_pi / 2;
      s.arc2 = sigma * k_pi / 2;
      s.half_width = 0.7f + 0.35f * std::abs(sigma);
      s.blob = (1 - std::abs(sigma)) * (1 - std::abs(sigma));
      break;
    }
    case 4: {
      // Counted in steps between dots: five dots a side give 4 steps and a perimeter of 16. The
      // minimum of 1 keeps the tail, a divisor later, above zero. The tail swings between 1.2 and
      // 2 sides twice per cycle.
      const float side = n > 1 ? static_cast<float>(n - 1) : 1;
      s.perimeter = 4 * side;
      s.head = t * s.perimeter;
      s.tail = (1.2f + 0.8f * (0.5f - 0.5f * std::cos(2 * k_two_pi * t))) * side;
      break;
    }
    case 5:
      s.middle = n / 2;
      // Two passes per cycle, from left to right. The extra 1.6 q starts and ends each pass two
      // bump widths outside the grid, where the edge column gets only about 0.02, so the jump back
      // is not seen.
      s.sweep = (2 * frac(2 * t) - 1) * (1 + 1.6f * s.q);
      s.first_half = t < 0.5f;
      break;
    case 6:
      // The quarter turn back puts the hand at the top at t = 0. Rows count downwards, so growing
      // angles turn clockwise.
      s.hand = k_two_pi * t - k_pi / 2;
      break;
    case 7: {
      // Followers take the head's place a little earlier on the same figure of eight. Sine is
      // periodic, so a negative time needs no wrapping. `weights` in `dot_intensity` has to keep
      // the same length and order.
      constexpr std::array<float, 4> lags = {0, 0.045f, 0.09f, 0.135f};
      for (std::size_t k = 0; k < lags.size(); ++k) {
        s.snake_x[k] = 0.55f * std::sin(k_two_pi * (t - lags[k]));
        s.snake_y[k] = 0.5f * std::sin(2 * k_two_pi * (t - lags[k]));
      }
      break;
    }
    default:
      break;
  }
  return s;
}

// Depends on the dot's indices only, so a dot keeps its phase and speed in every frame. The
// unsigned products wrap by definition.
std::uint32_t twinkle_hash(std::uint32_t i, std::uint32_t j) {
  std::uint32_t x = (i * 0x9E3779B1u) ^ (j * 0x85EBCA77u);
  x ^= x >> 15;
  x *= 0x2C1B3C6Du;
  x ^= x >> 12;
  x *= 0x297A2D39u;
  x ^= x >> 15;
  return x;
}

// The place of a border dot counted clockwise from the top-left one, or
// none for an inner dot.
std::optional<float> border_index(std::uint32_t i, std::uint32_t j, std::uint32_t n) {
  // Needs n of at least 2 and indices below n. With n = 5 the corners get 0, 4, 8 and 12, and the
  // dot below the first gets 15. The top row must be tested first, or the top-left corner would
  // get 16 from the left column's formula.
  const std::uint32_t last = n - 1;
  if (j == 0)
    return static_cast<float>(i);
  if (i == last)
    return static_cast<float>(last + j);
  if (j == last)
    return static_cast<float>(3 * last - i);
  if (i == 0)
    return static_cast<float>(4 * last - j);
  return std::nullopt;
}

float dot_intensity(const Terms& s, std::uint32_t i, std::uint32_t j) {
  const float u = s.n > 1 ? (static_cast<float>(i) - s.c) / s.c : 0;
  const float v = s.n > 1 ? (static_cast<float>(j) - s.c) / s.c : 0;
  const float q = s.q;
  switch (s.kind) {
    case 0: {
      const std::uint32_t x = twinkle_hash(i, j);
      const float phase = static_cast<float>(x & 0xFFFFu) / 65536.0f;
      // Speeds are the whole numbers 1, 2 or 3, so each sine finishes full turns in a cycle and
      // the repeat shows no seam.
      const float speed = static_cast<float>((x >> 16) % 3 + 1);
      // The twelfth power by squaring: x² · x⁴ · ... without a call to pow.
      const float x1 = (1 + std::sin(k_two_pi * (speed * s.t + phase))) / 2;
      const float x2 = x1 * x1, x4 = x2 * x2;
      // The high power keeps a dot dark for most of its swing: halfway up, 0.5 becomes about
      // 0.0002.
      return x4 * x4 * x4;
    }
    case 1:
      return gauss((std::sqrt(u * u + v * v) - s.ring) / (0.9f * q));
    case 2: {
      // Adding the two distances makes the waves diamond-shaped. The corners lie at 2, so a front
      // that travels to 2.1 gets past them.
      const float d = std::abs(u) + std::abs(v);
      float best = 0;
      for (std::size_t k = 0; k < 2; ++k)
        best = std::max(best, gauss((d - 2.1f * s.wave[k]) / (0.8f * q)) * s.wave_fade[k]);
      return best;
    }
    case 3: {
      const float r = std::sqrt(u * u + v * v);
      const float theta = std::atan2(v, u);
      const auto arc = [&](float centre) {
        // The angle between dot and arc centre, taken the short way round: for -3 and 3 radians it
        // is about 0.28, not 6.
        const float delta = std::abs(wrap(theta - centre + k_pi, k_two_pi) - k_pi);
        // A smooth edge 0.4 radians wide, falling from 1 to 0 around the arc's half-width.
        const float e = std::clamp((s.half_width + 0.2f - delta) / 0.4f, 0.0f, 1.0f);
        return e * e * (3 - 2 * e);
      };
      const float ring = gauss((r - 0.8f) / (0.75f * q));
      const float blob = gauss(r / (0.7f * q)) * s.blob;
      return std::max(ring * std::max(arc(s.arc1), arc(s.arc2)), blob);
    }
    case 4: {
      if (s.n < 2)
        return 0;
      const std::optional<float> index = border_index(i, j, s.n);
      if (!index)
        return 0;
      // How many steps ago the head passed this dot. With a perimeter of 16, head 1 and index 15
      // give 2, so the tail carries on across the starting corner.
      const float behind = wrap(s.head - *index, s.perimeter);
      // The difference is cut at 0 before `pow`, which gives NaN for a negative base with a
      // fractional exponent.
      return std::pow(std::max(1 - behind / s.tail, 0.0f), 1.3f);
    }
    case 5: {
      // The middle row and column form a cross that never drops below 0.22. The first pass
      // brightens the middle row only; the second lights whole columns, slightly weaker.
      const bool middle_row = j == s.middle;
      const float base = middle_row || i == s.middle ? 0.22f : 0.0f;
      const float g = gauss((u - s.sweep) / (0.8f * q));
      if (s.first_half)
        return middle_row ? std::max(base, g) : base;
      return std::max(base, 0.85f * g);
    }
    case 6: {
      const float r = std::sqrt(u * u + v * v);
      // How far the dot trails the hand, from 0 to a full turn; the light has faded out after 1.3
      // π.
      const float delta = wrap(s.hand - std::atan2(v, u), k_two_pi);
      return gauss((r - 0.8f) / (0.75f * q)) * std::pow(std::max(1 - delta / (1.3f * k_pi), 0.0f), 1.5f);
    }
    case 7: {
      constexpr std::array<float, 4> weights = {1, 0.55f, 0.32f, 0.18f};
      float best = 0;
      for (std::size_t k = 0; k < weights.size(); ++k) {
        const float d = std::abs(u - s.snake_x[k]) + std::abs(v - s.snake_y[k]);
        // Full weight up to 0.4 q from a segment, nothing from 2 q on.
        best = std::max(best, weights[k] * std::clamp(1.25f - d / (1.6f * q), 0.0f, 1.0f));
      }
      return best;
    }
    default:
      return 0;
  }
}

// Progress 1 is kept rather than wrapped to 0; 1.25 becomes 0.25, and NaN or infinity becomes 0.
float clean_progress(float t) {
  if (!std::isfinite(t))
    return 0;
  return t >= 0 && t <= 1 ? t : frac(t);
}

// The loader's canvas paint: one frame at the animation's progress.
struct LoaderPaint {
  std::uint8_t kind;
  std::uint32_t count;
  Hsla color;
  float t;
  bool dark;

  void operator()(Bounds<Pixels> bounds, fendrel::NoState&, fendrel::Window& window, fendrel::App&) const {
    paint(kind, count, color, t, dark, bounds, window);
  }
};

struct LoaderPrepaint {
  void operator()(Bounds<Pixels>, fendrel::Window&, fendrel::App&) const {}
};

// The animator: the box gets the canvas of this frame.
struct LoaderAnimator {
  std::uint8_t kind;
  std::uint32_t count;
  Hsla color;
  bool dark;

  fendrel::Div operator()(fendrel::Div box, float t) const {
    return std::move(box).child(
        fendrel::canvas(LoaderPrepaint{}, LoaderPaint{kind, count, color, t, dark})
            .size(fendrel::Size<fendrel::Length>{fendrel::Length(fendrel::relative(1)),
                                                 fendrel::Length(fendrel::relative(1))}));
  }
};

// Shrinking is switched off so that a crowded flex row cannot squeeze the loader below its size.
fendrel::Div loader_box(float edge) {
  return fendrel::div()
      .size(fendrel::Size<fendrel::Length>{fendrel::Length(fendrel::px(edge)), fendrel::Length(fendrel::px(edge))})
      .flex_shrink(0.0f);
}

}  // namespace

fendrel::Duration period(std::uint8_t kind) {
  if (kind >= k_kinds)
    return fendrel::Duration::zero();
  return std::chrono::milliseconds(k_kind_rows[kind].period_ms);
}

Hsla default_color(std::uint8_t kind, bool dark) {
  if (kind >= k_kinds)
    return Hsla::transparent_black();
  const KindRow& row = k_kind_rows[kind];
  return {std::min(row.hue / 360.0f, 1.0f), row.saturation, unit(row.lightness - (dark ? 0.0f : 0.12f)), 1};
}

// Gives 5, 7 or 9, always odd so that there is a middle dot: size 16 yields 6 and then 5, size 20
// yields 7, size 40 is cut to 9.
std::uint32_t grid_size(Pixels size) {
  std::uint32_t n = base::saturate_cast<std::uint32_t>(std::floor(size.value() / 2.6f));
  if (n > 0 && n % 2 == 0)
    --n;
  if (n < 6)
    n = 5;
  return std::min(n, k_max_count);
}

// Uses `count` as given, while `paint` caps it at 9, so the two match for counts up to 9. The
// indices must be below `count`.
float intensity(std::uint8_t kind, std::uint32_t count, std::uint32_t i, std::uint32_t j, float t) {
  if (kind >= k_kinds || count == 0)
    return 0;
  return dot_intensity(frame_terms(kind, count, clean_progress(t)), i, j);
}

void paint(std::uint8_t kind, std::uint32_t count, Hsla color, float t, bool dark, Bounds<Pixels> bounds,
           fendrel::Window& window) {
  const std::uint32_t n = std::min(count, k_max_count);
  if (n == 0 || kind >= k_kinds)
    return;
  float scale = window.scale_factor();
  if (!(scale > 0) || !std::isfinite(scale))
    scale = 1;
  const float x0 = std::isfinite(bounds.origin.x.value()) ? bounds.origin.x.value() : 0;
  const float y0 = std::isfinite(bounds.origin.y.value()) ? bounds.origin.y.value() : 0;
  const float width = bounds.size.width.value();
  float side = std::min(width, bounds.size.height.value());
  if (!(side >= 0) || !std::isfinite(side))
    side = 0;
  const float cell = side / static_cast<float>(n);
  // Snapped as every painter of the framework snaps: exact halves toward
  // zero, so that a loader of size 0 keeps its dots on its own corner.
  const auto snap = [scale](float x) { return fendrel::device_pixels::round_half_toward_zero(x * scale) / scale; };
  // At least one device pixel, so tiny loaders still show dots. At scale 1 a side of 16 with 5
  // dots gives cells of 3.2 and dots of 2.
  const float dot = std::max(snap(0.72f * cell), 1 / scale);
  const bool glows = width >= 20;
  const Hsla c{unit(color.h), unit(color.s), unit(color.l), unit(color.a)};
  const Terms terms = frame_terms(kind, n, clean_progress(t));

  for (std::uint32_t j = 0; j < n; ++j) {
    for (std::uint32_t i = 0; i < n; ++i) {
      const float level = unit(dot_intensity(terms, i, j));
      const float cx = x0 + (static_cast<float>(i) + 0.5f) * cell;
      const float cy = y0 + (static_cast<float>(j) + 0.5f) * cell;
      // Painted before the dot so that it lies underneath. Its opacity starts from 0 at level 0.5
      // and reaches 0.18 at level 1, so it never pops in.
      if (glows && level > 0.5f) {
        const float glow = 1.5f * cell;
        window.paint_quad(fendrel::PaintQuad{
            {{Pixels(cx - glow / 2), Pixels(cy - glow / 2)}, {Pixels(glow), Pixels(glow)}},
            fendrel::Corners<Pixels>::all(Pixels(0.75f * cell)),
            fendrel::solid_background(c.with_alpha(c.a * std::clamp((level - 0.5f) * 0.36f, 0.0f, 1.0f))),
            {},
            Hsla{},
            fendrel::BorderStyle::Solid});
      }
      float lightness = c.l;
      // In dark palettes the brightest dots move towards near-white, starting from the plain
      // colour at level 0.8: lightness 0.62 at level 0.9 becomes 0.795.
      if (dark && level > 0.8f)
        lightness = c.l + (level - 0.8f) * (0.97f - c.l) / 0.2f;
      // Even a dot at level 0 keeps 14 % of the colour's opacity, so the whole grid stays faintly
      // visible.
      const Hsla fill{c.h, c.s, unit(lightness), c.a * std::clamp(0.14f + 0.86f * level, 0.0f, 1.0f)};
      window.paint_quad(fendrel::PaintQuad{{{Pixels(snap(cx - dot / 2)), Pixels(snap(cy - dot / 2))},
                                            {Pixels(dot), Pixels(dot)}},
                                           fendrel::Corners<Pixels>::all(Pixels(dot / 2)),
                                           fendrel::solid_background(fill),
                                           {},
                                           Hsla{},
                                           fendrel::BorderStyle::Solid});
    }
  }
}

fendrel::AnyElement Loader::render(fendrel::Window&, fendrel::App& app) && {
  const bool dark = app.has_global<theme::Palette>() ? app.global<theme::Palette>().dark : true;
  const float raw = size.value();
  const float edge = std::isfinite(raw) && raw > 0 ? raw : 0;
  fendrel::Div box = loader_box(edge);
  // An unknown kind still takes up its space but gets no animation; returning here also keeps the
  // zero duration of `period` away from it.
  if (kind >= k_kinds)
    return fendrel::into_any_element(std::move(box));
  const Hsla dots = color ? *color : default_color(kind, dark);
  // Easing stays linear because the patterns shape their own motion from evenly advancing
  // progress.
  fendrel::Animation animation = fendrel::Animation(period(kind))
                                     .repeat()
                                     .with_easing(fendrel::easing::linear)
                                     .with_frame_rate(k_frame_rate)
                                     .sync();
  return fendrel::into_any_element(
      fendrel::with_animation(std::move(box),
                              fendrel::ElementId::named_integer(fendrel::SharedString::from_static("dot-loader"), kind),
                              std::move(animation), LoaderAnimator{kind, grid_size(size), dots, dark}));
}

}  // namespace tavrolith_ui::loader
