// The setup check of one agent: where its program is, whether it starts and
// which version it is, whether the user is signed in, whether that version
// works with Tavrolith, whether it answers its protocol, and its model
// catalogue. Also the model catalogue of an extra account folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "base/result.h"
#include "engine/base_names.h"
#include "engine/opencode/settings.h"
#include "engine/protocol/catalog.h"
#include "engine/protocol/setup.h"
#include "engine/setup/handshake.h"

namespace engine::setup {

// The time limits of the check's runs, in seconds where a message names
// them. The defaults are the engine's own; tests shrink them.
struct CheckSettings {
  std::uint64_t version_seconds = 20;
  std::uint64_t node_seconds = 20;
  std::uint64_t claude_sign_in_seconds = 8;
  std::uint64_t grok_models_seconds = 8;
  std::uint64_t omp_models_seconds = 20;
  HandshakeSettings handshake;
  std::shared_ptr<const opencode::Settings> opencode = std::make_shared<opencode::Settings>();
};

// Finds the agent's program and checks it. Never fails: every problem is a
// text in the record. The checks' children run one after another in
// `folder`, each in a process group of its own that ends with its step.
boost::asio::awaitable<protocol::ProviderStatus> check(protocol::Provider provider, std::filesystem::path folder,
                                                       std::shared_ptr<const CheckSettings> settings);

// The check proper, given what the program search found.
boost::asio::awaitable<protocol::ProviderStatus> check_at(Result<std::filesystem::path> resolved,
                                                          std::filesystem::path folder, protocol::Provider provider,
                                                          std::shared_ptr<const CheckSettings> settings);

// The model catalogue seen through the extra account in `account_folder`:
// the handshake with the agent pointed at that folder. Never fails.
boost::asio::awaitable<protocol::AccountCatalog> account_catalog(protocol::Provider provider,
                                                                 std::filesystem::path account_folder,
                                                                 std::filesystem::path folder,
                                                                 std::shared_ptr<const CheckSettings> settings);

boost::asio::awaitable<protocol::AccountCatalog> account_catalog_at(Result<std::filesystem::path> resolved,
                                                                    protocol::Provider provider,
                                                                    std::filesystem::path account_folder,
                                                                    std::filesystem::path folder,
                                                                    std::shared_ptr<const CheckSettings> settings);

}  // namespace engine::setup
