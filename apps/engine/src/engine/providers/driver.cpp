#include "engine/providers/driver.h"

namespace engine::providers {

Driver::~Driver() = default;

Effects Driver::poll(runtime::Instant) { return {}; }
Effects Driver::stop_agent(const std::string&) { return {}; }
Effects Driver::context_usage() { return {}; }
bool Driver::opening_conversation() const { return false; }
bool Driver::end_after_turn() const { return false; }
void Driver::set_fork_target(std::optional<std::string>) {}
void Driver::set_instructions(std::string) {}

// Each agent's driver joins these two tables as it is built.
bool has_driver(protocol::Provider provider) {
  switch (provider) {
    case protocol::Provider::Pi:
      return false;
    case protocol::Provider::Claude:
      return false;
    default:
      return false;
  }
}

std::unique_ptr<Driver> make_driver(const DriverStart& start) {
  switch (start.provider) {
    case protocol::Provider::Pi:
      return nullptr;
    case protocol::Provider::Claude:
      return nullptr;
    default:
      return nullptr;
  }
}

}  // namespace engine::providers
