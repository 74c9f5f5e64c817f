// The engine's tasks: chat sessions run their agents; accounts are signed in
// and checked; outside sessions are listed, opened, forked and rewound; page
// work that this engine cannot do yet is answered at once so that no page
// waits in vain.
#pragma once

#include <memory>

#include "engine/accounts/sign_in.h"
#include "engine/accounts/usage_probe.h"
#include "engine/antigravity/sign_in.h"
#include "engine/plan_limits/settings.h"
#include "engine/server/check_jobs.h"
#include "engine/server/jobs.h"
#include "engine/server/session.h"

namespace engine::server {

struct AccountSettings {
  accounts::SignInSettings sign_in;
  // The Codex usage probe of an account check.
  runtime::Duration usage_limit = accounts::k_usage_limit;
};

// The answer of a limits reading that failed inside the engine.
inline constexpr std::string_view k_limits_failed =
    "Tavrolith hit an internal error while reading these limits. Refresh to try again.";

class EngineJobs final : public UnsupportedJobs {
 public:
  explicit EngineJobs(std::shared_ptr<const SessionSettings> settings = std::make_shared<SessionSettings>(),
                      AccountSettings accounts = {}, antigravity::SignInSettings sign_in = {},
                      std::shared_ptr<const plan_limits::Settings> limits = std::make_shared<plan_limits::Settings>())
      : m_settings(std::move(settings)),
        m_accounts(std::move(accounts)),
        m_sign_in(std::move(sign_in)),
        m_limits(std::move(limits)) {}
  EngineJobs(std::shared_ptr<const SessionSettings> settings, antigravity::SignInSettings sign_in)
      : EngineJobs(std::move(settings), AccountSettings{}, std::move(sign_in)) {}
  EngineJobs(std::shared_ptr<const SessionSettings> settings, std::shared_ptr<const plan_limits::Settings> limits)
      : EngineJobs(std::move(settings), AccountSettings{}, antigravity::SignInSettings{}, std::move(limits)) {}

  boost::asio::awaitable<void> session(SessionStart start, runtime::Sender<protocol::Envelope> to_loop) override;
  boost::asio::awaitable<void> account_sign_in(protocol::command::AccountSignIn command,
                                               runtime::Receiver<std::string> codes, Outgoing out) override;
  boost::asio::awaitable<void> account_check(protocol::command::AccountCheck command, Outgoing out) override;
  // Antigravity's install, sign-in and sign-out: any sign-in links, then
  // exactly one provider_action_done, also when the action breaks.
  boost::asio::awaitable<void> provider_action(protocol::command::ProviderAction command, Outgoing out) override;
  boost::asio::awaitable<void> rewind(RewindStart start, Outgoing out) override;
  boost::asio::awaitable<void> list_sessions(protocol::command::ListSessions command, Outgoing out) override;
  boost::asio::awaitable<void> open_session(protocol::command::OpenSession command, Outgoing out) override;
  boost::asio::awaitable<void> list_folders(protocol::command::ListFolders command, Outgoing out) override;
  boost::asio::awaitable<void> fork(protocol::command::Fork command, Outgoing out) override;
  // Answers with exactly one "limits_read", also when the reading itself fails
  // unexpectedly.
  boost::asio::awaitable<void> read_limits(protocol::command::ReadLimits command, Outgoing out) override;

  // Agent setup checks: the nine agents' records with extra accounts'
  // catalogues, and one agent's capabilities in a folder.
  boost::asio::awaitable<void> check_providers(protocol::command::CheckProviders command,
                                               runtime::Sender<protocol::Envelope> to_loop) override;
  boost::asio::awaitable<void> check_capabilities(protocol::command::CheckCapabilities command,
                                                  runtime::Sender<protocol::Envelope> to_loop) override;
  std::shared_ptr<const setup::CheckSettings> m_checks = std::make_shared<setup::CheckSettings>();
  capabilities::ProbeSettings m_probe;

 private:
  std::shared_ptr<const SessionSettings> m_settings;
  AccountSettings m_accounts;
  antigravity::SignInSettings m_sign_in;
  std::shared_ptr<const plan_limits::Settings> m_limits;
};

}  // namespace engine::server
