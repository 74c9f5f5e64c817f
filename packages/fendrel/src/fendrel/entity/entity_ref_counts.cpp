// Entity reference counts.
#include "fendrel/entity/entity_ref_counts.h"

#include <mutex>
#include <optional>

#include "fendrel/util/fatal.h"

namespace fendrel {

// Keeps one atomic count per id in a chunked slot table. An id starts in reserve with count 1,
// moves through increment, try_increment and decrement, and is queued in m_dropped when its count
// reaches 0. Its slot returns to the free list only when take_dropped calls free_slot. The shared
// lock keeps the table's layout fixed while counts change atomically; changes to versions, lists
// or chunks need the exclusive lock.
EntityRefCounts::EntityRefCounts() {
  m_chunks.push_back(std::make_unique<Slot[]>(k_chunk_slots));
  m_slot_count = 1;  // the sentinel: count 0, version 0, never handed out
}

// The caller must hold m_mutex in either mode, since reserve may reallocate m_chunks.
EntityRefCounts::Slot* EntityRefCounts::find(EntityId id) const {
  if (id.index == 0 || id.index >= m_slot_count)
    return nullptr;
  Slot& slot = slot_at(id.index);
  if (slot.version != id.version || (slot.version & 1) == 0)
    return nullptr;
  return &slot;
}

EntityId EntityRefCounts::reserve() {
  std::unique_lock lock(m_mutex);
  std::uint32_t index;
  if (m_free_head != k_no_slot) {
    index = m_free_head;
    Slot& slot = slot_at(index);
    m_free_head = slot.next_free;
    // A freed slot's version is even, so this yields the next odd one: 1 becomes 2 on freeing and
    // 3 here, and ids carrying 1 no longer match.
    slot.version = (slot.version + 1) | 1;
  } else {
    // Index 0xFFFFFFFF is the null key and never produced.
    if (m_slot_count == k_no_slot)
      fatal("SlotMap is full");
    index = m_slot_count;
    // With one chunk of 4096 slots, index 4095 still fits; index 4096 gives 1 == 1 and adds the
    // second chunk.
    if (index / k_chunk_slots == m_chunks.size())
      m_chunks.push_back(std::make_unique<Slot[]>(k_chunk_slots));
    ++m_slot_count;
    slot_at(index).version = 1;
  }
  Slot& slot = slot_at(index);
  slot.next_free = k_no_slot;
  slot.count.store(1, std::memory_order_relaxed);
  ++m_live;
  return EntityId{index, slot.version};
}

void EntityRefCounts::increment(EntityId id) {
  std::shared_lock lock(m_mutex);
  Slot* slot = find(id);
  if (!slot)
    fatal("detected over-release of a entity");
  if (slot->count.fetch_add(1, std::memory_order_relaxed) == 0)
    fatal("Detected over-release of a entity.");
}

void EntityRefCounts::decrement(EntityId id) {
  {
    // This scope must end before the exclusive lock is requested: a std::shared_mutex cannot be
    // upgraded by a thread that still holds it shared.
    std::shared_lock lock(m_mutex);
    Slot* slot = find(id);
    if (!slot)
      fatal("detected over-release of a handle.");
    // fetch_sub returns the old count, so exactly one caller sees 1 and queues the id.
    const std::uint32_t before = slot->count.fetch_sub(1, std::memory_order_acq_rel);
    if (before == 0)
      fatal("Detected over-release of a entity.");
    if (before != 1)
      return;
  }
  // The count is 0 and stays so (upgrades refuse 0, and no strong handle is
  // left to clone), and the slot cannot be freed before the id is queued, so
  // the exclusive lock may be taken afresh.
  std::unique_lock lock(m_mutex);
  m_dropped.push_back(id);
  // Set under the same lock that take_dropped holds while clearing it, so a queued id is never
  // left with the flag false.
  m_has_dropped.store(true, std::memory_order_release);
}

bool EntityRefCounts::try_increment(EntityId id) {
  std::shared_lock lock(m_mutex);
  Slot* slot = find(id);
  if (!slot)
    return false;
  std::uint32_t count = slot->count.load(std::memory_order_relaxed);
  while (count != 0) {
    // A failed exchange reloads count, so a drop to 0 by another thread ends the loop; a plain
    // fetch_add would raise 0 to 1.
    if (slot->count.compare_exchange_weak(count, count + 1, std::memory_order_acquire, std::memory_order_relaxed))
      return true;
  }
  return false;
}

// Takes no lock itself: the caller already holds m_mutex exclusively, and it is not recursive.
void EntityRefCounts::free_slot(EntityId id) {
  Slot* slot = find(id);
  if (!slot)
    fatal("a dropped entity has no count slot");
  slot->version += 1;
  slot->next_free = m_free_head;
  m_free_head = id.index;
  --m_live;
}

// An id that is queued but not yet freed reports 0, not nullopt.
std::optional<std::uint32_t> EntityRefCounts::count(EntityId id) const {
  std::shared_lock lock(m_mutex);
  const Slot* slot = find(id);
  if (!slot)
    return std::nullopt;
  return slot->count.load(std::memory_order_relaxed);
}

// Includes queued ids, because m_live falls only in free_slot.
std::size_t EntityRefCounts::live_count() const {
  std::shared_lock lock(m_mutex);
  return m_live;
}

}  // namespace fendrel
