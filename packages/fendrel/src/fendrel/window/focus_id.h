// The versioned key of a focusable element in the application's focus map.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>

namespace fendrel {

// A slot index and the slot's version, odd while the slot is in use, so the
// id of a released element never matches a later one.
//
// Threading: plain value.
struct FocusId {
  std::uint32_t index = 0;
  std::uint32_t version = 0;

  // Version in the high 32 bits, index in the low 32 bits.
  constexpr std::uint64_t as_u64() const { return (std::uint64_t{version} << 32) | index; }

  friend constexpr bool operator==(FocusId, FocusId) = default;
  friend constexpr std::strong_ordering operator<=>(FocusId, FocusId) = default;
};

}  // namespace fendrel

template <>
struct std::hash<fendrel::FocusId> {
  std::size_t operator()(fendrel::FocusId id) const noexcept { return std::hash<std::uint64_t>{}(id.as_u64()); }
};
