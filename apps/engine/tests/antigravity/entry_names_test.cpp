// Entry names of a real folder, including a name that is not UTF-8, and of
// a listing with entries that could not be read.
#include "engine/antigravity/entry_names.h"

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace engine::antigravity {
namespace {

std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

TEST(EntryNamesTest, EmptyFolderGivesNoNames) {
  test::TempFolder folder;
  EXPECT_TRUE(entry_names(folder_entries(std::filesystem::directory_iterator(folder.path()))).empty());
}

TEST(EntryNamesTest, EveryEntryOnceByItsFinalComponent) {
  test::TempFolder folder;
  std::ofstream(folder / "agy_acp_server.par") << "x";
  std::filesystem::create_directory(folder / "localharness_external");
  std::ofstream(folder / "localharness_external" / "inner") << "not listed";
  std::filesystem::create_symlink("/nowhere", folder / "dangling");
  std::ofstream(folder / "caf\xC3\xA9") << "";

  auto names = entry_names(folder_entries(std::filesystem::directory_iterator(folder.path())));
  EXPECT_EQ(sorted(names), (std::vector<std::string>{"agy_acp_server.par", "caf\xC3\xA9", "dangling",
                                                     "localharness_external"}));
}

TEST(EntryNamesTest, NamesThatAreNotUtf8AreReplaced) {
  test::TempFolder folder;
  // Linux keeps file names as bytes: these two are not UTF-8.
  std::ofstream(folder.path() / std::filesystem::path("caf\xE9")) << "";
  std::ofstream(folder.path() / std::filesystem::path("a\xFF\xFE" "b")) << "";

  auto names = entry_names(folder_entries(std::filesystem::directory_iterator(folder.path())));
  EXPECT_EQ(sorted(names), (std::vector<std::string>{"a\xEF\xBF\xBD\xEF\xBF\xBD" "b", "caf\xEF\xBF\xBD"}))
      << "each invalid sequence becomes U+FFFD";
}

// An entry whose reading failed is left out, and the names go on with the
// entries after it.
TEST(EntryNamesTest, AnEntryThatCouldNotBeReadIsSkipped) {
  const std::vector<Entry> entries = {
      std::filesystem::path("/r/agy_acp_server.par"),
      failure("Input/output error"),
      std::filesystem::path("/r/localharness_external"),
      failure("Input/output error"),
  };
  EXPECT_EQ(entry_names(entries), (std::vector<std::string>{"agy_acp_server.par", "localharness_external"}));
  EXPECT_TRUE(entry_names({failure("Input/output error")}).empty());
}

}  // namespace
}  // namespace engine::antigravity
