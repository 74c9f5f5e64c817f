// Pi chats through the real engine program: with our fake Pi for the paths
// that a real model cannot be made to take on demand (guard approvals, forks,
// a missing guard), and with the real Pi against the loopback model server.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "providers/pi/pi_agent_fixture.h"
#include "support/fake_model_server.h"
#include "support/files.h"

namespace engine::test {
namespace {

namespace event = protocol::event;

using base::test::read_file;

// The scan stops at the first envelope that holds an E, so later ones of the same type go unseen.
// The pointer aims into the caller's vector, which has to stay alive and unchanged while the
// result is used; null means no such event came.
template <class E>
const E* find(const std::vector<protocol::Envelope>& envelopes) {
  for (const protocol::Envelope& envelope : envelopes)
    if (const E* found = std::get_if<E>(&envelope.event))
      return found;
  return nullptr;
}

// A missing type gives types.size(), one past the last index, not an error. For {"status",
// "session", "done"}, asking for "text" gives 3.
std::size_t position(const std::vector<std::string>& types, std::string_view type) {
  auto at = std::find(types.begin(), types.end(), type);
  return static_cast<std::size_t>(at - types.begin());
}

// The turn's end, or a failed stand-in when the turn never ended.
event::Done pi_last_done(const std::vector<protocol::Envelope>& got) {
  // Only the last envelope counts, so a Done with anything after it is treated as no end at all.
  // The empty check has to come first, since back() on an empty vector is undefined.
  if (!got.empty())
    if (const auto* done = std::get_if<event::Done>(&got.back().event))
      return *done;
  return event::Done{protocol::TurnStatus::Failed, std::string("(the turn never ended)")};
}

fs::path fake_pi() { return fixtures() / "fake_pi.js"; }

TEST(PiAgent, AFakeTurnStreamsInOrderAndCompletes) {
  PiEngine chat(fake_pi());
  chat.send(1, 1, "hello");
  std::vector<protocol::Envelope> got = chat.until_done(1);
  std::vector<std::string> types = PiEngine::types(got);
  SCOPED_TRACE(PiEngine::lines(got));

  // These two have to stop the test: front() and back() need at least one entry, and the position
  // checks below take the last index to be the "done" event.
  ASSERT_FALSE(types.empty());
  ASSERT_EQ(types.back(), "done");
  EXPECT_EQ(pi_last_done(got).status, protocol::TurnStatus::Completed);
  EXPECT_EQ(types.front(), "status");
  std::size_t session = position(types, "session");
  std::size_t text = position(types, "text");
  std::size_t turn_id = position(types, "turn_id");
  std::size_t changes = position(types, "changes");
  std::size_t usage = position(types, "usage");
  // The strict chain also catches missing events. If "text" is absent its position is
  // types.size(), so the first check passes but the next one cannot, because no position is
  // larger.
  EXPECT_LT(session, text);
  EXPECT_LT(text, turn_id);
  EXPECT_LT(turn_id, changes);
  EXPECT_LT(turn_id, usage);
  // types.size() - 1 is the index of "done". Changes and usage must both fall between the turn id
  // and the end, but their order relative to each other is left free.
  EXPECT_LT(changes, types.size() - 1);
  EXPECT_LT(usage, types.size() - 1);
  EXPECT_EQ(PiEngine::reply(got), "Hello from fake Pi.");

  const event::Session* started = find<event::Session>(got);
  ASSERT_NE(started, nullptr);
  EXPECT_EQ(started->model, "fake/fake-model");
  // rfind with position 0 can match only at the very start, so a result of 0 means "begins with";
  // anything else gives npos.
  EXPECT_EQ(find<event::TurnId>(got)->id.rfind(started->id + ":", 0), 0u) << "session file, a colon, the leaf";

  // The guard the engine gave Pi is in the data folder under its digest name.
  bool guard_written = false;
  // One matching name is enough, so other files may sit in the folder. The iterator throws if the
  // folder was never created, which fails the test as well.
  for (const fs::directory_entry& entry : fs::directory_iterator(chat.data() / "pi"))
    guard_written |= entry.path().filename().native().starts_with("guard-");
  EXPECT_TRUE(guard_written);
}

TEST(PiAgent, AGuardConfirmationWithTheNonceBecomesARequest) {
  PiEngine chat(fake_pi());
  chat.send(1, 1, "USE_TOOL now");
  // The predicate matches the request itself, which is why the last collected envelope is read as
  // the request below.
  std::vector<protocol::Envelope> asked =
      chat.collect(1, [](const protocol::Envelope& e) { return PiEngine::is<event::Request>(e); });
  ASSERT_FALSE(asked.empty());
  const auto* request = std::get_if<event::Request>(&asked.back().event);
  ASSERT_NE(request, nullptr) << PiEngine::lines(asked);
  EXPECT_EQ(request->request.title, "Allow this command?");
  EXPECT_EQ(request->request.summary, "echo guarded");

  protocol::command::Respond respond;
  respond.chat = protocol::ChatId{1, 1};
  respond.turn = 1;
  // The id is copied from the event, so the test does not depend on how the engine forms it.
  respond.request_id = request->request.id;
  respond.allow = true;
  chat.command(respond);
  std::vector<protocol::Envelope> rest = chat.until_done(1);
  SCOPED_TRACE(PiEngine::lines(rest));
  const event::RequestResolved* resolved = find<event::RequestResolved>(rest);
  ASSERT_NE(resolved, nullptr);
  EXPECT_EQ(resolved->id, request->request.id);
  // A tool can report several activities, and one of them in the Completed state is enough.
  bool completed_tool = false;
  for (const protocol::Envelope& envelope : rest) {
    if (const auto* activity = std::get_if<event::Activity>(&envelope.event))
      completed_tool |= activity->activity.state == protocol::ActivityState::Completed;
  }
  EXPECT_TRUE(completed_tool) << "the allowed tool ran";
  EXPECT_EQ(pi_last_done(rest).status, protocol::TurnStatus::Completed);
}

TEST(PiAgent, AForkStartsFromTheEntryAfterTheChosenTurn) {
  TempFolder temp;
  // The log sits in the temporary folder, which is declared before the engine and so is destroyed
  // after it.
  fs::path log = temp / "commands.log";
  PiEngine fork(fake_pi(), {"FAKE_PI_LOG=" + log.native()});
  // A conversation of two turns as Pi keeps it: U1, A1 (end of turn 1), U2, A2.
  fs::path session = temp / "session.jsonl";
  // The unnamed stream closes at the end of this statement, so the whole session is on disk before
  // the message is sent. Each parentId names the line before it, which makes U2 the entry that
  // follows A1.
  std::ofstream(session) << R"({"type":"message","id":"U1","parentId":null,"message":{"role":"user"}})" "\n"
                         << R"({"type":"message","id":"A1","parentId":"U1","message":{"role":"assistant"}})" "\n"
                         << R"({"type":"message","id":"U2","parentId":"A1","message":{"role":"user"}})" "\n"
                         << R"({"type":"message","id":"A2","parentId":"U2","message":{"role":"assistant"}})" "\n";

  // The last argument has the shape of a turn id: session file, colon, leaf. A1 ends the first
  // turn, so the fork is expected at U2.
  fork.send(1, 1, "from the fork", {}, session.native() + ":A1");
  std::vector<protocol::Envelope> got = fork.until_done(1);
  SCOPED_TRACE(PiEngine::lines(got));
  EXPECT_EQ(pi_last_done(got).status, protocol::TurnStatus::Completed);

  std::string commands = read_file(log);
  // The match is on raw text, so the field order matters; the trailing comma leaves the rest of
  // the command open.
  EXPECT_NE(commands.find(R"({"type":"fork","entryId":"U2",)"), std::string::npos) << commands;
  const event::Session* started = find<event::Session>(got);
  ASSERT_NE(started, nullptr);
  EXPECT_NE(started->id, session.native()) << "the fork runs in a new session file";
  const event::TurnId* turn = find<event::TurnId>(got);
  ASSERT_NE(turn, nullptr);
  // Together with the check on the session id, this shows that the new turn points into the fork's
  // file and not the one it came from.
  EXPECT_EQ(turn->id.rfind(started->id + ":", 0), 0u);
}

TEST(PiAgent, WithoutTheGuardCommandTheTurnFails) {
  PiEngine chat(fake_pi(), {"FAKE_PI_SCENARIO=no-guard"});
  chat.send(1, 1, "hello");
  std::vector<protocol::Envelope> got = chat.until_done(1);
  SCOPED_TRACE(PiEngine::lines(got));
  // pi_last_done returns by value; binding it to a const reference keeps that value alive until
  // the test ends.
  const auto& done = pi_last_done(got);
  EXPECT_EQ(done.status, protocol::TurnStatus::Failed);
  EXPECT_EQ(done.error,
            "Tavrolith's approval guard did not load in Pi, so Pi could run tools without asking. The message was "
            "not sent. Update Pi, then send again.");
  EXPECT_EQ(find<event::Text>(got), nullptr);
}

// Pi's model list in the chat's home, with one model served by `server`.
void use_loopback_model(PiEngine& chat, const FakeModelServer& server) {
  // The folder has to exist first, because ofstream does not create folders and would fail without
  // a sound.
  MUST(system::create_directories(chat.home() / ".pi/agent"));
  // The raw strings are split so that the server's address can be put in at run time. Provider
  // "mock" and model id "mock-model" form the "mock/mock-model" that the tests select, so change
  // them together.
  std::ofstream(chat.home() / ".pi/agent/models.json")
      << R"({"providers":{"mock":{"baseUrl":")" << server.base_url()
      << R"(/v1","api":"openai-completions","apiKey":"mock","compat":{"supportsDeveloperRole":false,)"
      << R"("supportsReasoningEffort":false},"models":[{"id":"mock-model","name":"Mock"}]}}})";
}

TEST(PiRealAgent, AWholeTurnAgainstTheLoopbackModel) {
  TAVROLITH_NEED_MODEL_SERVER();
  fs::path pi = agent_programs() / "pi";
  TAVROLITH_NEED_PROGRAM(pi);
  TempFolder logs;
  FakeModelServer server(logs / "requests.log");
  ASSERT_TRUE(server.running()) << "the fake model server did not start";

  PiEngine chat(pi);
  use_loopback_model(chat, server);

  protocol::SessionOptions options;
  options.model = "mock/mock-model";
  chat.send(1, 1, "Say hello.", options);
  std::vector<protocol::Envelope> got = chat.until_done(1);
  // The model list joins the trace so that a failure also shows which address Pi was given.
  SCOPED_TRACE(PiEngine::lines(got) + read_file(chat.home() / ".pi/agent/models.json"));
  EXPECT_EQ(pi_last_done(got).status, protocol::TurnStatus::Completed);
  EXPECT_NE(PiEngine::reply(got).find("Hello from the loopback mock."), std::string::npos);
  // A recorded request shows that the turn did reach the loopback server.
  EXPECT_FALSE(server.requests().empty());
}

// The real Pi loads the real guard: its bash call is asked of the user with
// the nonce, and runs once allowed.
TEST(PiRealAgent, TheGuardAsksBeforeRealPiRunsACommand) {
  TAVROLITH_NEED_MODEL_SERVER();
  fs::path pi = agent_programs() / "pi";
  TAVROLITH_NEED_PROGRAM(pi);
  TempFolder logs;
  FakeModelServer server(logs / "requests.log", "echo guarded-by-tavrolith");
  ASSERT_TRUE(server.running()) << "the fake model server did not start";

  PiEngine chat(pi);
  use_loopback_model(chat, server);

  protocol::SessionOptions options;
  options.model = "mock/mock-model";
  chat.send(1, 1, "USE_TOOL please", options);
  // Done is accepted too, so that a turn that ends without asking ends the wait. The last envelope
  // is then no request, and the null check below fails with the events in the trace.
  std::vector<protocol::Envelope> asked = chat.collect(1, [](const protocol::Envelope& e) {
    return PiEngine::is<event::Request>(e) || PiEngine::is<event::Done>(e);
  });
  SCOPED_TRACE(PiEngine::lines(asked));
  ASSERT_FALSE(asked.empty());
  const auto* request = std::get_if<event::Request>(&asked.back().event);
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->request.title, "Allow this command?");
  EXPECT_NE(request->request.summary.find("echo guarded-by-tavrolith"), std::string::npos);

  protocol::command::Respond respond;
  respond.chat = protocol::ChatId{1, 1};
  respond.turn = 1;
  respond.request_id = request->request.id;
  respond.allow = true;
  chat.command(respond);
  std::vector<protocol::Envelope> rest = chat.until_done(1);
  SCOPED_TRACE(PiEngine::lines(rest));
  EXPECT_EQ(pi_last_done(rest).status, protocol::TurnStatus::Completed);
  // The reply is built from the second batch alone, so this text was collected after the approval
  // was sent.
  EXPECT_NE(PiEngine::reply(rest).find("Hello from the loopback mock."), std::string::npos);
}

}  // namespace
}  // namespace engine::test
