// The accessibility tree a test window has sent so far, as it stands now:
// every update merged, the live nodes walked from the root in tree order.
// Header-only and GoogleTest-free.
#pragma once

#include <map>
#include <vector>

#include "fendrel/a11y/a11y_node.h"
#include "fendrel/testing/test_window.h"

namespace desktop::testing {

inline std::vector<fendrel::A11yNode> live_a11y_nodes(const fendrel::testing::TestWindow& window) {
  std::map<fendrel::A11yNodeId, fendrel::A11yNode> merged;
  for (const auto& update : window.a11y_updates())
    if (update)
      for (const auto& [id, node] : update->nodes)
        merged[id] = node;
  std::vector<fendrel::A11yNode> live;
  std::vector<fendrel::A11yNodeId> todo{fendrel::k_a11y_root_id};
  while (!todo.empty()) {
    const fendrel::A11yNodeId id = todo.back();
    todo.pop_back();
    auto found = merged.find(id);
    if (found == merged.end())
      continue;
    live.push_back(found->second);
    if (found->second.children)
      todo.insert(todo.end(), found->second.children->rbegin(), found->second.children->rend());
  }
  return live;
}

}  // namespace desktop::testing
