#include "engine/server/engine_jobs.h"

#include <utility>

namespace engine::server {

namespace asio = boost::asio;
namespace command = protocol::command;

asio::awaitable<void> EngineJobs::session(SessionStart start, runtime::Sender<protocol::Envelope> to_loop) {
  return serve_session(std::move(start), std::move(to_loop), m_settings);
}

asio::awaitable<void> EngineJobs::rewind(RewindStart start, Outgoing out) {
  return m_unsupported.rewind(std::move(start), std::move(out));
}

asio::awaitable<void> EngineJobs::check_capabilities(command::CheckCapabilities c,
                                                     runtime::Sender<protocol::Envelope> to_loop) {
  return m_unsupported.check_capabilities(std::move(c), std::move(to_loop));
}

asio::awaitable<void> EngineJobs::check_providers(command::CheckProviders c, std::filesystem::path folder,
                                                  runtime::Sender<protocol::Envelope> to_loop) {
  return m_unsupported.check_providers(std::move(c), std::move(folder), std::move(to_loop));
}

asio::awaitable<void> EngineJobs::list_sessions(command::ListSessions c, Outgoing out) {
  return m_unsupported.list_sessions(std::move(c), std::move(out));
}

asio::awaitable<void> EngineJobs::open_session(command::OpenSession c, Outgoing out) {
  return m_unsupported.open_session(std::move(c), std::move(out));
}

asio::awaitable<void> EngineJobs::list_folders(command::ListFolders c, Outgoing out) {
  return m_unsupported.list_folders(std::move(c), std::move(out));
}

asio::awaitable<void> EngineJobs::fork(command::Fork c, Outgoing out) {
  return m_unsupported.fork(std::move(c), std::move(out));
}

asio::awaitable<void> EngineJobs::provider_action(command::ProviderAction c, Outgoing out) {
  return m_unsupported.provider_action(std::move(c), std::move(out));
}

asio::awaitable<void> EngineJobs::account_sign_in(command::AccountSignIn c, runtime::Receiver<std::string> codes,
                                                  Outgoing out) {
  return m_unsupported.account_sign_in(std::move(c), std::move(codes), std::move(out));
}

asio::awaitable<void> EngineJobs::account_check(command::AccountCheck c, Outgoing out) {
  return m_unsupported.account_check(std::move(c), std::move(out));
}

asio::awaitable<void> EngineJobs::read_limits(command::ReadLimits c, Outgoing out) {
  return m_unsupported.read_limits(std::move(c), std::move(out));
}

}  // namespace engine::server
