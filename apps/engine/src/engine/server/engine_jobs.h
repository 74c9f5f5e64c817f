// The engine's tasks: chat sessions run their agents and accounts are signed
// in and checked; page work that this engine cannot do yet is answered at
// once so that no page waits in vain.
#pragma once

#include <memory>

#include "engine/accounts/sign_in.h"
#include "engine/accounts/usage_probe.h"
#include "engine/server/jobs.h"
#include "engine/server/session.h"

namespace engine::server {

struct AccountSettings {
  accounts::SignInSettings sign_in;
  // The Codex usage probe of an account check.
  runtime::Duration usage_limit = accounts::k_usage_limit;
};

class EngineJobs final : public UnsupportedJobs {
 public:
  explicit EngineJobs(std::shared_ptr<const SessionSettings> settings = std::make_shared<SessionSettings>(),
                      AccountSettings accounts = {})
      : m_settings(std::move(settings)), m_accounts(std::move(accounts)) {}

  boost::asio::awaitable<void> session(SessionStart start, runtime::Sender<protocol::Envelope> to_loop) override;
  boost::asio::awaitable<void> account_sign_in(protocol::command::AccountSignIn command,
                                               runtime::Receiver<std::string> codes, Outgoing out) override;
  boost::asio::awaitable<void> account_check(protocol::command::AccountCheck command, Outgoing out) override;

 private:
  std::shared_ptr<const SessionSettings> m_settings;
  AccountSettings m_accounts;
};

}  // namespace engine::server
