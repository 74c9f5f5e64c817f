// A growable array whose elements never move, stored in fixed chunks, so that
// references stay valid while a nested computation appends nodes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fendrel/util/fatal.h"

namespace fendrel::layout {

// Elements are default-constructed a chunk at a time and kept across clear(),
// so their own buffers keep their capacity for the next frame. `clear` only
// resets the count; callers reinitialise an element when they reuse it.
//
// Threading: single-sequence (no synchronisation).
template <class T, std::size_t ChunkBits = 8>
class StableVector {
 public:
  static constexpr std::size_t chunk_size = std::size_t{1} << ChunkBits;

  std::size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }

  // The range check stays on in every build; its failure path lives out of
  // line so that the check itself inlines into the layout's hot loops.
  T& operator[](std::size_t index) {
    if (index >= m_size) [[unlikely]]
      out_of_range();
    return m_chunks[index >> ChunkBits][index & (chunk_size - 1)];
  }
  const T& operator[](std::size_t index) const {
    if (index >= m_size) [[unlikely]]
      out_of_range();
    return m_chunks[index >> ChunkBits][index & (chunk_size - 1)];
  }

  // Makes room for one more element and returns it: a fresh default element
  // the first time the slot is used, the element left by an earlier clear()
  // otherwise.
  T& grow() {
    if ((m_size >> ChunkBits) == m_chunks.size()) [[unlikely]]
      add_chunk();
    T& slot = m_chunks[m_size >> ChunkBits][m_size & (chunk_size - 1)];
    ++m_size;
    return slot;
  }

  // The slot at `index` when its chunk has been made, in use or not; null
  // otherwise. Lets callers ask for memory ahead of use.
  [[gnu::always_inline]] const T* slot_if_made(std::size_t index) const {
    const std::size_t chunk = index >> ChunkBits;
    return chunk < m_chunks.size() ? &m_chunks[chunk][index & (chunk_size - 1)] : nullptr;
  }

  // Grows to at least `count` elements.
  void ensure_size(std::size_t count) {
    while (capacity() < count)
      add_chunk();
    m_size = std::max(m_size, count);
  }

  void clear() { m_size = 0; }
  // Elements held in chunks already made.
  std::size_t capacity() const { return m_chunks.size() * chunk_size; }

 private:
  [[noreturn, gnu::cold, gnu::noinline]] static void out_of_range() { fatal("stable vector index out of range"); }
  [[gnu::noinline]] void add_chunk() { m_chunks.push_back(std::make_unique<T[]>(chunk_size)); }

  std::vector<std::unique_ptr<T[]>> m_chunks;
  std::size_t m_size = 0;
};

}  // namespace fendrel::layout
