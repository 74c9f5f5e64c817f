// Chats run end to end through the command loop and real session tasks, with
// the scripted fake agent as a real child process: how turns start and end,
// every way an agent can fail, and the answers a chat always gets.
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include <gmock/gmock.h>

#include "engine/providers/driver.h"
#include "engine/server/registry.h"
#include "engine/server/session.h"
#include "session/session_fixture.h"

namespace engine::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using protocol::TurnStatus;

// The driver decodes this inside an envelope of chat 0/0 and turn 0, so the real numbers are put
// on later by the engine. Tests wait for the resulting Session event to know that the agent has
// taken its message and the turn is running. The id "native-1" is what later messages pass as
// `resume`.
constexpr std::string_view k_session_line = R"(out {"event":{"type":"session","id":"native-1","model":"m","pid":0}})";
// Ends one turn normally. A script that serves several turns writes it once for each, and the
// agent stays alive between them.
constexpr std::string_view k_done_line = R"(out {"event":{"type":"done","status":"completed","error":null}})";

// Ends each step with a newline, the last one included, because the script file holds one step per
// line: {"read", "hang"} becomes "read\nhang\n".
std::string lines(std::initializer_list<std::string_view> steps) {
  std::string out;
  for (std::string_view step : steps) {
    out += step;
    out += '\n';
  }
  return out;
}

// Lists from until_done end at their first done, so a count of 0 there means the read gave up
// waiting.
std::size_t count_done(const std::vector<Envelope>& envelopes) {
  std::size_t count = 0;
  // The comparison adds 1 for a done and 0 for anything else.
  for (const Envelope& e : envelopes)
    count += as<event::Done>(e) != nullptr;
  return count;
}

// Returns a reference into the given list, so with a temporary list, as in
// last_done(until_done()).error, it may be used only within that same expression. When the list is
// empty or ends in another event, the result is a static done whose error says so, which spares
// callers a null check.
const event::Done& last_done(const std::vector<Envelope>& envelopes) {
  static const event::Done none{TurnStatus::Completed, std::string("no done came")};
  if (envelopes.empty() || !as<event::Done>(envelopes.back()))
    return none;
  return *as<event::Done>(envelopes.back());
}

// Signal 0 delivers nothing and only asks whether the process can be signalled. A pid of 0 would
// mean the caller's own process group and succeed, so tests assert that a pid is positive before
// they pass it here.
bool process_alive(pid_t pid) { return ::kill(pid, 0) == 0; }

// The file is written by another process and may be absent or still empty at first, so each
// attempt opens it anew. The result stays 0 if no number could be read in time; callers must check
// for that.
pid_t read_pid(const std::filesystem::path& file) {
  pid_t pid = 0;
  runtime::test::eventually([&] {
    std::ifstream in(file);
    return static_cast<bool>(in >> pid);
  });
  return pid;
}

TEST_F(SessionTest, ATurnStreamsItsEventsThenItsChangesThenOneDone) {
  // The second piece of text and the done travel in one batch on purpose: the engine has to put
  // the file changes ahead of the whole batch, not just ahead of the done.
  script(lines({R"(expect "text":"hello")", k_session_line,
                R"(out {"event":{"type":"text","id":"t1","text":"Hi","append":true}})",
                R"(out {"events":[{"type":"text","id":"t1","text":" there","append":true},{"type":"done","status":"completed","error":null}]})",
                "wait_eof"}));
  start();
  send(message(7, "hello"));
  std::vector<Envelope> turn = until_done();
  // Stops here on a short list, since the checks below look at its front and at neighbouring
  // entries. The full turn is a status, the session, "Hi", the changes, " there" and the done.
  ASSERT_GE(turn.size(), 4u) << describe(turn);
  EXPECT_NE(as<event::Status>(turn.front()), nullptr) << "the agent's start is announced first";
  EXPECT_THAT(as<event::Status>(turn.front())->text, HasSubstr(": Codex"));
  std::string text;
  for (const Envelope& e : turn) {
    // The scripted driver decodes its events with zeros for chat and turn, so these values show
    // that the engine stamped its own on them.
    EXPECT_EQ(e.chat, m_chat);
    EXPECT_EQ(e.turn, 7u);
    if (auto* piece = as<event::Text>(e))
      text += piece->text;
  }
  EXPECT_EQ(text, "Hi there");
  // The changes are reported before the batch that holds the done.
  auto changes = std::find_if(turn.begin(), turn.end(), [](const Envelope& e) { return as<event::Changes>(e); });
  ASSERT_NE(changes, turn.end()) << describe(turn);
  EXPECT_EQ(as<event::Text>(*(changes + 1))->text, " there") << describe(turn);
  EXPECT_EQ(last_done(turn).status, TurnStatus::Completed);
  EXPECT_EQ(count_done(turn), 1u);
}

TEST_F(SessionTest, ALaterSendReusesTheAgentAndReportsTheTurnsFileChanges) {
  // The file is created after the second message is expected and before the second done, so it
  // falls within turn 2 and must show up in that turn's changes.
  script(lines({R"(expect "text":"first")", k_session_line, k_done_line, R"(expect "text":"second")",
                "mark " + (project() / "new.txt").string(), k_done_line, "wait_eof"}));
  start();
  send(message(1, "first"));
  ASSERT_EQ(last_done(until_done()).status, TurnStatus::Completed);
  // Carries the session id the agent reported in turn 1, as the desktop would.
  send(message(2, "second", protocol::Provider::Codex, "native-1"));
  std::vector<Envelope> second = until_done();
  EXPECT_EQ(last_done(second).status, TurnStatus::Completed) << describe(second);
  // One launch for two turns shows that the same process served both.
  EXPECT_EQ(launches(), 1u);
  const event::Changes* changes = nullptr;
  for (const Envelope& e : second)
    if (auto* found = as<event::Changes>(e))
      changes = found;
  ASSERT_NE(changes, nullptr) << describe(second);
  // The folder was empty before, so exactly one entry is expected, with its path relative to the
  // project folder.
  ASSERT_EQ(changes->changes.files.size(), 1u);
  EXPECT_EQ(changes->changes.files[0].path, "new.txt");
}

TEST_F(SessionTest, AnAgentThatExitsMidTurnFailsTheTurnWithItsLastWords) {
  // The `err` text becomes the tail of the error: the fixed sentence, a space, then "something
  // broke".
  script(lines({"read", k_session_line, "err something broke", "exit 1"}));
  start();
  send(message(1, "hello"));
  std::vector<Envelope> turn = until_done();
  EXPECT_EQ(last_done(turn).status, TurnStatus::Failed);
  EXPECT_EQ(last_done(turn).error, "Codex exited before completing the turn. something broke");
  EXPECT_EQ(count_done(turn), 1u);
  // The entry just before the closing done is where the changes belong, on failed turns as on
  // completed ones.
  EXPECT_NE(as<event::Changes>(turn[turn.size() - 2]), nullptr) << "the failed turn still reports its changes";
}

// The agent's exit ends the turn even when a process it started keeps the
// output open, and that process goes with the agent's group.
TEST_F(SessionTest, AnAgentThatExitsWhileAHelperHoldsItsOutputFailsTheTurn) {
  // Shortened so that ending the group, and with it the helper, does not hold up the test.
  settings().stop_grace = 300ms;
  const std::filesystem::path helper = file("helper.pid");
  // The helper writes its pid to the file, which is how the test can watch a process it did not
  // start itself.
  script(lines({"read", k_session_line, "err something broke", "grandchild " + helper.string(), "exit 1"}));
  start();
  send(message(1, "hello"));
  std::vector<Envelope> turn = until_done();
  EXPECT_EQ(last_done(turn).status, TurnStatus::Failed);
  EXPECT_EQ(last_done(turn).error, "Codex exited before completing the turn. something broke");
  EXPECT_EQ(count_done(turn), 1u);
  pid_t held = read_pid(helper);
  ASSERT_GT(held, 0);
  // Polled, because the turn's done may arrive before the group has been ended.
  EXPECT_TRUE(runtime::test::eventually([&] { return !process_alive(held); })) << "the helper is ended with the group";
}

TEST_F(SessionTest, ClaudeCodeTooOldForAnOptionIsToldToUpdate) {
  // The agent quits without reading its message. The expected error has three parts: the fixed
  // sentence, the agent's own words, and an update hint that the unknown option brings in for this
  // provider.
  script(lines({"err error: unknown option '--some-flag'", "exit 1"}));
  start();
  send(message(1, "hello", protocol::Provider::Claude));
  EXPECT_EQ(last_done(until_done()).error,
            "Claude Code exited before completing the turn. error: unknown option '--some-flag' Tavrolith needs "
            "Claude Code 2.1.94 or newer. Update it, then send again.");
}

TEST_F(SessionTest, SecretsInTheAgentsEnvironmentNeverReachTheMessage) {
  // Must be set before the first message, because the launch function copies these pairs into the
  // agent's environment when it starts it. The value is then cut out of the agent's words: "login
  // with hunter2-secret failed" is reported as "login with [hidden] failed".
  m_environment = {{"OPENCODE_PASSWORD", "hunter2-secret"}};
  script(lines({"err login with hunter2-secret failed", "exit 1"}));
  start();
  send(message(1, "hello"));
  EXPECT_EQ(last_done(until_done()).error, "Codex exited before completing the turn. login with [hidden] failed");
}

// An agent that is gone before it reads its first message fails the
// engine's write of it; the turn still ends with what the agent said (for
// Claude Code, with the hint to update it). A message larger than the pipe
// holds makes the write wait for the agent, so it fails whichever side runs
// first.
class GoneBeforeTheFirstMessage : public SessionTest {
 protected:
  // Runs one whole turn against an agent that closes its input first. `said` is what the agent
  // prints, `expected` the complete error of the done.
  void expect_turn_error(protocol::Provider provider, const std::string& said, const std::string& expected) {
    // After closing its input the agent speaks and lingers a little before it exits, so the
    // engine's write fails while the process is still alive. The turn must not end on that write
    // error, but wait for the exit and the agent's words.
    script(lines({"close_input", "err " + said, "sleep 100", "exit 1"}));
    start();
    // 256 * 1024 is 262144 bytes, four times the 65536 that a Linux pipe usually holds.
    send(message(1, std::string(256 * 1024, 'x'), provider));
    std::vector<Envelope> turn = until_done();
    EXPECT_EQ(last_done(turn).status, TurnStatus::Failed);
    EXPECT_EQ(last_done(turn).error, expected);
    EXPECT_EQ(count_done(turn), 1u);
  }
};

TEST_F(GoneBeforeTheFirstMessage, TheTurnEndsWithTheAgentsOwnWords) {
  // The same path without an update hint: for this provider the error ends with the agent's words.
  expect_turn_error(protocol::Provider::Codex, "login failed", "Codex exited before completing the turn. login failed");
}

TEST_F(GoneBeforeTheFirstMessage, AClaudeCodeTooOldForAnOptionIsStillToldToUpdate) {
  expect_turn_error(protocol::Provider::Claude, "error: unknown option '--some-flag'",
                    "Claude Code exited before completing the turn. error: unknown option '--some-flag' Tavrolith "
                    "needs Claude Code 2.1.94 or newer. Update it, then send again.");
}

TEST_F(SessionTest, AnAgentSilentWhileConnectingIsGivenUpAfterItsLimit) {
  settings().silence_limit = 1s;
  // The line that is not JSON does not count as a sign of life, so the silence limit still runs
  // out. The final `hang` keeps the process alive, so that the limit ends the turn and not an
  // exit.
  script(lines({"read", "out not json, not a sign of life", "hang"}));
  start();
  send(message(1, "hello", protocol::Provider::Grok));
  std::vector<Envelope> turn = until_done();
  // The number follows the setting above, here 1s.
  EXPECT_EQ(last_done(turn).error, "Grok Build sent nothing for 1 seconds while connecting.");
  EXPECT_EQ(count_done(turn), 1u);
}

TEST_F(SessionTest, AnAgentThatNeverAnswersIsGivenUpAfterTheStartLimit) {
  // Applies to connecting as a whole, however much the agent says meanwhile.
  settings().start_limit = 1s;
  std::string chatter;
  // Forty statuses with pauses between them keep the agent audible, so it is the start limit and
  // not the silence limit that ends the chat.
  for (int i = 0; i < 40; ++i)
    chatter += R"(out {"event":{"type":"status","text":"Thinking"}})" "\nsleep 50\n";
  script("read\n" + chatter + "hang\n");
  start();
  send(message(1, "hello"));
  // The 10 minutes are fixed wording and do not follow the shortened setting.
  EXPECT_EQ(last_done(until_done()).error, "Codex did not finish connecting within 10 minutes.");
}

TEST_F(SessionTest, AnOpeningAcpConversationHasItsOwnLimit) {
  // The opening limit is short and the silence limit long, so an end after one second can only
  // come from the former.
  settings().opening_limit = 1s;
  settings().silence_limit = 60s;
  // The flag sets what the driver's opening_conversation() answers. The line itself yields no
  // event for the chat.
  script(lines({"read", R"(out {"flags":{"opening":true}})", "hang"}));
  start();
  send(message(1, "hello", protocol::Provider::Cursor));
  EXPECT_EQ(last_done(until_done()).error, "Cursor sent nothing for 1 seconds while opening the conversation.");
}

TEST_F(SessionTest, ARetryWithoutProgressEndsTheChat) {
  // Counts from the retry notice. The usage event that follows in the script is not progress, so
  // it must not call the limit off.
  settings().retry_limit = 1s;
  script(lines({"read", k_session_line, R"(out {"retry":"Rate limited, retrying"})",
                R"(out {"event":{"type":"usage","update":{"kind":"context","context":{"tokens":1,"input_only":false}}}})",
                "hang"}));
  start();
  send(message(1, "hello"));
  std::vector<Envelope> turn = until_done();
  // The last retry text is appended to the fixed sentence, so the user sees what the agent was
  // waiting for.
  EXPECT_EQ(last_done(turn).error, "Codex kept retrying for 10 minutes without progress. Rate limited, retrying")
      << describe(turn);
}

TEST_F(SessionTest, AnOverlongOutputLineStopsTheTurn) {
  // 16 MiB is 16777216 bytes, so this line is one byte over the limit.
  script(lines({"read", k_session_line, "long 16777217", "hang"}));
  start();
  send(message(1, "hello"));
  EXPECT_EQ(last_done(until_done()).error,
            "Codex sent an output line longer than 16 MiB, so the turn was stopped.");
}

TEST_F(SessionTest, ADriverReadingErrorEndsTheChatWithItsMessage) {
  // The driver turns this into a failed reading, and its text becomes the error as it stands, with
  // no sentence about an exit: the agent is still running at that point.
  script(lines({"read", R"(out {"error":"The agent spoke an unknown protocol."})", "hang"}));
  start();
  send(message(1, "hello"));
  EXPECT_EQ(last_done(until_done()).error, "The agent spoke an unknown protocol.");
}

TEST_F(SessionTest, AStopAnsweredByTheAgentEndsTheSessionAndTheNextSendStartsAFreshAgent) {
  // Scripts are handed out in the order they are added: this one serves the first start, the next
  // one the second.
  script(lines({"read", k_session_line, R"(expect "type":"stop")",
                R"(out {"event":{"type":"done","status":"interrupted","error":null}})", "wait_eof"}));
  script(lines({R"(expect "text":"again")", k_session_line, k_done_line, "wait_eof"}));
  start();
  send(message(1, "hello"));
  // Waits until the agent is past connecting, so that the stop meets a running turn and reaches
  // the agent through the driver.
  read_until([](const Envelope& e) { return as<event::Session>(e) != nullptr; });
  send(command::Stop{m_chat});
  std::vector<Envelope> stopped = until_done();
  EXPECT_EQ(last_done(stopped).status, TurnStatus::Interrupted);
  EXPECT_EQ(count_done(stopped), 1u);
  send(message(2, "again"));
  std::vector<Envelope> next = until_done();
  EXPECT_EQ(last_done(next).status, TurnStatus::Completed) << describe(next);
  // Each start raises the counter, so 2 means that the second message was not given to the first
  // agent.
  EXPECT_EQ(launches(), 2u) << "the stopped session ended with its turn";
}

TEST_F(SessionTest, AStopTheAgentIgnoresKillsItsWholeGroupWhenTheGraceRunsOut) {
  // The agent neither answers the stop nor leaves, so the turn lasts until this grace is over.
  settings().stop_grace = 300ms;
  const std::filesystem::path grandchild = file("grandchild.pid");
  // The agent ignores SIGTERM and hangs even after its input is closed, so neither request can end
  // it. Its child is started first, so that the pid file is there by the time the session is
  // reported.
  script(lines({"ignore_term", "grandchild " + grandchild.string(), "read", k_session_line, "wait_eof", "hang"}));
  start();
  send(message(1, "hello"));
  read_until([](const Envelope& e) { return as<event::Session>(e) != nullptr; });
  pid_t orphan = read_pid(grandchild);
  ASSERT_GT(orphan, 0);
  send(command::Stop{m_chat});
  send(command::Stop{m_chat});  // a second stop changes nothing
  std::vector<Envelope> stopped = until_done();
  EXPECT_EQ(last_done(stopped).status, TurnStatus::Interrupted);
  // A turn the user stopped carries no error, even though its agent had to be killed.
  EXPECT_EQ(last_done(stopped).error, std::nullopt);
  EXPECT_NE(as<event::Changes>(stopped[stopped.size() - 2]), nullptr) << describe(stopped);
  EXPECT_TRUE(runtime::test::eventually([&] { return !process_alive(orphan); }))
      << "the agent's whole process group is gone";
  // until_done leaves off at the first done, so a second one, say for the repeated stop, would
  // show up only in this further read.
  EXPECT_TRUE(drain_for(300ms).empty()) << "exactly one done";
}

// Claude Code renews its sign-in while it runs: an agent that has to be ended
// because it did not leave by itself is ended only once that renewal has
// settled, while one that left needs no wait.
struct RetireCase {
  // Put into the trace, so a failure names the case in words.
  const char* why;
  protocol::Provider provider;
  // Whether the agent exits by itself once its input is closed, or hangs until it is ended.
  bool leaves;
  // How many times the wait for the sign-in renewal must have run by the time the agent's group is
  // gone.
  int settles;
};

class RetireTest : public SessionTest, public ::testing::WithParamInterface<RetireCase> {};

TEST_P(RetireTest, OnlyAClaudeCodeAgentThatMustBeEndedWaitsForItsSignInRenewal) {
  const RetireCase& c = GetParam();
  SCOPED_TRACE(c.why);
  // Shared, not a local captured by reference: the settings belong to the fixture and may still
  // call the function while it is torn down, after a failed assertion has already left the test
  // body.
  auto settles = std::make_shared<std::atomic<int>>(0);
  settings().settle_refresh_lock = [settles](std::optional<std::filesystem::path>) -> boost::asio::awaitable<void> {
    settles->fetch_add(1);
    co_return;
  };
  // An agent that stays is given a short wait; one that leaves the usual one.
  if (!c.leaves)
    settings().retire_limit = 300ms;
  // The helper lives in the agent's group, so its end shows that the group
  // was ended, which comes after the wait for the renewal.
  const std::filesystem::path helper = file("helper.pid");
  // The turn completes before the chat is closed, so the agent is idle when it is asked to leave.
  // What it does after its input ends is the only difference between the scripts.
  script(lines({"grandchild " + helper.string(), "read", k_session_line, k_done_line, "wait_eof",
                c.leaves ? "exit 0" : "hang"}));
  start();
  send(message(1, "hello", c.provider));
  ASSERT_EQ(last_done(until_done()).status, TurnStatus::Completed);
  pid_t pid = read_pid(helper);
  ASSERT_GT(pid, 0);
  send(command::CloseChat{m_chat});
  EXPECT_TRUE(runtime::test::eventually([&] { return !process_alive(pid); })) << "the agent's group was ended";
  // Read only after the helper is gone. Since the wait comes before the group is ended, a call
  // that was due has been counted by now.
  EXPECT_EQ(settles->load(), c.settles);
  // Ends the loop here, while the test can still report on it. The fixture's destructor then finds
  // no run left to finish.
  finish();
}

INSTANTIATE_TEST_SUITE_P(
    Agents, RetireTest,
    ::testing::Values(RetireCase{"Claude Code that leaves within the wait", protocol::Provider::Claude, true, 0},
                      RetireCase{"Claude Code that stays until it is ended", protocol::Provider::Claude, false, 1},
                      RetireCase{"another agent never waits for Claude Code's lock", protocol::Provider::Codex, false,
                                 0}),
    [](const ::testing::TestParamInfo<RetireCase>& info) {
      // Test names must be unique and made of letters and digits, so the wordy `why` cannot serve.
      // The cases become ClaudeLeaves, ClaudeStays and CodexStays.
      return std::string(info.param.provider == protocol::Provider::Claude ? "Claude" : "Codex") +
             (info.param.leaves ? "Leaves" : "Stays");
    });

TEST_F(SessionTest, ASteerDuringItsTurnReachesTheAgent) {
  // The script compares text, so this depends on the order in which the driver writes its keys:
  // type, request, text.
  script(lines({"read", k_session_line, R"(expect "type":"steer","request":5,"text":"change course")",
                R"(out {"event":{"type":"steer_result","request":5,"error":null}})", k_done_line, "wait_eof"}));
  start();
  send(message(3, "hello"));
  read_until([](const Envelope& e) { return as<event::Session>(e) != nullptr; });
  // Names turn 3, the running one, and request 5, the number under which the agent's result must
  // come back.
  send(command::Steer{m_chat, 3, 5, "change course", {}});
  std::vector<Envelope> turn = until_done();
  std::vector<event::SteerResult> results;
  for (const Envelope& e : turn)
    if (auto* result = as<event::SteerResult>(e))
      results.push_back(*result);
  // The agent confirmed the steer once, so one result must reach the desktop, with none added when
  // the turn ends.
  ASSERT_EQ(results.size(), 1u) << describe(turn);
  EXPECT_EQ(results[0].request, 5u);
  EXPECT_EQ(results[0].error, std::nullopt);
  EXPECT_EQ(last_done(turn).status, TurnStatus::Completed);
}

TEST_F(SessionTest, SteersAndAnswersAreRefusedWhileTheTurnStops) {
  // Long enough for the two commands after the stop to arrive while the turn is still stopping,
  // since the agent does not answer the stop.
  settings().stop_grace = 1s;
  script(lines({"read", k_session_line, R"(expect "type":"stop")", "wait_eof"}));
  start();
  send(message(1, "hello"));
  read_until([](const Envelope& e) { return as<event::Session>(e) != nullptr; });
  // All three commands go through one pipe and are taken in this order, so the steer and the
  // answer find the turn already stopping.
  send(command::Stop{m_chat});
  send(command::Steer{m_chat, 1, 4, "too late", {}});
  send(command::Respond{m_chat, 1, "r1", true, false, std::nullopt, {}});
  std::vector<Envelope> turn = until_done();
  const event::SteerResult* steer = nullptr;
  const event::RequestFailed* answer = nullptr;
  for (const Envelope& e : turn) {
    if (auto* found = as<event::SteerResult>(e))
      steer = found;
    if (auto* found = as<event::RequestFailed>(e))
      answer = found;
  }
  ASSERT_NE(steer, nullptr) << describe(turn);
  EXPECT_EQ(steer->request, 4u);
  // The refusal comes back under the steer's own request number and says that the message was
  // kept, so it is not lost to the user.
  EXPECT_EQ(steer->error, "The running turn ended or is stopping. The message is still queued.");
  ASSERT_NE(answer, nullptr) << describe(turn);
  EXPECT_EQ(answer->error, "The request is no longer active.");
  EXPECT_EQ(last_done(turn).status, TurnStatus::Interrupted);
}

TEST_F(SessionTest, ASteerPendingWhenTheAgentDiesIsReportedUnconfirmed) {
  // The agent dies only after it has read the steer, so the steer was delivered but never
  // confirmed. That is a different case from one refused before it was written.
  script(lines({"read", k_session_line, R"(expect "type":"steer")", "err gone", "exit 2"}));
  start();
  send(message(1, "hello"));
  read_until([](const Envelope& e) { return as<event::Session>(e) != nullptr; });
  send(command::Steer{m_chat, 1, 9, "wait", {}});
  std::vector<Envelope> turn = until_done();
  const event::SteerResult* result = nullptr;
  for (const Envelope& e : turn)
    if (auto* found = as<event::SteerResult>(e))
      result = found;
  ASSERT_NE(result, nullptr) << describe(turn);
  EXPECT_EQ(result->request, 9u);
  // The agent may have acted on the steer before it died, hence the advice to look at the response
  // first.
  EXPECT_EQ(result->error,
            "The provider stopped before confirming the steering message. It remains queued; check the response "
            "before sending it again.");
  EXPECT_EQ(last_done(turn).error, "Codex exited before completing the turn. gone");
}

TEST_F(SessionTest, AnswersReachTheAgentOnlyDuringTheirTurn) {
  script(lines({"read", k_session_line, R"(expect "type":"respond","id":"r1","allow":true)", k_done_line,
                "wait_eof"}));
  start();
  send(message(1, "hello"));
  read_until([](const Envelope& e) { return as<event::Session>(e) != nullptr; });
  // The driver refuses ids that begin with "unknown" and writes nothing to the agent, so the
  // script goes on waiting for "r1" and the turn is not disturbed.
  command::Respond unknown{m_chat, 1, "unknown-1", true, false, std::nullopt, {}};
  send(unknown);
  auto refused = read_until([](const Envelope& e) { return as<event::RequestFailed>(e) != nullptr; });
  EXPECT_EQ(as<event::RequestFailed>(refused.back())->error, "The script knows no request unknown-1.");
  send(command::Respond{m_chat, 1, "r1", true, false, std::nullopt, {}});
  ASSERT_EQ(last_done(until_done()).status, TurnStatus::Completed);
  // The very answer that was accepted a moment ago is refused now, because its turn is over.
  send(command::Respond{m_chat, 1, "r1", true, false, std::nullopt, {}});
  auto late = read_until([](const Envelope& e) { return as<event::RequestFailed>(e) != nullptr; });
  EXPECT_EQ(as<event::RequestFailed>(late.back())->error, "The request is no longer active.");
}

TEST_F(SessionTest, AMessageThatMeetsATurnTheAgentStartedItselfIsAnsweredAndTheChatGoesOn) {
  const std::filesystem::path woke = file("woke");
  const std::filesystem::path go = file("go");
  // After its first turn the agent wakes by itself, leaves a file to say so, and holds that turn
  // open until the test creates the other file. It next expects "later", so the message
  // "meanwhile" must not be passed on to it.
  script(lines({"read", k_session_line, k_done_line, R"(out {"event":{"type":"woke"}})", "mark " + woke.string(),
                "wait_file " + go.string(), k_done_line, R"(expect "text":"later")", k_done_line, "wait_eof"}));
  start();
  send(message(1, "hello"));
  ASSERT_EQ(last_done(until_done()).status, TurnStatus::Completed);
  ASSERT_TRUE(runtime::test::eventually([&] { return std::filesystem::exists(woke); }));
  // The loop may or may not have seen the agent wake before this arrives;
  // either way the message gets an answer.
  send(message(2, "meanwhile", protocol::Provider::Codex, "native-1"));
  // Matches on the turn number, because a done of the agent's own turn would otherwise end the
  // read as well.
  auto answered = read_until([](const Envelope& e) { return as<event::Done>(e) && e.turn == 2; });
  EXPECT_EQ(last_done(answered).status, TurnStatus::Failed);
  EXPECT_EQ(last_done(answered).error, "The previous turn is still running.");
  // Lets the script past its `wait_file` step, so that the agent's own turn can finish.
  std::ofstream(go) << "go\n";
  // Takes the done of the agent's own turn out of the stream; without this, until_done below could
  // return it in place of turn 3's.
  read_until([](const Envelope& e) { return as<event::Done>(e) && e.turn != 2; });
  send(message(3, "later", protocol::Provider::Codex, "native-1"));
  auto later = until_done();
  EXPECT_EQ(later.back().turn, 3u);
  EXPECT_EQ(last_done(later).status, TurnStatus::Completed) << describe(later);
}

TEST_F(SessionTest, AFolderThatIsGoneFailsTheTurnBeforeTheAgentStarts) {
  script(lines({"wait_eof"}));
  start();
  command::Send send_gone = message(1, "hello");
  send_gone.cwd = m_temp.path() / "missing";
  send(send_gone);
  EXPECT_EQ(last_done(until_done()).error, "The conversation's working folder is unavailable: " +
                                               (m_temp.path() / "missing").string() +
                                               ". Restore it before continuing; no other folder was used.");
  // The counter rises as soon as the launch function is entered, so 0 shows that it was not even
  // called.
  EXPECT_EQ(launches(), 0u);
}

// What was queued for the chat when its run ended is answered in order: each
// message refused on its own turn, each answer to a request refused, other
// commands dropped, then every steer still unconfirmed, then the run's own
// failure. The chat's folder is gone, so the run ends before it takes any of
// them from the queue.
TEST_F(SessionTest, CommandsStillQueuedWhenTheRunEndsAreAnsweredInOrder) {
  // Feeds the session directly, without the command loop. Everything is queued before the session
  // exists, which makes the order of the answers certain.
  auto [commands, queue] = runtime::unbounded<protocol::Command>();
  command::Send first = message(1, "hello");
  first.cwd = m_temp.path() / "missing";
  ASSERT_TRUE(commands.send(first));
  ASSERT_TRUE(commands.send(message(2, "second")));
  ASSERT_TRUE(commands.send(command::Steer{m_chat, 1, 7, "steer", {}}));
  ASSERT_TRUE(commands.send(command::Stop{m_chat}));
  ASSERT_TRUE(commands.send(command::Respond{m_chat, 1, "r4", true, false, std::nullopt, {}}));
  ASSERT_TRUE(commands.send(message(3, "third")));

  runtime::Runtime runtime;
  // Nothing is received until the task has ended, so the channel must hold everything the session
  // sends, here six envelopes. A full one would keep the session waiting.
  auto [to_loop, from_session] = runtime::bounded<Envelope>(256);
  server::SessionStart start{m_chat, protocol::Provider::Codex, first.cwd, std::nullopt, std::move(queue), std::nullopt};
  runtime::JoinHandle<void> task = runtime.spawn(server::serve_session(std::move(start), std::move(to_loop), m_settings));
  // Waits with a limit first, so that a stuck session fails the test instead of blocking it in the
  // join.
  ASSERT_TRUE(task.wait_blocking_for(runtime::test::hang_guard));
  ASSERT_TRUE(task.join_blocking());

  std::vector<Envelope> sent;
  // The session has ended, so an empty channel means that all it sent has been read.
  while (runtime::TryRecvResult<Envelope> next = from_session.try_recv())
    sent.push_back(std::move(*next));
  const std::string gone = "The conversation's working folder is unavailable: " + first.cwd.string() +
                           ". Restore it before continuing; no other folder was used.";
  // The stop has no entry of its own. The steer was queued before "r4" and message 3 but comes
  // after them, and turn 1's own done closes the list.
  const std::vector<Envelope> expected = {
      {m_chat, 2, event::Done{TurnStatus::Failed, std::string(server::k_send_unaccepted)}},
      {m_chat, 1, event::RequestFailed{"r4", "The request is no longer active."}},
      {m_chat, 3, event::Done{TurnStatus::Failed, std::string(server::k_send_unaccepted)}},
      {m_chat, 1, event::SteerResult{7, std::string(server::k_steer_unconfirmed)}},
      {m_chat, 1, event::Done{TurnStatus::Failed, gone}},
  };
  // The starting status comes first; its wording is chosen at random.
  ASSERT_EQ(sent.size(), expected.size() + 1) << describe(sent);
  EXPECT_NE(as<event::Status>(sent[0]), nullptr) << describe(sent);
  EXPECT_EQ(std::vector<Envelope>(sent.begin() + 1, sent.end()), expected) << describe(sent);
  // The list above uses the constant, so only this line pins the wording the user reads.
  EXPECT_EQ(server::k_send_unaccepted, "The provider exited before accepting this message. Send it again.");
  EXPECT_EQ(launches(), 0u);
}

TEST_F(SessionTest, AStartThatKeepsFailingIsRetriedThenReported) {
  // Short delays let the retries run out at once.
  settings().start_delays = {10ms, 10ms, 10ms};
  // A program file written just now that cannot run yet: the start is retried.
  const std::filesystem::path program = file("agent-being-installed");
  // A file created this way has no execute permission, which is where the expected "Permission
  // denied" comes from.
  std::ofstream(program) << "#!/bin/sh\n";
  // Replaces the fixture's launch function, so no script is needed and launches() does not count
  // these starts.
  settings().launch = [program](const server::LaunchRequest&) -> Result<process::Command> {
    process::Command command;
    command.program = program;
    return command;
  };
  start();
  send(message(1, "hello"));
  EXPECT_EQ(last_done(until_done()).error, "Could not start Codex: Permission denied");
}

TEST_F(SessionTest, AStartThatSucceedsOnARetryRunsTheChat) {
  // The file becomes runnable after about 100ms, between the first attempt and the retry at 200ms.
  // The two longer delays leave room on a slow machine.
  settings().start_delays = {200ms, 2s, 2s};
  const std::filesystem::path program = file("agent-being-installed");
  {
    // The block closes the stream before the agent is started: Linux refuses to run a file that is
    // still open for writing, and the text must have been flushed.
    std::ofstream out(program);
    // A minimal agent: it reads one message, reports the turn as done, then lets `cat` keep it
    // alive until its input is closed.
    out << "#!/bin/sh\nread line\n"
        << "echo '{\"event\":{\"type\":\"done\",\"status\":\"completed\",\"error\":null}}'\ncat >/dev/null\n";
  }
  settings().launch = [program](const server::LaunchRequest&) -> Result<process::Command> {
    process::Command command;
    command.program = program;
    return command;
  };
  start();
  send(message(1, "hello"));
  // Uses `program` by reference, so it must be joined before the test returns. Destroying a thread
  // that was not joined would end the whole test program.
  std::thread installer([&] {
    std::this_thread::sleep_for(100ms);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  });
  std::vector<Envelope> turn = until_done();
  installer.join();
  EXPECT_EQ(last_done(turn).status, TurnStatus::Completed) << describe(turn);
}

TEST_F(SessionTest, AnUnexpectedFaultInsideTheChatStillAnswersTheMessage) {
  runtime::test::RecordedPanics panics;
  // Makes the driver throw out of receive() instead of returning an error, which is the path for
  // faults the session does not expect.
  script(lines({"read", R"(out {"throw":"boom"})", "wait_eof"}));
  script(lines({R"(expect "text":"again")", k_session_line, k_done_line, "wait_eof"}));
  start();
  send(message(1, "hello"));
  std::vector<Envelope> turn = until_done();
  // The user gets a general sentence; the thrown text "boom" does not appear in it.
  EXPECT_EQ(last_done(turn).error,
            "Tavrolith hit an internal error in this conversation and stopped it. Send the message again.");
  send(message(2, "again"));
  EXPECT_EQ(last_done(until_done()).status, TurnStatus::Completed) << "the chat recovers with a new agent";
}

// A chat is refused without starting anything only for an agent whose driver
// is not built; today every agent the engine knows has one, so none is.
TEST_F(SessionTest, EveryAgentHasItsDriverSoNoChatIsRefusedForLackOfOne) {
  using protocol::Provider;
  // The list is written out by hand, so a provider added to the engine has to be added here to be
  // covered.
  for (Provider provider : {Provider::Codex, Provider::Claude, Provider::Cursor, Provider::Grok,
                            Provider::Antigravity, Provider::Pi, Provider::Omp, Provider::Opencode, Provider::Muse}) {
    SCOPED_TRACE(std::string(protocol::display_name(provider)));
    // Both are checked for each provider, so the answer that a driver exists and the function that
    // makes it cannot drift apart.
    EXPECT_TRUE(providers::has_driver(provider));
    providers::DriverStart start;
    start.provider = provider;
    start.cwd = "/project";
    EXPECT_NE(providers::make_driver(start), nullptr);
  }
}

}  // namespace
}  // namespace engine::test
