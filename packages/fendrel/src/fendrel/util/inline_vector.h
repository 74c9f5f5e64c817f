// A vector that keeps up to N elements in place and moves them all to the
// heap only when one more arrives: short lists that are made often (the
// virtual list's per-frame items, tab order paths, a line's wrap points)
// and in the usual case never touch the heap.
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace fendrel {

// Contiguous, like std::vector: `data()` points into the inline room until
// the first spill, into the heap after it. Elements need only be movable;
// the vector copies when they copy. Equal when the elements are, in order.
//
// Threading: thread-compatible (a plain value).
template <class T, std::size_t N>
class InlineVector {
  static_assert(N > 0, "an inline vector needs room for at least one element");

 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  InlineVector() = default;
  InlineVector(std::initializer_list<T> values)
    requires std::is_copy_constructible_v<T>
  {
    for (const T& value : values)
      emplace_back(value);
  }
  InlineVector(InlineVector&& other) noexcept { take(other); }
  InlineVector& operator=(InlineVector&& other) noexcept {
    if (this != &other) {
      clear();
      take(other);
    }
    return *this;
  }
  InlineVector(const InlineVector& other)
    requires std::is_copy_constructible_v<T>
  {
    copy_from(other);
  }
  InlineVector& operator=(const InlineVector& other)
    requires std::is_copy_constructible_v<T>
  {
    if (this != &other) {
      clear();
      copy_from(other);
    }
    return *this;
  }
  ~InlineVector() { clear(); }

  std::size_t size() const { return m_spilled ? m_heap.size() : m_inline_size; }
  bool empty() const { return size() == 0; }
  // Whether the elements still live in the inline room.
  bool is_inline() const { return !m_spilled; }
  static constexpr std::size_t inline_capacity() { return N; }

  T* data() { return m_spilled ? m_heap.data() : inline_data(); }
  const T* data() const { return m_spilled ? m_heap.data() : inline_data(); }
  T* begin() { return data(); }
  T* end() { return data() + size(); }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size(); }
  T& operator[](std::size_t index) { return data()[index]; }
  const T& operator[](std::size_t index) const { return data()[index]; }
  T& back() { return data()[size() - 1]; }
  const T& back() const { return data()[size() - 1]; }

  template <class... Args>
  T& emplace_back(Args&&... args) {
    if (m_spilled)
      return m_heap.emplace_back(std::forward<Args>(args)...);
    if (m_inline_size == N) {
      // Built before the spill, so that arguments that refer into this
      // vector stay valid.
      T value(std::forward<Args>(args)...);
      spill();
      return m_heap.emplace_back(std::move(value));
    }
    T* slot = std::construct_at(inline_data() + m_inline_size, std::forward<Args>(args)...);
    ++m_inline_size;
    return *slot;
  }
  void push_back(T value) { emplace_back(std::move(value)); }
  // Removes the last element; the elements stay where they are (a spilled
  // vector does not move back into the inline room).
  void pop_back() {
    if (m_spilled) {
      m_heap.pop_back();
      return;
    }
    --m_inline_size;
    std::destroy_at(inline_data() + m_inline_size);
  }

  friend bool operator==(const InlineVector& a, const InlineVector& b)
    requires requires(const T& x) { x == x; }
  {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

  // Destroys the elements; the next ones start in the inline room again.
  void clear() {
    std::destroy_n(inline_data(), m_inline_size);
    m_inline_size = 0;
    m_heap.clear();
    m_spilled = false;
  }

 private:
  T* inline_data() { return std::launder(reinterpret_cast<T*>(m_storage)); }
  const T* inline_data() const { return std::launder(reinterpret_cast<const T*>(m_storage)); }

  void spill() {
    m_heap.reserve(2 * N);
    for (std::size_t i = 0; i < m_inline_size; ++i)
      m_heap.push_back(std::move(inline_data()[i]));
    std::destroy_n(inline_data(), m_inline_size);
    m_inline_size = 0;
    m_spilled = true;
  }

  void copy_from(const InlineVector& other) {
    if (other.size() > N) {
      m_heap.assign(other.begin(), other.end());
      m_spilled = true;
      return;
    }
    for (const T& value : other)
      emplace_back(value);
  }

  // Leaves `other` empty.
  void take(InlineVector& other) {
    if (other.m_spilled) {
      m_heap = std::move(other.m_heap);
      m_spilled = true;
      other.m_heap.clear();
      other.m_spilled = false;
      return;
    }
    for (std::size_t i = 0; i < other.m_inline_size; ++i)
      std::construct_at(inline_data() + i, std::move(other.inline_data()[i]));
    m_inline_size = other.m_inline_size;
    other.clear();
  }

  alignas(T) std::byte m_storage[N * sizeof(T)];
  std::size_t m_inline_size = 0;
  std::vector<T> m_heap;
  bool m_spilled = false;
};

}  // namespace fendrel
