// The font properties that text styles store and compare: weight, style,
// OpenType features and fallback families. The text system builds its font
// request from them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fendrel/shared_string/shared_string.h"
#include "fendrel/style/optional_field.h"

namespace fendrel {

// A font weight on the usual 1..1000 scale. Plain value; ordinary float
// equality (so 400 equals 400.0 and a NaN equals nothing).
struct FontWeight {
  float value = 400;

  static constexpr FontWeight normal() { return {400}; }
  static constexpr FontWeight bold() { return {700}; }

  friend constexpr bool operator==(FontWeight, FontWeight) = default;
};

// Upright, italic or oblique glyphs.
enum class FontStyle : std::uint8_t { Normal, Italic, Oblique };
template <>
struct CompactNiche<FontStyle> : ByteEnumNiche<FontStyle> {};

// One OpenType feature setting: a four-letter tag ("calt", "ss01") and its
// value (0 off, 1 on, or an alternate's number). Plain value.
struct FontFeature {
  std::string tag;
  std::uint32_t value = 0;

  friend bool operator==(const FontFeature&, const FontFeature&) = default;
};

// An immutable list of feature settings shared by reference count, so text
// styles copy it in O(1). Thread-safe to copy and destroy across threads (the
// count is atomic); the list itself never changes.
//
// Equal when both share one list, or when the lists have the same length and
// equal settings in the same order.
class FontFeatures {
 public:
  // No settings (shares no list at all).
  FontFeatures() = default;
  explicit FontFeatures(std::vector<FontFeature> features);
  FontFeatures(std::initializer_list<FontFeature> features) : FontFeatures(std::vector<FontFeature>(features)) {}

  std::span<const FontFeature> features() const;
  bool empty() const { return features().empty(); }
  // Whether both hold the very same shared list (or both none).
  bool shares_list_with(const FontFeatures& other) const { return m_list == other.m_list; }

  friend bool operator==(const FontFeatures& a, const FontFeatures& b);

 private:
  std::shared_ptr<const std::vector<FontFeature>> m_list;
};

// An immutable list of family names tried in order after a style's own
// family, shared by reference count. Thread-safe to copy and destroy across
// threads. Equal when both share one list, or when the names are equal in
// order.
class FontFallbacks {
 public:
  FontFallbacks() = default;
  explicit FontFallbacks(std::vector<SharedString> families);
  FontFallbacks(std::initializer_list<SharedString> families)
      : FontFallbacks(std::vector<SharedString>(families)) {}

  std::span<const SharedString> families() const;
  bool shares_list_with(const FontFallbacks& other) const { return m_list == other.m_list; }

  friend bool operator==(const FontFallbacks& a, const FontFallbacks& b);

 private:
  std::shared_ptr<const std::vector<SharedString>> m_list;
};

}  // namespace fendrel
