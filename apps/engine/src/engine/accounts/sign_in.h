// Signing an extra account in through the agent's own command-line sign-in:
// the command runs with the account's folder as the agent's home, the engine
// relays the sign-in link it prints and the moment it asks for a code, writes
// the codes the user pastes, and afterwards confirms from the folder that a
// login was saved.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/result.h"
#include "engine/accounts/identity.h"
#include "engine/base_names.h"
#include "engine/process/owned_child.h"
#include "engine/protocol/options.h"
#include "engine/protocol/setup.h"
#include "engine/runtime/channel.h"
#include "engine/runtime/clock.h"

namespace engine::accounts {

inline constexpr const char* k_sign_in_folder = ".tavrolith-sign-in";

inline constexpr std::string_view k_not_our_account = "Tavrolith signs in only accounts whose folder it made.";
inline constexpr std::string_view k_codex_sign_in_busy =
    "Another Codex sign-in is still running. Finish or cancel it, then try again.";
inline constexpr std::string_view k_code_refused =
    "That code wasn't accepted. Start the sign-in again to get a new code.";
inline constexpr std::string_view k_login_in_use =
    "Another sign-in is already running. Finish or close it, then try again.";
inline constexpr std::string_view k_sign_in_unfinished =
    "The sign-in didn't finish. Try again, or copy the sign-in command and run it in a terminal.";
inline constexpr std::string_view k_sign_in_cancelled = "Sign-in cancelled.";
inline constexpr std::string_view k_code_not_passed = "Could not pass the code to the sign-in. Start it again.";
inline constexpr std::string_view k_no_saved_login =
    "The sign-in finished, but no saved login was found in this account's folder. Try again.";

// The hosts whose addresses count as sign-in links: a host equal to one of
// `exact`, or ending with one of `suffixes` (each begins with a dot).
struct SignInHosts {
  std::vector<std::string> exact;
  std::vector<std::string> suffixes;
};

// Claude's and OpenAI's sign-in pages, and the Claude and Anthropic domains.
// claude.com is where Claude Code's own sign-in sends the user, and
// auth.openai.com where Codex's does.
SignInHosts default_sign_in_hosts();

struct SignInSettings {
  // Measured from the start of the command, not extended by activity.
  runtime::Duration limit = std::chrono::minutes(10);
  SignInHosts hosts = default_sign_in_hosts();
};

// Receives the link and needs_code steps, on the sign-in's own task.
using StepCallback = std::function<void(protocol::SignInStep)>;

// The first acceptable sign-in address in `text`, as a part of it: one that
// begins with "https://" and runs to the next white space, is at most 8192
// bytes of printable ASCII, and whose host (lower-cased; up to the first "/",
// "?" or "#") is made of a-z, 0-9, "." and "-" only and is one of `hosts`.
// A user part, a port or a backslash (which browsers read as "/") never
// passes. A refused candidate makes the search go on after it.
std::optional<std::string_view> sign_in_url(std::string_view text, const SignInHosts& hosts);
std::optional<std::string_view> sign_in_url(std::string_view text);

// Finds the agent's program (process::resolve, whose message passes on) and
// signs in with it: sign_in_with under the settings' limit and hosts.
boost::asio::awaitable<Result<Identity>> sign_in(protocol::Provider provider, std::filesystem::path folder,
                                                 runtime::Receiver<std::string> codes, StepCallback step,
                                                 SignInSettings settings = {});

// Signs the account in `folder` in with `program`: Claude Code and Codex only,
// and only a folder that holds the account marker as a regular file. Codex
// sign-ins take the one process-wide permit (refused at once while another
// runs) and run in the owner-only scratch folder ".tavrolith-sign-in" of the
// account, whose "auth.json" replaces the account's own only after a
// successful exit; the scratch folder is removed afterwards (a cancelled
// sign-in leaves it to the next one, which removes it first). The result is
// the identity that the folder then holds, or a message for the user. Codes
// never appear in any message or log.
boost::asio::awaitable<Result<Identity>> sign_in_with(std::filesystem::path program, protocol::Provider provider,
                                                      std::filesystem::path folder,
                                                      runtime::Receiver<std::string> codes, runtime::Duration limit,
                                                      StepCallback step, SignInHosts hosts = default_sign_in_hosts());

// Runs the sign-in dialogue with `command`: reports a link step for the first
// sign-in address in the output (open unless the output mentions "browser")
// once it is whole: white space follows it, or the output ended or paused
// for a second, so a link printed in two writes is never relayed cut short.
// Reports a needs_code step once it asks to "Paste code", writes each code
// with a line feed to its input, and judges its exit. Succeeds on exit status
// 0. The output is looked at only up to its first 64 KiB, also after a failed
// exit, and only a few chunks wait for the dialogue: a command that floods
// waits for it rather than growing the engine. However it ends, the
// command's whole process group is ended.
boost::asio::awaitable<Result<void>> drive(process::Command command, runtime::Receiver<std::string>& codes,
                                           runtime::Duration limit, StepCallback step,
                                           SignInHosts hosts = default_sign_in_hosts());

// "Sign-in timed out after 10 minutes. Start it again.", for the given limit.
std::string timed_out_message(runtime::Duration limit);

}  // namespace engine::accounts
