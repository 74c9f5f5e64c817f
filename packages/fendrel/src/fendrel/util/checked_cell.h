// A single-thread cell that hands out shared or exclusive borrows of its value
// and treats a conflicting borrow as a broken invariant.
#pragma once

#include <cstdint>
#include <limits>
#include <source_location>
#include <string>
#include <type_traits>
#include <utility>

#include "base/result.h"
#include "fendrel/util/fatal.h"

namespace fendrel {

// Holds a value that several owners share on one thread and that any of them
// may change, as long as nobody else is looking at it at that moment. The
// borrow flag counts shared borrows, or is -1 while one exclusive borrow is
// out; a borrow that conflicts with the ones out is fatal, so re-entrant use
// (a callback that reaches back into the state that is running it) stops the
// program instead of corrupting it.
//
// Borrowing is const: the cell is the owners' shared, mutable state (usually
// behind a shared pointer), like a mutable member.
//
// Threading: main-thread-only (or single-sequence); the flag is not atomic.
template <class T>
class CheckedCell {
 public:
  // A shared borrow: read access while it lives.
  class Ref {
   public:
    Ref(Ref&& other) noexcept : m_cell(std::exchange(other.m_cell, nullptr)) {}
    Ref& operator=(Ref&&) = delete;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() {
      if (m_cell)
        --m_cell->m_flag;
    }

    const T& get() const { return m_cell->m_value; }
    const T& operator*() const { return m_cell->m_value; }
    const T* operator->() const { return &m_cell->m_value; }

   private:
    friend class CheckedCell;
    explicit Ref(const CheckedCell* cell) : m_cell(cell) {}
    const CheckedCell* m_cell;
  };

  // The exclusive borrow: read and write access while it lives.
  class RefMut {
   public:
    RefMut(RefMut&& other) noexcept : m_cell(std::exchange(other.m_cell, nullptr)) {}
    RefMut& operator=(RefMut&&) = delete;
    RefMut(const RefMut&) = delete;
    RefMut& operator=(const RefMut&) = delete;
    ~RefMut() {
      if (m_cell)
        m_cell->m_flag = 0;
    }

    T& get() const { return m_cell->m_value; }
    T& operator*() const { return m_cell->m_value; }
    T* operator->() const { return &m_cell->m_value; }

   private:
    friend class CheckedCell;
    explicit RefMut(const CheckedCell* cell) : m_cell(cell) {}
    const CheckedCell* m_cell;
  };

  CheckedCell()
    requires std::is_default_constructible_v<T>
  = default;
  explicit CheckedCell(T value) : m_value(std::move(value)) {}
  template <class... Args>
  explicit CheckedCell(std::in_place_t, Args&&... args) : m_value(std::forward<Args>(args)...) {}

  // Borrows point into the cell, so it never moves.
  CheckedCell(const CheckedCell&) = delete;
  CheckedCell& operator=(const CheckedCell&) = delete;

  // Any number of shared borrows may be out at once; one while the exclusive
  // borrow is out is fatal.
  [[nodiscard]] Ref borrow(std::source_location location = std::source_location::current()) const {
    if (m_flag < 0)
      fatal(std::string(already_mutably_borrowed), location);
    if (m_flag == std::numeric_limits<std::int32_t>::max())
      fatal("too many shared borrows", location);
    ++m_flag;
    return Ref(this);
  }

  // Fatal while any borrow is out.
  [[nodiscard]] RefMut borrow_mut(std::source_location location = std::source_location::current()) const {
    if (m_flag != 0)
      fatal(std::string(already_borrowed), location);
    m_flag = -1;
    return RefMut(this);
  }

  // For callers that must report a conflicting borrow instead of stopping:
  // the error's message is the one the fatal borrow would give.
  [[nodiscard]] base::Result<Ref> try_borrow() const {
    if (m_flag < 0 || m_flag == std::numeric_limits<std::int32_t>::max())
      return base::failure(std::string(m_flag < 0 ? already_mutably_borrowed : "too many shared borrows"));
    ++m_flag;
    return Ref(this);
  }
  [[nodiscard]] base::Result<RefMut> try_borrow_mut() const {
    if (m_flag != 0)
      return base::failure(std::string(already_borrowed));
    m_flag = -1;
    return RefMut(this);
  }

  // Whether any borrow is out; `is_borrowed_mut` for the exclusive one only.
  bool is_borrowed() const { return m_flag != 0; }
  bool is_borrowed_mut() const { return m_flag < 0; }

  // Texts of the two conflicts.
  static constexpr const char* already_borrowed = "already borrowed";
  static constexpr const char* already_mutably_borrowed = "already mutably borrowed";

 private:
  mutable std::int32_t m_flag = 0;
  mutable T m_value{};
};

}  // namespace fendrel
