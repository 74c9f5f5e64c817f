// The entity map.
#include "fendrel/entity/entity_map.h"

#include <exception>
#include <string>

#include "fendrel/util/fatal.h"

namespace fendrel {

void double_lease_panic(std::string_view operation, std::string_view type_name, std::source_location location) {
  fatal("cannot " + std::string(operation) + " " + std::string(type_name) + " while it is already being updated",
        location);
}

LeaseInner::~LeaseInner() noexcept(false) {
  // A lease handed back through `end_lease_inner` has had its state moved out, so it is null here
  // and passes.
  if (m_state && std::uncaught_exceptions() == 0)
    fatal("Leases must be ended with EntityMap::end_lease");
}

EntityMap::EntityMap() : m_states(1), m_counts(std::make_shared<EntityRefCounts>()) {}

EntityMap::~EntityMap() {
  // States go while the count table still exists, so a handle held inside a state can still lower
  // its count as it is destroyed.
  for (StoredState& stored : m_states)
    stored.state.reset();
  m_states.clear();
  m_accessed.clear();
  m_counts.reset();
}

void EntityMap::insert_erased(EntityId id, std::unique_ptr<AnyBox> state) {
  m_accessed.insert(id);
  if (id.index >= m_states.size())
    m_states.resize(id.index + 1);
  StoredState& stored = m_states[id.index];
  // The old state lives in `replaced` until the function returns, so its destructor runs only once
  // the slot holds the new state and version.
  std::unique_ptr<AnyBox> replaced = std::exchange(stored.state, std::move(state));
  stored.version = id.version;
}

AnyBox* EntityMap::read_inner(EntityId id) const {
  m_accessed.insert(id);
  if (id.index >= m_states.size())
    return nullptr;
  const StoredState& stored = m_states[id.index];
  // A stale id misses here: with version 3 in the slot, an id of version 1 gets null.
  if (stored.version != id.version)
    return nullptr;
  return stored.state.get();
}

std::unique_ptr<AnyBox> EntityMap::take_state(EntityId id) {
  if (id.index >= m_states.size())
    return nullptr;
  StoredState& stored = m_states[id.index];
  if (stored.version != id.version)
    return nullptr;
  // The version stays behind with a null state, so reading or leasing the same id again yields
  // null until the state returns.
  return std::move(stored.state);
}

LeaseInner EntityMap::lease_inner(EntityId id) {
  m_accessed.insert(id);
  return LeaseInner(take_state(id));
}

void EntityMap::end_lease_inner(EntityId id, LeaseInner lease) {
  // The lease recorded the access already.
  StoredState& stored = m_states[id.index];
  std::unique_ptr<AnyBox> replaced = std::exchange(stored.state, std::move(lease.m_state));
  stored.version = id.version;
}

std::vector<std::pair<EntityId, std::unique_ptr<AnyBox>>> EntityMap::take_dropped() {
  std::vector<std::pair<EntityId, std::unique_ptr<AnyBox>>> released;
  if (!m_counts->may_have_dropped())
    return released;
  const std::vector<EntityId> ids = m_counts->take_dropped([&](EntityId id) { m_accessed.erase(id); });
  for (EntityId id : ids) {
    // The state moves to the caller undestroyed; handles it holds are dropped there, and entities
    // this releases wait for a later call.
    if (std::unique_ptr<AnyBox> state = take_state(id))
      released.emplace_back(id, std::move(state));
  }
  return released;
}

}  // namespace fendrel
