// Channels between tasks and threads: `channel<T>()`, unbounded with an
// awaitable receiver, and `oneshot<T>()`, which carries at most one value.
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
class Sender;
template <class T>
class Receiver;

namespace detail {

// Shared by a channel's senders and its receiver; every field is guarded by
// `mutex`.
template <class T>
struct ChannelState {
  std::mutex mutex;
  std::condition_variable arrived;  // for receivers that block a thread
  std::deque<T> items;
  Waker waker;  // the receiving task, while it waits
  std::size_t senders = 1;
  bool receiver_alive = true;

  // Under the lock: whether a receive would not wait.
  bool ready() const { return !items.empty() || senders == 0; }
};

}  // namespace detail

// Makes an unbounded channel: any number of senders (copies), one receiver.
template <class T>
std::pair<Sender<T>, Receiver<T>> channel();

// The sending side. Copies count as further senders; the channel closes
// when the last one goes.
//
// Threading: thread-safe; each copy may live on its own thread.
template <class T>
class Sender {
 public:
  Sender(const Sender& other) : m_state(other.m_state) {
    if (m_state) {
      std::lock_guard lock(m_state->mutex);
      ++m_state->senders;
    }
  }
  Sender(Sender&& other) noexcept = default;
  Sender& operator=(Sender other) noexcept {
    std::swap(m_state, other.m_state);
    return *this;
  }
  ~Sender() {
    if (!m_state)
      return;
    Waker waker;
    {
      std::lock_guard lock(m_state->mutex);
      if (--m_state->senders != 0)
        return;
      std::swap(waker, m_state->waker);
    }
    m_state->arrived.notify_all();
    waker.wake();
  }

  // Queues `value` and wakes the receiver. False, with the value dropped,
  // once the receiver is gone.
  bool send(T value) const {
    Waker waker;
    {
      std::lock_guard lock(m_state->mutex);
      if (!m_state->receiver_alive)
        return false;
      m_state->items.push_back(std::move(value));
      std::swap(waker, m_state->waker);
    }
    m_state->arrived.notify_one();
    waker.wake();
    return true;
  }

 private:
  friend std::pair<Sender<T>, Receiver<T>> channel<T>();
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : m_state(std::move(state)) {}

  std::shared_ptr<detail::ChannelState<T>> m_state;
};

// The receiving side: awaited from a task with `co_await receiver.recv()`,
// or read by a thread with `recv_blocking()`. Both yield nothing once every
// sender is gone and the queue is empty.
//
// Threading: move-only, used by one task or thread at a time.
template <class T>
class Receiver {
 public:
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&&) noexcept = default;
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() {
    if (!m_state)
      return;
    std::deque<T> dropped;
    {
      std::lock_guard lock(m_state->mutex);
      m_state->receiver_alive = false;
      std::swap(dropped, m_state->items);
    }
  }

  // Suspends the receiving task until a value or the end arrives.
  class RecvAwaiter final : public detail::LeafAwaiter {
   public:
    explicit RecvAwaiter(detail::ChannelState<T>& state) : m_state(state) {}
    RecvAwaiter(const RecvAwaiter&) = delete;
    RecvAwaiter& operator=(const RecvAwaiter&) = delete;
    ~RecvAwaiter() {
      if (m_registered)
        deregister();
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
      std::lock_guard lock(m_state.mutex);
      if (std::exchange(m_registered, false))
        std::swap(dropped, m_state.waker);
      if (m_state.items.empty())
        return std::nullopt;
      T value = std::move(m_state.items.front());
      m_state.items.pop_front();
      return value;
    }
    bool ready() const override {
      std::lock_guard lock(m_state.mutex);
      return m_state.ready();
    }

   private:
    void deregister() {
      Waker dropped;
      std::lock_guard lock(m_state.mutex);
      std::swap(dropped, m_state.waker);
    }

    detail::ChannelState<T>& m_state;
    bool m_registered = false;
  };

  // `co_await receiver.recv()`: the next value, or nothing once closed.
  RecvAwaiter recv() { return RecvAwaiter(*m_state); }

  // The next value if one is queued now.
  std::optional<T> try_recv() {
    std::lock_guard lock(m_state->mutex);
    return pop();
  }

  // Waits on this thread for the next value; nothing once closed.
  std::optional<T> recv_blocking() {
    std::unique_lock lock(m_state->mutex);
    m_state->arrived.wait(lock, [&] { return m_state->ready(); });
    return pop();
  }

 private:
  friend std::pair<Sender<T>, Receiver<T>> channel<T>();
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : m_state(std::move(state)) {}

  std::optional<T> pop() {
    if (m_state->items.empty())
      return std::nullopt;
    T value = std::move(m_state->items.front());
    m_state->items.pop_front();
    return value;
  }

  std::shared_ptr<detail::ChannelState<T>> m_state;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> channel() {
  auto state = std::make_shared<detail::ChannelState<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

// ---- One-shot channels -----------------------------------------------------

template <class T>
class OneshotSender;
template <class T>
class OneshotReceiver;

template <class T>
std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot();

// Sends at most one value; dropping it unsent completes the receiver with
// nothing. Threading: move-only; may be sent or dropped on any thread.
template <class T>
class OneshotSender {
 public:
  OneshotSender(OneshotSender&&) noexcept = default;
  OneshotSender& operator=(OneshotSender&&) noexcept = default;

  // False, with the value dropped, if the receiver is gone or a value was
  // sent already.
  bool send(T value) {
    if (!m_sender)
      return false;
    bool sent = m_sender->send(std::move(value));
    m_sender.reset();
    return sent;
  }

 private:
  friend std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot<T>();
  explicit OneshotSender(Sender<T> sender) : m_sender(std::move(sender)) {}

  std::optional<Sender<T>> m_sender;
};

// `co_await receiver` yields the value, or nothing if the sender went unsent.
// Threading: move-only, awaited by one task.
template <class T>
class OneshotReceiver {
 public:
  OneshotReceiver(OneshotReceiver&&) noexcept = default;
  OneshotReceiver& operator=(OneshotReceiver&&) noexcept = default;

  typename Receiver<T>::RecvAwaiter operator co_await() { return m_receiver.recv(); }
  std::optional<T> try_recv() { return m_receiver.try_recv(); }

 private:
  friend std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot<T>();
  explicit OneshotReceiver(Receiver<T> receiver) : m_receiver(std::move(receiver)) {}

  Receiver<T> m_receiver;
};

template <class T>
std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot() {
  auto [sender, receiver] = channel<T>();
  return {OneshotSender<T>(std::move(sender)), OneshotReceiver<T>(std::move(receiver))};
}

}  // namespace fendrel
