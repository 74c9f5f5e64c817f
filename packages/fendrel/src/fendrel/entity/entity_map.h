// The store of every entity state: slots reserved and filled, states lent out
// for one update at a time, the record of which entities were read, and the
// states of released entities handed back to the flush that releases them.
#pragma once

#include <cstdint>
#include <memory>
#include <source_location>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "fendrel/entity/entity.h"
#include "fendrel/entity/entity_id_set.h"
#include "fendrel/util/type_id.h"

namespace fendrel {

// Ends the program: "cannot <operation> <type name> while it is already
// being updated".
[[noreturn]] void double_lease_panic(std::string_view operation, std::string_view type_name,
                                     std::source_location location = std::source_location::current());

// A state while it is lent out for an update. It must go back through
// `EntityMap::end_lease_inner`; dropped with its state still inside it is
// fatal ("Leases must be ended with EntityMap::end_lease"), except while the
// thread unwinds from another failure: then the state is dropped quietly and
// the entity stays without one.
//
// Threading: main-thread-only.
class LeaseInner {
 public:
  LeaseInner() = default;
  explicit LeaseInner(std::unique_ptr<AnyBox> state) : m_state(std::move(state)) {}
  LeaseInner(LeaseInner&&) noexcept = default;
  LeaseInner& operator=(LeaseInner&&) = delete;
  ~LeaseInner() noexcept(false);

  explicit operator bool() const { return m_state != nullptr; }
  AnyBox& state() const { return *m_state; }

 private:
  friend class EntityMap;
  std::unique_ptr<AnyBox> m_state;
};

// Threading: main-thread-only; the reference counts it owns are shared with
// handles on any thread.
class EntityMap {
 public:
  using IdSet = EntityIdSet;

  EntityMap();
  EntityMap(EntityMap&&) noexcept = default;
  EntityMap& operator=(EntityMap&&) = delete;
  // Drops the states still stored in index order, with no release step, then
  // the accessed set, then the reference counts (handles become inert).
  ~EntityMap();

  // A new id with count 1 whose state is not stored yet.
  template <class T>
  Slot<T> reserve() {
    const EntityId id = m_counts->reserve();
    return Slot<T>(Entity<T>(AnyEntity(id, TypeId::of<T>(), m_counts)));
  }

  // Stores `state` under the slot's id (a state stored there already is
  // dropped) and returns the slot's handle.
  template <class T>
  Entity<T> insert(Slot<T> slot, T state) {
    insert_erased(slot.entity_id(), std::make_unique<Boxed<T>>(std::in_place, std::move(state)));
    return std::move(slot.m_entity);
  }

  // The state stored under exactly `id`, or null (leased, never inserted or
  // released). Records `id` as accessed either way.
  AnyBox* read_inner(EntityId id) const;

  // The state of `entity`; fatal through `double_lease_panic` with "read"
  // when it is leased out or of another type.
  template <class T>
  const T& read(const Entity<T>& entity) const {
    AnyBox* state = read_inner(entity.entity_id());
    const T* value = state ? state->downcast<T>() : nullptr;
    if (!value)
      double_lease_panic("read", type_name<T>());
    return *value;
  }

  // Takes the state out for an update; empty when it is not there (already
  // leased). Records `id` as accessed.
  LeaseInner lease_inner(EntityId id);
  // Puts a leased state back; a state stored meanwhile is dropped.
  void end_lease_inner(EntityId id, LeaseInner lease);

  // The entities whose last strong handle went since the last call, in that
  // order, with their states (ids reserved but never filled yield nothing).
  // Their count slots are freed and they leave the accessed set.
  std::vector<std::pair<EntityId, std::unique_ptr<AnyBox>>> take_dropped();

  // Render tracking.
  const IdSet& accessed_ids() const { return m_accessed; }
  void reset_accessed_ids() { m_accessed.clear(); }
  void add_accessed_ids(const IdSet& ids) {
    for (EntityId id : ids)
      m_accessed.insert(id);
  }

  const std::shared_ptr<EntityRefCounts>& ref_counts() const { return m_counts; }

 private:
  struct StoredState {
    std::uint32_t version = 0;
    std::unique_ptr<AnyBox> state;
  };

  void insert_erased(EntityId id, std::unique_ptr<AnyBox> state);
  std::unique_ptr<AnyBox> take_state(EntityId id);

  std::vector<StoredState> m_states;
  mutable IdSet m_accessed;
  std::shared_ptr<EntityRefCounts> m_counts;
};

}  // namespace fendrel
