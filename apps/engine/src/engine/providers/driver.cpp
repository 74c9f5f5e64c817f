/*
 * Builds the driver for a provider and supplies what a driver inherits when it does not override
 * an optional operation: no effects, no text shortcut, false for both session facts, and settings
 * that are dropped. `has_driver` and `make_driver` switch over the same providers, so a provider
 * added to one must join the other, or a caller told yes receives a null pointer. `driver_clock`
 * stands apart and picks the time source for a driver's limits.
 */
#include "engine/providers/driver.h"

#include "engine/providers/acp/driver.h"
#include "engine/providers/claude/driver.h"
#include "engine/providers/codex/driver.h"
#include "engine/providers/muse/driver.h"
#include "engine/providers/opencode/driver.h"
#include "engine/providers/pi/driver.h"
#include "engine/runtime/runtime.h"

namespace engine::providers {

Driver::~Driver() = default;

std::optional<Reading> Driver::receive_text(std::string_view) { return std::nullopt; }
Effects Driver::poll(runtime::Instant) { return {}; }
Effects Driver::stop_agent(const std::string&) { return {}; }
Effects Driver::context_usage() { return {}; }
bool Driver::opening_conversation() const { return false; }
bool Driver::end_after_turn() const { return false; }
void Driver::set_fork_target(std::optional<std::string>) {}
void Driver::set_instructions(std::string) {}

std::function<runtime::Instant()> driver_clock(std::function<runtime::Instant()> now) {
  if (now)
    return now;
  // The source is chosen at each call, not when the function is made, so one clock follows
  // whichever runtime is current at that moment.
  return [] {
    if (runtime::Runtime* current = runtime::Runtime::current())
      return current->clock().now();
    return runtime::Instant(std::chrono::steady_clock::now());
  };
}

// Each agent's driver joins these two tables as it is built.
bool has_driver(protocol::Provider provider) {
  switch (provider) {
    case protocol::Provider::Codex:
    case protocol::Provider::Pi:
    case protocol::Provider::Claude:
    case protocol::Provider::Cursor:
    case protocol::Provider::Grok:
    case protocol::Provider::Antigravity:
    case protocol::Provider::Omp:
    case protocol::Provider::Muse:
    case protocol::Provider::Opencode:
      return true;
    default:
      return false;
  }
}

std::unique_ptr<Driver> make_driver(const DriverStart& start) {
  switch (start.provider) {
    case protocol::Provider::Codex:
      return std::make_unique<codex::Codex>(start.cwd, start.session, start.pid, start.options);
    case protocol::Provider::Pi:
      return std::make_unique<pi::Pi>(start.session, start.pid, start.options);
    case protocol::Provider::Claude:
      return std::make_unique<claude::Claude>(start.pid, start.session, start.options);
    // These four share one driver class, so the provider itself is passed along to tell them
    // apart.
    case protocol::Provider::Cursor:
    case protocol::Provider::Grok:
    case protocol::Provider::Antigravity:
    case protocol::Provider::Omp:
      return std::make_unique<acp::Acp>(start.provider, start.cwd, start.session, start.pid, start.options);
    case protocol::Provider::Muse:
      return std::make_unique<muse::Muse>(start.cwd, start.session, start.pid, start.options);
    case protocol::Provider::Opencode:
      return std::make_unique<opencode::OpenCode>(start.cwd, start.session, start.pid, start.options);
    // The caller has to test for null before using the driver.
    default:
      return nullptr;
  }
}

}  // namespace engine::providers
