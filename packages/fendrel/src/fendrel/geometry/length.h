// The length types of styles: absolute lengths (pixels or rems), definite
// lengths (absolute or a fraction of a reference length) and lengths (definite
// or auto), with their resolution to pixels.
//
// All three share one compact form, a one-byte unit and a float, so each is
// eight bytes and widening one into another copies both words unchanged.
// Every style holds dozens of them and the layout conversion reads them all
// each frame, so their accessors and resolution are inline.
#pragma once

#include <cstdint>
#include <optional>

#include "fendrel/geometry/compact_optional.h"
#include "fendrel/geometry/pixels.h"

namespace fendrel {

namespace length_detail {

// The unit of a stored length. An absolute length only ever holds Pixels or
// Rems, a definite length also Fraction; Auto belongs to `Length` alone.
// Unset is no length at all: the niche that makes an absent optional length
// (CompactOptional) as small as a present one.
enum class Unit : std::uint8_t { Pixels, Rems, Fraction, Auto, Unset };

// The niche of the three length types, shared through their private
// (unit, amount) constructors.
template <class L>
struct LengthNiche {
  static constexpr L empty() { return L(Unit::Unset, 0); }
  static constexpr bool is_empty(const L& length) { return length.m_unit == Unit::Unset; }
};

// Stops the program for an accessor asked for the variant a length does not
// hold; out of line so the accessors stay small.
[[noreturn]] void wrong_variant(const char* message);

}  // namespace length_detail

// Pixels, or a count of rem units resolved with the rem size in force.
// Plain value. Equal when the unit is the same and the numbers are equal by
// ordinary float equality (0 px equals −0 px; 14 px differs from 14 rem).
class AbsoluteLength {
 public:
  enum class Kind : std::uint8_t { Pixels, Rems };

  // 0 px.
  constexpr AbsoluteLength() = default;
  constexpr AbsoluteLength(Pixels pixels) : m_amount(pixels.value()) {}  // NOLINT(google-explicit-constructor)
  static constexpr AbsoluteLength from_rems(float rems) { return AbsoluteLength(Unit::Rems, rems); }

  constexpr Kind kind() const { return m_unit == Unit::Rems ? Kind::Rems : Kind::Pixels; }
  constexpr bool is_pixels() const { return m_unit == Unit::Pixels; }
  constexpr bool is_rems() const { return m_unit == Unit::Rems; }
  // The number of pixels or of rems.
  constexpr float amount() const { return m_amount; }

  // Pixels unchanged; rems times `rem_size`.
  constexpr Pixels to_pixels(Pixels rem_size) const {
    return m_unit == Unit::Rems ? rem_size * m_amount : Pixels(m_amount);
  }

  friend constexpr bool operator==(AbsoluteLength a, AbsoluteLength b) {
    return a.m_unit == b.m_unit && a.m_amount == b.m_amount;
  }

 private:
  friend class DefiniteLength;
  friend class Length;
  friend struct length_detail::LengthNiche<AbsoluteLength>;
  using Unit = length_detail::Unit;

  constexpr AbsoluteLength(Unit unit, float amount) : m_unit(unit), m_amount(amount) {}

  Unit m_unit = Unit::Pixels;
  float m_amount = 0;
};

// An absolute length, or a fraction of a reference length (1.0 is 100 %: the
// parent's size in layout, the font size for a line height). Plain value.
// Equal when both are fractions with equal numbers or both are equal
// absolute lengths.
class DefiniteLength {
 public:
  enum class Kind : std::uint8_t { Absolute, Fraction };

  // 0 px.
  constexpr DefiniteLength() = default;
  constexpr DefiniteLength(Pixels pixels) : m_amount(pixels.value()) {}  // NOLINT(google-explicit-constructor)
  constexpr DefiniteLength(AbsoluteLength absolute)                      // NOLINT(google-explicit-constructor)
      : m_unit(absolute.m_unit), m_amount(absolute.m_amount) {}
  static constexpr DefiniteLength from_fraction(float fraction) { return DefiniteLength(Unit::Fraction, fraction); }

  constexpr Kind kind() const { return m_unit == Unit::Fraction ? Kind::Fraction : Kind::Absolute; }
  constexpr bool is_absolute() const { return m_unit != Unit::Fraction; }
  constexpr bool is_fraction() const { return m_unit == Unit::Fraction; }
  // The absolute length; asking a fraction for it is fatal.
  constexpr AbsoluteLength absolute() const {
    if (m_unit == Unit::Fraction) [[unlikely]]
      length_detail::wrong_variant("DefiniteLength::absolute called on a fraction");
    return AbsoluteLength(m_unit, m_amount);
  }
  // The fraction; asking an absolute length for it is fatal.
  constexpr float fraction() const {
    if (m_unit != Unit::Fraction) [[unlikely]]
      length_detail::wrong_variant("DefiniteLength::fraction called on an absolute length");
    return m_amount;
  }

  // Absolute lengths as AbsoluteLength::to_pixels; a fraction times
  // `reference`.
  constexpr Pixels to_pixels(Pixels reference, Pixels rem_size) const {
    if (m_unit == Unit::Fraction)
      return reference * m_amount;
    return AbsoluteLength(m_unit, m_amount).to_pixels(rem_size);
  }

  friend constexpr bool operator==(DefiniteLength a, DefiniteLength b) {
    return a.m_unit == b.m_unit && a.m_amount == b.m_amount;
  }

 private:
  friend class Length;
  friend struct length_detail::LengthNiche<DefiniteLength>;
  using Unit = length_detail::Unit;

  constexpr DefiniteLength(Unit unit, float amount) : m_unit(unit), m_amount(amount) {}

  Unit m_unit = Unit::Pixels;
  float m_amount = 0;
};

// A definite length, or auto (the layout algorithm decides). Plain value.
// Default-constructed lengths are auto.
class Length {
 public:
  enum class Kind : std::uint8_t { Definite, Auto };

  // Auto.
  constexpr Length() = default;
  constexpr Length(Pixels pixels) : m_unit(Unit::Pixels), m_amount(pixels.value()) {}  // NOLINT(google-explicit-constructor)
  constexpr Length(AbsoluteLength absolute)                                             // NOLINT(google-explicit-constructor)
      : m_unit(absolute.m_unit), m_amount(absolute.m_amount) {}
  constexpr Length(DefiniteLength definite)  // NOLINT(google-explicit-constructor)
      : m_unit(definite.m_unit), m_amount(definite.m_amount) {}
  static constexpr Length automatic() { return Length(); }

  constexpr Kind kind() const { return m_unit == Unit::Auto ? Kind::Auto : Kind::Definite; }
  constexpr bool is_auto() const { return m_unit == Unit::Auto; }
  constexpr bool is_definite() const { return m_unit != Unit::Auto; }
  // The definite length; asking auto for it is fatal.
  constexpr DefiniteLength definite() const {
    if (m_unit == Unit::Auto) [[unlikely]]
      length_detail::wrong_variant("Length::definite called on auto");
    return DefiniteLength(m_unit, m_amount);
  }
  // The definite length, or nothing for auto.
  constexpr std::optional<DefiniteLength> as_definite() const {
    if (m_unit == Unit::Auto)
      return std::nullopt;
    return DefiniteLength(m_unit, m_amount);
  }

  // Auto equals auto whatever else; definite lengths as DefiniteLength.
  friend constexpr bool operator==(Length a, Length b) {
    if (a.m_unit != b.m_unit)
      return false;
    return a.m_unit == Unit::Auto || a.m_amount == b.m_amount;
  }

 private:
  friend struct length_detail::LengthNiche<Length>;
  using Unit = length_detail::Unit;

  constexpr Length(Unit unit, float amount) : m_unit(unit), m_amount(amount) {}

  Unit m_unit = Unit::Auto;
  float m_amount = 0;
};

// Styles hold many lengths and are rebuilt per element each frame: keep them
// two words.
static_assert(sizeof(AbsoluteLength) == 8 && sizeof(DefiniteLength) == 8 && sizeof(Length) == 8);

template <>
struct CompactNiche<AbsoluteLength> : length_detail::LengthNiche<AbsoluteLength> {};
template <>
struct CompactNiche<DefiniteLength> : length_detail::LengthNiche<DefiniteLength> {};
template <>
struct CompactNiche<Length> : length_detail::LengthNiche<Length> {};
static_assert(sizeof(CompactOptional<Length>) == sizeof(Length));

// `count` rem units.
constexpr AbsoluteLength rems(float count) { return AbsoluteLength::from_rems(count); }
// `fraction` of the reference length (0.5 is 50 %).
constexpr DefiniteLength relative(float fraction) { return DefiniteLength::from_fraction(fraction); }
// The auto length.
constexpr Length auto_length() { return Length::automatic(); }

}  // namespace fendrel
