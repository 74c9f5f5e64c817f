// The Muse Code child's folder and environment.
#include "engine/muse/command.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "support/environment.h"
#include "support/temp_folder.h"

namespace engine::muse {
namespace {

namespace fs = std::filesystem;

// Checks the folder and the environment given to the child: roots yields a folder both as a path
// and as text, and environment adds its changes to those a command already holds.
TEST(MuseRoots, ResolvesLinksAndKeepsWhatCannotBeResolved) {
  test::TempFolder temp;
  fs::create_directories(temp / "real/project");
  fs::create_directory_symlink(temp / "real", temp / "link");
  fs::path real = fs::canonical(temp / "real/project");

  Roots linked = roots(temp / "link/./project");
  EXPECT_EQ(linked.path, real);
  EXPECT_EQ(linked.text, real.native());

  Roots missing = roots(temp / "gone/../gone");
  // The path comes back exactly as given, with its ".." not even shortened.
  EXPECT_EQ(missing.path, temp / "gone/../gone");
  EXPECT_EQ(missing.text, (temp / "gone/../gone").native());
}

TEST(MuseRoots, TextReplacesInvalidBytes) {
  Roots bad = roots(fs::path("/no/such/\xff-folder"));
  EXPECT_EQ(bad.path, fs::path("/no/such/\xff-folder"));
  // The one invalid byte becomes U+FFFD, three bytes in UTF-8, while the path above keeps the raw
  // byte.
  EXPECT_EQ(bad.text, "/no/such/\xEF\xBF\xBD-folder");
}

TEST(MuseEnvironment, RemovesEverySpellingOfTheMetaKeyOnly) {
  test::ScopedEnvironment variables;
  variables.set("META_API_KEY", "a");
  variables.set("meta_api_key", "b");
  variables.set("Meta_Api_Key", "c");
  variables.set("META_API_KEY_2", "d");
  variables.set("XMETA_API_KEY", "e");

  process::Command command;
  command.set_env("OTHER", "kept");
  environment(command);

  // An empty value marks a variable to remove. Case is ignored but the whole name must match, so
  // META_API_KEY_2 and XMETA_API_KEY get no entry.
  std::map<std::string, std::optional<std::string>> expected{
      {"META_API_KEY", std::nullopt}, {"meta_api_key", std::nullopt}, {"Meta_Api_Key", std::nullopt},
      {"MUSE_NO_AUTO_UPDATE", "1"},   {"OTHER", "kept"},
  };
  EXPECT_EQ(command.environment, expected);
}

}  // namespace
}  // namespace engine::muse
