// A first-in, first-out queue over one growable array: grows by doubling and
// keeps its capacity when emptied, so a steady stream costs no allocation.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

#include "fendrel/util/fatal.h"

namespace fendrel {

// Threading: plain value (not synchronised).
template <class T>
class RingBuffer {
 public:
  RingBuffer() = default;
  RingBuffer(RingBuffer&& other) noexcept
      : m_slots(std::move(other.m_slots)),
        m_capacity(std::exchange(other.m_capacity, 0)),
        m_head(std::exchange(other.m_head, 0)),
        m_size(std::exchange(other.m_size, 0)) {}
  RingBuffer& operator=(RingBuffer&&) = delete;
  RingBuffer(const RingBuffer&) = delete;
  RingBuffer& operator=(const RingBuffer&) = delete;
  // Destroys the values still queued, oldest first.
  ~RingBuffer() {
    while (m_size > 0)
      static_cast<void>(pop_front());
  }

  void push_back(T value) {
    if (m_size == m_capacity)
      grow();
    ::new (slot(m_head + m_size)) T(std::move(value));
    ++m_size;
  }

  // The oldest value; the queue must not be empty.
  T pop_front() {
    if (m_size == 0)
      fatal("popped an empty queue");
    T* front = std::launder(reinterpret_cast<T*>(slot(m_head)));
    T value(std::move(*front));
    front->~T();
    m_head = (m_head + 1) % m_capacity;
    --m_size;
    return value;
  }

  std::size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  std::size_t capacity() const { return m_capacity; }

 private:
  struct alignas(T) Storage {
    std::byte bytes[sizeof(T)];
  };

  void* slot(std::size_t index) { return &m_slots[index % m_capacity]; }

  void grow() {
    const std::size_t capacity = m_capacity == 0 ? 16 : m_capacity * 2;
    auto slots = std::make_unique<Storage[]>(capacity);
    for (std::size_t i = 0; i < m_size; ++i) {
      T* from = std::launder(reinterpret_cast<T*>(slot(m_head + i)));
      ::new (&slots[i]) T(std::move(*from));
      from->~T();
    }
    m_slots = std::move(slots);
    m_capacity = capacity;
    m_head = 0;
  }

  std::unique_ptr<Storage[]> m_slots;
  std::size_t m_capacity = 0;
  std::size_t m_head = 0;
  std::size_t m_size = 0;
};

}  // namespace fendrel
