// Bump arenas for values that live for one frame or one effect flush: the
// elements of a draw and the events of a flush. Values are destroyed all at
// once by a clear; handles carry the arena's validity flag, so one used after
// its clear stops the program with a clear message instead of reaching freed
// memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "fendrel/util/checked_cell.h"
#include "fendrel/util/fatal.h"

namespace fendrel {

class App;

// A shared boolean with a plain (non-atomic) count: the arena holds one share
// per generation, every handle of that generation another.
//
// Threading: single-thread, as its arena.
class ArenaValidity {
 public:
  ArenaValidity() : m_cell(new Cell{1, true}) {}
  // No flag at all: never valid, and neither copied nor revived. What an
  // empty handle holds, so that it costs no allocation.
  static ArenaValidity none() { return ArenaValidity(static_cast<Cell*>(nullptr)); }
  ArenaValidity(const ArenaValidity& other) : m_cell(other.m_cell) { ++m_cell->shares; }
  ArenaValidity(ArenaValidity&& other) noexcept : m_cell(std::exchange(other.m_cell, nullptr)) {}
  ArenaValidity& operator=(ArenaValidity other) noexcept {
    std::swap(m_cell, other.m_cell);
    return *this;
  }
  ~ArenaValidity() {
    if (m_cell && --m_cell->shares == 0)
      delete m_cell;
  }

  bool valid() const { return m_cell && m_cell->valid; }
  void invalidate() { m_cell->valid = false; }
  std::uint32_t shares() const { return m_cell ? m_cell->shares : 0; }
  // Makes the flag valid again when this is its only share: no handle can
  // tell, and an arena that clears every frame need not allocate a new one.
  // Returns whether it did.
  bool revive() {
    if (!m_cell || m_cell->shares != 1)
      return false;
    m_cell->valid = true;
    return true;
  }

 private:
  struct Cell {
    std::uint32_t shares;
    bool valid;
  };
  explicit ArenaValidity(Cell* cell) : m_cell(cell) {}
  Cell* m_cell;
};

// Fatal "attempted to dereference an ArenaRef after its Arena was cleared".
[[noreturn]] void arena_ref_after_clear();

template <class T>
class ArenaPtr;

// A handle of a value in an arena. It does not own the value (the arena's
// clear destroys it); every access checks that the arena was not cleared
// since the value was made.
//
// Threading: single-thread, as its arena.
template <class T>
class ArenaBox {
 public:
  decltype(auto) get() const requires(!std::is_void_v<T>) {
    if (!m_valid.valid())
      arena_ref_after_clear();
    return *m_value;
  }
  T* pointer() const {
    if (!m_valid.valid())
      arena_ref_after_clear();
    return m_value;
  }
  decltype(auto) operator*() const requires(!std::is_void_v<T>) { return get(); }
  T* operator->() const { return pointer(); }

  // Whether the arena was not cleared since the value was made.
  bool is_valid() const { return m_valid.valid(); }

  // The same value through an erased pointer (`ArenaBox<const void>`);
  // checks validity like any access.
  template <class U>
  ArenaBox<U> erase() const {
    return ArenaBox<U>(static_cast<U*>(pointer()), m_valid);
  }

 private:
  friend class Arena;
  template <class U>
  friend class ArenaBox;
  template <class U>
  friend class ArenaPtr;
  ArenaBox(T* value, ArenaValidity valid) : m_value(value), m_valid(std::move(valid)) {}

  T* m_value;
  ArenaValidity m_valid;
};

// Chunks of a fixed size, filled by a pointer bump and kept across clears; a
// record per value of how to destroy it, run in allocation order by the
// clear; a validity flag replaced on every clear; and a count of open draw
// scopes, during which `clear` waits.
//
// Threading: single-thread (the application's arenas on the main thread, a
// fallback arena on its own thread).
class Arena {
 public:
  // Fatal with a chunk size of 0.
  explicit Arena(std::size_t chunk_size);
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  // Destroys every value, whatever the scope depth, then frees the chunks.
  ~Arena();

  // Places the value that `make()` returns. Fatal "Arena chunk_size of {} is
  // too small to allocate {} bytes" when it cannot fit a fresh chunk.
  template <class F>
  auto alloc(F&& make) -> ArenaBox<std::invoke_result_t<F&>> {
    using T = std::invoke_result_t<F&>;
    void* block = bump(alignof(T), sizeof(T));
    T* value = ::new (block) T(std::invoke(make));
    m_elements.push_back(Element{value, [](void* p) { std::destroy_at(static_cast<T*>(p)); }});
    return ArenaBox<T>(value, m_valid);
  }

  // Clears now when no scope is open; otherwise logs that the clear waits
  // and keeps everything.
  void clear();
  // Invalidates every handle, destroys every value oldest first and empties
  // the chunks (keeping their memory), whatever the scope depth.
  void force_clear();

  void begin_scope() { ++m_scope_depth; }
  // Fatal "Arena::end_scope called without a matching begin_scope" at depth 0.
  void end_scope();

  std::size_t scope_depth() const { return m_scope_depth; }
  std::size_t chunk_size() const { return m_chunk_size; }
  std::size_t chunk_count() const { return m_chunks.size(); }
  std::size_t current_chunk_index() const { return m_current; }
  // Values made since the last clear.
  std::size_t value_count() const { return m_elements.size(); }
  // Whether a handle of the current generation is still held somewhere.
  bool has_outstanding_handles() const { return m_valid.shares() > 1; }

 private:
  struct Chunk {
    std::unique_ptr<std::byte[]> memory;
    std::uintptr_t offset;  // next free byte
  };
  struct Element {
    void* value;
    void (*release)(void*);
  };

  void* bump(std::size_t align, std::size_t size);
  void* allocate_next_chunk(std::size_t align, std::size_t size);
  std::uintptr_t start(const Chunk& chunk) const { return reinterpret_cast<std::uintptr_t>(chunk.memory.get()); }
  static void* take(Chunk& chunk, std::uintptr_t end, std::size_t align, std::size_t size);

  std::vector<Chunk> m_chunks;
  std::vector<Element> m_elements;
  ArenaValidity m_valid;
  // The flag of the generation before the current one, revived by the next
  // clear when no handle of that generation is left.
  ArenaValidity m_spare_valid;
  std::size_t m_chunk_size;
  std::size_t m_current = 0;
  std::size_t m_scope_depth = 0;
};

// The application's element arena: one arena in a cell that a draw borrows
// while it runs a callback in it.
using ElementArenaCell = CheckedCell<Arena>;

// The token a draw returns: clearing it after the frame is presented drops
// every element of that frame.
//
// Threading: main-thread-only.
class [[nodiscard]] ArenaClearNeeded {
 public:
  explicit ArenaClearNeeded(std::shared_ptr<ElementArenaCell> arena) : m_arena(std::move(arena)) {}

  // Fatal "ArenaClearNeeded::clear called with a different App than the draw
  // ran against" when `app` does not own the arena. Clears it when no scope
  // is open; otherwise logs that the clear waits.
  void clear(App& app) &&;

 private:
  std::shared_ptr<ElementArenaCell> m_arena;
};

// Makes an arena the thread's current element arena for the span of a draw,
// and keeps a count of the draws open on it, during which its clear waits.
//
// Threading: main-thread-only (the current arena is per thread).
class ElementArenaScope {
 public:
  // Fatal when the arena's cell is borrowed.
  explicit ElementArenaScope(std::shared_ptr<ElementArenaCell> arena);
  ElementArenaScope(const ElementArenaScope&) = delete;
  ElementArenaScope& operator=(const ElementArenaScope&) = delete;
  // Restores the previous current arena and closes the scope; logs an error
  // when `exit` was never called (unless the thread is unwinding).
  ~ElementArenaScope() noexcept(false);

  // Ends the scope and returns the token that clears `arena`. Fatal
  // "ElementArenaScope::exit called with a different arena than was entered"
  // for another arena.
  ArenaClearNeeded exit(const std::shared_ptr<ElementArenaCell>& arena);

 private:
  void end();

  std::shared_ptr<ElementArenaCell> m_arena;
  ElementArenaCell* m_previous;
  bool m_exited = false;
  bool m_ended = false;
};

// The thread's current element arena: that of the innermost open scope,
// else the thread's fallback (made on first use); null when the fallback is
// already gone because the thread is ending.
ElementArenaCell* current_element_arena_cell();

// The typed front: returns what `f(arena)` returns, run once on the current
// element arena while it is borrowed. Called for every element of every
// frame, so it calls `f` directly rather than through the erased form.
// Fatal "cannot access a Thread Local Storage value during or after
// destruction" when the thread is ending.
template <class F>
auto with_element_arena(F&& f) -> std::invoke_result_t<F&, Arena&> {
  ElementArenaCell* cell = current_element_arena_cell();
  if (!cell)
    fatal("cannot access a Thread Local Storage value during or after destruction");
  auto arena = cell->borrow_mut();
  return f(*arena);
}

// The size of the element and event arenas' chunks, and of the fallback's.
inline constexpr std::size_t k_element_arena_chunk_size = 1024 * 1024;

// The end of an effect flush calls this: the thread's fallback arena is
// cleared when no scope is open on the thread and no handle of its values is
// still held, so elements made outside any draw do not pile up for the
// thread's life.
void clear_fallback_element_arena_if_unused();

// Whether an element-arena scope (a window's draw) is open on this thread.
bool element_arena_scope_active();

// For tests: the thread's fallback arena when it was made, else null.
const Arena* fallback_element_arena();

}  // namespace fendrel
