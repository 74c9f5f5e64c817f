// Known folders, newest first.
#include "engine/history/folder_order.h"

#include <gtest/gtest.h>

namespace engine::history {
namespace {

// B and C share time 9 and must keep the order they came in, B first; A with 5 and D with 1
// follow. A sort that isn't stable could swap the tied pair.
TEST(KnownFolderOrderTest, NewestFirstAndStableOnTies) {
  std::vector<protocol::KnownFolder> folders(4);
  const char* names[] = {"A", "B", "C", "D"};
  std::int64_t times[] = {5, 9, 9, 1};
  for (std::size_t i = 0; i < 4; ++i) {
    folders[i].path = names[i];
    folders[i].updated = times[i];
  }
  order_known_folders(folders);
  std::vector<std::string> order;
  for (const auto& folder : folders)
    order.push_back(folder.path.string());
  EXPECT_EQ(order, (std::vector<std::string>{"B", "C", "A", "D"}));
}

}  // namespace
}  // namespace engine::history
