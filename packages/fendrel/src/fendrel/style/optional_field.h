// The shape of one field inside a refinement: optional, unless the field is
// optional already (then a refinement can set it but never clear it).
#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>

#include "fendrel/geometry/compact_optional.h"

namespace fendrel {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

namespace optional_field_detail {
template <class T>
struct OptionalOf {
  using type = OptionalComponent<T>;
};
template <class T>
struct OptionalOf<std::optional<T>> {
  using type = OptionalComponent<T>;
};
}  // namespace optional_field_detail

// The optional form of T, or of X when T is std::optional<X>: compact
// (CompactOptional) where the value type has a niche, std::optional
// otherwise. A refinement holds every field in this form; most fields are
// unset, so each byte saved here is saved many times over.
template <class T>
using OptionalOf = typename optional_field_detail::OptionalOf<T>::type;

// The value a refinement field holds when set: T, or X for std::optional<X>.
template <class T>
using SetValueOf = typename OptionalOf<T>::value_type;

// The niche of a one-byte style enumeration: 0xFF, which no enumerator takes.
// Specialise CompactNiche<E> from it next to the enumeration's definition, so
// that every use of OptionalOf<E> sees the same choice.
template <class E>
struct ByteEnumNiche {
  static_assert(std::is_enum_v<E> && sizeof(E) == 1);
  static constexpr E empty() { return static_cast<E>(0xFF); }
  static constexpr bool is_empty(const E& value) { return static_cast<std::uint8_t>(value) == 0xFF; }
};

}  // namespace fendrel
