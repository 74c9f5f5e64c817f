// The engine's tasks: chat sessions run their agents; page work that this
// engine cannot do yet is answered at once so that no page waits in vain.
#pragma once

#include <memory>

#include "engine/antigravity/sign_in.h"
#include "engine/server/jobs.h"
#include "engine/server/session.h"

namespace engine::server {

class EngineJobs final : public UnsupportedJobs {
 public:
  explicit EngineJobs(std::shared_ptr<const SessionSettings> settings = std::make_shared<SessionSettings>(),
                      antigravity::SignInSettings sign_in = {})
      : m_settings(std::move(settings)), m_sign_in(std::move(sign_in)) {}

  boost::asio::awaitable<void> session(SessionStart start, runtime::Sender<protocol::Envelope> to_loop) override;
  // Antigravity's install, sign-in and sign-out: any sign-in links, then
  // exactly one provider_action_done, also when the action breaks.
  boost::asio::awaitable<void> provider_action(protocol::command::ProviderAction command, Outgoing out) override;

 private:
  std::shared_ptr<const SessionSettings> m_settings;
  antigravity::SignInSettings m_sign_in;
};

}  // namespace engine::server
