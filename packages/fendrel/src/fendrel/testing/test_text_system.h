// A font back end for tests: one monospace face in which every glyph is
// 10 logical pixels wide, with counters of every call so that tests can see
// what the text system's caches saved.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "fendrel/platform/platform.h"

namespace fendrel::testing {

// How often each operation was called. Plain value.
struct TextSystemCalls {
  std::size_t add_fonts = 0;
  std::size_t all_font_names = 0;
  std::size_t font_id = 0;
  std::size_t prewarm_fonts = 0;
  std::size_t font_metrics = 0;
  std::size_t typographic_bounds = 0;
  std::size_t advance = 0;
  std::size_t glyph_for_char = 0;
  std::size_t glyph_raster_bounds = 0;
  std::size_t rasterize_glyph = 0;
  std::size_t layout_line = 0;
  std::size_t recommended_rendering_mode = 0;

  friend bool operator==(const TextSystemCalls&, const TextSystemCalls&) = default;
};

// Every family resolves (to one id per distinct `Font`) unless a test marks
// it unavailable. Metrics are 1000 units per em, ascent 800, descent −200,
// cap height 700 unless a test sets others; a glyph's id is its code point,
// and every character has one unless a test removes it. `layout_line` puts
// one glyph per character, each 10 px wide whatever the font size unless a
// test gives the character another width (ascent 0.8 × size, descent 0.2 ×
// size); `advance` answers 625 units, 10 px at the usual 16 px size.
// Characters from U+1F000 up are emoji. A space rasterises to nothing.
//
// Threading: thread-safe (one mutex; counters are atomic).
class TestTextSystem final : public PlatformTextSystem {
 public:
  static constexpr float k_glyph_width = 10;
  static constexpr std::uint32_t k_units_per_em = 1000;
  static constexpr float k_advance_units = 625;

  TestTextSystem() = default;

  // `font_id` fails for fonts of this family from now on.
  void mark_unavailable(std::string family);
  // Every face reports these metrics from now on.
  void set_metrics(const FontMetrics& metrics);
  // `layout_line` advances `character` by `width` instead of 10 px.
  void set_glyph_width(char32_t character, float width);
  // `layout_line` advances every glyph of a bold face (weight 600 or more)
  // by `width` from now on, so that bold text is wider than regular text.
  void set_bold_glyph_width(float width);
  // `glyph_for_char` finds no glyph for `character` from now on.
  void remove_glyph(char32_t character);
  // `add_fonts` fails with `message` from now on.
  void fail_add_fonts(std::string message);
  TextSystemCalls calls() const;
  // The fonts added so far (their byte sizes).
  std::vector<std::size_t> added_font_sizes() const;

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

  std::shared_ptr<MissingGlyphSink> missing_glyph_sink() const;

 private:
  struct Counters {
    std::atomic<std::size_t> add_fonts = 0;
    std::atomic<std::size_t> all_font_names = 0;
    std::atomic<std::size_t> font_id = 0;
    std::atomic<std::size_t> prewarm_fonts = 0;
    std::atomic<std::size_t> font_metrics = 0;
    std::atomic<std::size_t> typographic_bounds = 0;
    std::atomic<std::size_t> advance = 0;
    std::atomic<std::size_t> glyph_for_char = 0;
    std::atomic<std::size_t> glyph_raster_bounds = 0;
    std::atomic<std::size_t> rasterize_glyph = 0;
    std::atomic<std::size_t> layout_line = 0;
    std::atomic<std::size_t> recommended_rendering_mode = 0;
  };

  mutable Counters m_calls;
  mutable std::mutex m_mutex;
  std::unordered_map<Font, FontId, FontHash> m_ids;
  std::set<std::string> m_unavailable;
  std::optional<FontMetrics> m_metrics;
  std::unordered_map<char32_t, float> m_glyph_widths;
  std::optional<float> m_bold_glyph_width;
  std::set<char32_t> m_removed_glyphs;
  std::optional<std::string> m_add_fonts_error;
  std::vector<std::size_t> m_added_font_sizes;
  std::shared_ptr<MissingGlyphSink> m_missing_glyph_sink;
};

}  // namespace fendrel::testing
