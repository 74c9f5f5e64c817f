// Sign-in and sign-out runs against the fake Antigravity server: the links
// that reach the caller, the models cached, every way a run fails, and that
// no server process and no scratch folder outlive any run. Also the runs of
// outside tools.
#include "engine/antigravity/sign_in.h"

#include <fstream>

#include <gtest/gtest.h>

#include "engine/antigravity/profile.h"
#include "engine/antigravity/scratch.h"
#include "runtime/runtime_fixture.h"
#include "support/environment.h"
#include "support/processes.h"
#include "support/temp_folder.h"

namespace engine::antigravity {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using runtime::test::eventually;
using runtime::test::run_guarded;

// Reads a log with one JSON value per line. A line that does not parse is skipped, and a file that
// does not exist yields an empty list, so callers must check the count before they index.
std::vector<json::Value> json_lines(const fs::path& file) {
  std::vector<json::Value> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (auto value = json::parse(line))
      lines.push_back(std::move(*value));
  }
  return lines;
}

// Sets up a fake server behind environment variables, runs one session at a time against it and
// reads back what the server logged: the messages it received in log(), and one line per start in
// state().
class AntigravitySignInTest : public ::testing::Test {
 protected:
  AntigravitySignInTest() {
    fs::create_directories(m_folder / "bin");
    // The fake is reached through a link with the real server's file name, and an empty file
    // stands beside it as the harness.
    fs::create_symlink(TAVROLITH_FAKE_ANTIGRAVITY, m_folder / "bin" / "agy_acp_server");
    std::ofstream(m_folder / "bin" / "localharness_external");
    m_environment.set("TAVROLITH_DATA_DIR", data().string());
    m_environment.set("TAVROLITH_ANTIGRAVITY", (m_folder / "bin" / "agy_acp_server").string());
    m_environment.set("TAVROLITH_FAKE_ANTIGRAVITY_LOG", log().string());
    m_environment.set("TAVROLITH_FAKE_ANTIGRAVITY_STATE", state().string());
    // Cleared so that values from the surrounding shell cannot change how the fake behaves; tests
    // that want a failure set them again.
    m_environment.unset("TAVROLITH_FAKE_ANTIGRAVITY_AUTH");
    m_environment.unset("TAVROLITH_FAKE_ANTIGRAVITY_NAME");
    m_environment.set("TAVROLITH_FAKE_ANTIGRAVITY_CONSENT", consent().string());
    m_settings.sign_in_page = "https://accounts.example.test/";
  }

  fs::path data() const { return m_folder / "data"; }
  fs::path log() const { return m_folder / "server.log"; }
  fs::path state() const { return m_folder / "starts.log"; }
  // Made when a link reaches the caller, as a user opening it would; the
  // server answers authenticate only after that.
  fs::path consent() const { return m_folder / "consent"; }

  // Runs one session to its end and flattens two layers of result: the outer one says whether the
  // run could be joined, the inner one how the session itself ended. A failed join becomes an
  // ordinary failure with its own prefix, so callers check a single value.
  Result<void> run(Mode mode) {
    // The link is recorded before the consent file is written, as the server may go on as soon as
    // that file exists. The callback refers to the fixture, which outlives the run because
    // run_guarded is waited for here.
    LinkCallback on_link = [this](std::string link) {
      m_links.push_back(std::move(link));
      std::ofstream(consent()) << "yes\n";
    };
    runtime::JoinResult<Result<void>> ended = run_guarded(m_runtime, session(mode, on_link, m_settings));
    if (!ended)
      return failure("the run did not end: " + ended.error().message);
    return std::move(*ended);
  }

  // The methods the server read, in order.
  std::vector<std::string> methods() const {
    // Replies carry no "method" field and are left out, so a refusal sent back to the server never
    // shows up in this list.
    std::vector<std::string> found;
    for (const json::Value& line : json_lines(log())) {
      if (line.contains("method"))
        found.push_back(line["method"].get<std::string>());
    }
    return found;
  }

  // After any run: the server's process has ended and its scratch folder is
  // gone, while the probe folder stays.
  void expect_nothing_left() {
    // Exactly one start is required, so a test that runs several sessions has to delete the state
    // file between them. A failed ASSERT returns from this helper only, not from the test that
    // called it.
    std::vector<json::Value> starts = json_lines(state());
    ASSERT_EQ(starts.size(), 1u);
    const pid_t pid = starts[0]["pid"].get<pid_t>();
    EXPECT_TRUE(eventually([&] { return test::not_running(pid); })) << "server " << pid << " still runs";
    // The scratch folder is removed in the background, so the pending removals must be finished
    // before its absence can be checked.
    finish_cleanup();
    const fs::path scratch = starts[0]["TMPDIR"].get<std::string>();
    EXPECT_EQ(scratch.parent_path(), data() / "antigravity" / "tmp");
    EXPECT_FALSE(fs::exists(scratch));
    // The suffix is appended to the string because the lock file is a sibling of the folder;
    // joining with a slash would look for a file inside it.
    EXPECT_FALSE(fs::exists(scratch.native() + ".lock"));
    EXPECT_EQ(starts[0]["cwd"].get<std::string>(), (data() / "antigravity" / "probe").native());
    EXPECT_TRUE(fs::is_directory(data() / "antigravity" / "probe"));
  }

  test::TempFolder m_folder;
  test::ScopedEnvironment m_environment;
  // Declared after the folder and the environment, so the runtime is destroyed before either of
  // them.
  runtime::Runtime m_runtime;
  SignInSettings m_settings;
  std::vector<std::string> m_links;
};

TEST_F(AntigravitySignInTest, ASignInPassesOnItsLinkAndCachesTheModels) {
  Result<void> signed_in = run(Mode::SignIn);
  ASSERT_TRUE(signed_in) << signed_in.error().message;
  EXPECT_EQ(m_links, (std::vector<std::string>{"https://accounts.example.test/o/sign-in?x=1"}));
  EXPECT_EQ(methods(), (std::vector<std::string>{"initialize", "authenticate", "session/new"}));
  std::vector<json::Value> lines = json_lines(log());
  // Request ids count up from 1 without a gap, so the three messages carry 1, 2 and 3.
  for (std::size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(lines[i]["id"], json::Value(i + 1));
  EXPECT_EQ(lines[1]["params"], json::parse(R"({"methodId":"oauth-personal"})").value());
  EXPECT_EQ(lines[2]["params"]["cwd"], (data() / "antigravity" / "probe").native());
  // The models come from the session opened after authentication, which is why session/new belongs
  // to a sign-in.
  std::optional<json::Value> cached = cached_models();
  ASSERT_TRUE(cached);
  EXPECT_EQ((*cached)["currentModelId"], "gemini-pro-high");
  expect_nothing_left();
}

// No link reaches the caller, so the consent file is never made, and logout must succeed without
// it. The run stops there and opens no session, so no models are cached.
TEST_F(AntigravitySignInTest, ASignOutSendsLogoutAndDropsEveryLink) {
  Result<void> signed_out = run(Mode::SignOut);
  ASSERT_TRUE(signed_out) << signed_out.error().message;
  EXPECT_TRUE(m_links.empty());
  EXPECT_EQ(methods(), (std::vector<std::string>{"initialize", "logout"}));
  EXPECT_FALSE(cached_models());
  expect_nothing_left();
}

TEST_F(AntigravitySignInTest, TheServersOwnRequestsAreRefusedAndTheWaitGoesOn) {
  m_environment.set("TAVROLITH_FAKE_ANTIGRAVITY_AUTH", "request");
  Result<void> signed_in = run(Mode::SignIn);
  ASSERT_TRUE(signed_in) << signed_in.error().message;
  std::vector<json::Value> lines = json_lines(log());
  // The four lines are initialize, authenticate, the refusal and session/new. The refusal repeats
  // the server's own id, the string perm-1, and does not use up a number of the client's; the
  // sign-in still succeeds after it.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(json::dump(lines[2]),
            R"({"jsonrpc":"2.0","id":"perm-1","error":{"code":-32601,"message":"Not supported during sign-in"}})");
  EXPECT_EQ(lines[3]["method"], "session/new");
  expect_nothing_left();
}

TEST_F(AntigravitySignInTest, EveryFailureEndsTheRunWithItsText) {
  struct Case {
    const char* auth;
    const char* name;
    std::string error;
  } cases[] = {
      {"error", "", "Antigravity did not accept authenticate: Consent denied"},
      {"silent", "", "Antigravity did not answer authenticate within 1 seconds."},
      {"", "other-server", std::string(k_not_antigravity)},
  };
  // Shortened so that the silent server is given up quickly. The limit also appears in the
  // expected text, so the two must change together.
  m_settings.authenticate_limit = 1s;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    // Every case needs fresh files: an old start line would break the count in
    // expect_nothing_left(), and an old consent file would let the server answer before any link
    // was passed on.
    fs::remove(state());
    fs::remove(log());
    fs::remove(consent());
    m_links.clear();
    m_environment.set("TAVROLITH_FAKE_ANTIGRAVITY_AUTH", c.auth);
    m_environment.set("TAVROLITH_FAKE_ANTIGRAVITY_NAME", c.name);
    Result<void> signed_in = run(Mode::SignIn);
    ASSERT_FALSE(signed_in);
    EXPECT_EQ(signed_in.error().message, c.error);
    // A failed run must not leave a catalogue behind, not even the last case, where the server is
    // refused for its name.
    EXPECT_FALSE(cached_models());
    expect_nothing_left();
  }
}

TEST_F(AntigravitySignInTest, AServerThatCannotBeFoundOrStartedIsReported) {
  m_environment.set("TAVROLITH_ANTIGRAVITY", (m_folder / "nowhere").string());
  Result<void> missing = run(Mode::SignIn);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "TAVROLITH_ANTIGRAVITY must name an existing native executable.");
  // The server is looked up before any scratch folder is made, so a bad setting leaves no trace.
  // expect_nothing_left() does not apply here, since no start was logged.
  EXPECT_FALSE(fs::exists(data() / "antigravity" / "tmp"));
}

TEST(ToolTest, FailuresNameTheStepAndTheProgramsWords) {
  runtime::Runtime rt;
  struct Case {
    std::filesystem::path program;
    std::vector<std::string> arguments;
    // Empty when the tool is expected to succeed. The four cases show that an exit status is
    // reported with the trimmed words from standard error, that a death by signal without words
    // leaves the sentence ending in a blank, that a program that cannot start gives the system's
    // reason after a colon, and that output on either stream is no failure when the exit status is
    // 0.
    std::optional<std::string> error;
  } cases[] = {
      {"/bin/sh", {"-c", "echo out; echo '  the archive is damaged  ' >&2; exit 3"},
       "Could not unpack Antigravity. the archive is damaged"},
      {"/bin/sh", {"-c", "kill -9 $$"}, "Could not unpack Antigravity. "},
      {"/nonexistent/unzip", {}, "Could not unpack Antigravity: No such file or directory"},
      {"/bin/sh", {"-c", "echo lots of output; echo warnings >&2"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program.string());
    runtime::JoinResult<Result<void>> ended = run_guarded(rt, tool(c.program, c.arguments, "unpack Antigravity"));
    // The join is checked first; only then does *ended hold the tool's own result.
    ASSERT_TRUE(ended);
    if (c.error) {
      ASSERT_FALSE(*ended);
      EXPECT_EQ(ended->error().message, *c.error);
    } else {
      EXPECT_TRUE(*ended);
    }
  }
}

}  // namespace
}  // namespace engine::antigravity
