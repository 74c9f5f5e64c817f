// The shape of one field inside a refinement: optional, unless the field is
// optional already (then a refinement can set it but never clear it).
#pragma once

#include <optional>
#include <type_traits>

namespace fendrel {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// std::optional<T>, or T itself when T is already a std::optional.
template <class T>
using OptionalOf = std::conditional_t<IsOptional<T>::value, T, std::optional<T>>;

// The value a refinement field holds when set: T, or X for std::optional<X>.
template <class T>
using SetValueOf = typename OptionalOf<T>::value_type;

}  // namespace fendrel
