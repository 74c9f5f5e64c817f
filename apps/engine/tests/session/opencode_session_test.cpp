// OpenCode chats through the command loop and real session tasks: the chat's
// server is started with a fresh password, its port is learned from its
// output, it must pass the server check, and the relay carries requests and
// events; the server's whole process group is gone once the chat closes. The
// server is our fake (tests/fixtures/fake_opencode.mjs) or the real OpenCode,
// found through TAVROLITH_OPENCODE as the engine finds it.
#include <algorithm>
#include <fstream>
#include <set>

#include <gmock/gmock.h>

#include "engine/opencode/client.h"
#include "engine/opencode/http.h"
#include "session/bridge_driver.h"
#include "session/session_fixture.h"
#include "support/environment.h"
#include "support/fake_model_server.h"
#include "support/processes.h"

namespace engine::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using protocol::TurnStatus;

// Looks at the last envelope only and gives null if that is something else, so it suits lists from
// until_done_of, which stop at the done. Lists that may run on past it need done_in.
const event::Done* last_done_of(const std::vector<Envelope>& envelopes) {
  return envelopes.empty() ? nullptr : as<event::Done>(envelopes.back());
}

std::string texts(const std::vector<Envelope>& envelopes) {
  std::string all;
  for (const Envelope& e : envelopes)
    if (auto* text = as<event::Text>(e))
      all += text->text;
  return all;
}

class OpenCodeSessionTest : public SessionTest {
 protected:
  // All of this has to be in place before a test calls start(). The FAKE_ variables steer the fake
  // server, which leaves its request log and process ids in files that requests() and
  // server_pids() read back.
  OpenCodeSessionTest() {
    // The engine's own launch, which finds the server through TAVROLITH_OPENCODE.
    settings().launch = nullptr;
    settings().driver = bridge_drivers();
    settings().retire_limit = 200ms;
    m_env.set("TAVROLITH_OPENCODE", TAVROLITH_FAKE_OPENCODE);
    m_env.set("FAKE_OPENCODE_LOG", file("requests.log").string());
    m_env.set("FAKE_OPENCODE_PID_FILE", file("pids").string());
  }

  // The page is fixed, so the thread number alone decides which chat, and therefore which server,
  // a message goes to. The text is a request for BridgeDriver, such as "POST /api/echo/second", or
  // just a path for GET.
  command::Send chat_message(std::uint64_t thread, std::uint64_t turn, std::string text) {
    command::Send send = message(turn, std::move(text), protocol::Provider::Opencode);
    send.chat = protocol::ChatId{1, thread};
    return send;
  }

  // Envelopes of other chats that arrive meanwhile are in the result too; only the stopping
  // condition looks at the thread.
  std::vector<Envelope> until_done_of(std::uint64_t thread) {
    return read_until([thread](const Envelope& e) { return e.chat.thread == thread && as<event::Done>(e); });
  }

  // Up to the chat's done and until its texts hold `words` as well: the
  // relay's greeting and its answers race each other.
  std::vector<Envelope> until_done_and_said(std::uint64_t thread, std::string words) {
    // Both conditions are remembered across envelopes because either may come first. The text is
    // gathered before searching, so words split over two text events are found as well.
    bool done = false;
    std::string said;
    std::vector<Envelope> read = read_until([&](const Envelope& e) {
      if (e.chat.thread != thread)
        return false;
      done = done || as<event::Done>(e) != nullptr;
      if (auto* text = as<event::Text>(e))
        said += text->text;
      return done && said.find(words) != std::string::npos;
    });
    return read;
  }

  // The done of a list that may go on after it.
  static const event::Done* done_in(const std::vector<Envelope>& envelopes) {
    for (const Envelope& e : envelopes)
      if (auto* done = as<event::Done>(e))
        return done;
    return nullptr;
  }

  // One JSON object per line; a line that does not parse stops at MUST. Without a log file yet,
  // the result is an empty list.
  std::vector<json::Value> requests() {
    std::ifstream in(file("requests.log"));
    std::vector<json::Value> entries;
    for (std::string text; std::getline(in, text);)
      entries.push_back(MUST(json::parse(text)));
    return entries;
  }

  std::vector<pid_t> server_pids() {
    std::ifstream in(file("pids"));
    std::vector<pid_t> pids;
    for (pid_t pid = 0; in >> pid;)
      pids.push_back(pid);
    return pids;
  }

  ScopedEnvironment m_env;
};

TEST_F(OpenCodeSessionTest, AChatStartsItsServerPassesTheCheckAndRelaysRequestsAndEvents) {
  start();
  send(chat_message(1, 1, "/api/echo/first"));
  // The answer to the first request may overtake the greeting, so waiting for the done alone could
  // leave "ready" unread and let it slip into the next list.
  std::vector<Envelope> first = until_done_and_said(1, "ready\n");
  ASSERT_NE(done_in(first), nullptr);
  EXPECT_EQ(done_in(first)->status, TurnStatus::Completed) << describe(first);
  const std::string said = texts(first);
  EXPECT_THAT(said, HasSubstr("ready\n"));
  EXPECT_THAT(said, HasSubstr(R"("status":200)"));
  EXPECT_THAT(said, HasSubstr(R"("url":"/api/echo/first")"));
  auto session = std::find_if(first.begin(), first.end(), [](const Envelope& e) { return as<event::Session>(e); });
  ASSERT_NE(session, first.end()) << describe(first);

  // A later message of the chat, naming the session the driver reported,
  // goes to the same server.
  command::Send later = chat_message(1, 2, "POST /api/echo/second");
  // This must be the id that BridgeDriver puts in its session event.
  later.resume = "opencode";
  send(later);
  // The chat was greeted in its first turn, so waiting for the done is enough here.
  std::vector<Envelope> second = until_done_of(1);
  EXPECT_THAT(texts(second), HasSubstr(R"("method":"POST")")) << describe(second);

  // A second chat gets a server of its own, with a password of its own.
  send(chat_message(2, 1, "/api/echo/other"));
  std::vector<Envelope> other = until_done_and_said(2, "ready\n");
  ASSERT_NE(done_in(other), nullptr);
  EXPECT_EQ(done_in(other)->status, TurnStatus::Completed) << describe(other);

  // A set folds repeated passwords together. Three messages in two chats must leave exactly two:
  // had the second message started another server there would be three, and had the chats shared a
  // password there would be one.
  std::set<std::string> passwords;
  for (const json::Value& entry : requests()) {
    EXPECT_TRUE(entry["authorized"].get<bool>()) << json::dump(entry);
    passwords.insert(entry["password"].get<std::string>());
  }
  ASSERT_EQ(passwords.size(), 2u);
  for (const std::string& password : passwords) {
    EXPECT_EQ(password.size(), 43u);
    // The password may appear in the fake's own log but in no event that leaves the engine, so
    // every list gathered above is searched for it.
    for (const auto* envelopes : {&first, &second, &other})
      EXPECT_THAT(describe(*envelopes), Not(HasSubstr(password)));
  }

  // The ids are collected while the servers run. Each is then used as a process group id, so a
  // child the server left behind would be noticed as well, not just the server itself.
  std::vector<pid_t> pids = server_pids();
  ASSERT_EQ(pids.size(), 2u);
  finish();
  for (pid_t pid : pids)
    EXPECT_TRUE(runtime::test::eventually([&] { return group_members(pid).empty(); }))
        << "the server's process group is gone after the chat closed";
}

// Each case opens a new thread because a server belongs to one chat: only a freshly started one
// sees the changed FAKE_OPENCODE_INFO. Reusing the thread would not test the second answer
// reliably.
TEST_F(OpenCodeSessionTest, AFailedServerCheckEndsTheTurnWithItsReasonAndNeverThePassword) {
  struct Case {
    const char* info;
    std::string_view text;
  };
  const Case cases[] = {{"401", opencode::k_password_rejected}, {"text", opencode::k_too_old}};
  start();
  std::uint64_t thread = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.info);
    m_env.set("FAKE_OPENCODE_INFO", c.info);
    send(chat_message(++thread, 1, "/api/echo"));
    std::vector<Envelope> turn = until_done_of(thread);
    ASSERT_NE(last_done_of(turn), nullptr);
    EXPECT_EQ(last_done_of(turn)->status, TurnStatus::Failed);
    EXPECT_EQ(last_done_of(turn)->error, c.text);
    // The log grows over both cases, so the second turn is also searched for the first server's
    // password.
    for (const json::Value& entry : requests())
      EXPECT_THAT(describe(turn), Not(HasSubstr(entry["password"].get<std::string>())));
  }
}

// The request makes the server exit in the middle of the turn, because the error for that quotes
// the end of its standard error. That makes the tail visible here: the listening line must be in
// it, the password line must not.
TEST_F(OpenCodeSessionTest, APortOnStandardErrorIsFoundAndPasswordLinesNeverReachTheTail) {
  m_env.set("FAKE_OPENCODE_ANNOUNCE", "stderr");
  m_env.set("FAKE_OPENCODE_SHOW_PASSWORD", "1");
  start();
  send(chat_message(1, 1, "POST /api/fake/exit"));
  std::vector<Envelope> turn = until_done_of(1);
  ASSERT_NE(last_done_of(turn), nullptr);
  ASSERT_TRUE(last_done_of(turn)->error);
  const std::string& error = *last_done_of(turn)->error;
  EXPECT_THAT(error, StartsWith("OpenCode exited before completing the turn. "));
  EXPECT_THAT(error, HasSubstr("server listening on http://127.0.0.1:")) << "the port came through standard error";
  EXPECT_THAT(error, Not(HasSubstr("server password")));
  // Checking for the password's label alone would not tell a dropped line from one kept with its
  // secret masked, so the mask itself is looked for too.
  EXPECT_THAT(error, Not(HasSubstr("[hidden]"))) << "the line is dropped, not merely masked";
}

TEST_F(OpenCodeSessionTest, AServerThatNeverTellsItsPortIsGivenUpByTheWatchdog) {
  m_env.set("FAKE_OPENCODE_ANNOUNCE", "none");
  // Shortened so that the watchdog acts within the test; the limit appears in the message, hence
  // "1 seconds". It is set before start(), like the other settings.
  settings().silence_limit = 1s;
  start();
  send(chat_message(1, 1, "/api/echo"));
  std::vector<Envelope> turn = until_done_of(1);
  ASSERT_NE(last_done_of(turn), nullptr);
  EXPECT_EQ(last_done_of(turn)->error, "OpenCode sent nothing for 1 seconds while connecting.");
}

// The real OpenCode programs, pinned and installed by scripts/setup, pointed
// at the fake model server through an isolated home.
class RealOpenCodeSessionTest : public OpenCodeSessionTest {
 protected:
  // A skip or a failed assertion in here leaves only this function, not the test. Callers
  // therefore check IsSkipped() and HasFatalFailure() straight afterwards and return, before any
  // chat is started.
  void isolate(const std::filesystem::path& program) {
    TAVROLITH_NEED_PROGRAM(program);
    m_model_server.emplace(file("model-requests.log"));
    ASSERT_TRUE(m_model_server->running()) << m_model_server->failure();
    const std::filesystem::path home = file("home");
    std::filesystem::create_directories(home / "config/opencode");
    std::ofstream(home / "config/opencode/opencode.json")
        << R"({"provider":{"mock":{"npm":"@ai-sdk/openai-compatible","name":"Mock","options":{"baseURL":")"
        << m_model_server->base_url()
        << R"(/v1","apiKey":"mock"},"models":{"mock-model":{"name":"Mock Model"}}}},"model":"mock/mock-model",)"
        << R"("autoupdate":false,"share":"disabled"})";
    for (const std::string& entry : isolated_home(home)) {
      // The entries have the form NAME=value and are split at the first equals sign, so a value
      // may contain further ones.
      std::size_t equals = entry.find('=');
      m_env.set(entry.substr(0, equals), entry.substr(equals + 1));
    }
    // Replaces the fake server that the base class's constructor had chosen.
    m_env.set("TAVROLITH_OPENCODE", program.string());
  }

  // Up to the chat's done, reading in slices for as long as `limit`: a real
  // server on a loaded machine may take longer to start than the fixture's
  // hang guard allows one read.
  std::vector<Envelope> until_done_patiently(std::uint64_t thread, std::string words,
                                             std::chrono::seconds limit = 120s) {
    std::vector<Envelope> read;
    std::string said;
    bool done = false;
    auto give_up = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < give_up) {
      // The end is tested after a whole slice, so the result can hold events that came after the
      // done; callers look it up with done_in. Unlike until_done_of, this drops envelopes of other
      // chats.
      for (Envelope& e : drain_for(200ms)) {
        if (e.chat.thread != thread)
          continue;
        done = done || as<event::Done>(e) != nullptr;
        if (auto* text = as<event::Text>(e))
          said += text->text;
        read.push_back(std::move(e));
      }
      if (done && said.find(words) != std::string::npos)
        return read;
    }
    // This failure does not stop the test; the partial list goes back so that the caller's own
    // checks can still say what was missing.
    ADD_FAILURE() << "the chat did not end within " << limit.count() << " seconds:\n" << describe(read);
    return read;
  }

  // Empty until isolate() starts it, since the log path and the check for the program come first.
  std::optional<FakeModelServer> m_model_server;
};

TEST_F(RealOpenCodeSessionTest, OpenCodeTwoPassesTheCheckKeepsItsStreamOpenAndListsModels) {
  isolate(std::filesystem::path(TAVROLITH_AGENTS_DIR) / "opencode2/node_modules/.bin/opencode");
  if (IsSkipped() || HasFatalFailure())
    return;
  start();
  send(chat_message(1, 1, "/api/model?" + opencode::query(project())));
  // The event stream and the model list travel separately, so the turn may be done before the
  // first event shows up. Waiting for both proves that the stream was really open.
  std::vector<Envelope> turn = until_done_patiently(1, "event server.connected");
  ASSERT_NE(done_in(turn), nullptr);
  EXPECT_EQ(done_in(turn)->status, TurnStatus::Completed) << describe(turn);
  const std::string said = texts(turn);
  EXPECT_THAT(said, HasSubstr("ready\n"));
  EXPECT_THAT(said, HasSubstr("event server.connected"));
  EXPECT_THAT(said, HasSubstr(R"("status":200)"));
  EXPECT_THAT(said, HasSubstr(R"("providerID":"mock")")) << "the fake model server's provider is listed";
  auto session = std::find_if(turn.begin(), turn.end(), [](const Envelope& e) { return as<event::Session>(e); });
  ASSERT_NE(session, turn.end());
  // The real program does not fill the fake's pid file, so the process id comes from the session
  // event, where BridgeDriver puts the one it was started with.
  const pid_t pid = static_cast<pid_t>(as<event::Session>(*session)->pid);
  finish();
  EXPECT_TRUE(runtime::test::eventually([&] { return group_members(pid).empty(); }));
}

TEST_F(RealOpenCodeSessionTest, OpenCodeOneIsToldItIsTooOld) {
  isolate(agent_programs() / "opencode");
  if (IsSkipped() || HasFatalFailure())
    return;
  start();
  send(chat_message(1, 1, "/api/echo"));
  std::vector<Envelope> turn = until_done_patiently(1, "");
  ASSERT_NE(done_in(turn), nullptr);
  EXPECT_EQ(done_in(turn)->status, TurnStatus::Failed);
  // The same text that the fake provokes with its "text" answer, here earned by a real older
  // program.
  EXPECT_EQ(done_in(turn)->error, opencode::k_too_old);
}

}  // namespace
}  // namespace engine::test
