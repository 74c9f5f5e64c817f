#include <fmt/format.h>

#include "engine/plan_limits/readers.h"

namespace engine::plan_limits {

boost::asio::awaitable<Reading> read(const Settings& settings, protocol::Provider provider,
                                     std::optional<std::filesystem::path> folder) {
  using protocol::Provider;
  switch (provider) {
    case Provider::Codex:
      co_return co_await codex(std::move(folder));
    case Provider::Claude:
      co_return co_await claude(settings, std::move(folder));
    case Provider::Cursor:
      co_return co_await cursor(settings);
    case Provider::Grok:
      co_return co_await grok(settings);
    case Provider::Antigravity:
      co_return co_await antigravity(settings);
    case Provider::Opencode:
      co_return co_await opencode_go(settings);
    case Provider::Pi:
    case Provider::Omp:
    case Provider::Muse:
      break;
  }
  std::string_view name = provider == Provider::Pi ? "Pi" : provider == Provider::Omp ? "omp" : "Muse Code";
  co_return refusal(fmt::format("{} does not report plan limits.", name), k_wait_user);
}

}  // namespace engine::plan_limits
