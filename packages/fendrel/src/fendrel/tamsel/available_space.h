// The space offered to a layout along one axis, in logical pixels: a
// definite amount, min-content or max-content.
#pragma once

#include <cstdint>

#include "fendrel/geometry/pixels.h"

namespace fendrel {

// The space offered to a layout along one axis: a definite amount of logical
// pixels, min-content or max-content. Plain value.
class AvailableSpace {
 public:
  enum class Kind : std::uint8_t { Definite, MinContent, MaxContent };

  constexpr AvailableSpace() = default;
  static constexpr AvailableSpace definite(Pixels amount) { return AvailableSpace(Kind::Definite, amount); }
  static constexpr AvailableSpace min_content() { return AvailableSpace(Kind::MinContent, Pixels(0)); }
  static constexpr AvailableSpace max_content() { return AvailableSpace(Kind::MaxContent, Pixels(0)); }

  constexpr Kind kind() const { return m_kind; }
  constexpr bool is_definite() const { return m_kind == Kind::Definite; }
  // The definite amount; zero for the intrinsic kinds.
  constexpr Pixels amount() const { return m_amount; }

  friend constexpr bool operator==(AvailableSpace a, AvailableSpace b) {
    return a.m_kind == b.m_kind && (a.m_kind != Kind::Definite || a.m_amount == b.m_amount);
  }

 private:
  constexpr AvailableSpace(Kind kind, Pixels amount) : m_kind(kind), m_amount(amount) {}

  Kind m_kind = Kind::MaxContent;
  Pixels m_amount;
};

}  // namespace fendrel
