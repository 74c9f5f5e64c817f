// The Codex usage probe: a short-lived Codex application server for one
// account, asked once for the account's rate limits.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/result.h"
#include "engine/base_names.h"
#include "engine/protocol/options.h"
#include "engine/runtime/clock.h"
#include "engine/usage/usage.h"

namespace engine::accounts {

inline constexpr std::string_view k_usage_closed = "Codex closed before it reported its limits.";
inline constexpr std::string_view k_usage_timed_out = "Codex did not report its limits in time.";
inline constexpr std::string_view k_usage_no_streams = "Could not connect to Codex.";

// The whole probe's time limit.
inline constexpr runtime::Duration k_usage_limit = std::chrono::seconds(20);

// The plan limits of the Codex account in `folder` (the default account when
// none is given), as Codex's application server reports them; or a message
// for the user. Every other agent is answered at once with "<name> reports
// its limits with its next turn." and nothing is started. The server is ended
// with its whole process group however the probe ends.
boost::asio::awaitable<Result<std::vector<engine::usage::Limit>>> usage(
    protocol::Provider provider, std::optional<std::filesystem::path> folder, runtime::Duration limit = k_usage_limit);

// The probe itself, with the Codex program `program` and no time limit.
boost::asio::awaitable<Result<std::vector<engine::usage::Limit>>> usage_with(
    std::filesystem::path program, std::optional<std::filesystem::path> folder);

}  // namespace engine::accounts
