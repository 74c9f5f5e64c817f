// The instruction text an Antigravity chat receives as an addition to its
// system prompt: the GEMINI.md and AGENTS.md files of its folder and of every
// folder above it up to the repository's root.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace engine::antigravity {

// A single file keeps at most this many bytes; all sections together, with
// their headers and separators, at most k_rules_budget.
inline constexpr std::size_t k_rules_file_limit = 24000;
inline constexpr std::size_t k_rules_budget = 80000;

// The instruction text of `folder`, possibly empty. The root is the nearest
// folder at or above `folder` that holds a ".git" entry (else `folder`
// itself); from the root down, each folder contributes its "GEMINI.md" then
// its "AGENTS.md" as one section "Instructions from <path>:\n<text>", when
// the file is a regular file whose canonical path lies inside the canonical
// root and was not taken before, and its kept text is UTF-8 without NUL and
// not blank. A file over its share is cut at a line feed and also named in
// an "Additional instructions: <path>" note after the sections. Reads at
// most a file's share plus one byte. Never fails; blocks on file reads.
std::string rules(const std::filesystem::path& folder);

}  // namespace engine::antigravity
