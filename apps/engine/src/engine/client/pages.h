// What the client and its connection thread share: the pages' envelope
// queues, the table of registered pages, and the stored connection event.
// Lock order: a State's mutex before a Pages' mutex; an EnvelopeQueue's own
// lock is taken last and never held while a waker runs.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "engine/protocol/envelope.h"
#include "engine/runtime/channel.h"

namespace engine::client {

// One page's queue: pushed by the connection thread, taken by the page.
class EnvelopeQueue {
 public:
  // False (and the envelope dropped) when the page's end is gone or closed.
  bool push(protocol::Envelope envelope);
  // No more envelopes will come: the page was unregistered.
  void close();
  // The page's end is gone: drops what is queued.
  void drop_receiver();

  runtime::TryRecvResult<protocol::Envelope> try_pop();
  std::optional<protocol::Envelope> pop_for(std::chrono::milliseconds limit);
  void set_waker(std::function<void()> waker);
  std::size_t len() const;

 private:
  void wake();

  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<protocol::Envelope> m_queue;
  bool m_closed = false;
  bool m_receiver_gone = false;
  std::shared_ptr<const std::function<void()>> m_waker;
};

// Registered pages by number; ordered, so broadcasts go in page order.
struct Pages {
  std::mutex mutex;
  std::map<std::uint64_t, std::shared_ptr<EnvelopeQueue>> queues;
};

// The last connection event; always a protocol::event::Connection.
struct State {
  std::mutex mutex;
  protocol::Event event = protocol::event::Connection{};
};

// Moves `envelope` into the queue of the page that its chat names; drops it
// when that page is not registered or its end is gone.
void dispatch(Pages& pages, protocol::Envelope envelope);

// Stores `event` (a connection event) and queues a copy to every registered
// page, addressed to the page with thread 0 and turn 0.
void connection_state(State& state, Pages& pages, const protocol::Event& event);

// Whether some page holds at least `limit` undelivered envelopes.
bool backlog_holds(Pages& pages, std::size_t limit);

}  // namespace engine::client
