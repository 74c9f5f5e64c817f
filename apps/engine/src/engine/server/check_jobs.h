// The provider and capability check tasks: each answers its command with
// exactly one event on the loop's session channel, also when a check breaks
// inside the engine.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include <boost/asio/awaitable.hpp>

#include "engine/capabilities/probe.h"
#include "engine/protocol/command.h"
#include "engine/protocol/envelope.h"
#include "engine/runtime/channel.h"
#include "engine/setup/check.h"

namespace engine::server {

// What an agent's record says when its check broke inside the engine.
inline constexpr std::string_view k_check_crashed =
    "Tavrolith hit an internal error while checking this agent. Refresh to try again.";
// With the system's text for the folder that could not be made.
inline constexpr std::string_view k_check_unfolded =
    "Tavrolith could not make a folder of its own to check this agent in: {}. Refresh to try again.";
inline constexpr std::string_view k_account_unfolded =
    "Tavrolith could not make a folder of its own to read this account's models in: {}. Refresh to try again.";
inline constexpr std::string_view k_capabilities_crashed =
    "Tavrolith hit an internal error while reading these capabilities. Refresh to try again.";

// The nine setup checks in the agents' order, all at once, and one account
// catalogue per entry of the command, appended to its agent's record in the
// order they finish; then one "providers_checked". The checks' children run
// in an empty folder of the engine's own (process::ProbeFolder), never in the
// command's project; when no such folder can be made nothing runs, and every
// record and catalogue says why (k_check_unfolded, k_account_unfolded).
// An account whose catalogue read panics or is aborted is left out of its
// agent's record; the other results are unaffected.
boost::asio::awaitable<void> check_providers(protocol::command::CheckProviders command,
                                             runtime::Sender<protocol::Envelope> to_loop,
                                             std::shared_ptr<const setup::CheckSettings> settings);

// Reads one account's catalogue: the agent, the account's folder and the
// checks' own folder.
using AccountReader = std::function<boost::asio::awaitable<protocol::AccountCatalog>(
    protocol::Provider, std::filesystem::path, std::filesystem::path)>;

// The same with the account catalogues read by `read`.
boost::asio::awaitable<void> check_providers(protocol::command::CheckProviders command,
                                             runtime::Sender<protocol::Envelope> to_loop,
                                             std::shared_ptr<const setup::CheckSettings> settings, AccountReader read);

// The capability catalogue of one agent in the command's folder, then one
// "capabilities_checked".
boost::asio::awaitable<void> check_capabilities(protocol::command::CheckCapabilities command,
                                                runtime::Sender<protocol::Envelope> to_loop,
                                                capabilities::ProbeSettings settings);

}  // namespace engine::server
