// Pictures in the frame: image frames and SVG masks go through the window's
// sprite atlas (each key rasterised or uploaded once), vector paths straight
// into the scene. Every rounding goes through device_pixels.h.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "base/saturate.h"
#include "fendrel/app/app.h"
#include "fendrel/asset_cache/render_image.h"
#include "fendrel/scene/atlas.h"
#include "fendrel/svg_renderer/svg_renderer.h"
#include "fendrel/window/device_pixels.h"
#include "fendrel/window/window.h"

namespace fendrel {

namespace {

// Half away from zero, saturated into 32 bits (NaN gives 0).
std::int32_t round_to_int(float value) { return base::saturate_cast<std::int32_t>(std::round(value)); }

// The part of the tile that shows `visible` out of an image drawn over
// `image`, in atlas pixels.
Bounds<DevicePixels> crop_tile(const Bounds<DevicePixels>& tile, const Bounds<Pixels>& visible,
                               const Bounds<Pixels>& image) {
  // Widened to 64 bits so that sums such as tx + tw cannot overflow when a tile's origin and size
  // are both large; `device` narrows the results again with saturation.
  const std::int64_t tx = tile.origin.x.value();
  const std::int64_t ty = tile.origin.y.value();
  const std::int64_t tw = tile.size.width.value();
  const std::int64_t th = tile.size.height.value();
  // Both divisions need an image of positive size, which paint_image checks before it calls. Half
  // of an image showing from a tile 200 wide gives 0.5 * 200 = 100 atlas pixels.
  const float ratio_x = visible.size.width.value() / image.size.width.value();
  const float ratio_y = visible.size.height.value() / image.size.height.value();
  const float offset_x = (visible.origin.x - image.origin.x).value();
  const float offset_y = (visible.origin.y - image.origin.y).value();
  const std::int64_t width = round_to_int(ratio_x * static_cast<float>(tw));
  const std::int64_t height = round_to_int(ratio_y * static_cast<float>(th));
  // The offset is taken as a fraction of the drawn image and then applied to the tile, so the
  // drawn size and the stored size may differ. With a tile at 64 that is 200 wide, and an image at
  // 10 that is 100 wide and visible from 35, the offset is 25 / 100 * 200 = 50 and x becomes 114.
  const std::int64_t x =
      std::clamp<std::int64_t>(tx + round_to_int(offset_x / image.size.width.value() * static_cast<float>(tw)), tx,
                               tx + tw);
  const std::int64_t y =
      std::clamp<std::int64_t>(ty + round_to_int(offset_y / image.size.height.value() * static_cast<float>(th)), ty,
                               ty + th);
  auto device = [](std::int64_t value) { return DevicePixels(base::saturate_cast<std::int32_t>(value)); };
  // Origin and size are rounded separately and can together overshoot the tile, which would sample
  // a neighbour in the atlas. The second half of a tile 3 wide gives x = 2 and width = 2, since
  // both 1.5s round up; the min trims the width to 1.
  return {{device(x), device(y)},
          {device(std::max<std::int64_t>(std::min(width, tx + tw - x), 0)),
           device(std::max<std::int64_t>(std::min(height, ty + th - y), 0))}};
}

}  // namespace

// Draws the part of the image inside the clip as one sprite. A null image or an empty intersection
// counts as success and draws nothing, a missing atlas or failed upload is returned as an error,
// and a bad frame index is fatal.
base::Result<void> Window::paint_image(Bounds<Pixels> clip_bounds, Bounds<Pixels> image_bounds,
                                       Corners<Pixels> corner_radii, std::shared_ptr<const RenderImage> image,
                                       std::size_t frame_index, bool grayscale) {
  if (!image)
    return {};
  // Intersects clip and image. A clip spanning 0 to 50 over an image spanning 20 to 120 leaves 20
  // to 50; rectangles that do not meet give a negative size, caught just below.
  const float left = std::max(clip_bounds.origin.x.value(), image_bounds.origin.x.value());
  const float top = std::max(clip_bounds.origin.y.value(), image_bounds.origin.y.value());
  const float right = std::min(clip_bounds.right().value(), image_bounds.right().value());
  const float bottom = std::min(clip_bounds.bottom().value(), image_bounds.bottom().value());
  const Bounds<Pixels> visible{{Pixels(left), Pixels(top)}, {Pixels(right - left), Pixels(bottom - top)}};
  // Written as negated comparisons so that a NaN size is rejected as well. The image's own size is
  // tested because crop_tile divides by it.
  if (!(visible.size.width.value() > 0) || !(visible.size.height.value() > 0) ||
      !(image_bounds.size.width.value() > 0) || !(image_bounds.size.height.value() > 0))
    return {};
  // Callers clamp their frame index to the image; one past it would read
  // beyond the frame list.
  if (frame_index >= image->frame_count())
    fatal(fmt::format("image frame index {} is out of range for an image of {} frames", frame_index,
                      image->frame_count()));
  // Tested after the early returns, so painting nothing succeeds even in a window that has no
  // atlas.
  if (!m_sprite_atlas)
    return base::failure("the window has no sprite atlas");

  // Position, clip, opacity and grayscale are not in the key, so one uploaded tile serves each way
  // of drawing this frame. The pixels are borrowed from the image, which the `image` parameter
  // keeps alive for the whole call.
  const AtlasTileResult tile = m_sprite_atlas->get_or_insert_with(
      AtlasKey(RenderImageParams{image->id(), frame_index}), [&]() -> AtlasBuildResult {
        return std::optional(AtlasPixels::borrowed(image->size(frame_index), image->as_bytes(frame_index)));
      });
  if (!tile)
    return std::unexpected(tile.error());
  // The builder always hands back pixels, so an empty result means a broken invariant here, unlike
  // in paint_svg, where it is an ordinary outcome.
  if (!*tile)
    fatal("Callback above only returns Some");

  const float s = m_scale_factor;
  PolychromeSprite sprite;
  sprite.tile = **tile;
  // An image that is not clipped keeps its tile bounds exactly and avoids the rounding in
  // crop_tile.
  const bool whole = visible.origin.x.value() == image_bounds.origin.x.value() &&
                     visible.origin.y.value() == image_bounds.origin.y.value() &&
                     visible.size.width.value() == image_bounds.size.width.value() &&
                     visible.size.height.value() == image_bounds.size.height.value();
  if (!whole)
    sprite.tile.bounds = crop_tile(sprite.tile.bounds, visible, image_bounds);
  sprite.bounds = device_pixels::round(visible, s);
  sprite.content_mask = {device_pixels::snap_outward(content_mask(), s)};
  // Radii are capped at half the shorter visible side before scaling, so opposite corners cannot
  // overlap. For a visible part of 40 by 20 the limit is 10, and a radius of 16 at scale 2 ends up
  // as 20 device pixels. The corners rounded are those of the visible part, not of the whole
  // image.
  const float limit = std::min(visible.size.width.value(), visible.size.height.value()) / 2;
  auto radius = [&](Pixels value) { return ScaledPixels(std::min(value.value(), limit) * s); };
  sprite.corner_radii = {radius(corner_radii.top_left), radius(corner_radii.top_right),
                         radius(corner_radii.bottom_right), radius(corner_radii.bottom_left)};
  sprite.grayscale = grayscale ? 1 : 0;
  sprite.opacity = m_element_opacity;
  m_next_frame.scene.insert_primitive(sprite);
  return {};
}

// Rasterises the SVG as an alpha mask, or finds it in the atlas, and draws it tinted with `color`.
// An SVG that yields no mask draws nothing and still succeeds.
base::Result<void> Window::paint_svg(Bounds<Pixels> bounds, const SharedString& path,
                                     std::optional<std::span<const std::uint8_t>> bytes,
                                     const TransformationMatrix& transformation, Hsla color, App& app) {
  const float s = m_scale_factor;
  const Bounds<ScaledPixels> device = device_pixels::round(bounds, s);
  // The mask is made at twice the rounded device size: 16 pixels at scale 1.5 are 24 device pixels
  // and a raster of 48. Starting from the rounded size lets elements at different fractional
  // positions share a raster when they round to the same size.
  const Size<DevicePixels> raster{
      DevicePixels(base::saturate_cast<std::int32_t>(std::ceil(device.size.width.value() * 2))),
      DevicePixels(base::saturate_cast<std::int32_t>(std::ceil(device.size.height.value() * 2)))};
  if (!m_sprite_atlas)
    return base::failure("the window has no sprite atlas");

  const SvgRenderer& renderer = app.svg_renderer();
  // Colour and transformation are set on the sprite and stay out of the key, so recolouring or
  // rotating an icon reuses its mask.
  const AtlasTileResult tile =
      m_sprite_atlas->get_or_insert_with(AtlasKey(RenderSvgParams{path, raster}), [&]() -> AtlasBuildResult {
        base::Result<std::optional<AlphaMask>> mask = renderer.render_alpha_mask(SvgMaskParams{path, raster}, bytes);
        if (!mask)
          return std::unexpected(mask.error());
        // An empty optional passes "nothing to draw" through the atlas without turning it into an
        // error.
        if (!*mask)
          return std::optional<AtlasPixels>();
        // The mask is local to the builder, so its bytes are handed over as owned rather than
        // borrowed.
        return std::optional(AtlasPixels::owned((*mask)->size, std::move((*mask)->bytes)));
      });
  if (!tile)
    return std::unexpected(tile.error());
  if (!*tile)
    return {};

  // Drawn at half the raster, centred in the element's device rectangle.
  const float half_width = static_cast<float>((*tile)->bounds.size.width.value()) * 0.5f;
  const float half_height = static_cast<float>((*tile)->bounds.size.height.value()) * 0.5f;
  // Uses the size of the tile, which need not match the raster asked for. For a device rectangle
  // at 10 that is 24 wide, a tile 40 wide is drawn 20 wide at 10 + 12 - 10 = 12.
  const float x = device_pixels::round_half_toward_zero(device.origin.x.value() +
                                                        device.size.width.value() * 0.5f - half_width * 0.5f);
  const float y = device_pixels::round_half_toward_zero(device.origin.y.value() +
                                                        device.size.height.value() * 0.5f - half_height * 0.5f);
  MonochromeSprite sprite;
  // Rounded up so that an odd tile keeps its last column: 25 texels halve to 12.5 and are drawn 13
  // wide.
  sprite.bounds = {{ScaledPixels(x), ScaledPixels(y)},
                   {ScaledPixels(std::ceil(half_width)), ScaledPixels(std::ceil(half_height))}};
  sprite.content_mask = {device_pixels::snap_outward(content_mask(), s)};
  if (m_records_text)
    record_glyph(sprite.bounds, sprite.content_mask.bounds, true);
  sprite.color = faded(color);
  sprite.tile = **tile;
  sprite.transformation = transformation;
  m_next_frame.scene.insert_primitive(sprite);
  return {};
}

// The path is taken by value, so mask and colour are set on this call's own object. Both go in
// before `scale`, because the mask is still in unscaled pixels and has to be converted along with
// the outline.
void Window::paint_path(Path<Pixels> path, Hsla color) {
  path.content_mask = {content_mask()};
  path.color = solid_background(faded(color));
  m_next_frame.scene.insert_primitive(path.scale(m_scale_factor));
}

// Removes the image's tiles from this window's atlas. Painting the image again later simply
// uploads it anew; a null image or a window without an atlas is a no-op.
void Window::drop_image(const std::shared_ptr<const RenderImage>& image) {
  if (image && m_sprite_atlas)
    remove_image_tiles(*m_sprite_atlas, *image);
}

}  // namespace fendrel
