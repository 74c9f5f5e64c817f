// Text painting operations: glyphs and emoji through the sprite atlas,
// underlines and strikethroughs, all snapped by device_pixels.h.
#include <algorithm>
#include <cmath>
#include <string>

#include "fendrel/text_system/window_text_system.h"
#include "fendrel/util/fatal.h"
#include "fendrel/window/device_pixels.h"
#include "fendrel/window/window.h"

namespace fendrel {

namespace {

// The raster's origin is an offset from the glyph's origin, so x = 10 with an offset of -1 starts
// the sprite at 9. The size is the tile's, so the sprite matches the pixels held in the atlas.
Bounds<ScaledPixels> sprite_bounds(float x, float y, const Bounds<DevicePixels>& raster, const AtlasTile& tile) {
  return {{ScaledPixels(x + static_cast<float>(raster.origin.x.value())),
           ScaledPixels(y + static_cast<float>(raster.origin.y.value()))},
          {ScaledPixels(static_cast<float>(tile.bounds.size.width.value())),
           ScaledPixels(static_cast<float>(tile.bounds.size.height.value()))}};
}

// One zero side is enough. A glyph without ink, such as a space, has nothing to rasterise or draw.
bool is_empty(const Bounds<DevicePixels>& bounds) {
  return bounds.size.width.value() == 0 || bounds.size.height.value() == 0;
}

// The glyph's tile: from the atlas, or rasterised into it on a miss.
base::Result<AtlasTile> glyph_tile(PlatformAtlas& atlas, TextSystem& text_system, const RenderGlyphParams& params) {
  // The callback runs only on a miss. A TRY inside it leaves the callback, not glyph_tile, and its
  // error comes out through `tile`.
  AtlasTileResult tile = atlas.get_or_insert_with(AtlasKey(params), [&]() -> AtlasBuildResult {
    const Bounds<DevicePixels> bounds = TRY(text_system.raster_bounds(params));
    auto raster = TRY(text_system.platform_text_system()->rasterize_glyph(params, bounds));
    return std::optional<AtlasPixels>(AtlasPixels::owned(raster.first, std::move(raster.second)));
  });
  // The result has two layers: an error from the callback, then an optional for a build that gave
  // no pixels. This callback never takes the second way out.
  if (!tile)
    return base::failure(std::move(tile.error().message));
  if (!*tile)
    fatal("Callback above only errors or returns Some");
  return **tile;
}

}  // namespace

// Callers may use the reference unchecked, since a window without a text system stops the program
// here.
WindowTextSystem& Window::expect_text_system() const {
  if (!m_text_system)
    fatal("text cannot be shaped: the platform offers no font back end");
  return *m_text_system;
}

Pixels Window::line_height() const {
  const TextStyle style = text_style();
  const float value = style.line_height_in_pixels(rem_size()).value();
  // Halves away from zero.
  return Pixels(std::round(value));
}

// Snaps the origin, describes the glyph in `params`, finds its raster and tile, and adds one
// sprite to the next frame's scene. Errors from the text system or the atlas are returned before
// anything is drawn.
base::Result<void> Window::paint_glyph(Point<Pixels> origin, FontId font_id, GlyphId glyph_id, Pixels font_size,
                                       Hsla color) {
  using device_pixels::round_half_toward_zero;
  const float s = m_scale_factor;
  WindowTextSystem& shaping = expect_text_system();
  TextSystem& text_system = *shaping.text_system();
  // Horizontally the glyph snaps to quarters of a device pixel, vertically to whole ones. At scale
  // 2 an x of 10.3 becomes 20.6, times 4 is 82.4, rounded 82, so 20.5; the sprite then sits at 20
  // and the variant is 0.5 * 4 = 2.
  const float x = round_half_toward_zero(origin.x.value() * s * 4) * 0.25f;
  const float y = round_half_toward_zero(origin.y.value() * s);
  const float px = std::trunc(x);
  const float py = std::trunc(y);

  RenderGlyphParams params;
  params.font_id = font_id;
  params.glyph_id = glyph_id;
  params.font_size = font_size;
  // The first number counts quarter pixels; the second comes out 0 because y is already whole. The
  // clamp matters left of zero, where truncation leaves a negative remainder that must not be cast
  // to an unsigned byte.
  params.subpixel_variant = {static_cast<std::uint8_t>(std::trunc(std::clamp((x - px) * 4, 0.0f, 255.0f))),
                             static_cast<std::uint8_t>(std::trunc(std::clamp(y - py, 0.0f, 255.0f)))};
  params.scale_factor = s;
  params.is_emoji = false;
  const PlatformTextSystem& platform_text = *text_system.platform_text_system();
  // Unset and 0 mean the same: the platform recommends a mode for this font and size.
  std::uint8_t mode = m_text_rendering_mode ? *m_text_rendering_mode : 0;
  if (mode == 0)
    mode = static_cast<std::uint8_t>(platform_text.recommended_rendering_mode(font_id, font_size));
  // Subpixel smoothing blends each colour channel with what lies behind the text, so it needs an
  // opaque window as well as the platform's support and the matching mode.
  params.subpixel_rendering = m_platform_window->background_appearance() == WindowBackgroundAppearance::Opaque &&
                              m_platform_window->is_subpixel_rendering_supported() &&
                              mode == static_cast<std::uint8_t>(TextRenderingMode::Subpixel);
  // The colour itself is not part of the parameters, but the dilation derived from it is, so one
  // glyph in two colours may need two tiles.
  params.dilation = platform_text.glyph_dilation_for_color(color);

  // A glyph already met with equal parameters skips both the raster bounds and the atlas. A
  // failure returns before the emplace and is tried again next time.
  auto known = m_frame_glyphs.find(params);
  if (known == m_frame_glyphs.end()) {
    const Bounds<DevicePixels> raster = TRY(text_system.raster_bounds(params));
    AtlasTile tile;
    // An empty glyph is remembered too, with a default tile that is never read, because the test
    // below returns first.
    if (!is_empty(raster))
      tile = TRY(glyph_tile(*m_sprite_atlas, text_system, params));
    known = m_frame_glyphs.emplace(params, FrameGlyph{raster, tile}).first;
  }
  const Bounds<DevicePixels> raster = known->second.raster;
  if (is_empty(raster))
    return {};
  const AtlasTile tile = known->second.tile;
  const Bounds<ScaledPixels> bounds = sprite_bounds(px, py, raster, tile);
  const ContentMask<ScaledPixels> mask{device_pixels::snap_outward(content_mask(), s)};
  if (m_records_text)
    record_glyph(bounds, mask.bounds);
  // Both sprites are filled alike. The type must follow the same flag the tile was keyed and
  // rasterised with.
  if (params.subpixel_rendering) {
    SubpixelSprite sprite;
    sprite.bounds = bounds;
    sprite.content_mask = mask;
    sprite.color = faded(color);
    sprite.tile = tile;
    sprite.transformation = TransformationMatrix::identity();
    m_next_frame.scene.insert_primitive(sprite);
  } else {
    MonochromeSprite sprite;
    sprite.bounds = bounds;
    sprite.content_mask = mask;
    sprite.color = faded(color);
    sprite.tile = tile;
    sprite.transformation = TransformationMatrix::identity();
    m_next_frame.scene.insert_primitive(sprite);
  }
  return {};
}

// Like paint_glyph, but snapped to whole pixels on both axes and drawn in the glyph's own colours,
// so it takes no colour. It goes to the text system and the atlas on each call, without
// m_frame_glyphs.
base::Result<void> Window::paint_emoji(Point<Pixels> origin, FontId font_id, GlyphId glyph_id, Pixels font_size) {
  const float s = m_scale_factor;
  WindowTextSystem& shaping = expect_text_system();
  TextSystem& text_system = *shaping.text_system();
  const Point<ScaledPixels> at = device_pixels::round(origin, s);

  RenderGlyphParams params;
  params.font_id = font_id;
  params.glyph_id = glyph_id;
  params.font_size = font_size;
  // The origin is whole already, so no fraction is left for a variant.
  params.subpixel_variant = {0, 0};
  params.scale_factor = s;
  params.is_emoji = true;
  params.subpixel_rendering = false;
  params.dilation = 0;

  const Bounds<DevicePixels> raster = TRY(text_system.raster_bounds(params));
  if (is_empty(raster))
    return {};
  const AtlasTile tile = TRY(glyph_tile(*m_sprite_atlas, text_system, params));
  PolychromeSprite sprite;
  sprite.grayscale = 0;
  // With no colour to fade, the element's opacity travels on the sprite itself.
  sprite.opacity = m_element_opacity;
  sprite.bounds = sprite_bounds(at.x.value(), at.y.value(), raster, tile);
  sprite.content_mask = {device_pixels::snap_outward(content_mask(), s)};
  if (m_records_text)
    record_glyph(sprite.bounds, sprite.content_mask.bounds);
  sprite.corner_radii = {};
  sprite.tile = tile;
  m_next_frame.scene.insert_primitive(sprite);
  return {};
}

// Notes where a glyph or icon was painted, how it was clipped and which dispatch node it belongs
// to. It adds to the record only and draws nothing.
void Window::record_glyph(const Bounds<ScaledPixels>& bounds, const Bounds<ScaledPixels>& mask, bool icon) {
  TextRecord& record = m_next_frame.text_record;
  PaintedGlyph glyph;
  glyph.bounds = bounds;
  glyph.mask = mask;
  // The window is the outermost viewport: a line that runs past its edge
  // is there for a larger window, not cut by a box of its own.
  Bounds<Pixels> viewports{{}, m_viewport_size};
  // Narrows the window's area by each enclosing scroll viewport, leaving the part visible through
  // them all.
  for (const Bounds<Pixels>& viewport : m_scroll_viewport_stack)
    viewports = viewports.intersect(viewport);
  glyph.scroll_mask = device_pixels::snap_outward(viewports, m_scale_factor);
  glyph.scrolled = true;
  // Shifted by one so that 0 can stand for no active node: node 0 is recorded as owner 1.
  if (const std::optional<DispatchNodeId> node = m_next_frame.dispatch_tree.active_node())
    glyph.owner = static_cast<std::uint32_t>(*node + 1);
  // Named once per owner, from the id stack at the first glyph recorded for it.
  if (glyph.owner != 0 && !record.owner_names.contains(glyph.owner)) {
    std::string name;
    // Deep enough that an icon's name reaches the button it sits in.
    const std::size_t from = m_element_id_stack.size() > 6 ? m_element_id_stack.size() - 6 : 0;
    // Joins at most the six innermost ids, outermost first. A stack of eight starts at index 2.
    for (std::size_t i = from; i < m_element_id_stack.size(); ++i) {
      if (!name.empty())
        name += '/';
      name += m_element_id_stack[i]->text();
    }
    record.owner_names.emplace(glyph.owner, std::move(name));
  }
  // record_cover draws on the same counter, so comparing two numbers tells which of a glyph and a
  // cover was painted later.
  glyph.sequence = record.next_sequence++;
  glyph.allowance = m_text_allowance;
  (icon ? record.icons : record.glyphs).push_back(glyph);
}

// Nothing is recorded, and no number used up, when recording is off or the visible part is empty.
void Window::record_cover(const Bounds<ScaledPixels>& visible) {
  if (!m_records_text || visible.is_empty())
    return;
  TextRecord& record = m_next_frame.text_record;
  record.covers.push_back({visible, record.next_sequence++});
}

// Only builds the primitive; adding it to the scene is left to the caller, unlike
// paint_strikethrough.
Underline Window::underline(Point<Pixels> origin, Pixels width, const UnderlineStyle& style) const {
  const float s = m_scale_factor;
  const ScaledPixels thickness = device_pixels::length(style.thickness, s);
  Underline primitive;
  // A wavy line gets three times its thickness in height as room to swing: a thickness of 2 gives
  // bounds 6 high, while the thickness field stays 2.
  primitive.bounds = {device_pixels::round(origin, s),
                      {device_pixels::length(width, s),
                       ScaledPixels(style.wavy ? thickness.value() * 3 : thickness.value())}};
  primitive.content_mask = {device_pixels::snap_outward(content_mask(), s)};
  // A style without a colour gives a fully transparent line; the text's own colour is not
  // consulted here.
  primitive.color = faded(style.color.value_or(Hsla{0, 0, 0, 0}));
  primitive.thickness = thickness;
  primitive.wavy = style.wavy ? 1 : 0;
  return primitive;
}

// Uses the underline primitive, straight and exactly as high as it is thick. `origin` is the
// line's top left corner, so the caller has already chosen its height within the text.
void Window::paint_strikethrough(Point<Pixels> origin, Pixels width, const StrikethroughStyle& style) {
  const float s = m_scale_factor;
  const ScaledPixels thickness = device_pixels::length(style.thickness, s);
  Underline primitive;
  primitive.bounds = {device_pixels::round(origin, s), {device_pixels::length(width, s), thickness}};
  primitive.content_mask = {device_pixels::snap_outward(content_mask(), s)};
  primitive.color = faded(style.color.value_or(Hsla{0, 0, 0, 0}));
  primitive.thickness = thickness;
  primitive.wavy = 0;
  m_next_frame.scene.insert_primitive(primitive);
}

}  // namespace fendrel
