// Paint operations: logical-pixel records become device-pixel primitives in
// the next frame's scene. Every rounding goes through device_pixels.h.
#include <algorithm>
#include <cmath>

#include "fendrel/window/device_pixels.h"
#include "fendrel/window/window.h"

namespace fendrel {

namespace {

// The least opacity of a fill that the text check counts as hiding what it
// covers.
constexpr float k_cover_alpha = 0.9f;

ContentMask<ScaledPixels> mask_of(const Bounds<ScaledPixels>& bounds) { return {bounds}; }

Corners<ScaledPixels> scale_corners(const Corners<Pixels>& corners, float s) {
  return {device_pixels::scale(corners.top_left, s), device_pixels::scale(corners.top_right, s),
          device_pixels::scale(corners.bottom_right, s), device_pixels::scale(corners.bottom_left, s)};
}

// Each side's width by `device_pixels::length`. A border is most often the
// same on every side, or absent: then one side's rounding serves all four
// (equal floats round alike, 0 and −0 included; a NaN side is never equal
// and takes the general way).
Edges<ScaledPixels> border_widths(const Edges<Pixels>& widths, float s) {
  if (widths.top == widths.right && widths.top == widths.bottom && widths.top == widths.left) {
    const ScaledPixels width = device_pixels::length(widths.top, s);
    return {width, width, width, width};
  }
  return {device_pixels::length(widths.top, s), device_pixels::length(widths.right, s),
          device_pixels::length(widths.bottom, s), device_pixels::length(widths.left, s)};
}

// The intersection of two device rectangles given as edges, or none when
// it has no area.
std::optional<Bounds<ScaledPixels>> intersect(const Bounds<ScaledPixels>& a, float x0, float y0, float x1, float y1) {
  const float left = std::max(a.origin.x.value(), x0);
  const float top = std::max(a.origin.y.value(), y0);
  const float right = std::min((a.origin.x + a.size.width).value(), x1);
  const float bottom = std::min((a.origin.y + a.size.height).value(), y1);
  if (!(right - left > 0) || !(bottom - top > 0))
    return std::nullopt;
  return Bounds<ScaledPixels>{{ScaledPixels(left), ScaledPixels(top)},
                              {ScaledPixels(right - left), ScaledPixels(bottom - top)}};
}

}  // namespace

Hsla Window::faded(Hsla color) const {
  const float opacity = std::clamp(m_element_opacity, 0.0f, 1.0f);
  return color.with_alpha(color.a * opacity);
}

void Window::paint_quad(const PaintQuad& paint) {
  const float s = m_scale_factor;
  // Every part is worked out before the record is filled in: with no call
  // between its default zeroing and the stores that overwrite every field,
  // the compiler drops the zeroing.
  const Bounds<ScaledPixels> mask = device_pixels::snap_outward(content_mask(), s);
  Background background = paint.background;
  background.solid = faded(paint.background.solid);
  background.colors[0].color = faded(paint.background.colors[0].color);
  background.colors[1].color = faded(paint.background.colors[1].color);
  Quad quad;
  quad.bounds = device_pixels::round(paint.bounds, s);
  quad.border_widths = border_widths(paint.border_widths, s);
  quad.corner_radii = scale_corners(paint.corner_radii, s);
  quad.content_mask = mask_of(mask);
  quad.background = background;
  quad.border_color = faded(paint.border_color);
  quad.border_style = static_cast<std::uint32_t>(paint.border_style);

  const bool hollow = quad.background.tag == BackgroundTag::LinearGradient
                          ? quad.background.colors[0].color.a == 0 && quad.background.colors[1].color.a == 0
                          : quad.background.solid.a == 0;
  Scene& scene = m_next_frame.scene;
  if (!hollow) {
    // A solid fill that hides what lies under it, for the text check: a
    // nearly opaque one (a kit's floating surface at nine tenths) leaves a
    // tenth of the contrast of the text beneath, which no reader takes for
    // text drawn over text.
    if (m_records_text && quad.background.tag == BackgroundTag::Solid && quad.background.solid.a >= k_cover_alpha)
      record_cover(quad.bounds.intersect(mask));
    scene.insert_primitive(quad);
    return;
  }
  // A transparent box draws only its border band: up to four copies, each
  // clipped to one band, so that its interior is never rasterised.
  const float ox = quad.bounds.origin.x.value();
  const float oy = quad.bounds.origin.y.value();
  const float fx = ox + quad.bounds.size.width.value();
  const float fy = oy + quad.bounds.size.height.value();
  const float bt = quad.border_widths.top.value();
  const float br = quad.border_widths.right.value();
  const float bb = quad.border_widths.bottom.value();
  const float bl = quad.border_widths.left.value();
  const float tl = quad.corner_radii.top_left.value();
  const float tr = quad.corner_radii.top_right.value();
  const float rb = quad.corner_radii.bottom_right.value();
  const float lb = quad.corner_radii.bottom_left.value();
  const float top = std::max({bt, tl, tr});
  const float bottom = std::max({bb, lb, rb});
  const float left = std::max({bl, tl, lb});
  const float right = std::max({br, tr, rb});
  struct Hole {
    float x0, y0, x1, y1;
    float area() const { return std::max(x1 - x0, 0.0f) * std::max(y1 - y0, 0.0f); }
  };
  const Hole a{ox + bl + 1, oy + top + 1, fx - br - 1, fy - bottom - 1};
  const Hole b{ox + left + 1, oy + bt + 1, fx - right - 1, fy - bb - 1};
  const Hole hole = a.area() >= b.area() ? a : b;
  if (!(hole.x1 - hole.x0 > 0) || !(hole.y1 - hole.y0 > 0)) {
    scene.insert_primitive(quad);
    return;
  }
  const float bands[4][4] = {
      {ox, oy, fx, hole.y0},
      {ox, hole.y1, fx, fy},
      {ox, hole.y0, hole.x0, hole.y1},
      {hole.x1, hole.y0, fx, hole.y1},
  };
  // The scene copies what it keeps, so one record serves every band.
  for (const auto& band : bands) {
    if (std::optional<Bounds<ScaledPixels>> clipped = intersect(mask, band[0], band[1], band[2], band[3])) {
      quad.content_mask = mask_of(*clipped);
      scene.insert_primitive(quad);
    }
  }
}

void Window::paint_drop_shadows(Bounds<Pixels> bounds, Corners<Pixels> corner_radii,
                                std::span<const BoxShadow> shadows) {
  // Most styles have no shadow: skip the snapping below, which would be wasted.
  if (shadows.empty())
    return;
  const float s = m_scale_factor;
  const ContentMask<ScaledPixels> mask = mask_of(device_pixels::snap_outward(content_mask(), s));
  const Bounds<ScaledPixels> element_bounds = device_pixels::snap_outward(bounds, s);
  const Corners<ScaledPixels> radii = scale_corners(corner_radii, s);
  for (const BoxShadow& shadow : shadows) {
    if (shadow.inset)
      continue;
    const Bounds<Pixels> rect{
        {bounds.origin.x + shadow.offset.x - shadow.spread_radius,
         bounds.origin.y + shadow.offset.y - shadow.spread_radius},
        {bounds.size.width + shadow.spread_radius * 2, bounds.size.height + shadow.spread_radius * 2}};
    Shadow primitive;
    primitive.blur_radius = device_pixels::scale(shadow.blur_radius, s);
    primitive.bounds = device_pixels::snap_outward(rect, s);
    primitive.corner_radii = radii;
    primitive.content_mask = mask;
    primitive.color = faded(shadow.color);
    primitive.element_bounds = element_bounds;
    primitive.element_corner_radii = radii;
    primitive.inset = 0;
    m_next_frame.scene.insert_primitive(primitive);
  }
}

void Window::paint_inset_shadows(Bounds<Pixels> bounds, Corners<Pixels> corner_radii,
                                 std::span<const BoxShadow> shadows) {
  // Most styles have no shadow: skip the snapping below, which would be wasted.
  if (shadows.empty())
    return;
  const float s = m_scale_factor;
  const ContentMask<ScaledPixels> mask = mask_of(device_pixels::snap_outward(content_mask(), s));
  const Bounds<ScaledPixels> element_bounds = device_pixels::snap_outward(bounds, s);
  const Corners<ScaledPixels> radii = scale_corners(corner_radii, s);
  for (const BoxShadow& shadow : shadows) {
    if (!shadow.inset)
      continue;
    const Bounds<Pixels> hole{
        {bounds.origin.x + shadow.offset.x + shadow.spread_radius,
         bounds.origin.y + shadow.offset.y + shadow.spread_radius},
        {bounds.size.width - shadow.spread_radius * 2, bounds.size.height - shadow.spread_radius * 2}};
    auto inner = [&](Pixels radius) {
      return ScaledPixels(std::max((radius - shadow.spread_radius).value(), 0.0f) * s);
    };
    Shadow primitive;
    primitive.blur_radius = device_pixels::scale(shadow.blur_radius, s);
    primitive.bounds = device_pixels::snap_outward(hole, s);
    primitive.corner_radii = {inner(corner_radii.top_left), inner(corner_radii.top_right),
                              inner(corner_radii.bottom_right), inner(corner_radii.bottom_left)};
    primitive.content_mask = mask;
    primitive.color = faded(shadow.color);
    primitive.element_bounds = element_bounds;
    primitive.element_corner_radii = radii;
    primitive.inset = 1;
    m_next_frame.scene.insert_primitive(primitive);
  }
}

void Window::paint_backdrop(Bounds<Pixels> bounds, Corners<Pixels> corner_radii, const BackdropStyle& backdrop) {
  const float s = m_scale_factor;
  Backdrop primitive;
  primitive.bounds = device_pixels::round(bounds, s);
  primitive.content_mask = mask_of(device_pixels::snap_outward(content_mask(), s));
  primitive.corner_radii = scale_corners(corner_radii, s);
  primitive.blur_radius = device_pixels::scale(backdrop.blur_radius, s);
  primitive.spread = device_pixels::scale(backdrop.spread, s);
  primitive.amount = backdrop.amount;
  primitive.opacity = m_element_opacity;
  primitive.mode = backdrop.mode;
  m_next_frame.scene.insert_primitive(primitive);
}

}  // namespace fendrel
