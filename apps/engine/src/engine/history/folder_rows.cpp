// Codex folder rows.
#include "engine/history/folder_rows.h"

namespace engine::history {

std::vector<FolderRow> codex_folder_rows(CodexTally tally) {
  std::vector<FolderRow> rows;
  rows.reserve(tally.size());
  // Taking the nodes out one by one moves each folder text into its row
  // while keeping the tally's iteration order.
  while (!tally.empty()) {
    auto node = tally.extract(tally.begin());
    auto [count, time] = node.mapped();
    rows.push_back({protocol::Provider::Codex, std::filesystem::path(std::move(node.key())), count, time});
  }
  return rows;
}

}  // namespace engine::history
