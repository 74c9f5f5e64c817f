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
// each frame, so both operations are a probe of one flat table: open
// addressing with linear probing, and removal that shifts the entries
// after a hole back instead of leaving markers, so that a table that every
// state was taken out of is as good as new. The storage is kept when the
// table empties.
//
// Threading: main-thread-only.
class ElementStateMap {
 public:
  struct Entry {
    ElementStateKey key;
    ElementStateBox box;
  };

  ElementStateMap() = default;
  ElementStateMap(ElementStateMap&& other) noexcept
      : m_slots(std::move(other.m_slots)), m_size(std::exchange(other.m_size, 0)) {}
  ElementStateMap& operator=(ElementStateMap&& other) noexcept {
    m_slots = std::move(other.m_slots);
    m_size = std::exchange(other.m_size, 0);
    return *this;
  }

  bool empty() const { return m_size == 0; }
  std::size_t size() const { return m_size; }

  // Takes out the entry of `key`, when there is one.
  std::optional<Entry> take(const ElementStateKey& key);
  // Stores `box` under `key`; an entry already there keeps its key and
  // takes the box.
  void put(ElementStateKey key, ElementStateBox box);
  // Drops every entry, keeping the storage.
  void clear();

 private:
  struct Slot {
    std::uint64_t hash = 0;
    std::optional<Entry> entry;
  };

  static std::uint64_t hash_of(const ElementStateKey& key) { return ElementStateKeyHash{}(key); }
  // The slot of `key`, or the free slot where it would go.
  std::size_t probe(const ElementStateKey& key, std::uint64_t hash) const;
  void grow();

  // A power of two in size, at most half full.
  std::vector<Slot> m_slots;
  std::size_t m_size = 0;
};

}  // namespace fendrel
