// One frame's element states: entries in storing order behind a hash index.
#include "fendrel/window/element_state_map.h"

#include <algorithm>

#include "fendrel/util/fatal.h"

namespace fendrel {

namespace {

constexpr std::size_t k_first_index_slots = 16;

}  // namespace

ElementStateMap::ElementStateMap(ElementStateMap&& other) noexcept
    : m_entries(std::move(other.m_entries)),
      m_index(std::move(other.m_index)),
      m_indexed(std::exchange(other.m_indexed, 0)),
      m_size(std::exchange(other.m_size, 0)),
      m_cursor(std::exchange(other.m_cursor, 0)) {
  other.m_entries.clear();
  other.m_index.clear();
}

ElementStateMap& ElementStateMap::operator=(ElementStateMap&& other) noexcept {
  if (this != &other) {
    m_entries = std::move(other.m_entries);
    m_index = std::move(other.m_index);
    m_indexed = std::exchange(other.m_indexed, 0);
    m_size = std::exchange(other.m_size, 0);
    m_cursor = std::exchange(other.m_cursor, 0);
    other.m_entries.clear();
    other.m_index.clear();
  }
  return *this;
}

std::optional<std::uint32_t> ElementStateMap::find(const ElementStateKey& key, std::uint64_t hash) const {
  if (m_index.empty())
    return std::nullopt;
  const std::size_t mask = m_index.size() - 1;
  const auto high = static_cast<std::uint32_t>(hash >> 32);
  for (std::size_t at = static_cast<std::size_t>(hash) & mask; m_index[at].position != k_free; at = (at + 1) & mask) {
    const IndexSlot& slot = m_index[at];
    if (slot.hash != high)
      continue;
    const Slot& held = m_entries[slot.position];
    if (held.entry && held.hash == hash && held.entry->key == key)
      return slot.position;
  }
  return std::nullopt;
}

std::optional<ElementStateMap::Entry> ElementStateMap::take_at(std::uint32_t position) {
  std::optional<Entry> taken = std::move(m_entries[position].entry);
  m_entries[position].entry.reset();
  --m_size;
  m_cursor = position + 1;
  return taken;
}

std::optional<ElementStateMap::Entry> ElementStateMap::take(const ElementStateKey& key) {
  if (m_size == 0)
    return std::nullopt;
  // The same element as the one after the last taken: the same id block and
  // type, which an element that kept its id has.
  if (m_cursor < m_entries.size()) {
    const Slot& next = m_entries[m_cursor];
    if (next.entry && next.entry->key.type == key.type && next.entry->key.id.same_block(key.id))
      return take_at(static_cast<std::uint32_t>(m_cursor));
  }
  if (std::optional<std::uint32_t> position = find(key, hash_of(key)))
    return take_at(*position);
  return std::nullopt;
}

void ElementStateMap::put(ElementStateKey key, ElementStateBox box) {
  const std::uint64_t hash = hash_of(key);
  if (std::optional<std::uint32_t> position = find(key, hash)) {
    m_entries[*position].entry->box = std::move(box);
    return;
  }
  if (m_entries.size() >= k_free)
    fatal("too many element states in one frame");
  const auto position = static_cast<std::uint32_t>(m_entries.size());
  m_entries.push_back(Slot{Entry{std::move(key), std::move(box)}, hash});
  index(hash, position);
  ++m_size;
}

void ElementStateMap::index(std::uint64_t hash, std::uint32_t position) {
  if ((m_indexed + 1) * 2 > m_index.size())
    grow_index();
  const std::size_t mask = m_index.size() - 1;
  std::size_t at = static_cast<std::size_t>(hash) & mask;
  while (m_index[at].position != k_free)
    at = (at + 1) & mask;
  m_index[at] = {static_cast<std::uint32_t>(hash >> 32), position};
  ++m_indexed;
}

void ElementStateMap::grow_index() {
  // Only the entries still held are indexed again.
  m_index.assign(std::max(k_first_index_slots, m_index.size() * 2), IndexSlot{});
  m_indexed = 0;
  const std::size_t mask = m_index.size() - 1;
  for (std::size_t position = 0; position < m_entries.size(); ++position) {
    const Slot& held = m_entries[position];
    if (!held.entry)
      continue;
    std::size_t at = static_cast<std::size_t>(held.hash) & mask;
    while (m_index[at].position != k_free)
      at = (at + 1) & mask;
    m_index[at] = {static_cast<std::uint32_t>(held.hash >> 32), static_cast<std::uint32_t>(position)};
    ++m_indexed;
  }
}

void ElementStateMap::clear() {
  m_entries.clear();
  if (m_indexed != 0)
    std::fill(m_index.begin(), m_index.end(), IndexSlot{});
  m_indexed = 0;
  m_size = 0;
  m_cursor = 0;
}

}  // namespace fendrel
