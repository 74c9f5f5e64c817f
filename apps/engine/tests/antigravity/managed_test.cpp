// The fixed places of the engine's own Antigravity installation follow the
// data folder.
#include "engine/antigravity/managed.h"

#include <gtest/gtest.h>

#include "support/environment.h"
#include "support/temp_folder.h"

namespace engine::antigravity {
namespace {

// Checks that managed() and home() work out their paths from the environment variables at the time
// of the call and leave the disk untouched.
TEST(AntigravityManaged, PathsLieInTheDataFolderAndAreNotCreated) {
  test::TempFolder temp;
  test::ScopedEnvironment environment;
  environment.set("TAVROLITH_DATA_DIR", (temp / "data").native());

  EXPECT_EQ(managed().value(), temp / "data/antigravity/server/1.4.3/agy_acp_server.par");
  EXPECT_EQ(home().value(), temp / "data/antigravity/home");
  // The folder was never made by the test, so its existence would mean that one of the calls
  // created it.
  EXPECT_FALSE(std::filesystem::exists(temp / "data"));
}

TEST(AntigravityManaged, AnEmptyHomeGivesPathsRelativeToTheWorkingFolder) {
  test::ScopedEnvironment environment;
  environment.unset("TAVROLITH_DATA_DIR");
  environment.unset("XDG_DATA_HOME");
  // HOME counts only once the two variables above are unset; joined to an empty value,
  // ".local/share" stays relative.
  environment.set("HOME", "");

  EXPECT_EQ(managed().value(), ".local/share/tavrolith/antigravity/server/1.4.3/agy_acp_server.par");
  EXPECT_EQ(home().value(), ".local/share/tavrolith/antigravity/home");
}

}  // namespace
}  // namespace engine::antigravity
