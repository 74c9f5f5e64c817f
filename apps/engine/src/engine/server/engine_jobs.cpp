#include "engine/server/engine_jobs.h"

#include <utility>

#include "engine/server/account_jobs.h"

namespace engine::server {

boost::asio::awaitable<void> EngineJobs::session(SessionStart start, runtime::Sender<protocol::Envelope> to_loop) {
  return serve_session(std::move(start), std::move(to_loop), m_settings);
}

boost::asio::awaitable<void> EngineJobs::account_sign_in(protocol::command::AccountSignIn command,
                                                         runtime::Receiver<std::string> codes, Outgoing out) {
  return server::account_sign_in(std::move(command), std::move(codes), std::move(out), m_accounts.sign_in);
}

boost::asio::awaitable<void> EngineJobs::account_check(protocol::command::AccountCheck command, Outgoing out) {
  return server::account_check(std::move(command), std::move(out), m_accounts.usage_limit);
}

}  // namespace engine::server
