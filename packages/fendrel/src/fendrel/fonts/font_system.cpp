// The fontconfig, FreeType and HarfBuzz font back end.
//
// Index:
//   Face records: ids, memory fonts, loading
//   Fonts: font_id, add_fonts, names
//   Shaping: clusters, fallback per cluster, script runs, HarfBuzz
//   Metrics and rasterising
#include "fendrel/fonts/font_system.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <shared_mutex>
#include <unordered_map>

#include <fmt/format.h>

#include "base/bounded_file.h"
#include "fendrel/fonts/face.h"
#include "fendrel/fonts/font_discovery.h"
#include "fendrel/fonts/svg_fonts.h"
#include "fendrel/text_system/utf8_walk.h"
#include "fendrel/util/fatal.h"

#include FT_TRUETYPE_TABLES_H

namespace fendrel::fonts {

namespace {

struct FtLibraryDeleter {
  void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
using FtLibrary = std::unique_ptr<std::remove_pointer_t<FT_Library>, FtLibraryDeleter>;

// A face with the settings of the requests that resolved to it.
struct FontEntry {
  const Face* face = nullptr;
  std::vector<hb_feature_t> features;
  std::vector<std::string> fallbacks;
  float weight = 400;
  FontStyle style = FontStyle::Normal;
  // Filled in when the entry is interned: what the face lacks for the
  // weight and style asked for.
  Synthesis synthesis;
};

struct EntryKey {
  const Face* face;
  std::vector<std::pair<std::string, std::uint32_t>> features;
  std::vector<std::string> fallbacks;
  float weight;
  FontStyle style;

  friend auto operator<=>(const EntryKey&, const EntryKey&) = default;
};

// A face of a font file added at run time.
struct MemoryFont {
  std::string family;
  float weight = 400;
  bool italic = false;
  std::shared_ptr<const std::vector<std::uint8_t>> owned;
  std::span<const std::uint8_t> bytes;
  unsigned index = 0;
};

struct CoverageKey {
  char32_t character;
  float weight;
  FontStyle style;
  bool color;

  friend bool operator==(const CoverageKey&, const CoverageKey&) = default;
};

struct CoverageKeyHash {
  std::size_t operator()(const CoverageKey& key) const {
    std::size_t hash = std::hash<char32_t>{}(key.character);
    hash ^= std::hash<float>{}(key.weight) + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
    return hash ^ (static_cast<std::size_t>(key.style) << 1) ^ static_cast<std::size_t>(key.color);
  }
};

// The framework's own family names, which name no installed font.
const char* alias_of(std::string_view family) {
  if (family == ".VelmarMono")
    return "monospace";
  if (family == ".VelmarSans")
    return "sans-serif";
  if (family == ".SystemUIFont")
    return "system-ui";
  return nullptr;
}

float sane_weight(float weight) { return std::isfinite(weight) ? std::clamp(weight, 1.0f, 1000.0f) : 400.0f; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// HarfBuzz measures a blob in 32 bits, and no real font comes near this.
constexpr std::uint64_t k_max_font_file_bytes = 256 * 1024 * 1024;

HbBlob blob_of(std::shared_ptr<const std::vector<std::uint8_t>> owned, std::span<const std::uint8_t> bytes) {
  if (!owned)
    return HbBlob(hb_blob_create(reinterpret_cast<const char*>(bytes.data()), static_cast<unsigned>(bytes.size()),
                                 HB_MEMORY_MODE_READONLY, nullptr, nullptr));
  auto* holder = new std::shared_ptr<const std::vector<std::uint8_t>>(std::move(owned));
  return HbBlob(hb_blob_create(reinterpret_cast<const char*>(bytes.data()), static_cast<unsigned>(bytes.size()),
                               HB_MEMORY_MODE_READONLY, holder,
                               [](void* data) { delete static_cast<std::shared_ptr<const std::vector<std::uint8_t>>*>(data); }));
}

}  // namespace

// ---------------------------------------------------------------------------
// Face records

struct FontSystem::Impl {
  FtLibrary library;
  std::mutex library_mutex;
  FontDiscovery discovery;

  mutable std::shared_mutex mutex;
  std::map<std::string, std::unique_ptr<Face>> faces;
  std::deque<FontEntry> entries;
  std::map<EntryKey, FontId> entry_ids;
  std::unordered_map<Font, base::Result<FontId>, FontHash> ids;
  std::vector<MemoryFont> memory_fonts;
  std::shared_ptr<MissingGlyphSink> missing_glyph_sink;

  std::mutex coverage_mutex;
  std::unordered_map<CoverageKey, std::optional<FontId>, CoverageKeyHash> coverage;

  Impl() {
    FT_Library raw = nullptr;
    if (FT_Error error = FT_Init_FreeType(&raw))
      fatal(fmt::format("failed to start FreeType: {}", freetype_error(error)));
    library.reset(raw);
  }

  const FontEntry& entry(FontId id) const {
    std::shared_lock lock(mutex);
    if (id.value >= entries.size())
      fatal(fmt::format("unknown font id {}", id.value));
    return entries[id.value];
  }

  // Under the exclusive lock.
  base::Result<const Face*> face(const std::string& key, unsigned index,
                                 const std::function<base::Result<HbBlob>()>& blob) {
    if (auto found = faces.find(key); found != faces.end())
      return found->second.get();
    base::Result<HbBlob> read = blob();
    if (!read || !*read)
      return base::failure(fmt::format("failed to read font file {}{}", key, read ? "" : ": " + read.error().message));
    HbBlob bytes = std::move(*read);
    std::lock_guard library_lock(library_mutex);
    std::unique_ptr<Face> loaded = TRY(Face::load(library.get(), std::move(bytes), index));
    return faces.emplace(key, std::move(loaded)).first->second.get();
  }

  base::Result<const Face*> file_face(const FaceLocation& location) {
    // Read through the bounded reader rather than by HarfBuzz: the file that
    // the configuration names may have become a FIFO, which would block, or a
    // link to a device, which HarfBuzz would read until memory ran out.
    return face(fmt::format("{}#{}", location.path, location.index), location.index,
                [&]() -> base::Result<HbBlob> {
                  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(
                      TRY(base::read_whole_file_bytes(location.path, k_max_font_file_bytes)));
                  const std::span<const std::uint8_t> view(*bytes);
                  return blob_of(std::move(bytes), view);
                });
  }

  // The memory font of the family nearest to the weight and style.
  base::Result<const Face*> memory_face(std::string_view family, float weight, FontStyle style) {
    const MemoryFont* best = nullptr;
    float best_distance = 0;
    std::size_t best_index = 0;
    for (std::size_t i = 0; i < memory_fonts.size(); ++i) {
      const MemoryFont& font = memory_fonts[i];
      if (!equal_ignoring_ascii_case(font.family, family))
        continue;
      float distance = std::abs(font.weight - weight) + (font.italic != (style != FontStyle::Normal) ? 1000.0f : 0.0f);
      if (!best || distance < best_distance) {
        best = &font;
        best_distance = distance;
        best_index = i;
      }
    }
    if (!best)
      return nullptr;
    return face(fmt::format("memory:{}", best_index), best->index, [&] { return blob_of(best->owned, best->bytes); });
  }

  // Under the exclusive lock.
  FontId intern(FontEntry entry) {
    EntryKey key{entry.face, {}, entry.fallbacks, entry.weight, entry.style};
    for (const hb_feature_t& feature : entry.features)
      key.features.emplace_back(fmt::format("{:08x}", feature.tag), feature.value);
    if (auto found = entry_ids.find(key); found != entry_ids.end())
      return found->second;
    FontId id{entries.size()};
    entry.synthesis =
        Synthesis::for_request(entry.weight, entry.style, entry.face->weight(), entry.face->is_italic(), entry.face->is_color());
    entries.push_back(std::move(entry));
    entry_ids.emplace(std::move(key), id);
    return id;
  }

  // fontconfig's choice of a face that has the character.
  std::optional<FontId> covering_font(char32_t character, const FontEntry& primary, bool prefer_color) {
    CoverageKey key{character, primary.weight, primary.style, prefer_color};
    {
      std::lock_guard lock(coverage_mutex);
      if (auto found = coverage.find(key); found != coverage.end())
        return found->second;
    }
    std::optional<FontId> id;
    if (auto location = discovery.face_covering(character, primary.weight, primary.style, prefer_color)) {
      std::unique_lock lock(mutex);
      if (auto loaded = file_face(*location))
        id = intern(FontEntry{*loaded, {}, {}, primary.weight, primary.style, {}});
    }
    std::lock_guard lock(coverage_mutex);
    coverage.emplace(key, id);
    return id;
  }
};

// SVG text takes the fonts back end's fonts from here on.
FontSystem::FontSystem() : m_impl(std::make_unique<Impl>()) { set_svg_text_fonts_maker(&make_svg_text_fonts); }
FontSystem::~FontSystem() = default;

// ---------------------------------------------------------------------------
// Fonts

base::Result<FontId> FontSystem::font_id(const Font& font) {
  Impl& impl = *m_impl;
  {
    std::shared_lock lock(impl.mutex);
    if (auto found = impl.ids.find(font); found != impl.ids.end()) {
      if (found->second)
        return *found->second;
      return base::failure(found->second.error().message);
    }
  }
  const float weight = sane_weight(font.weight.value);
  const std::string family(font.family.view());
  const char* alias = alias_of(family);

  std::unique_lock lock(impl.mutex);
  if (auto found = impl.ids.find(font); found != impl.ids.end()) {
    if (found->second)
      return *found->second;
    return base::failure(found->second.error().message);
  }
  auto resolve = [&]() -> base::Result<FontId> {
    const Face* face = nullptr;
    if (!alias)
      face = TRY(impl.memory_face(family, weight, font.style));
    if (!face) {
      auto location = impl.discovery.match_family(alias ? alias : family, weight, font.style, alias != nullptr);
      if (!location)
        return base::failure(fmt::format("no font family named \"{}\"", family));
      face = TRY(impl.file_face(*location));
    }
    FontEntry entry{face, {}, {}, weight, font.style, {}};
    for (const FontFeature& feature : font.features.features()) {
      hb_feature_t setting{};
      setting.tag = hb_tag_from_string(feature.tag.data(), static_cast<int>(feature.tag.size()));
      setting.value = feature.value;
      setting.start = HB_FEATURE_GLOBAL_START;
      setting.end = HB_FEATURE_GLOBAL_END;
      entry.features.push_back(setting);
    }
    for (const SharedString& fallback : font.fallbacks.families())
      entry.fallbacks.push_back(fallback.str());
    return impl.intern(std::move(entry));
  };
  base::Result<FontId> outcome = resolve();
  impl.ids.insert_or_assign(font, outcome ? base::Result<FontId>(*outcome) : base::failure(outcome.error().message));
  return outcome;
}

void FontSystem::prewarm_fonts(std::span<const Font> fonts) {
  for (const Font& font : fonts)
    (void)font_id(font);
}

base::Result<void> FontSystem::add_fonts(std::vector<FontData> fonts) {
  Impl& impl = *m_impl;
  std::vector<MemoryFont> added;
  std::unique_lock library_lock(impl.library_mutex);
  for (FontData& data : fonts) {
    std::shared_ptr<const std::vector<std::uint8_t>> owned;
    std::span<const std::uint8_t> bytes;
    if (auto* buffer = std::get_if<std::vector<std::uint8_t>>(&data)) {
      owned = std::make_shared<const std::vector<std::uint8_t>>(std::move(*buffer));
      bytes = *owned;
    } else {
      bytes = std::get<std::span<const std::uint8_t>>(data);
    }
    FT_Long count = 1;
    for (FT_Long index = 0; index < count; ++index) {
      FT_Face raw = nullptr;
      FT_Error error = FT_New_Memory_Face(impl.library.get(), bytes.data(), static_cast<FT_Long>(bytes.size()), index, &raw);
      if (error)
        return base::failure(fmt::format("failed to read a font file: {}", freetype_error(error)));
      FtFace face(raw);
      count = face->num_faces;
      MemoryFont font;
      font.family = face->family_name ? face->family_name : "";
      font.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
      font.weight = (face->style_flags & FT_STYLE_FLAG_BOLD) ? 700.0f : 400.0f;
      if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face.get(), FT_SFNT_OS2)); os2 && os2->version != 0xFFFF)
        font.weight = sane_weight(static_cast<float>(os2->usWeightClass));
      font.owned = owned;
      font.bytes = bytes;
      font.index = static_cast<unsigned>(index);
      added.push_back(std::move(font));
    }
  }
  // The face records' lock is always taken before FreeType's.
  library_lock.unlock();
  std::unique_lock lock(impl.mutex);
  for (MemoryFont& font : added)
    impl.memory_fonts.push_back(std::move(font));
  // Requests resolve again, so that the new families are found first.
  impl.ids.clear();
  return {};
}

void FontSystem::set_missing_glyph_sink(std::shared_ptr<MissingGlyphSink> sink) {
  std::unique_lock lock(m_impl->mutex);
  m_impl->missing_glyph_sink = std::move(sink);
}

std::vector<std::string> FontSystem::all_font_names() const {
  std::vector<std::string> names = m_impl->discovery.family_names();
  std::shared_lock lock(m_impl->mutex);
  for (const MemoryFont& font : m_impl->memory_fonts)
    names.push_back(font.family);
  return names;
}

std::string FontSystem::family_name(FontId font_id) const { return m_impl->entry(font_id).face->family_name(); }
bool FontSystem::is_color(FontId font_id) const { return m_impl->entry(font_id).face->is_color(); }
hb_font_t* FontSystem::hb_font(FontId font_id) const { return m_impl->entry(font_id).face->hb_font(); }

// ---------------------------------------------------------------------------
// Shaping

namespace {

constexpr char32_t k_zero_width_joiner = 0x200D;
constexpr char32_t k_emoji_presentation = 0xFE0F;
constexpr char32_t k_text_presentation = 0xFE0E;

// Drawn as a colour emoji unless a text selector follows.
bool has_emoji_presentation(char32_t c) { return is_emoji_presentation(c); }

bool is_regional_indicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

hb_script_t script_of(char32_t c, hb_unicode_funcs_t* unicode) {
  if (c < 0x80) {
    bool letter = (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z');
    return letter ? HB_SCRIPT_LATIN : HB_SCRIPT_COMMON;
  }
  return hb_unicode_script(unicode, c);
}

bool is_ideographic(hb_script_t script) {
  return script == HB_SCRIPT_HAN || script == HB_SCRIPT_HIRAGANA || script == HB_SCRIPT_KATAKANA ||
         script == HB_SCRIPT_HANGUL || script == HB_SCRIPT_BOPOMOFO;
}

// Characters that join the cluster before them: marks, joiners, variation
// selectors, skin tones, tags and the keycap.
bool extends_cluster(char32_t c, hb_unicode_funcs_t* unicode) {
  if (c == k_zero_width_joiner || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) ||
      (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F) || c == 0x20E3)
    return true;
  switch (hb_unicode_general_category(unicode, c)) {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
      return true;
    default:
      return false;
  }
}

// Characters that no face needs a glyph for: controls, joiners, selectors.
bool needs_no_glyph(char32_t c) {
  return c < 0x20 || c == 0x7F || c == 0x200C || c == k_zero_width_joiner || (c >= 0xFE00 && c <= 0xFE0F) ||
         (c >= 0xE0000 && c <= 0xE0FFF);
}

bool covers(const Face& face, std::string_view cluster) {
  for (std::size_t at = 0; at < cluster.size();) {
    utf8::Char c = utf8::char_at(cluster, at);
    if (!needs_no_glyph(c.value) && !face.has_glyph(c.value))
      return false;
    at += c.length;
  }
  return true;
}

// How many characters of the cluster the face has glyphs for.
std::size_t drawn_in(const Face& face, std::string_view cluster) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < cluster.size();) {
    utf8::Char c = utf8::char_at(cluster, at);
    if (!needs_no_glyph(c.value) && face.has_glyph(c.value))
      ++count;
    at += c.length;
  }
  return count;
}

// A stretch of the line drawn with one font.
struct Stretch {
  std::size_t start;
  std::size_t end;
  FontId font_id;
};

HbBuffer& shaping_buffer() {
  thread_local HbBuffer buffer(hb_buffer_create());
  return buffer;
}

}  // namespace

LineLayout FontSystem::layout_line(std::string_view text, Pixels font_size, std::span<const FontRun> runs) {
  Impl& impl = *m_impl;
  hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
  LineLayout layout;
  layout.font_size = font_size;
  layout.len = text.size();
  // In double: a float pen loses the advances far along a very long line.
  double pen = 0;
  double last_x = 0;

  auto note_metrics = [&](const Face& face) {
    const FontMetrics& metrics = face.metrics();
    float scale = font_size.value() / static_cast<float>(metrics.units_per_em);
    layout.ascent = std::max(layout.ascent, Pixels(metrics.ascent * scale));
    layout.descent = std::max(layout.descent, Pixels(-metrics.descent * scale));
  };

  auto choose_font = [&](FontId primary_id, const FontEntry& primary, std::string_view cluster, char32_t base,
                         bool wants_color) -> FontId {
    if (wants_color) {
      if (auto id = impl.covering_font(base, primary, true)) {
        const Face& face = *impl.entry(*id).face;
        if (face.is_color() && covers(face, cluster))
          return *id;
      }
    }
    if (covers(*primary.face, cluster))
      return primary_id;
    for (const std::string& family : primary.fallbacks) {
      auto id = font_id(Font{SharedString(family), FontFeatures{}, FontFallbacks{}, FontWeight{primary.weight}, primary.style});
      if (id && covers(*impl.entry(*id).face, cluster))
        return *id;
    }
    const std::optional<FontId> base_font = impl.covering_font(base, primary, false);
    if (base_font && covers(*impl.entry(*base_font).face, cluster))
      return *base_font;
    // A character whose marks no font covering it has: the system's fonts
    // for the marks, one of which may hold the character and its marks, or
    // else whichever holds the character and the most of them (a font that
    // holds the character comes first: a mark it lacks is drawn from
    // another font, the character could not be). A mark that no font holds
    // is shaped as that font's missing glyph, as any other character no
    // font holds.
    FontId best = primary_id;
    std::size_t best_count = drawn_in(*primary.face, cluster);
    if (!needs_no_glyph(base) && !primary.face->has_glyph(base) && base_font) {
      best = *base_font;
      best_count = drawn_in(*impl.entry(*base_font).face, cluster);
    }
    for (std::size_t at = utf8::char_at(cluster, 0).length; at < cluster.size();) {
      const utf8::Char c = utf8::char_at(cluster, at);
      at += c.length;
      if (needs_no_glyph(c.value) || primary.face->has_glyph(c.value))
        continue;
      const std::optional<FontId> id = impl.covering_font(c.value, primary, false);
      if (!id)
        continue;
      const Face& face = *impl.entry(*id).face;
      if (!face.has_glyph(base))
        continue;
      if (covers(face, cluster))
        return *id;
      if (const std::size_t count = drawn_in(face, cluster); count > best_count) {
        best = *id;
        best_count = count;
      }
    }
    return best;
  };

  auto shape = [&](std::size_t start, std::size_t end, FontId id) {
    const FontEntry& entry = impl.entry(id);
    note_metrics(*entry.face);
    hb_buffer_t* buffer = shaping_buffer().get();
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), static_cast<unsigned>(start),
                       static_cast<int>(end - start));
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(entry.face->hb_font(), buffer, entry.features.data(), static_cast<unsigned>(entry.features.size()));
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    if (layout.runs.empty() || layout.runs.back().font_id != id)
      layout.runs.push_back(ShapedRun{id, {}});
    std::vector<ShapedGlyph>& glyphs = layout.runs.back().glyphs;
    glyphs.reserve(glyphs.size() + count);
    const float scale = font_size.value() / static_cast<float>(entry.face->metrics().units_per_em);
    const bool emoji = entry.face->is_color();
    // An emboldened glyph is drawn wider; its advance grows with it.
    const float bold_extra = entry.synthesis.bold ? Synthesis::bold_strength(font_size.value()) : 0;
    // Fonts have no glyph for control characters, so shaping gives the
    // missing-glyph box: a tab is drawn as blank space one space wide, and
    // the others (a carriage return left at a line's end) as nothing.
    hb_codepoint_t space = 0;
    const bool has_space = hb_font_get_nominal_glyph(entry.face->hb_font(), ' ', &space);
    for (unsigned i = 0; i < count; ++i) {
      hb_codepoint_t glyph = infos[i].codepoint;
      float advance = static_cast<float>(positions[i].x_advance) * scale;
      if (advance > 0)
        advance += bold_extra;
      const auto byte = infos[i].cluster < text.size() ? static_cast<unsigned char>(text[infos[i].cluster]) : 0x20u;
      if ((byte < 0x20 || byte == 0x7F) && has_space) {
        glyph = space;
        advance = byte == '\t' ? static_cast<float>(hb_font_get_glyph_h_advance(entry.face->hb_font(), space)) * scale
                               : 0;
      }
      // Marks may sit left of their base; x never goes back, so that hit
      // testing and wrapping can rely on glyph order.
      const double x = std::max(last_x, pen + static_cast<double>(static_cast<float>(positions[i].x_offset) * scale));
      last_x = x;
      glyphs.push_back(ShapedGlyph{GlyphId{glyph},
                                   {Pixels(0), Pixels(-static_cast<float>(positions[i].y_offset) * scale)},
                                   infos[i].cluster, emoji});
      set_exact_x(glyphs.back(), x);
      pen += static_cast<double>(advance);
    }
  };

  // Shapes a stretch in runs of one script each, so that right-to-left words
  // inside left-to-right text take their own direction. Spaces and other
  // neutral characters between two runs stay with a left-to-right run, so
  // that they keep their place between the words.
  auto shape_by_script = [&](const Stretch& stretch) {
    auto right_to_left = [](hb_script_t script) {
      return hb_script_get_horizontal_direction(script) == HB_DIRECTION_RTL;
    };
    std::size_t start = stretch.start;
    // Where the neutral characters since the last strong one begin
    // (`stretch.end` when none are pending).
    std::size_t neutral_start = stretch.end;
    hb_script_t current = HB_SCRIPT_INVALID;
    for (std::size_t at = stretch.start; at < stretch.end;) {
      utf8::Char c = utf8::char_at(text, at);
      hb_script_t script = script_of(c.value, unicode);
      if (script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED || script == HB_SCRIPT_UNKNOWN) {
        if (neutral_start == stretch.end)
          neutral_start = at;
        at += c.length;
        continue;
      }
      // Ideographs and kana need no shaping of their own, so they stay in a
      // left-to-right run of another script: one HarfBuzz call, not three.
      if (current != HB_SCRIPT_INVALID && script != current && is_ideographic(script) && !right_to_left(current)) {
        neutral_start = stretch.end;
        at += c.length;
        continue;
      }
      std::size_t split = start;
      if (current == HB_SCRIPT_INVALID)
        split = right_to_left(script) ? at : start;
      else if (script != current)
        split = right_to_left(current) && neutral_start != stretch.end ? neutral_start : at;
      if (split > start) {
        shape(start, split, stretch.font_id);
        start = split;
      }
      current = script;
      neutral_start = stretch.end;
      at += c.length;
    }
    shape(start, stretch.end, stretch.font_id);
  };

  // Reused from line to line, like the shaping buffer.
  thread_local std::vector<Stretch> stretches;
  stretches.clear();
  std::size_t start = 0;
  for (const FontRun& run : runs) {
    std::size_t end = start + std::min(run.len, text.size() - start);
    const FontEntry& primary = impl.entry(run.font_id);
    note_metrics(*primary.face);
    for (std::size_t at = start; at < end;) {
      const std::size_t cluster_start = at;
      utf8::Char base = utf8::char_at(text, at);
      at += base.length;
      bool wants_color = has_emoji_presentation(base.value);
      bool after_joiner = false;
      bool pair_open = is_regional_indicator(base.value);
      while (at < end) {
        utf8::Char next = utf8::char_at(text, at);
        bool joins = after_joiner || (next.value >= 0x80 && extends_cluster(next.value, unicode)) ||
                     (pair_open && is_regional_indicator(next.value));
        if (!joins)
          break;
        pair_open = false;
        after_joiner = next.value == k_zero_width_joiner;
        wants_color = (wants_color || next.value == k_emoji_presentation) && next.value != k_text_presentation;
        at += next.length;
      }
      std::string_view cluster = text.substr(cluster_start, at - cluster_start);
      FontId chosen = run.font_id;
      bool plain_ascii = base.value < 0x80 && at - cluster_start == 1;
      if (!(plain_ascii && (needs_no_glyph(base.value) || primary.face->has_glyph(base.value)))) {
        chosen = choose_font(run.font_id, primary, cluster, base.value, wants_color);
        // A mark that the chosen font lacks and another font holds ends the
        // cluster here: it is shaped from the next round in a font of its
        // own rather than as a missing glyph.
        const Face& face = *impl.entry(chosen).face;
        for (std::size_t mark = cluster_start + base.length; mark < at;) {
          const utf8::Char c = utf8::char_at(text, mark);
          if (!needs_no_glyph(c.value) && !face.has_glyph(c.value) && impl.covering_font(c.value, primary, false)) {
            at = mark;
            cluster = text.substr(cluster_start, at - cluster_start);
            break;
          }
          mark += c.length;
        }
      }
      if (!stretches.empty() && stretches.back().font_id == chosen && stretches.back().end == cluster_start)
        stretches.back().end = at;
      else
        stretches.push_back({cluster_start, at, chosen});
    }
    start = end;
  }
  for (const Stretch& stretch : stretches)
    shape_by_script(stretch);
  layout.width = Pixels(static_cast<float>(pen));
  layout.width_rest = static_cast<float>(pen - static_cast<double>(layout.width.value()));
  return layout;
}

// ---------------------------------------------------------------------------
// Metrics and rasterising

FontMetrics FontSystem::font_metrics(FontId font_id) const { return m_impl->entry(font_id).face->metrics(); }

base::Result<Bounds<float>> FontSystem::typographic_bounds(FontId font_id, GlyphId glyph_id) const {
  return m_impl->entry(font_id).face->typographic_bounds(glyph_id);
}

base::Result<Size<float>> FontSystem::advance(FontId font_id, GlyphId glyph_id) const {
  const FontEntry& entry = m_impl->entry(font_id);
  Size<float> advance = TRY(entry.face->advance(glyph_id));
  // As far as shaping moves on after an emboldened glyph.
  if (entry.synthesis.bold && advance.width > 0)
    advance.width += Synthesis::bold_strength(static_cast<float>(entry.face->metrics().units_per_em));
  return advance;
}

std::optional<GlyphId> FontSystem::glyph_for_char(FontId font_id, char32_t character) const {
  return m_impl->entry(font_id).face->glyph_for_char(character);
}

base::Result<Bounds<DevicePixels>> FontSystem::glyph_raster_bounds(const RenderGlyphParams& params) const {
  const FontEntry& entry = m_impl->entry(params.font_id);
  RenderedGlyph glyph = TRY(entry.face->render(params, entry.synthesis));
  return glyph.bounds;
}

base::Result<std::pair<Size<DevicePixels>, std::vector<std::uint8_t>>> FontSystem::rasterize_glyph(
    const RenderGlyphParams& params, Bounds<DevicePixels> raster_bounds) const {
  const FontEntry& entry = m_impl->entry(params.font_id);
  RenderedGlyph glyph = TRY(entry.face->render(params, entry.synthesis));
  const std::size_t bytes_per_pixel = params.is_emoji ? 4 : 1;
  const auto area = static_cast<std::size_t>(glyph.bounds.size.width.value()) *
                    static_cast<std::size_t>(glyph.bounds.size.height.value());
  if (area > 0 && glyph.bytes.size() != area * bytes_per_pixel)
    return base::failure(params.is_emoji ? "the glyph is not a colour glyph" : "the glyph is a colour glyph");
  // Copied into the bounds asked for, where the two overlap.
  const std::int32_t width = std::max(0, raster_bounds.size.width.value());
  const std::int32_t height = std::max(0, raster_bounds.size.height.value());
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * bytes_per_pixel, 0);
  const std::int32_t dx = glyph.bounds.origin.x.value() - raster_bounds.origin.x.value();
  const std::int32_t dy = glyph.bounds.origin.y.value() - raster_bounds.origin.y.value();
  const std::int32_t glyph_width = glyph.bounds.size.width.value();
  for (std::int32_t y = 0; y < glyph.bounds.size.height.value(); ++y) {
    std::int32_t target_y = y + dy;
    if (target_y < 0 || target_y >= height)
      continue;
    for (std::int32_t x = 0; x < glyph_width; ++x) {
      std::int32_t target_x = x + dx;
      if (target_x < 0 || target_x >= width)
        continue;
      std::copy_n(&glyph.bytes[(static_cast<std::size_t>(y) * static_cast<std::size_t>(glyph_width) + static_cast<std::size_t>(x)) * bytes_per_pixel],
                  bytes_per_pixel,
                  &bytes[(static_cast<std::size_t>(target_y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(target_x)) * bytes_per_pixel]);
    }
  }
  return std::pair{Size<DevicePixels>{DevicePixels(width), DevicePixels(height)}, std::move(bytes)};
}

TextRenderingMode FontSystem::recommended_rendering_mode(FontId, Pixels) const {
  // The GPU renderer draws no subpixel masks.
  return TextRenderingMode::Grayscale;
}

}  // namespace fendrel::fonts
