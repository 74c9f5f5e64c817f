// Theme-set documents: one JSON document naming a collection of themes, each
// with its mode, fonts, corner radii, shadow switch, 140 colour texts and
// optional syntax-highlight styles, read in one pass straight into records.
//
// Every record follows the same rules: an object (members in any order, keys
// matched whole and case-sensitively after unescaping, unknown keys skipped,
// a repeated key refused, missing keys defaulted) or an array of its field
// values in declaration order. A broken document gives one error ending in
// " at line L column C"; nothing is half read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "base/json/codec.h"
#include "base/result.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel_component/highlighter/theme.h"
#include "fendrel_component/theme/mode.h"

namespace fendrel_component::theme::schema {

inline constexpr std::size_t k_theme_color_count = 140;
// Keys from this index on (the "base." colours) keep a plain owned text.
inline constexpr std::size_t k_first_base_color = 128;

// The text type of colour field `I`.
template <std::size_t I>
using ThemeColorText = std::conditional_t<(I < k_first_base_color), fendrel::SharedString, std::string>;

// The colour texts of one theme, each absent (key not given, or given as
// null) or the string exactly as the document spells it after unescaping:
// not trimmed, not case-folded, possibly empty. Whether a text is a colour is
// judged when the theme is applied. Plain value.
struct ThemeConfigColors {
#define FENDREL_THEME_KEY(index, key, field) std::optional<ThemeColorText<index>> field;
#include "fendrel_component/theme/theme_keys.def"

  // The keys in declaration order: keys[i] is field i's key.
  static const std::array<std::string_view, k_theme_color_count> keys;

  // The field of `key` (whole, byte for byte), or nothing.
  static std::optional<std::size_t> index_of(std::string_view key);

  // Field `index` as a view of its text; nothing when it is absent or when
  // `index` is 140 or more (no such field).
  std::optional<std::string_view> text(std::size_t index) const;
  // Sets field `index` to `text`, or clears it; an index of 140 or more
  // names no field and changes nothing.
  void set(std::size_t index, std::optional<std::string_view> text);

  // An independent copy of all 140 fields (a SharedString shares its text).
  ThemeConfigColors clone() const { return *this; }

  friend bool operator==(const ThemeConfigColors&, const ThemeConfigColors&) = default;
};

// One theme of a set, filled once by reading. Plain value; the registry
// shares each as std::shared_ptr<const ThemeConfig>.
struct ThemeConfig {
  bool is_default = false;
  fendrel::SharedString name;
  ThemeMode mode = ThemeMode::Light;
  std::optional<float> font_size;
  std::optional<fendrel::SharedString> font_family;
  std::optional<fendrel::SharedString> mono_font_family;
  std::optional<float> mono_font_size;
  // Corner radii in whole pixels.
  std::optional<std::uint64_t> radius;
  std::optional<std::uint64_t> radius_lg;
  std::optional<bool> shadow;
  ThemeConfigColors colors;
  std::optional<highlighter::HighlightThemeStyle> highlight;

  friend bool operator==(const ThemeConfig&, const ThemeConfig&) = default;
};

// One theme-set document. After reading only `themes` matters; the set's own
// fields are read for their types. Plain value.
struct ThemeSet {
  fendrel::SharedString name;
  std::optional<fendrel::SharedString> author;
  std::optional<fendrel::SharedString> url;
  std::vector<ThemeConfig> themes;

  // Reads one whole document (UTF-8; any bytes are safe). The error text is
  // the first fault's message followed by " at line L column C"; there is no
  // partial set.
  static base::Result<ThemeSet> from_json(std::string_view text);

  friend bool operator==(const ThemeSet&, const ThemeSet&) = default;
};

}  // namespace fendrel_component::theme::schema

// The field tables: keys in declaration order, which is also the array form's
// order. "mono_font.family" stands before "mono_font.size", the other way
// round from the interface font.
template <>
struct base::json::Record<fendrel_component::theme::schema::ThemeConfig> {
  using T = fendrel_component::theme::schema::ThemeConfig;
  static constexpr std::string_view name = "ThemeConfig";
  static constexpr auto fields = std::make_tuple(
      json::defaulted("is_default", &T::is_default), json::defaulted("name", &T::name),
      json::defaulted("mode", &T::mode), json::field("font.size", &T::font_size),
      json::field("font.family", &T::font_family), json::field("mono_font.family", &T::mono_font_family),
      json::field("mono_font.size", &T::mono_font_size), json::field("radius", &T::radius),
      json::field("radius.lg", &T::radius_lg), json::field("shadow", &T::shadow),
      json::defaulted("colors", &T::colors), json::field("highlight", &T::highlight));
};

template <>
struct base::json::Record<fendrel_component::theme::schema::ThemeSet> {
  using T = fendrel_component::theme::schema::ThemeSet;
  static constexpr std::string_view name = "ThemeSet";
  static constexpr auto fields =
      std::make_tuple(json::defaulted("name", &T::name), json::field("author", &T::author),
                      json::field("url", &T::url), json::defaulted("themes", &T::themes));
};

// A string, copied into the shared text; anything else fails with "invalid
// type: U, expected a string".
template <>
struct base::json::Codec<fendrel::SharedString> {
  static bool read(Reader& reader, fendrel::SharedString& text);
};

// The colour texts: an object of the 140 keys, or an array of exactly 140
// values; each value a string or null.
template <>
struct base::json::Codec<fendrel_component::theme::schema::ThemeConfigColors> {
  static bool read(Reader& reader, fendrel_component::theme::schema::ThemeConfigColors& colors);
};

// The two records read by their tables (see the .cpp for the fields whose
// JSON differs from the generic codecs': the 32-bit sizes and the radii).
template <>
struct base::json::Codec<fendrel_component::theme::schema::ThemeConfig> {
  static bool read(Reader& reader, fendrel_component::theme::schema::ThemeConfig& config);
};

template <>
struct base::json::Codec<fendrel_component::theme::schema::ThemeSet> {
  static bool read(Reader& reader, fendrel_component::theme::schema::ThemeSet& set);
};
