// An optional value owned by the current element arena: the per-frame parts
// of an element that few elements have (state styles, listeners) are placed
// there instead of on the heap, so that building a frame's elements does not
// allocate, and the arena's clear destroys them with the elements.
#pragma once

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
  ArenaPtr(ArenaPtr&& other) noexcept
      : m_value(std::exchange(other.m_value, nullptr)), m_valid(std::exchange(other.m_valid, ArenaValidity::none())) {}
  ArenaPtr& operator=(ArenaPtr&& other) noexcept {
    if (this != &other) {
      m_value = std::exchange(other.m_value, nullptr);
      m_valid = std::exchange(other.m_valid, ArenaValidity::none());
    }
    return *this;
  }
  ArenaPtr(const ArenaPtr&) = delete;
  ArenaPtr& operator=(const ArenaPtr&) = delete;

  // Places the value that `make()` returns in the current element arena.
  template <class F>
  static ArenaPtr place(F&& make) {
    ArenaBox<T> box = with_element_arena([&](Arena& arena) { return arena.alloc(std::forward<F>(make)); });
    ArenaPtr made;
    made.m_value = box.m_value;
    made.m_valid = std::move(box.m_valid);
    return made;
  }
  // Places the value that `make()` returns in the current element arena and
  // points at its `member`: a builder made in place keeps its result where
  // it was built instead of moving it out.
  template <class U, class F>
  static ArenaPtr place_member(F&& make, T U::*member) {
    ArenaBox<U> box = with_element_arena([&](Arena& arena) { return arena.alloc(std::forward<F>(make)); });
    ArenaPtr made;
    made.m_value = &(box.m_value->*member);
    made.m_valid = std::move(box.m_valid);
    return made;
  }
  // Places `T(args...)` in the current element arena.
  template <class... Args>
  static ArenaPtr make(Args&&... args) {
    return place([&] { return T(std::forward<Args>(args)...); });
  }

  explicit operator bool() const { return m_value != nullptr; }
  // Holds a value whose arena was not cleared since.
  bool valid() const { return m_value && m_valid.valid(); }
  T& operator*() const { return *checked(); }
  T* operator->() const { return checked(); }
  // The value, or null when empty.
  T* get() const { return m_value ? checked() : nullptr; }
  // Empties this handle; the value stays in the arena until its clear.
  void reset() {
    m_value = nullptr;
    m_valid = ArenaValidity::none();
  }

 private:
  T* checked() const {
    if (!m_valid.valid())
      arena_ref_after_clear();
    return m_value;
  }

  // The value and its arena's flag, both empty together: two words, since
  // an element holds several of these and most stay empty.
  T* m_value = nullptr;
  ArenaValidity m_valid = ArenaValidity::none();
};

}  // namespace fendrel
