// Type identities: one value per C++ type, compared and hashed as map keys
// (action kinds, listeners registered by action type).
#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <type_traits>

namespace fendrel {

// The object whose address stands for T. An inline variable has one address
// in the whole program, whichever library instantiates it.
template <class T>
inline constexpr char type_tag = 0;

// Equal exactly for the same type (cv and reference qualifiers ignored); the
// order is arbitrary but stable within one run. Plain value.
class TypeId {
 public:
  template <class T>
  static constexpr TypeId of() {
    return TypeId(&type_tag<std::remove_cvref_t<T>>);
  }

  friend constexpr bool operator==(TypeId, TypeId) = default;
  friend std::strong_ordering operator<=>(TypeId a, TypeId b) {
    return std::compare_three_way{}(a.m_tag, b.m_tag);
  }

  std::size_t hash() const { return std::hash<const void*>{}(m_tag); }

 private:
  constexpr explicit TypeId(const void* tag) : m_tag(tag) {}

  const void* m_tag;
};

}  // namespace fendrel

template <>
struct std::hash<fendrel::TypeId> {
  std::size_t operator()(fendrel::TypeId id) const { return id.hash(); }
};
