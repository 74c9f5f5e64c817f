// Codex folder rows from the history's tally.
#include "engine/history/folder_rows.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace engine::history {
namespace {

TEST(CodexFolderRowsTest, EmptyTallyGivesNoRows) { EXPECT_TRUE(codex_folder_rows({}).empty()); }

TEST(CodexFolderRowsTest, OneRowPerFolderUnchanged) {
  CodexTally tally{{"/home/u/p/", {3, 1700000000}}, {"relative//q", {1, -5}}, {"", {0, 0}}};
  auto rows = codex_folder_rows(tally);
  ASSERT_EQ(rows.size(), 3u);
  // The order is the tally's and nobody may rely on it: compare as a set.
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.folder.native() < b.folder.native(); });
  EXPECT_EQ(rows[0], (FolderRow{protocol::Provider::Codex, "", 0, 0}));
  EXPECT_EQ(rows[1], (FolderRow{protocol::Provider::Codex, "/home/u/p/", 3, 1700000000}));
  EXPECT_EQ(rows[1].folder.native(), "/home/u/p/") << "a trailing slash stays";
  EXPECT_EQ(rows[2].folder.native(), "relative//q") << "no normalising";
  EXPECT_EQ(rows[2].time, -5);
}

}  // namespace
}  // namespace engine::history
