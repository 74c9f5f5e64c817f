// Layer-shell surfaces: the edge anchors of a layer-shell window and the
// errors of compositors or platforms without layer shells or popups.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fendrel {

// A set of edge flags in 32 bits; bits without a name may be set too.
// Plain value.
class Anchor {
 public:
  static constexpr std::uint32_t k_top = 1;
  static constexpr std::uint32_t k_bottom = 2;
  static constexpr std::uint32_t k_left = 4;
  static constexpr std::uint32_t k_right = 8;

  constexpr Anchor() = default;
  constexpr explicit Anchor(std::uint32_t bits) : m_bits(bits) {}

  static constexpr Anchor top() { return Anchor(k_top); }
  static constexpr Anchor bottom() { return Anchor(k_bottom); }
  static constexpr Anchor left() { return Anchor(k_left); }
  static constexpr Anchor right() { return Anchor(k_right); }

  constexpr std::uint32_t bits() const { return m_bits; }
  constexpr bool contains(Anchor other) const { return (m_bits & other.m_bits) == other.m_bits; }
  constexpr bool is_empty() const { return m_bits == 0; }

  friend constexpr Anchor operator|(Anchor a, Anchor b) { return Anchor(a.m_bits | b.m_bits); }
  friend constexpr Anchor operator&(Anchor a, Anchor b) { return Anchor(a.m_bits & b.m_bits); }
  friend constexpr bool operator==(Anchor, Anchor) = default;

 private:
  std::uint32_t m_bits = 0;
};

// The set flags in the order TOP, BOTTOM, LEFT, RIGHT joined by " | ", then
// any unnamed bits as lower-case hexadecimal ("TOP | 0x10"); "" when empty.
std::string display_text(Anchor anchor);
// "Anchor(TOP | LEFT)"; with no bit set "Anchor(0x0)".
std::string debug_text(Anchor anchor);

// The compositor does not offer the layer-shell protocol. Plain value.
struct LayerShellNotSupportedError {
  static constexpr std::string_view message() { return "Compositor doesn't support zwlr_layer_shell_v1"; }
  static constexpr std::string_view debug_text() { return "LayerShellNotSupportedError"; }
};

// The platform has no popups. Plain value.
struct PopupNotSupportedError {
  static constexpr std::string_view message() { return "popups are not supported on this platform"; }
  static constexpr std::string_view debug_text() { return "PopupNotSupportedError"; }
};

}  // namespace fendrel
