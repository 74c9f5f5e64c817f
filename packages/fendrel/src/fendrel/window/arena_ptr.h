// An optional value owned by the current element arena: the per-frame parts
// of an element that few elements have (state styles, listeners) are placed
// there instead of on the heap, so that building a frame's elements does not
// allocate, and the arena's clear destroys them with the elements.
#pragma once

#include <optional>
#include <utility>

#include "fendrel/window/arena.h"

namespace fendrel {

// Empty, or a value in the element arena that was current when it was made.
// Move-only, like the element holding it; every access checks that the
// arena was not cleared since (a cleared arena stops the program with the
// arena's message). Threading: as its arena.
template <class T>
class ArenaPtr {
 public:
  ArenaPtr() = default;
  // A moved-from handle is empty.
  ArenaPtr(ArenaPtr&& other) noexcept : m_box(std::exchange(other.m_box, std::nullopt)) {}
  ArenaPtr& operator=(ArenaPtr&& other) noexcept {
    if (this != &other)
      m_box = std::exchange(other.m_box, std::nullopt);
    return *this;
  }
  ArenaPtr(const ArenaPtr&) = delete;
  ArenaPtr& operator=(const ArenaPtr&) = delete;

  // Places the value that `make()` returns in the current element arena.
  template <class F>
  static ArenaPtr place(F&& make) {
    ArenaPtr made;
    made.m_box.emplace(with_element_arena([&](Arena& arena) { return arena.alloc(std::forward<F>(make)); }));
    return made;
  }
  // Places `T(args...)` in the current element arena.
  template <class... Args>
  static ArenaPtr make(Args&&... args) {
    return place([&] { return T(std::forward<Args>(args)...); });
  }

  explicit operator bool() const { return m_box.has_value(); }
  // Holds a value whose arena was not cleared since.
  bool valid() const { return m_box && m_box->is_valid(); }
  T& operator*() const { return **m_box; }
  T* operator->() const { return m_box->pointer(); }
  // The value, or null when empty.
  T* get() const { return m_box ? m_box->pointer() : nullptr; }
  // Empties this handle; the value stays in the arena until its clear.
  void reset() { m_box.reset(); }

 private:
  std::optional<ArenaBox<T>> m_box;
};

}  // namespace fendrel
