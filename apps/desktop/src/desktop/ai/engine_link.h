// The panel's narrow view of the engine connection: subscribe a page, send
// commands through it, take its envelopes and be woken when more arrive,
// close it. Production wraps the engine client; tests drive a fake that
// records every command.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "base/result.h"
#include "engine/client/client.h"
#include "engine/protocol/command.h"
#include "engine/protocol/envelope.h"
#include "engine/runtime/channel.h"

namespace desktop::ai {

// One subscribed page. Owned by the panel; dropping it closes the page.
class EnginePage {
 public:
  virtual ~EnginePage() = default;

  virtual std::uint64_t id() const = 0;
  // Queues a command for the engine. Failures are sentences for the user.
  virtual base::Result<void> send(engine::protocol::Command command) = 0;
  // The next envelope without waiting: Empty while none is queued, Closed
  // once the page has ended and everything before was taken.
  virtual engine::runtime::TryRecvResult<engine::protocol::Envelope> try_recv() = 0;
  // How many envelopes are queued now.
  virtual std::size_t queued() const = 0;
  // Called from any thread after an envelope is queued and once when the
  // page ends. An empty function removes the hook. It must not call back
  // into the page.
  virtual void set_waker(std::function<void()> waker) = 0;
  // Stops the page: what is queued can still be taken, then it ends.
  // Idempotent.
  virtual void close() = 0;
};

// Where pages come from. Shared by whoever builds panels.
class EngineLink {
 public:
  virtual ~EngineLink() = default;
  virtual std::unique_ptr<EnginePage> subscribe() = 0;
};

// The link over the real engine client.
std::shared_ptr<EngineLink> client_link(engine::client::Client client);

}  // namespace desktop::ai
