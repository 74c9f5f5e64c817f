// A channel that holds at most a fixed number of values: a producer thread
// that runs ahead blocks until the receiver has taken one, so it can never
// be more than `capacity` values ahead. The receiver is awaited by a task,
// like an unbounded channel's.
#pragma once

#include <condition_variable>
#include <coroutine>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "fendrel/executor/task.h"

namespace fendrel {

template <class T>
class BoundedSender;
template <class T>
class BoundedReceiver;

namespace detail {

// Shared by a bounded channel's sender and receiver; every field is guarded
// by `mutex`.
template <class T>
struct BoundedState {
  explicit BoundedState(std::size_t limit) : capacity(limit < 1 ? 1 : limit) {}

  std::mutex mutex;
  std::condition_variable space;  // for a sender waiting while full
  std::deque<T> items;
  std::size_t capacity;
  Waker waker;  // the receiving task, while it waits
  bool sender_alive = true;
  bool receiver_alive = true;

  bool ready() const { return !items.empty() || !sender_alive; }
};

}  // namespace detail

// Makes a channel of one sender and one receiver holding at most
// `capacity` values (a capacity of 0 counts as 1).
template <class T>
std::pair<BoundedSender<T>, BoundedReceiver<T>> bounded_channel(std::size_t capacity);

// The sending side. The channel closes for the receiver when it goes.
//
// Threading: move-only; may be used and dropped on any thread.
template <class T>
class BoundedSender {
 public:
  BoundedSender(BoundedSender&&) noexcept = default;
  BoundedSender& operator=(BoundedSender&& other) noexcept {
    BoundedSender dropped(std::move(*this));
    m_state = std::move(other.m_state);
    return *this;
  }
  BoundedSender(const BoundedSender&) = delete;
  BoundedSender& operator=(const BoundedSender&) = delete;
  ~BoundedSender() {
    if (!m_state)
      return;
    Waker waker;
    {
      std::lock_guard lock(m_state->mutex);
      m_state->sender_alive = false;
      std::swap(waker, m_state->waker);
    }
    waker.wake();
  }

  // Queues `value`, blocking this thread while the channel is full, and
  // wakes the receiver. False, with the value dropped, once the receiver is
  // gone (also while waiting for room).
  bool send(T value) const {
    Waker waker;
    {
      std::unique_lock lock(m_state->mutex);
      m_state->space.wait(lock, [&] {
        return !m_state->receiver_alive || m_state->items.size() < m_state->capacity;
      });
      if (!m_state->receiver_alive)
        return false;
      m_state->items.push_back(std::move(value));
      std::swap(waker, m_state->waker);
    }
    waker.wake();
    return true;
  }

 private:
  friend std::pair<BoundedSender<T>, BoundedReceiver<T>> bounded_channel<T>(std::size_t);
  explicit BoundedSender(std::shared_ptr<detail::BoundedState<T>> state) : m_state(std::move(state)) {}

  std::shared_ptr<detail::BoundedState<T>> m_state;
};

// The receiving side: `co_await receiver.recv()` yields the next value, or
// nothing once the sender is gone and every value has been taken. Dropping
// it makes the sender's sends fail, a blocked one included.
//
// Threading: move-only, used by one task at a time.
template <class T>
class BoundedReceiver {
 public:
  BoundedReceiver(BoundedReceiver&&) noexcept = default;
  BoundedReceiver& operator=(BoundedReceiver&& other) noexcept {
    BoundedReceiver dropped(std::move(*this));
    m_state = std::move(other.m_state);
    return *this;
  }
  BoundedReceiver(const BoundedReceiver&) = delete;
  BoundedReceiver& operator=(const BoundedReceiver&) = delete;
  ~BoundedReceiver() {
    if (!m_state)
      return;
    std::deque<T> dropped;
    {
      std::lock_guard lock(m_state->mutex);
      m_state->receiver_alive = false;
      std::swap(dropped, m_state->items);
    }
    m_state->space.notify_all();
  }

  class RecvAwaiter final : public detail::LeafAwaiter {
   public:
    explicit RecvAwaiter(detail::BoundedState<T>& state) : m_state(state) {}
    RecvAwaiter(const RecvAwaiter&) = delete;
    RecvAwaiter& operator=(const RecvAwaiter&) = delete;
    ~RecvAwaiter() {
      if (m_registered) {
        Waker dropped;
        std::lock_guard lock(m_state.mutex);
        std::swap(dropped, m_state.waker);
      }
    }

    bool await_ready() const { return ready(); }
    bool await_suspend(std::coroutine_handle<> caller) {
      Waker waker = detail::suspend_current(caller, *this);
      std::lock_guard lock(m_state.mutex);
      if (m_state.ready())
        return false;
      std::swap(m_state.waker, waker);
      m_registered = true;
      return true;
    }
    std::optional<T> await_resume() {
      Waker dropped;
      std::optional<T> value;
      {
        std::lock_guard lock(m_state.mutex);
        if (std::exchange(m_registered, false))
          std::swap(dropped, m_state.waker);
        if (!m_state.items.empty()) {
          value.emplace(std::move(m_state.items.front()));
          m_state.items.pop_front();
        }
      }
      if (value)
        m_state.space.notify_one();
      return value;
    }
    bool ready() const override {
      std::lock_guard lock(m_state.mutex);
      return m_state.ready();
    }

   private:
    detail::BoundedState<T>& m_state;
    bool m_registered = false;
  };

  RecvAwaiter recv() { return RecvAwaiter(*m_state); }

  // The next value if one is queued now.
  std::optional<T> try_recv() {
    std::optional<T> value;
    {
      std::lock_guard lock(m_state->mutex);
      if (!m_state->items.empty()) {
        value.emplace(std::move(m_state->items.front()));
        m_state->items.pop_front();
      }
    }
    if (value)
      m_state->space.notify_one();
    return value;
  }

 private:
  friend std::pair<BoundedSender<T>, BoundedReceiver<T>> bounded_channel<T>(std::size_t);
  explicit BoundedReceiver(std::shared_ptr<detail::BoundedState<T>> state) : m_state(std::move(state)) {}

  std::shared_ptr<detail::BoundedState<T>> m_state;
};

template <class T>
std::pair<BoundedSender<T>, BoundedReceiver<T>> bounded_channel(std::size_t capacity) {
  auto state = std::make_shared<detail::BoundedState<T>>(capacity);
  return {BoundedSender<T>(state), BoundedReceiver<T>(state)};
}

}  // namespace fendrel
