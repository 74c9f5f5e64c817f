// The reference counts of every entity handle, in a table that handles reach
// without the application, so that they may be cloned and dropped anywhere.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "fendrel/entity/entity_id.h"

namespace fendrel {

// One atomic count per reserved entity, with the slot versions, the free list
// (last freed, first reused) and the ids whose count reached 0 since the last
// flush. Index 0 is a sentinel that is never handed out.
//
// Counting takes the shared lock and one atomic operation; reserving, the
// 1 → 0 step (which queues the id) and freeing take the exclusive lock. The
// counts sit in chunks that never move, so a count's address is stable while
// the table grows. Owned by the entity map through the only strong pointer;
// handles hold weak pointers and do nothing once the map is gone.
//
// Threading: thread-safe.
class EntityRefCounts {
 public:
  EntityRefCounts();
  EntityRefCounts(const EntityRefCounts&) = delete;
  EntityRefCounts& operator=(const EntityRefCounts&) = delete;

  // A new id with count 1: the most recently freed slot under its next odd
  // version, else a new slot with version 1. Fatal "SlotMap is full" when
  // every index is taken.
  EntityId reserve();

  // One more strong handle of `id`. Fatal "detected over-release of a
  // entity" without a slot, "Detected over-release of a entity." at count 0.
  void increment(EntityId id);

  // One strong handle of `id` fewer; the 1 → 0 step queues the id for the
  // next flush. Fatal "detected over-release of a handle." without a slot,
  // "Detected over-release of a entity." at count 0.
  void decrement(EntityId id);

  // One more strong handle of `id` unless it was released or its count is 0
  // (queued for release): a count of 0 never rises again.
  bool try_increment(EntityId id);

  // The ids queued since the last call, in the order their counts reached 0;
  // each slot is freed (its version advances and it heads the free list).
  // `on_freed` runs for each id under the exclusive lock and must not touch
  // the table.
  template <class OnFreed>
  std::vector<EntityId> take_dropped(OnFreed&& on_freed);

  // Whether ids may be queued since the last `take_dropped`: lets the flush
  // skip the exclusive lock when nothing was dropped.
  bool may_have_dropped() const { return m_has_dropped.load(std::memory_order_acquire); }

  // For tests and diagnostics: the count of a live slot, or none.
  std::optional<std::uint32_t> count(EntityId id) const;
  std::size_t live_count() const;

 private:
  static constexpr std::size_t k_chunk_slots = 4096;
  static constexpr std::uint32_t k_no_slot = 0xFFFF'FFFF;

  struct Slot {
    std::atomic<std::uint32_t> count{0};
    std::uint32_t version = 0;  // odd while live; written under the exclusive lock
    std::uint32_t next_free = k_no_slot;
  };

  Slot* find(EntityId id) const;
  Slot& slot_at(std::uint32_t index) const {
    return m_chunks[index / k_chunk_slots][index % k_chunk_slots];
  }
  void free_slot(EntityId id);

  mutable std::shared_mutex m_mutex;
  std::vector<std::unique_ptr<Slot[]>> m_chunks;
  std::uint32_t m_slot_count = 0;  // sentinel included
  std::uint32_t m_free_head = k_no_slot;
  std::size_t m_live = 0;
  std::vector<EntityId> m_dropped;
  std::atomic<bool> m_has_dropped{false};
};

template <class OnFreed>
std::vector<EntityId> EntityRefCounts::take_dropped(OnFreed&& on_freed) {
  std::unique_lock lock(m_mutex);
  m_has_dropped.store(false, std::memory_order_relaxed);
  std::vector<EntityId> dropped = std::move(m_dropped);
  m_dropped.clear();
  for (EntityId id : dropped) {
    free_slot(id);
    on_freed(id);
  }
  return dropped;
}

}  // namespace fendrel
