// Panel rims: the painted edge line of panels, cards and the border-style
// samples. Every short stretch of a rim gets the colour and opacity that
// keep it visibly apart from the surfaces on both its sides, tinted by the
// wallpaper on glass, brightened towards the window corners in the "sheen"
// style and swept by the glint. Also the openings (`Join`) that joined rows
// cut into the main panel's outline.
//
// Threading: main-thread-only, while a window paints; the join registry is
// per thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "fendrel/app/app.h"
#include "fendrel/asset_cache/render_image.h"
#include "fendrel/color/hsla.h"
#include "fendrel/elements/canvas.h"
#include "fendrel/elements/div.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/platform/window_id.h"
#include "fendrel/executor/instant.h"
#include "tavrolith_ui/theme/palette.h"

namespace fendrel {
class Window;
}  // namespace fendrel

namespace tavrolith_ui::components {

// Application global: when the light sweep across all rims started.
struct Glint {
  std::optional<fendrel::Instant> start;
};

// Device-pixel snapping at scale `s` (a scale that is not a positive
// number counts as 1): round(v × s) / s, and the width of one line.
float rim_snap(float value, float scale);
float rim_line(float scale);
float rim_scale(const fendrel::Window& window);

// How many lines a style paints, and the opacity factor of line `pass`.
std::size_t rim_passes(theme::RimStyle style);
float rim_factor(theme::RimStyle style, std::size_t pass);

// A stretch of a line in one colour. Plain value.
struct ColorRun {
  float from = 0;
  float to = 0;
  fendrel::Hsla color;
  friend bool operator==(const ColorRun&, const ColorRun&) = default;
};
// A vertical strip of a box and where its colours are sampled. Plain value.
struct Slice {
  float from = 0;
  float to = 0;
  float sample = 0;
  friend bool operator==(const Slice&, const Slice&) = default;
};
// A point of a profile: linear between stops, flat beyond the ends.
struct Stop {
  float position = 0;
  float value = 0;
};
float profile_value(std::span<const Stop> stops, float at);

// The rim of one paint, built from the palette and the window. Plain value.
struct Rim {
  std::optional<float> glint;
  std::array<fendrel::Hsla, 3> outside{};
  std::array<fendrel::Hsla, 3> inside{};
  fendrel::Hsla base;
  fendrel::Hsla light;
  std::shared_ptr<const fendrel::RenderImage> picture;
  fendrel::Bounds<fendrel::Pixels> picture_bounds{};
  float sheen_origin = 0;
  float sheen_length = 1;
  float strength = 1;
  bool dark = false;
  theme::RimStyle style = theme::RimStyle::Soft;
  // The luminances of the two sides over the base colour, worked out once
  // by `make`; a rim with a picture works them out per point.
  std::optional<std::pair<float, float>> sides;

  // None when the palette's rim strength is 0 or less (or not a number).
  // While the glint runs it asks the window for another frame.
  static std::optional<Rim> make(const theme::Palette& palette, std::array<fendrel::Hsla, 3> outside,
                                 std::array<fendrel::Hsla, 3> inside, fendrel::Window& window,
                                 const fendrel::App& app);

  // The colour at a point whose profile value is `value`.
  fendrel::Hsla ink(std::size_t pass, fendrel::Point<fendrel::Pixels> at, float value) const;
  // Whether `ink` is the same at every point for a pass and value: no
  // picture under the rim, no glint running and no sheen along it.
  bool uniform() const { return !picture && !glint && style != theme::RimStyle::Sheen; }
  // The colour runs of the vertical stretch at x from `from` to `to`.
  std::vector<ColorRun> down(std::size_t pass, std::span<const Stop> stops, float x, float from, float to,
                             float scale) const;
  // The strips a box between `from` and `to` is coloured in.
  std::vector<Slice> slices(float from, float to, float scale) const;
};

// One opening of the main panel's outline, along its side (x for the top
// side 0, y for the left side 1 and the right side 2), with the window and
// frame that registered it. Plain value.
struct Join {
  float start = 0;
  float end = 0;
  std::uint8_t side = 0;
  bool rounded_start = false;
  bool rounded_end = false;
  fendrel::WindowId window{};
  std::uint64_t frame = 0;
};

// The per-thread registry of openings. A panel outline takes the joins its
// own window registered in the frame it paints and drops that window's
// older ones; the joins of other windows wait for their own panel.
namespace joins {
inline constexpr std::size_t k_max_joins = 4096;
void add(Join join);
std::vector<Join> take(fendrel::WindowId window, std::uint64_t frame);
std::size_t pending();
}  // namespace joins

void paint_panel_line(fendrel::Bounds<fendrel::Pixels> bounds, std::span<const Join> joins, const Rim& rim,
                      fendrel::Window& window);
void paint_box_line(fendrel::Bounds<fendrel::Pixels> bounds, const Rim& rim, fendrel::Window& window, float radius);
// Fills what of the square (x, y, size) lies outside the quarter circle of
// radius size centred at the opposite corner; corner 0 top-left, 1
// top-right, 2 bottom-left, 3 bottom-right.
void paint_fillet(std::uint8_t corner, fendrel::Hsla color, fendrel::Window& window, float x, float y, float size);

// The main panel's outline over its parent, with its corner fillets and the
// openings of this frame's joins.
fendrel::Canvas<void> panel_notches(const fendrel::App& app);
// The rim of a rounded card over its parent.
fendrel::Canvas<void> box_rim(const fendrel::App& app, float radius);
// The preview tile of one rim style.
fendrel::Div rim_sample(theme::RimStyle style, const fendrel::App& app, float radius);
// A square corner piece that makes an adjoining surface look rounded
// inwards.
fendrel::Canvas<void> concave_corner(std::uint8_t corner, fendrel::Hsla color);

}  // namespace tavrolith_ui::components
