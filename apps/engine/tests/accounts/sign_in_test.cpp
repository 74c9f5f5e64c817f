// The sign-in dialogue and the account sign-in around it, with our scripted
// fake program (and the shell) as real child processes on a real runtime.
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <gtest/gtest.h>

#include "base/system.h"
#include "engine/accounts/accounts.h"
#include "engine/accounts/sign_in.h"
#include "engine/runtime/runtime.h"
#include "runtime/runtime_fixture.h"
#include "support/account_files.h"
#include "support/environment.h"
#include "support/processes.h"
#include "support/temp_folder.h"

namespace engine::accounts {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using protocol::Provider;
using protocol::SignInStep;
using runtime::test::eventually;
using runtime::test::run_guarded;
using test::read_file;
using test::write_file;

using Link = protocol::sign_in::Link;
using NeedsCode = protocol::sign_in::NeedsCode;

constexpr runtime::Duration k_roomy = 60s;

const std::string k_claude_account = R"({"oauthAccount":{"emailAddress":"a@example.com","accountUuid":"uuid-a"}})";
const std::string k_claude_login = R"({"claudeAiOauth":{"accessToken":"secret","subscriptionType":"max"}})";

// The steps a sign-in reported, readable from the test's thread while it runs.
class Steps {
 public:
  StepCallback callback(std::function<void(const SignInStep&)> also = {}) {
    return [this, also](SignInStep step) {
      if (also)
        also(step);
      std::lock_guard lock(m_mutex);
      m_steps.push_back(std::move(step));
    };
  }
  std::vector<SignInStep> all() const {
    std::lock_guard lock(m_mutex);
    return m_steps;
  }
  bool has_link() const {
    std::lock_guard lock(m_mutex);
    for (const SignInStep& step : m_steps) {
      if (std::holds_alternative<Link>(step))
        return true;
    }
    return false;
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<SignInStep> m_steps;
};

class SignInTest : public ::testing::Test {
 protected:
  SignInTest() {
    m_environment.set("HOME", (m_temp / "home").native());
    for (const char* name : {"CODEX_HOME", "CLAUDE_CONFIG_DIR", "DISABLE_AUTOUPDATER"})
      m_environment.unset(name);
    // As in the engine: a write to a program that closed its input fails.
    MUST(system::signal(SIGPIPE, SIG_IGN));
  }

  // The receiving end of a code channel whose sending end the test keeps
  // (a channel without senders is a cancelled sign-in).
  runtime::Receiver<std::string> codes() {
    auto [sender, receiver] = runtime::unbounded<std::string>();
    m_senders.push_back(std::move(sender));
    return std::move(receiver);
  }

  fs::path script(const std::string& steps) {
    fs::path path = m_temp / ("script-" + std::to_string(++m_scripts));
    write_file(path, steps);
    return path;
  }

  // A marked account folder.
  fs::path account(const std::string& name = "account") {
    fs::path folder = m_temp / name;
    write_file(folder / k_account_marker, "");
    return folder;
  }

  process::Command fake(const fs::path& script_path) {
    return process::Command{.program = TAVROLITH_FAKE_AGENT, .arguments = {script_path.native()}};
  }

  Result<void> drive_script(const std::string& steps, Steps& seen, std::vector<std::string> codes = {},
                            runtime::Duration limit = k_roomy) {
    auto [sender, receiver] = runtime::unbounded<std::string>();
    for (std::string& code : codes)
      (void)sender.send(std::move(code));
    return run(drive(fake(script(steps)), receiver, limit, seen.callback()));
  }

  // Signs in with the fake program following `steps` (given through the
  // environment, as the engine's children get it).
  Result<Identity> sign_in_script(Provider provider, const fs::path& folder, const std::string& steps, Steps& seen,
                                  std::vector<std::string> codes = {},
                                  std::function<void(const SignInStep&)> also = {}) {
    m_environment.set("TAVROLITH_FAKE_AGENT_SCRIPT", script(steps).native());
    auto [sender, receiver] = runtime::unbounded<std::string>();
    for (std::string& code : codes)
      (void)sender.send(std::move(code));
    return run(sign_in_with(TAVROLITH_FAKE_AGENT, provider, folder, std::move(receiver), k_roomy,
                            seen.callback(std::move(also))));
  }

  template <class T>
  T run(asio::awaitable<T> task) {
    runtime::JoinResult<T> ended = run_guarded(m_runtime, std::move(task));
    if (!ended)
      throw std::runtime_error("the sign-in did not end: " + ended.error().message);
    return std::move(*ended);
  }

  test::TempFolder m_temp;
  test::ScopedEnvironment m_environment;
  std::vector<runtime::UnboundedSender<std::string>> m_senders;
  runtime::Runtime m_runtime;
  int m_scripts = 0;
};

std::string message(const Result<void>& result) { return result ? "success" : result.error().message; }

unsigned mode_of(const fs::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0)
    return 0;
  return status.st_mode & 07777;
}

TEST_F(SignInTest, StepsFromTheOutput) {
  struct Case {
    const char* why;
    std::string steps;
    std::vector<SignInStep> expected;
  };
  const Case cases[] = {
      {"a link printed in two pieces is found once both arrived",
       "part Visit https://clau\nsleep 100\nout de.ai/oauth?x=1\nexit 0\n",
       {Link{"https://claude.ai/oauth?x=1", true}}},
      {"a link cut after its host is relayed whole, never its first part",
       "part Visit https://claude.ai/oau\nsleep 300\nout th?x=1\nexit 0\n",
       {Link{"https://claude.ai/oauth?x=1", true}}},
      {"a link that ends the output is relayed once the output pauses",
       "part Visit https://claude.ai/x\nsleep 3000\nexit 0\n", {Link{"https://claude.ai/x", true}}},
      {"\"browser\" before the link: the program opened one itself",
       "out Opening browser to sign in\nsleep 100\nerr https://auth.openai.com/authorize\nexit 0\n",
       {Link{"https://auth.openai.com/authorize", false}}},
      {"\"browser\" after the link changes nothing",
       "out https://claude.com/x\nsleep 100\nout If the browser did not open\nexit 0\n",
       {Link{"https://claude.com/x", true}}},
      {"the prompt before the link, each reported once",
       "out Paste code here\nsleep 50\nout Paste code here\nout https://claude.ai/a\nout https://claude.com/b\n"
       "sleep 50\nout Paste code https://claude.ai/a\nexit 0\n",
       {NeedsCode{}, Link{"https://claude.ai/a", true}}},
      {"link and prompt in one chunk: the link first",
       "out https://claude.ai/a Paste code here\nexit 0\n",
       {Link{"https://claude.ai/a", true}, NeedsCode{}}},
      {"a foreign link is not reported", "out https://evil.example/login\nexit 0\n", {}},
      {"output past the first 64 KiB is not looked at", "long 70000\nout https://claude.ai/late Paste code\nexit 0\n",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Steps seen;
    EXPECT_EQ(message(drive_script(c.steps, seen)), "success");
    EXPECT_EQ(seen.all(), c.expected);
  }
}

TEST_F(SignInTest, HowTheProgramEnded) {
  struct Case {
    std::string steps;
    std::string expected;
  };
  const Case cases[] = {
      {"err Invalid code\nexit 1\n", std::string(k_code_refused)},
      {"out That code wasn't accepted.\nexit 2\n", std::string(k_code_refused)},
      {"err Error: Port 1455 is already in use\nexit 1\n", std::string(k_login_in_use)},
      {"err something else went wrong\nexit 1\n", std::string(k_sign_in_unfinished)},
      {"exit 0\n", "success"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    Steps seen;
    EXPECT_EQ(message(drive_script(c.steps, seen)), c.expected);
  }
}

// The program exits at once; a descendant that keeps its output open makes
// its text first, waits until the sign-in has collected the program and
// then prints it. After a failed exit the reason is looked for in
// everything that arrives, however long, also in a phrase that falls across
// two reads.
TEST_F(SignInTest, AFailedExitsReasonIsFoundPastTheCollectionLimit) {
  struct Case {
    const char* text;  // shell commands whose output is printed after the exit
    std::string_view expected;
  };
  const Case cases[] = {
      {"echo Invalid code", k_code_refused},
      {"head -c 200000 /dev/zero | tr '\\0' x; echo Invalid code", k_code_refused},
      {"head -c 200000 /dev/zero | tr '\\0' x; echo Port already in use", k_login_in_use},
      // One write of 4,115 bytes: the readers take 4,096 at a time, so the
      // phrase most often arrives in two pieces.
      {"printf \"%4090s That code wasn't accepted\" ''", k_code_refused},
      {"head -c 200000 /dev/zero | tr '\\0' x", k_sign_in_unfinished},
  };
  auto [sender, receiver] = runtime::unbounded<std::string>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A zombie still answers kill -0: the loop ends once the sign-in has
    // collected the program, that is once it has seen the exit.
    process::Command shell{.program = "/bin/sh",
                           .arguments = {"-c", std::string("(text=$(") + c.text +
                                                   "); while kill -0 $$ 2>/dev/null; do sleep 0.01; done; "
                                                   "printf '%s\\n' \"$text\") & exit 1"}};
    EXPECT_EQ(message(run(drive(std::move(shell), receiver, k_roomy, [](SignInStep) {}))), std::string(c.expected));
  }
}

// The steps do not hang on whether the exit or the output is seen first: a
// link that a failed program's descendant prints just after the exit is
// relayed before the failure, as one read before the exit is.
TEST_F(SignInTest, ALinkPrintedJustAfterAFailedExitIsStillRelayed) {
  auto [sender, receiver] = runtime::unbounded<std::string>();
  process::Command shell{
      .program = "/bin/sh",
      .arguments = {"-c", "(sleep 0.3; echo 'Open https://auth.openai.com/oauth/authorize?x=1 to sign in') & exit 1"}};
  Steps seen;
  EXPECT_EQ(message(run(drive(std::move(shell), receiver, k_roomy, seen.callback()))),
            std::string(k_sign_in_unfinished));
  EXPECT_TRUE(seen.has_link());
}

TEST_F(SignInTest, AFloodingProgramWaitsForTheDialogue) {
  // The program never reads its input, so the codes fill the pipe and the
  // dialogue waits in the write; meanwhile it floods its output. The engine
  // holds only a few chunks of it, so the flood cannot run to its end. The
  // mark is made only by a flood that ended well: one cut short when the
  // engine lets the program go (a broken pipe) leaves none.
  fs::path flooded = m_temp / "flooded";
  process::Command shell{.program = "/bin/sh",
                         .arguments = {"-c", "head -c 50000000 /dev/zero && touch " + flooded.native() + "; sleep 30"}};
  auto [sender, receiver] = runtime::unbounded<std::string>();
  for (int i = 0; i < 40; ++i)
    (void)sender.send(std::string(4000, 'c'));
  EXPECT_EQ(message(run(drive(std::move(shell), receiver, 3s, [](SignInStep) {}))),
            "Sign-in timed out after 3 seconds. Start it again.");
  EXPECT_FALSE(fs::exists(flooded)) << "the whole flood was taken in while the dialogue waited";
}

TEST_F(SignInTest, CodesAreWrittenOneLineEachInTheirOrder) {
  Steps seen;
  // The codes wait in the channel until the dialogue runs; each goes out with
  // exactly one line feed, or the second line would not read "def".
  EXPECT_EQ(message(drive_script("expect_line abc\nexpect_line d e f\nexit 0\n", seen, {"abc", "d e f"})), "success");
  EXPECT_EQ(message(drive_script("expect_line abc\nexpect_line nothing more\nexit 0\n", seen, {"abc", ""})),
            std::string(k_sign_in_unfinished))
      << "an empty second code is an empty line";
}

TEST_F(SignInTest, ACodeTheProgramCannotTake) {
  // The shell closes its input, then asks for the code: the write fails.
  auto [sender, receiver] = runtime::unbounded<std::string>();
  Steps seen;
  StepCallback step = seen.callback([sender = sender](const SignInStep& next) mutable {
    if (std::holds_alternative<NeedsCode>(next))
      (void)sender.send("abc");
  });
  process::Command shell{.program = "/bin/sh", .arguments = {"-c", "exec 0<&-; echo 'Paste code'; sleep 30"}};
  EXPECT_EQ(message(run(drive(std::move(shell), receiver, k_roomy, step))), std::string(k_code_not_passed));
}

TEST_F(SignInTest, CancelledAndTimedOutSignInsEndTheirProcessGroup) {
  for (bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "cancelled" : "timed out");
    fs::path ids = m_temp / (cancel ? "ids-cancelled" : "ids-timed-out");
    auto [sender, receiver] = runtime::unbounded<std::string>();
    std::optional<runtime::UnboundedSender<std::string>> codes(std::move(sender));
    runtime::Duration limit = cancel ? k_roomy : runtime::Duration(1s);
    runtime::JoinHandle<Result<void>> task = m_runtime.spawn(
        drive(fake(script("descendants " + ids.native() + "\nhang\n")), receiver, limit, [](SignInStep) {}));
    ASSERT_TRUE(eventually([&] { return fs::exists(ids); }));
    pid_t agent = 0, child = 0, grandchild = 0;
    std::ifstream(ids) >> agent >> child >> grandchild;
    if (cancel)
      codes.reset();
    ASSERT_TRUE(task.wait_blocking_for(runtime::test::hang_guard));
    runtime::JoinResult<Result<void>> ended = task.join_blocking();
    ASSERT_TRUE(ended);
    EXPECT_EQ(message(*ended), cancel ? std::string(k_sign_in_cancelled)
                                      : std::string("Sign-in timed out after 1 second. Start it again."));
    for (pid_t pid : {agent, child, grandchild})
      EXPECT_TRUE(eventually([&] { return test::not_running(pid); })) << pid;
  }
}

// Whether `pid` is gone, or has the kill of its group pending: it cannot run
// on, whatever the scheduler does next.
bool ended_or_killed(pid_t pid) {
  if (test::not_running(pid))
    return true;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("SigPnd:") || line.starts_with("ShdPnd:")) {
      unsigned long long pending = std::stoull(line.substr(line.find_first_not_of(" \t", 7)), nullptr, 16);
      if (pending & (1ull << (SIGKILL - 1)))
        return true;
    }
  }
  return test::not_running(pid);
}

// However the command ends, its group ends with the dialogue: a program that
// has printed its link and exited, leaving a descendant in its group that
// floods the shared output, leaves nothing running once the failure is
// reported; nor does one that succeeded.
TEST_F(SignInTest, AnEndedCommandLeavesNothingOfItsGroupRunning) {
  struct Case {
    const char* why;
    int status;
    std::string expected;
  };
  const Case cases[] = {
      {"a failed exit", 1, std::string(k_sign_in_unfinished)},
      {"a successful exit", 0, "success"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    fs::path pid_file = m_temp / ("flooder-" + std::to_string(c.status));
    auto [sender, receiver] = runtime::unbounded<std::string>();
    process::Command shell{
        .program = "/bin/sh",
        .arguments = {"-c", "echo 'Open https://auth.openai.com/oauth/authorize?x=1 to sign in'; "
                            "(while :; do echo flood; done) & echo $! > " + pid_file.native() +
                                ".part && mv " + pid_file.native() + ".part " + pid_file.native() + "; exit " +
                                std::to_string(c.status)}};
    Steps seen;
    EXPECT_EQ(message(run(drive(std::move(shell), receiver, k_roomy, seen.callback()))), c.expected);
    EXPECT_TRUE(seen.has_link());
    pid_t flooder = 0;
    std::ifstream(pid_file) >> flooder;
    ASSERT_GT(flooder, 0);
    EXPECT_TRUE(ended_or_killed(flooder)) << "the flooding descendant runs on after the dialogue ended";
  }
}

TEST_F(SignInTest, AProgramThatCannotStart) {
  auto [sender, receiver] = runtime::unbounded<std::string>();
  process::Command missing{.program = m_temp / "no-such-program"};
  Result<void> result = run(drive(std::move(missing), receiver, k_roomy, [](SignInStep) {}));
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().message.starts_with("Could not start the sign-in: ")) << result.error().message;
}

TEST_F(SignInTest, TimeLimitMessages) {
  EXPECT_EQ(timed_out_message(std::chrono::minutes(10)), "Sign-in timed out after 10 minutes. Start it again.");
  EXPECT_EQ(timed_out_message(60s), "Sign-in timed out after 1 minute. Start it again.");
  EXPECT_EQ(timed_out_message(90s), "Sign-in timed out after 90 seconds. Start it again.");
}

TEST_F(SignInTest, OnlyFoldersTheDesktopMadeAreSignedIn) {
  fs::path marked = account("marked");
  fs::path unmarked = m_temp / "unmarked";
  fs::create_directories(unmarked);
  fs::path marker_folder = m_temp / "marker-folder";
  fs::create_directories(marker_folder / k_account_marker);
  fs::path linked = m_temp / "linked";
  fs::create_directories(linked);
  fs::create_symlink(marked / k_account_marker, linked / k_account_marker);
  struct Case {
    const char* why;
    Provider provider;
    fs::path folder;
    bool refused;
  };
  const Case cases[] = {
      {"no marker", Provider::Claude, unmarked, true},
      {"a marker that is a folder", Provider::Codex, marker_folder, true},
      {"an agent without account folders", Provider::Pi, marked, true},
      {"a missing folder", Provider::Claude, m_temp / "missing", true},
      {"a marker behind a link counts", Provider::Claude, linked, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    fs::path ran = m_temp / "ran";
    fs::remove(ran);
    Steps seen;
    Result<Identity> result = sign_in_script(c.provider, c.folder, "mark " + ran.native() + "\nexit 0\n", seen);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, c.refused ? k_not_our_account : k_no_saved_login);
    EXPECT_EQ(fs::exists(ran), !c.refused) << "the program starts only for a folder the desktop made";
    EXPECT_FALSE(fs::exists(c.folder / k_sign_in_folder));
  }
}

TEST_F(SignInTest, ClaudeCodeSignsInInTheAccountFolder) {
  fs::path folder = account();
  fs::path described = m_temp / "described";
  write_file(m_temp / "claude.json", k_claude_account);
  write_file(m_temp / "credentials.json", k_claude_login);
  Steps seen;
  Result<Identity> result = sign_in_script(
      Provider::Claude, folder,
      "describe " + described.native() +
          "\nout Opening browser to sign in\nout If the browser didn't open, visit: https://claude.com/cai/oauth"
          "\npart Paste code here if prompted > \nexpect_line the-code\ncopy " +
          (m_temp / "claude.json").native() + " .claude.json\ncopy " + (m_temp / "credentials.json").native() +
          " .credentials.json\nexit 0\n",
      seen, {"the-code"});
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(*result, (Identity{"uuid-a", "a@example.com", "Max"}));
  EXPECT_EQ(seen.all(), (std::vector<SignInStep>{Link{"https://claude.com/cai/oauth", false}, NeedsCode{}}));
  EXPECT_EQ(read_file(described), folder.native() + "\n-\n" + folder.native() + "\n1\nauth\nlogin\n--claudeai\n")
      << "working folder, CODEX_HOME, CLAUDE_CONFIG_DIR, DISABLE_AUTOUPDATER, arguments";
}

TEST_F(SignInTest, CodexSignsInInAPrivateScratchFolder) {
  fs::path folder = account();
  fs::path scratch = folder / k_sign_in_folder;
  // A leftover of a cancelled sign-in, left open to everyone.
  write_file(scratch / "stale", "x");
  fs::permissions(scratch, fs::perms(0755), fs::perm_options::replace);
  write_file(folder / "auth.json", "previous login");
  const std::string token = test::codex_token(
      R"({"email":"c@example.com","https://api.openai.com/auth":{"chatgpt_user_id":"u","chatgpt_account_id":"a"}})");
  write_file(m_temp / "auth.json", test::codex_auth(token));
  fs::path described = m_temp / "described";

  Steps seen;
  unsigned scratch_mode = 0;
  bool stale_left = true;
  Result<Identity> result = sign_in_script(
      Provider::Codex, folder,
      "describe " + described.native() + "\nerr If your browser did not open, navigate to this URL:\n" +
          "err https://auth.openai.com/oauth/authorize?x=1\nsleep 200\ncopy " + (m_temp / "auth.json").native() +
          " auth.json\nexit 0\n",
      seen, {}, [&](const SignInStep& step) {
        if (std::holds_alternative<Link>(step)) {
          scratch_mode = mode_of(scratch);
          stale_left = fs::exists(scratch / "stale");
          EXPECT_EQ(read_file(folder / "auth.json"), "previous login") << "replaced only after the exit";
        }
      });
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(*result, (Identity{"u::a", "c@example.com", std::nullopt}));
  EXPECT_EQ(seen.all(), (std::vector<SignInStep>{Link{"https://auth.openai.com/oauth/authorize?x=1", false}}));
  EXPECT_EQ(scratch_mode, 0700u) << "the folder that receives the credential is the owner's alone";
  EXPECT_FALSE(stale_left) << "a leftover scratch folder is removed first";
  EXPECT_EQ(read_file(folder / "auth.json"), test::codex_auth(token));
  EXPECT_FALSE(fs::exists(scratch)) << "the scratch folder is gone afterwards";
  EXPECT_EQ(read_file(described), scratch.native() + "\n" + scratch.native() +
                                      "\n-\n-\nlogin\n-c\ncli_auth_credentials_store=file\n");
}

TEST_F(SignInTest, ACodexSignInWithoutALoginLeavesThePreviousOne) {
  fs::path folder = account();
  write_file(folder / "auth.json", "previous login");
  write_file(m_temp / "auth.json", "written by a failed sign-in");
  const std::pair<const char*, std::string_view> cases[] = {
      {"exit 0\n", k_no_saved_login},
      {"copy AUTH auth.json\nerr Invalid code\nexit 1\n", k_code_refused},
  };
  for (auto [steps, expected] : cases) {
    SCOPED_TRACE(steps);
    std::string text = steps;
    if (auto at = text.find("AUTH"); at != std::string::npos)
      text.replace(at, 4, (m_temp / "auth.json").native());
    Steps seen;
    Result<Identity> result = sign_in_script(Provider::Codex, folder, text, seen);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, expected);
    EXPECT_EQ(read_file(folder / "auth.json"), "previous login");
    EXPECT_FALSE(fs::exists(folder / k_sign_in_folder));
  }
}

TEST_F(SignInTest, OneCodexSignInAtATime) {
  fs::path first = account("first");
  fs::path second = account("second");
  fs::path go = m_temp / "go";
  m_environment.set("TAVROLITH_FAKE_AGENT_SCRIPT",
                    script("out https://auth.openai.com/a\nwait_file " + go.native() + "\nexit 0\n").native());
  auto start = [&](const fs::path& folder, Provider provider, Steps& seen) {
    return m_runtime.spawn(sign_in_with(TAVROLITH_FAKE_AGENT, provider, folder, codes(), k_roomy, seen.callback()));
  };
  Steps first_steps;
  runtime::JoinHandle<Result<Identity>> running = start(first, Provider::Codex, first_steps);
  ASSERT_TRUE(eventually([&] { return first_steps.has_link(); }));

  // A second Codex sign-in fails at once; a Claude Code one runs beside it.
  Steps second_steps;
  Result<Identity> refused =
      run(sign_in_with(TAVROLITH_FAKE_AGENT, Provider::Codex, second, codes(), k_roomy, second_steps.callback()));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, k_codex_sign_in_busy);
  EXPECT_TRUE(second_steps.all().empty());
  Steps claude_steps;
  runtime::JoinHandle<Result<Identity>> claude = start(second, Provider::Claude, claude_steps);
  ASSERT_TRUE(eventually([&] { return claude_steps.has_link(); }));

  // Aborted (as the loop cancels), the first gives its permit back and leaves
  // its scratch folder for the next sign-in to remove.
  running.abort();
  ASSERT_FALSE(running.join_blocking());
  EXPECT_TRUE(fs::exists(first / k_sign_in_folder));
  write_file(go, "");
  Result<Identity> next =
      run(sign_in_with(TAVROLITH_FAKE_AGENT, Provider::Codex, first, codes(), k_roomy, [](SignInStep) {}));
  ASSERT_FALSE(next);
  EXPECT_EQ(next.error().message, k_no_saved_login) << "the next Codex sign-in ran";
  EXPECT_FALSE(fs::exists(first / k_sign_in_folder));
  EXPECT_TRUE(claude.join_blocking());
}

}  // namespace
}  // namespace engine::accounts
