// One frame's element states: a flat table probed linearly.
#include "fendrel/window/element_state_map.h"

#include <algorithm>

namespace fendrel {

namespace {

constexpr std::size_t k_first_slots = 16;

}  // namespace

std::size_t ElementStateMap::probe(const ElementStateKey& key, std::uint64_t hash) const {
  const std::size_t mask = m_slots.size() - 1;
  for (std::size_t at = static_cast<std::size_t>(hash) & mask;; at = (at + 1) & mask) {
    const Slot& slot = m_slots[at];
    if (!slot.entry || (slot.hash == hash && slot.entry->key == key))
      return at;
  }
}

std::optional<ElementStateMap::Entry> ElementStateMap::take(const ElementStateKey& key) {
  if (m_size == 0)
    return std::nullopt;
  const std::size_t at = probe(key, hash_of(key));
  if (!m_slots[at].entry)
    return std::nullopt;
  std::optional<Entry> taken = std::move(m_slots[at].entry);
  m_slots[at].entry.reset();
  --m_size;
  // Each entry after the hole, up to the next free slot, moves back into the
  // hole when the hole lies between its home slot and where it is: then
  // every entry stays reachable from its home without a marker.
  const std::size_t mask = m_slots.size() - 1;
  std::size_t hole = at;
  for (std::size_t next = (at + 1) & mask; m_slots[next].entry; next = (next + 1) & mask) {
    const std::size_t home = static_cast<std::size_t>(m_slots[next].hash) & mask;
    if (((next - home) & mask) >= ((next - hole) & mask)) {
      m_slots[hole] = std::move(m_slots[next]);
      m_slots[next].entry.reset();
      hole = next;
    }
  }
  return taken;
}

void ElementStateMap::put(ElementStateKey key, ElementStateBox box) {
  if ((m_size + 1) * 2 > m_slots.size())
    grow();
  const std::uint64_t hash = hash_of(key);
  Slot& slot = m_slots[probe(key, hash)];
  if (slot.entry) {
    slot.entry->box = std::move(box);
    return;
  }
  slot.hash = hash;
  slot.entry.emplace(Entry{std::move(key), std::move(box)});
  ++m_size;
}

void ElementStateMap::clear() {
  if (m_size == 0)
    return;
  for (Slot& slot : m_slots)
    slot.entry.reset();
  m_size = 0;
}

void ElementStateMap::grow() {
  const std::size_t slots = std::max(k_first_slots, m_slots.size() * 2);
  std::vector<Slot> old = std::exchange(m_slots, std::vector<Slot>(slots));
  const std::size_t mask = m_slots.size() - 1;
  for (Slot& slot : old) {
    if (!slot.entry)
      continue;
    std::size_t at = static_cast<std::size_t>(slot.hash) & mask;
    while (m_slots[at].entry)
      at = (at + 1) & mask;
    m_slots[at] = std::move(slot);
  }
}

}  // namespace fendrel
