// The text writer: the user's Claude Code or Codex writes one commit
// message, pull-request text or chat title in a single non-interactive run
// with its tools, hooks and configuration off, and its answer is cleaned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "engine/base_names.h"
#include "engine/protocol/options.h"

namespace engine::writer {

// The kind of text asked for.
enum class Kind : std::uint8_t {
  // A git commit message, from a patch.
  Message = 0,
  // A chat title, from the user's first request.
  Title = 1,
  // A pull request's title and description, from its commits and diff.
  PullRequest = 2,
};

// The settings of one request. Plain value; tests shrink and move them, the
// desktop passes nothing.
struct Limits {
  // The whole agent run, from its start.
  std::uint64_t seconds = 180;
  // Claude Code's managed MCP configuration; while it can be read, the
  // writer leaves the choice of MCP servers to it.
  std::filesystem::path managed_mcp = "/etc/claude-code/managed-mcp.json";
};

// The most of a patch or pull-request text the prompt carries, and what
// marks the cut.
inline constexpr std::size_t input_cap = 200000;
inline constexpr std::string_view cut_marker = "\n[The diff is cut here.]";
// The most characters of a request a title is written from.
inline constexpr std::size_t request_cap = 4000;
// The longest title, and the shortest part kept before a word break.
inline constexpr std::size_t title_length = 48;
inline constexpr std::size_t title_shortest = 24;

// Writes the text of `kind` from `text` with `provider`'s agent (Codex or
// Claude Code only; nothing starts for another), on `model` when given.
// Fails with one message naming the agent. Blocking, up to the time limit:
// call it from a background worker. Every process of the run is gone when
// it returns.
Result<std::string> write(protocol::Provider provider, std::optional<std::string> model, Kind kind,
                          std::string text);
Result<std::string> write(protocol::Provider provider, std::optional<std::string> model, Kind kind,
                          std::string text, const Limits& limits);

// The agent's argument list. Claude Code gets "--strict-mcp-config" only
// when `managed_mcp` cannot be read.
std::vector<std::string> args(protocol::Provider provider, const std::optional<std::string>& model,
                              const std::filesystem::path& managed_mcp);

// The prompt of `kind` with `text` framed as data: cut to 200,000 bytes at a
// character boundary and marked (message, pull request), or trimmed and cut
// to 4,000 characters (title).
std::string prompt(Kind kind, std::string_view text);

// The agent's answer without surrounding blanks and code fences; for a
// title, the title cleaning too. Empty means the reply was empty.
std::string clean(Kind kind, std::string_view answer);

// A chat title from cleaned answer text: its first line without heading
// marks, bold marks, a "Title:" label, quotes and trailing dots, cut to 48
// characters at a word break where one is near.
std::string title(std::string_view text);

}  // namespace engine::writer
