// The key of a window in the application's window table.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace fendrel {

// A slot index and the slot's version, so a stale id never reaches a later
// window in the same slot. Ordered by index, then version. The platform
// knows windows by this id; the application maps it to the window's handle.
//
// Threading: plain value.
struct WindowId {
  std::uint32_t index = 0;
  std::uint32_t version = 0;

  // Version in the high 32 bits, index in the low 32 bits.
  constexpr std::uint64_t as_u64() const { return (std::uint64_t{version} << 32) | index; }

  friend constexpr bool operator==(WindowId, WindowId) = default;
  friend constexpr std::strong_ordering operator<=>(WindowId, WindowId) = default;
};

}  // namespace fendrel

template <>
struct std::hash<fendrel::WindowId> {
  std::size_t operator()(fendrel::WindowId id) const noexcept { return std::hash<std::uint64_t>{}(id.as_u64()); }
};
