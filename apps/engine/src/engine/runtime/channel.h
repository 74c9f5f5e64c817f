// Channels between tasks and threads: bounded (a sender waits while it is
// full), unbounded (a send never waits), many senders and one receiver, with
// closing reported to both ends.
//
// Closing. The channel closes for good when the receiver is dropped, when
// either side calls close(), or (for the receiver's view) when the last sender
// is dropped. Values already queued stay receivable after a close or after the
// last sender went; once they are drained, recv() yields nothing. A send into
// a closed channel fails and hands the value back.
//
// Every operation is thread-safe and works from threads outside the runtime:
// plain threads use try_send, send_blocking and recv_blocking.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "base/panic.h"
#include "engine/base_names.h"
#include "engine/runtime/task.h"
#include "engine/runtime/wait.h"

namespace engine::runtime {

enum class SendFailure {
  // Only from try_send: the bounded channel has no room now.
  Full,
  // The receiver is gone or the channel was closed.
  Closed,
};

// A failed send, with the value that was not sent.
template <class T>
struct SendError {
  SendFailure reason = SendFailure::Closed;
  T value;
};

template <class T>
using SendResult = std::expected<void, SendError<T>>;

enum class RecvFailure {
  // Nothing queued now, but senders remain.
  Empty,
  // Nothing queued, and nothing more will come.
  Closed,
};

template <class T>
using TryRecvResult = std::expected<T, RecvFailure>;

namespace detail {

// A sender parked until a bounded channel has room. It lives inside the
// waiting Send branch; the channel points at it only while it is queued.
struct RoomWaiter {
  std::weak_ptr<Waker> waker;
  bool queued = false;
  // Woken for a free slot; if it gives up without taking the slot, the wake-up
  // passes to the next waiter.
  bool notified = false;
};

// Everything about a channel that does not depend on its value type.
// Thread-safe; the `_locked` members expect the caller to hold lock().
class ChannelCore {
 public:
  using Lock = std::unique_lock<std::mutex>;
  static constexpr std::size_t unbounded_capacity = std::numeric_limits<std::size_t>::max();

  explicit ChannelCore(std::size_t capacity) : m_capacity(capacity) {}
  ChannelCore(const ChannelCore&) = delete;
  ChannelCore& operator=(const ChannelCore&) = delete;

  Lock lock() const { return Lock(m_mutex); }
  std::size_t capacity() const { return m_capacity; }

  bool accepts_sends_locked() const { return !m_closed && m_receiver_alive; }
  bool ended_locked() const { return m_closed || m_senders == 0; }

  bool has_room_locked() const { return m_length < m_capacity; }
  std::size_t length_locked() const { return m_length; }
  std::size_t length() const;

  // After a value was queued: wakes the receiver.
  void pushed_locked(std::vector<std::weak_ptr<Waker>>& woken);
  // After a value was taken: wakes one sender waiting for room.
  void popped_locked(std::vector<std::weak_ptr<Waker>>& woken);
  // The receiver went away and the queue was emptied: wakes every sender, who
  // will find the channel closed.
  void receiver_gone_locked(std::vector<std::weak_ptr<Waker>>& woken);

  void add_sender();
  void remove_sender();
  void close();
  bool is_closed_for_senders() const;
  bool is_closed_for_receiver() const;

  std::uint64_t add_receiver_waker(std::weak_ptr<Waker> waker);
  void remove_receiver_waker(std::uint64_t id);

  void queue_room_waiter(RoomWaiter& waiter, std::weak_ptr<Waker> waker);
  void withdraw_room_waiter(RoomWaiter& waiter);

  void wait_for_room_locked(Lock& lock);
  void wait_for_data_locked(Lock& lock);

 private:
  void wake_one_sender_locked(std::vector<std::weak_ptr<Waker>>& woken);
  void wake_everyone_locked(std::vector<std::weak_ptr<Waker>>& woken);

  mutable std::mutex m_mutex;
  const std::size_t m_capacity;
  // The queue's length, kept here so that the type-independent half can see it.
  std::size_t m_length = 0;
  std::size_t m_senders = 1;
  bool m_receiver_alive = true;
  bool m_closed = false;
  WakerList m_receivers;
  std::deque<RoomWaiter*> m_room_waiters;
  std::condition_variable m_room;
  std::condition_variable m_data;
  std::size_t m_blocked_senders = 0;
  std::size_t m_blocked_receivers = 0;
};

enum class PushStatus { Sent, Full, Closed };
enum class PopStatus { Got, Empty, Closed };

// The shared state of one channel of T. Starts with one sender counted.
template <class T>
class ChannelState final : public ChannelCore {
 public:
  using ChannelCore::ChannelCore;

  // Moves `value` in when there is room; leaves it alone otherwise.
  PushStatus try_push(T& value) {
    std::vector<std::weak_ptr<Waker>> woken;
    {
      Lock guard = lock();
      if (!accepts_sends_locked())
        return PushStatus::Closed;
      if (!has_room_locked())
        return PushStatus::Full;
      m_queue.push_back(std::move(value));
      pushed_locked(woken);
    }
    wake_all(woken);
    return PushStatus::Sent;
  }

  PushStatus push_blocking(T& value) {
    std::vector<std::weak_ptr<Waker>> woken;
    {
      Lock guard = lock();
      for (;;) {
        if (!accepts_sends_locked())
          return PushStatus::Closed;
        if (has_room_locked())
          break;
        wait_for_room_locked(guard);
      }
      m_queue.push_back(std::move(value));
      pushed_locked(woken);
    }
    wake_all(woken);
    return PushStatus::Sent;
  }

  PopStatus try_pop(std::optional<T>& out) {
    std::vector<std::weak_ptr<Waker>> woken;
    {
      Lock guard = lock();
      if (m_queue.empty())
        return ended_locked() ? PopStatus::Closed : PopStatus::Empty;
      out.emplace(std::move(m_queue.front()));
      m_queue.pop_front();
      popped_locked(woken);
    }
    wake_all(woken);
    return PopStatus::Got;
  }

  std::optional<T> pop_blocking() {
    std::optional<T> out;
    std::vector<std::weak_ptr<Waker>> woken;
    {
      Lock guard = lock();
      for (;;) {
        if (!m_queue.empty())
          break;
        if (ended_locked())
          return std::nullopt;
        wait_for_data_locked(guard);
      }
      out.emplace(std::move(m_queue.front()));
      m_queue.pop_front();
      popped_locked(woken);
    }
    wake_all(woken);
    return out;
  }

  void drop_receiver() {
    std::deque<T> dropped;
    std::vector<std::weak_ptr<Waker>> woken;
    {
      Lock guard = lock();
      dropped.swap(m_queue);
      receiver_gone_locked(woken);
    }
    wake_all(woken);
    // `dropped` is destroyed here, outside the lock: a value's destructor may
    // well use another channel.
  }

 private:
  std::deque<T> m_queue;
};

}  // namespace detail

// Awaits the next value: a select branch, or awaitable on its own. Yields the
// value, or nothing once the channel has ended and is drained. A receive that
// is cancelled (or loses a select) takes nothing from the channel.
template <class T>
class Recv final : public detail::Source, public detail::Awaitable<Recv<T>, std::optional<T>> {
 public:
  explicit Recv(std::shared_ptr<detail::ChannelState<T>> state) : m_state(std::move(state)) {
    if (!m_state)
      panic("received on an empty channel handle");
  }
  Recv(Recv&& other) noexcept : m_state(std::move(other.m_state)), m_out(std::move(other.m_out)) {}
  ~Recv() override { disarm(); }

  bool poll() override {
    if (m_out)
      return true;
    std::optional<T> value;
    switch (m_state->try_pop(value)) {
      case detail::PopStatus::Got:
        m_out.emplace(std::move(value));
        return true;
      case detail::PopStatus::Closed:
        m_out.emplace(std::nullopt);
        return true;
      case detail::PopStatus::Empty:
        return false;
    }
    return false;
  }
  void arm(const detail::WaitContext& context) override {
    if (m_id == 0)
      m_id = m_state->add_receiver_waker(context.waker);
  }
  void disarm() override {
    if (m_id != 0 && m_state)
      m_state->remove_receiver_waker(m_id);
    m_id = 0;
  }

  std::optional<T> take() { return std::move(*m_out); }
  std::optional<T> placeholder() { return std::nullopt; }

 private:
  std::shared_ptr<detail::ChannelState<T>> m_state;
  std::optional<std::optional<T>> m_out;
  std::uint64_t m_id = 0;
};

// Awaits room in a bounded channel and queues the value: a select branch, or
// awaitable on its own. Fails only when the channel is closed, handing the
// value back. Senders that wait are served in the order they started waiting.
template <class T>
class Send final : public detail::Source, public detail::Awaitable<Send<T>, SendResult<T>> {
 public:
  Send(std::shared_ptr<detail::ChannelState<T>> state, T value)
      : m_state(std::move(state)), m_value(std::move(value)) {
    if (!m_state)
      panic("sent on an empty channel handle");
  }
  Send(Send&& other) noexcept
      : m_state(std::move(other.m_state)), m_value(std::move(other.m_value)), m_out(std::move(other.m_out)) {}
  ~Send() override { disarm(); }

  bool poll() override {
    if (m_out)
      return true;
    switch (m_state->try_push(*m_value)) {
      case detail::PushStatus::Sent:
        m_value.reset();
        m_out.emplace();
        return true;
      case detail::PushStatus::Closed:
        m_out.emplace(std::unexpected(SendError<T>{SendFailure::Closed, std::move(*m_value)}));
        m_value.reset();
        return true;
      case detail::PushStatus::Full:
        return false;
    }
    return false;
  }
  void arm(const detail::WaitContext& context) override { m_state->queue_room_waiter(m_waiter, context.waker); }
  void disarm() override {
    if (m_state)
      m_state->withdraw_room_waiter(m_waiter);
  }

  SendResult<T> take() { return std::move(*m_out); }
  SendResult<T> placeholder() {
    if (m_value)
      return std::unexpected(SendError<T>{SendFailure::Closed, std::move(*m_value)});
    return {};
  }

 private:
  std::shared_ptr<detail::ChannelState<T>> m_state;
  std::optional<T> m_value;
  std::optional<SendResult<T>> m_out;
  detail::RoomWaiter m_waiter;
};

// The receiving end. Move-only; dropping it closes the channel and drops the
// values still queued. One task (or thread) receives at a time.
template <class T>
class Receiver {
 public:
  Receiver() = default;
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : m_state(std::move(state)) {}
  Receiver(Receiver&& other) noexcept : m_state(std::move(other.m_state)) {}
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      release();
      m_state = std::move(other.m_state);
    }
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { release(); }

  bool valid() const { return m_state != nullptr; }

  // The next value, or nothing once the channel has ended and is drained.
  Recv<T> recv() { return Recv<T>(m_state); }
  TryRecvResult<T> try_recv() {
    std::optional<T> value;
    switch (state().try_pop(value)) {
      case detail::PopStatus::Got:
        return std::move(*value);
      case detail::PopStatus::Empty:
        return std::unexpected(RecvFailure::Empty);
      case detail::PopStatus::Closed:
        return std::unexpected(RecvFailure::Closed);
    }
    return std::unexpected(RecvFailure::Closed);
  }
  // For threads outside the runtime (never a worker).
  std::optional<T> recv_blocking() {
    detail::assert_may_block("recv_blocking");
    return state().pop_blocking();
  }

  // Refuses further sends; what is queued can still be received.
  void close() { state().close(); }
  // True once nothing more can arrive (closed, or every sender gone); values
  // may still be queued.
  bool is_closed() const { return state().is_closed_for_receiver(); }
  // How many values are queued now.
  std::size_t len() const { return state().length(); }
  bool is_empty() const { return len() == 0; }

 private:
  detail::ChannelState<T>& state() const {
    if (!m_state)
      panic("used an empty channel receiver");
    return *m_state;
  }
  void release() {
    if (m_state)
      m_state->drop_receiver();
    m_state.reset();
  }

  std::shared_ptr<detail::ChannelState<T>> m_state;
};

namespace detail {

// Counting of sending handles, shared by both kinds of sender.
template <class T>
class SenderBase {
 public:
  SenderBase() = default;
  explicit SenderBase(std::shared_ptr<ChannelState<T>> state) : m_state(std::move(state)) {}
  SenderBase(const SenderBase& other) : m_state(other.m_state) {
    if (m_state)
      m_state->add_sender();
  }
  SenderBase(SenderBase&& other) noexcept : m_state(std::move(other.m_state)) {}
  SenderBase& operator=(const SenderBase& other) {
    if (this != &other) {
      SenderBase copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  SenderBase& operator=(SenderBase&& other) noexcept {
    if (this != &other) {
      release();
      m_state = std::move(other.m_state);
    }
    return *this;
  }
  ~SenderBase() { release(); }

  bool valid() const { return m_state != nullptr; }

  // Never waits: Full when a bounded channel has no room, Closed when the
  // channel is closed.
  SendResult<T> try_send(T value) {
    switch (state().try_push(value)) {
      case PushStatus::Sent:
        return {};
      case PushStatus::Full:
        return std::unexpected(SendError<T>{SendFailure::Full, std::move(value)});
      case PushStatus::Closed:
        break;
    }
    return std::unexpected(SendError<T>{SendFailure::Closed, std::move(value)});
  }

  // True once the receiver is gone or the channel was closed: sends will fail.
  bool is_closed() const { return state().is_closed_for_senders(); }
  // Closes the channel for every sender; the receiver drains what is queued.
  void close() { state().close(); }
  std::size_t len() const { return state().length(); }
  // Drops this handle now, as its destructor would.
  void reset() { release(); }

 protected:
  ChannelState<T>& state() const {
    if (!m_state)
      panic("used an empty channel sender");
    return *m_state;
  }
  void release() {
    if (m_state)
      m_state->remove_sender();
    m_state.reset();
  }

  std::shared_ptr<ChannelState<T>> m_state;
};

}  // namespace detail

// A sending handle of a bounded channel. Copying it adds a sender.
template <class T>
class Sender : public detail::SenderBase<T> {
 public:
  using detail::SenderBase<T>::SenderBase;

  // Waits while the channel is full (back-pressure); see Send.
  Send<T> send(T value) { return Send<T>(this->m_state, std::move(value)); }
  // For threads outside the runtime (never a worker): blocks while full.
  SendResult<T> send_blocking(T value) {
    detail::assert_may_block("send_blocking");
    if (this->state().push_blocking(value) == detail::PushStatus::Sent)
      return {};
    return std::unexpected(SendError<T>{SendFailure::Closed, std::move(value)});
  }
  std::size_t capacity() const { return this->state().capacity(); }
};

// A sending handle of an unbounded channel: sending never waits. Copying it
// adds a sender.
template <class T>
class UnboundedSender : public detail::SenderBase<T> {
 public:
  using detail::SenderBase<T>::SenderBase;

  // Queues the value at once; fails only when the channel is closed.
  SendResult<T> send(T value) { return this->try_send(std::move(value)); }
};

// A channel that holds at most `capacity` values (at least 1).
template <class T>
std::pair<Sender<T>, Receiver<T>> bounded(std::size_t capacity) {
  if (capacity == 0)
    panic("a bounded channel needs room for at least one value");
  auto state = std::make_shared<detail::ChannelState<T>>(capacity);
  return {Sender<T>(state), Receiver<T>(state)};
}

template <class T>
std::pair<UnboundedSender<T>, Receiver<T>> unbounded() {
  auto state = std::make_shared<detail::ChannelState<T>>(detail::ChannelCore::unbounded_capacity);
  return {UnboundedSender<T>(state), Receiver<T>(state)};
}

}  // namespace engine::runtime
