// The Codex usage probe against our stand-in for Codex's application server,
// started as the engine starts Codex, on a real runtime.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <gtest/gtest.h>

#include "base/system.h"
#include "engine/accounts/usage_probe.h"
#include "engine/runtime/runtime.h"
#include "runtime/runtime_fixture.h"
#include "support/account_files.h"
#include "support/environment.h"
#include "support/temp_folder.h"

namespace engine::accounts {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using protocol::Provider;
using Limits = std::vector<engine::usage::Limit>;

// Runs usage() on a real runtime against a fake Codex program and checks the limits it returns,
// how the program was started and the error texts. The constructor sets up the environment that
// leads the engine to the fake, so it has to run before a probe does. A test may then choose the
// kind of answer through TAVROLITH_FAKE_CODEX_LIMITS, and probe() waits for the coroutine and
// hands back its result. The fake leaves its traces in the files "started" and "folders", which
// the tests read afterwards.
class UsageProbeTest : public ::testing::Test {
 protected:
  UsageProbeTest() {
    // Without this, a write to a pipe whose reader has already exited would kill the whole test
    // program by signal; now the write fails with an error instead.
    MUST(system::signal(SIGPIPE, SIG_IGN));
    m_environment.set("HOME", (m_temp / "home").native());
    m_environment.set("TAVROLITH_CODEX", TAVROLITH_FAKE_CODEX);
    m_environment.set("TAVROLITH_FAKE_CODEX_START", (m_temp / "started").native());
    m_environment.set("TAVROLITH_FAKE_CODEX_FOLDER", (m_temp / "folders").native());
    m_environment.set("TAVROLITH_DATA_DIR", (m_temp / "data").native());
    // A value inherited from the calling shell would change the fake's answer, and the first test
    // needs the default one.
    m_environment.unset("TAVROLITH_FAKE_CODEX_LIMITS");
  }

  Result<Limits> probe(Provider provider, std::optional<fs::path> folder, runtime::Duration limit = 60s) {
    // There are two layers: the outer result tells whether the coroutine came to an end, the inner
    // one is what the probe itself reported.
    runtime::JoinResult<Result<Limits>> ended =
        runtime::test::run_guarded(m_runtime, usage(provider, std::move(folder), limit));
    // A failed join becomes an ordinary failure with its own prefix, so it cannot be mistaken for
    // an error text of the probe.
    if (!ended)
      return failure("the probe did not end: " + ended.error().message);
    return std::move(*ended);
  }

  // Members are destroyed in reverse order: the runtime goes first, then the environment, and this
  // folder last, so its paths outlast whatever still runs.
  test::TempFolder m_temp;
  test::ScopedEnvironment m_environment;
  runtime::Runtime m_runtime;
};

TEST_F(UsageProbeTest, TheAccountsLimits) {
  fs::path account = m_temp / "account";
  fs::create_directories(account);
  Result<Limits> limits = probe(Provider::Codex, account);
  ASSERT_TRUE(limits) << limits.error().message;
  ASSERT_EQ(limits->size(), 2u);
  EXPECT_EQ((*limits)[0].id, "codex:primary");
  EXPECT_EQ((*limits)[0].used_percent, 42.0);
  // The windows are in minutes: 300 is five hours, and 10080 below is 7 * 24 * 60, a week.
  EXPECT_EQ((*limits)[0].duration_mins, 300u);
  EXPECT_EQ((*limits)[0].resets_at, 1900000000u);
  EXPECT_EQ((*limits)[1].id, "codex:secondary");
  EXPECT_EQ((*limits)[1].duration_mins, 10080u);
  // The account's folder is Codex's home, plugins are off, the sign-in is
  // the file's.
  EXPECT_EQ(test::read_file(m_temp / "started"),
            "app-server\n--listen\nstdio://\n-c\ncli_auth_credentials_store=file\n-c\nfeatures.plugins=false\n"
            "CODEX_HOME=" + account.native() + "\n");
  // In an empty folder of its own, not the shared temporary folder where
  // anyone can leave a ".codex", and gone once the reading is over.
  std::ifstream record(m_temp / "folders");
  // The record has two lines, the folder and then its number of entries.
  std::string folder, entries;
  ASSERT_TRUE(std::getline(record, folder) && std::getline(record, entries));
  EXPECT_EQ(fs::path(folder).parent_path(), m_temp / "data" / "probes");
  EXPECT_EQ(entries, "0");
  // Checked at once, without waiting, so the folder must be removed before usage() gives its
  // result.
  EXPECT_FALSE(fs::exists(folder)) << folder;
}

TEST_F(UsageProbeTest, AnswersThatAreNotLimits) {
  struct Case {
    const char* mode;
    // No value means that the probe must succeed with an empty list.
    std::optional<std::string> error;
    // The silent case has to run into its limit, so that one is short; the others get a minute, so
    // that a slow machine does not turn them into timeouts.
    runtime::Duration limit;
  };
  const Case cases[] = {
      {"error", std::string(300, 'e'), 60s},
      // An error without a message text counts as an answer without limits.
      {"bare_error", std::nullopt, 60s},
      // 2.0 is not the id 2.
      {"float_id", std::string(k_usage_closed), 60s},
      {"silent", std::string(k_usage_timed_out), 1s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    m_environment.set("TAVROLITH_FAKE_CODEX_LIMITS", c.mode);
    Result<Limits> limits = probe(Provider::Codex, std::nullopt, c.limit);
    if (c.error) {
      ASSERT_FALSE(limits);
      EXPECT_EQ(limits.error().message, *c.error);
    } else {
      ASSERT_TRUE(limits) << limits.error().message;
      EXPECT_TRUE(limits->empty());
    }
  }
}

TEST_F(UsageProbeTest, OtherAgentsAndMissingPrograms) {
  // Makes sure that a record found below can come only from the probes of this test. Removing a
  // file that is not there is no error.
  fs::remove(m_temp / "started");
  const std::pair<Provider, const char*> others[] = {
      {Provider::Claude, "Claude Code reports its limits with its next turn."},
      {Provider::Muse, "Muse Code reports its limits with its next turn."},
      {Provider::Grok, "Grok Build reports its limits with its next turn."},
  };
  // TAVROLITH_CODEX still names a working program at this point, so the refusal depends on the
  // provider alone.
  for (auto [provider, expected] : others) {
    Result<Limits> limits = probe(provider, std::nullopt);
    ASSERT_FALSE(limits);
    EXPECT_EQ(limits.error().message, expected);
  }
  EXPECT_FALSE(fs::exists(m_temp / "started")) << "nothing is started for them";

  // This path is never created. The error names the variable, so a wrong setting is reported and
  // not passed over in favour of another Codex.
  m_environment.set("TAVROLITH_CODEX", (m_temp / "no-codex").native());
  Result<Limits> missing = probe(Provider::Codex, std::nullopt);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "TAVROLITH_CODEX must name an existing native executable.");
}

}  // namespace
}  // namespace engine::accounts
