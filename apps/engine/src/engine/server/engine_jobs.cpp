#include "engine/server/engine_jobs.h"

#include <utility>

namespace engine::server {

boost::asio::awaitable<void> EngineJobs::session(SessionStart start, runtime::Sender<protocol::Envelope> to_loop) {
  return serve_session(std::move(start), std::move(to_loop), m_settings);
}

}  // namespace engine::server
