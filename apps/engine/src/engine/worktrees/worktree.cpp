// The worktree record's JSON form, through its field table.
#include "engine/worktrees/worktree.h"

namespace engine::worktrees {

Result<std::string> to_json(const Worktree& worktree) {
  return json::encode(worktree);
}

Result<Worktree> from_json(std::string_view text) {
  return json::decode<Worktree>(text);
}

}  // namespace engine::worktrees
