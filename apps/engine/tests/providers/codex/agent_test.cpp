// Codex chats end to end through the real engine program, with the fake Codex
// application server as the agent: streamed replies, approvals, questions,
// steering, stopping, resuming an archived thread, the model catalogue,
// sub-agents, errors and the server requests answered without the user.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "support/chat_client.h"

namespace engine::test {
namespace {

using protocol::ActivityState;
using protocol::TurnStatus;
using namespace protocol::event;

// The options member of a send that chooses `model`.
std::string options(std::string_view model) {
  // The text starts with a comma because it is spliced into the send message after other members,
  // as the `,"resume":...` fragments below are. The model goes in unescaped, so it must not hold
  // quotes or backslashes. Effort stays null, which leaves it to be filled from the catalogue.
  return R"(,"options":{"model":")" + std::string(model) +
         R"(","effort":null,"permission":"standard","mode":"agent","tier":null,"account":null})";
}

// Matches the whole status text, so a status that merely contains `text` does not count.
bool has_status(const ChatClient& chat, std::string_view text) {
  for (const Status& status : chat.all<Status>()) {
    if (status.text == text)
      return true;
  }
  return false;
}

// GoogleTest builds a new fixture for each test, so each test has its own home folder and log.
// Clients created within one test share both.
class CodexAgentTest : public ::testing::Test {
 protected:
  // HOME and the log path both point into the temporary folder. The log path given here is the one
  // received() reads, so the two must stay in step.
  std::vector<std::string> environment() const {
    return {"HOME=" + m_home.path().string(), "PATH=/usr/bin:/bin",
            std::string("TAVROLITH_CODEX=") + TAVROLITH_FAKE_CODEX,
            "TAVROLITH_FAKE_CODEX_LOG=" + log_path().string()};
  }

  std::filesystem::path log_path() const { return m_home.path() / "codex.log"; }

  // Every line the fake Codex read, in order.
  std::vector<std::string> received() const {
    // The log is read afresh on each call, so lines the fake wrote since the last call are
    // included. A log that does not exist yet gives an empty list rather than a failure.
    std::vector<std::string> lines;
    std::ifstream in(log_path());
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }

  // The position of the first line the fake read that holds all of `parts`.
  std::optional<std::size_t> position(std::initializer_list<std::string_view> parts) const {
    // The parts must all be on one line but may come in any order in it. The result is an index
    // into the log, so two results can be compared to prove which message was sent first.
    std::vector<std::string> lines = received();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      bool all = true;
      for (std::string_view part : parts)
        all = all && lines[i].find(part) != std::string::npos;
      if (all)
        return i;
    }
    return std::nullopt;
  }

  // Counts lines, not occurrences: a line that holds `part` twice adds one.
  std::size_t count(std::string_view part) const {
    std::size_t found = 0;
    for (const std::string& line : received())
      found += line.find(part) != std::string::npos;
    return found;
  }

  TempFolder m_home;
};

TEST_F(CodexAgentTest, AStreamedTurnEndsWithItsIdUsageAndDone) {
  ChatClient chat(environment(), "codex");
  chat.send(1, "hello there");
  auto done = chat.read_event<Done>();
  ASSERT_TRUE(done) << chat.errors();
  EXPECT_EQ(done->status, TurnStatus::Completed);
  EXPECT_EQ(done->error, std::nullopt);
  // The fatal check comes first because at() throws on a missing key.
  ASSERT_TRUE(chat.texts().contains("msg-1"));
  EXPECT_EQ(chat.texts().at("msg-1"), "Hello") << "the deltas and the whole message make one item";

  auto sessions = chat.all<Session>();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].id, "thread-1");
  EXPECT_EQ(sessions[0].model, "gpt-fake");
  EXPECT_NE(sessions[0].pid, 0u);
  EXPECT_EQ(chat.all<TurnId>(), std::vector<TurnId>{{"turn-1"}});
  EXPECT_FALSE(chat.all<Usage>().empty()) << "token usage and the rate limit";
  EXPECT_TRUE(std::holds_alternative<Done>(chat.seen().back().event)) << "done is the turn's last event";

  // The desktop names the thread with every later message.
  chat.send(2, "and again", R"(,"resume":"thread-1")");
  auto second = chat.read_event<Done>();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->status, TurnStatus::Completed);
  // The lists cover the whole chat, not just the latest turn: two turn ids are the first turn's
  // and this one's, while the session count staying at one shows that the second turn started no
  // new agent.
  EXPECT_EQ(chat.all<TurnId>().size(), 2u);
  EXPECT_EQ(chat.all<Session>().size(), 1u) << "one agent serves both turns";
}

TEST_F(CodexAgentTest, ACommandApprovalIsAcceptedOrDeclined) {
  // Each pass starts its own client, so the approval's id is "1" both times.
  for (bool allow : {true, false}) {
    SCOPED_TRACE(allow ? "accepted" : "declined");
    ChatClient chat(environment(), "codex");
    chat.send(1, "APPROVAL please");
    auto request = chat.read_event<Request>();
    ASSERT_TRUE(request) << chat.errors();
    EXPECT_EQ(request->request.id, "1");
    EXPECT_EQ(request->request.title, "Allow this command?");
    EXPECT_EQ(request->request.summary, "Create the marker\ntouch marker.txt\n/project");
    EXPECT_TRUE(request->request.session_approval);
    chat.respond(1, "1", allow);
    auto resolved = chat.read_event<RequestResolved>();
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->id, "1");
    auto done = chat.read_event<Done>();
    ASSERT_TRUE(done);
    EXPECT_EQ(done->status, TurnStatus::Completed);
    EXPECT_TRUE(has_text(chat, allow ? "The command ran." : "The command was declined: decline"));
    // The command reports several states under one id, so the loop keeps the last. If no such
    // activity came, the optional stays empty and the comparison below fails.
    std::optional<ActivityState> last;
    for (const Activity& a : chat.all<Activity>()) {
      if (a.activity.id == "cmd-1")
        last = a.activity.state;
    }
    EXPECT_EQ(last, allow ? ActivityState::Completed : ActivityState::Failed);
  }
}

TEST_F(CodexAgentTest, AQuestionIsAnswered) {
  ChatClient chat(environment(), "codex");
  chat.send(1, "QUESTION");
  auto request = chat.read_event<Request>();
  ASSERT_TRUE(request) << chat.errors();
  // Request ids are kept as JSON text: a string id keeps its quotes, while the numeric id of the
  // command approval is a bare 1. The answer must name the id in the same form.
  EXPECT_EQ(request->request.id, R"("ask-1")");
  EXPECT_EQ(request->request.title, "Codex needs your answer");
  ASSERT_EQ(request->request.questions.size(), 1u);
  EXPECT_EQ(request->request.questions[0].id, "colour");
  EXPECT_EQ(request->request.questions[0].options.size(), 2u);

  // An answer without the question's id is refused, but the request stays open, so the second
  // response can use the same id.
  chat.respond(1, R"("ask-1")", true, R"({})");
  auto failed = chat.read_event<RequestFailed>();
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->error, "Answer each question before submitting.");

  chat.respond(1, R"("ask-1")", true, R"({"colour":["Blue"]})");
  auto done = chat.read_event<Done>();
  ASSERT_TRUE(done);
  EXPECT_EQ(done->status, TurnStatus::Completed);
  // The fake echoes what it was sent: the desktop's {"colour":["Blue"]} reaches Codex with each
  // list wrapped in an "answers" object.
  EXPECT_TRUE(has_text(chat, R"(Answers: {"colour":{"answers":["Blue"]}})"));
}

TEST_F(CodexAgentTest, ASteerCarriesTheRunningTurnsId) {
  ChatClient chat(environment(), "codex");
  chat.send(1, "STEER");
  // Waiting for this text makes sure the turn is running and has its id; a steer sent earlier
  // would be refused.
  ASSERT_TRUE(chat.read_text("Waiting for steering.")) << chat.errors();
  chat.steer(1, 77, "turn left");
  auto steered = chat.read_event<SteerResult>();
  ASSERT_TRUE(steered);
  // The number 77 given to steer() comes back with the result, which is how the desktop pairs the
  // two.
  EXPECT_EQ(steered->request, 77u);
  EXPECT_EQ(steered->error, std::nullopt);
  auto done = chat.read_event<Done>();
  ASSERT_TRUE(done);
  EXPECT_EQ(done->status, TurnStatus::Completed);
  EXPECT_TRUE(has_text(chat, "Steered: turn left"));
  EXPECT_TRUE(position({R"("method":"turn/steer")", R"("expectedTurnId":"turn-1")"}));
}

TEST_F(CodexAgentTest, StopAnswersWaitingRequestsAndThenInterrupts) {
  ChatClient chat(environment(), "codex");
  chat.send(1, "HANG");
  auto request = chat.read_event<Request>();
  ASSERT_TRUE(request) << chat.errors();
  chat.stop();
  auto resolved = chat.read_event<RequestResolved>();
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->id, request->request.id);
  auto done = chat.read_event<Done>();
  ASSERT_TRUE(done);
  EXPECT_EQ(done->status, TurnStatus::Interrupted);
  EXPECT_EQ(done->error, std::nullopt);
  // The id is JSON text already and goes in as it is: for id 1 the line is
  // {"id":1,"result":{"decision":"decline"}}.
  std::string declined = R"({"id":)" + request->request.id + R"(,"result":{"decision":"decline"}})";
  std::optional<std::size_t> answer = position({declined});
  std::optional<std::size_t> interrupt = position({R"("method":"turn/interrupt")", R"("turnId":"turn-1")"});
  ASSERT_TRUE(answer && interrupt);
  // The order matters: the agent gets its answer while the turn that asked is still alive, and the
  // interrupt follows.
  EXPECT_LT(*answer, *interrupt);
}

TEST_F(CodexAgentTest, AnArchivedThreadIsUnarchivedOnceOnResume) {
  ChatClient chat(environment(), "codex");
  chat.send(1, "hello", R"(,"resume":"archived-7")");
  auto done = chat.read_event<Done>();
  ASSERT_TRUE(done) << chat.errors();
  EXPECT_EQ(done->status, TurnStatus::Completed);
  EXPECT_TRUE(has_status(chat, "Restoring the archived Codex thread"));
  auto sessions = chat.all<Session>();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].id, "archived-7");
  EXPECT_EQ(count(R"("method":"thread/unarchive")"), 1u);
  // The first resume is refused because the thread is archived, and the second follows the
  // unarchive. A higher count would mean that the driver keeps retrying.
  EXPECT_EQ(count(R"("method":"thread/resume")"), 2u);
}

TEST_F(CodexAgentTest, TheChosenModelIsCheckedAgainstEveryCataloguePage) {
  ChatClient chat(environment(), "codex");
  chat.send(1, "hello", options("gpt-fake-mini"));
  auto done = chat.read_event<Done>();
  ASSERT_TRUE(done) << chat.errors();
  EXPECT_EQ(done->status, TurnStatus::Completed);
  // Taken before the second client below starts, because that client is given the same log file
  // and would read the catalogue too.
  EXPECT_EQ(count(R"("method":"model/list")"), 2u);
  // The options sent a null effort, so "low" can only have come from the model's catalogue entry.
  EXPECT_TRUE(position({R"("method":"turn/start")", R"("effort":"low")"})) << "the model's own default effort";
  ASSERT_EQ(chat.all<Session>().size(), 1u);
  EXPECT_EQ(chat.all<Session>()[0].model, "gpt-fake-mini");

  ChatClient unknown(environment(), "codex");
  unknown.send(1, "hello", options("gpt-none"));
  auto refused = unknown.read_event<Done>();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, TurnStatus::Failed);
}

TEST_F(CodexAgentTest, ASubagentCallRunsUntilItsLastAgentFinishes) {
  ChatClient chat(environment(), "codex");
  chat.send(1, "SUBAGENT");
  auto done = chat.read_event<Done>();
  ASSERT_TRUE(done) << chat.errors();
  EXPECT_EQ(done->status, TurnStatus::Completed);
  // The call's states in the order they came, with the texts around them.
  std::vector<std::string> story;
  // Walks all events in one pass, since separate lists by type would lose how activities and texts
  // interleave.
  for (const protocol::Envelope& e : chat.seen()) {
    if (const auto* a = std::get_if<Activity>(&e.event); a && a->activity.id == "call-1")
      story.push_back(std::string(protocol::label(a->activity.state)));
    // Streamed pieces have `append` set and are skipped, so each message appears once, as its
    // whole text.
    if (const auto* t = std::get_if<Text>(&e.event); t && !t->append)
      story.push_back(t->text);
  }
  // The first agent's text falls between "Running" and "Completed": one finished agent must not
  // complete the call while another still works.
  EXPECT_EQ(story, (std::vector<std::string>{"Running", "Running", "First agent done.", "Completed", "All agents done."}));
}

TEST_F(CodexAgentTest, AFailedTurnReportsTheErrorThatWasNotRetried) {
  ChatClient chat(environment(), "codex");
  chat.send(1, "ERROR");
  auto done = chat.read_event<Done>();
  ASSERT_TRUE(done) << chat.errors();
  EXPECT_EQ(done->status, TurnStatus::Failed);
  // The turn had an earlier error that Codex retried. That one shows up as the status checked
  // below and must not become the turn's error.
  EXPECT_EQ(done->error, "The model is overloaded");
  EXPECT_TRUE(has_status(chat, "Retrying: Reconnecting"));
}

TEST_F(CodexAgentTest, ServerRequestsAreAnsweredAtOnceOrByTheUser) {
  ChatClient chat(environment(), "codex");
  chat.send(1, "REQUESTS");
  auto files = chat.read_event<Request>();
  ASSERT_TRUE(files) << chat.errors();
  EXPECT_EQ(files->request.title, "Allow these file changes?");
  EXPECT_EQ(files->request.summary, "Write notes\na.txt\nb.txt");
  // The last argument approves for the whole session, which the fake gets as "acceptForSession".
  // The MCP request below is allowed without it and gets a plain "accept".
  chat.respond(1, files->request.id, true, "{}", true);
  auto confirm = chat.read_event<Request>();
  ASSERT_TRUE(confirm);
  EXPECT_EQ(confirm->request.title, "Allow this MCP request?");
  EXPECT_EQ(confirm->request.summary, "deployer: Approve request — Proceed — Runs the deploy");
  chat.respond(1, confirm->request.id, true);
  auto done = chat.read_event<Done>();
  ASSERT_TRUE(done);
  EXPECT_EQ(done->status, TurnStatus::Completed);
  // The fake lists the five replies it got. The first three needed no user: the time, an error for
  // an unknown method (-32601 is JSON-RPC's "method not found") and a declined form. The last two
  // are the user's answers from above.
  EXPECT_TRUE(has_text(chat, R"(Results: ["time",{"code":-32601,"message":"Tavrolith does not support this request yet"},)"
                             R"({"action":"decline","content":null,"_meta":null},{"decision":"acceptForSession"},)"
                             R"({"action":"accept","content":{"confirm":true},"_meta":null}])"));
  EXPECT_TRUE(has_status(chat, "Unsupported provider request: item/unknown/thing"));
  EXPECT_TRUE(has_status(chat, "Declined notes input that Tavrolith cannot show yet"));
}

}  // namespace
}  // namespace engine::test
