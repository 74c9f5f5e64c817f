// The versioned key of an entity: a slot index and the slot's version.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <string>

namespace fendrel {

// Names one entity of the application's entity map. The version is odd
// while the slot is in use and changes when the slot is reused, so the id
// of a released entity never names a later one. Ordered by index, then
// version.
//
// Threading: plain value.
struct EntityId {
  std::uint32_t index = 0;
  std::uint32_t version = 0;

  // Version in the high 32 bits, index in the low 32 bits; the id's text
  // form is this number in decimal.
  constexpr std::uint64_t as_u64() const { return (std::uint64_t{version} << 32) | index; }

  friend constexpr bool operator==(EntityId, EntityId) = default;
  friend constexpr std::strong_ordering operator<=>(EntityId, EntityId) = default;
};

// The text form: the 64-bit form in decimal ("4294967297").
inline std::string to_string(EntityId id) { return std::to_string(id.as_u64()); }

// The debug form: "EntityId(1v1)", index then version.
inline std::string debug_string(EntityId id) {
  return "EntityId(" + std::to_string(id.index) + "v" + std::to_string(id.version) + ")";
}

}  // namespace fendrel

template <>
struct std::hash<fendrel::EntityId> {
  std::size_t operator()(fendrel::EntityId id) const noexcept { return std::hash<std::uint64_t>{}(id.as_u64()); }
};
