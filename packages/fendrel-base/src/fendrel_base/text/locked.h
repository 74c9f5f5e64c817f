// A value behind a mutex: the shared parts of a rich-text document (selection
// states, render and table caches) that renderers, selection code and readers
// reach through shared handles, possibly from the background parser.
#pragma once

#include <mutex>
#include <utility>

namespace fendrel_base::text {

// Holds a value that is only ever read or written under its own mutex. A
// failure while the lock is held unwinds through the guard and unlocks it:
// there is no poisoned state, since a failure under a lock ends the program
// or the task that hit it.
//
// Copying takes a fresh mutex holding a copy of the value, read under the
// source's lock: a copied document part gets a new lock around the same
// contents. Moving takes a fresh mutex around the source's value.
//
// Threading: thread-safe. Not re-entrant: locking it again on the thread
// that holds it deadlocks.
template <class T>
class Locked {
 public:
  // Exclusive access while it lives.
  class Guard {
   public:
    T& operator*() const { return *m_value; }
    T* operator->() const { return m_value; }

   private:
    friend class Locked;
    Guard(std::mutex& mutex, T& value) : m_lock(mutex), m_value(&value) {}
    std::unique_lock<std::mutex> m_lock;
    T* m_value;
  };

  Locked() = default;
  explicit Locked(T value) : m_value(std::move(value)) {}
  Locked(const Locked& other) : m_value(other.get()) {}
  // Moving leaves the source's value moved-from, under the source's lock; a
  // growing list of document parts then moves them instead of copying.
  Locked(Locked&& other) noexcept : m_value(other.take()) {}
  Locked& operator=(Locked&& other) noexcept {
    if (this != &other)
      set(other.take());
    return *this;
  }
  Locked& operator=(const Locked& other) {
    if (this != &other)
      set(other.get());
    return *this;
  }

  // Locking is const: the lock guards the holders' shared, mutable state.
  Guard lock() const { return Guard(m_mutex, m_value); }

  // A copy of the value, read under the lock.
  T get() const {
    std::lock_guard lock(m_mutex);
    return m_value;
  }

  // The value, moved out under the lock.
  T take() const noexcept {
    std::lock_guard lock(m_mutex);
    return std::move(m_value);
  }

  void set(T value) const {
    std::lock_guard lock(m_mutex);
    m_value = std::move(value);
  }

 private:
  mutable std::mutex m_mutex;
  mutable T m_value{};
};

}  // namespace fendrel_base::text
