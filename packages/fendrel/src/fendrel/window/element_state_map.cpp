// One frame's element states: entries in storing order behind a hash index.
#include "fendrel/window/element_state_map.h"

#include <algorithm>

#include "fendrel/util/fatal.h"

namespace fendrel {

namespace {

constexpr std::size_t k_first_index_slots = 16;
constexpr std::size_t k_first_filter_words = 16;
// Filter bits per entry: with four bits set per key, about one key in
// 7,000 that is not held gets past the filter, so that a steady frame
// seldom needs the index.
constexpr std::size_t k_filter_bits_per_entry = 64;

}  // namespace

ElementStateMap::ElementStateMap(ElementStateMap&& other) noexcept
    : m_entries(std::move(other.m_entries)),
      m_index(std::move(other.m_index)),
      m_indexed(std::exchange(other.m_indexed, 0)),
      m_index_end(std::exchange(other.m_index_end, 0)),
      m_filter(std::move(other.m_filter)),
      m_size(std::exchange(other.m_size, 0)),
      m_cursor(std::exchange(other.m_cursor, 0)) {
  other.m_entries.clear();
  other.m_index.clear();
  other.m_filter.clear();
}

ElementStateMap& ElementStateMap::operator=(ElementStateMap&& other) noexcept {
  if (this != &other) {
    m_entries = std::move(other.m_entries);
    m_index = std::move(other.m_index);
    m_indexed = std::exchange(other.m_indexed, 0);
    m_index_end = std::exchange(other.m_index_end, 0);
    m_filter = std::move(other.m_filter);
    m_size = std::exchange(other.m_size, 0);
    m_cursor = std::exchange(other.m_cursor, 0);
    other.m_entries.clear();
    other.m_index.clear();
    other.m_filter.clear();
  }
  return *this;
}

std::uint32_t ElementStateMap::find(const ElementStateKey& key, std::uint64_t hash) {
  if (!may_hold(hash))
    return k_free;
  catch_up_index();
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
  return k_free;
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
  if (const std::uint32_t position = find(key, hash_of(key)); position != k_free)
    return take_at(position);
  return std::nullopt;
}

void ElementStateMap::put(ElementStateKey key, ElementStateBox box, std::uint64_t hash) {
  if (const std::uint32_t position = find(key, hash); position != k_free) {
    m_entries[position].entry->box = std::move(box);
    return;
  }
  if (m_entries.size() >= k_free)
    fatal("too many element states in one frame");
  m_entries.push_back(Slot{Entry{std::move(key), std::move(box)}, hash});
  add_to_filter(hash);
  ++m_size;
}

void ElementStateMap::catch_up_index() {
  if ((m_indexed + (m_entries.size() - m_index_end)) * 2 > m_index.size()) {
    // Only the entries still held are indexed again, into at least four
    // slots per entry, so that the index fills up again no sooner than
    // after as many stores as it holds.
    std::size_t slots = std::max(k_first_index_slots, m_index.size());
    while (slots < (m_size + 1) * 4)
      slots *= 2;
    m_index.assign(slots, IndexSlot{});
    m_indexed = 0;
    m_index_end = 0;
  }
  const std::size_t mask = m_index.size() - 1;
  for (; m_index_end < m_entries.size(); ++m_index_end) {
    const Slot& held = m_entries[m_index_end];
    if (!held.entry)
      continue;
    std::size_t at = static_cast<std::size_t>(held.hash) & mask;
    while (m_index[at].position != k_free)
      at = (at + 1) & mask;
    m_index[at] = {static_cast<std::uint32_t>(held.hash >> 32), static_cast<std::uint32_t>(m_index_end)};
    ++m_indexed;
  }
}

void ElementStateMap::add_to_filter(std::uint64_t hash) {
  if (m_entries.size() * k_filter_bits_per_entry > m_filter.size() * 64) {
    std::size_t words = std::max(k_first_filter_words, m_filter.size());
    while (words * 64 < m_entries.size() * k_filter_bits_per_entry)
      words *= 2;
    // Rebuilt from the entries held, this one among them.
    rebuild_filter(words);
    return;
  }
  filter_word(hash) |= filter_bits(hash);
}

void ElementStateMap::rebuild_filter(std::size_t words) {
  m_filter.assign(words, 0);
  for (const Slot& held : m_entries)
    if (held.entry)
      filter_word(held.hash) |= filter_bits(held.hash);
}

void ElementStateMap::clear() {
  // Every entry stored since the last clear set bits in the filter.
  if (!m_entries.empty())
    std::fill(m_filter.begin(), m_filter.end(), 0);
  m_entries.clear();
  if (m_indexed != 0)
    std::fill(m_index.begin(), m_index.end(), IndexSlot{});
  m_indexed = 0;
  m_index_end = 0;
  m_size = 0;
  m_cursor = 0;
}

}  // namespace fendrel
