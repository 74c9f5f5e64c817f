// The dispatcher's multi-producer, multi-consumer queue: one first-in,
// first-out list per queueable priority, picked among by a weighted lottery.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "fendrel/executor/priority.h"

namespace fendrel {

// xoshiro256++, the lottery's random generator.
//
// Threading: single-thread (each iterator owns one).
class Xoshiro256PlusPlus {
 public:
  // The state expanded from `seed` by SplitMix64 (its first four outputs).
  static Xoshiro256PlusPlus seeded_from(std::uint64_t seed);
  std::uint64_t next();

 private:
  std::array<std::uint64_t, 4> m_state{};
};

namespace detail {

// Index of the list to take from: 0 High, 1 Medium, 2 Low. Lists are drawn
// with weights 60, 30 and 10 among the non-empty ones; a single non-empty
// list is taken without a draw. At least one list must be non-empty.
std::size_t choose_list(Xoshiro256PlusPlus& random, std::array<bool, 3> non_empty);

// Index of a queueable priority's list; a Realtime item stops the program.
std::size_t list_index(Priority priority);

// A first-in, first-out ring that grows by doubling and never shrinks.
// Threading: single-thread (the queue's lock guards it).
template <class T>
class RingList {
 public:
  bool empty() const { return m_size == 0; }
  std::size_t size() const { return m_size; }

  // The capacity is a power of two, so positions wrap with a mask.
  void push_back(T item) {
    if (m_size == m_slots.size())
      grow();
    m_slots[(m_head + m_size) & (m_slots.size() - 1)] = std::move(item);
    ++m_size;
  }
  T pop_front() {
    T item = std::move(m_slots[m_head]);
    m_slots[m_head] = T();
    m_head = (m_head + 1) & (m_slots.size() - 1);
    --m_size;
    return item;
  }

 private:
  void grow() {
    std::vector<T> slots(m_slots.empty() ? 4 : m_slots.size() * 2);
    for (std::size_t i = 0; i < m_size; ++i)
      slots[i] = std::move(m_slots[(m_head + i) & (m_slots.size() - 1)]);
    m_slots = std::move(slots);
    m_head = 0;
  }

  std::vector<T> m_slots;
  std::size_t m_head = 0;
  std::size_t m_size = 0;
};

// Shared by every handle of one queue: the lists under `mutex`, the counts
// atomic and read without it.
template <class T>
struct PriorityQueueState {
  std::mutex mutex;
  std::array<RingList<T>, 3> lists;  // High, Medium, Low
  std::atomic<std::size_t> receivers{1};
  std::atomic<std::size_t> senders{1};
  std::condition_variable available;
  std::size_t waiting = 0;  // receivers blocked on `available`, under the lock

  bool all_empty() const { return lists[0].empty() && lists[1].empty() && lists[2].empty(); }
  // Under the lock, with at least one list non-empty.
  T take(Xoshiro256PlusPlus& random) {
    const std::array<bool, 3> non_empty = {!lists[0].empty(), !lists[1].empty(), !lists[2].empty()};
    // One non-empty list is taken without a draw: the lottery's own rule,
    // without the call.
    if (non_empty[0] + non_empty[1] + non_empty[2] == 1)
      return lists[non_empty[0] ? 0 : non_empty[1] ? 1 : 2].pop_front();
    return lists[choose_list(random, non_empty)].pop_front();
  }
};

}  // namespace detail

template <class T>
class PriorityQueueSender;
template <class T>
class PriorityQueueReceiver;
template <class T>
class PriorityQueueIter;
template <class T>
class PriorityQueueTryIter;

// A fresh queue with one sender and one receiver.
template <class T>
std::pair<PriorityQueueSender<T>, PriorityQueueReceiver<T>> make_priority_queue();

// Threading: thread-safe. Copies count as further senders.
template <class T>
class PriorityQueueSender {
 public:
  PriorityQueueSender(const PriorityQueueSender& other) : m_state(other.m_state) {
    m_state->senders.fetch_add(1, std::memory_order_relaxed);
  }
  PriorityQueueSender(PriorityQueueSender&&) noexcept = default;
  PriorityQueueSender& operator=(const PriorityQueueSender&) = delete;
  PriorityQueueSender& operator=(PriorityQueueSender&&) = delete;
  ~PriorityQueueSender() {
    // Receivers waiting on an empty queue learn that it has ended.
    if (m_state && m_state->senders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      std::lock_guard lock(m_state->mutex);
      m_state->available.notify_all();
    }
  }

  // Appends `item` to its priority's list and wakes one waiting receiver;
  // hands the item back when no receiver is left. A Realtime item stops the
  // program.
  std::expected<void, T> send(Priority priority, T item) const {
    if (m_state->receivers.load(std::memory_order_acquire) == 0)
      return std::unexpected(std::move(item));
    bool wakes;
    {
      std::lock_guard lock(m_state->mutex);
      m_state->lists[detail::list_index(priority)].push_back(std::move(item));
      wakes = m_state->waiting > 0;
    }
    // Woken after the lock is released, so the receiver does not wake into
    // a held lock; nobody is woken when nobody waits.
    if (wakes)
      m_state->available.notify_one();
    return {};
  }

 private:
  friend std::pair<PriorityQueueSender<T>, PriorityQueueReceiver<T>> make_priority_queue<T>();
  explicit PriorityQueueSender(std::shared_ptr<detail::PriorityQueueState<T>> state) : m_state(std::move(state)) {}

  std::shared_ptr<detail::PriorityQueueState<T>> m_state;
};

// Threading: thread-safe; each clone counts as one more receiver. Iterators
// own a receiver and a generator each, and are used by one thread.
template <class T>
class PriorityQueueReceiver {
 public:
  PriorityQueueReceiver(const PriorityQueueReceiver& other) : m_state(other.m_state) {
    m_state->receivers.fetch_add(1, std::memory_order_relaxed);
  }
  PriorityQueueReceiver(PriorityQueueReceiver&&) noexcept = default;
  PriorityQueueReceiver& operator=(const PriorityQueueReceiver&) = delete;
  PriorityQueueReceiver& operator=(PriorityQueueReceiver&&) = delete;
  ~PriorityQueueReceiver() {
    if (m_state)
      m_state->receivers.fetch_sub(1, std::memory_order_acq_rel);
  }

  using Iter = PriorityQueueIter<T>;
  using TryIter = PriorityQueueTryIter<T>;

  Iter iter() && { return Iter(std::move(*this)); }
  TryIter try_iter() && { return TryIter(std::move(*this)); }

 private:
  friend std::pair<PriorityQueueSender<T>, PriorityQueueReceiver<T>> make_priority_queue<T>();
  friend class PriorityQueueIter<T>;
  friend class PriorityQueueTryIter<T>;
  explicit PriorityQueueReceiver(std::shared_ptr<detail::PriorityQueueState<T>> state) : m_state(std::move(state)) {}

  std::shared_ptr<detail::PriorityQueueState<T>> m_state;
};

// `Iter`: waits for items; ends when it finds the queue empty with no sender
// left. Threading: used by one thread.
template <class T>
class PriorityQueueIter {
 public:
  explicit PriorityQueueIter(PriorityQueueReceiver<T> receiver)
      : m_receiver(std::move(receiver)), m_random(Xoshiro256PlusPlus::seeded_from(0)) {}

  std::optional<T> next() {
    detail::PriorityQueueState<T>& state = *m_receiver.m_state;
    std::unique_lock lock(state.mutex);
    for (;;) {
      if (!state.all_empty())
        return state.take(m_random);
      if (state.senders.load(std::memory_order_acquire) == 0)
        return std::nullopt;
      ++state.waiting;
      state.available.wait(lock);
      --state.waiting;
    }
  }

 private:
  PriorityQueueReceiver<T> m_receiver;
  Xoshiro256PlusPlus m_random;
};

// `TryIter`: never waits; once it has found the queue empty with no sender
// left it yields nothing for good, without taking the lock again.
// Threading: used by one thread.
template <class T>
class PriorityQueueTryIter {
 public:
  explicit PriorityQueueTryIter(PriorityQueueReceiver<T> receiver)
      : m_receiver(std::move(receiver)), m_random(Xoshiro256PlusPlus::seeded_from(0)) {}

  std::optional<T> next() {
    if (m_ended)
      return std::nullopt;
    detail::PriorityQueueState<T>& state = *m_receiver.m_state;
    std::lock_guard lock(state.mutex);
    if (state.all_empty()) {
      if (state.senders.load(std::memory_order_acquire) == 0)
        m_ended = true;
      return std::nullopt;
    }
    return state.take(m_random);
  }

 private:
  PriorityQueueReceiver<T> m_receiver;
  Xoshiro256PlusPlus m_random;
  bool m_ended = false;
};

template <class T>
std::pair<PriorityQueueSender<T>, PriorityQueueReceiver<T>> make_priority_queue() {
  auto state = std::make_shared<detail::PriorityQueueState<T>>();
  return {PriorityQueueSender<T>(state), PriorityQueueReceiver<T>(state)};
}

}  // namespace fendrel
