// Loading faces, their metrics, and rasterising their glyphs.
#include "fendrel/fonts/face.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

namespace fendrel::fonts {

// The shear of a synthesised slant, x += y × this: about 12 degrees, the
// lean of a typical italic.
static constexpr double k_slant = 0.2126;

// Depends on the arguments alone and holds no state, so the caller passes in the weight, slant and
// colour of the face it resolved.
Synthesis Synthesis::for_request(float weight, FontStyle style, float face_weight, bool face_italic, bool face_color) {
  if (face_color)
    return {};
  // A 700 request on a 400 face is thickened. The same request on a 600 face is not, nor is a 500
  // request on a 300 face. Italic and oblique requests count alike, and an italic face satisfies
  // either.
  return Synthesis{weight >= 600 && face_weight < 600, style != FontStyle::Normal && !face_italic};
}

// Glyphs are rasterised up to this many pixels per em; larger requests are
// refused rather than allocating unbounded bitmaps.
static constexpr float k_max_pixels_per_em = 2048;

std::string freetype_error(FT_Error error) {
  // FreeType returns null here unless it was built with error strings, so the number is the
  // fallback.
  if (const char* text = FT_Error_String(error))
    return text;
  return fmt::format("FreeType error {}", error);
}

// Opens the same bytes twice, once through FreeType and once through HarfBuzz, then fills in every
// metric and lookup table up front. The other methods can then read them without the lock.
base::Result<std::unique_ptr<Face>> Face::load(FT_Library library, HbBlob blob, unsigned index) {
  unsigned length = 0;
  const char* data = hb_blob_get_data(blob.get(), &length);
  FT_Face ft_face = nullptr;
  FT_Error error = FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(data), static_cast<FT_Long>(length),
                                      static_cast<FT_Long>(index), &ft_face);
  if (error)
    return base::failure(fmt::format("failed to load a font face: {}", freetype_error(error)));

  // The constructor is private, so std::make_unique cannot be used.
  std::unique_ptr<Face> face(new Face());
  // Owned from here on, so an exit below this line also frees the FreeType face.
  face->m_ft_face.reset(ft_face);
  face->m_hb_face.reset(hb_face_create(blob.get(), index));
  // FreeType keeps reading the bytes in place, so the blob has to live as long as the face. Moving
  // the handle leaves the bytes where they are, and m_blob is declared first so that it is
  // destroyed last.
  face->m_blob = std::move(blob);
  face->m_hb_font.reset(hb_font_create(face->m_hb_face.get()));
  // The font keeps HarfBuzz's default scale, which is units per em, so extents and advances come
  // out in font units. Freezing it lets threads share it without m_ft_mutex.
  hb_font_make_immutable(face->m_hb_font.get());
  face->m_glyph_count = static_cast<unsigned>(ft_face->num_glyphs);
  face->m_is_color = FT_HAS_COLOR(ft_face);
  face->m_is_italic = (ft_face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
  // A first estimate from the style flags, replaced below when the OS/2 table gives a usable
  // weight class.
  face->m_weight = (ft_face->style_flags & FT_STYLE_FLAG_BOLD) ? 700.0f : 400.0f;

  FontMetrics& metrics = face->m_metrics;
  // Kept at 1 or more so that dividing by it is always defined.
  metrics.units_per_em = std::max<std::uint32_t>(1, hb_face_get_upem(face->m_hb_face.get()));
  metrics.ascent = static_cast<float>(ft_face->ascender);
  metrics.descent = static_cast<float>(ft_face->descender);
  // The descender is negative below the baseline, so subtracting it adds its depth. With ascender
  // 1900, descender -500 and height 2500, the gap is 2500 - 2400 = 100.
  metrics.line_gap = static_cast<float>(ft_face->height - (ft_face->ascender - ft_face->descender));
  metrics.underline_position = static_cast<float>(ft_face->underline_position);
  metrics.underline_thickness = static_cast<float>(ft_face->underline_thickness);
  // Faces whose OS/2 table predates cap and x heights (DejaVu's) are measured
  // on their H and x instead.
  auto top_of = [&](char32_t c, float otherwise) {
    // The top of a glyph above the baseline in font units, or `otherwise` when the face lacks the
    // character or its extents.
    hb_codepoint_t glyph = 0;
    hb_glyph_extents_t extents{};
    if (hb_font_get_nominal_glyph(face->m_hb_font.get(), c, &glyph) &&
        hb_font_get_glyph_extents(face->m_hb_font.get(), glyph, &extents))
      return static_cast<float>(extents.y_bearing);
    return otherwise;
  };
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft_face, FT_SFNT_OS2));
  // FreeType marks an absent OS/2 table with version 0xFFFF. A weight class outside 1 to 1000 is
  // ignored and the estimate from the style flags stays.
  if (os2 && os2->version != 0xFFFF && os2->usWeightClass >= 1 && os2->usWeightClass <= 1000)
    face->m_weight = static_cast<float>(os2->usWeightClass);
  if (os2 && os2->version != 0xFFFF && os2->version >= 2) {
    metrics.cap_height = static_cast<float>(os2->sCapHeight);
    metrics.x_height = static_cast<float>(os2->sxHeight);
  } else {
    metrics.cap_height = top_of(U'H', metrics.ascent);
    metrics.x_height = top_of(U'x', metrics.ascent / 2);
  }
  FT_BBox box = ft_face->bbox;
  // FreeType gives a face of bitmaps alone (Noto Color Emoji's) no box: the
  // head table's is the box its glyphs are drawn in, and painting culls a
  // glyph by it.
  if (box.xMax <= box.xMin || box.yMax <= box.yMin) {
    if (const auto* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(ft_face, FT_SFNT_HEAD)))
      box = FT_BBox{head->xMin, head->yMin, head->xMax, head->yMax};
  }
  // Stored as origin and size in font units with y pointing up, so the origin is the lower left
  // corner.
  metrics.bounding_box = {{static_cast<float>(box.xMin), static_cast<float>(box.yMin)},
                          {static_cast<float>(box.xMax - box.xMin), static_cast<float>(box.yMax - box.yMin)}};

  // Characters the face lacks keep the array's initial 0, which the lookups read as no glyph.
  for (std::uint32_t c = 0; c < 128; ++c) {
    hb_codepoint_t glyph = 0;
    if (hb_font_get_nominal_glyph(face->m_hb_font.get(), c, &glyph))
      face->m_ascii_glyphs[c] = glyph;
  }
  return face;
}

// FreeType leaves the name null when the font file gives none, and a std::string cannot be built
// from null.
std::string Face::family_name() const { return m_ft_face->family_name ? m_ft_face->family_name : ""; }

// ASCII is answered from the table built in load, the rest by HarfBuzz. Neither path touches
// FreeType, so no lock is taken.
std::optional<GlyphId> Face::glyph_for_char(char32_t character) const {
  if (character < 128) {
    if (std::uint32_t glyph = m_ascii_glyphs[character])
      return GlyphId{glyph};
    return std::nullopt;
  }
  hb_codepoint_t glyph = 0;
  if (!hb_font_get_nominal_glyph(m_hb_font.get(), character, &glyph))
    return std::nullopt;
  return GlyphId{glyph};
}

// Valid ids run from 0 to count - 1. The public glyph methods call this first, so an id from
// another face becomes an error before it reaches either library.
static base::Result<void> check_glyph(GlyphId glyph, unsigned count) {
  if (glyph.value >= count)
    return base::failure(fmt::format("glyph id {} is out of range of a face of {} glyphs", glyph.value, count));
  return {};
}

// In font units and for horizontal text only, so the height is 0.
base::Result<Size<float>> Face::advance(GlyphId glyph) const {
  TRY(check_glyph(glyph, m_glyph_count));
  return Size<float>{static_cast<float>(hb_font_get_glyph_h_advance(m_hb_font.get(), glyph.value)), 0};
}

base::Result<Bounds<float>> Face::typographic_bounds(GlyphId glyph) const {
  TRY(check_glyph(glyph, m_glyph_count));
  hb_glyph_extents_t extents{};
  if (!hb_font_get_glyph_extents(m_hb_font.get(), glyph.value, &extents))
    return base::failure(fmt::format("glyph id {} has no extents", glyph.value));
  // HarfBuzz measures from the top edge with a negative height, while Bounds starts at the bottom.
  // A y bearing of 1400 and a height of -1500 give an origin of -100 and a height of 1500.
  return Bounds<float>{{static_cast<float>(extents.x_bearing), static_cast<float>(extents.y_bearing + extents.height)},
                       {static_cast<float>(extents.width), static_cast<float>(-extents.height)}};
}

// ---------------------------------------------------------------------------
// Rasterising

base::Result<RenderedGlyph> Face::render(const RenderGlyphParams& params, Synthesis synthesis) const {
  TRY(check_glyph(params.glyph_id, m_glyph_count));
  if (params.subpixel_rendering)
    return base::failure("subpixel glyph rendering is not supported");
  float pixels_per_em = params.font_size.value() * params.scale_factor;
  // The finite test also catches NaN, which would pass both size comparisons.
  if (!std::isfinite(pixels_per_em) || pixels_per_em > k_max_pixels_per_em)
    return base::failure(fmt::format("glyph size {} is out of range", pixels_per_em));
  // A size of zero or less yields an empty glyph, not an error.
  if (pixels_per_em <= 0)
    return RenderedGlyph{};
  // A colour face without fixed strikes has no bitmaps to pick from, so it takes the outline path.
  if (m_is_color && m_ft_face->num_fixed_sizes > 0)
    return render_color(params);
  return render_outline(params, synthesis);
}

base::Result<RenderedGlyph> Face::render_outline(const RenderGlyphParams& params, Synthesis synthesis) const {
  // Size, transform and glyph slot are state of the one FreeType face. The lock is held until the
  // pixels are copied out, because the next load overwrites the slot.
  std::lock_guard lock(m_ft_mutex);
  FT_Face face = m_ft_face.get();
  float pixels_per_em = params.font_size.value() * params.scale_factor;
  // Sizes are in 26.6 fixed point, and at 72 dpi a point is a pixel: 13.5 pixels per em becomes
  // 864.
  if (FT_Error error = FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(pixels_per_em * 64)), 72, 72))
    return base::failure(fmt::format("failed to size a face: {}", freetype_error(error)));
  // A quarter pixel per variant, in 26.6 fixed point.
  FT_Vector delta{static_cast<FT_Pos>(params.subpixel_variant.x) * 16, static_cast<FT_Pos>(params.subpixel_variant.y) * 16};
  // The slant shears about the baseline, before the subpixel shift.
  FT_Matrix shear{0x10000, static_cast<FT_Fixed>(std::lround(k_slant * 0x10000)), 0, 0x10000};
  FT_Set_Transform(face, synthesis.slant ? &shear : nullptr, &delta);
  // Hinting would pull the outline onto the pixel grid and distort the quarter pixel shift.
  // Embedded bitmaps are skipped because they cannot be sheared or thickened.
  FT_Error error = FT_Load_Glyph(face, params.glyph_id.value, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
  // The transform stays on the face until changed, so it is cleared before the error check, on
  // both paths. The loaded outline already has it applied.
  FT_Set_Transform(face, nullptr, nullptr);
  if (error)
    return base::failure(fmt::format("failed to load glyph {}: {}", params.glyph_id.value, freetype_error(error)));
  FT_GlyphSlot slot = face->glyph;
  if (synthesis.bold && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    // Thickened by the strength on each axis, and moved right by half of it
    // so that the glyph keeps its left side bearing inside the advance that
    // shaping widened by the same strength.
    const auto strength = static_cast<FT_Pos>(std::lround(Synthesis::bold_strength(pixels_per_em) * 64));
    if (FT_Error bold_error = FT_Outline_EmboldenXY(&slot->outline, strength, strength))
      return base::failure(fmt::format("failed to embolden glyph {}: {}", params.glyph_id.value, freetype_error(bold_error)));
    FT_Outline_Translate(&slot->outline, strength / 2, 0);
  }
  if (slot->format != FT_GLYPH_FORMAT_BITMAP) {
    if (FT_Error render_error = FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL))
      return base::failure(fmt::format("failed to render glyph {}: {}", params.glyph_id.value, freetype_error(render_error)));
  }
  const FT_Bitmap& bitmap = slot->bitmap;
  // A blank glyph such as a space has zero width and passes with no bytes.
  if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.width > 0)
    return base::failure(fmt::format("glyph {} rendered in an unexpected pixel mode", params.glyph_id.value));
  RenderedGlyph glyph;
  // FreeType measures bitmap_top upwards from the baseline while device y grows downwards, hence
  // the sign: a top of 10 becomes y = -10.
  glyph.bounds = {{DevicePixels(slot->bitmap_left), DevicePixels(-slot->bitmap_top)},
                  {DevicePixels(static_cast<std::int32_t>(bitmap.width)), DevicePixels(static_cast<std::int32_t>(bitmap.rows))}};
  glyph.bytes.resize(static_cast<std::size_t>(bitmap.width) * bitmap.rows);
  // The source pitch may exceed the width, so rows are copied one at a time to leave out the
  // padding.
  for (unsigned row = 0; row < bitmap.rows; ++row)
    std::copy_n(bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch, bitmap.width,
                glyph.bytes.begin() + static_cast<std::ptrdiff_t>(row) * bitmap.width);
  return glyph;
}

base::Result<RenderedGlyph> Face::render_color(const RenderGlyphParams& params) const {
  std::lock_guard lock(m_ft_mutex);
  FT_Face face = m_ft_face.get();
  float pixels_per_em = params.font_size.value() * params.scale_factor;
  // The smallest strike at least as large as wanted, else the largest.
  int best = 0;
  // With strikes of 32, 64 and 128, a request for 50 moves from 32 to 64 and stays there, and a
  // request for 200 ends at 128.
  for (int i = 1; i < face->num_fixed_sizes; ++i) {
    float size = static_cast<float>(face->available_sizes[i].y_ppem) / 64;
    float chosen = static_cast<float>(face->available_sizes[best].y_ppem) / 64;
    bool fits = size >= pixels_per_em;
    bool chosen_fits = chosen >= pixels_per_em;
    if ((fits && (!chosen_fits || size < chosen)) || (!fits && !chosen_fits && size > chosen))
      best = i;
  }
  if (FT_Error error = FT_Select_Size(face, best))
    return base::failure(fmt::format("failed to select a bitmap strike: {}", freetype_error(error)));
  if (FT_Error error = FT_Load_Glyph(face, params.glyph_id.value, FT_LOAD_COLOR))
    return base::failure(fmt::format("failed to load glyph {}: {}", params.glyph_id.value, freetype_error(error)));
  FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bitmap = slot->bitmap;
  // The glyph is loaded but not rendered, so one that has only an outline in this face ends here
  // as an error.
  if (bitmap.pixel_mode != FT_PIXEL_MODE_BGRA)
    return base::failure(fmt::format("colour glyph {} has no colour bitmap", params.glyph_id.value));

  float strike = static_cast<float>(face->available_sizes[best].y_ppem) / 64;
  // A 128 pixel strike drawn at 32 gives a scale of 0.25, so a bitmap 136 pixels wide becomes 34.
  float scale = pixels_per_em / strike;
  auto width = static_cast<std::int32_t>(std::lround(static_cast<float>(bitmap.width) * scale));
  auto rows = static_cast<std::int32_t>(std::lround(static_cast<float>(bitmap.rows) * scale));
  RenderedGlyph glyph;
  glyph.bounds = {{DevicePixels(static_cast<std::int32_t>(std::lround(static_cast<float>(slot->bitmap_left) * scale))),
                   DevicePixels(static_cast<std::int32_t>(std::lround(-static_cast<float>(slot->bitmap_top) * scale)))},
                  {DevicePixels(width), DevicePixels(rows)}};
  glyph.bytes.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(rows) * 4, 0);
  // Each target pixel averages the box of strike pixels it covers (at least
  // one), in premultiplied form; the result is stored with straight alpha.
  auto source_span = [&](std::int32_t target, unsigned limit) {
    // At scale 0.25, target pixel 3 covers strike pixels 12 to 15. At scale 2, target pixels 2 and
    // 3 both read strike pixel 1.
    auto begin = static_cast<unsigned>(std::floor(static_cast<float>(target) / scale));
    auto end = static_cast<unsigned>(std::floor(static_cast<float>(target + 1) / scale));
    // Rounding the target size up can push the last pixel past the strike, so both ends are
    // clamped. `limit` must be at least 1, which the loop conditions below ensure.
    begin = std::min(begin, limit - 1);
    end = std::clamp(end, begin + 1, limit);
    return std::pair{begin, end};
  };
  for (std::int32_t y = 0; y < rows && bitmap.rows > 0; ++y) {
    auto [y0, y1] = source_span(y, bitmap.rows);
    for (std::int32_t x = 0; x < width && bitmap.width > 0; ++x) {
      auto [x0, x1] = source_span(x, bitmap.width);
      std::uint32_t sum[4] = {0, 0, 0, 0};
      for (unsigned sy = y0; sy < y1; ++sy) {
        const std::uint8_t* row = bitmap.buffer + static_cast<std::ptrdiff_t>(sy) * bitmap.pitch;
        for (unsigned sx = x0; sx < x1; ++sx)
          for (int k = 0; k < 4; ++k)
            sum[k] += row[sx * 4 + static_cast<unsigned>(k)];
      }
      std::uint32_t count = (y1 - y0) * (x1 - x0);
      std::uint8_t* out = &glyph.bytes[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4];
      // Adding half the divisor rounds to nearest instead of down.
      std::uint32_t alpha = (sum[3] + count / 2) / count;
      out[3] = static_cast<std::uint8_t>(alpha);
      for (int k = 0; k < 3; ++k) {
        std::uint32_t premultiplied = (sum[k] + count / 2) / count;
        // A premultiplied 64 under alpha 128 becomes (64 × 255 + 64) / 128 = 128. Zero alpha is
        // handled apart to avoid dividing by it, and the cap holds results that would exceed a
        // byte.
        out[k] = alpha == 0 ? 0 : static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (premultiplied * 255 + alpha / 2) / alpha));
      }
    }
  }
  return glyph;
}

}  // namespace fendrel::fonts
