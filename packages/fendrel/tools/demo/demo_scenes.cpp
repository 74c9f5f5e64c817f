// The demo scenes: quads, gradients, patterns, shadows, underlines, sprites,
// paths, clipping and layers.
#include "demo_scenes.h"

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include <fmt/format.h>

#include "demo_painter.h"
#include "fendrel/headless/pixmap.h"
#include "fendrel/scene/atlas_key.h"

namespace fendrel::demo {

namespace {

// Holds a table of named scenes and the functions that paint them, each laid out by hand for a 240
// by 160 area. paint_demo_scene clears the scene, wraps it in a DemoPainter and calls the chosen
// entry's function, which starts with the backdrop and adds shapes from back to front. The two
// sprite scenes also fetch a tile from the atlas, so they can fail, and the error travels back
// with the scene's name in front. Only the PNG scene reads from the assets folder.
constexpr Size<Pixels> k_scene_size{Pixels(240), Pixels(160)};

Bounds<Pixels> rect(float x, float y, float width, float height) {
  return {{Pixels(x), Pixels(y)}, {Pixels(width), Pixels(height)}};
}

Corners<Pixels> radii(float r) { return Corners<Pixels>::all(Pixels(r)); }
// Clockwise from the top left; the four-value `widths` below runs clockwise from the top.
Corners<Pixels> radii(float top_left, float top_right, float bottom_right, float bottom_left) {
  return {Pixels(top_left), Pixels(top_right), Pixels(bottom_right), Pixels(bottom_left)};
}
Edges<Pixels> widths(float w) { return Edges<Pixels>::all(Pixels(w)); }
Edges<Pixels> widths(float top, float right, float bottom, float left) {
  return {Pixels(top), Pixels(right), Pixels(bottom), Pixels(left)};
}

constexpr Hsla k_backdrop = hsla(0.6f, 0.15f, 0.95f, 1);
constexpr Hsla k_ink = hsla(0.62f, 0.3f, 0.2f, 1);
constexpr Hsla k_red = hsla(0.0f, 0.75f, 0.55f, 1);
constexpr Hsla k_blue = hsla(0.6f, 0.7f, 0.5f, 1);
constexpr Hsla k_green = hsla(0.35f, 0.6f, 0.45f, 1);
constexpr Hsla k_yellow = hsla(0.13f, 0.9f, 0.55f, 1);
constexpr Hsla k_white = hsla(0, 0, 1, 1);

// Fills the whole viewport, not k_scene_size, so a larger window has no bare area. It has to come
// first, or it would cover the shapes.
void paint_backdrop(DemoPainter& painter) {
  painter.fill({{}, painter.viewport()}, solid_background(k_backdrop));
}

base::Result<void> paint_quads(DemoPainter& p, const std::filesystem::path&) {
  paint_backdrop(p);
  p.fill(rect(10, 10, 60, 40), solid_background(k_red), radii(8));
  // Only the top right and bottom left corners are rounded here.
  p.quad(rect(85, 10, 60, 40), {solid_background(k_blue), radii(0, 14, 0, 14), widths(3), k_ink});
  // Only a border: a transparent fill of the border's hue.
  p.quad(rect(160, 10, 70, 40),
         {solid_background(k_green.with_alpha(0)), radii(10), widths(2), k_green, BorderStyle::Dashed});
  // Different widths on each side.
  p.quad(rect(10, 65, 60, 40), {solid_background(k_yellow), radii(6), widths(1, 4, 8, 2), k_ink});
  // A radius beyond half the height is clamped: a pill.
  p.quad(rect(85, 70, 70, 30), {solid_background(k_ink), radii(100), widths(0), k_ink});
  // Translucent quads over one another.
  p.fill(rect(165, 62, 45, 45), solid_background(k_red.with_alpha(0.6f)), radii(4));
  // The radius is half of 45, so this square becomes a circle.
  p.fill(rect(185, 80, 45, 45), solid_background(k_blue.with_alpha(0.6f)), radii(22.5f));
  p.quad(rect(10, 120, 140, 30), {solid_background(k_white), radii(4), widths(2), k_blue, BorderStyle::Dashed});
  return {};
}

// Angles turn clockwise from straight up: 90 runs to the right, 180 down, 45 to the top right. The
// last box uses 270, so its opaque stop is at the right and it fades out to the left.
base::Result<void> paint_gradients(DemoPainter& p, const std::filesystem::path&) {
  paint_backdrop(p);
  // Hues are fractions of the colour wheel: 0 is red and 0.6667, 240 degrees, is blue.
  LinearColorStop red = linear_color_stop(hsla(0.0f, 1.0f, 0.5f, 1), 0);
  LinearColorStop blue = linear_color_stop(hsla(0.6667f, 1.0f, 0.5f, 1), 1);
  // Left to right, mixed in linear sRGB above and in Oklab below.
  p.fill(rect(10, 10, 220, 30), linear_gradient(90, red, blue, ColorSpace::Srgb), radii(6));
  // Same stops and angle as the bar above, so any difference between the two comes from the colour
  // space alone.
  p.fill(rect(10, 45, 220, 30), linear_gradient(90, red, blue, ColorSpace::Oklab), radii(6));
  // Top to bottom.
  p.fill(rect(10, 85, 60, 65),
         linear_gradient(180, linear_color_stop(k_yellow, 0), linear_color_stop(k_green, 1), ColorSpace::Srgb));
  // Diagonal with stops inside the box.
  p.fill(rect(80, 85, 70, 65),
         linear_gradient(45, linear_color_stop(k_white, 0.2f), linear_color_stop(k_ink, 0.8f), ColorSpace::Oklab),
         radii(12));
  // Into transparency.
  p.fill(rect(160, 85, 70, 65),
         linear_gradient(270, linear_color_stop(k_red, 0), linear_color_stop(k_red.with_alpha(0), 1),
                         ColorSpace::Srgb),
         radii(0, 20, 0, 20));
  return {};
}

base::Result<void> paint_patterns(DemoPainter& p, const std::filesystem::path&) {
  paint_backdrop(p);
  p.fill(rect(10, 10, 105, 65), pattern_slash(k_blue, 8), radii(8));
  p.fill(rect(125, 10, 105, 65), pattern_slash(k_red, 16));
  p.quad(rect(10, 85, 105, 65), {checkerboard(k_ink, 8), radii(0), widths(1), k_ink});
  p.fill(rect(125, 85, 105, 65), checkerboard(k_green, 5), radii(16));
  return {};
}

base::Result<void> paint_shadows(DemoPainter& p, const std::filesystem::path&) {
  paint_backdrop(p);
  Hsla shadow = hsla(0, 0, 0, 0.45f);
  struct Card {
    Bounds<Pixels> bounds;
    float blur;
    Point<Pixels> offset;
    float spread;
  };
  // Blur grows from card to card. The first has none and so shows a hard-edged copy moved by 4
  // each way; the last also spreads by 2.
  const Card cards[] = {
      {rect(15, 15, 55, 45), 0, {Pixels(4), Pixels(4)}, 0},
      {rect(92, 15, 55, 45), 6, {Pixels(0), Pixels(3)}, 0},
      {rect(170, 15, 55, 45), 14, {Pixels(0), Pixels(6)}, 2},
  };
  for (const Card& card : cards) {
    // The shadow goes in before its card, so the card covers the part beneath it.
    p.shadow(ShadowKind::Drop, card.bounds, radii(8), shadow, Pixels(card.blur), card.offset, Pixels(card.spread));
    p.fill(card.bounds, solid_background(k_white), radii(8));
  }
  // Inset shadows stay inside their element.
  Bounds<Pixels> well = rect(15, 85, 95, 60);
  // Here the order is reversed: an inset shadow lies on top of its element, and a later fill would
  // hide it.
  p.fill(well, solid_background(k_white), radii(12));
  p.shadow(ShadowKind::Inset, well, radii(12), hsla(0.6f, 0.5f, 0.2f, 0.6f), Pixels(8), {Pixels(0), Pixels(2)},
           Pixels(1));
  Bounds<Pixels> sharp = rect(130, 85, 95, 60);
  p.fill(sharp, solid_background(k_yellow), radii(4));
  // The hole starts at (135, 90) and measures 91 by 56, so it ends at (226, 146), just past the
  // element. Colour therefore shows only as a band 5 wide along the left and top; without blur its
  // edge is hard.
  p.shadow(ShadowKind::Inset, sharp, radii(4), hsla(0, 0.8f, 0.4f, 0.8f), Pixels(0), {Pixels(3), Pixels(3)}, Pixels(2));
  return {};
}

base::Result<void> paint_underlines(DemoPainter& p, const std::filesystem::path&) {
  paint_backdrop(p);
  const float thicknesses[] = {1, 2, 3};
  for (std::size_t i = 0; i < 3; ++i) {
    // Gives rows at 20, 45 and 70.
    float y = 20 + static_cast<float>(i) * 25;
    p.underline({Pixels(10), Pixels(y)}, Pixels(100), Pixels(thicknesses[i]), k_ink, UnderlineShape::Straight);
    p.underline({Pixels(125), Pixels(y)}, Pixels(105), Pixels(thicknesses[i]), k_red, UnderlineShape::Wavy);
  }
  // A strikethrough-like band across a quad, and a line clipped halfway.
  p.fill(rect(10, 100, 100, 40), solid_background(k_yellow), radii(4));
  // Two thick from 119, the line is centred on the quad, whose middle is at 120.
  p.underline({Pixels(10), Pixels(119)}, Pixels(100), Pixels(2), k_ink, UnderlineShape::Straight);
  // The mask ends at 180 while the line runs on to 230, so 55 of its 105 show.
  p.with_content_mask(rect(125, 95, 55, 50), [&] {
    p.underline({Pixels(125), Pixels(115)}, Pixels(105), Pixels(2), k_blue, UnderlineShape::Wavy);
  });
  return {};
}

// A coverage mask of `side`² pixels: a ring and a bar, antialiased.
std::vector<std::uint8_t> ring_mask(std::int32_t side) {
  // One byte per pixel, row after row, starting at zero.
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
  float centre = static_cast<float>(side) * 0.5f;
  // One pixel stays free around the ring so its soft outer edge is not cut off. For a side of 40
  // the centre is 20, the outer radius 19 and the inner 11.4.
  float outer = centre - 1;
  float inner = outer * 0.6f;
  for (std::int32_t y = 0; y < side; ++y) {
    for (std::int32_t x = 0; x < side; ++x) {
      // Measured from the pixel's centre, hence the half; this keeps the mask symmetrical.
      float dx = static_cast<float>(x) + 0.5f - centre;
      float dy = static_cast<float>(y) + 0.5f - centre;
      float distance = std::sqrt(dx * dx + dy * dy);
      // Coverage is the distance to the nearer edge of the ring plus a half, kept within 0 and 1.
      // With a side of 40, a distance of 18.9 is 0.1 inside the outer edge, so coverage is 0.6 and
      // the byte 153. A pixel centred on an edge gets half.
      float ring = std::clamp(std::min(outer - distance, distance - inner) + 0.5f, 0.0f, 1.0f);
      // The bar is either full or absent, without soft edges. At a side of 40 the limit is 3.2,
      // which takes in six rows.
      float bar = (std::abs(dy) < static_cast<float>(side) * 0.08f && std::abs(dx) < inner) ? 1.0f : 0.0f;
      mask[static_cast<std::size_t>(y * side + x)] = static_cast<std::uint8_t>(std::lround(std::max(ring, bar) * 255));
    }
  }
  return mask;
}

base::Result<void> paint_mask_sprite(DemoPainter& p, const std::filesystem::path&) {
  paint_backdrop(p);
  float s = p.scale_factor();
  // Rounded up so the mask is never smaller than 40 logical pixels: scale 1.5 gives 60, scale 1.33
  // gives 54.
  auto side = static_cast<std::int32_t>(std::ceil(40 * s));
  Size<DevicePixels> size{DevicePixels(side), DevicePixels(side)};
  // The size is part of the key, so a different scale gets a mask of its own instead of a
  // stretched one.
  AtlasKey key(RenderSvgParams{"demo:ring"_ss, size});
  std::optional<AtlasTile> tile = TRY(p.atlas().get_or_insert_with(key, [&]() -> AtlasBuildResult {
    return std::optional<AtlasPixels>(AtlasPixels::owned(size, ring_mask(side)));
  }));
  if (!tile)
    return base::failure("the atlas gave no tile for the ring");
  // Places the tile on whole device pixels at exactly its own size, so each mask pixel meets one
  // screen pixel. Only the origin depends on the scale here; `side` already includes it.
  auto device = [&](float x, float y) {
    return Bounds<ScaledPixels>{{ScaledPixels(std::round(x * s)), ScaledPixels(std::round(y * s))},
                                {ScaledPixels(static_cast<float>(side)), ScaledPixels(static_cast<float>(side))}};
  };
  p.monochrome_sprite(device(15, 15), *tile, k_ink);
  p.monochrome_sprite(device(70, 15), *tile, k_red);
  p.monochrome_sprite(device(125, 15), *tile, k_blue.with_alpha(0.5f));
  // Turned a sixth of a turn about its centre.
  Bounds<ScaledPixels> turned = device(180, 15);
  float cx = turned.center().x.value();
  float cy = turned.center().y.value();
  // Read from right to left: move the centre to the origin, turn by pi / 6, which is 30 degrees,
  // and move back. Without the two moves the sprite would swing around the scene's corner.
  TransformationMatrix rotation =
      TransformationMatrix::identity().translate(cx, cy).rotate(std::numbers::pi_v<float> / 6).translate(-cx, -cy);
  p.monochrome_sprite(turned, *tile, k_green, rotation);
  // Drawn at twice its size.
  Bounds<ScaledPixels> large = device(15, 70);
  // Only the size doubles, so the top left corner stays put. At scale 1 the sprite spans 70 to 150
  // vertically, within the scene's 160.
  large.size = {large.size.width * 2, large.size.height * 2};
  p.monochrome_sprite(large, *tile, k_ink.with_alpha(0.8f));
  return {};
}

base::Result<void> paint_png_sprite(DemoPainter& p, const std::filesystem::path& assets) {
  paint_backdrop(p);
  // A fixed key: neither the folder nor the scale is in it, so an atlas that already holds this
  // picture gives it back whatever `assets` says.
  AtlasKey key(RenderImageParams{1, 0});
  // Read only when the atlas lacks the picture, not on every frame a window draws.
  std::optional<AtlasTile> tile = TRY(p.atlas().get_or_insert_with(key, [&]() -> AtlasBuildResult {
    // This TRY leaves only the lambda; the outer one then passes a read error on to the caller.
    headless::Pixmap picture = TRY(headless::read_png(assets / "sprite.png"));
    // Atlas tiles of pictures hold blue, green, red, alpha.
    for (std::size_t i = 0; i < picture.rgba.size(); i += 4)
      std::swap(picture.rgba[i], picture.rgba[i + 2]);
    return std::optional<AtlasPixels>(AtlasPixels::owned(picture.size, std::move(picture.rgba)));
  }));
  if (!tile)
    return base::failure("the atlas gave no tile for sprite.png");
  // A picture's tile is exactly its size.
  auto w = static_cast<float>(tile->bounds.size.width.value());
  auto h = static_cast<float>(tile->bounds.size.height.value());
  // The painter multiplies by the scale, so dividing by it first cancels out: at scale 2 a picture
  // 32 wide is given as 16 and drawn 32 wide again.
  float s = p.scale_factor();
  // One device pixel per picture pixel first; the others scale with the window.
  p.polychrome_sprite(rect(15, 15, w / s, h / s), *tile, radii(0), Grayscale::No, 1);
  p.polychrome_sprite(rect(70, 15, w, h), *tile, radii(12), Grayscale::No, 1);
  p.polychrome_sprite(rect(125, 15, w, h), *tile, radii(0), Grayscale::Yes, 1);
  p.polychrome_sprite(rect(180, 15, w, h), *tile, radii(20), Grayscale::No, 0.5f);
  p.polychrome_sprite(rect(15, 70, 2 * w, 2 * h), *tile, radii(8, 0, 8, 0), Grayscale::No, 1);
  return {};
}

// A filled polygon as a fan of triangles from its first point.
Path<Pixels> polygon(std::span<const Point<Pixels>> points, Background fill) {
  // Reads points[0], so `points` must not be empty; one or two points give a path without
  // triangles. The first point must see every edge from inside the shape, or triangles would spill
  // over the outline.
  Path<Pixels> path(points[0]);
  // The same coordinate at all three corners stays constant across the triangle, so no curved edge
  // is cut into it.
  const std::array<Point<float>, 3> inside{{{0, 1}, {0, 1}, {0, 1}}};
  // n points make n - 2 triangles: 10 for the star's 12 points, 46 for the disc's 48.
  for (std::size_t i = 1; i + 1 < points.size(); ++i)
    path.push_triangle({points[0], points[i], points[i + 1]}, inside);
  path.color = fill;
  return path;
}

base::Result<void> paint_path(DemoPainter& p, const std::filesystem::path&) {
  paint_backdrop(p);
  // A five-pointed star (a fan from its centre), a disc and a triangle.
  std::vector<Point<Pixels>> star;
  // The fan's hub lies 5 above the centre of the circles, (60, 85). That is well within the inner
  // radius of 24, so every edge is still visible from it.
  star.push_back({Pixels(60), Pixels(80)});
  // Eleven points for ten corners: the last repeats the first, and without it the fan would miss
  // its closing triangle. Even steps are tips at radius 60, odd ones notches at 24, starting at
  // the top.
  for (int i = 0; i <= 10; ++i) {
    float angle = static_cast<float>(i) * std::numbers::pi_v<float> / 5 - std::numbers::pi_v<float> / 2;
    float r = i % 2 == 0 ? 60.0f : 24.0f;
    star.push_back({Pixels(60 + r * std::cos(angle)), Pixels(85 + r * std::sin(angle))});
  }
  p.path(polygon(star, solid_background(k_yellow)));
  std::vector<Point<Pixels>> disc;
  // No repeated point is needed here, as the fan starts on the rim and its last triangle closes
  // the outline.
  for (int i = 0; i < 48; ++i) {
    float angle = static_cast<float>(i) * 2 * std::numbers::pi_v<float> / 48;
    disc.push_back({Pixels(165 + 45 * std::cos(angle)), Pixels(70 + 45 * std::sin(angle))});
  }
  p.path(polygon(disc, linear_gradient(90, linear_color_stop(k_blue, 0), linear_color_stop(k_green, 1),
                                       ColorSpace::Oklab)));
  const Point<Pixels> triangle[] = {{Pixels(130), Pixels(150)}, {Pixels(230), Pixels(150)}, {Pixels(180), Pixels(100)}};
  p.path(polygon(triangle, solid_background(k_red.with_alpha(0.7f))));
  return {};
}

base::Result<void> paint_clipping(DemoPainter& p, const std::filesystem::path&) {
  paint_backdrop(p);
  // A content mask cuts a rounded, bordered quad, its shadow and a line.
  Bounds<Pixels> window = rect(10, 10, 100, 70);
  p.quad(window, {solid_background(k_white), radii(0), widths(1), k_ink});
  // The quad reaches 130 across and 100 down but is cut at 110 and 80.
  p.with_content_mask(window, [&] {
    p.shadow(ShadowKind::Drop, rect(40, 40, 90, 60), radii(16), hsla(0, 0, 0, 0.5f), Pixels(8));
    p.quad(rect(40, 40, 90, 60), {solid_background(k_blue), radii(16), widths(3), k_ink});
    p.underline({Pixels(0), Pixels(25)}, Pixels(240), Pixels(2), k_red, UnderlineShape::Wavy);
  });
  // Nested masks: only their intersection shows.
  p.with_content_mask(rect(130, 10, 80, 70), [&] {
    // The masks share 150 to 210 across and 30 to 80 down, so a 60 by 50 piece of the larger
    // checkerboard shows.
    p.with_content_mask(rect(150, 30, 80, 70), [&] { p.fill(rect(120, 0, 120, 120), checkerboard(k_green, 6)); });
  });
  // A layer: everything inside takes one draw order, so later kinds of lower
  // number (a shadow after a quad) still draw in kind order within it.
  p.layer(rect(10, 95, 220, 60), [&] {
    p.fill(rect(20, 100, 90, 50), solid_background(k_yellow), radii(6));
    // Drawn beneath the yellow quad although inserted after it. That quad ends at 110 and the
    // shadow's box at 120, so mainly a strip at the right is seen.
    p.shadow(ShadowKind::Drop, rect(60, 110, 60, 30), radii(6), hsla(0, 0, 0, 0.5f), Pixels(4));
    p.fill(rect(130, 100, 90, 50), solid_background(k_red), radii(6));
  });
  // Painted after the layer and over it: drawn on top.
  p.fill(rect(100, 115, 60, 20), solid_background(k_blue.with_alpha(0.8f)), radii(10));
  return {};
}

// A scene must have a row here to be listed or found. Names should differ, since a lookup stops at
// the first match.
constexpr DemoScene k_scenes[] = {
    {"quads", "rounded quads, solid and dashed borders of per-side widths, translucency", k_scene_size, paint_quads},
    {"gradients", "linear gradients mixed in linear sRGB and in Oklab, at several angles", k_scene_size,
     paint_gradients},
    {"patterns", "slash patterns and checkerboards", k_scene_size, paint_patterns},
    {"shadows", "drop shadows of several blurs and inset shadows", k_scene_size, paint_shadows},
    {"underlines", "straight and wavy underlines, one clipped", k_scene_size, paint_underlines},
    {"mask-sprite", "a generated coverage mask tinted, turned and enlarged", k_scene_size, paint_mask_sprite},
    {"png-sprite", "a PNG picture with radii, in grey and translucent", k_scene_size, paint_png_sprite},
    {"path", "filled paths: a star, a disc with a gradient, a translucent triangle", k_scene_size, paint_path},
    {"clipping", "content masks cutting primitives, nested masks, and a layer", k_scene_size, paint_clipping},
};

}  // namespace

// The table lives as long as the program, so the span and the pointers from find_demo_scene stay
// valid.
std::span<const DemoScene> demo_scenes() { return k_scenes; }

// Needs the exact name, case included; null when no scene has it.
const DemoScene* find_demo_scene(std::string_view name) {
  for (const DemoScene& scene : k_scenes) {
    if (scene.name == name)
      return &scene;
  }
  return nullptr;
}

// Fixed when the program is built, so it does not follow an executable that is moved elsewhere.
std::filesystem::path default_assets_folder() { return FENDREL_DEMO_ASSETS; }

base::Result<void> paint_demo_scene(const DemoScene& demo, Scene& scene, PlatformAtlas& atlas, float scale_factor,
                                    Size<Pixels> viewport, const std::filesystem::path& assets) {
  // Drops the previous frame's primitives; without this, repeated calls would pile up in the same
  // scene.
  scene.clear();
  DemoPainter painter(scene, atlas, scale_factor, viewport);
  // A failure returns before finish(), leaving the scene with whatever was painted up to then, at
  // least the backdrop. Callers should check the result before drawing it.
  if (base::Result<void> painted = demo.paint(painter, assets); !painted)
    return base::failure(fmt::format("the {} scene: {}", demo.name, painted.error().message));
  scene.finish();
  return {};
}

}  // namespace fendrel::demo
