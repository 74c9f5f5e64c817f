#include "engine/accounts/usage_probe.h"
#include "engine/plan_limits/readers.h"

namespace engine::plan_limits {

// Codex reports its limits through its own application server, not over
// HTTPS: the account usage probe reads them, and its failure text becomes
// the refusal, with the wait of a failed server.
boost::asio::awaitable<Reading> codex(std::optional<std::filesystem::path> folder) {
  Result<std::vector<usage::Limit>> probed = co_await accounts::usage(protocol::Provider::Codex, std::move(folder));
  if (!probed)
    co_return refusal(std::move(probed).error().message, k_wait_server);
  co_return std::move(*probed);
}

}  // namespace engine::plan_limits
