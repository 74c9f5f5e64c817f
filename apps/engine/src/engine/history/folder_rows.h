// Folder rows of the conversation history: which agent keeps how many
// conversations for a folder, and when the latest changed. The history merges
// them into its list of known folders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/protocol/options.h"

namespace engine::history {

struct FolderRow {
  protocol::Provider agent = protocol::Provider::Codex;
  std::filesystem::path folder{};
  std::size_t count = 0;
  std::int64_t time = 0;  // latest update among the folder's conversations

  friend bool operator==(const FolderRow&, const FolderRow&) = default;
};

// The per-folder tally of Codex threads: folder text to (count, latest time).
using CodexTally = std::unordered_map<std::string, std::pair<std::size_t, std::int64_t>>;

// One row per tally entry, agent Codex, the folder text taken over unchanged
// (no normalising, no check that it exists). The rows follow the tally's own
// iteration order, which callers must not rely on.
std::vector<FolderRow> codex_folder_rows(CodexTally tally);

}  // namespace engine::history
