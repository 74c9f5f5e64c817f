// The output queue.
#include "engine/server/outgoing.h"

namespace engine::server {

std::expected<void, protocol::Envelope> Outgoing::send(protocol::Envelope envelope) {
  // Counted before it is queued, so the writer can never take it off first.
  m_pending->fetch_add(1, std::memory_order_relaxed);
  auto sent = m_sender.send(std::move(envelope));
  if (!sent)
    return std::unexpected(std::move(sent.error().value));
  return {};
}

OutputQueue make_output_queue() {
  auto [sender, receiver] = runtime::unbounded<protocol::Envelope>();
  auto pending = std::make_shared<std::atomic<std::size_t>>(0);
  return OutputQueue{Outgoing(std::move(sender), pending), std::move(receiver), pending};
}

}  // namespace engine::server
