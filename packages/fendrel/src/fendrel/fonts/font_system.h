// The font back end of the desktop and headless runs: fontconfig finds faces,
// FreeType reads and rasterises them, HarfBuzz shapes lines with fallback
// fonts per character.
//
// Implemented:
//   [x] families matched exactly; ".VelmarMono", ".VelmarSans" and
//       ".SystemUIFont" as fontconfig's "monospace", "sans-serif", "system-ui"
//   [x] font files added at run time, found before installed ones
//   [x] bold and italic requests that a family has no face for drawn
//       emboldened (advances widened to match) and slanted
//   [x] metrics, advances and glyph bounds in font units
//   [x] shaping with the font's own fallbacks, then fontconfig's choice by
//       coverage; right-to-left text as HarfBuzz shapes it, glyphs in visual
//       order
//   [x] grayscale masks with four horizontal subpixel positions; colour
//       emoji from bitmap strikes scaled to size
//   [ ] subpixel (LCD) masks: the GPU renderer draws none
#pragma once

#include <memory>
#include <string>

#include "fendrel/platform/platform.h"

struct hb_font_t;

namespace fendrel::fonts {

// Threading: thread-safe. Face records behind a reader-writer lock, one lock
// per face for FreeType, fontconfig behind its own lock.
class FontSystem final : public PlatformTextSystem {
 public:
  // Reads fontconfig's configuration (FONTCONFIG_FILE, when set, names it)
  // and loads faces on first use.
  FontSystem();
  ~FontSystem() override;

  base::Result<void> add_fonts(std::vector<FontData> fonts) override;
  void set_missing_glyph_sink(std::shared_ptr<MissingGlyphSink> sink) override;
  std::vector<std::string> all_font_names() const override;
  base::Result<FontId> font_id(const Font& font) override;
  void prewarm_fonts(std::span<const Font> fonts) override;
  FontMetrics font_metrics(FontId font_id) const override;
  base::Result<Bounds<float>> typographic_bounds(FontId font_id, GlyphId glyph_id) const override;
  base::Result<Size<float>> advance(FontId font_id, GlyphId glyph_id) const override;
  std::optional<GlyphId> glyph_for_char(FontId font_id, char32_t character) const override;
  base::Result<Bounds<DevicePixels>> glyph_raster_bounds(const RenderGlyphParams& params) const override;
  base::Result<std::pair<Size<DevicePixels>, std::vector<std::uint8_t>>> rasterize_glyph(
      const RenderGlyphParams& params, Bounds<DevicePixels> raster_bounds) const override;
  LineLayout layout_line(std::string_view text, Pixels font_size, std::span<const FontRun> runs) override;
  TextRenderingMode recommended_rendering_mode(FontId font_id, Pixels font_size) const override;

  // The family name the face behind `font_id` gives itself.
  std::string family_name(FontId font_id) const;
  // Whether the face draws in colour.
  bool is_color(FontId font_id) const;
  // The HarfBuzz font of the face, for measuring plain shaping against ours.
  hb_font_t* hb_font(FontId font_id) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace fendrel::fonts
