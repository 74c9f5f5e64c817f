// The engine's single output queue: every task that answers the desktop holds
// an Outgoing; one writer task takes the envelopes off and writes them.
#pragma once

#include <atomic>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>

#include "engine/protocol/envelope.h"
#include "engine/runtime/channel.h"

namespace engine::server {

// Thread-safe; cheap to copy (copies share the queue and the count).
class Outgoing {
 public:
  Outgoing(runtime::UnboundedSender<protocol::Envelope> sender, std::shared_ptr<std::atomic<std::size_t>> pending)
      : m_sender(std::move(sender)), m_pending(std::move(pending)) {}

  // Never waits. When the writer is gone the envelope comes back (and the
  // count stays raised: nothing will take it off).
  std::expected<void, protocol::Envelope> send(protocol::Envelope envelope);

  // A copy that shows `watch` each envelope just before it is queued. A job
  // whose last answer must count as its end uses it: the desktop may send
  // the next command as soon as it reads that answer, while the job's task
  // is still winding down on another thread.
  Outgoing watched(std::function<void(const protocol::Envelope&)> watch) const;

  // Envelopes handed over and not yet taken by the writer.
  std::size_t pending() const { return m_pending->load(std::memory_order_relaxed); }

 private:
  runtime::UnboundedSender<protocol::Envelope> m_sender;
  std::shared_ptr<std::atomic<std::size_t>> m_pending;
  std::shared_ptr<const std::function<void(const protocol::Envelope&)>> m_watch;
};

struct OutputQueue {
  Outgoing outgoing;
  runtime::Receiver<protocol::Envelope> receiver;
  std::shared_ptr<std::atomic<std::size_t>> pending;
};

OutputQueue make_output_queue();

}  // namespace engine::server
