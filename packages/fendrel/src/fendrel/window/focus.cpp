// The focus table and its handles.
#include "fendrel/window/focus.h"

#include <mutex>

#include "fendrel/util/fatal.h"

namespace fendrel {

FocusId FocusMap::insert() {
  std::unique_lock lock(m_mutex);
  // An atomic count cannot be moved, so each record is boxed and the table may shift its slots.
  return m_slots.insert(std::make_unique<FocusRef>());
}

std::optional<FocusMap::Counted> FocusMap::try_increment(FocusId id) const {
  std::shared_lock lock(m_mutex);
  const std::unique_ptr<FocusRef>* slot = m_slots.get(id);
  if (!slot)
    return std::nullopt;
  FocusRef& ref = **slot;
  std::size_t count = ref.ref_count.load(std::memory_order_relaxed);
  // A failed exchange reloads `count`, so the loop retries with the current value. If the last
  // handle goes between the load and the exchange, 1 becomes 0 and the loop ends without reviving
  // the slot.
  while (count != 0) {
    if (ref.ref_count.compare_exchange_weak(count, count + 1, std::memory_order_acquire, std::memory_order_relaxed))
      return Counted{ref.tab_index, ref.tab_stop};
  }
  return std::nullopt;
}

void FocusMap::decrement(FocusId id) const {
  std::shared_lock lock(m_mutex);
  const std::unique_ptr<FocusRef>* slot = m_slots.get(id);
  if (!slot)
    fatal("detected over-release of a focus handle");
  // `fetch_sub` returns the value before the subtraction, so 1 means this was the last handle. The
  // slot is only marked here, since freeing it takes the exclusive lock.
  const std::size_t before = (*slot)->ref_count.fetch_sub(1, std::memory_order_acq_rel);
  if (before == 0)
    fatal("detected over-release of a focus handle");
  if (before == 1)
    m_may_have_unused.store(true, std::memory_order_release);
}

std::vector<FocusId> FocusMap::unused_ids() const {
  std::shared_lock lock(m_mutex);
  // Cleared before the walk: clearing it afterwards would wipe out the mark of a handle dropped
  // meanwhile.
  m_may_have_unused.store(false, std::memory_order_relaxed);
  std::vector<FocusId> ids;
  m_slots.for_each([&](FocusId id, const std::unique_ptr<FocusRef>& ref) {
    if (ref->ref_count.load(std::memory_order_acquire) == 0)
      ids.push_back(id);
  });
  return ids;
}

bool FocusMap::release_if_unused(FocusId id) {
  std::unique_lock lock(m_mutex);
  const std::unique_ptr<FocusRef>* slot = m_slots.get(id);
  // An id listed earlier may be gone by now, so it is checked again. Counts change only under the
  // shared lock, so a 0 seen here holds until the removal.
  if (!slot || (*slot)->ref_count.load(std::memory_order_acquire) != 0)
    return false;
  m_slots.remove(id);
  return true;
}

std::optional<std::size_t> FocusMap::count(FocusId id) const {
  std::shared_lock lock(m_mutex);
  const std::unique_ptr<FocusRef>* slot = m_slots.get(id);
  if (!slot)
    return std::nullopt;
  return (*slot)->ref_count.load(std::memory_order_relaxed);
}

std::size_t FocusMap::size() const {
  std::shared_lock lock(m_mutex);
  return m_slots.size();
}

// `m_id` is declared before `m_map`, so `insert` runs before `map` is moved from. The new slot's
// initial count of 1 belongs to this handle.
FocusHandle::FocusHandle(std::shared_ptr<FocusMap> map) : m_id(map->insert()), m_map(std::move(map)) {}

FocusHandle::FocusHandle(const FocusHandle& other)
    : m_id(other.m_id), m_map(other.m_map), m_tab_index(other.m_tab_index), m_tab_stop(other.m_tab_stop) {
  if (m_map && !m_map->try_increment(m_id))
    fatal("cloned a focus handle whose slot is gone");
}

FocusHandle& FocusHandle::operator=(const FocusHandle& other) {
  // The temporary takes its count before the move assignment gives up the old one, so a shared
  // slot never touches 0 in between.
  if (this != &other)
    *this = FocusHandle(other);
  return *this;
}

FocusHandle& FocusHandle::operator=(FocusHandle&& other) noexcept {
  if (this != &other) {
    if (m_map)
      m_map->decrement(m_id);
    m_id = other.m_id;
    // Leaves `other` without a map, so its destructor does not give back the count taken over
    // here.
    m_map = std::move(other.m_map);
    m_tab_index = other.m_tab_index;
    m_tab_stop = other.m_tab_stop;
  }
  return *this;
}

FocusHandle::~FocusHandle() {
  if (m_map)
    m_map->decrement(m_id);
}

std::optional<FocusHandle> FocusHandle::for_id(FocusId id, const std::shared_ptr<FocusMap>& map) {
  std::optional<FocusMap::Counted> counted = map->try_increment(id);
  if (!counted)
    return std::nullopt;
  // The private constructor adopts the count `try_increment` just took and adds none.
  return FocusHandle(id, map, counted->tab_index, counted->tab_stop);
}

WeakFocusHandle FocusHandle::downgrade() const { return WeakFocusHandle(m_id, m_map); }

std::optional<FocusHandle> WeakFocusHandle::upgrade() const {
  std::shared_ptr<FocusMap> map = m_map.lock();
  if (!map)
    return std::nullopt;
  return FocusHandle::for_id(m_id, map);
}

}  // namespace fendrel
