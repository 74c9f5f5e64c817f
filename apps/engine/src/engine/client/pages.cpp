// Page queues, routing by page number, and the connection-state broadcast.
#include "engine/client/pages.h"

#include <utility>

#include "engine/base_names.h"

namespace engine::client {

bool EnvelopeQueue::push(protocol::Envelope envelope) {
  {
    // The lock ends with this block because wake() locks m_mutex again, and a std::mutex must not
    // be locked twice by one thread.
    std::lock_guard lock(m_mutex);
    if (m_closed || m_receiver_gone)
      return false;
    m_queue.push_back(std::move(envelope));
  }
  m_changed.notify_all();
  wake();
  return true;
}

void EnvelopeQueue::close() {
  {
    std::lock_guard lock(m_mutex);
    if (m_closed)
      return;
    m_closed = true;
  }
  // Wakes a reader blocked in pop_for. Envelopes queued before the close stay readable: try_pop
  // reports Closed only once the queue is empty.
  m_changed.notify_all();
  wake();
}

void EnvelopeQueue::drop_receiver() {
  // Declared outside the locked block, so the swapped-out envelopes are destroyed after m_mutex is
  // released.
  std::deque<protocol::Envelope> dropped;
  {
    std::lock_guard lock(m_mutex);
    m_receiver_gone = true;
    m_waker.reset();
    dropped.swap(m_queue);
  }
}

runtime::TryRecvResult<protocol::Envelope> EnvelopeQueue::try_pop() {
  std::lock_guard lock(m_mutex);
  if (m_queue.empty())
    return std::unexpected(m_closed ? runtime::RecvFailure::Closed : runtime::RecvFailure::Empty);
  protocol::Envelope envelope = std::move(m_queue.front());
  m_queue.pop_front();
  return envelope;
}

std::optional<protocol::Envelope> EnvelopeQueue::pop_for(std::chrono::milliseconds limit) {
  std::unique_lock lock(m_mutex);
  // The predicate is checked again after each wake-up. An empty result therefore means either that
  // the limit passed or that the queue was closed with nothing left.
  m_changed.wait_for(lock, limit, [&] { return !m_queue.empty() || m_closed; });
  if (m_queue.empty())
    return std::nullopt;
  protocol::Envelope envelope = std::move(m_queue.front());
  m_queue.pop_front();
  return envelope;
}

void EnvelopeQueue::set_waker(std::function<void()> waker) {
  std::lock_guard lock(m_mutex);
  if (waker)
    m_waker = std::make_shared<const std::function<void()>>(std::move(waker));
  else
    m_waker.reset();
}

std::size_t EnvelopeQueue::len() const {
  std::lock_guard lock(m_mutex);
  return m_queue.size();
}

void EnvelopeQueue::wake() {
  std::shared_ptr<const std::function<void()>> waker;
  {
    std::lock_guard lock(m_mutex);
    // The copied pointer keeps the function alive while it runs, even if set_waker or
    // drop_receiver replaces it meanwhile.
    waker = m_waker;
  }
  // Outside the lock: the hook may well take the page's envelopes at once.
  if (waker)
    (*waker)();
}

void dispatch(Pages& pages, protocol::Envelope envelope) {
  std::lock_guard lock(pages.mutex);
  auto found = pages.queues.find(envelope.chat.page);
  // push runs the page's waker while pages.mutex is still held, so a waker must not lock that
  // mutex.
  if (found != pages.queues.end())
    (void)found->second->push(std::move(envelope));
}

void connection_state(State& state, Pages& pages, const protocol::Event& event) {
  // Held through the whole broadcast, so two events reach the queues in the order in which they
  // were stored. Wakers run under both mutexes here.
  std::lock_guard state_lock(state.mutex);
  state.event = event;
  std::lock_guard pages_lock(pages.mutex);
  for (const auto& [number, queue] : pages.queues)
    (void)queue->push(protocol::Envelope{protocol::ChatId{number, 0}, 0, event});
}

bool backlog_holds(Pages& pages, std::size_t limit) {
  std::lock_guard lock(pages.mutex);
  for (const auto& [number, queue] : pages.queues) {
    if (queue->len() >= limit)
      return true;
  }
  return false;
}

}  // namespace engine::client
