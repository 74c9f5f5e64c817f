// Font discovery through fontconfig.
#include "fendrel/fonts/font_discovery.h"

#include <memory>
#include <utility>

#include <fontconfig/fontconfig.h>

namespace fendrel::fonts {

// Turns a family name or a character into the file and index of an installed face by querying
// fontconfig. Each public query takes the mutex, loads the configuration on first use and gives an
// empty result if that fails. Family matches are computed afresh, while fallback by character
// walks a sorted font list that is cached per weight and style. The patterns built or matched here
// are owned by a smart pointer, whereas the cached lists and the configuration are freed in the
// destructor.
struct PatternDeleter {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

static int slant_of(FontStyle style) {
  switch (style) {
    case FontStyle::Normal:
      return FC_SLANT_ROMAN;
    case FontStyle::Italic:
      return FC_SLANT_ITALIC;
    case FontStyle::Oblique:
      return FC_SLANT_OBLIQUE;
  }
  std::unreachable();
}

static Pattern request(float weight, FontStyle style) {
  Pattern pattern(FcPatternCreate());
  // Fontconfig has its own weight scale, on which OpenType 400 is 80 and 700 is 200, so the weight
  // must be converted.
  FcPatternAddDouble(pattern.get(), FC_WEIGHT, FcWeightFromOpenTypeDouble(weight));
  FcPatternAddInteger(pattern.get(), FC_SLANT, slant_of(style));
  return pattern;
}

// A pattern without a file yields nothing. One without an index keeps 0, the first face of the
// file.
static std::optional<FaceLocation> location_of(FcPattern* pattern) {
  FcChar8* file = nullptr;
  if (FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch || !file)
    return std::nullopt;
  int index = 0;
  FcPatternGetInteger(pattern, FC_INDEX, 0, &index);
  return FaceLocation{reinterpret_cast<const char*>(file), static_cast<unsigned>(index)};
}

FontDiscovery::FontDiscovery() = default;

bool FontDiscovery::load_config() {
  if (!m_config_loaded) {
    // Set before the attempt, so a failed load is remembered and not retried. The callers hold
    // m_mutex, which guards both members.
    m_config_loaded = true;
    m_config = FcInitLoadConfigAndFonts();
  }
  return m_config != nullptr;
}

FontDiscovery::~FontDiscovery() {
  // The cached lists were sorted from the configuration, so they are released before it.
  for (auto& [key, set] : m_sorted)
    FcFontSetDestroy(set);
  if (m_config)
    FcConfigDestroy(m_config);
}

std::optional<FaceLocation> FontDiscovery::match_family(std::string_view family, float weight, FontStyle style,
                                                        bool accept_substitute) {
  std::lock_guard lock(m_mutex);
  if (!load_config())
    return std::nullopt;
  // A string_view need not end in a null, which fontconfig's C strings require.
  std::string name(family);
  Pattern pattern = request(weight, style);
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  // The user's substitution rules and then the defaults must be applied before matching, as
  // fontconfig's matching expects a completed pattern.
  FcConfigSubstitute(m_config, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  Pattern match(FcFontMatch(m_config, pattern.get(), &result));
  if (!match)
    return std::nullopt;
  // Fontconfig returns the nearest font even when the family is not installed, so an exact request
  // has to check the name. A font can list several family names, for example in different
  // languages, and one match is enough.
  if (!accept_substitute) {
    bool same_family = false;
    FcChar8* found = nullptr;
    for (int i = 0; FcPatternGetString(match.get(), FC_FAMILY, i, &found) == FcResultMatch; ++i)
      same_family = same_family || FcStrCmpIgnoreCase(found, reinterpret_cast<const FcChar8*>(name.c_str())) == 0;
    if (!same_family)
      return std::nullopt;
  }
  return location_of(match.get());
}

// Must be called with m_mutex held and the configuration loaded. The returned list stays owned by
// m_sorted, so callers must not destroy it.
FcFontSet* FontDiscovery::sorted_fonts(float weight, FontStyle style) {
  auto key = std::tuple{weight, style};
  if (auto found = m_sorted.find(key); found != m_sorted.end())
    return found->second;
  Pattern pattern = request(weight, style);
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
  FcConfigSubstitute(m_config, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  // FcFalse keeps fonts that add no new characters to the list. Trimming could drop a colour font
  // whose characters an earlier plain font already covers.
  FcFontSet* set = FcFontSort(m_config, pattern.get(), FcFalse, nullptr, &result);
  m_sorted.emplace(key, set);
  return set;
}

std::optional<FaceLocation> FontDiscovery::face_covering(char32_t character, float weight, FontStyle style,
                                                         bool prefer_color) {
  std::lock_guard lock(m_mutex);
  if (!load_config())
    return std::nullopt;
  FcFontSet* set = sorted_fonts(weight, style);
  if (!set)
    return std::nullopt;
  std::optional<FaceLocation> first;
  for (int i = 0; i < set->nfont; ++i) {
    FcPattern* font = set->fonts[i];
    FcCharSet* charset = nullptr;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch || !FcCharSetHasChar(charset, character))
      continue;
    FcBool color = FcFalse;
    FcPatternGetBool(font, FC_COLOR, 0, &color);
    // Without a colour preference the first font that has the character wins. With one, the search
    // goes on for a colour font and the first covering font is kept as the fallback.
    if (!prefer_color || color)
      return location_of(font);
    if (!first)
      first = location_of(font);
  }
  return first;
}

std::vector<std::string> FontDiscovery::family_names() {
  std::lock_guard lock(m_mutex);
  std::vector<std::string> names;
  if (!load_config())
    return names;
  Pattern pattern(FcPatternCreate());
  // Only the family property is requested, and the empty pattern matches every font.
  std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(FcObjectSetBuild(FC_FAMILY, nullptr),
                                                                       &FcObjectSetDestroy);
  std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> fonts(FcFontList(m_config, pattern.get(), objects.get()),
                                                                 &FcFontSetDestroy);
  if (!fonts)
    return names;
  for (int i = 0; i < fonts->nfont; ++i) {
    FcChar8* family = nullptr;
    // A font may carry several family names, and each is added. The list is neither sorted nor
    // stripped of repeats here.
    for (int k = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, k, &family) == FcResultMatch; ++k)
      names.emplace_back(reinterpret_cast<const char*>(family));
  }
  return names;
}

}  // namespace fendrel::fonts
