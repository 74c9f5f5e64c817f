// The output queue.
#include "engine/server/outgoing.h"

namespace engine::server {

// The watch runs on the calling thread and sees the envelope even when the queue then refuses it.
std::expected<void, protocol::Envelope> Outgoing::send(protocol::Envelope envelope) {
  // Counted before it is queued, so the writer can never take it off first.
  if (m_watch)
    (*m_watch)(envelope);
  m_pending->fetch_add(1, std::memory_order_relaxed);
  auto sent = m_sender.send(std::move(envelope));
  if (!sent)
    return std::unexpected(std::move(sent.error().value));
  return {};
}

Outgoing Outgoing::watched(std::function<void(const protocol::Envelope&)> watch) const {
  Outgoing copy = *this;
  if (m_watch) {
    // Watches nest: the earlier one runs first, then the new one. Only the copy changes; this
    // object keeps the watch it had.
    copy.m_watch = std::make_shared<const std::function<void(const protocol::Envelope&)>>(
        [outer = m_watch, inner = std::move(watch)](const protocol::Envelope& envelope) {
          (*outer)(envelope);
          inner(envelope);
        });
  } else {
    copy.m_watch = std::make_shared<const std::function<void(const protocol::Envelope&)>>(std::move(watch));
  }
  return copy;
}

OutputQueue make_output_queue() {
  auto [sender, receiver] = runtime::unbounded<protocol::Envelope>();
  auto pending = std::make_shared<std::atomic<std::size_t>>(0);
  // Both hold the same counter: send() raises it, and nothing in Outgoing lowers it, so whoever
  // takes from the receiver has to count down through `pending`.
  return OutputQueue{Outgoing(std::move(sender), pending), std::move(receiver), pending};
}

}  // namespace engine::server
