// Chats with real ACP agents (the pinned releases the set-up script installs)
// through the real engine, run as the Cursor kind whose one argument is
// "acp": an echo agent on the protocol's own SDK, which checks every request
// against the protocol's schemas; Gemini CLI and OpenCode against the
// loopback fake model server, each with a home of the test's own.
#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/json/value.h"
#include "support/chat_client.h"
#include "support/fake_model_server.h"

namespace engine::test {
namespace {

using protocol::TurnStatus;
using namespace protocol::event;

// The result is a fragment that starts with a comma, ready to follow other members of a JSON
// object. The mode is pasted in without escaping, so it must hold nothing that JSON would need to
// escape. Permission stays "standard" and the other settings null, so the mode is the only choice
// the chat makes.
std::string mode_options(std::string_view mode) {
  return R"(,"options":{"model":null,"effort":null,"permission":"standard","mode":")" + std::string(mode) +
         R"(","tier":null,"account":null})";
}

// Looks for a substring in every text of the chat, so words the agent adds around the expected
// reply, or a reply spread over several texts with other content, do not matter as long as one
// text holds the whole phrase.
bool replied(const ChatClient& chat, std::string_view text) {
  for (const auto& [id, shown] : chat.texts()) {
    if (shown.find(text) != std::string::npos)
      return true;
  }
  return false;
}

// The tests share one pattern: check that the program (and the model server) can be used, write a
// shell wrapper that stands in for the Cursor program, start a ChatClient on it and wait for Done
// before reading any log.
class RealAcpTest : public ::testing::Test {
 protected:
  static std::filesystem::path sdk() {
    return std::filesystem::path(TAVROLITH_AGENTS_DIR) / "node_modules/@agentclientprotocol/sdk/dist/v1/stable/acp.js";
  }

  // A program that runs `command` whatever arguments it gets (the kind's
  // "acp" among them, unless `pass_arguments`).
  std::filesystem::path wrapper(std::string_view name, std::string command, bool pass_arguments = false) const {
    // The script lives in the test's own home folder, so two wrappers in one test need different
    // names or the second replaces the first.
    std::filesystem::path path = m_home.path() / name;
    // The stream is a temporary, closed at the end of this statement, so the script is complete on
    // disk before anyone runs it. With exec the command takes over the shell's process instead of
    // running as its child. For "/x/gemini --acp" the script's second line is "exec /x/gemini
    // --acp", and the engine's own "acp" is dropped.
    std::ofstream(path) << "#!/bin/sh\nexec " << command << (pass_arguments ? " \"$@\"" : "") << "\n";
    ::chmod(path.c_str(), 0755);
    return path;
  }

  // The agent's environment, with `home` as its home (by default the test's).
  std::vector<std::string> environment(const std::filesystem::path& program, std::vector<std::string> more = {},
                                       std::optional<std::filesystem::path> home = std::nullopt) const {
    // HOME and the four XDG folders all hang off this one folder, so passing another home gives
    // the agent a start with no settings, keys or sessions from before. TAVROLITH_CURSOR is what
    // makes the engine run the wrapper as Cursor.
    std::filesystem::path folder = home.value_or(m_home.path());
    std::vector<std::string> all = {"HOME=" + folder.string(),
                                    "XDG_CONFIG_HOME=" + (folder / "config").string(),
                                    "XDG_DATA_HOME=" + (folder / "data").string(),
                                    "XDG_CACHE_HOME=" + (folder / "cache").string(),
                                    "XDG_STATE_HOME=" + (folder / "state").string(),
                                    "PATH=/usr/bin:/bin",
                                    "TAVROLITH_CURSOR=" + program.string()};
    // The extra variables go after the fixed ones; the callers add only names that are not already
    // in the list.
    all.insert(all.end(), more.begin(), more.end());
    return all;
  }

  // A skip or a fatal failure raised inside a helper returns from the helper only, not from the
  // test. Each test therefore has to look at IsSkipped() and HasFatalFailure() itself after
  // calling this or need_server().
  void need(const std::filesystem::path& program) {
    TAVROLITH_NEED_PROGRAM(program);
  }

  void need_server() {
    TAVROLITH_NEED_MODEL_SERVER();
  }

  // Holds the wrappers and what the agents store; the logs the tests read are kept apart in
  // m_logs.
  TempFolder m_home;
  TempFolder m_logs;
};

TEST_F(RealAcpTest, TheSdksChecksAcceptEveryRequestOfATurn) {
  need(sdk());
  if (IsSkipped() || HasFatalFailure())
    return;
  std::filesystem::path log = m_logs / "echo.log";
  std::filesystem::path program =
      wrapper("echo-agent", "node " + std::string(TAVROLITH_FIXTURES) + "/echo_acp_agent.mjs");
  // The echo agent learns from these two variables which SDK file to load and where to log the
  // requests it handled.
  ChatClient chat(environment(program, {"TAVROLITH_ACP_SDK=" + sdk().string(), "TAVROLITH_ECHO_LOG=" + log.string()}),
                  "cursor");
  chat.send(1, "hello echo", mode_options("ask"));
  auto done = chat.read_event<Done>(std::chrono::seconds(60));
  ASSERT_TRUE(done) << chat.errors();
  // Comparing the whole event also proves that no error text came with the completed turn.
  EXPECT_EQ(*done, (Done{TurnStatus::Completed, std::nullopt}));
  EXPECT_TRUE(replied(chat, "Echo: hello echo"));

  // Each request reached its handler, so each passed the SDK's checks.
  std::vector<std::string> handled;
  // The method is the part of a log line before the first space. A line without a space is kept
  // whole, because find then returns npos and substr takes everything.
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);)
    handled.push_back(line.substr(0, line.find(' ')));
  // The list is exact, so a missing, repeated or reordered request fails. The mode can only be set
  // once the session exists, and it must be set before the prompt for this turn to run in it.
  EXPECT_EQ(handled, (std::vector<std::string>{"initialize", "session/new", "session/set_config_option",
                                               "session/prompt"}));
}

TEST_F(RealAcpTest, GeminiRepliesAndItsMissingSignInEndsTheTurn) {
  std::filesystem::path gemini = agent_programs() / "gemini";
  need(gemini);
  need_server();
  if (IsSkipped() || HasFatalFailure())
    return;
  FakeModelServer server(m_logs / "requests.log");
  ASSERT_TRUE(server.running()) << "the loopback model server did not start";
  std::filesystem::path program = wrapper("gemini-acp", gemini.string() + " --acp --model gemini-2.5-flash");

  // The key and the base URL belong together here: the second chat below leaves out both to get
  // the signed-out case.
  ChatClient chat(environment(program, {"GEMINI_API_KEY=mock-key", "GOOGLE_GEMINI_BASE_URL=" + server.base_url()}),
                  "cursor");
  chat.send(1, "Say hello.");
  auto done = chat.read_event<Done>(std::chrono::seconds(90));
  ASSERT_TRUE(done) << chat.errors();
  // The error goes into the failure message, since the status alone would not tell why Gemini
  // failed.
  EXPECT_EQ(done->status, TurnStatus::Completed) << done->error.value_or("");
  EXPECT_TRUE(replied(chat, "Hello from the loopback mock."));

  // Without a key or a server of its own (and in a home that never had
  // either) Gemini refuses the session; the turn ends at once with the kind's
  // sign-out text.
  TempFolder fresh;
  // The wrapper script is still the one in m_home; only the agent's home moves. Reusing m_home
  // would let whatever the first chat stored there influence this one.
  ChatClient signed_out(environment(program, {}, fresh.path()), "cursor");
  // The clock starts before the message is sent, so the time measured includes starting the agent.
  // The wait of 60 seconds is longer than the 30 allowed below, so a refusal that is merely slow
  // is reported as slow and not as missing.
  auto started = std::chrono::steady_clock::now();
  signed_out.send(1, "Say hello.");
  auto refused = signed_out.read_event<Done>(std::chrono::seconds(60));
  ASSERT_TRUE(refused) << signed_out.errors();
  EXPECT_EQ(*refused,
            (Done{TurnStatus::Failed, "Cursor is signed out. Run `cursor-agent login` in Terminal, then send again."}));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

// Gemini asks before it runs the shell command that the fake model server
// calls for; the user's decision goes back as one of Gemini's own options.
TEST_F(RealAcpTest, GeminiAsksBeforeItsShellToolRuns) {
  std::filesystem::path gemini = agent_programs() / "gemini";
  need(gemini);
  need_server();
  if (IsSkipped() || HasFatalFailure())
    return;
  // The second argument is the shell command the model asks for; its only effect is a file whose
  // presence tells whether the command ran.
  FakeModelServer server(m_logs / "requests.log", "touch marker.txt");
  ASSERT_TRUE(server.running()) << "the loopback model server did not start";
  // tee copies the engine's output to this file on its way to the agent. The paths are pasted
  // unquoted into a single-quoted script, so they must contain neither spaces nor quotes.
  std::filesystem::path sent = m_logs / "sent.log";
  // The wrapper keeps what the engine wrote, to show which option it chose.
  std::filesystem::path program = wrapper(
      "gemini-acp", "sh -c 'tee -a " + sent.string() + " | " + gemini.string() + " --acp --model gemini-2.5-flash'");

  enum class Decision { Allow, SaveRule, Deny };
  // One row per decision: the option id that must reach Gemini, and whether the command may have
  // run.
  struct Case {
    Decision decision;
    std::string option;
    bool ran;
    const char* why;
  } cases[] = {
      {Decision::Allow, "proceed_once", true, "allowed once"},
      {Decision::SaveRule, "proceed_always", true, "allowed from now on: Gemini's allow-always option"},
      {Decision::Deny, "cancel", false, "denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // tee appends, so without this an option sent in an earlier case would still be found in the
    // file.
    std::filesystem::remove(sent);
    ChatClient chat(environment(program, {"GEMINI_API_KEY=mock-key", "GOOGLE_GEMINI_BASE_URL=" + server.base_url()}),
                    "cursor");
    chat.send(1, "USE_TOOL now");
    auto asked = chat.read_event<Request>(std::chrono::seconds(90));
    ASSERT_TRUE(asked) << chat.errors();
    EXPECT_EQ(asked->request.title, "Allow this command?");
    ASSERT_EQ(asked->request.rules.size(), 1u) << "Gemini offers an allow-always option";
    // The detail shown to the user is the tool call as JSON. Its toolCallId links this request to
    // the activity whose state is checked at the end.
    auto call = json::parse(asked->request.detail);
    ASSERT_TRUE(call && call->is_object()) << asked->request.detail;
    std::string call_id = call->value("toolCallId", "");
    // Rule 0 exists because the rule count was asserted to be one. The other two decisions are a
    // plain yes or no.
    if (c.decision == Decision::SaveRule)
      chat.save_rule(1, asked->request.id, 0);
    else
      chat.respond(1, asked->request.id, c.decision == Decision::Allow);
    auto done = chat.read_event<Done>(std::chrono::seconds(90));
    ASSERT_TRUE(done) << chat.errors();
    // After a denial only the arrival of Done is required, not a particular status.
    if (c.ran) {
      EXPECT_EQ(done->status, TurnStatus::Completed) << done->error.value_or("");
    }
    // Keeps reading for two more seconds and expects to find nothing, because a second Done could
    // arrive only after the first.
    EXPECT_FALSE(chat.read_until([](const protocol::Envelope& e) { return std::holds_alternative<Done>(e.event); },
                                 std::chrono::seconds(2)))
        << "one done";
    EXPECT_EQ(chat.all<RequestResolved>().size(), 1u);

    std::ifstream in(sent);
    std::stringstream written;
    written << in.rdbuf();
    // The closing quote is part of the search, so a longer option id with the same beginning does
    // not match. The search also relies on the engine writing its JSON without spaces.
    EXPECT_NE(written.str().find(R"("optionId":")" + c.option + R"(")"), std::string::npos) << written.str();
    // The denied case runs last, so its chat folder must not be one that the two allowed cases
    // wrote to.
    EXPECT_EQ(std::filesystem::exists(chat.folder() / "marker.txt"), c.ran);
    // The file may be listed in any of the turn's Changes events, so all of them are searched, by
    // file name only.
    bool listed = false;
    for (const Changes& changes : chat.all<Changes>()) {
      for (const changes::FileChange& file : changes.changes.files)
        listed = listed || file.path.filename() == "marker.txt";
    }
    EXPECT_EQ(listed, c.ran) << "the turn's changes list the new file";
    // Later events overwrite earlier ones, so this ends as the call's last reported state, or
    // Unknown if the call never appeared. The text gathered in seen lists every activity for the
    // failure message.
    protocol::ActivityState state = protocol::ActivityState::Unknown;
    std::string seen;
    for (const Activity& a : chat.all<Activity>()) {
      seen += a.activity.id + " " + std::string(protocol::label(a.activity.state)) + "\n";
      if (a.activity.id == call_id)
        state = a.activity.state;
    }
    EXPECT_EQ(state, c.ran ? protocol::ActivityState::Completed : protocol::ActivityState::Failed) << seen;
  }
}

TEST_F(RealAcpTest, OpenCodeTakesAModeItOffersAndRefusesOneItLacks) {
  std::filesystem::path opencode = agent_programs() / "opencode";
  need(opencode);
  need_server();
  if (IsSkipped() || HasFatalFailure())
    return;
  FakeModelServer server(m_logs / "requests.log");
  ASSERT_TRUE(server.running()) << "the loopback model server did not start";
  // This is the place OpenCode reads its settings from, because environment() sets XDG_CONFIG_HOME
  // to the home's config folder.
  std::filesystem::create_directories(m_home.path() / "config/opencode");
  // The model "mock/mock-model" is the provider's key and the model's key joined by a slash, so
  // the three names must change together. Updates and sharing are switched off to keep the run on
  // the loopback server.
  std::ofstream(m_home.path() / "config/opencode/opencode.json")
      << R"({"provider":{"mock":{"npm":"@ai-sdk/openai-compatible","name":"Mock","options":{"baseURL":")"
      << server.base_url()
      << R"(/v1","apiKey":"mock"},"models":{"mock-model":{"name":"Mock Model"}}}},"model":"mock/mock-model",)"
         R"("autoupdate":false,"share":"disabled"})";
  std::filesystem::path log = m_logs / "opencode.log";
  // The wrapper keeps what the engine wrote, to show which requests came.
  std::filesystem::path program =
      wrapper("opencode-acp", "sh -c 'tee -a " + log.string() + " | " + opencode.string() + " acp'");

  // The refused mode must fail before any prompt is sent, which prompted = false records.
  struct Case {
    std::string mode;
    Done done;
    bool prompted;
  } cases[] = {
      {"plan", Done{TurnStatus::Completed, std::nullopt}, true},
      {"ask", Done{TurnStatus::Failed, "Cursor no longer offers ask for its mode setting. Refresh models and choose again."},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // The log is appended to, and the "session/prompt" of the first case would otherwise be found
    // in the second.
    std::filesystem::remove(log);
    ChatClient chat(environment(program), "cursor");
    chat.send(1, "Say hello.", mode_options(c.mode));
    auto done = chat.read_event<Done>(std::chrono::seconds(120));
    ASSERT_TRUE(done) << chat.errors();
    EXPECT_EQ(*done, c.done) << done->error.value_or("");
    std::ifstream in(log);
    std::stringstream sent;
    sent << in.rdbuf();
    EXPECT_EQ(sent.str().find("session/prompt") != std::string::npos, c.prompted) << sent.str();
    if (c.prompted) {
      EXPECT_TRUE(replied(chat, "Hello from the loopback mock."));
      // The log keeps the order in which the engine wrote, so comparing two offsets compares two
      // moments: the mode has to be set before the prompt goes out.
      std::size_t setting = sent.str().find(R"("method":"session/set_config_option")");
      ASSERT_NE(setting, std::string::npos);
      EXPECT_LT(setting, sent.str().find("session/prompt"));
      // The value is spelled out because "plan" is the only row that gets this far; another
      // prompted row would need its own mode here.
      EXPECT_NE(sent.str().find(R"("configId":"mode","value":"plan")"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace engine::test
