// The component library's size choice: a length of the caller's own or one of
// four named steps. Each component maps it to lengths of its own (an icon's
// edge, a spinner's edge, a progress ring's edge).
#pragma once

#include <cmath>
#include <cstdint>

#include "fendrel/geometry/pixels.h"

namespace fendrel_component::styled {

// Plain value. Ordered as declared: `Custom` first, then `XSmall` to `Large`.
class ComponentSize {
 public:
  enum class Kind : std::uint8_t { Custom, XSmall, Small, Medium, Large };

  static const ComponentSize XSmall;
  static const ComponentSize Small;
  static const ComponentSize Medium;
  static const ComponentSize Large;

  // `Medium`, the controls' default.
  constexpr ComponentSize() = default;
  // A length of the caller's own, in pixels.
  static constexpr ComponentSize custom(fendrel::Pixels length) { return ComponentSize(Kind::Custom, length.value()); }

  constexpr Kind kind() const { return m_kind; }
  constexpr bool is_custom() const { return m_kind == Kind::Custom; }
  // The custom length as it becomes a length in layout: one that is
  // negative, infinite or NaN counts as 0, so no control hands such a size
  // to layout. 0 for the named sizes.
  constexpr fendrel::Pixels custom_length() const {
    if (m_kind != Kind::Custom || !std::isfinite(m_length) || m_length < 0)
      return fendrel::Pixels(0);
    return fendrel::Pixels(m_length);
  }

  friend constexpr bool operator==(ComponentSize a, ComponentSize b) {
    return a.m_kind == b.m_kind && (a.m_kind != Kind::Custom || a.custom_length() == b.custom_length());
  }

 private:
  constexpr ComponentSize(Kind kind, float length) : m_kind(kind), m_length(length) {}

  Kind m_kind = Kind::Medium;
  float m_length = 0;
};

inline constexpr ComponentSize ComponentSize::XSmall{ComponentSize::Kind::XSmall, 0};
inline constexpr ComponentSize ComponentSize::Small{ComponentSize::Kind::Small, 0};
inline constexpr ComponentSize ComponentSize::Medium{ComponentSize::Kind::Medium, 0};
inline constexpr ComponentSize ComponentSize::Large{ComponentSize::Kind::Large, 0};

}  // namespace fendrel_component::styled
