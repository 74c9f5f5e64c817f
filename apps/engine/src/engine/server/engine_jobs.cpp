#include "engine/server/engine_jobs.h"

#include <utility>

#include "engine/plan_limits/readers.h"
#include "engine/runtime/runtime.h"

namespace engine::server {

boost::asio::awaitable<void> EngineJobs::session(SessionStart start, runtime::Sender<protocol::Envelope> to_loop) {
  return serve_session(std::move(start), std::move(to_loop), m_settings);
}

// Holds the settings for as long as the reading runs.
static boost::asio::awaitable<plan_limits::Reading> reading(std::shared_ptr<const plan_limits::Settings> settings,
                                                            protocol::Provider provider,
                                                            std::optional<std::filesystem::path> folder) {
  co_return co_await plan_limits::read(*settings, provider, std::move(folder));
}

boost::asio::awaitable<void> EngineJobs::read_limits(protocol::command::ReadLimits command, Outgoing out) {
  // This task may still be running inside the spawn that started it; a spawn
  // of its own must wait until it has let go once.
  co_await runtime::yield_now();
  std::optional<std::filesystem::path> folder = command.dir;
  // The reading runs as a task of its own, so that a failure inside it still
  // gets its answer here.
  runtime::JoinHandle<plan_limits::Reading> handle =
      runtime::spawn(reading(m_limits, command.provider, std::move(folder)));
  runtime::JoinResult<plan_limits::Reading> joined = co_await handle.join();
  protocol::event::LimitsRead answer{command.provider, command.dir, {}, std::nullopt, 0};
  if (!joined) {
    answer.error = std::string(k_limits_failed);
    answer.retry_after = plan_limits::k_wait_server;
  } else if (!*joined) {
    answer.error = std::move(joined->error().message);
    answer.retry_after = joined->error().wait;
  } else {
    answer.limits = std::move(**joined);
  }
  (void)out.send(page_answer(command.page, std::move(answer)));
}

}  // namespace engine::server
