// The signed-in account of an agent, as sign-in steps and account checks
// report it and as the desktop keeps it in its accounts file; and how it is
// read from the sign-in files that Claude Code and Codex keep in their home
// folders.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/codec.h"
#include "base/json/forward.h"
#include "engine/base_names.h"
#include "engine/protocol/options.h"

namespace engine::accounts {

struct Identity {
  // A stable key of the account, built from the agent's own account ids.
  std::string key;
  std::string email;
  // The plan's name, when the agent's login files give one.
  std::optional<std::string> plan;

  friend bool operator==(const Identity&, const Identity&) = default;
};

// The claim of Codex's ID token that holds the ChatGPT account's ids and plan.
inline constexpr std::string_view k_codex_auth_claim = "https://api.openai.com/auth";

// Who is signed in to `folder` (the agent's default home when none is given),
// read from the files the agent keeps there; nothing when nobody is, when the
// files cannot be read, or for agents other than Claude Code and Codex. The
// agent is never run, nothing is written, and nothing read here is trusted
// for more than display: Codex's token is decoded, not verified. Blocks on
// file reads.
std::optional<Identity> identity(protocol::Provider provider, const std::optional<std::filesystem::path>& folder);

// A field taken from an agent's files, made fit to show: only a JSON string
// counts; white space is trimmed at both ends, control characters are dropped
// and the first 120 characters kept. Nothing when no text is left.
std::optional<std::string> clean(const json::Value& value);

// `text` with its first character in its Unicode upper-case form (which may
// be more than one character); the rest is unchanged.
std::string capitalized(std::string_view text);

}  // namespace engine::accounts

template <>
struct base::json::Record<engine::accounts::Identity> {
  using T = engine::accounts::Identity;
  static constexpr std::string_view name = "Identity";
  static constexpr auto fields = std::make_tuple(
      json::field("key", &T::key), json::field("email", &T::email), json::nullable("plan", &T::plan));
};
