// The account tasks of the command loop: signing an extra account in, and
// checking who is signed in to an account (with a Codex account's limits).
#pragma once

#include <string>

#include <boost/asio/awaitable.hpp>

#include "engine/accounts/sign_in.h"
#include "engine/protocol/command.h"
#include "engine/runtime/channel.h"
#include "engine/server/outgoing.h"

namespace engine::server {

// What a sign-in reports when it ended in a way nobody planned for.
inline constexpr std::string_view k_sign_in_crashed = "The sign-in stopped unexpectedly. Try again.";

// Sends each link and needs_code step of the sign-in as an account_sign_in
// event of the command's page, then one last event with the identity or the
// failure, also when the sign-in fails unexpectedly. An aborted task sends
// nothing more.
boost::asio::awaitable<void> account_sign_in(protocol::command::AccountSignIn command,
                                             runtime::Receiver<std::string> codes, Outgoing out,
                                             accounts::SignInSettings settings);

// Reads the account's identity (on the blocking pool) and, for a Codex
// account with one, its limits; sends exactly one account_checked, with no
// identity or no limits where a reading failed, however it failed.
boost::asio::awaitable<void> account_check(protocol::command::AccountCheck command, Outgoing out,
                                           runtime::Duration usage_limit);

}  // namespace engine::server
