// Antigravity's setup rows from files alone: the managed installation under
// any spelling of its path, the saved sign-in and the cached catalogue in
// every combination, and the order of efforts.
#include "engine/setup/antigravity.h"

#include <fstream>

#include <gtest/gtest.h>

#include "engine/antigravity/managed.h"
#include "support/environment.h"
#include "support/temp_folder.h"

namespace engine::setup {
namespace {

namespace fs = std::filesystem;
using protocol::CheckResult;
using protocol::CheckState;

// Each test starts with an empty data folder of its own, so the rows under test depend only on
// files that the test itself writes and on the path it passes in.
class SetupRowsTest : public ::testing::Test {
 protected:
  // The variable is set before any test body runs. Nothing is created at the path yet: the data
  // folder appears with the first write().
  SetupRowsTest() { m_environment.set("TAVROLITH_DATA_DIR", (m_folder / "data").string()); }

  fs::path data() const { return m_folder / "data"; }
  // Parent folders come first because std::ofstream creates none, and a failed open would pass
  // silently here, leaving the test without its file.
  void write(const fs::path& file, const std::string& text) const {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }
  // Writes the two files that together count as a saved sign-in. The token file holds only an
  // empty object, so the login row cannot depend on any field inside it.
  void sign_in() const {
    fs::path profile = data() / "antigravity" / "home" / "antigravity-acp";
    write(profile / "settings.json", R"j({"auth":{"type":"oauth-personal"}})j");
    write(profile / "acp_token.json", "{}");
  }
  void cache(const std::string& text) const { write(data() / "antigravity" / "models.json", text); }

  // Members are destroyed in reverse order, so the environment object goes before the folder that
  // its variable points into.
  test::TempFolder m_folder;
  test::ScopedEnvironment m_environment;
};

TEST_F(SetupRowsTest, TheManagedInstallationUnderAnySpellingOfItsPath) {
  const fs::path managed = MUST(antigravity::managed());
  const std::string text = managed.native();
  // Both variants name the same file as `text` but differ from it as strings: a path /x/s.par
  // becomes /x//s.par here and /x/./s.par below. std::filesystem::path already compares the first
  // as equal, yet not the second, where the dot is an element of its own.
  const std::string doubled = text.substr(0, text.rfind('/')) + "//agy_acp_server.par";
  const std::string dotted = text.substr(0, text.rfind('/')) + "/./agy_acp_server.par";
  for (const std::string& path : {text, doubled, dotted}) {
    SCOPED_TRACE(path);
    protocol::ProviderStatus status;
    antigravity(path, status);
    EXPECT_EQ(status.version, "1.4.3");
    EXPECT_EQ(status.installation, (CheckResult{CheckState::Passed, "Installed by Tavrolith"}));
    EXPECT_EQ(status.compatibility, (CheckResult{CheckState::Passed, "The release Tavrolith was tested with"}));
  }

  protocol::ProviderStatus elsewhere;
  // A leftover version is planted so that the nullopt expected below proves the call clears it,
  // and does not merely leave it unset.
  elsewhere.version = "old";
  antigravity(m_folder / "bin" / "agy_acp_server", elsewhere);
  EXPECT_EQ(elsewhere.version, std::nullopt);
  EXPECT_EQ(elsewhere.installation, (CheckResult{CheckState::Passed, "Server and harness found"}));
  EXPECT_EQ(elsewhere.compatibility, (CheckResult{CheckState::Unknown, "Tavrolith was tested with release 1.4.3."}));
}

TEST_F(SetupRowsTest, SignInAndCacheDecideLoginConnectionAndModels) {
  const std::string models =
      R"j({"currentModelId":"g-high","availableModels":[{"modelId":"g-high","name":"G (High)"},)j"
      R"j({"modelId":"g-low","name":"G (Low)"}]})j";
  const CheckResult answered{
      CheckState::Passed,
      "Antigravity answered at sign-in. Checks do not start it, because each start unpacks about 340 MB."};
  const CheckResult unknown{CheckState::Unknown,
                            "Checks do not start Antigravity, because each start unpacks about 340 MB. Signing in "
                            "confirms the connection."};
  // One row for each of the four combinations of sign-in and cache. The login state follows the
  // sign-in alone, while the connection passes only when both are present.
  struct Case {
    const char* why;
    bool signed_in;
    bool cached;
    CheckState login;
    CheckResult connection;
  } cases[] = {
      {"neither", false, false, CheckState::Failed, unknown},
      {"sign-in without cache", true, false, CheckState::Passed, unknown},
      {"cache without sign-in", false, true, CheckState::Failed, unknown},
      {"both", true, true, CheckState::Passed, answered},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Without this the files of one case would leak into the next: the third case, cache without
    // sign-in, would still find the sign-in written by the second.
    fs::remove_all(data());
    if (c.signed_in)
      sign_in();
    if (c.cached)
      cache(models);
    protocol::ProviderStatus status;
    protocol::ModelOption untouched;
    untouched.id = "untouched";
    // Placeholder values make both outcomes visible: with a cache the model list is replaced and
    // the error cleared, without one the list stays and only the error text changes.
    status.models = {untouched};
    status.catalog_error = "before";
    antigravity(m_folder / "agy", status);
    EXPECT_EQ(status.login.state, c.login);
    EXPECT_EQ(status.login.detail, c.signed_in ? "A Google sign-in is saved in Tavrolith's Antigravity profile"
                                               : "Sign in from this page");
    EXPECT_EQ(status.connection, c.connection);
    if (c.cached) {
      EXPECT_EQ(status.catalog_error, std::nullopt);
      ASSERT_EQ(status.models.size(), 1u);
      // The two cached entries, g-high and g-low, are efforts of one model, so they fold into a
      // single option with the id g.
      EXPECT_EQ(status.models[0].id, "g");
    } else {
      EXPECT_EQ(status.catalog_error, "Sign in from setup to load Antigravity's models.");
      ASSERT_EQ(status.models.size(), 1u);
      EXPECT_EQ(status.models[0].id, "untouched");
    }
  }
}

TEST_F(SetupRowsTest, EffortsAreOrderedByRankKeepingUnknownOnesInTheirOrder) {
  // The cache lists the efforts as high, custom, low, zeta, minimal. The known ones come out
  // ranked as minimal, low, high, and the unknown ones follow in the order they had, custom before
  // zeta. No sign-in is written, so the models are read from the cache alone.
  cache(R"j({"currentModelId":"g-high","availableModels":[)j"
        R"j({"modelId":"g-high","name":"G (High)"},{"modelId":"g-custom","name":"G (Custom)"},)j"
        R"j({"modelId":"g-low","name":"G (Low)"},{"modelId":"g-zeta","name":"G (Zeta)"},)j"
        R"j({"modelId":"g-minimal","name":"G (Minimal)"}]})j");
  protocol::ProviderStatus status;
  antigravity(m_folder / "agy", status);
  ASSERT_EQ(status.models.size(), 1u);
  EXPECT_EQ(status.models[0].efforts, (std::vector<std::string>{"minimal", "low", "high", "custom", "zeta"}));
}

}  // namespace
}  // namespace engine::setup
