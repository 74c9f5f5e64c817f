// Identity and readable name of a C++ type, for type-erased storage that must
// check what it holds and name it in messages.
#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace fendrel {

namespace detail {
template <class T>
inline constexpr char type_tag = 0;
}  // namespace detail

// One value per type: the address of a variable that exists once per type in
// the program. Cheap to compare and hash; ordered by address.
//
// Threading: plain value.
class TypeId {
 public:
  // The identity of `void`: what a handle of nothing carries.
  constexpr TypeId() : m_tag(&detail::type_tag<void>) {}

  template <class T>
  static constexpr TypeId of() {
    return TypeId(&detail::type_tag<std::remove_cvref_t<T>>);
  }

  friend constexpr bool operator==(TypeId, TypeId) = default;
  friend std::strong_ordering operator<=>(TypeId a, TypeId b) { return std::compare_three_way{}(a.m_tag, b.m_tag); }

  std::size_t hash() const { return std::hash<const void*>{}(m_tag); }

 private:
  constexpr explicit TypeId(const char* tag) : m_tag(tag) {}
  const char* m_tag;
};

// The demangled name of a type ("fendrel::App"); namespaces follow folders,
// so it reads like the module path.
std::string demangled_type_name(const std::type_info& type);

template <class T>
const std::string& type_name() {
  static const std::string name = demangled_type_name(typeid(T));
  return name;
}

// A heap box of a value whose type is known only at run time, with a check
// of that type on the way out. Entity states and globals live in these.
//
// Threading: as the value.
class AnyBox {
 public:
  AnyBox(const AnyBox&) = delete;
  AnyBox& operator=(const AnyBox&) = delete;
  virtual ~AnyBox() = default;

  TypeId type() const { return m_type; }

  // The value, or null when it is of another type.
  template <class T>
  T* downcast() {
    return m_type == TypeId::of<T>() ? static_cast<T*>(m_value) : nullptr;
  }
  template <class T>
  const T* downcast() const {
    return m_type == TypeId::of<T>() ? static_cast<const T*>(m_value) : nullptr;
  }

 protected:
  AnyBox(TypeId type, void* value) : m_type(type), m_value(value) {}

 private:
  TypeId m_type;
  void* m_value;
};

template <class T>
class Boxed final : public AnyBox {
 public:
  template <class... Args>
  explicit Boxed(std::in_place_t, Args&&... args)
      // The member's address is known before it is built; the base only
      // stores it.
      : AnyBox(TypeId::of<T>(), &m_value), m_value(std::forward<Args>(args)...) {}

  T& value() { return m_value; }
  T take() { return std::move(m_value); }

 private:
  T m_value;
};

}  // namespace fendrel

template <>
struct std::hash<fendrel::TypeId> {
  std::size_t operator()(fendrel::TypeId id) const noexcept { return id.hash(); }
};
