// Element states kept from frame to frame: their key (the element's path
// and the state's type), the box that holds a state of any type, and the
// table of one frame's states.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fendrel/element/global_element_id.h"
#include "fendrel/util/type_id.h"

namespace fendrel {

// The key of one element state: the element's path and the state's type.
// Plain value.
struct ElementStateKey {
  GlobalElementId id;
  TypeId type;

  friend bool operator==(const ElementStateKey&, const ElementStateKey&) = default;
};

struct ElementStateKeyHash {
  std::size_t operator()(const ElementStateKey& key) const noexcept {
    return std::hash<GlobalElementId>{}(key.id) ^ (std::hash<TypeId>{}(key.type) * 0x9e3779b97f4a7c15ull);
  }
};

// A boxed element state of any type: made once, when the state is first
// stored, and reused from frame to frame; its value is taken out while an
// element has it.
//
// Threading: main-thread-only.
class ElementStateBox {
 public:
  template <class S>
  static ElementStateBox make(S value) {
    ElementStateBox box = make_empty<S>();
    box.template slot<S>()->emplace(std::move(value));
    return box;
  }
  // A box whose state is lent out.
  template <class S>
  static ElementStateBox make_empty() {
    ElementStateBox box;
    box.m_holder = std::make_unique<Holder<S>>();
    box.m_type = TypeId::of<S>();
    box.m_type_name = &type_name<S>;
    return box;
  }

  TypeId type() const { return m_type; }
  const std::string& type_name_text() const { return m_type_name(); }
  // The slot of the value; null unless the box holds an S.
  template <class S>
  std::optional<S>* slot() {
    return m_type == TypeId::of<S>() ? &static_cast<Holder<S>*>(m_holder.get())->value : nullptr;
  }

 private:
  struct Base {
    virtual ~Base() = default;
  };
  template <class S>
  struct Holder final : Base {
    std::optional<S> value;
  };

  std::unique_ptr<Base> m_holder;
  TypeId m_type;
  const std::string& (*m_type_name)() = nullptr;
};

// One frame's element states by key. Every element with an id takes its
// state out of the last frame's table and stores it into the next one's
// each frame, in the same order from frame to frame; so the entries are
// kept in the order they were stored, and a take first tries the entry
// after the last one taken: a steady frame reads the last frame's table
// front to back. Other keys go through a small hash index of entry
// positions. A taken entry stays behind empty until the table is cleared,
// which the window does to each frame's table every other frame.
//
// A store must know whether its key is held already. Probing the index for
// that reads a random line per store, and a frame has streamed the index
// out of the cache by then; so a small filter of key hashes answers first,
// and only keys it cannot rule out go to the index. The index itself is
// brought up to date only when a lookup needs it: a steady frame builds
// none.
//
// Threading: main-thread-only.
class ElementStateMap {
 public:
  struct Entry {
    ElementStateKey key;
    ElementStateBox box;
  };

  ElementStateMap() = default;
  ElementStateMap(ElementStateMap&& other) noexcept;
  ElementStateMap& operator=(ElementStateMap&& other) noexcept;

  bool empty() const { return m_size == 0; }
  // The entries held.
  std::size_t size() const { return m_size; }

  // Takes out the entry of `key`, when there is one.
  std::optional<Entry> take(const ElementStateKey& key);
  // Stores `box` under `key`; an entry already there keeps its key and
  // takes the box.
  void put(ElementStateKey key, ElementStateBox box) {
    const std::uint64_t hash = hash_of(key);
    put(std::move(key), std::move(box), hash);
  }
  // The same, with `hash_of(key)` known.
  void put(ElementStateKey key, ElementStateBox box, std::uint64_t hash);
  // The hash a key is stored under: it reads the key's path block.
  static std::uint64_t hash_of(const ElementStateKey& key) { return ElementStateKeyHash{}(key); }
  // Drops every entry, keeping the storage.
  void clear();

 private:
  // An entry's place in the index: the high half of its key's hash (so that
  // most other keys are passed without reading the entry) and its position.
  struct IndexSlot {
    std::uint32_t hash = 0;
    std::uint32_t position = k_free;
  };
  struct Slot {
    std::optional<Entry> entry;  // empty once taken
    std::uint64_t hash = 0;
  };
  static constexpr std::uint32_t k_free = UINT32_MAX;

  // The position of the entry of `key`, or `k_free` when it is not held. A
  // plain number: an optional returned through memory costs a stalled load.
  std::uint32_t find(const ElementStateKey& key, std::uint64_t hash);
  std::optional<Entry> take_at(std::uint32_t position);
  // Indexes the entries stored since the index was last brought up to
  // date, first rebuilding it larger when they would fill it over half.
  void catch_up_index();
  // The filter's word and bits for `hash`: four bits of one word, so that
  // a check reads one line.
  std::uint64_t& filter_word(std::uint64_t hash) {
    return m_filter[static_cast<std::size_t>(hash >> 40) & (m_filter.size() - 1)];
  }
  static std::uint64_t filter_bits(std::uint64_t hash) {
    return (std::uint64_t{1} << (hash & 63)) | (std::uint64_t{1} << ((hash >> 6) & 63)) |
           (std::uint64_t{1} << ((hash >> 12) & 63)) | (std::uint64_t{1} << ((hash >> 18) & 63));
  }
  // Whether a key of `hash` may be held: false means it is not.
  bool may_hold(std::uint64_t hash) {
    if (m_filter.empty())
      return false;
    const std::uint64_t bits = filter_bits(hash);
    return (filter_word(hash) & bits) == bits;
  }
  void add_to_filter(std::uint64_t hash);
  void rebuild_filter(std::size_t words);

  std::vector<Slot> m_entries;
  // A power of two in size, at most half full (of positions of entries
  // held or taken), or empty. It covers the entries before `m_index_end`.
  std::vector<IndexSlot> m_index;
  std::size_t m_indexed = 0;
  std::size_t m_index_end = 0;
  // A power of two in words, of at least 64 bits per entry, or empty: the
  // bits of every held key's hash (and of some taken ones).
  std::vector<std::uint64_t> m_filter;
  std::size_t m_size = 0;
  // Where the next take looks first.
  std::size_t m_cursor = 0;
};

}  // namespace fendrel
