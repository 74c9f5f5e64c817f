// The plan-limit readers of each agent vendor and the dispatch over them.
// Every reader ends in a list of limits or a refusal; none repeats a request.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "engine/plan_limits/fetch.h"
#include "engine/protocol/options.h"

namespace engine::plan_limits {

// The reading for `provider`, of the account `folder` or the default sign-in.
boost::asio::awaitable<Reading> read(const Settings& settings, protocol::Provider provider,
                                     std::optional<std::filesystem::path> folder);

// Claude Code's subscription sign-in in its config folder.
boost::asio::awaitable<Reading> claude(const Settings& settings, std::optional<std::filesystem::path> folder);
std::optional<Limits> claude_limits(const json::Value& j, std::uint64_t now);
// The version of the installed Claude Code, asked once per process; the
// fixed fallback when it cannot be told.
boost::asio::awaitable<std::string> claude_version(const Settings& settings);
// The version word of `claude --version` output, when it is one.
std::optional<std::string> version_word(std::string_view output);
inline constexpr std::string_view k_claude_fallback_version = "2.1.318";

// Cursor, from an access token or API key of the environment or its SDK file.
boost::asio::awaitable<Reading> cursor(const Settings& settings);
std::optional<std::string> cursor_backend(const Settings& settings, std::string_view text);
std::optional<Limits> cursor_limits(const json::Value& j, std::uint64_t now);

// Grok Build's own browser sign-in.
boost::asio::awaitable<Reading> grok(const Settings& settings);
std::optional<Limits> grok_limits(const json::Value& j, std::uint64_t now);

// Antigravity's Google sign-in, through the access-token cache.
boost::asio::awaitable<Reading> antigravity(const Settings& settings);
Limits antigravity_summary(const json::Value& j, std::uint64_t sent_at);
Limits antigravity_models(const json::Value& j);
std::string antigravity_agent();
// Forgets the cached access token.
void forget_antigravity_access();

// OpenCode Go, trying each saved key in turn.
boost::asio::awaitable<Reading> opencode_go(const Settings& settings);
Limits opencode_limits(const json::Value& u, std::uint64_t now);

// Codex's limits for an account folder.
boost::asio::awaitable<Reading> codex(std::optional<std::filesystem::path> folder);

}  // namespace engine::plan_limits
