// Agent command lines: which program runs for a chat, with which arguments,
// in which folder and with which environment changes. The commands are
// started by OwnedChild::spawn, which adds what every agent child gets.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "engine/base_names.h"
#include "engine/process/owned_child.h"
#include "engine/protocol/options.h"
#include "engine/providers/pi/guard.h"

namespace engine::providers {

// The message of the launcher's permission check.
using protocol::k_unsupported_permission;

inline constexpr std::string_view k_missing_pi_session =
    "Pi could not resume this conversation's native session: it no longer exists.";

// The message of a Pi launch that was given no guard to load.
inline constexpr std::string_view k_no_pi_guard =
    "Tavrolith could not prepare Pi's approval guard: the engine has no guard to give Pi.";

// What a Pi child is told in Plan mode, with its tools cut to read-only ones.
inline constexpr std::string_view k_pi_plan_prompt =
    "Tavrolith Plan mode: only read, grep, find and ls are available. Investigate the request, then present a "
    "concise plan and wait for the user's next message. Do not try to change files or run commands.";

// Where an administrator fixes Claude Code's MCP servers; a probe keeps the
// configured servers when this file exists.
inline constexpr std::string_view k_claude_managed_mcp = "/etc/claude-code/managed-mcp.json";

// The command of a chat's agent, or the first refusal, in this order: a mode
// the agent lacks; the program's search (process::resolve); a permission the
// agent lacks; a Pi session reference that is not an absolute path to a
// file; the account folder (accounts::prepare); for Pi, the guard. Messages
// of the searches, of the account and of the guard pass unchanged. Nothing is
// started, so a refusal leaves no process. `session` is the native session
// to continue: Claude Code's session id or Pi's session file; the other
// agents ignore it. `guard` is called only for Pi. Codex gets a cap of 1024
// threads unless its config.toml (home or project) sets one itself.
Result<process::Command> launch(protocol::Provider provider, const std::filesystem::path& folder,
                                const std::optional<std::string>& session, const protocol::SessionOptions& options,
                                const pi::Guard& guard);

// The command for `program` without any check: the agent's arguments and
// environment for the options' mode and permission, then the account folder
// (accounts::apply). Also used by jobs other than chats (sign-ins, usage
// reads). Never fails; a missing variable or file only leaves out what would
// have used it.
process::Command launch_at(protocol::Provider provider, const std::filesystem::path& program,
                           const std::filesystem::path& folder, const std::optional<std::string>& session,
                           const protocol::SessionOptions& options);

// Which kind of short probe run a command is for.
enum class Probe {
  // Setup and connection checks: the agent runs with as little of the
  // user's configuration as it can (no plugins, no MCP servers).
  Check,
  // The capability probe, which has to see the configured plugins and
  // servers.
  Capabilities,
};

// The command of a probe run: launch_at with default options, no session and
// no account, made quiet (no hooks, no IDE, no session file, no guard).
// Muse Code gets its own read-only serve command. Never fails.
process::Command probe_at(protocol::Provider provider, const std::filesystem::path& program,
                          const std::filesystem::path& folder, Probe probe);

// Sets the variable that keeps the agent from updating itself, where it has
// one: DISABLE_AUTOUPDATER (claude), GROK_DISABLE_AUTOUPDATER (grok),
// PI_SKIP_VERSION_CHECK (pi), OPENCODE_DISABLE_AUTOUPDATE (opencode), each
// "1". launch_at sets them itself.
void no_self_update(protocol::Provider provider, process::Command& command);

// The BROWSER value that makes a link opened by the agent start `engine` with
// "--noop-browser" (which exits at once): the path quoted for a POSIX shell
// in single quotes, then " --noop-browser %s". Nothing when the path cannot
// be given safely: not UTF-8 (a replaced byte would name another file),
// holding "%" (the "%s" convention would substitute into it) or ":" (BROWSER
// is a colon-separated list of commands).
std::optional<std::string> browser_command(const std::filesystem::path& engine);

}  // namespace engine::providers
