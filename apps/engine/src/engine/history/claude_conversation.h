// Reading one Claude Code session into the messages the desktop shows. A
// transcript is a tree (every line names its parent): rewinds leave
// abandoned branches, sub-agents write side chains, compaction starts a new
// root that refers back. Only the chain that leads to the latest main-chain
// line is shown. Blocking file work: run it on the blocking pool.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "engine/base_names.h"
#include "engine/protocol/history.h"

namespace engine::history {

inline constexpr std::string_view k_claude_no_session = "Claude Code has no saved session with this ID for this folder.";
inline constexpr std::string_view k_claude_session_unreadable = "Claude Code's session could not be read: ";

// The messages of session `session` of the project folder, oldest first;
// each prompt carries "<session>:<uuid>" of the last main-chain line of its
// turn, except prompts before the latest compaction. The id must be
// hexadecimal digits and "-" before any path is formed from it.
Result<std::vector<protocol::PastMessage>> claude_conversation(const std::filesystem::path& home,
                                                               std::string_view project_bytes,
                                                               std::string_view session);

// Appends `text`, trimmed, as a message; nothing when it is blank. A reply
// that follows a reply joins it after a blank line (keeping its turn).
void push(std::vector<protocol::PastMessage>& messages, bool user, std::string_view text,
          const std::optional<std::string>& turn);

}  // namespace engine::history
