// The space a box is offered along one axis: a definite amount of device
// pixels, or an intrinsic sizing request (min-content or max-content).
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "fendrel/geometry/size.h"

namespace fendrel::layout {

// One axis of available space (CSS Sizing 3 §2.1). Plain value; equal when
// the kinds are equal and, for definite space, the amounts are.
class AvailableSpace {
 public:
  enum class Kind : std::uint8_t { Definite, MinContent, MaxContent };

  // Max-content: no constraint.
  constexpr AvailableSpace() = default;

  static constexpr AvailableSpace definite(float amount) { return AvailableSpace(Kind::Definite, amount); }
  static constexpr AvailableSpace min_content() { return AvailableSpace(Kind::MinContent, 0); }
  static constexpr AvailableSpace max_content() { return AvailableSpace(Kind::MaxContent, 0); }
  // Definite when `amount` is present, otherwise `fallback`.
  static constexpr AvailableSpace from(std::optional<float> amount, AvailableSpace fallback) {
    return amount ? definite(*amount) : fallback;
  }

  constexpr Kind kind() const { return m_kind; }
  constexpr bool is_definite() const { return m_kind == Kind::Definite; }
  constexpr bool is_min_content() const { return m_kind == Kind::MinContent; }
  constexpr bool is_max_content() const { return m_kind == Kind::MaxContent; }
  // The amount of definite space, nothing for the intrinsic kinds.
  constexpr std::optional<float> definite_amount() const {
    if (m_kind != Kind::Definite)
      return std::nullopt;
    return m_amount;
  }
  // The amount of definite space; `fallback` for the intrinsic kinds.
  constexpr float amount_or(float fallback) const { return m_kind == Kind::Definite ? m_amount : fallback; }

  // Definite space less `amount` (never below zero); intrinsic kinds stay as
  // they are, since an intrinsic request has no amount to shrink.
  constexpr AvailableSpace shrunk_by(float amount) const {
    if (m_kind != Kind::Definite)
      return *this;
    return definite(std::max(0.0f, m_amount - amount));
  }

  // `known` replaces the space when present: a size fixed by the layout is the
  // only space there is.
  constexpr AvailableSpace or_known(std::optional<float> known) const { return known ? definite(*known) : *this; }

  friend constexpr bool operator==(AvailableSpace a, AvailableSpace b) {
    return a.m_kind == b.m_kind && (a.m_kind != Kind::Definite || a.m_amount == b.m_amount);
  }

 private:
  constexpr AvailableSpace(Kind kind, float amount) : m_kind(kind), m_amount(amount) {}

  Kind m_kind = Kind::MaxContent;
  float m_amount = 0;
};

using AvailableSize = Size<AvailableSpace>;

}  // namespace fendrel::layout
