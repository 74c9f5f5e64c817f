// A keyed registry of callbacks behind every notification channel of the
// framework: callbacks of one key run in registration order, start inactive
// until their registrant activates them, and may register and unregister
// freely while their key is being walked.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "fendrel/entity/subscription.h"
#include "fendrel/util/checked_cell.h"

namespace fendrel {

// K: an ordered, copyable key (`std::monostate` for a set with one list,
// `EntityId`, `TypeId`). C: the callback type, called by the walker.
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
      list->emplace(id, Subscriber{flags, std::move(callback)});
    }
    Subscription subscription([flags, state = m_state, key = std::move(key), id]() {
      flags->dropped = true;
      std::optional<Subscriber> removed;  // destroyed after the borrow ends
      auto borrowed = state->borrow_mut();
      auto entry = borrowed->subscribers.find(key);
      if (entry == borrowed->subscribers.end() || !entry->second)
        return;  // absent, or a walk holds the list and removes it itself
      auto found = entry->second->find(id);
      if (found != entry->second->end()) {
        removed.emplace(std::move(found->second));
        entry->second->erase(found);
      }
      if (entry->second->empty())
        borrowed->subscribers.erase(entry);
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
      auto entry = state->subscribers.find(key);
      if (entry == state->subscribers.end() || !entry->second)
        return;
      walked = std::move(entry->second);
      entry->second.reset();
    }
    for (auto it = walked->begin(); it != walked->end();) {
      Subscriber& subscriber = it->second;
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
    auto entry = state->subscribers.find(key);
    if (entry != state->subscribers.end()) {
      added = std::move(entry->second);
      state->subscribers.erase(entry);
    }
    if (added) {
      for (auto& [id, subscriber] : *added) {
        auto [found, inserted] = walked->try_emplace(id, std::move(subscriber));
        if (!inserted)
          std::swap(found->second, subscriber);
      }
    }
    if (!walked->empty())
      state->subscribers.emplace(key, std::move(walked));
  }

  // Removes `key` with its list and returns the callbacks of its active
  // subscribers in registration order; inactive ones are dropped uncalled.
  // Empty while a walk holds the key (the walk puts its list back).
  std::vector<C> remove(const K& key) {
    std::optional<List> removed;
    {
      auto state = m_state->borrow_mut();
      auto entry = state->subscribers.find(key);
      if (entry == state->subscribers.end())
        return {};
      removed = std::move(entry->second);
      state->subscribers.erase(entry);
    }
    std::vector<C> callbacks;
    if (!removed)
      return callbacks;
    callbacks.reserve(removed->size());
    for (auto& [id, subscriber] : *removed) {
      if (subscriber.flags->active)
        callbacks.push_back(std::move(subscriber.callback));
    }
    return callbacks;
  }

  // Whether `key` has a list (or a walk holds it).
  bool contains(const K& key) const { return m_state->borrow()->subscribers.contains(key); }
  bool empty() const { return m_state->borrow()->subscribers.empty(); }
  // Subscribers under `key` outside a walk, active or not.
  std::size_t size(const K& key) const {
    auto state = m_state->borrow();
    auto entry = state->subscribers.find(key);
    return entry == state->subscribers.end() || !entry->second ? 0 : entry->second->size();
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
  using List = std::map<std::uint64_t, Subscriber>;
  struct State {
    std::map<K, std::optional<List>> subscribers;
    std::uint64_t next_subscriber_id = 0;
  };

  std::shared_ptr<CheckedCell<State>> m_state;
};

}  // namespace fendrel
