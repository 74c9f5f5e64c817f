/*
 * Fills in the popover surface on a style and builds the div that serves as a focus ring. Both
 * functions work only on the values passed in and keep no state, so the header's templates can use
 * them for different element types. The ring copies its geometry from the control's border widths
 * and corner radii when it is built, so these must be set first.
 */
#include "fendrel_component/styled/theme_styled.h"

#include <cmath>
#include <vector>

namespace fendrel_component::styled {

using namespace fendrel;

namespace {

constexpr float k_ring_width = 3.0f;

// A control's length as the ring reads it: rems at the rem size, unset or
// unusable as 0.
template <class Component>
float ring_length(const Component& length, Pixels rem_size) {
  if (!length)
    return 0;
  const float pixels = length->to_pixels(rem_size).value();
  // An infinite or NaN length would otherwise spread into the ring's insets and radii.
  return std::isfinite(pixels) ? pixels : 0.0f;
}

}  // namespace

void apply_popover_look(StyleRefinement& style, const theme::Theme& theme) {
  const theme::ThemeColor& colors = theme.colors;
  style.background = Fill(colors.popover_background);
  style.text.color = colors.popover_foreground;
  const Hsla shade{0, 0, 0, 0.1f};
  // The assignment replaces the whole list, so shadows set on the style earlier are dropped.
  style.box_shadow = std::vector<BoxShadow>{
      {colors.foreground.with_alpha(0.1f), {Pixels(0), Pixels(0)}, Pixels(0), Pixels(1), false},
      {shade, {Pixels(0), Pixels(4)}, Pixels(3), Pixels(-1), false},
      {shade, {Pixels(0), Pixels(2)}, Pixels(2), Pixels(-2), false},
  };
  style.corner_radii = Corners<AbsoluteLength>::Refinement::all(theme.radius_lg);
}

Div focus_ring_element(const StyleRefinement& style, Pixels rem_size, Hsla color) {
  const auto& border = style.border_widths;
  const auto& radii = style.corner_radii;
  // Insets count from inside the control's border, so its width is added to get past it: a 1-pixel
  // border gives 4, an inset of -4.
  const float top = ring_length(border.top, rem_size) + k_ring_width;
  const float right = ring_length(border.right, rem_size) + k_ring_width;
  const float bottom = ring_length(border.bottom, rem_size) + k_ring_width;
  const float left = ring_length(border.left, rem_size) + k_ring_width;
  Div ring = div();
  StyleRefinement& s = ring.style();
  // Absolute placement keeps the ring out of the control's flow, so gaining focus doesn't move its
  // other children.
  s.position = Position::Absolute;
  s.flex_grow = 0.0f;
  s.flex_shrink = 0.0f;
  s.flex_basis = Length::automatic();
  s.inset.top = Length(px(-top));
  s.inset.right = Length(px(-right));
  s.inset.bottom = Length(px(-bottom));
  s.inset.left = Length(px(-left));
  s.border_widths = Edges<AbsoluteLength>::Refinement::all(AbsoluteLength(px(k_ring_width)));
  s.border_color = color;
  // Growing the radius by the ring's width keeps the two curves concentric: a 6-pixel corner gets
  // a 9-pixel ring corner.
  s.corner_radii.top_left = AbsoluteLength(px(ring_length(radii.top_left, rem_size) + k_ring_width));
  s.corner_radii.top_right = AbsoluteLength(px(ring_length(radii.top_right, rem_size) + k_ring_width));
  s.corner_radii.bottom_right = AbsoluteLength(px(ring_length(radii.bottom_right, rem_size) + k_ring_width));
  s.corner_radii.bottom_left = AbsoluteLength(px(ring_length(radii.bottom_left, rem_size) + k_ring_width));
  return ring;
}

}  // namespace fendrel_component::styled
