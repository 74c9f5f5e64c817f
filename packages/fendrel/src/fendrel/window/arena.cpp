// Arenas, draw scopes and the thread's current element arena.
#include "fendrel/window/arena.h"

#include <exception>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "fendrel/app/app.h"
#include "fendrel/util/log.h"

namespace fendrel {

namespace {

// Hands out bump-allocated memory for short-lived values and decides when it may be emptied.
// Allocations go from `bump` through `take`, moving to the next chunk when the current one is
// full. A draw opens an `ElementArenaScope`, which raises the arena's depth and becomes the
// thread's current arena; its `exit` yields the token whose `clear` empties the arena once the
// depth is back to 0. Outside any scope, a per-thread fallback arena serves instead.
constexpr std::string_view k_arena_target = "fendrel::arena";

// The innermost open scope's arena on this thread, or null.
thread_local ElementArenaCell* t_current_scope_arena = nullptr;
// Set once the thread's fallback arena was destroyed (the thread is ending).
thread_local bool t_fallback_gone = false;

// The arena goes before the flag is set; the flag is a plain bool, so thread-local destructors
// that run later can still read it and get null instead of a dead holder.
struct FallbackHolder {
  std::unique_ptr<ElementArenaCell> arena;
  ~FallbackHolder() {
    arena.reset();
    t_fallback_gone = true;
  }
};

// Built on a thread's first call, so callers test `t_fallback_gone` before coming here.
FallbackHolder& fallback_holder() {
  thread_local FallbackHolder holder;
  return holder;
}

void log_deferred_clear(std::size_t depth) {
  log_debug(k_arena_target, "deferring arena clear; {} enclosing scope(s) still active", depth);
}

}  // namespace

void arena_ref_after_clear() { fatal("attempted to dereference an ArenaRef after its Arena was cleared"); }

Arena::Arena(std::size_t chunk_size) : m_chunk_size(chunk_size) {
  if (chunk_size == 0)
    fatal("an arena's chunk size must not be 0");
  m_chunks.push_back(Chunk{std::make_unique_for_overwrite<std::byte[]>(chunk_size), 0});
  m_chunks.back().offset = start(m_chunks.back());
}

Arena::~Arena() { force_clear(); }

// Rounds the offset up to `align`, a power of two, and leaves the chunk untouched on failure. With
// offset 0x1003, align 8 and size 16, the block starts at 0x1008 and the offset becomes 0x1018.
void* Arena::take(Chunk& chunk, std::uintptr_t end, std::size_t align, std::size_t size) {
  const std::uintptr_t aligned = (chunk.offset + (align - 1)) & ~(std::uintptr_t{align} - 1);
  // Rounding up near the top of the address range wraps to a small number or 0.
  if (aligned < chunk.offset || aligned == 0)
    return nullptr;
  // Tests the room left by subtraction first, so that `aligned + size` cannot overflow.
  if (size > std::numeric_limits<std::uintptr_t>::max() - aligned || aligned + size > end)
    return nullptr;
  chunk.offset = aligned + size;
  return reinterpret_cast<void*>(aligned);
}

// A block that does not fit leaves the chunk's tail idle until the next clear: with chunks of 100
// bytes, two blocks of 60 land in two chunks.
void* Arena::bump(std::size_t align, std::size_t size) {
  Chunk& chunk = m_chunks[m_current];
  if (void* block = take(chunk, start(chunk) + m_chunk_size, align, size))
    return block;
  return allocate_next_chunk(align, size);
}

void* Arena::allocate_next_chunk(std::size_t align, std::size_t size) {
  ++m_current;
  // Chunks kept from before the last clear are used again; memory is allocated only past the last
  // one.
  if (m_current == m_chunks.size()) {
    m_chunks.push_back(Chunk{std::make_unique_for_overwrite<std::byte[]>(m_chunk_size), 0});
    m_chunks.back().offset = start(m_chunks.back());
    log(LogLevel::Trace, k_arena_target,
        fmt::format("increased element arena capacity to {}kb", m_chunks.size() * m_chunk_size / 1024));
  }
  Chunk& chunk = m_chunks[m_current];
  void* block = take(chunk, start(chunk) + m_chunk_size, align, size);
  if (!block) {
    // Nothing of this call stays behind: the next allocation starts from the
    // same chunk.
    --m_current;
    fatal(fmt::format("Arena chunk_size of {} is too small to allocate {} bytes", m_chunk_size, size));
  }
  return block;
}

void Arena::clear() {
  if (m_scope_depth > 0) {
    log_deferred_clear(m_scope_depth);
    return;
  }
  force_clear();
}

void Arena::force_clear() {
  // Handles must turn invalid before any value is destroyed. The two flags alternate: flag A is
  // retired here, B is revived for the next generation, and the following clear can revive A if
  // its handles are gone.
  m_valid.invalidate();
  if (m_spare_valid.revive()) {
    std::swap(m_valid, m_spare_valid);
  } else {
    // A handle of the older generation is still held: it keeps its invalid
    // flag, and the current one waits as the spare.
    m_spare_valid = std::move(m_valid);
    m_valid = ArenaValidity();
  }
  std::vector<Element> elements;
  // The records are moved out first, so the loop below walks a vector that no release can change.
  elements.swap(m_elements);
  // A release that fails does not keep the later ones from running; the
  // first failure goes on unwinding afterwards.
  std::exception_ptr failure;
  for (const Element& element : elements) {
    try {
      element.release(element.value);
    } catch (...) {
      if (!failure)
        failure = std::current_exception();
    }
  }
  // Chunks after `m_current` were not filled since the last clear and are already rewound.
  for (std::size_t i = 0; i <= m_current && i < m_chunks.size(); ++i)
    m_chunks[i].offset = start(m_chunks[i]);
  m_current = 0;
  elements.clear();
  if (m_elements.empty())
    m_elements.swap(elements);  // keep the grown capacity
  if (failure)
    std::rethrow_exception(failure);
}

void Arena::end_scope() {
  if (m_scope_depth == 0)
    fatal("Arena::end_scope called without a matching begin_scope");
  --m_scope_depth;
}

void ArenaClearNeeded::clear(App& app) && {
  if (m_arena != app.element_arena())
    fatal("ArenaClearNeeded::clear called with a different App than the draw ran against");
  auto arena = m_arena->borrow_mut();
  // A token from a nested draw finds the outer draw's scope still open and leaves the values to a
  // later clear.
  if (arena->scope_depth() > 0) {
    log_deferred_clear(arena->scope_depth());
    return;
  }
  arena->force_clear();
}

ElementArenaScope::ElementArenaScope(std::shared_ptr<ElementArenaCell> arena)
    : m_arena(std::move(arena)), m_previous(t_current_scope_arena) {
  // The borrow ends with this statement, leaving the cell free for the draw's allocations. It
  // comes before the thread's pointer changes, so a failed borrow leaves that pointer as it was.
  m_arena->borrow_mut()->begin_scope();
  t_current_scope_arena = m_arena.get();
}

void ElementArenaScope::end() {
  if (m_ended)
    return;
  // Makes the destructor's call after `exit` do nothing, so the depth drops once per scope.
  m_ended = true;
  t_current_scope_arena = m_previous;
  m_arena->borrow_mut()->end_scope();
}

ElementArenaScope::~ElementArenaScope() noexcept(false) {
  const bool unwinding = std::uncaught_exceptions() > 0;
  if (unwinding) {
    // Restore the thread's state without stopping again on the way out.
    if (!m_ended) {
      m_ended = true;
      t_current_scope_arena = m_previous;
      // The cell may still be borrowed by a frame being unwound, hence the attempt instead of
      // `borrow_mut`.
      if (auto arena = m_arena->try_borrow_mut(); arena && (*arena)->scope_depth() > 0)
        (*arena)->end_scope();
    }
    return;
  }
  end();
  if (!m_exited)
    log_error("fendrel::window",
              "ElementArenaScope dropped without calling exit(); the arena clear for this draw was never requested");
}

ArenaClearNeeded ElementArenaScope::exit(const std::shared_ptr<ElementArenaCell>& arena) {
  if (arena != m_arena)
    fatal("ElementArenaScope::exit called with a different arena than was entered");
  m_exited = true;
  // Closes the scope before the token exists, so this draw does not hold back its own clear.
  end();
  return ArenaClearNeeded(m_arena);
}

ElementArenaCell* current_element_arena_cell() {
  if (ElementArenaCell* cell = t_current_scope_arena)
    return cell;
  if (t_fallback_gone)
    return nullptr;
  FallbackHolder& holder = fallback_holder();
  if (!holder.arena)
    holder.arena = std::make_unique<ElementArenaCell>(std::in_place, k_element_arena_chunk_size);
  return holder.arena.get();
}

void clear_fallback_element_arena_if_unused() {
  if (t_current_scope_arena || t_fallback_gone)
    return;
  FallbackHolder& holder = fallback_holder();
  // Tested before `borrow_mut`, since a flush may end while a callback is still running in the
  // fallback arena.
  if (!holder.arena || holder.arena->is_borrowed())
    return;
  auto arena = holder.arena->borrow_mut();
  if (arena->scope_depth() > 0 || arena->value_count() == 0 || arena->has_outstanding_handles())
    return;
  arena->force_clear();
}

const Arena* fallback_element_arena() {
  if (t_fallback_gone)
    return nullptr;
  FallbackHolder& holder = fallback_holder();
  return holder.arena ? &holder.arena->borrow().get() : nullptr;
}

bool element_arena_scope_active() { return t_current_scope_arena != nullptr; }

}  // namespace fendrel
