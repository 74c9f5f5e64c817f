#include "engine/plan_limits/readers.h"

#include "engine/server/jobs.h"

namespace engine::plan_limits {

// Stands in until the account usage probe reads Codex's limits here; its
// failure text then becomes the refusal, with the same wait.
boost::asio::awaitable<Reading> codex(std::optional<std::filesystem::path> folder) {
  (void)folder;
  co_return refusal(std::string(server::k_not_yet), k_wait_server);
}

}  // namespace engine::plan_limits
