// The application's text system: font requests resolved to face ids through a
// fixed fallback stack, the metrics and raster bounds of faces at a size, font
// files added at run time, and the pools of line wrappers and font-run lists.
// Every answer of the platform's font back end is cached.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/result.h"
#include "fendrel/color/hsla.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/size.h"
#include "fendrel/platform/font.h"
#include "fendrel/platform/platform.h"
#include "fendrel/style/text_style.h"
#include "fendrel/text_system/missing_glyph.h"

namespace fendrel {

class LineWrapper;
class LineWrapperHandle;

// A run of text drawn in one font and one style; `len` counts bytes of UTF-8.
// The runs given for a text cover it from its first byte, in order. Plain value.
struct TextRun {
  std::size_t len = 0;
  Font font;
  Hsla color;
  std::optional<Hsla> background_color;
  std::optional<UnderlineStyle> underline;
  std::optional<StrikethroughStyle> strikethrough;

  friend bool operator==(const TextRun&, const TextRun&) = default;
};

struct FontIdHash {
  std::size_t operator()(FontId id) const { return std::hash<std::size_t>{}(id.value); }
};

struct RenderGlyphParamsHash {
  std::size_t operator()(const RenderGlyphParams& params) const { return hash_value(params); }
};

// The key of the line wrapper pool. Sizes compare as numbers (−0 equals +0),
// and a NaN size equals the identical NaN so that its wrappers still find
// their way back. Plain value.
struct FontIdWithSize {
  FontId font_id;
  Pixels font_size;

  friend bool operator==(const FontIdWithSize& a, const FontIdWithSize& b) {
    return a.font_id == b.font_id &&
           (a.font_size == b.font_size || total_eq(a.font_size.value(), b.font_size.value()));
  }
};

struct FontIdWithSizeHash {
  std::size_t operator()(const FontIdWithSize& key) const;
};

// Threading: thread-safe. Shared by reference count (make it with `create`)
// between the application, every window text system and every lent line
// wrapper; each cache has its own lock, and the only nested order is the
// wrapper pool before the font id cache.
class TextSystem : public std::enable_shared_from_this<TextSystem> {
  struct Token {};

 public:
  // The fallback stack, tried in this order when a family does not resolve.
  static constexpr const char* k_fallback_families[] = {
      ".VelmarMono", ".VelmarSans", "Helvetica", "Segoe UI", "Ubuntu",
      "Adwaita Sans", "Cantarell", "Noto Sans", "DejaVu Sans", "Arial",
  };

  // Asks the platform nothing.
  static std::shared_ptr<TextSystem> create(std::shared_ptr<PlatformTextSystem> platform_text_system);
  TextSystem(Token, std::shared_ptr<PlatformTextSystem> platform_text_system);
  TextSystem(const TextSystem&) = delete;
  TextSystem& operator=(const TextSystem&) = delete;
  ~TextSystem();

  const std::shared_ptr<PlatformTextSystem>& platform_text_system() const { return m_platform_text_system; }
  // Counts successful `add_fonts`; every window's line layout cache holds it.
  const std::shared_ptr<std::atomic<std::size_t>>& font_generation() const { return m_font_generation; }
  const std::vector<Font>& fallback_fonts() const { return m_fallback_fonts; }
  const MissingGlyphReporter& missing_glyph_reporter() const { return m_missing_glyph_reporter; }

  // Fonts ------------------------------------------------------------------

  // The platform's answer for exactly this font, successes and failures both
  // cached: a failure is answered again from the cache, with the same
  // message, until fonts are added.
  base::Result<FontId> font_id(const Font& font);
  // `font_id`, or else the first font of the fallback stack that resolves.
  // When none does, the program stops with "failed to resolve font '<family>'
  // or any of the fallbacks: <the ten families, joined by ', '>": there is no
  // face to shape with.
  FontId resolve_font(const Font& font);
  // A font request whose cached resolution is `id`, if any.
  std::optional<Font> get_font_for_id(FontId id) const;
  // The platform's family names, sorted byte-wise, without duplicates.
  std::vector<std::string> all_font_names() const;
  // Hands the files to the platform; on success forgets every cached font
  // resolution and raises the font generation by one. A failure changes
  // nothing.
  base::Result<void> add_fonts(std::vector<FontData> fonts);

  // Metrics ----------------------------------------------------------------

  std::uint32_t units_per_em(FontId font_id);
  // size × (cap height ÷ units per em).
  Pixels cap_height(FontId font_id, Pixels font_size);
  // The face's glyph bounding box scaled from font units to the size.
  Bounds<Pixels> bounding_box(FontId font_id, Pixels font_size);
  // Fails with "glyph not found for character '<c>'" when the face lacks it.
  base::Result<Size<Pixels>> advance(FontId font_id, Pixels font_size, char32_t character);
  // The width of the character laid out alone. Not cached here.
  Pixels layout_width(FontId font_id, Pixels font_size, char32_t character);
  // Cached on success; a failure is returned and asked again next time.
  base::Result<Bounds<DevicePixels>> raster_bounds(const RenderGlyphParams& params);

  // Pools ------------------------------------------------------------------

  // Lends an idle wrapper for the resolved font at the size (the one returned
  // last first), or a new one; the handle returns it when dropped.
  LineWrapperHandle line_wrapper(Font font, Pixels font_size);
  // An emptied font-run list from the pool (or a new one), and its return.
  std::vector<FontRun> take_font_runs();
  void return_font_runs(std::vector<FontRun> runs);

 private:
  friend class LineWrapperHandle;

  const FontMetrics& metrics(FontId font_id);
  void return_line_wrapper(std::unique_ptr<LineWrapper> wrapper);

  std::shared_ptr<PlatformTextSystem> m_platform_text_system;
  std::shared_ptr<std::atomic<std::size_t>> m_font_generation;
  MissingGlyphReporter m_missing_glyph_reporter;

  mutable std::shared_mutex m_font_id_mutex;
  std::unordered_map<Font, base::Result<FontId>, FontHash> m_font_id_cache;

  std::shared_mutex m_metrics_mutex;
  std::unordered_map<FontId, FontMetrics, FontIdHash> m_metrics_cache;

  std::shared_mutex m_raster_bounds_mutex;
  std::unordered_map<RenderGlyphParams, Bounds<DevicePixels>, RenderGlyphParamsHash> m_raster_bounds_cache;

  std::mutex m_wrapper_pool_mutex;
  std::unordered_map<FontIdWithSize, std::vector<std::unique_ptr<LineWrapper>>, FontIdWithSizeHash> m_wrapper_pool;

  std::mutex m_font_run_pool_mutex;
  std::vector<std::vector<FontRun>> m_font_run_pool;

  std::vector<Font> m_fallback_fonts;

  std::mutex m_missing_glyph_mutex;
  std::optional<MissingGlyphReceiver> m_missing_glyph_receiver;
};

}  // namespace fendrel
