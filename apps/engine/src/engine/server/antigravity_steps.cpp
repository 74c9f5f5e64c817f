/*
 * Both steps test the provider first and do nothing for other agents, so a caller can run them for
 * every provider.
 */
#include "engine/server/antigravity_steps.h"

#include <string>
#include <utility>

#include "engine/antigravity/rules.h"
#include "engine/antigravity/scratch.h"
#include "engine/runtime/runtime.h"

namespace engine::server {

Result<std::shared_ptr<void>> scratch_for(protocol::Provider provider, process::Command& command) {
  // A null pointer here counts as success; only a failed create gives an error.
  if (provider != protocol::Provider::Antigravity)
    return std::shared_ptr<void>();
  Result<antigravity::Scratch> made = antigravity::Scratch::create(command);
  if (!made)
    return std::unexpected(std::move(made).error());
  // The shared_ptr<void> still runs Scratch's destructor when its last copy goes, so the holder
  // needs no knowledge of the type.
  return std::shared_ptr<void>(std::make_shared<antigravity::Scratch>(std::move(*made)));
}

boost::asio::awaitable<void> give_instructions(protocol::Provider provider, providers::Driver& driver,
                                               std::filesystem::path cwd) {
  if (provider != protocol::Provider::Antigravity)
    co_return;
  // The job owns its path, since it runs outside this coroutine.
  auto job = [cwd = std::move(cwd)] { return antigravity::rules(cwd); };
  runtime::JoinHandle<std::string> handle = runtime::spawn_blocking(std::move(job));
  runtime::JoinResult<std::string> read = co_await handle.join();
  // `driver` is a reference used after the wait, so it must outlive it.
  driver.set_instructions(read ? std::move(*read) : std::string());
}

}  // namespace engine::server
