// Sign-ins and the usage probe with the real Claude Code and Codex programs
// (the pinned releases the set-up script installs), in home folders of the
// test's own. Nothing here signs anybody in: the tests stop at the link.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/system.h"
#include "engine/accounts/accounts.h"
#include "engine/accounts/sign_in.h"
#include "engine/accounts/usage_probe.h"
#include "engine/protocol/envelope.h"
#include "engine/runtime/runtime.h"
#include "runtime/runtime_fixture.h"
#include "support/account_files.h"
#include "support/engine_process.h"
#include "support/environment.h"
#include "support/fake_model_server.h"
#include "support/processes.h"
#include "support/temp_folder.h"

namespace engine::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using protocol::SignInStep;
using protocol::event::AccountSignIn;
using Link = protocol::sign_in::Link;
using NeedsCode = protocol::sign_in::NeedsCode;

// The processes whose environment holds `text`: the sign-in command and
// whatever it started with our account folder as its home.
std::vector<pid_t> processes_mentioning(const std::string& text) {
  std::vector<pid_t> found;
  std::error_code error;
  // With the error code given, a /proc that cannot be opened yields an empty list instead of an
  // exception.
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    // Process folders are the entries named in digits alone. Names such as "self" or "meminfo" are
    // skipped, which also keeps std::stol below from meeting text it would throw on.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    // Entries here are separated by zero bytes, hence the binary read of the whole file into one
    // string. A process that is gone or belongs to another user gives an empty string, which
    // matches nothing.
    std::ifstream file(entry.path() / "environ", std::ios::binary);
    std::string environment((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    pid_t pid = static_cast<pid_t>(std::stol(name));
    // Asked after the read, so a process that ended in the meantime is not counted.
    if (environment.find(text) != std::string::npos && !not_running(pid))
      found.push_back(pid);
  }
  return found;
}

// Polls because a cancel is only a line written to the engine: the processes end some time later.
// The list is looked at before the clock, so one that is already empty succeeds at once.
bool none_left(const std::string& text) {
  auto give_up = std::chrono::steady_clock::now() + 20s;
  while (!processes_mentioning(text).empty()) {
    if (std::chrono::steady_clock::now() > give_up)
      return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

class RealAccountsTest : public ::testing::Test {
 protected:
  static fs::path program(const char* name) { return agent_programs() / name; }

  std::vector<std::string> environment() const {
    std::vector<std::string> env = isolated_home(m_home.path());
    // The same "data" folder that account() builds under; the two must stay in step for the engine
    // to find the marked folders.
    env.insert(env.end(), {"TAVROLITH_DATA_DIR=" + (m_home / "data").native(),
                           "TAVROLITH_CLAUDE=" + program("claude").native(),
                           "TAVROLITH_CODEX=" + program("codex").native(), "BROWSER=/bin/true",
                           // Nothing but the sign-in itself leaves the machine.
                           "DISABLE_TELEMETRY=1", "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1"});
    // Handed on so that an engine built with sanitizers runs under the options given to the test;
    // a variable that is not set is left out.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
      if (const char* value = std::getenv(name))
        env.push_back(std::string(name) + "=" + value);
    }
    return env;
  }

  // For "claude/work" this is data/accounts/claude/work below the test's home. The marker matters:
  // a sign-in refuses a folder without one.
  fs::path account(const std::string& name) const {
    fs::path folder = m_home / "data/accounts" / name;
    write_file(folder / accounts::k_account_marker, "");
    return folder;
  }

  // The sign-in steps of page 1 until `enough` says so; nothing more when
  // the engine goes quiet.
  static std::vector<SignInStep> steps_until(testing::EngineProcess& engine,
                                             const std::function<bool(const std::vector<SignInStep>&)>& enough) {
    std::vector<SignInStep> steps;
    // `enough` is asked before the first read too, so it must cope with an empty list.
    while (!enough(steps)) {
      // The 60 seconds apply to each line, not to the whole wait. Running out returns the steps so
      // far, so callers check the count before they index.
      std::optional<std::string> line = engine.next_line(60s);
      if (!line)
        break;
      auto envelope = protocol::decode_envelope(*line);
      if (!envelope)
        continue;
      if (auto* event = std::get_if<AccountSignIn>(&envelope->event))
        steps.push_back(event->step);
    }
    return steps;
  }

  // Used in assertion messages, so it runs only when a check has failed.
  static std::string describe(const std::vector<SignInStep>& steps) {
    std::string text;
    for (const SignInStep& step : steps) {
      (void)protocol::encode_envelope(text, protocol::Envelope{{1, 0}, 0, AccountSignIn{"", step}});
      text += "\n";
    }
    return text;
  }

  TempFolder m_home;
};

TEST_F(RealAccountsTest, ClaudeCodeShowsItsLinkAsksForTheCodeAndCancelEndsIt) {
  TAVROLITH_NEED_PROGRAM(program("claude"));
  fs::path dir = account("claude/work");
  testing::EngineProcess engine(environment());
  engine.write(R"({"type":"account_sign_in","page":1,"provider":"claude","dir":")" + dir.native() + "\"}\n");
  // A link alone keeps the wait going, and the prompt after it makes two. A first step of another
  // kind, such as a failure, stops at once and is shown by the assertion below.
  std::vector<SignInStep> steps = steps_until(engine, [](const std::vector<SignInStep>& seen) {
    return seen.size() >= 2 || (!seen.empty() && !std::holds_alternative<Link>(seen.back()) &&
                                !std::holds_alternative<NeedsCode>(seen.back()));
  });
  ASSERT_EQ(steps.size(), 2u) << describe(steps);
  ASSERT_TRUE(std::holds_alternative<Link>(steps[0])) << describe(steps);
  const Link& link = std::get<Link>(steps[0]);
  EXPECT_TRUE(link.url.starts_with("https://claude.com/")) << link.url;
  EXPECT_FALSE(link.open) << "Claude Code says it opened a browser";
  EXPECT_TRUE(std::holds_alternative<NeedsCode>(steps[1])) << describe(steps);

  // The whole assignment is searched for, not just the path: the engine is still running when
  // none_left looks, so its own environment must not match.
  const std::string home_variable = "CLAUDE_CONFIG_DIR=" + dir.native();
  // Without this, a text that never matched anything would let the check after the cancel pass.
  EXPECT_FALSE(processes_mentioning(home_variable).empty()) << "the sign-in runs";
  engine.write("{\"type\":\"account_cancel\",\"page\":1}\n");
  EXPECT_TRUE(none_left(home_variable)) << "cancel ends the sign-in and everything it started";
  engine.close_input();
  auto end = engine.finish();
  // This output must hold only what next_line has not already handed over, since the lines read
  // above contain the same word.
  EXPECT_EQ(end.output.find("account_sign_in"), std::string::npos) << "nothing after the cancel: " << end.output;
}

TEST_F(RealAccountsTest, CodexShowsTheLinkItPrintsOnStandardError) {
  TAVROLITH_NEED_PROGRAM(program("codex"));
  fs::path dir = account("codex/work");
  testing::EngineProcess engine(environment());
  engine.write(R"({"type":"account_sign_in","page":1,"provider":"codex","dir":")" + dir.native() + "\"}\n");
  // One step of whatever kind ends the wait, so a failure is reported without waiting for a link.
  std::vector<SignInStep> steps =
      steps_until(engine, [](const std::vector<SignInStep>& seen) { return !seen.empty(); });
  ASSERT_EQ(steps.size(), 1u) << describe(steps);
  ASSERT_TRUE(std::holds_alternative<Link>(steps[0])) << describe(steps);
  EXPECT_TRUE(std::get<Link>(steps[0]).url.starts_with("https://auth.openai.com/oauth/authorize?"))
      << std::get<Link>(steps[0]).url;
  // Compared for equality, so a single group or other bit fails. It has to be looked at before the
  // cancel, while the sign-in still uses the folder.
  EXPECT_EQ(fs::status(dir / accounts::k_sign_in_folder).permissions(), fs::perms::owner_all);
  // Unlike Claude Code, Codex gets a folder inside the account folder as its home, so that path is
  // the one to search for.
  const std::string home_variable = "CODEX_HOME=" + (dir / accounts::k_sign_in_folder).native();
  engine.write("{\"type\":\"account_cancel\",\"page\":1}\n");
  EXPECT_TRUE(none_left(home_variable));
  engine.close_input();
  engine.finish();
}

TEST_F(RealAccountsTest, TheUsageProbeOfAnAccountNobodySignedInto) {
  TAVROLITH_NEED_PROGRAM(program("codex"));
  // The probe runs inside the test process here, with no engine around it. A write to a program
  // that closed its input must fail with an error rather than kill the test.
  MUST(system::signal(SIGPIPE, SIG_IGN));
  // Declared before the runtime and so destroyed after it: the variables stay in place as long as
  // the runtime exists.
  ScopedEnvironment environment;
  environment.set("HOME", m_home.path().native());
  environment.set("TAVROLITH_CODEX", program("codex").native());
  // A key or home folder from the environment of whoever runs the test could otherwise count as a
  // sign-in.
  for (const char* name : {"CODEX_HOME", "OPENAI_API_KEY", "CODEX_API_KEY", "CODEX_ACCESS_TOKEN"})
    environment.unset(name);
  fs::path dir = account("codex/empty");
  runtime::Runtime runtime;
  auto ended = runtime::test::run_guarded(runtime, accounts::usage(protocol::Provider::Codex, dir));
  // Two layers: `ended` says whether the task itself finished, `*ended` holds the probe's own
  // result, which is expected to be an error.
  ASSERT_TRUE(ended);
  ASSERT_FALSE(*ended) << "no limits without a sign-in";
  // Codex's own words, passed on as they are.
  const std::string& message = ended->error().message;
  EXPECT_NE(message.find("authentication required"), std::string::npos) << message;
}

}  // namespace
}  // namespace engine::test
