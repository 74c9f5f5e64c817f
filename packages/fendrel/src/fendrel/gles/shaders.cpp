// The GLSL ES 3.00 sources of the renderer's programs, as raw string
// constants. Positions are device pixels with y pointing down; colours are
// sRGB-encoded and every fragment shader writes premultiplied alpha, which
// the renderer blends with ONE / ONE_MINUS_SRC_ALPHA.
#include "fendrel/gles/shaders.h"

namespace fendrel::gles {

const char k_shader_prelude[] = R"glsl(#version 300 es
precision highp float;
precision highp int;


// Origin and size of the intersection of two rectangles (origin.xy, size.zw);
// never a negative size.
vec4 intersect_rects(vec4 a, vec4 b) {
  vec2 lo = max(a.xy, b.xy);
  vec2 hi = max(min(a.xy + a.zw, b.xy + b.zw), lo);
  return vec4(lo, hi - lo);
}

// Straight-alpha sRGB from hue (fraction of a turn), saturation, lightness
// and alpha; hue 1 converts like 0.
vec4 hsla_to_rgba(vec4 hsla) {
  float h = hsla.x * 6.0;
  float c = (1.0 - abs(2.0 * hsla.z - 1.0)) * hsla.y;
  float x = c * (1.0 - abs(mod(h, 2.0) - 1.0));
  float m = hsla.z - c * 0.5;
  vec3 rgb;
  if (h < 1.0 || h >= 6.0) rgb = vec3(c, x, 0.0);
  else if (h < 2.0) rgb = vec3(x, c, 0.0);
  else if (h < 3.0) rgb = vec3(0.0, c, x);
  else if (h < 4.0) rgb = vec3(0.0, x, c);
  else if (h < 5.0) rgb = vec3(x, 0.0, c);
  else rgb = vec3(c, 0.0, x);
  return vec4(clamp(rgb + m, 0.0, 1.0), hsla.w);
}

vec4 premultiply(vec4 color) {
  return vec4(color.rgb * color.a, color.a);
}

// The radius of the corner whose quadrant holds `local` (relative to the
// centre), radii ordered top-left, top-right, bottom-right, bottom-left.
float corner_radius(vec2 local, vec4 radii) {
  if (local.x < 0.0) return local.y < 0.0 ? radii.x : radii.w;
  return local.y < 0.0 ? radii.y : radii.z;
}

// Signed distance from p to a rounded rectangle: negative inside. Radii are
// kept within half the smaller side, so oversized ones cannot turn the
// shape inside out.
float rounded_rect_distance(vec2 p, vec4 rect, vec4 radii) {
  vec2 half_size = rect.zw * 0.5;
  vec2 local = p - (rect.xy + half_size);
  float limit = max(min(half_size.x, half_size.y), 0.0);
  float r = clamp(corner_radius(local, radii), 0.0, limit);
  vec2 q = abs(local) - half_size + r;
  return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}

float rounded_rect_coverage(vec2 p, vec4 rect, vec4 radii) {
  return clamp(0.5 - rounded_rect_distance(p, rect, radii), 0.0, 1.0);
}

// How much of the pixel centred on p lies inside the rectangle: 1 inside,
// 0 outside, partial along fractional edges.
float rect_coverage(vec2 p, vec4 rect) {
  vec2 inside = clamp(min(p - rect.xy, rect.xy + rect.zw - p) + 0.5, 0.0, 1.0);
  return inside.x * inside.y;
}

vec3 srgb_to_linear(vec3 c) {
  return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(0.04045, c));
}

vec3 linear_to_srgb(vec3 c) {
  c = max(c, 0.0);
  return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(0.0031308, c));
}

vec3 signed_cbrt(vec3 v) {
  return sign(v) * pow(abs(v), vec3(1.0 / 3.0));
}

vec3 linear_to_oklab(vec3 c) {
  vec3 lms = vec3(0.4122214708 * c.r + 0.5363325363 * c.g + 0.0514459929 * c.b,
                  0.2119034982 * c.r + 0.6806995451 * c.g + 0.1073969566 * c.b,
                  0.0883024619 * c.r + 0.2817188376 * c.g + 0.6299787005 * c.b);
  lms = signed_cbrt(lms);
  return vec3(0.2104542553 * lms.x + 0.7936177850 * lms.y - 0.0040720468 * lms.z,
              1.9779984951 * lms.x - 2.4285922050 * lms.y + 0.4505937099 * lms.z,
              0.0259040371 * lms.x + 0.7827717662 * lms.y - 0.8086757660 * lms.z);
}

vec3 oklab_to_linear(vec3 lab) {
  vec3 lms = vec3(lab.x + 0.3963377774 * lab.y + 0.2158037573 * lab.z,
                  lab.x - 0.1055613458 * lab.y - 0.0638541728 * lab.z,
                  lab.x - 0.0894841775 * lab.y - 1.2914855480 * lab.z);
  lms = lms * lms * lms;
  return vec3(4.0767416621 * lms.x - 3.3077115913 * lms.y + 0.2309699292 * lms.z,
              -1.2684380046 * lms.x + 2.6097574011 * lms.y - 0.3413193965 * lms.z,
              -0.0041960863 * lms.x - 0.7034186147 * lms.y + 1.7076147010 * lms.z);
}

// The premultiplied colour of a fill at p within rect. The vertex stage has
// converted the colours: `solid` premultiplied, the stops straight.
//   tag 0: solid; 1: two-stop linear gradient (angle in degrees, 0 towards
//   the top, clockwise), mixed in linear sRGB (space 0) or Oklab (space 1);
//   2: diagonal stripes `height` pixels apart; 3: checkerboard of `height`
//   pixel squares.
vec4 background_color(vec2 p, vec4 rect, uint tag, uint color_space, vec4 solid, float angle_or_height,
                      vec4 from, float stop0_percentage, vec4 to, float stop1_percentage) {
  if (tag == 1u) {
    float angle = radians(angle_or_height);
    vec2 direction = vec2(sin(angle), -cos(angle));
    float length_along = abs(rect.z * direction.x) + abs(rect.w * direction.y);
    vec2 centre = rect.xy + rect.zw * 0.5;
    float t = dot(p - centre, direction) / max(length_along, 1e-6) + 0.5;
    float span = stop1_percentage - stop0_percentage;
    t = span > 0.0 ? clamp((t - stop0_percentage) / span, 0.0, 1.0) : (t < stop0_percentage ? 0.0 : 1.0);
    vec3 a = srgb_to_linear(from.rgb);
    vec3 b = srgb_to_linear(to.rgb);
    if (color_space == 1u) {
      a = linear_to_oklab(a);
      b = linear_to_oklab(b);
    }
    // Mixed premultiplied, so a transparent stop does not drag its own
    // colour into the other.
    float alpha = mix(from.a, to.a, t);
    vec3 mixed = mix(a * from.a, b * to.a, t) / max(alpha, 1e-6);
    if (color_space == 1u)
      mixed = oklab_to_linear(mixed);
    return premultiply(vec4(linear_to_srgb(mixed), alpha));
  }
  vec4 color = solid;
  if (tag == 2u) {
    float period = max(angle_or_height, 1.0);
    vec2 local = p - rect.xy;
    float along = (local.x + local.y) * 0.70710678;
    float half_stripe = period * 0.25;
    float to_centre = abs(mod(along - half_stripe + period * 0.5, period) - period * 0.5);
    return color * clamp(half_stripe - to_centre + 0.5, 0.0, 1.0);
  }
  if (tag == 3u) {
    float size = max(angle_or_height, 1.0);
    vec2 cell = floor((p - rect.xy) / size);
    return mod(cell.x + cell.y, 2.0) < 0.5 ? color : vec4(0.0);
  }
  return color;
}
)glsl";

const char k_vertex_prelude[] = R"glsl(
uniform vec2 u_viewport_size;

// The corners of an instance's quad, drawn as a four-vertex triangle strip:
// (0, 0), (1, 0), (0, 1), (1, 1).
vec2 unit_corner() {
  return vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
}

vec4 device_to_clip(vec2 p) {
  return vec4(p.x / u_viewport_size.x * 2.0 - 1.0, 1.0 - p.y / u_viewport_size.y * 2.0, 0.0, 1.0);
}
)glsl";

const char k_quad_vertex_shader[] = R"glsl(
layout(location = 0) in uint a_border_style;
layout(location = 1) in vec4 a_bounds;
layout(location = 2) in vec4 a_content_mask;
layout(location = 3) in uint a_background_tag;
layout(location = 4) in uint a_background_color_space;
layout(location = 5) in vec4 a_background_solid;
layout(location = 6) in float a_background_angle_or_height;
layout(location = 7) in vec4 a_stop0_color;
layout(location = 8) in float a_stop0_percentage;
layout(location = 9) in vec4 a_stop1_color;
layout(location = 10) in float a_stop1_percentage;
layout(location = 11) in vec4 a_border_color;
layout(location = 12) in vec4 a_corner_radii;
layout(location = 13) in vec4 a_border_widths;

out vec2 v_position;
flat out uint v_border_style;
flat out vec4 v_bounds;
flat out vec4 v_content_mask;
flat out uint v_background_tag;
flat out uint v_background_color_space;
flat out vec4 v_background_solid;
flat out float v_background_angle_or_height;
flat out vec4 v_stop0_color;
flat out float v_stop0_percentage;
flat out vec4 v_stop1_color;
flat out float v_stop1_percentage;
flat out vec4 v_border_color;
flat out vec4 v_corner_radii;
flat out vec4 v_border_widths;

void main() {
  // Only the visible part is rasterised.
  vec4 drawn = intersect_rects(a_bounds, a_content_mask);
  v_position = drawn.xy + unit_corner() * drawn.zw;
  gl_Position = device_to_clip(v_position);
  v_border_style = a_border_style;
  v_bounds = a_bounds;
  v_content_mask = a_content_mask;
  v_background_tag = a_background_tag;
  v_background_color_space = a_background_color_space;
  // Colours are converted once per vertex rather than per pixel.
  v_background_solid = premultiply(hsla_to_rgba(a_background_solid));
  v_background_angle_or_height = a_background_angle_or_height;
  v_stop0_color = hsla_to_rgba(a_stop0_color);
  v_stop0_percentage = a_stop0_percentage;
  v_stop1_color = hsla_to_rgba(a_stop1_color);
  v_stop1_percentage = a_stop1_percentage;
  v_border_color = premultiply(hsla_to_rgba(a_border_color));
  v_corner_radii = a_corner_radii;
  v_border_widths = a_border_widths;
}
)glsl";

const char k_quad_fragment_shader[] = R"glsl(
in vec2 v_position;
flat in uint v_border_style;
flat in vec4 v_bounds;
flat in vec4 v_content_mask;
flat in uint v_background_tag;
flat in uint v_background_color_space;
flat in vec4 v_background_solid;
flat in float v_background_angle_or_height;
flat in vec4 v_stop0_color;
flat in float v_stop0_percentage;
flat in vec4 v_stop1_color;
flat in float v_stop1_percentage;
flat in vec4 v_border_color;
flat in vec4 v_corner_radii;
flat in vec4 v_border_widths;

out vec4 o_color;

// Dashes three border widths long with gaps of two, laid along the side
// nearest to p (relative to each side's width). Corners (their arc, or the
// square where two borders meet) stay solid, and each side's dashes start one
// gap after its first corner.
float dash_coverage(vec2 p, vec4 widths) {
  vec4 distances = vec4(p.y - v_bounds.y, v_bounds.x + v_bounds.z - p.x, v_bounds.y + v_bounds.w - p.y,
                        p.x - v_bounds.x);
  vec4 relative = distances / max(widths, vec4(1e-6));
  relative = mix(vec4(1e30), relative, greaterThan(widths, vec4(0.0)));
  float limit = max(min(v_bounds.z, v_bounds.w) * 0.5, 0.0);
  vec4 radii = clamp(v_corner_radii, vec4(0.0), vec4(limit));
  float along;
  float side_length;
  float start;
  float end;
  float width;
  if (relative.x <= relative.y && relative.x <= relative.z && relative.x <= relative.w) {
    along = p.x - v_bounds.x;
    side_length = v_bounds.z;
    start = max(radii.x, widths.w);
    end = max(radii.y, widths.y);
    width = widths.x;
  } else if (relative.y <= relative.z && relative.y <= relative.w) {
    along = p.y - v_bounds.y;
    side_length = v_bounds.w;
    start = max(radii.y, widths.x);
    end = max(radii.z, widths.z);
    width = widths.y;
  } else if (relative.z <= relative.w) {
    along = v_bounds.x + v_bounds.z - p.x;
    side_length = v_bounds.z;
    start = max(radii.z, widths.y);
    end = max(radii.w, widths.w);
    width = widths.z;
  } else {
    along = v_bounds.y + v_bounds.w - p.y;
    side_length = v_bounds.w;
    start = max(radii.w, widths.z);
    end = max(radii.x, widths.x);
    width = widths.w;
  }
  if (along < start || along > side_length - end)
    return 1.0;
  float half_dash = 1.5 * width;
  float gap = 2.0 * width;
  float period = 5.0 * width;
  float offset = along - start - gap;
  float to_centre = abs(mod(offset - half_dash + period * 0.5, period) - period * 0.5);
  return clamp(half_dash - to_centre + 0.5, 0.0, 1.0);
}

void main() {
  vec2 p = v_position;
  float outer = rounded_rect_coverage(p, v_bounds, v_corner_radii);
  vec4 color = background_color(p, v_bounds, v_background_tag, v_background_color_space, v_background_solid,
                                 v_background_angle_or_height, v_stop0_color, v_stop0_percentage, v_stop1_color,
                                 v_stop1_percentage) * outer;
  // Widths are top, right, bottom, left.
  vec4 widths = max(v_border_widths, vec4(0.0));
  if (any(greaterThan(widths, vec4(0.0)))) {
    vec4 inner_rect = vec4(v_bounds.x + widths.w, v_bounds.y + widths.x, v_bounds.z - widths.w - widths.y,
                           v_bounds.w - widths.x - widths.z);
    // Each inner corner shrinks by the wider of its two borders.
    vec4 inner_radii = max(v_corner_radii - vec4(max(widths.w, widths.x), max(widths.y, widths.x),
                                                 max(widths.y, widths.z), max(widths.w, widths.z)), vec4(0.0));
    float inner = inner_rect.z > 0.0 && inner_rect.w > 0.0 ? rounded_rect_coverage(p, inner_rect, inner_radii) : 0.0;
    float band = outer * (1.0 - inner);
    if (v_border_style == 1u)
      band *= dash_coverage(p, widths);
    vec4 border = v_border_color * band;
    color = border + color * (1.0 - border.a);
  }
  o_color = color * rect_coverage(p, v_content_mask);
}
)glsl";

const char k_shadow_vertex_shader[] = R"glsl(
layout(location = 0) in float a_blur_radius;
layout(location = 1) in vec4 a_bounds;
layout(location = 2) in vec4 a_corner_radii;
layout(location = 3) in vec4 a_content_mask;
layout(location = 4) in vec4 a_color;
layout(location = 5) in vec4 a_element_bounds;
layout(location = 6) in vec4 a_element_corner_radii;
layout(location = 7) in uint a_inset;

out vec2 v_position;
flat out float v_blur_radius;
flat out vec4 v_bounds;
flat out vec4 v_corner_radii;
flat out vec4 v_content_mask;
flat out vec4 v_color;
flat out vec4 v_element_bounds;
flat out vec4 v_element_corner_radii;
flat out uint v_inset;

void main() {
  vec4 area;
  if (a_inset != 0u) {
    // An inset shadow never leaves its element.
    area = a_element_bounds;
  } else {
    // The Gaussian's tail beyond three standard deviations is invisible.
    float reach = max(a_blur_radius, 0.0) * 1.5 + 1.0;
    area = vec4(a_bounds.xy - reach, a_bounds.zw + 2.0 * reach);
  }
  vec4 drawn = intersect_rects(area, a_content_mask);
  v_position = drawn.xy + unit_corner() * drawn.zw;
  gl_Position = device_to_clip(v_position);
  v_blur_radius = a_blur_radius;
  v_bounds = a_bounds;
  v_corner_radii = a_corner_radii;
  v_content_mask = a_content_mask;
  v_color = premultiply(hsla_to_rgba(a_color));
  v_element_bounds = a_element_bounds;
  v_element_corner_radii = a_element_corner_radii;
  v_inset = a_inset;
}
)glsl";

const char k_shadow_fragment_shader[] = R"glsl(
in vec2 v_position;
flat in float v_blur_radius;
flat in vec4 v_bounds;
flat in vec4 v_corner_radii;
flat in vec4 v_content_mask;
flat in vec4 v_color;
flat in vec4 v_element_bounds;
flat in vec4 v_element_corner_radii;
flat in uint v_inset;

out vec4 o_color;

float gaussian(float x, float sigma) {
  return exp(-(x * x) / (2.0 * sigma * sigma)) / (2.50662827 * sigma);
}

// An approximation of erf, applied to both components.
vec2 erf2(vec2 x) {
  vec2 s = sign(x);
  vec2 a = abs(x);
  vec2 r = 1.0 + (0.278393 + (0.230389 + 0.078108 * (a * a)) * a) * a;
  r *= r;
  return s - s / (r * r);
}

// The Gaussian-blurred horizontal coverage at x of the rounded rectangle's
// row at y (both relative to its centre): the row's half width follows the
// corner arc, and the blur along x integrates in closed form.
float blurred_row(float x, float y, float sigma, float radius, vec2 half_size) {
  float into_corner = min(half_size.y - radius - abs(y), 0.0);
  float half_width = half_size.x - radius + sqrt(max(0.0, radius * radius - into_corner * into_corner));
  vec2 integral = 0.5 + 0.5 * erf2((x + vec2(-half_width, half_width)) * (0.70710678 / sigma));
  return integral.y - integral.x;
}

// Coverage of a rounded rectangle blurred by a Gaussian of standard deviation
// blur / 2: closed form along x, four samples along y.
float blurred_rect_coverage(vec2 p, vec4 rect, vec4 radii, float blur) {
  if (blur <= 0.0)
    return rounded_rect_coverage(p, rect, radii);
  float sigma = blur * 0.5;
  vec2 half_size = rect.zw * 0.5;
  vec2 local = p - (rect.xy + half_size);
  float limit = max(min(half_size.x, half_size.y), 0.0);
  float radius = clamp(corner_radius(local, radii), 0.0, limit);
  float low = local.y - half_size.y;
  float high = local.y + half_size.y;
  float start = clamp(-3.0 * sigma, low, high);
  float end = clamp(3.0 * sigma, low, high);
  float step_size = (end - start) * 0.25;
  float y = start + step_size * 0.5;
  float coverage = 0.0;
  for (int i = 0; i < 4; ++i) {
    coverage += blurred_row(local.x, local.y - y, sigma, radius, half_size) * gaussian(y, sigma) * step_size;
    y += step_size;
  }
  return coverage;
}

void main() {
  vec2 p = v_position;
  float coverage;
  if (v_inset != 0u) {
    // Everything of the element outside the blurred hole.
    coverage = (1.0 - blurred_rect_coverage(p, v_bounds, v_corner_radii, v_blur_radius)) *
               rounded_rect_coverage(p, v_element_bounds, v_element_corner_radii);
  } else {
    coverage = blurred_rect_coverage(p, v_bounds, v_corner_radii, v_blur_radius);
  }
  o_color = v_color * coverage * rect_coverage(p, v_content_mask);
}
)glsl";

const char k_underline_vertex_shader[] = R"glsl(
layout(location = 0) in vec4 a_bounds;
layout(location = 1) in vec4 a_content_mask;
layout(location = 2) in vec4 a_color;
layout(location = 3) in float a_thickness;
layout(location = 4) in uint a_wavy;

out vec2 v_position;
flat out vec4 v_bounds;
flat out vec4 v_content_mask;
flat out vec4 v_color;
flat out float v_thickness;
flat out uint v_wavy;

void main() {
  vec4 drawn = intersect_rects(a_bounds, a_content_mask);
  v_position = drawn.xy + unit_corner() * drawn.zw;
  gl_Position = device_to_clip(v_position);
  v_bounds = a_bounds;
  v_content_mask = a_content_mask;
  v_color = premultiply(hsla_to_rgba(a_color));
  v_thickness = a_thickness;
  v_wavy = a_wavy;
}
)glsl";

const char k_underline_fragment_shader[] = R"glsl(
in vec2 v_position;
flat in vec4 v_bounds;
flat in vec4 v_content_mask;
flat in vec4 v_color;
flat in float v_thickness;
flat in uint v_wavy;

out vec4 o_color;

void main() {
  vec2 p = v_position;
  float coverage = rect_coverage(p, v_bounds);
  if (v_wavy != 0u) {
    // A sine wave of the line's thickness, filling the band's height; its
    // wavelength is 2π thicknesses, so its steepest slope is about 1.
    float thickness = max(v_thickness, 1.0);
    float amplitude = max(v_bounds.w * 0.5 - thickness * 0.5, 0.0);
    float frequency = 1.0 / thickness;
    float phase = (p.x - v_bounds.x) * frequency;
    float centre = v_bounds.y + v_bounds.w * 0.5 + amplitude * sin(phase);
    float slope = amplitude * frequency * cos(phase);
    float distance_to_curve = abs(p.y - centre) / sqrt(1.0 + slope * slope);
    coverage *= clamp(thickness * 0.5 - distance_to_curve + 0.5, 0.0, 1.0);
  }
  o_color = v_color * coverage * rect_coverage(p, v_content_mask);
}
)glsl";

const char k_monochrome_sprite_vertex_shader[] = R"glsl(
layout(location = 0) in vec4 a_bounds;
layout(location = 1) in vec4 a_content_mask;
layout(location = 2) in vec4 a_color;
layout(location = 3) in ivec4 a_tile_bounds;
layout(location = 4) in vec4 a_rotation_scale;
layout(location = 5) in vec2 a_translation;

uniform vec2 u_atlas_size;

out vec2 v_position;
out vec2 v_tile_coordinates;
flat out vec4 v_content_mask;
flat out vec4 v_color;

void main() {
  vec2 corner = unit_corner();
  vec2 q = a_bounds.xy + corner * a_bounds.zw;
  // Row by row: (r00, r01, r10, r11).
  v_position = vec2(a_rotation_scale.x * q.x + a_rotation_scale.y * q.y,
                    a_rotation_scale.z * q.x + a_rotation_scale.w * q.y) + a_translation;
  gl_Position = device_to_clip(v_position);
  v_tile_coordinates = (vec2(a_tile_bounds.xy) + corner * vec2(a_tile_bounds.zw)) / u_atlas_size;
  v_content_mask = a_content_mask;
  v_color = premultiply(hsla_to_rgba(a_color));
}
)glsl";

const char k_monochrome_sprite_fragment_shader[] = R"glsl(
in vec2 v_position;
in vec2 v_tile_coordinates;
flat in vec4 v_content_mask;
flat in vec4 v_color;

uniform sampler2D u_atlas;
// 1 for a subpixel tile (three coverage channels), drawn as one coverage.
uniform int u_subpixel;

out vec4 o_color;

void main() {
  vec4 texel = texture(u_atlas, v_tile_coordinates);
  float coverage = u_subpixel != 0 ? (texel.r + texel.g + texel.b) / 3.0 : texel.r;
  o_color = v_color * coverage * rect_coverage(v_position, v_content_mask);
}
)glsl";

const char k_polychrome_sprite_vertex_shader[] = R"glsl(
layout(location = 0) in uint a_grayscale;
layout(location = 1) in float a_opacity;
layout(location = 2) in vec4 a_bounds;
layout(location = 3) in vec4 a_content_mask;
layout(location = 4) in vec4 a_corner_radii;
layout(location = 5) in ivec4 a_tile_bounds;

uniform vec2 u_atlas_size;

out vec2 v_position;
out vec2 v_tile_coordinates;
flat out uint v_grayscale;
flat out float v_opacity;
flat out vec4 v_bounds;
flat out vec4 v_content_mask;
flat out vec4 v_corner_radii;

void main() {
  vec2 corner = unit_corner();
  v_position = a_bounds.xy + corner * a_bounds.zw;
  gl_Position = device_to_clip(v_position);
  v_tile_coordinates = (vec2(a_tile_bounds.xy) + corner * vec2(a_tile_bounds.zw)) / u_atlas_size;
  v_grayscale = a_grayscale;
  v_opacity = a_opacity;
  v_bounds = a_bounds;
  v_content_mask = a_content_mask;
  v_corner_radii = a_corner_radii;
}
)glsl";

const char k_polychrome_sprite_fragment_shader[] = R"glsl(
in vec2 v_position;
in vec2 v_tile_coordinates;
flat in uint v_grayscale;
flat in float v_opacity;
flat in vec4 v_bounds;
flat in vec4 v_content_mask;
flat in vec4 v_corner_radii;

uniform sampler2D u_atlas;

out vec4 o_color;

void main() {
  // Tiles hold blue, green, red, alpha with straight alpha.
  vec4 color = texture(u_atlas, v_tile_coordinates).bgra;
  if (v_grayscale != 0u)
    color.rgb = vec3(dot(color.rgb, vec3(0.2126, 0.7152, 0.0722)));
  float coverage = clamp(v_opacity, 0.0, 1.0) * rounded_rect_coverage(v_position, v_bounds, v_corner_radii) *
                   rect_coverage(v_position, v_content_mask);
  o_color = premultiply(color) * coverage;
}
)glsl";

const char k_path_vertex_shader[] = R"glsl(
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_st_position;
layout(location = 2) in vec4 a_bounds;
layout(location = 3) in vec4 a_content_mask;
layout(location = 4) in uint a_background_tag;
layout(location = 5) in uint a_background_color_space;
layout(location = 6) in vec4 a_background_solid;
layout(location = 7) in float a_background_angle_or_height;
layout(location = 8) in vec4 a_stop0_color;
layout(location = 9) in float a_stop0_percentage;
layout(location = 10) in vec4 a_stop1_color;
layout(location = 11) in float a_stop1_percentage;

out vec2 v_position;
out vec2 v_st_position;
flat out vec4 v_bounds;
flat out vec4 v_content_mask;
flat out uint v_background_tag;
flat out uint v_background_color_space;
flat out vec4 v_background_solid;
flat out float v_background_angle_or_height;
flat out vec4 v_stop0_color;
flat out float v_stop0_percentage;
flat out vec4 v_stop1_color;
flat out float v_stop1_percentage;

void main() {
  v_position = a_position;
  gl_Position = device_to_clip(a_position);
  v_st_position = a_st_position;
  v_bounds = a_bounds;
  v_content_mask = a_content_mask;
  v_background_tag = a_background_tag;
  v_background_color_space = a_background_color_space;
  v_background_solid = premultiply(hsla_to_rgba(a_background_solid));
  v_background_angle_or_height = a_background_angle_or_height;
  v_stop0_color = hsla_to_rgba(a_stop0_color);
  v_stop0_percentage = a_stop0_percentage;
  v_stop1_color = hsla_to_rgba(a_stop1_color);
  v_stop1_percentage = a_stop1_percentage;
}
)glsl";

const char k_path_fragment_shader[] = R"glsl(
in vec2 v_position;
in vec2 v_st_position;
flat in vec4 v_bounds;
flat in vec4 v_content_mask;
flat in uint v_background_tag;
flat in uint v_background_color_space;
flat in vec4 v_background_solid;
flat in float v_background_angle_or_height;
flat in vec4 v_stop0_color;
flat in float v_stop0_percentage;
flat in vec4 v_stop1_color;
flat in float v_stop1_percentage;

out vec4 o_color;

void main() {
  // Curved edges: the triangle's inside is where s² − t < 0.
  if (v_st_position.x * v_st_position.x - v_st_position.y > 0.0)
    discard;
  vec4 color = background_color(v_position, v_bounds, v_background_tag, v_background_color_space,
                                 v_background_solid, v_background_angle_or_height, v_stop0_color,
                                 v_stop0_percentage, v_stop1_color, v_stop1_percentage);
  o_color = color * rect_coverage(v_position, v_content_mask);
}
)glsl";

const char k_path_composite_vertex_shader[] = R"glsl(
uniform vec4 u_area;

void main() {
  gl_Position = device_to_clip(u_area.xy + unit_corner() * u_area.zw);
}
)glsl";

const char k_path_composite_fragment_shader[] = R"glsl(
uniform sampler2D u_resolved;

out vec4 o_color;

void main() {
  // The resolved paths lie on the same pixel grid as the target.
  o_color = texelFetch(u_resolved, ivec2(gl_FragCoord.xy), 0);
}
)glsl";

}  // namespace fendrel::gles
