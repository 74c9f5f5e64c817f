// The GLSL ES 3.00 sources of the renderer's programs, written as raw-string
// pieces that each stage is joined from, so that a helper or an interface two
// programs or two stages share is written once. Positions are device pixels
// with y pointing down; colours are sRGB-encoded and every fragment shader
// writes premultiplied alpha, which the renderer blends with
// ONE / ONE_MINUS_SRC_ALPHA.
#include "fendrel/gles/shaders.h"

#include <array>
#include <cstddef>

namespace fendrel::gles {

// GLSL ES 3.00 accepts `#version` only at the very start of a source, so this literal opens with
// it, with no newline before it. The joined stage sources below call these helpers without
// containing them, so this text has to come first in every shader. Rectangles are origin and size
// throughout. Two that don't meet give zero area: (0, 0, 10, 10) with (20, 0, 5, 5) gives lo (20,
// 0) and size (0, 5). A stripe covers half its period: at `height` 8, coverage is 1 at 2 pixels
// along, 0.5 at 0 and 0 at 6.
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

// Goes after the shader prelude and before a joined vertex source, whose interface pieces need
// `VARYING` defined. `device_to_clip` turns y over, since clip space points up: in an 800 by 600
// viewport (0, 0) becomes (-1, 1) and (800, 600) becomes (1, -1). `unit_corner` reads the corner
// from the two low bits of `gl_VertexID`, so the strip must be drawn from vertex 0; id 4 would
// give (0, 2), outside the quad.
const char k_vertex_prelude[] = R"glsl(
// Declares what a vertex stage hands its fragment stage; the interface
// pieces below are shared by both stages, which read it as `in`.
#define VARYING out

uniform vec2 u_viewport_size;

// The corners of an instance's quad, drawn as a four-vertex triangle strip:
// (0, 0), (1, 0), (0, 1), (1, 1).
vec2 unit_corner() {
  return vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
}

vec4 device_to_clip(vec2 p) {
  return vec4(p.x / u_viewport_size.x * 2.0 - 1.0, 1.0 - p.y / u_viewport_size.y * 2.0, 0.0, 1.0);
}

// Puts this vertex at its corner of `area` and returns that corner in device
// pixels.
vec2 place_corner(vec4 area) {
  vec2 p = area.xy + unit_corner() * area.zw;
  gl_Position = device_to_clip(p);
  return p;
}
)glsl";

// `pieces` end to end behind one terminating NUL. Joining them in the
// compiler gives every stage one source while each shared piece is written
// once.
template <std::size_t... sizes>
static consteval std::array<char, (sizes + ... + 1) - sizeof...(sizes)> join(const char (&... pieces)[sizes]) {
  // The length is the pieces' characters plus one: literals of sizes 5 and 3 hold 4 and 2
  // characters, and 5 + 3 + 1 - 2 = 7 leaves room for those six and a NUL. The braces zero the
  // array, which is what supplies that NUL, as nothing below writes it.
  std::array<char, (sizes + ... + 1) - sizeof...(sizes)> joined{};
  // The next free element, shared by all calls of `append`, so that each piece starts where the
  // one before it ended.
  std::size_t at = 0;
  // Captures by reference, because both the array and the write position must carry over from
  // piece to piece. The test `i + 1 < size` avoids computing `size - 1`, which would wrap for a
  // size of 0; an empty literal, of size 1, copies nothing. As `join` is consteval, a write past
  // the end would stop the build rather than corrupt memory.
  auto append = [&](const char* piece, std::size_t size) {
    // `size` counts the piece's own NUL, which is left out.
    for (std::size_t i = 0; i + 1 < size; ++i)
      joined[at++] = piece[i];
  };
  (append(pieces, sizes), ...);
  // The comma fold ran left to right, so the text stands in argument order and `at` is now the
  // index of the last element, still zero from the initialisation. That makes `data()` of the
  // result usable as a C string.
  return joined;
}

// The fragment stage's counterpart of the vertex prelude; it opens every
// fragment source below.
constexpr char k_fragment_prelude[] = R"glsl(
#define VARYING in

out vec4 o_color;
)glsl";

// What every program clipped by a content mask passes along: the position in
// device pixels and the mask.
constexpr char k_clip_varyings[] = R"glsl(
VARYING vec2 v_position;
flat VARYING vec4 v_content_mask;
)glsl";

// Relies on `k_clip_varyings` being joined before it, and on `intersect_rects` and `place_corner`
// from the two preludes. An area from x 0 to 100 under a mask from 20 to 50 is rasterised from 20
// to 50 only, and one wholly outside its mask collapses to zero area and yields no fragments.
// Since the corners move, a body that interpolates something else across the unclipped shape, such
// as tile coordinates, can't use this.
constexpr char k_clip_vertex[] = R"glsl(
// Puts this vertex at its corner of the part of `area` inside `content_mask`,
// so that only what can show is rasterised, and hands the mask on.
void place_clipped(vec4 area, vec4 content_mask) {
  v_position = place_corner(intersect_rects(area, content_mask));
  v_content_mask = content_mask;
}
)glsl";

// `v_position` is interpolated and so gives the pixel's centre, while the mask is flat. With the
// mask's left edge at 10.25, the pixel centred on 10.5 keeps 0.25 + 0.5 = 0.75 of its colour. The
// bodies multiply their output by this factor, which is correct for all four channels because the
// colour is already premultiplied.
constexpr char k_clip_fragment[] = R"glsl(
// How much of this fragment's pixel the content mask keeps.
float content_mask_coverage() {
  return rect_coverage(v_position, v_content_mask);
}
)glsl";

// A background fill, shared by quads and paths.
constexpr char k_background_varyings[] = R"glsl(
flat VARYING uint v_background_tag;
flat VARYING uint v_background_color_space;
flat VARYING vec4 v_background_solid;
flat VARYING float v_background_angle_or_height;
flat VARYING vec4 v_stop0_color;
flat VARYING float v_stop0_percentage;
flat VARYING vec4 v_stop1_color;
flat VARYING float v_stop1_percentage;
)glsl";

// The backslashes at the line ends reach the GLSL preprocessor, as a raw string keeps them, and
// there they continue the macro. Its arguments are attribute locations in the order of the fill's
// fields: the quad program passes 3 to 10, the path program 4 to 11, and the vertex array must use
// the same numbers. The tag and the colour space are `uint`, so they need integer attribute
// pointers. `k_background_varyings` must be joined before this piece, since `pass_background`
// writes those outputs.
constexpr char k_background_vertex[] = R"glsl(
// The fill's attributes at the locations the program's attribute table gives
// them; location qualifiers in GLSL ES 3.00 take only literals, so each
// program names all eight.
#define BACKGROUND_ATTRIBUTES(tag, color_space, solid, angle_or_height, stop0, stop0_percentage, stop1, \
                              stop1_percentage) \
  layout(location = tag) in uint a_background_tag; \
  layout(location = color_space) in uint a_background_color_space; \
  layout(location = solid) in vec4 a_background_solid; \
  layout(location = angle_or_height) in float a_background_angle_or_height; \
  layout(location = stop0) in vec4 a_stop0_color; \
  layout(location = stop0_percentage) in float a_stop0_percentage; \
  layout(location = stop1) in vec4 a_stop1_color; \
  layout(location = stop1_percentage) in float a_stop1_percentage;

// Hands the fill to the fragment stage. Colours are converted once per vertex
// rather than per pixel: the solid colour premultiplied, the stops straight,
// as `background_color` expects.
void pass_background(uint tag, uint color_space, vec4 solid, float angle_or_height, vec4 stop0_color,
                     float stop0_percentage, vec4 stop1_color, float stop1_percentage) {
  v_background_tag = tag;
  v_background_color_space = color_space;
  v_background_solid = premultiply(hsla_to_rgba(solid));
  v_background_angle_or_height = angle_or_height;
  v_stop0_color = hsla_to_rgba(stop0_color);
  v_stop0_percentage = stop0_percentage;
  v_stop1_color = hsla_to_rgba(stop1_color);
  v_stop1_percentage = stop1_percentage;
}
)glsl";

// Binds the fill's flat inputs to `background_color` of the shader prelude, so that quads and
// paths share one call. `rect` has to be the shape's full bounds, not the part left by the content
// mask: gradients and patterns are measured from it and would otherwise shift as the mask moves.
// The result is premultiplied, so callers may scale it by a coverage directly.
constexpr char k_background_fragment[] = R"glsl(
vec4 background_fill(vec2 p, vec4 rect) {
  return background_color(p, rect, v_background_tag, v_background_color_space, v_background_solid,
                          v_background_angle_or_height, v_stop0_color, v_stop0_percentage, v_stop1_color,
                          v_stop1_percentage);
}
)glsl";

// What both sprite programs share: atlas coordinates.
constexpr char k_sprite_varyings[] = R"glsl(
VARYING vec2 v_tile_coordinates;
)glsl";

// `u_atlas_size` must be the size in texels of the texture bound for the draw, as it turns texels
// into the 0 to 1 range. In a 1024 by 1024 texture, a tile at (32, 16) of 16 by 8 texels gives
// (32/1024, 16/1024) at corner (0, 0) and (48/1024, 24/1024) at corner (1, 1). The corner passed
// in has to be the one the vertex is placed at, or the picture is turned or mirrored.
constexpr char k_sprite_vertex[] = R"glsl(
uniform vec2 u_atlas_size;

// Hands on this vertex's corner of `tile` (texels: origin.xy, size.zw) in
// atlas coordinates.
void pass_tile_corner(ivec4 tile, vec2 corner) {
  v_tile_coordinates = (vec2(tile.xy) + corner * vec2(tile.zw)) / u_atlas_size;
}
)glsl";

// A single sampler, so one draw call reads one atlas texture; sprites whose tiles lie in different
// textures need separate draws.
constexpr char k_sprite_fragment[] = R"glsl(
uniform sampler2D u_atlas;
)glsl";

// Quads: backgrounds within rounded corners, and solid or dashed borders.
constexpr char k_quad_varyings[] = R"glsl(
flat VARYING uint v_border_style;
flat VARYING vec4 v_bounds;
flat VARYING vec4 v_border_color;
flat VARYING vec4 v_corner_radii;
flat VARYING vec4 v_border_widths;
)glsl";

// The geometry is cut to the content mask, but `v_bounds` keeps the full rectangle, so corners,
// borders and gradients are computed from the whole shape however little of it shows. Locations 0
// to 13 take 14 of the 16 attributes that GLES 3.0 guarantees, which leaves room for two more.
// Each location must agree with the quad record's attribute layout in the vertex array.
constexpr char k_quad_vertex[] = R"glsl(
layout(location = 0) in uint a_border_style;
layout(location = 1) in vec4 a_bounds;
layout(location = 2) in vec4 a_content_mask;
BACKGROUND_ATTRIBUTES(3, 4, 5, 6, 7, 8, 9, 10)
layout(location = 11) in vec4 a_border_color;
layout(location = 12) in vec4 a_corner_radii;
layout(location = 13) in vec4 a_border_widths;

void main() {
  place_clipped(a_bounds, a_content_mask);
  v_border_style = a_border_style;
  v_bounds = a_bounds;
  pass_background(a_background_tag, a_background_color_space, a_background_solid, a_background_angle_or_height,
                  a_stop0_color, a_stop0_percentage, a_stop1_color, a_stop1_percentage);
  v_border_color = premultiply(hsla_to_rgba(a_border_color));
  v_corner_radii = a_corner_radii;
  v_border_widths = a_border_widths;
}
)glsl";

// The border is the outer coverage minus that of an inner rounded rectangle, laid over the fill. A
// corner radius of 8 under borders of 2 gives an inner radius of 6; borders that use up the whole
// width or height leave no inner rectangle, so the band fills the shape. Sides of zero width get a
// huge relative distance and so never claim a pixel for their dashes. With square corners and
// borders of 2, the top side is solid up to 2, blank from 2 to 6, then dashed from 6 to 12,
// repeating every 10.
constexpr char k_quad_fragment[] = R"glsl(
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
#ifdef PLAIN_QUAD
  vec4 color = v_background_solid * outer;
#else
  vec4 color = background_fill(p, v_bounds) * outer;
#endif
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
#ifndef PLAIN_QUAD
    if (v_border_style == 1u)
      band *= dash_coverage(p, widths);
#endif
    vec4 border = v_border_color * band;
    color = border + color * (1.0 - border.a);
  }
  o_color = color * content_mask_coverage();
}
)glsl";

// The quad program for a solid fill and solid borders, the most common
// quads by far. A software rasteriser runs every branch of a shader for
// every pixel, whatever the flat inputs choose, so the gradient, pattern and
// dash code would cost each of these pixels its full price; this variant
// leaves that code out and computes the same colour as the full program.
constexpr char k_plain_quad_define[] = R"glsl(
#define PLAIN_QUAD 1
)glsl";

// Shadows: blurred rounded rectangles, outside their element or inset in it.
constexpr char k_shadow_varyings[] = R"glsl(
flat VARYING float v_blur_radius;
flat VARYING vec4 v_bounds;
flat VARYING vec4 v_corner_radii;
flat VARYING vec4 v_color;
flat VARYING vec4 v_element_bounds;
flat VARYING vec4 v_element_corner_radii;
flat VARYING uint v_inset;
)glsl";

// The quad must cover everything the fragment stage can tint, or the blur ends in a hard edge. A
// blur of 20 means a deviation of 10, so the reach is 20 * 1.5 + 1 = 31, and bounds of (0, 0, 100,
// 50) grow to (-31, -31, 162, 112). The extra pixel leaves room for the soft edge when the blur is
// 0. `v_bounds` stays ungrown, since the fragment stage blurs that rectangle; for an inset shadow
// it is the hole, and the element's own bounds limit the drawing.
constexpr char k_shadow_vertex[] = R"glsl(
layout(location = 0) in float a_blur_radius;
layout(location = 1) in vec4 a_bounds;
layout(location = 2) in vec4 a_corner_radii;
layout(location = 3) in vec4 a_content_mask;
layout(location = 4) in vec4 a_color;
layout(location = 5) in vec4 a_element_bounds;
layout(location = 6) in vec4 a_element_corner_radii;
layout(location = 7) in uint a_inset;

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
  place_clipped(area, a_content_mask);
  v_blur_radius = a_blur_radius;
  v_bounds = a_bounds;
  v_corner_radii = a_corner_radii;
  v_color = premultiply(hsla_to_rgba(a_color));
  v_element_bounds = a_element_bounds;
  v_element_corner_radii = a_element_corner_radii;
  v_inset = a_inset;
}
)glsl";

// The samples along y span only the rows that exist and lie within three deviations of the pixel.
// With a deviation of 10 and a half height of 25, a pixel at the centre samples at -18.75, -6.25,
// 6.25 and 18.75. For a pixel 60 below the centre, `start` and `end` both clamp to 35, so the step
// and the coverage are 0. A blur of zero or less takes the sharp path, which also keeps `sigma`
// out of the divisions when it would be 0. Limiting the radius to half the smaller side keeps each
// row's half width from going negative.
constexpr char k_shadow_fragment[] = R"glsl(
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
  o_color = v_color * coverage * content_mask_coverage();
}
)glsl";

// Underlines: straight bands or sine waves.
constexpr char k_underline_varyings[] = R"glsl(
flat VARYING vec4 v_bounds;
flat VARYING vec4 v_color;
flat VARYING float v_thickness;
flat VARYING uint v_wavy;
)glsl";

// The thickness is passed beside the bounds because only a wave uses it: a straight line fills its
// whole bounds, so their height alone sets how thick it looks. `a_wavy` is a `uint` and needs an
// integer attribute pointer.
constexpr char k_underline_vertex[] = R"glsl(
layout(location = 0) in vec4 a_bounds;
layout(location = 1) in vec4 a_content_mask;
layout(location = 2) in vec4 a_color;
layout(location = 3) in float a_thickness;
layout(location = 4) in uint a_wavy;

void main() {
  place_clipped(a_bounds, a_content_mask);
  v_bounds = a_bounds;
  v_color = premultiply(hsla_to_rgba(a_color));
  v_thickness = a_thickness;
  v_wavy = a_wavy;
}
)glsl";

// With a thickness of 2 in a band 6 high, the amplitude is 3 - 1 = 2, so the centre line swings
// from 1 to 5 and the stroke just reaches both edges of the band. Dividing the vertical distance
// by the square root of 1 + slope² approximates the distance at right angles to the curve; without
// it the stroke would look thinner where the wave is steep. A band no higher than the thickness
// has amplitude 0 and gives a straight line. Thicknesses below 1 count as 1, which also keeps the
// frequency finite.
constexpr char k_underline_fragment[] = R"glsl(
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
  o_color = v_color * coverage * content_mask_coverage();
}
)glsl";

// Monochrome sprites: coverage tiles tinted with one colour, under any
// rotation and scale.
constexpr char k_monochrome_sprite_varyings[] = R"glsl(
flat VARYING vec4 v_color;
)glsl";

// The transform may turn the quad, so it can't be cut to the upright content mask here; the
// corners go out whole and the fragment stage applies the mask. `v_position` is taken after the
// transform, because the mask is in device pixels. The matrix acts on absolute positions, not
// around the sprite's centre: a quarter turn (0, -1, 1, 0) takes (10, 0) to (0, 10) before the
// translation is added. The tile corner follows the untransformed corner, so the picture turns
// with the quad.
constexpr char k_monochrome_sprite_vertex[] = R"glsl(
layout(location = 0) in vec4 a_bounds;
layout(location = 1) in vec4 a_content_mask;
layout(location = 2) in vec4 a_color;
layout(location = 3) in ivec4 a_tile_bounds;
layout(location = 4) in vec4 a_rotation_scale;
layout(location = 5) in vec2 a_translation;

void main() {
  vec2 corner = unit_corner();
  vec2 q = a_bounds.xy + corner * a_bounds.zw;
  // Row by row: (r00, r01, r10, r11).
  v_position = vec2(a_rotation_scale.x * q.x + a_rotation_scale.y * q.y,
                    a_rotation_scale.z * q.x + a_rotation_scale.w * q.y) + a_translation;
  gl_Position = device_to_clip(v_position);
  pass_tile_corner(a_tile_bounds, corner);
  v_content_mask = a_content_mask;
  v_color = premultiply(hsla_to_rgba(a_color));
}
)glsl";

// `u_subpixel` holds for a whole draw call, so one draw can't mix tiles of one and of three
// channels. A three-channel texel of (1, 0.5, 0) counts as a coverage of 0.5. `v_color` is
// premultiplied already, so scaling all of it by the coverage keeps it ready for blending.
constexpr char k_monochrome_sprite_fragment[] = R"glsl(
// 1 for a subpixel tile (three coverage channels), drawn as one coverage.
uniform int u_subpixel;

void main() {
  vec4 texel = texture(u_atlas, v_tile_coordinates);
  float coverage = u_subpixel != 0 ? (texel.r + texel.g + texel.b) / 3.0 : texel.r;
  o_color = v_color * coverage * content_mask_coverage();
}
)glsl";

// Polychrome sprites: colour pictures within rounded corners, optionally
// grey, at an opacity.
constexpr char k_polychrome_sprite_varyings[] = R"glsl(
flat VARYING uint v_grayscale;
flat VARYING float v_opacity;
flat VARYING vec4 v_bounds;
flat VARYING vec4 v_corner_radii;
)glsl";

// Places the full bounds instead of using `place_clipped`: the tile coordinates run from corner to
// corner, and moving a corner to the mask's edge would squeeze the whole picture into the visible
// part. The mask is applied per fragment instead. `a_tile_bounds` is an `ivec4` and needs an
// integer attribute pointer, unlike the float vectors around it.
constexpr char k_polychrome_sprite_vertex[] = R"glsl(
layout(location = 0) in uint a_grayscale;
layout(location = 1) in float a_opacity;
layout(location = 2) in vec4 a_bounds;
layout(location = 3) in vec4 a_content_mask;
layout(location = 4) in vec4 a_corner_radii;
layout(location = 5) in ivec4 a_tile_bounds;

void main() {
  v_position = place_corner(a_bounds);
  pass_tile_corner(a_tile_bounds, unit_corner());
  v_content_mask = a_content_mask;
  v_grayscale = a_grayscale;
  v_opacity = a_opacity;
  v_bounds = a_bounds;
  v_corner_radii = a_corner_radii;
}
)glsl";

// The swizzle puts red first: a half transparent red texel is stored as (0, 0, 1, 0.5), becomes
// (1, 0, 0, 0.5) and leaves as (0.5, 0, 0, 0.5) once premultiplied. The grey weights add up to 1,
// so white stays white, and they are applied to the encoded values without converting to linear
// light. Opacity is clamped, so a value above 1 can't brighten the picture.
constexpr char k_polychrome_sprite_fragment[] = R"glsl(
void main() {
  // Tiles hold blue, green, red, alpha with straight alpha.
  vec4 color = texture(u_atlas, v_tile_coordinates).bgra;
  if (v_grayscale != 0u)
    color.rgb = vec3(dot(color.rgb, vec3(0.2126, 0.7152, 0.0722)));
  float coverage = clamp(v_opacity, 0.0, 1.0) * rounded_rect_coverage(v_position, v_bounds, v_corner_radii) *
                   content_mask_coverage();
  o_color = premultiply(color) * coverage;
}
)glsl";

// Paths: triangles with curved edges, filled with a background.
constexpr char k_path_varyings[] = R"glsl(
VARYING vec2 v_st_position;
flat VARYING vec4 v_bounds;
)glsl";

// These attributes advance per vertex, not per instance, and follow the field order of
// `PathVertexRecord`. The mask and the fill go out as flat values, which GL takes from a single
// vertex of each triangle, so all three vertices must carry the same ones. Triangles are not cut
// to the mask here; the fragment stage weighs it. The position is used as given, without
// `unit_corner`, so the number of vertices is not bound to four.
constexpr char k_path_vertex[] = R"glsl(
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_st_position;
layout(location = 2) in vec4 a_bounds;
layout(location = 3) in vec4 a_content_mask;
BACKGROUND_ATTRIBUTES(4, 5, 6, 7, 8, 9, 10, 11)

void main() {
  v_position = a_position;
  gl_Position = device_to_clip(a_position);
  v_content_mask = a_content_mask;
  v_st_position = a_st_position;
  v_bounds = a_bounds;
  pass_background(a_background_tag, a_background_color_space, a_background_solid, a_background_angle_or_height,
                  a_stop0_color, a_stop0_percentage, a_stop1_color, a_stop1_percentage);
}
)glsl";

constexpr char k_path_fragment[] = R"glsl(
void main() {
  // Curved edges: the triangle's inside is where s² − t < 0.
  if (v_st_position.x * v_st_position.x - v_st_position.y > 0.0)
    discard;
  o_color = background_fill(v_position, v_bounds) * content_mask_coverage();
}
)glsl";

// The path composite: resolved (multisampled) paths copied onto the target.
constexpr char k_path_composite_vertex[] = R"glsl(
uniform vec4 u_area;

void main() {
  place_corner(u_area);
}
)glsl";

// `texelFetch` takes whole texel indices, so no filtering blurs the copy: a fragment centred on
// (12.5, 7.5) reads texel (12, 7). Both sides count from the framebuffer's own origin, so y is not
// turned over here. The colour is already premultiplied and weighed by each path's content mask,
// so neither step is repeated.
constexpr char k_path_composite_fragment[] = R"glsl(
uniform sampler2D u_resolved;

void main() {
  // The resolved paths lie on the same pixel grid as the target.
  o_color = texelFetch(u_resolved, ivec2(gl_FragCoord.xy), 0);
}
)glsl";

// Each program's stages, assembled from the pieces above in declaration
// order: interfaces first, then the helpers that use them, then the body.
static constexpr auto k_quad_vertex_source =
    join(k_clip_varyings, k_clip_vertex, k_background_varyings, k_background_vertex, k_quad_varyings, k_quad_vertex);
// `k_fragment_prelude` has to lead, because it defines `VARYING` as `in` for the interface pieces
// that follow. The body goes last, as it calls `background_fill` and `content_mask_coverage`, and
// GLSL needs a function declared before its use.
static constexpr auto k_quad_fragment_source =
    join(k_fragment_prelude, k_clip_varyings, k_clip_fragment, k_background_varyings, k_background_fragment,
         k_quad_varyings, k_quad_fragment);
// Differs from the full quad source only by the define, which must stand before the body that
// tests it. It can't be put in front of the whole shader, where `#version` must be first. Keeping
// the same interface pieces lets this stage link with the same quad vertex stage.
static constexpr auto k_plain_quad_fragment_source =
    join(k_plain_quad_define, k_fragment_prelude, k_clip_varyings, k_clip_fragment, k_background_varyings,
         k_background_fragment, k_quad_varyings, k_quad_fragment);
// The vertex sources carry no opening piece of their own: `VARYING` is defined as `out` by
// `k_vertex_prelude`, which must come before them.
static constexpr auto k_shadow_vertex_source = join(k_clip_varyings, k_clip_vertex, k_shadow_varyings, k_shadow_vertex);
static constexpr auto k_shadow_fragment_source =
    join(k_fragment_prelude, k_clip_varyings, k_clip_fragment, k_shadow_varyings, k_shadow_fragment);
// The varyings pieces of shadows and underlines both declare `v_bounds` and `v_color`, as some
// other programs' pieces do, so a stage may join only one program's own piece; two would declare
// the same name twice.
static constexpr auto k_underline_vertex_source =
    join(k_clip_varyings, k_clip_vertex, k_underline_varyings, k_underline_vertex);
static constexpr auto k_underline_fragment_source =
    join(k_fragment_prelude, k_clip_varyings, k_clip_fragment, k_underline_varyings, k_underline_fragment);
// Leaves out `k_clip_vertex`, as the body places its own corners, but keeps `k_clip_varyings`,
// whose position and mask the fragment stage reads. `k_sprite_varyings` comes before
// `k_sprite_vertex`, which writes to it.
static constexpr auto k_monochrome_sprite_vertex_source = join(
    k_clip_varyings, k_sprite_varyings, k_sprite_vertex, k_monochrome_sprite_varyings, k_monochrome_sprite_vertex);
static constexpr auto k_monochrome_sprite_fragment_source =
    join(k_fragment_prelude, k_clip_varyings, k_clip_fragment, k_sprite_varyings, k_sprite_fragment,
         k_monochrome_sprite_varyings, k_monochrome_sprite_fragment);
static constexpr auto k_polychrome_sprite_vertex_source = join(
    k_clip_varyings, k_sprite_varyings, k_sprite_vertex, k_polychrome_sprite_varyings, k_polychrome_sprite_vertex);
static constexpr auto k_polychrome_sprite_fragment_source =
    join(k_fragment_prelude, k_clip_varyings, k_clip_fragment, k_sprite_varyings, k_sprite_fragment,
         k_polychrome_sprite_varyings, k_polychrome_sprite_fragment);
// Joins no `k_clip_vertex`, since a path's triangles keep their own corners. `k_background_vertex`
// must precede the body, which expands its macro to declare the fill's attributes.
static constexpr auto k_path_vertex_source =
    join(k_clip_varyings, k_background_varyings, k_background_vertex, k_path_varyings, k_path_vertex);
static constexpr auto k_path_fragment_source =
    join(k_fragment_prelude, k_clip_varyings, k_clip_fragment, k_background_varyings, k_background_fragment,
         k_path_varyings, k_path_fragment);
// This stage has neither varyings nor attributes: its corners come from `gl_VertexID` and `u_area`
// alone, so drawing it needs no vertex buffer.
static constexpr auto k_path_composite_vertex_source = join(k_path_composite_vertex);
// The fragment prelude is joined for `o_color` only, as this stage reads no interpolated input.
static constexpr auto k_path_composite_fragment_source = join(k_fragment_prelude, k_path_composite_fragment);

// These pointers refer to arrays of static storage duration, so they stay valid for as long as the
// program runs and nobody frees them. Each text ends in the NUL that `join` leaves, so it can be
// handed to GL without a length, after the shader prelude and, for a vertex stage, the vertex
// prelude.
const char* const k_quad_vertex_shader = k_quad_vertex_source.data();
const char* const k_quad_fragment_shader = k_quad_fragment_source.data();
// Has no vertex shader of its own; its inputs are those that `k_quad_vertex_shader` writes, so a
// change to the quad interface reaches both fragment variants.
const char* const k_plain_quad_fragment_shader = k_plain_quad_fragment_source.data();
const char* const k_shadow_vertex_shader = k_shadow_vertex_source.data();
const char* const k_shadow_fragment_shader = k_shadow_fragment_source.data();
const char* const k_underline_vertex_shader = k_underline_vertex_source.data();
const char* const k_underline_fragment_shader = k_underline_fragment_source.data();
const char* const k_monochrome_sprite_vertex_shader = k_monochrome_sprite_vertex_source.data();
const char* const k_monochrome_sprite_fragment_shader = k_monochrome_sprite_fragment_source.data();
const char* const k_polychrome_sprite_vertex_shader = k_polychrome_sprite_vertex_source.data();
const char* const k_polychrome_sprite_fragment_shader = k_polychrome_sprite_fragment_source.data();
const char* const k_path_vertex_shader = k_path_vertex_source.data();
const char* const k_path_fragment_shader = k_path_fragment_source.data();
const char* const k_path_composite_vertex_shader = k_path_composite_vertex_source.data();
const char* const k_path_composite_fragment_shader = k_path_composite_fragment_source.data();

}  // namespace fendrel::gles
