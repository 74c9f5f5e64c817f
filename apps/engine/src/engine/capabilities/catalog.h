// The capability catalogue: what an agent can draw on in one project folder
// (slash commands, skills, subagents, MCP servers), read from the JSON that
// the agent's own program reports. Plain functions over parsed JSON that
// never fail: irregular input becomes a skipped element or a note for the
// user.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/protocol/catalog.h"
#include "engine/protocol/options.h"

namespace engine::capabilities {

// Entries one catalogue holds at most.
inline constexpr std::size_t k_max_entries = 4096;

// Characters (not bytes) kept of a name, description, message or status
// taken from an agent.
inline constexpr std::size_t k_max_text = 2048;

// The note added, once, when the catalogue is full.
inline constexpr std::string_view k_full_note =
    "Showing the first 4096 entries. Narrow the provider configuration and refresh to see additional entries.";

// The first `k_max_text` characters of `text`. A byte that is not part of a
// well-formed UTF-8 character counts as one character and is kept as is.
std::string cut_text(std::string_view text);

// Appends `capability` unless the catalogue already holds an entry of the
// same kind, byte-equal name and the same path (two absent paths are the
// same; present paths are compared component by component). A full
// catalogue drops it and notes that once.
void add(protocol::CapabilityCatalog& catalog, protocol::Capability capability);

// Slash commands from a list of names or of objects with "name" and
// "description": leading "/" removed, names that are empty or hold white
// space skipped, repeats listed once, at most `k_max_entries`. Anything but
// a list gives none.
std::vector<protocol::Capability> commands(const json::Value& list);

// Claude Code's answer to its initialisation request: its "commands" and its
// "agents" (subagents). A missing command list is noted; a missing agent list
// is not.
void claude_commands(const json::Value& payload, protocol::CapabilityCatalog& catalog);

// The result of Codex's "skills/list": the skills of each folder asked about
// (only those with a name and an absolute path), then at most 20 notes of
// that folder's discovery errors.
void codex_skills(const json::Value& result, protocol::CapabilityCatalog& catalog);

// One MCP server entry per server in Claude Code's MCP status ("mcpServers")
// or in one page of Codex's MCP status list ("data"), described by its
// connection status and tool count. Other providers report no MCP status.
void mcp(const json::Value& value, protocol::Provider provider, protocol::CapabilityCatalog& catalog);

}  // namespace engine::capabilities
