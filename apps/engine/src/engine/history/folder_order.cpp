// Known-folder ordering.
#include "engine/history/folder_order.h"

#include <algorithm>

namespace engine::history {

void order_known_folders(std::vector<protocol::KnownFolder>& folders) {
  // The strict > is what stable_sort needs to treat ties as equal: times 5, 9, 5 become 9, then
  // both 5s in input order.
  std::stable_sort(folders.begin(), folders.end(),
                   [](const protocol::KnownFolder& a, const protocol::KnownFolder& b) { return a.updated > b.updated; });
}

}  // namespace engine::history
