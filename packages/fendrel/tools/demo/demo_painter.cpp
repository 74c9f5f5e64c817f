// Paints demo scenes with the window's device-pixel rules.
#include "demo_painter.h"

#include <algorithm>
#include <cmath>

namespace fendrel::demo {

// Converts shapes given in logical pixels into scene primitives. Every paint method scales its
// geometry, stores the current content mask in device pixels and inserts the result at once, so
// primitives reach the scene in call order. Quads, pictures and underline origins go through the
// rounding helper here, while shadows and masks are widened by snap_outward. Those two box
// conversions finish in from_corners, which turns an inverted box into one of zero size.
static float round_device(float value) { return round_half_toward_zero(value); }

// The rectangle between two device corners; never a negative size.
static Bounds<ScaledPixels> from_corners(float x0, float y0, float x1, float y1) {
  return {{ScaledPixels(x0), ScaledPixels(y0)},
          {ScaledPixels(std::max(x1, x0) - x0), ScaledPixels(std::max(y1, y0) - y0)}};
}

// Rounds both corners instead of origin and size, so boxes that share a logical edge still share
// it in device pixels. At scale 1.5 a box from 3 to 6 covers 4 to 9, and its neighbour starts at
// 9; a rounded width of 4 would leave a gap.
Bounds<ScaledPixels> DemoPainter::round_bounds(Bounds<Pixels> bounds) const {
  float x0 = round_device(bounds.origin.x.value() * m_scale);
  float y0 = round_device(bounds.origin.y.value() * m_scale);
  float x1 = round_device(bounds.right().value() * m_scale);
  float y1 = round_device(bounds.bottom().value() * m_scale);
  return from_corners(x0, y0, x1, y1);
}

// Keeps every partly covered device pixel: at scale 1.5, 1 to 3 becomes 1 to 5.
Bounds<ScaledPixels> DemoPainter::snap_outward(Bounds<Pixels> bounds) const {
  float x0 = std::floor(bounds.origin.x.value() * m_scale);
  float y0 = std::floor(bounds.origin.y.value() * m_scale);
  float x1 = std::ceil(bounds.right().value() * m_scale);
  float y1 = std::ceil(bounds.bottom().value() * m_scale);
  return from_corners(x0, y0, x1, y1);
}

// Exactly zero stays zero, so an absent border draws nothing. Any other length yields at least one
// pixel: 0.25 at scale 1 rounds to 0 and is raised to 1.
ScaledPixels DemoPainter::device_length(Pixels length) const {
  if (length.value() == 0)
    return ScaledPixels(0);
  return ScaledPixels(std::max(round_device(std::max(length.value(), 0.0f) * m_scale), 1.0f));
}

Corners<ScaledPixels> DemoPainter::scale(Corners<Pixels> radii) const {
  return {radii.top_left.scale(m_scale), radii.top_right.scale(m_scale), radii.bottom_right.scale(m_scale),
          radii.bottom_left.scale(m_scale)};
}

void DemoPainter::quad(Bounds<Pixels> bounds, const QuadStyle& style) {
  Quad quad;
  quad.border_style = static_cast<std::uint32_t>(style.border_style);
  quad.bounds = round_bounds(bounds);
  quad.content_mask = device_mask();
  quad.background = style.background;
  quad.border_color = style.border_color;
  quad.corner_radii = scale(style.corner_radii);
  quad.border_widths = {device_length(style.border_widths.top), device_length(style.border_widths.right),
                        device_length(style.border_widths.bottom), device_length(style.border_widths.left)};
  m_scene.insert_primitive(quad);
}

void DemoPainter::shadow(ShadowKind kind, Bounds<Pixels> bounds, Corners<Pixels> radii, Hsla color, Pixels blur,
                         Point<Pixels> offset, Pixels spread) {
  Shadow shadow;
  shadow.blur_radius = blur.scale(m_scale);
  shadow.content_mask = device_mask();
  shadow.color = color;
  shadow.element_bounds = snap_outward(bounds);
  shadow.element_corner_radii = scale(radii);
  if (kind == ShadowKind::Drop) {
    // The spread is added on every side: 55 by 45 at (170, 15) with offset (0, 6) and spread 2
    // becomes 59 by 49 at (168, 19).
    Bounds<Pixels> moved{bounds.origin + offset - Point<Pixels>{spread, spread},
                         {bounds.size.width + spread * 2, bounds.size.height + spread * 2}};
    shadow.bounds = snap_outward(moved);
    shadow.corner_radii = scale(radii);
    shadow.inset = 0;
  } else {
    // A spread above half a side makes this size negative; snap_outward then reduces the hole to
    // zero.
    Bounds<Pixels> hole{bounds.origin + offset + Point<Pixels>{spread, spread},
                        {bounds.size.width - spread * 2, bounds.size.height - spread * 2}};
    shadow.bounds = snap_outward(hole);
    // Each radius shrinks with the hole and stops at a square corner: radius 4 with spread 2
    // leaves 2.
    auto shrink = [&](Pixels r) { return Pixels(std::max(r.value() - spread.value(), 0.0f)).scale(m_scale); };
    shadow.corner_radii = {shrink(radii.top_left), shrink(radii.top_right), shrink(radii.bottom_right),
                           shrink(radii.bottom_left)};
    shadow.inset = 1;
  }
  m_scene.insert_primitive(shadow);
}

void DemoPainter::underline(Point<Pixels> origin, Pixels width, Pixels thickness, Hsla color, UnderlineShape shape) {
  Underline underline;
  ScaledPixels device_thickness = device_length(thickness);
  bool wavy = shape == UnderlineShape::Wavy;
  // A wave needs room to swing, so its box is three thicknesses high, measured after rounding.
  underline.bounds = {{ScaledPixels(round_device(origin.x.value() * m_scale)),
                       ScaledPixels(round_device(origin.y.value() * m_scale))},
                      {device_length(width), wavy ? device_thickness * 3 : device_thickness}};
  underline.content_mask = device_mask();
  underline.color = color;
  underline.thickness = device_thickness;
  underline.wavy = wavy ? 1 : 0;
  m_scene.insert_primitive(underline);
}

// The bounds are already device pixels, so they are neither scaled nor rounded again.
void DemoPainter::monochrome_sprite(Bounds<ScaledPixels> device_bounds, AtlasTile tile, Hsla color,
                                    TransformationMatrix transformation) {
  MonochromeSprite sprite;
  sprite.bounds = device_bounds;
  sprite.content_mask = device_mask();
  sprite.color = color;
  sprite.tile = tile;
  sprite.transformation = transformation;
  m_scene.insert_primitive(sprite);
}

void DemoPainter::polychrome_sprite(Bounds<Pixels> bounds, AtlasTile tile, Corners<Pixels> radii, Grayscale grayscale,
                                    float opacity) {
  PolychromeSprite sprite;
  sprite.grayscale = grayscale == Grayscale::Yes ? 1 : 0;
  sprite.opacity = opacity;
  sprite.bounds = round_bounds(bounds);
  sprite.content_mask = device_mask();
  sprite.corner_radii = scale(radii);
  sprite.tile = tile;
  m_scene.insert_primitive(sprite);
}

void DemoPainter::path(Path<Pixels> path) {
  Path<ScaledPixels> scaled = path.scale(m_scale);
  // Replaces whatever mask the caller's path carried.
  scaled.content_mask = device_mask();
  m_scene.insert_primitive(std::move(scaled));
}

}  // namespace fendrel::demo
