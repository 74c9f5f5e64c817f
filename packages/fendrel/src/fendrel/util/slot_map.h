// A map that hands out its own keys: versioned slot indexes, so that a key of
// a removed value never reaches a value stored later in the same slot.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace fendrel {

// A key type of a `SlotMap`: a plain value {index, version} built as K{i, v}.
template <class K>
concept SlotKey = requires(K key) {
  { key.index } -> std::convertible_to<std::uint32_t>;
  { key.version } -> std::convertible_to<std::uint32_t>;
  K{std::uint32_t{}, std::uint32_t{}};
};

// Values in a vector of slots, reached by keys {index, version}. A slot's
// version is odd while it holds a value and even while it is free; removing
// a value bumps it, and so does reusing the slot, so a key stays valid for
// exactly one value. Freed slots are reused last-freed first. A slot whose
// version has run out is retired rather than reused, so no key ever comes
// back.
//
// Threading: plain value (not synchronised).
template <SlotKey K, class V>
class SlotMap {
 public:
  SlotMap() = default;

  // Stores `value` and returns its key.
  K insert(V value) {
    return insert_with_key([&](K) { return std::move(value); });
  }

  // Stores the value that `make(key)` returns, for values that must know
  // their own key. `make` must not use the map; if it throws, nothing is
  // stored.
  template <class Make>
  K insert_with_key(Make&& make) {
    if (m_free_head != no_slot) {
      std::uint32_t index = m_free_head;
      Slot& slot = m_slots[index];
      K key{index, slot.version + 1};
      slot.value.emplace(std::forward<Make>(make)(key));
      m_free_head = slot.next_free;
      slot.version += 1;
      ++m_size;
      return key;
    }
    auto index = static_cast<std::uint32_t>(m_slots.size());
    K key{index, 1};
    m_slots.push_back(Slot{1, no_slot, std::optional<V>(std::forward<Make>(make)(key))});
    ++m_size;
    return key;
  }

  // The value under `key`, or null when the key is stale or was never given.
  V* get(K key) {
    Slot* slot = find(key);
    return slot ? &*slot->value : nullptr;
  }
  const V* get(K key) const {
    const Slot* slot = const_cast<SlotMap*>(this)->find(key);
    return slot ? &*slot->value : nullptr;
  }
  bool contains(K key) const { return get(key) != nullptr; }

  // Takes the value out and frees the slot; nothing for a stale key.
  std::optional<V> remove(K key) {
    Slot* slot = find(key);
    if (!slot)
      return std::nullopt;
    std::optional<V> taken = std::move(slot->value);
    slot->value.reset();
    --m_size;
    if (slot->version == std::numeric_limits<std::uint32_t>::max())
      return taken;  // retired: its next version would wrap to a used one
    slot->version += 1;
    slot->next_free = m_free_head;
    m_free_head = key.index;
    return taken;
  }

  std::size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }

  // Calls `visit(key, value)` for every value, in slot order.
  template <class Visit>
  void for_each(Visit&& visit) {
    for (std::size_t i = 0; i < m_slots.size(); ++i)
      if (m_slots[i].value)
        visit(K{static_cast<std::uint32_t>(i), m_slots[i].version}, *m_slots[i].value);
  }
  template <class Visit>
  void for_each(Visit&& visit) const {
    for (std::size_t i = 0; i < m_slots.size(); ++i)
      if (m_slots[i].value)
        visit(K{static_cast<std::uint32_t>(i), m_slots[i].version}, std::as_const(*m_slots[i].value));
  }

  // Every key currently in the map, in slot order.
  std::vector<K> keys() const {
    std::vector<K> found;
    found.reserve(m_size);
    for_each([&](K key, const V&) { found.push_back(key); });
    return found;
  }

 private:
  static constexpr std::uint32_t no_slot = std::numeric_limits<std::uint32_t>::max();

  struct Slot {
    std::uint32_t version;    // odd: holds a value; even: free
    std::uint32_t next_free;  // next free slot while this one is free
    std::optional<V> value;
  };

  Slot* find(K key) {
    if (key.index >= m_slots.size())
      return nullptr;
    Slot& slot = m_slots[key.index];
    if (slot.version != key.version || !slot.value)
      return nullptr;
    return &slot;
  }

  std::vector<Slot> m_slots;
  std::uint32_t m_free_head = no_slot;
  std::size_t m_size = 0;
};

}  // namespace fendrel
