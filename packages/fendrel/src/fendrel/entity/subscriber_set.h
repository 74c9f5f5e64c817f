// A keyed registry of callbacks behind every notification channel of the
// framework: callbacks of one key run in registration order, start inactive
// until their registrant activates them, and may register and unregister
// freely while their key is being walked.
#pragma once

#include <cstdint>
#include <functional>
#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fendrel/entity/entity_id.h"
#include "fendrel/entity/subscription.h"
#include "fendrel/util/checked_cell.h"

namespace fendrel {

namespace detail {

// The key level of a subscriber set: a hash map.
template <class K, class V>
class SubscriberKeyMap {
 public:
  V* find(const K& key) {
    auto found = m_map.find(key);
    return found == m_map.end() ? nullptr : &found->second;
  }
  const V* find(const K& key) const { return const_cast<SubscriberKeyMap*>(this)->find(key); }
  V& operator[](const K& key) { return m_map[key]; }
  void erase(const K& key) { m_map.erase(key); }
  bool contains(const K& key) const { return m_map.contains(key); }
  bool empty() const { return m_map.empty(); }

 private:
  std::unordered_map<K, V> m_map;
};

// Keyed by entity: addressed by slot index, since a set keyed by entity is
// looked up for every notification and event. An id whose index holds
// another version (a stale id next to its slot's new entity) goes to a hash
// map on the side.
template <class V>
class SubscriberKeyMap<EntityId, V> {
 public:
  V* find(EntityId key) {
    if (key.index < m_slots.size() && m_slots[key.index].version == key.version)
      return &m_slots[key.index].value;
    if (m_overflow.empty())
      return nullptr;
    auto found = m_overflow.find(key);
    return found == m_overflow.end() ? nullptr : &found->second;
  }
  const V* find(EntityId key) const { return const_cast<SubscriberKeyMap*>(this)->find(key); }
  V& operator[](EntityId key) {
    if (V* found = find(key))
      return *found;
    if (key.index >= m_slots.size())
      m_slots.resize(std::size_t{key.index} + 1);
    Slot& slot = m_slots[key.index];
    if (slot.version != 0)
      return m_overflow[key];
    slot.version = key.version;
    ++m_count;
    return slot.value;
  }
  void erase(EntityId key) {
    if (key.index < m_slots.size() && m_slots[key.index].version == key.version) {
      m_slots[key.index].version = 0;
      m_slots[key.index].value = V();
      --m_count;
      return;
    }
    m_overflow.erase(key);
  }
  bool contains(EntityId key) const { return find(key) != nullptr; }
  bool empty() const { return m_count == 0 && m_overflow.empty(); }

 private:
  struct Slot {
    std::uint32_t version = 0;  // 0: no key at this index
    V value{};
  };
  std::vector<Slot> m_slots;
  std::size_t m_count = 0;
  std::unordered_map<EntityId, V> m_overflow;
};

}  // namespace detail

// K: a hashable, copyable key (`std::monostate` for a set with one list,
// `EntityId`, `TypeId`). C: the callback type, called by the walker. Keys
// are hashed: nothing walks across keys, and a set keyed by every entity is
// looked up once per notification. Within a key, subscribers are ordered by
// their ids, which is the call order.
//
// The state is shared: copies of the set handle, subscriptions and
// activations all hold it, so every walk works on its own copy of the handle
// and a callback may drop the set's owner meanwhile. A walk takes its key's
// list out of the state and works without the borrow; registrations under
// that key go into a fresh list that the walk merges when it ends.
//
// Threading: main-thread-only.
template <class K, class C>
class SubscriberSet {
 public:
  using Activation = std::move_only_function<void()>;

  SubscriberSet() : m_state(std::make_shared<CheckedCell<State>>()) {}

  // Stores `callback` inactive under the next subscriber id. The
  // subscription unregisters it; the activation lets walks call it.
  std::pair<Subscription, Activation> insert(K key, C callback) {
    auto flags = std::make_shared<Flags>();
    std::uint64_t id;
    {
      auto state = m_state->borrow_mut();
      id = state->next_subscriber_id++;
      std::optional<List>& list = state->subscribers[key];
      if (!list)
        list.emplace();
      // Ids only grow, so appending keeps the list in call order.
      list->push_back(Entry{id, Subscriber{flags, std::move(callback)}});
    }
    Subscription subscription([flags, state = m_state, key = std::move(key), id]() {
      flags->dropped = true;
      std::optional<Subscriber> removed;  // destroyed after the borrow ends
      auto borrowed = state->borrow_mut();
      std::optional<List>* entry = borrowed->subscribers.find(key);
      if (!entry || !*entry)
        return;  // absent, or a walk holds the list and removes it itself
      List& list = **entry;
      auto found = std::lower_bound(list.begin(), list.end(), id, id_before);
      if (found != list.end() && found->id == id) {
        removed.emplace(std::move(found->subscriber));
        list.erase(found);
      }
      if (list.empty())
        borrowed->subscribers.erase(key);
    });
    Activation activation([flags] { flags->active = true; });
    return {std::move(subscription), std::move(activation)};
  }

  // Calls `f(callback)` for each active subscriber of `key` in registration
  // order; a subscriber stays when `f` returns true and it was not
  // unsubscribed meanwhile. Inactive subscribers stay uncalled; unsubscribed
  // ones go uncalled. Nothing happens while another walk holds the key.
  template <class F>
  void retain(const K& key, F&& f) {
    std::optional<List> walked;
    {
      auto state = m_state->borrow_mut();
      std::optional<List>* entry = state->subscribers.find(key);
      if (!entry || !*entry)
        return;
      walked = std::move(*entry);
      entry->reset();
    }
    for (auto it = walked->begin(); it != walked->end();) {
      Subscriber& subscriber = it->subscriber;
      if (!subscriber.flags->active) {
        ++it;
        continue;
      }
      if (subscriber.flags->dropped) {
        it = walked->erase(it);
        continue;
      }
      const bool keep = f(subscriber.callback);
      if (keep && !subscriber.flags->dropped)
        ++it;
      else
        it = walked->erase(it);
    }
    std::optional<List> added;  // replaced subscribers die after the borrow
    auto state = m_state->borrow_mut();
    std::optional<List>* entry = state->subscribers.find(key);
    if (entry && *entry) {
      added = std::move(*entry);
      for (Entry& added_entry : *added) {
        auto found = std::lower_bound(walked->begin(), walked->end(), added_entry.id, id_before);
        if (found != walked->end() && found->id == added_entry.id)
          std::swap(found->subscriber, added_entry.subscriber);
        else
          walked->insert(found, std::move(added_entry));
      }
    }
    // The entry normally stays where the walk left it (empty), so a walk
    // costs no node of the key map; it goes only when nothing is left.
    if (walked->empty()) {
      if (entry)
        state->subscribers.erase(key);
    } else if (entry) {
      *entry = std::move(walked);
    } else {
      state->subscribers[key] = std::move(walked);
    }
  }

  // Removes `key` with its list and returns the callbacks of its active
  // subscribers in registration order; inactive ones are dropped uncalled.
  // Empty while a walk holds the key (the walk puts its list back).
  std::vector<C> remove(const K& key) {
    std::optional<List> removed;
    {
      auto state = m_state->borrow_mut();
      std::optional<List>* entry = state->subscribers.find(key);
      if (!entry)
        return {};
      removed = std::move(*entry);
      state->subscribers.erase(key);
    }
    std::vector<C> callbacks;
    if (!removed)
      return callbacks;
    callbacks.reserve(removed->size());
    for (Entry& entry : *removed) {
      if (entry.subscriber.flags->active)
        callbacks.push_back(std::move(entry.subscriber.callback));
    }
    return callbacks;
  }

  // Whether `key` has a list (or a walk holds it).
  bool contains(const K& key) const { return m_state->borrow()->subscribers.contains(key); }
  bool empty() const { return m_state->borrow()->subscribers.empty(); }
  // Subscribers under `key` outside a walk, active or not.
  std::size_t size(const K& key) const {
    auto state = m_state->borrow();
    const std::optional<List>* entry = state->subscribers.find(key);
    return !entry || !*entry ? 0 : (*entry)->size();
  }

 private:
  struct Flags {
    bool active = false;
    bool dropped = false;
  };
  struct Subscriber {
    std::shared_ptr<Flags> flags;
    C callback;
  };
  struct Entry {
    std::uint64_t id;
    Subscriber subscriber;
  };
  // Ascending ids: the call order.
  using List = std::vector<Entry>;
  static bool id_before(const Entry& entry, std::uint64_t id) { return entry.id < id; }
  struct State {
    detail::SubscriberKeyMap<K, std::optional<List>> subscribers;
    std::uint64_t next_subscriber_id = 0;
  };

  std::shared_ptr<CheckedCell<State>> m_state;
};

}  // namespace fendrel
