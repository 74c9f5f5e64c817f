// Signing in to Antigravity and out of it: a one-off run of the server in the
// engine's own profile that speaks just enough of the Agent Client Protocol
// for the job, hands the sign-in link the server prints to the desktop, and
// ends the server again. Also the setup action task's other steps: the check
// of an installation and the runs of outside tools.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/result.h"
#include "engine/base_names.h"
#include "engine/protocol/options.h"
#include "engine/runtime/clock.h"

namespace engine::antigravity {

enum class Mode { SignIn, SignOut };

// Receives each sign-in link, as the server printed it.
using LinkCallback = std::function<void(std::string)>;

// The time limits of the server's answers and the sign-in page a link must
// lead to; tests shrink the limits and make up the page.
struct SignInSettings {
  runtime::Duration initialize_limit = std::chrono::seconds(120);
  runtime::Duration authenticate_limit = std::chrono::seconds(330);
  runtime::Duration open_limit = std::chrono::seconds(120);
  runtime::Duration logout_limit = std::chrono::seconds(60);
  // The scheme, host and the slash after it of the account provider's
  // sign-in page.
  std::string sign_in_page = "https://accounts.google.com/";
};

inline constexpr std::string_view k_link_prompt = "Open the following link to authenticate the ACP server:";
inline constexpr std::string_view k_not_antigravity = "This executable is not Antigravity's ACP server.";
inline constexpr std::string_view k_install_elsewhere =
    "Tavrolith installs Antigravity on Windows (x64 and Arm64) and macOS (Apple silicon and Intel) only. Set "
    "TAVROLITH_ANTIGRAVITY to an agy_acp_server executable instead.";

// Starts the server in the probe folder with a scratch folder of its own,
// signs in (initialize, authenticate, session/new, whose models are cached)
// or out (initialize, logout), and ends the server's whole process group and
// removes its scratch folder however the run ends. The server's own requests
// are refused. Must run on a runtime task.
boost::asio::awaitable<Result<void>> session(Mode mode, LinkCallback on_link, SignInSettings settings = {});

// Runs `program` with `arguments` (no shell, empty standard input) to its
// end. `label` completes "Could not ": a start that fails gives "Could not
// <label>: <error>", an unsuccessful end "Could not <label>. <its standard
// error, trimmed>". Must run on a runtime task. It is the step an install
// that fetches a release unpacks it with ("unpack Antigravity"); no release
// is pinned for Linux, so the install here only confirms a server already
// in place and nothing calls this yet.
boost::asio::awaitable<Result<void>> tool(std::filesystem::path program, std::vector<std::string> arguments,
                                          std::string label);

// Accepts the managed installation when the server file and the harness
// beside it are both regular files; never changes anything.
Result<void> install();

// One setup action: install, sign in or sign out.
boost::asio::awaitable<Result<void>> run(protocol::ProviderAction action, LinkCallback on_link,
                                         SignInSettings settings = {});

}  // namespace engine::antigravity
