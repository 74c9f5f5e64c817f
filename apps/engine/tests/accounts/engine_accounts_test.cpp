// Account sign-ins and account checks through the real engine program, with
// our scripted fake program standing in for the agents' sign-in commands and
// our stand-in for Codex's application server answering the usage probe.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/accounts/accounts.h"
#include "engine/accounts/sign_in.h"
#include "engine/protocol/envelope.h"
#include "support/account_files.h"
#include "support/engine_process.h"
#include "support/processes.h"
#include "support/temp_folder.h"

namespace engine::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using protocol::Envelope;
using protocol::SignInStep;
using protocol::event::AccountChecked;
using protocol::event::AccountSignIn;
using SignInLink = protocol::sign_in::Link;
using SignInNeedsCode = protocol::sign_in::NeedsCode;
using SignInDone = protocol::sign_in::Done;
using SignInFailed = protocol::sign_in::Failed;

// A code distinctive enough to be searched for in everything the engine wrote.
constexpr const char* k_code = "c0de-7f3a-91b2";

// Only puts quotes around the path and escapes nothing, so it gives valid JSON only for a path
// without quotes, backslashes or control characters.
std::string quoted(const fs::path& path) { return "\"" + path.native() + "\""; }

// Drives one engine process by line-based requests and answers. Every line taken through `next()`
// is also kept, because `step()` and `checked()` throw away the envelopes they skip, while
// `finish()` must still give the whole output for searches.
class AccountEngine {
 public:
  explicit AccountEngine(std::vector<std::string> environment) : m_engine(std::move(environment)) {}

  // Adds the line end itself, so callers pass one request without a newline.
  void write(const std::string& line) { m_engine.write(line + "\n"); }

  void sign_in(std::uint64_t page, const char* provider, const fs::path& dir) {
    write(R"({"type":"account_sign_in","page":)" + std::to_string(page) + R"(,"provider":")" + provider +
          R"(","dir":)" + quoted(dir) + "}");
  }
  // `json_text` goes in as raw JSON, and the caller brings the quotes. This lets a test send
  // escapes such as `\t` exactly as a page would.
  void code(std::uint64_t page, const std::string& json_text) {
    write(R"({"type":"account_code","page":)" + std::to_string(page) + R"(,"code":)" + json_text + "}");
  }

  // The next envelope, or nothing when none comes within the hang guard.
  std::optional<Envelope> next(std::chrono::seconds guard = 30s) {
    std::optional<std::string> line = m_engine.next_line(guard);
    if (!line)
      return std::nullopt;
    // Kept before decoding, so a line that fails to decode still shows up in what `finish()`
    // returns.
    m_output += *line + "\n";
    auto envelope = protocol::decode_envelope(*line);
    // Marks the test as failed but does not stop it; the empty result below is what ends the
    // callers' loops.
    EXPECT_TRUE(envelope) << *line;
    if (!envelope)
      return std::nullopt;
    return std::move(*envelope);
  }

  // The next sign-in step of `page`, skipping other envelopes.
  std::optional<SignInStep> step(std::uint64_t page) {
    // The guard starts anew for each envelope, so it limits the silence between two lines and not
    // the whole wait.
    for (;;) {
      std::optional<Envelope> envelope = next();
      if (!envelope)
        return std::nullopt;
      // Steps of other pages are dropped for good: a later call for such a page will not find
      // them. Ask for steps in the order in which they are expected.
      if (auto* event = std::get_if<AccountSignIn>(&envelope->event); event && envelope->chat.page == page)
        return event->step;
    }
  }

  // Takes the first check result whichever page it is for, so a test should have just one check
  // under way.
  std::optional<AccountChecked> checked() {
    for (;;) {
      std::optional<Envelope> envelope = next();
      if (!envelope)
        return std::nullopt;
      if (auto* event = std::get_if<AccountChecked>(&envelope->event))
        return *event;
    }
  }

  // Ends the engine and gives everything it wrote on both streams.
  std::string finish() {
    // The input is closed first, so that the engine gets no further requests and can end. What is
    // left on its streams is then appended to the lines that `next()` already took.
    m_engine.close_input();
    auto end = m_engine.finish();
    return m_output + end.output + end.errors;
  }

  testing::EngineProcess& process() { return m_engine; }

 private:
  testing::EngineProcess m_engine;
  std::string m_output;
};

// Turns every outcome into text, so one comparison covers them all and a mismatch prints something
// readable. The two fixed texts stand for "nothing came" and "a step other than a failure".
std::string error_of(const std::optional<SignInStep>& step) {
  if (!step)
    return "no step came";
  if (auto* failed = std::get_if<SignInFailed>(&*step))
    return failed->error;
  return "not a failure";
}

// Everything a test touches, from the home folder to the scripts and accounts, lies below one temp
// folder, so the accounts of whoever runs the tests play no part.
class EngineAccountsTest : public ::testing::Test {
 protected:
  // The counter gives each script its own file (script-1, script-2 and so on), so a test that
  // starts several engines in a loop never overwrites an earlier script.
  fs::path script(const std::string& steps) {
    fs::path path = m_temp / ("script-" + std::to_string(++m_scripts));
    write_file(path, steps);
    return path;
  }

  // The marker file is what makes the engine accept a folder for sign-in; without it the answer is
  // `k_not_our_account`. Calling this twice with one name gives the same folder again, with
  // whatever an earlier run left in it.
  fs::path account(const std::string& name) {
    fs::path folder = m_temp / name;
    write_file(folder / accounts::k_account_marker, "");
    return folder;
  }

  // The engine with the fake program as both agents' sign-in command.
  // `codex` stands in for Codex instead, when given.
  std::vector<std::string> environment(const fs::path& script_path, std::vector<std::string> more = {},
                                       const char* codex = TAVROLITH_FAKE_AGENT) {
    // HOME and the data folder point into the temp folder, so default accounts are looked up
    // there. Both agents' programs are replaced here; another agent's has to come in through
    // `more`.
    std::vector<std::string> env{
        "HOME=" + (m_temp / "home").native(),
        "TAVROLITH_DATA_DIR=" + (m_temp / "data").native(),
        std::string("TAVROLITH_CODEX=") + codex,
        std::string("TAVROLITH_CLAUDE=") + TAVROLITH_FAKE_AGENT,
        "TAVROLITH_FAKE_AGENT_SCRIPT=" + script_path.native(),
    };
    for (std::string& entry : testing::inherited_environment())
      env.push_back(std::move(entry));
    env.insert(env.end(), more.begin(), more.end());
    return env;
  }

  TempFolder m_temp;
  int m_scripts = 0;
};

TEST_F(EngineAccountsTest, ACodexSignInFromLinkToIdentity) {
  fs::path dir = account("codex-account");
  // These claims lead to the identity checked at the end: user "u" and account "a" are joined to
  // the key "u::a", and the plan "team" is shown as "Team".
  const std::string token = codex_token(
      R"({"email":"c@example.com","https://api.openai.com/auth":{"chatgpt_user_id":"u","chatgpt_account_id":"a",)"
      R"("chatgpt_plan_type":"team"}})");
  // Prepared outside the account folder. The script copies it in only after the expected code line
  // has arrived, so a finished sign-in also proves that the code got through.
  write_file(m_temp / "auth.json", codex_auth(token));
  // The link is printed in two halves with a pause between them, so the engine has to join them
  // before it reports a link. The prompt comes after the link, which fixes the order of the first
  // two steps.
  AccountEngine engine(environment(script(
      // The two streams are read apart, so only what one of them prints
      // keeps its order: the link's halves come on one stream, after the
      // other stream had its say.
      "err Starting local login server on http://localhost:1455.\nsleep 200\n"
      "out If your browser did not open, navigate to this URL to authenticate:\n"
      "part https://auth.openai.\nsleep 100\nout com/oauth/authorize?state=x\n"
      "part Paste code here > \n"
      "expect_line " + std::string(k_code) + "\n"
      "copy " + (m_temp / "auth.json").native() + " auth.json\nexit 0\n")));
  engine.sign_in(1, "codex", dir);
  EXPECT_EQ(engine.step(1), SignInStep(SignInLink{"https://auth.openai.com/oauth/authorize?state=x", false}));
  EXPECT_EQ(engine.step(1), SignInStep(SignInNeedsCode{}));
  // A code with a tab inside never reaches the program; a pasted code is
  // trimmed and written as one line.
  engine.code(1, R"("a\tb")");
  // As JSON this is a space, the code, a space and a line break; `expect_line` in the script wants
  // the bare code.
  engine.code(1, "\" " + std::string(k_code) + " \\n\"");
  // Also shows that the code with the tab was dropped silently: had it caused a step for this
  // page, that step would be read here instead of the final one.
  std::optional<SignInStep> last = engine.step(1);
  ASSERT_TRUE(last && std::holds_alternative<SignInDone>(*last)) << error_of(last);
  EXPECT_EQ(std::get<SignInDone>(*last).identity, (accounts::Identity{"u::a", "c@example.com", "Team"}));
  // The login file ends up in the account folder itself, and the folder used during the sign-in is
  // gone after success.
  EXPECT_EQ(read_file(dir / "auth.json"), codex_auth(token));
  EXPECT_FALSE(fs::exists(dir / accounts::k_sign_in_folder));
  // The engine must end before the search, since its error stream is only added then.
  std::string everything = engine.finish();
  EXPECT_EQ(everything.find(k_code), std::string::npos) << "the code appears nowhere: " << everything;
  EXPECT_EQ(everything.find("access-secret"), std::string::npos) << everything;
}

TEST_F(EngineAccountsTest, FailuresReachThePageAsOneFailedStep) {
  // Created by the scripts' `mark` step, so its absence after a refusal shows that no program was
  // started.
  fs::path ran = m_temp / "ran";
  struct Case {
    const char* why;
    const char* provider;
    bool marked;
    std::string steps;
    std::string_view expected;
    bool starts;
  };
  // The first case needs a code sent back before it can fail. The second and third are refused
  // before anything starts. The last program exits with success but leaves no login, which must
  // still count as a failure.
  const Case cases[] = {
      {"a refused code", "claude", true,
       "out https://claude.com/cai/oauth\nout Paste code here if prompted >\nread\nerr OAuth error: Invalid code\n"
       "exit 1\n",
       accounts::k_code_refused, true},
      {"a folder without the marker", "codex", false, "mark " + ran.native() + "\nexit 0\n",
       accounts::k_not_our_account, false},
      {"an agent without account folders", "pi", true, "mark " + ran.native() + "\nexit 0\n",
       accounts::k_not_our_account, false},
      {"a program that signs nobody in", "claude", true, "mark " + ran.native() + "\nexit 0\n",
       accounts::k_no_saved_login, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // All cases share this file; a mark left by an earlier case would look like a program started
    // by this one.
    fs::remove(ran);
    fs::path dir = c.marked ? account(std::string("marked-") + c.provider) : m_temp / "unmarked";
    // The unmarked folder does exist, so its refusal comes from the lacking marker and not from a
    // lacking folder.
    fs::create_directories(dir);
    // Pi gets the fake program too, so that a wrongly started one would leave its mark instead of
    // failing to start.
    AccountEngine engine(
        environment(script(c.steps), {std::string("TAVROLITH_PI=") + TAVROLITH_FAKE_AGENT}));
    engine.sign_in(3, c.provider, dir);
    std::optional<SignInStep> step = engine.step(3);
    // Skips links and answers prompts until a final step comes. It also ends when no step comes,
    // which `error_of` then reports.
    while (step && !std::holds_alternative<SignInFailed>(*step) && !std::holds_alternative<SignInDone>(*step)) {
      if (std::holds_alternative<SignInNeedsCode>(*step))
        engine.code(3, "\"1234-5678\"");
      step = engine.step(3);
    }
    EXPECT_EQ(error_of(step), c.expected);
    // Only the refusals are checked against the mark. The refused code's program does run, but its
    // script has no `mark` step.
    if (!c.starts) {
      EXPECT_FALSE(fs::exists(ran)) << "refused before any program started";
    }
  }
}

TEST_F(EngineAccountsTest, OneCodexSignInAcrossPagesAndCancelLeavesNothingRunning) {
  fs::path ids = m_temp / "ids";
  // The program writes down the process ids of itself, a child and a grandchild, prints the link
  // and then hangs, so only a cancel can end it.
  AccountEngine engine(
      environment(script("descendants " + ids.native() + "\nout https://auth.openai.com/oauth/authorize\nhang\n")));
  fs::path first = account("first");
  fs::path second = account("second");
  engine.sign_in(1, "codex", first);
  ASSERT_TRUE(std::holds_alternative<SignInLink>(engine.step(1).value_or(SignInFailed{"none"})));
  auto give_up = std::chrono::steady_clock::now() + 20s;
  while (!fs::exists(ids) && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(10ms);
  pid_t agent = 0, child = 0, grandchild = 0;
  // A missing or incomplete list leaves `grandchild` at 0, and the assertion below then stops the
  // test before any id is used.
  std::ifstream(ids) >> agent >> child >> grandchild;
  ASSERT_GT(grandchild, 0);

  // Another page and another folder, yet still refused: the limit covers Codex sign-ins across the
  // whole engine.
  engine.sign_in(2, "codex", second);
  EXPECT_EQ(error_of(engine.step(2)), accounts::k_codex_sign_in_busy);

  engine.write(R"({"type":"account_cancel","page":1})");
  // All three must go, not just the program the engine started itself; each gets its own 20
  // seconds.
  for (pid_t pid : {agent, child, grandchild}) {
    give_up = std::chrono::steady_clock::now() + 20s;
    while (!not_running(pid) && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(not_running(pid)) << pid;
  }
  // Unlike a finished sign-in, a cancelled one keeps its sign-in folder.
  EXPECT_TRUE(fs::exists(first / accounts::k_sign_in_folder)) << "left for the next sign-in";

  // The permit came back: the second page's sign-in runs now. The cancelled
  // one sent nothing more: the next page-1 answer is the refusal below.
  fs::remove(ids);
  // The permit returns when the cancelled task has ended, which can be a
  // moment after its processes are gone; until then the refusal stands.
  std::optional<SignInStep> again;
  give_up = std::chrono::steady_clock::now() + 20s;
  // Each round sends a new request, as a refused one is not queued. Any answer other than the busy
  // error ends the loop, a missing step included.
  do {
    engine.sign_in(2, "codex", second);
    again = engine.step(2);
    if (error_of(again) != accounts::k_codex_sign_in_busy)
      break;
    std::this_thread::sleep_for(50ms);
  } while (std::chrono::steady_clock::now() < give_up);
  EXPECT_TRUE(std::holds_alternative<SignInLink>(again.value_or(SignInFailed{"none"})));
  // Page 2 now has a running Codex sign-in, so even another agent is refused there, with the error
  // for a page that is already signing in.
  engine.sign_in(2, "claude", second);
  EXPECT_EQ(error_of(engine.step(2)), "Another sign-in is still running. Finish or cancel it, then try again.");
  engine.write(R"({"type":"account_cancel","page":2})");
  std::string everything = engine.finish();
  std::size_t first_page_answers = 0;
  // The comma after the 1 keeps pages such as 10 from being counted.
  for (std::size_t at = everything.find(R"("chat":{"page":1,)"); at != std::string::npos;
       at = everything.find(R"("chat":{"page":1,)", at + 1))
    ++first_page_answers;
  // The one answer counted is the link that page 1 got before the cancel.
  EXPECT_EQ(first_page_answers, 1u) << "the cancelled sign-in sent nothing after its link: " << everything;
}

TEST_F(EngineAccountsTest, MalformedCodeLinesAreReportedWithoutTheirValues) {
  AccountEngine engine(environment(script("exit 0\n")));
  // Each line hides the value from a simple check in another way: as a number, inside an array, as
  // a valid code beside a bad page, under a type spelled with an escape, and in an object that is
  // cut off with the code before its type.
  const std::string lines[] = {
      R"({"type":"account_code","page":1,"code":4242424242})",
      R"({"type":"account_code","page":1,"code":[4242424242]})",
      R"({"type":"account_code","code":"4242424242","page":-1})",
      R"({"type":"account\u005fcode","page":1,"code":4242424242})",
      R"({"code":4242424242,"type":"account_code","page":1)",
  };
  for (const std::string& line : lines)
    engine.write(line);
  // A line that carries no code keeps the full error with its value. "4242" is shorter than the
  // number searched for, so showing it cannot trip that search.
  engine.write(R"({"type":"close_page","page":"4242"})");
  std::string everything = engine.finish();
  EXPECT_EQ(everything.find("4242424242"), std::string::npos) << everything;
  EXPECT_NE(everything.find("Invalid engine request: invalid type: (value not shown), expected a string at line 1"),
            std::string::npos)
      << everything;
  EXPECT_NE(everything.find("Invalid engine request: invalid type: string \"4242\", expected u64"), std::string::npos)
      << "other lines are reported as before: " << everything;
}

TEST_F(EngineAccountsTest, AccountChecks) {
  // Each signed-in account has its own address, so the address in the answer tells which folder
  // was read.
  fs::path claude_dir = account("claude-account");
  write_file(claude_dir / ".claude.json", R"({"oauthAccount":{"emailAddress":"a@example.com","accountUuid":"ua"}})");
  write_file(claude_dir / ".credentials.json", R"({"claudeAiOauth":{"subscriptionType":"pro"}})");
  fs::path codex_dir = account("codex-account");
  write_file(codex_dir / "auth.json", codex_auth(codex_token(R"({"email":"c@example.com"})")));
  // The default Codex account, found through the HOME that `environment()` sets.
  write_file(m_temp / "home/.codex/auth.json", codex_auth(codex_token(R"({"email":"d@example.com"})")));
  fs::path empty_dir = account("empty-account");

  struct Case {
    const char* why;
    const char* provider;
    std::optional<fs::path> dir;
    const char* limits_mode;
    std::optional<std::string> email;
    std::size_t limits;
  };
  const Case cases[] = {
      {"Claude Code: the identity, no limits", "claude", claude_dir, "", "a@example.com", 0},
      {"Codex: the identity and its limits", "codex", codex_dir, "", "c@example.com", 2},
      {"Codex whose probe fails: no limits, no error", "codex", codex_dir, "error", "c@example.com", 0},
      {"Codex's default account", "codex", std::nullopt, "", "d@example.com", 2},
      {"nobody signed in: no probe", "codex", empty_dir, "", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    AccountEngine engine(environment(script("exit 0\n"), {std::string("TAVROLITH_FAKE_CODEX_LIMITS=") + c.limits_mode},
                                     TAVROLITH_FAKE_CODEX));
    // A null folder asks for the agent's default account.
    engine.write(std::string(R"({"type":"account_check","page":5,"provider":")") + c.provider + R"(","dir":)" +
                 (c.dir ? quoted(*c.dir) : "null") + "}");
    std::optional<AccountChecked> checked = engine.checked();
    ASSERT_TRUE(checked);
    // The answer repeats the folder asked for, and stays empty for the default account.
    EXPECT_EQ(checked->dir, c.dir);
    // Reduced to the address, so that "nobody signed in" can be compared as an empty value.
    EXPECT_EQ(checked->identity ? std::optional<std::string>(checked->identity->email) : std::nullopt, c.email);
    EXPECT_EQ(checked->limits.size(), c.limits);
    std::string everything = engine.finish();
    EXPECT_EQ(everything.find(std::string(300, 'e')), std::string::npos) << "the probe's message is dropped";
  }
}

}  // namespace
}  // namespace engine::test
