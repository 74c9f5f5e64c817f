// How the setup checks judge an agent's program by its version text: the
// version word of a "--version" run, release numbers, the minimum versions
// of Claude Code, Node.js (for Pi's script), Pi, Codex and OpenCode, and the
// words of a program's exit. Pure functions of their arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base_names.h"
#include "engine/process/owned_child.h"
#include "engine/protocol/setup.h"

namespace engine::setup {

// Characters kept of a version word.
inline constexpr std::size_t k_version_characters = 80;
// Characters of Node.js's "--version" output quoted back to the user.
inline constexpr std::size_t k_node_characters = 40;

inline constexpr std::string_view k_no_node = "Pi needs Node.js 22.19 or newer. Install Node.js, then refresh.";

struct Release {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;

  friend bool operator==(const Release&, const Release&) = default;
};

protocol::CheckResult passed(std::string detail);
protocol::CheckResult failed(std::string detail);
protocol::CheckResult unknown(std::string detail);

// The first word of `text` (split at Unicode white space and at "/") that
// reads as a version: after leading "v"s, at least three "."-pieces, the
// first two plain numbers and the third starting with a digit. The whole
// word, cut to k_version_characters characters; nothing when no word reads.
std::optional<std::string> version_word(std::string_view text);

// (major, minor, patch) of a version text: leading "v"s dropped, the digits
// that start the third piece taken as the patch. Nothing when it does not
// read.
std::optional<Release> release(std::string_view text);

// Claude Code's verdict: failed for a readable release older than 2.1.94,
// nothing otherwise (also for a version that does not read).
std::optional<protocol::CheckResult> claude_too_old(const std::optional<std::string>& version);

// The Node.js run behind Pi's script: passed for 22.19 or newer, failed for
// anything older, unreadable or exited with a failure.
protocol::CheckResult node_compatibility(std::string_view standard_output, bool success);

protocol::CheckResult pi_compatibility(const std::optional<std::string>& version);
protocol::CheckResult codex_compatibility(const std::optional<std::string>& version);
protocol::CheckResult opencode_compatibility(const std::optional<std::string>& version);

// The record of an agent that nothing has been learnt about yet.
protocol::ProviderStatus unchecked(protocol::Provider provider);

// A program's end in the platform's usual words: "exit status: 1",
// "signal: 9 (SIGKILL)", with " (core dumped)" when it left a core.
std::string exit_text(const process::ExitStatus& status, bool core_dumped = false);

}  // namespace engine::setup
