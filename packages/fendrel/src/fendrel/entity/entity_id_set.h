// A set of entity ids addressed by slot index: inserting, finding and
// erasing cost one array access, with no hashing and no allocation once the
// array has grown to the largest index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fendrel/entity/entity_id.h"

namespace fendrel {

// Each index holds at most one version in the array; an id whose index
// already holds another version (a stale id of a released entity next to
// its slot's new one) goes to a small overflow set. Members are also kept
// in a list for iteration, in no particular order.
//
// Threading: plain value (not synchronised).
class EntityIdSet {
 public:
  EntityIdSet() = default;
  EntityIdSet(std::initializer_list<EntityId> ids) {
    for (EntityId id : ids)
      insert(id);
  }

  // False when `id` was in the set already.
  bool insert(EntityId id) {
    if (id.index >= m_slots.size())
      m_slots.resize(std::size_t{id.index} + 1);
    Slot& slot = m_slots[id.index];
    if (slot.version == id.version)
      return false;
    if (slot.version != 0)
      return insert_overflow(id);
    slot.version = id.version;
    slot.position = static_cast<std::uint32_t>(m_members.size());
    m_members.push_back(id);
    return true;
  }

  // False when `id` was not in the set.
  bool erase(EntityId id) {
    if (id.index < m_slots.size() && m_slots[id.index].version == id.version) {
      Slot& slot = m_slots[id.index];
      const EntityId last = m_members.back();
      m_members[slot.position] = last;
      if (last.index != id.index || last.version != id.version)
        position_of(last) = slot.position;
      m_members.pop_back();
      slot.version = 0;
      return true;
    }
    return erase_overflow(id);
  }

  bool contains(EntityId id) const {
    if (id.index < m_slots.size() && m_slots[id.index].version == id.version)
      return true;
    return !m_overflow.empty() && m_overflow.contains(id);
  }

  std::size_t size() const { return m_members.size(); }
  bool empty() const { return m_members.empty(); }

  // Empties the set, keeping its capacity.
  void clear() {
    for (EntityId id : m_members) {
      if (id.index < m_slots.size() && m_slots[id.index].version == id.version)
        m_slots[id.index].version = 0;
    }
    m_members.clear();
    m_overflow.clear();
    m_overflow_positions.clear();
  }

  // The members, in no particular order.
  std::vector<EntityId>::const_iterator begin() const { return m_members.begin(); }
  std::vector<EntityId>::const_iterator end() const { return m_members.end(); }

  friend bool operator==(const EntityIdSet& a, const EntityIdSet& b) {
    if (a.size() != b.size())
      return false;
    for (EntityId id : a)
      if (!b.contains(id))
        return false;
    return true;
  }

 private:
  struct Slot {
    std::uint32_t version = 0;  // 0: no member at this index in the array
    std::uint32_t position = 0;  // in m_members
  };

  std::uint32_t& position_of(EntityId id) {
    if (m_slots[id.index].version == id.version)
      return m_slots[id.index].position;
    return m_overflow_positions[id];
  }
  bool insert_overflow(EntityId id) {
    if (!m_overflow.insert(id).second)
      return false;
    m_overflow_positions[id] = static_cast<std::uint32_t>(m_members.size());
    m_members.push_back(id);
    return true;
  }
  bool erase_overflow(EntityId id) {
    if (m_overflow.empty() || !m_overflow.erase(id))
      return false;
    auto found = m_overflow_positions.find(id);
    const std::uint32_t position = found->second;
    m_overflow_positions.erase(found);
    const EntityId last = m_members.back();
    m_members[position] = last;
    if (!(last == id))
      position_of(last) = position;
    m_members.pop_back();
    return true;
  }

  std::vector<Slot> m_slots;
  std::vector<EntityId> m_members;
  std::unordered_set<EntityId> m_overflow;
  std::unordered_map<EntityId, std::uint32_t> m_overflow_positions;
};

}  // namespace fendrel
