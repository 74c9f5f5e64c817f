// The monospace font back end of the test platform.
#include "fendrel/testing/test_text_system.h"

#include <cmath>
#include <variant>

#include <fmt/format.h>

#include "base/text.h"

namespace fendrel::testing {

// Answers font queries by fixed rules and test settings instead of reading any font. `font_id`
// hands out ids, `layout_line` turns text and runs into glyphs whose ids are code points, and the
// raster calls work from those ids. The settings are kept under one mutex and affect later calls.
// Counted operations add to their counter before doing anything else, so failed calls count too;
// relaxed order is enough because the counters guard no other data.
static void count(std::atomic<std::size_t>& counter) { counter.fetch_add(1, std::memory_order_relaxed); }

void TestTextSystem::mark_unavailable(std::string family) {
  std::lock_guard lock(m_mutex);
  m_unavailable.insert(std::move(family));
}

void TestTextSystem::set_metrics(const FontMetrics& metrics) {
  std::lock_guard lock(m_mutex);
  m_metrics = metrics;
}

void TestTextSystem::set_bold_glyph_width(float width) {
  std::lock_guard lock(m_mutex);
  m_bold_glyph_width = width;
}

void TestTextSystem::set_glyph_width(char32_t character, float width) {
  std::lock_guard lock(m_mutex);
  m_glyph_widths[character] = width;
}

void TestTextSystem::remove_glyph(char32_t character) {
  std::lock_guard lock(m_mutex);
  m_removed_glyphs.insert(character);
}

void TestTextSystem::fail_add_fonts(std::string message) {
  std::lock_guard lock(m_mutex);
  m_add_fonts_error = std::move(message);
}

TextSystemCalls TestTextSystem::calls() const {
  auto load = [](const std::atomic<std::size_t>& counter) { return counter.load(std::memory_order_relaxed); };
  // The values are matched to the fields of `TextSystemCalls` by position, and all have the same
  // type, so a changed order would compile and silently mix up the counts. Each counter is loaded
  // on its own: while other threads make calls, the result is not a snapshot of one moment.
  return {load(m_calls.add_fonts),          load(m_calls.all_font_names),  load(m_calls.font_id),
          load(m_calls.prewarm_fonts),      load(m_calls.font_metrics),    load(m_calls.typographic_bounds),
          load(m_calls.advance),            load(m_calls.glyph_for_char),  load(m_calls.glyph_raster_bounds),
          load(m_calls.rasterize_glyph),    load(m_calls.layout_line),     load(m_calls.recommended_rendering_mode)};
}

std::vector<std::size_t> TestTextSystem::added_font_sizes() const {
  std::lock_guard lock(m_mutex);
  return m_added_font_sizes;
}

base::Result<void> TestTextSystem::add_fonts(std::vector<FontData> fonts) {
  count(m_calls.add_fonts);
  std::lock_guard lock(m_mutex);
  // Checked before the loop, so a failing call records no sizes. The message is kept, and later
  // calls fail as well.
  if (m_add_fonts_error)
    return base::failure(*m_add_fonts_error);
  for (const auto& font : fonts) {
    auto size = std::visit([](const auto& bytes) { return bytes.size(); }, font);
    m_added_font_sizes.push_back(size);
  }
  return {};
}

void TestTextSystem::set_missing_glyph_sink(std::shared_ptr<MissingGlyphSink> sink) {
  std::lock_guard lock(m_mutex);
  m_missing_glyph_sink = std::move(sink);
}

std::shared_ptr<MissingGlyphSink> TestTextSystem::missing_glyph_sink() const {
  std::lock_guard lock(m_mutex);
  return m_missing_glyph_sink;
}

std::vector<std::string> TestTextSystem::all_font_names() const {
  count(m_calls.all_font_names);
  std::lock_guard lock(m_mutex);
  std::vector<std::string> names;
  // One name per distinct `Font` that was given an id, so a family requested in two weights
  // appears twice. The order is that of an unordered map.
  for (const auto& [font, id] : m_ids)
    names.push_back(font.family.str());
  return names;
}

base::Result<FontId> TestTextSystem::font_id(const Font& font) {
  count(m_calls.font_id);
  std::lock_guard lock(m_mutex);
  // Comes before the lookup, so a font that already has an id fails too once its family is marked;
  // its entry in `m_ids` stays.
  if (m_unavailable.contains(font.family.str()))
    return base::failure(fmt::format("no font family named \"{}\"", font.family.view()));
  // The size is read before the insertion and entries are never removed, so ids run 0, 1, 2
  // without repeats. Asking for the first font again finds its entry and returns 0.
  auto [entry, inserted] = m_ids.try_emplace(font, FontId{m_ids.size()});
  return entry->second;
}

void TestTextSystem::prewarm_fonts(std::span<const Font>) { count(m_calls.prewarm_fonts); }

FontMetrics TestTextSystem::font_metrics(FontId) const {
  count(m_calls.font_metrics);
  {
    std::lock_guard lock(m_mutex);
    // A test's metrics replace the whole set; nothing is filled in from the defaults below.
    if (m_metrics)
      return *m_metrics;
  }
  FontMetrics metrics;
  metrics.units_per_em = k_units_per_em;
  metrics.ascent = 800;
  metrics.descent = -200;
  metrics.line_gap = 0;
  metrics.underline_position = -100;
  metrics.underline_thickness = 50;
  metrics.cap_height = 700;
  metrics.x_height = 500;
  // Origin and size: the box reaches from −200 up to 800, the descent and the ascent.
  metrics.bounding_box = {{0, -200}, {k_advance_units, 1000}};
  return metrics;
}

base::Result<Bounds<float>> TestTextSystem::typographic_bounds(FontId, GlyphId) const {
  count(m_calls.typographic_bounds);
  return Bounds<float>{{0, -200}, {k_advance_units, 1000}};
}

base::Result<Size<float>> TestTextSystem::advance(FontId, GlyphId) const {
  count(m_calls.advance);
  // In font units, so it scales with the size, while the widths of `layout_line` do not: at 32 px
  // this is 20 px against 10 px there. Widths set by a test do not change it.
  return Size<float>{k_advance_units, 0};
}

std::optional<GlyphId> TestTextSystem::glyph_for_char(FontId, char32_t character) const {
  count(m_calls.glyph_for_char);
  {
    std::lock_guard lock(m_mutex);
    // Only this query heeds removed glyphs; `layout_line` still emits one for such a character.
    if (m_removed_glyphs.contains(character))
      return std::nullopt;
  }
  return GlyphId{static_cast<std::uint32_t>(character)};
}

static bool is_test_emoji(std::uint32_t code_point) { return code_point >= 0x1F000; }

base::Result<Bounds<DevicePixels>> TestTextSystem::glyph_raster_bounds(const RenderGlyphParams& params) const {
  count(m_calls.glyph_raster_bounds);
  if (params.glyph_id.value == ' ')
    return Bounds<DevicePixels>{};
  auto scaled = [&](float pixels) { return DevicePixels(static_cast<std::int32_t>(std::ceil(pixels * params.scale_factor))); };
  float size = params.font_size.value();
  // At 16 px and scale 1.5 the top is −20 (19.2 rounded up, then negated), the width 15 and the
  // height 24.
  return Bounds<DevicePixels>{{DevicePixels(0), -scaled(size * 0.8f)}, {scaled(k_glyph_width), scaled(size)}};
}

base::Result<std::pair<Size<DevicePixels>, std::vector<std::uint8_t>>> TestTextSystem::rasterize_glyph(
    const RenderGlyphParams& params, Bounds<DevicePixels> raster_bounds) const {
  count(m_calls.rasterize_glyph);
  // Clamped before the cast, since a negative size would turn into a huge unsigned one.
  auto width = static_cast<std::size_t>(std::max(0, raster_bounds.size.width.value()));
  auto height = static_cast<std::size_t>(std::max(0, raster_bounds.size.height.value()));
  // A 15 × 24 glyph takes 360 bytes as a plain mask, and 1440 as an emoji or with subpixel
  // rendering.
  std::size_t bytes_per_pixel = params.is_emoji ? 4 : (params.subpixel_rendering ? 4 : 1);
  return std::pair{raster_bounds.size, std::vector<std::uint8_t>(width * height * bytes_per_pixel, 0xff)};
}

LineLayout TestTextSystem::layout_line(std::string_view text, Pixels font_size, std::span<const FontRun> runs) {
  count(m_calls.layout_line);
  LineLayout layout;
  layout.font_size = font_size;
  layout.ascent = font_size * 0.8f;
  layout.descent = font_size * 0.2f;
  layout.len = text.size();

  // Held for the whole layout, which reads the ids and widths. The mutex is not recursive, so
  // calling a method that locks it, such as `font_id`, from here would deadlock.
  std::lock_guard lock(m_mutex);
  std::size_t at = 0;
  // Exact along a line of any length, as the font back end is.
  double x = 0;
  std::size_t run_end = 0;
  for (const auto& run : runs) {
    // Run lengths are in bytes and add up, cut at the end of the text: for 5 bytes and runs of 3
    // and 4, the ends are 3 and 5.
    run_end = std::min(text.size(), run_end + run.len);
    ShapedRun shaped{run.font_id, {}};
    bool bold = false;
    // A run carries only a font id, so its weight is looked up among the fonts that `font_id` has
    // seen; an unknown id counts as regular.
    if (m_bold_glyph_width)
      for (const auto& [font, id] : m_ids)
        if (id == run.font_id && font.weight.value >= 600)
          bold = true;
    while (at < run_end) {
      // Decodes from the whole text, not just the run. A character that crosses a run's end
      // belongs to the run it starts in, and the next run goes on after it.
      auto character = base::unicode::decode(text, at);
      std::uint32_t code_point = character ? character->value : 0xFFFD;
      // A byte that does not decode becomes U+FFFD and is stepped over alone, so the loop still
      // moves on.
      std::size_t length = character ? character->length : 1;
      shaped.glyphs.push_back(ShapedGlyph{GlyphId{code_point}, {Pixels(0), Pixels(0)}, at, is_test_emoji(code_point)});
      set_exact_x(shaped.glyphs.back(), x);
      auto width = m_glyph_widths.find(static_cast<char32_t>(code_point));
      // The bold width wins over a width set for the character, and that one over the default.
      x += static_cast<double>(bold ? *m_bold_glyph_width : width != m_glyph_widths.end() ? width->second : k_glyph_width);
      at += length;
    }
    layout.runs.push_back(std::move(shaped));
  }
  layout.width = Pixels(static_cast<float>(x));
  // What rounding to float lost: 16777217 is stored as 16777216 with a rest of 1.
  layout.width_rest = static_cast<float>(x - static_cast<double>(layout.width.value()));
  return layout;
}

TextRenderingMode TestTextSystem::recommended_rendering_mode(FontId, Pixels) const {
  count(m_calls.recommended_rendering_mode);
  return TextRenderingMode::Grayscale;
}

}  // namespace fendrel::testing
