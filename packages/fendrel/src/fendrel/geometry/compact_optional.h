// An optional value that spends no extra byte on its presence: the value type
// gives up one of its own states (its niche) to mean "absent". Used for the
// per-component slots of edge, corner and size refinements over the style
// length types, which every styled element carries by the dozen.
#pragma once

#include <concepts>
#include <optional>
#include <type_traits>
#include <utility>

namespace fendrel {

// Specialised by a value type that has a state no real value takes:
//   static constexpr T empty();              that state;
//   static constexpr bool is_empty(const T&);  whether a value is it.
template <class T>
struct CompactNiche;

template <class T>
concept HasCompactNiche = requires(const T& value) {
  { CompactNiche<T>::empty() } -> std::same_as<T>;
  { CompactNiche<T>::is_empty(value) } -> std::same_as<bool>;
};

template <class T>
class CompactOptional;

namespace compact_optional_detail {
template <class T>
struct IsOptionalLike : std::false_type {};
template <class T>
struct IsOptionalLike<std::optional<T>> : std::true_type {};
template <class T>
struct IsOptionalLike<CompactOptional<T>> : std::true_type {};
template <class U>
concept NotOptionalLike =
    !IsOptionalLike<std::remove_cvref_t<U>>::value && !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> &&
    !std::is_same_v<std::remove_cvref_t<U>, std::in_place_t>;
}  // namespace compact_optional_detail

// std::optional<T>'s interface (construction and assignment from a value,
// from nullopt and from an optional of a convertible type; has_value, operator bool, *, ->,
// value, value_or, reset, emplace; equality with another optional, with
// nullopt and with a value) and its meaning, in sizeof(T) bytes. Converts
// implicitly to std::optional<T>. Plain value.
template <class T>
class CompactOptional {
  static_assert(HasCompactNiche<T>, "CompactOptional needs a value type with a niche");

 public:
  using value_type = T;

  constexpr CompactOptional() noexcept : m_value(CompactNiche<T>::empty()) {}
  constexpr CompactOptional(std::nullopt_t) noexcept : CompactOptional() {}  // NOLINT(google-explicit-constructor)
  template <class U = T>
    requires compact_optional_detail::NotOptionalLike<U> && std::is_constructible_v<T, U&&>
  constexpr explicit(!std::is_convertible_v<U&&, T>) CompactOptional(U&& value)  // NOLINT(google-explicit-constructor)
      : m_value(std::forward<U>(value)) {}
  template <class U>
    requires std::is_constructible_v<T, const U&>
  constexpr explicit(!std::is_convertible_v<const U&, T>)
      CompactOptional(const std::optional<U>& other)  // NOLINT(google-explicit-constructor)
      : m_value(other ? T(*other) : CompactNiche<T>::empty()) {}
  template <class U>
    requires(!std::is_same_v<U, T> && std::is_constructible_v<T, const U&>)
  constexpr explicit(!std::is_convertible_v<const U&, T>)
      CompactOptional(const CompactOptional<U>& other)  // NOLINT(google-explicit-constructor)
      : m_value(other ? T(*other) : CompactNiche<T>::empty()) {}
  template <class... Args>
  constexpr explicit CompactOptional(std::in_place_t, Args&&... args) : m_value(std::forward<Args>(args)...) {}

  constexpr CompactOptional& operator=(std::nullopt_t) noexcept {
    reset();
    return *this;
  }
  template <class U = T>
    requires compact_optional_detail::NotOptionalLike<U> && std::is_constructible_v<T, U&&>
  constexpr CompactOptional& operator=(U&& value) {
    m_value = T(std::forward<U>(value));
    return *this;
  }

  constexpr bool has_value() const noexcept { return !CompactNiche<T>::is_empty(m_value); }
  constexpr explicit operator bool() const noexcept { return has_value(); }

  constexpr const T& operator*() const& noexcept { return m_value; }
  constexpr T& operator*() & noexcept { return m_value; }
  constexpr T&& operator*() && noexcept { return std::move(m_value); }
  constexpr const T* operator->() const noexcept { return &m_value; }
  constexpr T* operator->() noexcept { return &m_value; }

  constexpr const T& value() const& {
    if (!has_value())
      throw std::bad_optional_access();
    return m_value;
  }
  constexpr T& value() & {
    if (!has_value())
      throw std::bad_optional_access();
    return m_value;
  }
  template <class U>
  constexpr T value_or(U&& fallback) const {
    return has_value() ? m_value : static_cast<T>(std::forward<U>(fallback));
  }

  constexpr void reset() noexcept { m_value = CompactNiche<T>::empty(); }
  template <class... Args>
  constexpr T& emplace(Args&&... args) {
    m_value = T(std::forward<Args>(args)...);
    return m_value;
  }

  constexpr operator std::optional<T>() const {  // NOLINT(google-explicit-constructor)
    if (!has_value())
      return std::nullopt;
    return m_value;
  }

  // Both absent, or both present with equal values.
  friend constexpr bool operator==(const CompactOptional& a, const CompactOptional& b) {
    if (a.has_value() != b.has_value())
      return false;
    return !a.has_value() || a.m_value == b.m_value;
  }
  friend constexpr bool operator==(const CompactOptional& a, std::nullopt_t) noexcept { return !a.has_value(); }
  friend constexpr bool operator==(const CompactOptional& a, const std::optional<T>& b) {
    if (a.has_value() != b.has_value())
      return false;
    return !a.has_value() || a.m_value == *b;
  }
  template <class U>
    requires compact_optional_detail::NotOptionalLike<U>
  friend constexpr bool operator==(const CompactOptional& a, const U& b) {
    return a.has_value() && a.m_value == b;
  }

 private:
  T m_value;
};

// The slot of one component in an edge, corner, size or point refinement:
// compact where the component type has a niche, std::optional otherwise.
template <class T>
using OptionalComponent = std::conditional_t<HasCompactNiche<T>, CompactOptional<T>, std::optional<T>>;

}  // namespace fendrel
