// The application's focus table: one slot per focusable element, counted by
// its `FocusHandle`s on any thread, released by the effect flush after its
// last handle went.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <vector>

#include "fendrel/util/slot_map.h"
#include "fendrel/window/focus_id.h"

namespace fendrel {

// The value of a slot: the count of live handles, the tab index and whether
// the element is a tab stop. Threading: the count is atomic; the rest is
// written once, at creation.
struct FocusRef {
  std::atomic<std::size_t> ref_count{1};
  std::int64_t tab_index = 0;
  bool tab_stop = false;
};

// Slots behind a reader-writer lock: handles count under the shared lock,
// creating and freeing slots take the exclusive one.
//
// Threading: thread-safe.
class FocusMap {
 public:
  // A new slot with count 1 (a freed slot is reused under a new version).
  FocusId insert();

  // One more handle of `id` unless it is gone or its count is 0 (never
  // raised again); the slot's tab index and flag.
  struct Counted {
    std::int64_t tab_index;
    bool tab_stop;
  };
  std::optional<Counted> try_increment(FocusId id) const;
  // One handle fewer; the slot stays, with count 0, until `release_unused`.
  void decrement(FocusId id) const;

  // The ids whose count is 0, in slot order.
  std::vector<FocusId> unused_ids() const;
  // Whether a count reached 0 since the last `unused_ids`: lets the flush
  // skip the walk when no handle was dropped to 0.
  bool may_have_unused() const { return m_may_have_unused.load(std::memory_order_acquire); }
  // Frees the slot of `id` if its count is still 0; false otherwise.
  bool release_if_unused(FocusId id);

  // For tests: the count of a live slot, or none.
  std::optional<std::size_t> count(FocusId id) const;
  std::size_t size() const;

 private:
  mutable std::shared_mutex m_mutex;
  SlotMap<FocusId, std::unique_ptr<FocusRef>> m_slots;
  mutable std::atomic<bool> m_may_have_unused{false};
};

class WeakFocusHandle;

// A counted handle of a focusable element: each accounts for one unit of its
// slot's count. Threading: thread-safe; may be cloned and dropped anywhere.
class FocusHandle {
 public:
  // A new id in `map`.
  explicit FocusHandle(std::shared_ptr<FocusMap> map);
  FocusHandle(const FocusHandle& other);
  FocusHandle(FocusHandle&& other) noexcept = default;
  FocusHandle& operator=(const FocusHandle& other);
  FocusHandle& operator=(FocusHandle&& other) noexcept;
  ~FocusHandle();

  // A handle of `id` while its count is above 0, else none.
  static std::optional<FocusHandle> for_id(FocusId id, const std::shared_ptr<FocusMap>& map);

  FocusId id() const { return m_id; }
  std::int64_t tab_index() const { return m_tab_index; }
  bool tab_stop() const { return m_tab_stop; }
  FocusHandle&& tab_index(std::int64_t index) && {
    m_tab_index = index;
    return std::move(*this);
  }
  FocusHandle&& tab_stop(bool tab_stop) && {
    m_tab_stop = tab_stop;
    return std::move(*this);
  }
  WeakFocusHandle downgrade() const;

  friend bool operator==(const FocusHandle& a, const FocusHandle& b) { return a.m_id == b.m_id; }

 private:
  FocusHandle(FocusId id, std::shared_ptr<FocusMap> map, std::int64_t tab_index, bool tab_stop)
      : m_id(id), m_map(std::move(map)), m_tab_index(tab_index), m_tab_stop(tab_stop) {}

  FocusId m_id;
  std::shared_ptr<FocusMap> m_map;
  std::int64_t m_tab_index = 0;
  bool m_tab_stop = false;
};

// An uncounted handle. Threading: thread-safe.
class WeakFocusHandle {
 public:
  WeakFocusHandle(FocusId id, std::weak_ptr<FocusMap> map) : m_id(id), m_map(std::move(map)) {}

  FocusId id() const { return m_id; }
  // A handle while the map lives and the id's count is above 0.
  std::optional<FocusHandle> upgrade() const;

 private:
  FocusId m_id;
  std::weak_ptr<FocusMap> m_map;
};

}  // namespace fendrel
