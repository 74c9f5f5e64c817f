// A slot for a value made later, or never.
#pragma once

#include <memory>
#include <new>
#include <utility>

namespace fendrel {

// Like std::optional<T>, but an empty slot costs nothing to make: GCC fills
// a default-constructed std::optional of a large type with zeros, which for
// a style computed in every phase of every element adds up. Holds at most one
// value, made in place by `emplace_with`; destroys it with itself.
//
// Threading: a plain local; neither copyable nor movable.
template <class T>
class LateValue {
 public:
  LateValue() noexcept {}  // NOLINT(modernize-use-equals-default): `= default` would value-initialize
  LateValue(const LateValue&) = delete;
  LateValue& operator=(const LateValue&) = delete;
  ~LateValue() {
    if (m_engaged)
      std::destroy_at(&m_value);
  }

  // Makes the value from `make()` (destroying an earlier one) and returns it.
  template <class F>
  T& emplace_with(F&& make) {
    reset();
    ::new (static_cast<void*>(&m_value)) T(std::forward<F>(make)());
    m_engaged = true;
    return m_value;
  }
  void reset() noexcept {
    if (m_engaged) {
      m_engaged = false;
      std::destroy_at(&m_value);
    }
  }
  bool has_value() const noexcept { return m_engaged; }
  T& operator*() noexcept { return m_value; }
  const T& operator*() const noexcept { return m_value; }

 private:
  union {
    T m_value;
  };
  bool m_engaged = false;
};

}  // namespace fendrel
