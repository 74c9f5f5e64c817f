// The engine's tasks: chat sessions run their agents; outside sessions are
// listed, opened, forked and rewound; page work that this engine cannot do
// yet is answered at once so that no page waits in vain.
#pragma once

#include <memory>

#include "engine/server/jobs.h"
#include "engine/server/session.h"

namespace engine::server {

class EngineJobs final : public UnsupportedJobs {
 public:
  explicit EngineJobs(std::shared_ptr<const SessionSettings> settings = std::make_shared<SessionSettings>())
      : m_settings(std::move(settings)) {}

  boost::asio::awaitable<void> session(SessionStart start, runtime::Sender<protocol::Envelope> to_loop) override;
  boost::asio::awaitable<void> rewind(RewindStart start, Outgoing out) override;
  boost::asio::awaitable<void> list_sessions(protocol::command::ListSessions command, Outgoing out) override;
  boost::asio::awaitable<void> open_session(protocol::command::OpenSession command, Outgoing out) override;
  boost::asio::awaitable<void> list_folders(protocol::command::ListFolders command, Outgoing out) override;
  boost::asio::awaitable<void> fork(protocol::command::Fork command, Outgoing out) override;

 private:
  std::shared_ptr<const SessionSettings> m_settings;
};

}  // namespace engine::server
