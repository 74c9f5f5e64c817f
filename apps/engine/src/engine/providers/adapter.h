// The one value through which a session task drives its agent: the driver of
// the chat's agent kind, plus the reading step that all drivers share (a line
// becomes a JSON value, with the repairs and fallbacks some agents need).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/providers/driver.h"

namespace engine::providers {

class Adapter {
 public:
  Adapter(protocol::Provider provider, std::unique_ptr<Driver> driver);

  protocol::Provider provider() const { return m_provider; }
  Driver& driver() { return *m_driver; }
  const Driver& driver() const { return *m_driver; }

  Effects initialize(attachments::Prompt prompt) { return m_driver->initialize(std::move(prompt)); }
  // One output line of the agent.
  Reading receive_line(std::string_view line);
  Reading receive(json::Value value) { return m_driver->receive(std::move(value)); }
  Result<Effects> begin(attachments::Prompt prompt) { return m_driver->begin(std::move(prompt)); }
  Result<Effects> steer(std::uint64_t request, attachments::Prompt prompt) {
    return m_driver->steer(request, std::move(prompt));
  }
  Effects stop() { return m_driver->stop(); }
  Result<Effects> respond(const std::string& request_id, bool allow, bool for_session,
                          const Answers& answers) {
    return m_driver->respond(request_id, allow, for_session, answers);
  }
  Result<Effects> approval_rule(const std::string& request_id, std::uint64_t rule);

 private:
  protocol::Provider m_provider;
  std::unique_ptr<Driver> m_driver;
};

// The line with every lone surrogate escape (\uD800 to \uDFFF without its
// partner) replaced by \uFFFD; nothing when no escape needed replacing.
std::optional<std::string> repair_surrogates(std::string_view line);

// Claude Code's broken result line read as plain text: the minimal result
// object when the line's top-level "type" is "result", else nothing.
std::optional<json::Value> claude_result_fallback(std::string_view line);

}  // namespace engine::providers
