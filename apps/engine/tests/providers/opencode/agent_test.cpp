// OpenCode chats end to end through the real engine program: against our fake
// OpenCode 2 server (tests/fixtures/fake_opencode.mjs) for the paths the real
// one cannot be made to show, and against the real OpenCode 2 and the old
// OpenCode 1, pointed at the fake model server.
#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>

#include "base/json/value.h"
#include "engine/opencode/client.h"
#include "support/chat_client.h"
#include "support/environment.h"
#include "support/fake_model_server.h"
#include "support/temp_folder.h"

namespace engine::test {
namespace {

using ::testing::HasSubstr;
using protocol::TurnStatus;
using namespace protocol::event;
using namespace std::chrono_literals;

// Compares the whole text with every status received so far, so it can be asked after Done for a
// status that passed earlier in the turn.
bool has_status(const ChatClient& chat, std::string_view text) {
  for (const Status& status : chat.all<Status>())
    if (status.text == text)
      return true;
  return false;
}

// Runs the engine against the fake server in a temporary home. The environment tells the fake
// where to log, and the tests read that log back to check which calls were made. The folder
// belongs to the fixture, so it outlives the ChatClient that each test makes in its body.
class OpenCodeAgentTest : public ::testing::Test {
 protected:
  std::vector<std::string> environment() const {
    return {"HOME=" + m_home.path().string(), "PATH=/usr/bin:/bin",
            std::string("TAVROLITH_OPENCODE=") + TAVROLITH_FAKE_OPENCODE,
            "FAKE_OPENCODE_LOG=" + log_path().string()};
  }

  std::filesystem::path log_path() const { return m_home.path() / "requests.log"; }

  // "METHOD path" of every request the fake served, in order, the event
  // stream and the server check left out.
  std::vector<std::string> requests() const {
    // The log is read anew on each call, so a result is a snapshot. Since the log grows at its
    // end, an index or a size from an earlier call still fits a later one, which the tests use to
    // look at a single turn.
    std::vector<std::string> found;
    std::ifstream in(log_path());
    for (std::string line; std::getline(in, line);) {
      // A line that doesn't parse is skipped, so one that is still being written can't break the
      // test.
      auto value = json::parse(line);
      if (!value)
        continue;
      std::string url = (*value)["url"].get<std::string>();
      if (url == "/api/event" || url == "/api/info")
        continue;
      // The query is cut off, so "/api/agent?a=1" becomes "GET /api/agent". Without a question
      // mark find() gives npos, and substr() then keeps the whole URL.
      found.push_back((*value)["method"].get<std::string>() + " " + url.substr(0, url.find('?')));
    }
    return found;
  }

  // Gives the index of the first match. Callers that test the result for truth ask whether there
  // was a match at all, so index 0 counts as found too.
  std::optional<std::size_t> position(std::string_view prefix) const {
    std::vector<std::string> all = requests();
    for (std::size_t i = 0; i < all.size(); ++i)
      if (all[i].starts_with(prefix))
        return i;
    return std::nullopt;
  }

  TempFolder m_home;
};

TEST_F(OpenCodeAgentTest, TheFirstPromptOpensASessionAndStreamsItsReplyToDone) {
  ChatClient chat(environment(), "opencode");
  // RETRY in the prompt goes with the retry status expected below; the turn must still complete
  // and show the reply after it.
  chat.send(1, "hello there RETRY");
  auto done = chat.read_event<Done>();
  ASSERT_TRUE(done) << chat.errors();
  EXPECT_EQ(done->status, TurnStatus::Completed) << done->error.value_or("");
  EXPECT_TRUE(has_text(chat, "You said: hello there RETRY"));
  ASSERT_EQ(chat.all<Session>().size(), 1u);
  EXPECT_EQ(chat.all<Session>()[0].model, "fake/fake-model");
  EXPECT_NE(chat.all<Session>()[0].pid, 0u);
  EXPECT_EQ(chat.all<TurnId>().size(), 1u);
  EXPECT_TRUE(has_status(chat, "Retrying (attempt 2): overloaded"));
  EXPECT_FALSE(chat.all<Usage>().empty());
  std::vector<std::string> sent = requests();
  // At least three, not exactly three: the first two calls and the last are fixed, and others may
  // stand between them. The size check also keeps the indexing below in range.
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(sent[0], "GET /api/agent");
  EXPECT_EQ(sent[1], "POST /api/session");
  EXPECT_THAT(sent.back(), HasSubstr("/prompt"));

  // A second turn of the chat continues the same OpenCode session.
  const std::size_t before = sent.size();
  // The extra text is spliced into the message as more JSON fields, so it starts with a comma and
  // closes its own quotes.
  chat.send(2, "and again", R"(,"resume":")" + chat.all<Session>()[0].id + "\"");
  done = chat.read_event<Done>();
  ASSERT_TRUE(done) << chat.errors();
  EXPECT_EQ(done->status, TurnStatus::Completed) << done->error.value_or("");
  EXPECT_TRUE(has_text(chat, "You said: and again"));
  sent = requests();
  ASSERT_GT(sent.size(), before);
  EXPECT_THAT(sent.back(), HasSubstr("/prompt"));
  // Starts at the old size to leave out the first turn, whose own POST /api/session is rightly in
  // the log.
  for (std::size_t i = before; i < sent.size(); ++i)
    EXPECT_NE(sent[i], "POST /api/session") << "no new session";
}

TEST_F(OpenCodeAgentTest, PermissionsAllowedOnceAndForTheSession) {
  ChatClient chat(environment(), "opencode");
  chat.send(1, "ASK_PERMISSION");
  auto request = chat.read_event<Request>();
  ASSERT_TRUE(request) << chat.errors();
  EXPECT_EQ(request->request.title, "Allow this command?");
  EXPECT_EQ(request->request.summary, "echo hi");
  EXPECT_EQ(request->request.session_approval, "Allow echo * this session");
  chat.respond(1, request->request.id, true);
  auto done = chat.read_event<Done>();
  ASSERT_TRUE(done) << chat.errors();
  EXPECT_EQ(done->status, TurnStatus::Completed) << done->error.value_or("");
  EXPECT_TRUE(has_text(chat, "Ran it."));
  // This also prepares the second half: as no PATCH exists yet, the first one found later must
  // come from the approval for the session.
  EXPECT_FALSE(position("PATCH /api/session/")) << "allowed once: no rule saved";

  chat.send(2, "ASK_PERMISSION again");
  request = chat.read_event<Request>();
  ASSERT_TRUE(request) << chat.errors();
  // The last argument extends the approval to the whole session, and the empty object stands where
  // a form's answers would go.
  chat.respond(2, request->request.id, true, "{}", true);
  done = chat.read_event<Done>();
  ASSERT_TRUE(done) << chat.errors();
  EXPECT_EQ(done->status, TurnStatus::Completed) << done->error.value_or("");
  std::optional<std::size_t> patch = position("PATCH /api/session/");
  std::vector<std::string> sent = requests();
  std::optional<std::size_t> second_reply;
  // Runs on without a break to keep the last reply, because the first turn's reply is in the log
  // as well. If the reply went out before the rules, the agent could go on and ask again for a
  // command that was just allowed for the session.
  for (std::size_t i = 0; i < sent.size(); ++i)
    if (sent[i].ends_with("/reply"))
      second_reply = i;
  ASSERT_TRUE(patch && second_reply);
  EXPECT_LT(*patch, *second_reply) << "the rules go first";
  std::ifstream in(log_path());
  bool rule_sent = false;
  // requests() drops the bodies, so the raw log is searched. The body is logged as a string inside
  // a JSON line, which is why its quotes appear with backslashes.
  for (std::string line; std::getline(in, line);)
    rule_sent = rule_sent || line.find(R"(\"action\":\"bash\",\"resource\":\"echo *\",\"effect\":\"allow\")") !=
                                 std::string::npos;
  EXPECT_TRUE(rule_sent);
}

TEST_F(OpenCodeAgentTest, FormsAnsweredAndWithdrawnAsSecretLooking) {
  ChatClient chat(environment(), "opencode");
  chat.send(1, "ASK_FORM");
  auto request = chat.read_event<Request>();
  ASSERT_TRUE(request) << chat.errors();
  ASSERT_EQ(request->request.questions.size(), 2u);
  EXPECT_EQ(request->request.title, "A few details");
  // Answers are given as lists of the labels shown, and the agent gets single values: "Blue" is
  // sent back to it as "blue", the value of that option.
  chat.respond(1, request->request.id, true, R"({"name":["Ada"],"color":["Blue"]})");
  auto done = chat.read_event<Done>();
  ASSERT_TRUE(done) << chat.errors();
  EXPECT_TRUE(has_text(chat, R"(Answers: {"name":"Ada","color":"blue"})"));

  chat.send(2, "SECRET_FORM");
  done = chat.read_event<Done>();
  ASSERT_TRUE(done) << chat.errors();
  EXPECT_EQ(done->status, TurnStatus::Completed);
  // The one request counted here is the form of the first turn. The second turn reaches Done with
  // nobody answering, so the engine has to withdraw the form itself or the agent would wait
  // forever.
  EXPECT_EQ(chat.all<Request>().size(), 1u) << "the secret-looking form is never shown";
  EXPECT_TRUE(has_status(chat, "OpenCode asked a question Tavrolith can't show. It continues without an answer."));
  EXPECT_TRUE(chat.has_text_containing("No answer: The question couldn't be shown"));
}

TEST_F(OpenCodeAgentTest, StopMidRunEndsInterrupted) {
  ChatClient chat(environment(), "opencode");
  chat.send(1, "HANG");
  // Waits until part of the reply has arrived, so the stop meets a turn that is really running.
  // The envelope passed in is ignored, because has_text() looks at everything received so far.
  ASSERT_TRUE(chat.read_until([&](const protocol::Envelope&) { return has_text(chat, "working on it"); }))
      << chat.errors();
  chat.stop();
  auto done = chat.read_event<Done>();
  ASSERT_TRUE(done) << chat.errors();
  EXPECT_EQ(done->status, TurnStatus::Interrupted);
  EXPECT_TRUE(position("POST /api/session/ses_000001/interrupt"));
}

TEST_F(OpenCodeAgentTest, ResumingADeletedSessionFails) {
  ChatClient chat(environment(), "opencode");
  // The server doesn't know this id. The turn has to fail with a clear message, as quietly opening
  // a new session would lose the conversation's context.
  chat.send(1, "hello", R"(,"resume":"ses_gone")");
  auto done = chat.read_event<Done>();
  ASSERT_TRUE(done) << chat.errors();
  EXPECT_EQ(done->status, TurnStatus::Failed);
  EXPECT_EQ(done->error, "OpenCode could not resume this conversation's native session: it no longer exists.");
}

TEST_F(OpenCodeAgentTest, ADroppedStreamRecoversThroughTheActiveSessionsAndTheMessages) {
  ChatClient chat(environment(), "opencode");
  chat.send(1, "DROP");
  auto done = chat.read_event<Done>();
  ASSERT_TRUE(done) << chat.errors();
  EXPECT_EQ(done->status, TurnStatus::Completed) << done->error.value_or("");
  EXPECT_TRUE(has_status(chat, "Reconnecting to OpenCode"));
  // Both calls are needed after a lost stream: one tells whether the session is still running, the
  // other brings the messages sent while nobody was listening. Without them the turn might never
  // reach Done.
  EXPECT_TRUE(position("GET /api/session/active"));
  EXPECT_TRUE(position("GET /api/session/ses_000001/message"));
}

TEST_F(OpenCodeAgentTest, AUsageLimitEndsTheTurnAndReportsTheLimit) {
  ChatClient chat(environment(), "opencode");
  chat.send(1, "FAIL");
  auto done = chat.read_event<Done>();
  ASSERT_TRUE(done) << chat.errors();
  EXPECT_EQ(done->status, TurnStatus::Failed);
  EXPECT_EQ(done->error, "OpenCode's model provider reached a usage limit: You've hit your usage limit");
  // The limit is reported as its own event besides the error text, and with its reset time. The
  // size is asserted first because the next line indexes the list.
  ASSERT_EQ(chat.all<Limited>().size(), 1u);
  EXPECT_TRUE(chat.all<Limited>()[0].resets_at.has_value());
}

// The real OpenCode programs, pinned and installed by scripts/setup, in an
// isolated home and pointed at the fake model server.
class RealOpenCodeTest : public ::testing::Test {
 protected:
  // The server must already be running, since its address is written into the config.
  std::vector<std::string> environment(const std::filesystem::path& program, const FakeModelServer& server) {
    const std::filesystem::path home = m_home.path() / "home";
    // The folders have to exist first, because ofstream doesn't create them. The stream below is a
    // temporary, so the file is flushed and closed at the end of that statement, before the agent
    // is started.
    std::filesystem::create_directories(home / "config/opencode");
    std::ofstream(home / "config/opencode/opencode.json")
        << R"({"provider":{"mock":{"npm":"@ai-sdk/openai-compatible","name":"Mock","options":{"baseURL":")"
        << server.base_url()
        << R"(/v1","apiKey":"mock"},"models":{"mock-model":{"name":"Mock Model"}}}},"model":"mock/mock-model",)"
        << R"("autoupdate":false,"share":"disabled"})";
    std::vector<std::string> entries = isolated_home(home);
    entries.push_back("TAVROLITH_OPENCODE=" + program.string());
    return entries;
  }

  static std::filesystem::path opencode2() {
    return std::filesystem::path(TAVROLITH_AGENTS_DIR) / "opencode2/node_modules/.bin/opencode";
  }

  TempFolder m_home;
};

TEST_F(RealOpenCodeTest, ATurnsReplyArrivesAsTextAndCompletes) {
  // Checked before the server and the chat are started, as nothing below can work without the
  // installed program.
  TAVROLITH_NEED_PROGRAM(opencode2());
  FakeModelServer server(m_home.path() / "model.log");
  ASSERT_TRUE(server.running()) << server.failure();
  ChatClient chat(environment(opencode2(), server), "opencode");
  chat.send(1, "Say hello.");
  auto done = chat.read_event<Done>(120s);
  ASSERT_TRUE(done) << chat.errors();
  EXPECT_EQ(done->status, TurnStatus::Completed) << done->error.value_or("");
  EXPECT_TRUE(chat.has_text_containing("Hello from the loopback mock."));
  ASSERT_EQ(chat.all<Session>().size(), 1u);
  // The real server makes up its own ids, so just the prefix can be checked.
  EXPECT_TRUE(chat.all<Session>()[0].id.starts_with("ses_")) << chat.all<Session>()[0].id;
  EXPECT_EQ(chat.all<TurnId>().size(), 1u);
}

TEST_F(RealOpenCodeTest, TheEnginesRulesMakeOpenCodeAskBeforeItsShellTool) {
  TAVROLITH_NEED_PROGRAM(opencode2());
  // The second argument is the command the fake model asks the agent to run. It leaves a file
  // behind, so the test can see from the disk whether the tool ran.
  FakeModelServer server(m_home.path() / "model.log", "touch marker.txt");
  ASSERT_TRUE(server.running()) << server.failure();
  ChatClient chat(environment(opencode2(), server), "opencode");
  chat.send(1, "USE_TOOL now");
  // The request has to come before Done. If the agent ran its shell tool without asking, the turn
  // would end and no request would arrive.
  auto request = chat.read_event<Request>(120s);
  ASSERT_TRUE(request) << chat.errors();
  EXPECT_EQ(request->request.title, "Allow this command?");
  EXPECT_THAT(request->request.summary, HasSubstr("touch marker.txt"));
  chat.respond(1, request->request.id, true);
  auto done = chat.read_event<Done>(120s);
  ASSERT_TRUE(done) << chat.errors();
  EXPECT_EQ(done->status, TurnStatus::Completed) << done->error.value_or("");
  EXPECT_TRUE(std::filesystem::exists(chat.folder() / "marker.txt"));
  // Looks through every Changes event and compares just the file name, so it doesn't matter which
  // event lists the file or how its path is written.
  bool listed = false;
  for (const Changes& changes : chat.all<Changes>())
    for (const changes::FileChange& file : changes.changes.files)
      listed = listed || file.path.filename() == "marker.txt";
  EXPECT_TRUE(listed) << "the turn's changes list the new file";
}

TEST_F(RealOpenCodeTest, OpenCodeOneEndsPromptlyAsTooOld) {
  const std::filesystem::path program = agent_programs() / "opencode";
  TAVROLITH_NEED_PROGRAM(program);
  FakeModelServer server(m_home.path() / "model.log");
  ASSERT_TRUE(server.running()) << server.failure();
  ChatClient chat(environment(program, server), "opencode");
  chat.send(1, "hello");
  auto done = chat.read_event<Done>(120s);
  ASSERT_TRUE(done) << chat.errors();
  // The old program has to give a finished, failed turn with the engine's own message. Without
  // that check the chat would be left waiting on a server that doesn't speak the expected
  // protocol.
  EXPECT_EQ(done->status, TurnStatus::Failed);
  EXPECT_EQ(done->error, opencode::k_too_old);
}

}  // namespace
}  // namespace engine::test
