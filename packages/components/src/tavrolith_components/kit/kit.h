// The records a kit is made of (its three font families, its eleven shadow
// levels, the entries of its type scale), the styling operations that the
// kit's controls apply with them, and straight-colour compositing.
#pragma once

#include <array>
#include <vector>

#include "fendrel/color/hsla.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/style/style_types.h"

namespace fendrel {
class Div;
template <class E>
class Stateful;
struct StyleRefinement;
}  // namespace fendrel

namespace tavrolith_components::theme {
struct Kit;
}  // namespace tavrolith_components::theme

namespace tavrolith_components::kit {

// The kit's font families. Plain value.
struct Fonts {
  fendrel::SharedString display;  // titles
  fendrel::SharedString text;     // ordinary interface text
  fendrel::SharedString mono;

  friend bool operator==(const Fonts&, const Fonts&) = default;
};

// Box shadows by elevation level, 0 to 10; any level may be empty. Plain
// value.
struct Elevation {
  static constexpr std::size_t k_levels = 11;
  std::array<std::vector<fendrel::BoxShadow>, k_levels> levels;

  const std::vector<fendrel::BoxShadow>& floating() const { return levels[1]; }
  const std::vector<fendrel::BoxShadow>& raised() const { return levels[3]; }
  const std::vector<fendrel::BoxShadow>& thumb() const { return levels[5]; }
  const std::vector<fendrel::BoxShadow>& track_off() const { return levels[6]; }
  const std::vector<fendrel::BoxShadow>& track_on() const { return levels[7]; }
  const std::vector<fendrel::BoxShadow>& standard_thumb() const { return levels[9]; }
  const std::vector<fendrel::BoxShadow>& pressed() const { return levels[10]; }

  friend bool operator==(const Elevation&, const Elevation&) = default;
};

// One entry of a type scale, in pixels and font weight units. `mono` picks
// the monospace family; otherwise `display` picks the display family, whose
// sizes the kit's display scale multiplies. Plain value.
struct TextSpec {
  float size = 13;
  float weight = 400;
  float line_height = 20;
  bool mono = false;
  bool display = false;

  friend bool operator==(const TextSpec&, const TextSpec&) = default;
};

// The family a spec draws with under `kit`, and its size in pixels.
const fendrel::SharedString& family_for(const theme::Kit& kit, const TextSpec& spec);
float size_for(const theme::Kit& kit, const TextSpec& spec);

// Sets the element's font family, size, weight and line height from `spec`
// under `kit`; nothing else of its style (not its colour) changes.
fendrel::Div text_style(fendrel::Div&& element, const theme::Kit& kit, const TextSpec& spec);
fendrel::Stateful<fendrel::Div> text_style(fendrel::Stateful<fendrel::Div>&& element, const theme::Kit& kit,
                                           const TextSpec& spec);
// The refinement with `shadows` in place of its own; an empty list keeps
// the shadows set before.
fendrel::StyleRefinement elevate(fendrel::StyleRefinement refinement, const std::vector<fendrel::BoxShadow>& shadows);

// `top` over `bottom`, source-over on straight colours in RGB. Parts out of
// range are clamped to 0 … 1 and NaN parts taken as 0 first, so the result
// always has parts in 0 … 1; a result alpha of 0 gives transparent black.
fendrel::Hsla over(fendrel::Hsla top, fendrel::Hsla bottom);

}  // namespace tavrolith_components::kit
