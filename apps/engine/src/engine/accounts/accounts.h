// Extra account folders of Claude Code and Codex: each is a home folder of
// the agent's own that the desktop made and marked. A chat that names one
// runs its agent with that folder as the agent's home; the user's history
// and customisations of the default home are shared into it, while the
// sign-in stays the folder's own.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "engine/base_names.h"
#include "engine/process/owned_child.h"
#include "engine/protocol/options.h"

namespace engine::accounts {

// The file whose presence marks a folder as an extra account made by the
// desktop; its content is not read.
inline constexpr const char* k_account_marker = ".tavrolith-account";

inline constexpr const char* k_missing_account_folder =
    "This conversation's account no longer has its folder. Choose another account, then send again.";

// The agent's default home: CODEX_HOME (codex) or CLAUDE_CONFIG_DIR (claude)
// when set and not empty, else ".codex" or ".claude" under HOME when HOME is
// set and not empty, else nothing. Nothing for every other agent. Reads only
// the environment.
std::optional<std::filesystem::path> default_home(protocol::Provider provider);

// Makes the extra account folder <data folder>/accounts/<agent>/<name>
// (owner-only, with missing parents) for Claude Code or Codex, shares the
// default home into it as prepare does, and marks it. `name` is 1 to 64
// ASCII letters, digits, "-" or "_". Calling it again for the same name
// shares again and returns the same absolute path. Fails with "This
// provider has one account only." (another agent, or no default home), "The
// account's folder name is not valid.", "Could not make the account's
// folder: <reason>", the linking errors of prepare, or the system's text.
Result<std::filesystem::path> create(protocol::Provider provider, std::string_view name);

// Deletes an account folder that create made: its links (never what they
// point at), its own files and folders, and the folder. A path that does not
// exist succeeds. The path is resolved first, links and ".." included, and
// anything that does not then lie below <data folder>/accounts, or lacks the
// marker, is refused with "Tavrolith only deletes account folders it made
// itself." Other failures: "Could not delete <path>: <reason>", "Could not
// delete the account's folder: <reason>", or the system's text.
Result<void> remove(const std::filesystem::path& folder);

// Makes `folder` ready to serve as the agent's home before a launch:
//   - fails with k_missing_account_folder when it is not a directory;
//   - a folder without the marker, or the default home itself, is used as it
//     is: nothing is written;
//   - otherwise the default home's history and customisation folders are
//     linked in (a missing source folder is created, owner-only, so that no
//     link dangles; an existing link, file or folder with content is left
//     alone), newer settings files are copied in, Claude Code's CLAUDE.md
//     gets an import line of the default one, and its MCP servers are shared.
// Only the source folders and the links are reported: "Could not share
// <name> with the account's folder: <reason>", or the reason alone when the
// source folder cannot be made. Copies, the import line and the MCP share
// fail silently. Files written here are owner-only (0600) when new and keep
// the mode of the file they replace when that is stricter; nothing that
// exists is opened up. Sign-in files are never linked or copied.
// Blocking file work; safe to call from several threads.
Result<void> prepare(protocol::Provider provider, const std::filesystem::path& folder);

// Points an agent's command at `folder`: the home variable is set and the
// variables that carry API keys or tokens are removed, so that the agent uses
// the sign-in saved in the folder. Codex also gets "-c",
// "cli_auth_credentials_store=file" after its arguments. Without a folder, or
// for agents other than claude and codex, the command is left as it is.
void apply(protocol::Provider provider, const std::optional<std::filesystem::path>& folder,
           process::Command& command);

// Claude Code's step of prepare: copies the user's MCP server list
// ("mcpServers" of ".claude.json") into the account's ".claude.json", other
// keys and their order kept. The source is considered again only when its
// modification time changed since the last time in this process, so repeated
// launches cost a few metadata reads. Never fails.
void share_mcp_servers(const std::filesystem::path& default_home, const std::filesystem::path& folder);

}  // namespace engine::accounts
