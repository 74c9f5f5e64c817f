// The engine's tasks: chat sessions run their agents; page work that this
// engine cannot do yet is answered at once so that no page waits in vain.
#pragma once

#include <memory>

#include "engine/plan_limits/settings.h"
#include "engine/server/jobs.h"
#include "engine/server/session.h"

namespace engine::server {

// The answer of a limits reading that failed inside the engine.
inline constexpr std::string_view k_limits_failed =
    "Tavrolith hit an internal error while reading these limits. Refresh to try again.";

class EngineJobs final : public UnsupportedJobs {
 public:
  explicit EngineJobs(std::shared_ptr<const SessionSettings> settings = std::make_shared<SessionSettings>(),
                      std::shared_ptr<const plan_limits::Settings> limits = std::make_shared<plan_limits::Settings>())
      : m_settings(std::move(settings)), m_limits(std::move(limits)) {}

  boost::asio::awaitable<void> session(SessionStart start, runtime::Sender<protocol::Envelope> to_loop) override;
  // Answers with exactly one "limits_read", also when the reading itself fails
  // unexpectedly.
  boost::asio::awaitable<void> read_limits(protocol::command::ReadLimits command, Outgoing out) override;

 private:
  std::shared_ptr<const SessionSettings> m_settings;
  std::shared_ptr<const plan_limits::Settings> m_limits;
};

}  // namespace engine::server
