// The type-independent half of channels: counting ends, closing, and who to
// wake when a value or a free slot appears.
#include "engine/runtime/channel.h"

#include <algorithm>

namespace engine::runtime::detail {

std::size_t ChannelCore::length() const {
  Lock guard = lock();
  return m_length;
}

void ChannelCore::pushed_locked(std::vector<std::weak_ptr<Waker>>& woken) {
  ++m_length;
  m_receivers.collect(woken);
  if (m_blocked_receivers > 0)
    m_data.notify_all();
}

void ChannelCore::popped_locked(std::vector<std::weak_ptr<Waker>>& woken) {
  --m_length;
  wake_one_sender_locked(woken);
}

void ChannelCore::wake_one_sender_locked(std::vector<std::weak_ptr<Waker>>& woken) {
  if (!has_room_locked())
    return;
  // One slot is free: wake one waiting task, in the order they queued, and one
  // blocked thread. Whoever loses the slot goes back to waiting.
  if (!m_room_waiters.empty()) {
    RoomWaiter* waiter = m_room_waiters.front();
    m_room_waiters.pop_front();
    waiter->queued = false;
    waiter->notified = true;
    woken.push_back(waiter->waker);
  }
  if (m_blocked_senders > 0)
    m_room.notify_one();
}

void ChannelCore::wake_everyone_locked(std::vector<std::weak_ptr<Waker>>& woken) {
  for (RoomWaiter* waiter : m_room_waiters) {
    waiter->queued = false;
    waiter->notified = true;
    woken.push_back(waiter->waker);
  }
  m_room_waiters.clear();
  m_receivers.collect(woken);
  m_room.notify_all();
  m_data.notify_all();
}

void ChannelCore::receiver_gone_locked(std::vector<std::weak_ptr<Waker>>& woken) {
  m_receiver_alive = false;
  m_length = 0;
  wake_everyone_locked(woken);
}

void ChannelCore::add_sender() {
  Lock guard = lock();
  ++m_senders;
}

void ChannelCore::remove_sender() {
  std::vector<std::weak_ptr<Waker>> woken;
  {
    Lock guard = lock();
    if (m_senders == 0)
      panic("a channel lost more senders than it had");
    if (--m_senders == 0) {
      // The receiver learns that nothing more will come.
      m_receivers.collect(woken);
      m_data.notify_all();
    }
  }
  wake_all(woken);
}

void ChannelCore::close() {
  std::vector<std::weak_ptr<Waker>> woken;
  {
    Lock guard = lock();
    if (m_closed)
      return;
    m_closed = true;
    wake_everyone_locked(woken);
  }
  wake_all(woken);
}

bool ChannelCore::is_closed_for_senders() const {
  Lock guard = lock();
  return !accepts_sends_locked();
}

bool ChannelCore::is_closed_for_receiver() const {
  Lock guard = lock();
  return ended_locked();
}

std::uint64_t ChannelCore::add_receiver_waker(std::weak_ptr<Waker> waker) {
  Lock guard = lock();
  return m_receivers.add(std::move(waker));
}

void ChannelCore::remove_receiver_waker(std::uint64_t id) {
  Lock guard = lock();
  m_receivers.remove(id);
}

void ChannelCore::queue_room_waiter(RoomWaiter& waiter, std::weak_ptr<Waker> waker) {
  Lock guard = lock();
  if (waiter.queued)
    return;
  waiter.waker = std::move(waker);
  // A waiter that was woken and found the slot taken keeps its place at the front.
  if (waiter.notified)
    m_room_waiters.push_front(&waiter);
  else
    m_room_waiters.push_back(&waiter);
  waiter.queued = true;
  waiter.notified = false;
}

void ChannelCore::withdraw_room_waiter(RoomWaiter& waiter) {
  std::vector<std::weak_ptr<Waker>> woken;
  {
    Lock guard = lock();
    if (waiter.queued) {
      auto found = std::find(m_room_waiters.begin(), m_room_waiters.end(), &waiter);
      if (found != m_room_waiters.end())
        m_room_waiters.erase(found);
      waiter.queued = false;
    } else if (waiter.notified && accepts_sends_locked()) {
      // Woken for a slot and leaving: if the slot is still free, the next
      // waiter gets the wake-up instead.
      wake_one_sender_locked(woken);
    }
    waiter.notified = false;
  }
  wake_all(woken);
}

void ChannelCore::wait_for_room_locked(Lock& lock) {
  ++m_blocked_senders;
  m_room.wait(lock);
  --m_blocked_senders;
}

void ChannelCore::wait_for_data_locked(Lock& lock) {
  ++m_blocked_receivers;
  m_data.wait(lock);
  --m_blocked_receivers;
}

}  // namespace engine::runtime::detail
