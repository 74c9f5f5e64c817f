// The length types of styles: absolute lengths (pixels or rems), definite
// lengths (absolute or a fraction of a reference length) and lengths (definite
// or auto), with their resolution to pixels.
#pragma once

#include <cstdint>
#include <optional>

#include "fendrel/geometry/pixels.h"

namespace fendrel {

// Pixels, or a count of rem units resolved with the rem size in force.
// Plain value. Equal when the unit is the same and the numbers are equal by
// ordinary float equality (0 px equals −0 px; 14 px differs from 14 rem).
class AbsoluteLength {
 public:
  enum class Kind : std::uint8_t { Pixels, Rems };

  // 0 px.
  constexpr AbsoluteLength() = default;
  constexpr AbsoluteLength(Pixels pixels) : m_amount(pixels.value()) {}  // NOLINT(google-explicit-constructor)
  static constexpr AbsoluteLength from_rems(float rems) { return AbsoluteLength(Kind::Rems, rems); }

  constexpr Kind kind() const { return m_kind; }
  constexpr bool is_pixels() const { return m_kind == Kind::Pixels; }
  constexpr bool is_rems() const { return m_kind == Kind::Rems; }
  // The number of pixels or of rems.
  constexpr float amount() const { return m_amount; }

  // Pixels unchanged; rems times `rem_size`.
  Pixels to_pixels(Pixels rem_size) const;

  friend constexpr bool operator==(AbsoluteLength, AbsoluteLength) = default;

 private:
  constexpr AbsoluteLength(Kind kind, float amount) : m_kind(kind), m_amount(amount) {}

  Kind m_kind = Kind::Pixels;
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
  constexpr DefiniteLength(Pixels pixels) : m_absolute(pixels) {}              // NOLINT(google-explicit-constructor)
  constexpr DefiniteLength(AbsoluteLength absolute) : m_absolute(absolute) {}  // NOLINT(google-explicit-constructor)
  static constexpr DefiniteLength from_fraction(float fraction) {
    DefiniteLength length;
    length.m_kind = Kind::Fraction;
    length.m_fraction = fraction;
    return length;
  }

  constexpr Kind kind() const { return m_kind; }
  constexpr bool is_absolute() const { return m_kind == Kind::Absolute; }
  constexpr bool is_fraction() const { return m_kind == Kind::Fraction; }
  // The absolute length; asking a fraction for it is fatal.
  AbsoluteLength absolute() const;
  // The fraction; asking an absolute length for it is fatal.
  float fraction() const;

  // Absolute lengths as AbsoluteLength::to_pixels; a fraction times
  // `reference`.
  Pixels to_pixels(Pixels reference, Pixels rem_size) const;

  friend constexpr bool operator==(const DefiniteLength& a, const DefiniteLength& b) {
    if (a.m_kind != b.m_kind)
      return false;
    return a.m_kind == Kind::Absolute ? a.m_absolute == b.m_absolute : a.m_fraction == b.m_fraction;
  }

 private:
  Kind m_kind = Kind::Absolute;
  AbsoluteLength m_absolute;
  float m_fraction = 0;
};

// A definite length, or auto (the layout algorithm decides). Plain value.
// Default-constructed lengths are auto.
class Length {
 public:
  enum class Kind : std::uint8_t { Definite, Auto };

  // Auto.
  constexpr Length() = default;
  constexpr Length(Pixels pixels) : m_kind(Kind::Definite), m_definite(pixels) {}  // NOLINT(google-explicit-constructor)
  constexpr Length(AbsoluteLength absolute)                                         // NOLINT(google-explicit-constructor)
      : m_kind(Kind::Definite), m_definite(absolute) {}
  constexpr Length(DefiniteLength definite)  // NOLINT(google-explicit-constructor)
      : m_kind(Kind::Definite), m_definite(definite) {}
  static constexpr Length automatic() { return Length(); }

  constexpr Kind kind() const { return m_kind; }
  constexpr bool is_auto() const { return m_kind == Kind::Auto; }
  constexpr bool is_definite() const { return m_kind == Kind::Definite; }
  // The definite length; asking auto for it is fatal.
  DefiniteLength definite() const;
  // The definite length, or nothing for auto.
  constexpr std::optional<DefiniteLength> as_definite() const {
    if (m_kind == Kind::Auto)
      return std::nullopt;
    return m_definite;
  }

  friend constexpr bool operator==(const Length& a, const Length& b) {
    if (a.m_kind != b.m_kind)
      return false;
    return a.m_kind == Kind::Auto || a.m_definite == b.m_definite;
  }

 private:
  Kind m_kind = Kind::Auto;
  DefiniteLength m_definite;
};

// `count` rem units.
constexpr AbsoluteLength rems(float count) { return AbsoluteLength::from_rems(count); }
// `fraction` of the reference length (0.5 is 50 %).
constexpr DefiniteLength relative(float fraction) { return DefiniteLength::from_fraction(fraction); }
// The auto length.
constexpr Length auto_length() { return Length::automatic(); }

}  // namespace fendrel
