// Muse Code chats end to end through the real engine program, with the fake
// Muse Code as the agent: streamed replies, approvals allowed once and for
// the session, questions, steering before and after Muse took the turn,
// stopping with open requests and with a queued turn, resuming, the schema
// check, usage limits, retries and the end of the session.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "base/json/value.h"
#include "support/chat_client.h"

namespace engine::test {
namespace {

using protocol::ActivityState;
using protocol::TurnStatus;
using namespace protocol::event;

// The options member of a send with `model` and `permission`.
std::string muse_options(std::string_view model, std::string_view permission = "standard") {
  // The result opens with a comma because it is spliced in after other members of a send, as the
  // resume test does after its "resume" member. Nothing is escaped, so both arguments must be free
  // of quotes and backslashes. muse_options("muse-beta") yields
  // ,"options":{"model":"muse-beta","effort":null,"permission":"standard" and so on.
  return R"(,"options":{"model":")" + std::string(model) + R"(","effort":null,"permission":")" +
         std::string(permission) + R"(","mode":"agent","tier":null,"account":null})";
}

// Compares whole texts and looks only at statuses the chat has already collected. It reads nothing
// further, so call it after reading up to an event that must come later than the status.
bool has_status(const ChatClient& chat, std::string_view text) {
  for (const Status& status : chat.all<Status>()) {
    if (status.text == text)
      return true;
  }
  return false;
}

// Reads until some item's text, deltas merged, reads exactly `text`.
bool read_shown(ChatClient& chat, std::string_view text) {
  // The predicate ignores the envelope it is given and asks about the whole chat's merged text, so
  // a text split over several deltas matches once the last piece is in.
  return chat.read_until([&](const protocol::Envelope&) { return has_text(chat, text); }).has_value();
}

// The position of the first envelope holding an event of type T.
template <class T>
std::optional<std::size_t> first(const ChatClient& chat) {
  // The index follows arrival order, so two results can be compared to prove which event came
  // first. It is empty when no such event was seen, so a caller has to establish that before
  // dereferencing.
  for (std::size_t i = 0; i < chat.seen().size(); ++i) {
    if (std::holds_alternative<T>(chat.seen()[i].event))
      return i;
  }
  return std::nullopt;
}

// Ties each test to a temporary home of its own, where the fake writes its log. The helpers parse
// that log anew on every call, so they show what the fake had read by then. Clients started in the
// same test share the one log, and a lookup for a method returns its first occurrence there.
class MuseAgentTest : public ::testing::Test {
 protected:
  // Takes `more` by value so that its entries can be moved. They go behind the fixed ones, and an
  // entry with a name already listed is added, not substituted.
  std::vector<std::string> environment(std::vector<std::string> more = {}) const {
    // The log path handed to the fake has to be the one received() opens, so both come from
    // log_path().
    std::vector<std::string> entries{"HOME=" + m_home.path().string(), "PATH=/usr/bin:/bin",
                                     std::string("TAVROLITH_MUSE=") + TAVROLITH_FAKE_MUSE,
                                     "TAVROLITH_FAKE_MUSE_LOG=" + log_path().string()};
    for (std::string& entry : more)
      entries.push_back(std::move(entry));
    return entries;
  }

  std::filesystem::path log_path() const { return m_home.path() / "muse.log"; }

  // Every line the fake read, parsed, after its first line (its arguments).
  std::vector<json::Value> received() const {
    // The arguments line is kept as well, as element 0: the first test reads "argv" and "cwd" from
    // it. A log that does not exist yet gives an empty list.
    std::vector<json::Value> lines;
    std::ifstream in(log_path());
    for (std::string line; std::getline(in, line);) {
      // A line that does not parse is skipped, for instance one whose end has not been written
      // yet.
      auto value = json::parse(line);
      if (value)
        lines.push_back(std::move(*value));
    }
    return lines;
  }

  // The methods of the lines the fake read, in order, with the line's
  // "turnId" param after a colon when it has one.
  std::vector<std::string> muse_methods() const {
    std::vector<std::string> found;
    for (const json::Value& line : received()) {
      // Passes over lines that are not calls, such as the arguments line and answers to requests
      // the fake itself made.
      if (!line.contains("method"))
        continue;
      std::string method = line["method"].get<std::string>();
      // Only a param named exactly "turnId" is added. An interrupt therefore appears as
      // "turn/interrupt:turn-1", while a steer, which carries "expectedTurnId", stays plain
      // "turn/steer".
      if (line.contains("params") && line["params"].contains("turnId"))
        method += ":" + line["params"]["turnId"].get<std::string>();
      found.push_back(std::move(method));
    }
    return found;
  }

  // Matches the names as muse_methods() builds them, so a request with a turn id is found only
  // with its suffix: "turn/interrupt" alone would give nothing.
  std::optional<std::size_t> position(std::string_view method) const {
    std::vector<std::string> all = muse_methods();
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (all[i] == method)
        return i;
    }
    return std::nullopt;
  }

  // The params of the first request of `method` the fake read.
  json::Value params(std::string_view method) const {
    // Compares the bare method name, without the turn id suffix that position() needs. When
    // nothing matches, the result is JSON null.
    for (const json::Value& line : received()) {
      if (line.contains("method") && line["method"] == method)
        return line["params"];
    }
    return nullptr;
  }

  // As a member it outlives the ChatClient locals of a test body, so the log's folder is still
  // there while they shut down.
  TempFolder m_home;
};

TEST_F(MuseAgentTest, AStreamedTurnReportsItsSessionUsageAndDone) {
  ChatClient chat(environment(), "muse");
  chat.send(1, "hello there");
  // Events passed on the way to Done stay with the chat, which is why the checks below can look
  // back at texts, reasoning, session and usage.
  auto done = chat.read_event<Done>();
  ASSERT_TRUE(done) << chat.errors();
  EXPECT_EQ(done->status, TurnStatus::Completed);
  EXPECT_EQ(done->error, std::nullopt);
  EXPECT_TRUE(std::holds_alternative<Done>(chat.seen().back().event)) << "done is the turn's last event";
  ASSERT_TRUE(chat.texts().contains("muse-msg-1"));
  EXPECT_EQ(chat.texts().at("muse-msg-1"), "Hello") << "deltas, a stale snapshot and the whole message";

  std::vector<Reasoning> reasoning = chat.all<Reasoning>();
  ASSERT_FALSE(reasoning.empty());
  // Folds the reasoning events into the final text: one with `append` set extends what is there,
  // any other replaces it.
  std::string thought;
  for (const Reasoning& r : reasoning)
    thought = r.append ? thought + r.text : r.text;
  EXPECT_EQ(thought, "Plan ahead");

  auto sessions = chat.all<Session>();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].model, "muse-alpha");
  EXPECT_NE(sessions[0].pid, 0u);
  // The id in the outgoing request equals the one later reported to the client, so it was chosen
  // on the engine's side and not taken from Muse's reply.
  EXPECT_EQ(params("session/start")["sessionId"], sessions[0].id) << "the driver names the session";
  EXPECT_EQ(chat.all<Usage>().size(), 3u) << "tokens, context and the plan window";

  std::vector<json::Value> lines = received();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(json::dump(lines[0]["argv"]), R"(["serve","--trust-workspace"])");
  // A process sees its working directory with symbolic links resolved, so the expected path must
  // be canonical too. Otherwise a temp folder reached through a link would compare unequal.
  EXPECT_EQ(lines[0]["cwd"], std::filesystem::canonical(chat.folder()).string());
  EXPECT_EQ(params("session/start")["workspaceRoot"], std::filesystem::canonical(chat.folder()).string());
}

TEST_F(MuseAgentTest, ApprovalsAndAQuestionAreAnsweredWithinOneTurn) {
  ChatClient chat(environment(), "muse");
  chat.send(1, "WORK");
  auto command = chat.read_event<Request>();
  ASSERT_TRUE(command) << chat.errors();
  EXPECT_EQ(command->request.id, "appr-1");
  EXPECT_EQ(command->request.title, "Allow this command?");
  EXPECT_EQ(command->request.detail, "shell\ntouch marker.txt");
  EXPECT_EQ(command->request.summary, "touch marker.txt");
  EXPECT_EQ(command->request.session_approval, "Allow for this session");
  ASSERT_EQ(command->request.rules.size(), 1u);
  EXPECT_EQ(command->request.rules[0].label, "shell in this workspace");
  chat.respond(1, "appr-1", true);

  auto file = chat.read_event<Request>();
  ASSERT_TRUE(file);
  EXPECT_EQ(file->request.title, "Allow this file change?");
  EXPECT_EQ(file->request.summary, "notes.md");
  // The last argument asks for approval for the whole session. The fake's closing text shows the
  // difference: "appr-2-session" here, "appr-1-once" for the plain approval before.
  chat.respond(1, "appr-2", true, "{}", true);

  auto question = chat.read_event<Request>();
  ASSERT_TRUE(question);
  EXPECT_EQ(question->request.title, "Muse needs your answer");
  ASSERT_EQ(question->request.questions.size(), 1u);
  EXPECT_EQ(question->request.questions[0].header, "Colour");
  // An empty answer object leaves "colour" unanswered. The engine refuses it but keeps the request
  // open, so the same id can be answered again below.
  chat.respond(1, "ask-1", true, R"({})");
  auto refused = chat.read_event<RequestFailed>();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->error, "Answer each question before submitting.");
  chat.respond(1, "ask-1", true, R"({"colour":["Blue"]})");

  auto done = chat.read_event<Done>();
  ASSERT_TRUE(done);
  EXPECT_EQ(done->status, TurnStatus::Completed);
  // The fake repeats everything it was sent, so this one text checks both decisions with their
  // request ids, the chosen label, and the engine's replies to two requests from Muse: an empty
  // result and, for workspace/openFile, JSON-RPC's "method not found" error, -32601.
  EXPECT_TRUE(chat.has_text_containing(
      R"(Decisions: appr-1-once@appr-1-req, appr-2-session@appr-2-req; answers: [{"questionId":"colour",)"
      R"("selectedLabel":"Blue"}]; server: [{},{"code":-32601,"message":"Tavrolith does not handle )"
      R"(workspace/openFile."}])"));
  // Two approvals and one question make three. The refused answer must not count as a resolution.
  EXPECT_EQ(chat.all<RequestResolved>().size(), 3u);
  // One tool reports several activities under the same id. The loop keeps overwriting, so the last
  // state is the one checked.
  std::optional<protocol::Activity> tool;
  for (const Activity& a : chat.all<Activity>()) {
    if (a.activity.id == "tool-1")
      tool = a.activity;
  }
  ASSERT_TRUE(tool);
  EXPECT_EQ(tool->state, ActivityState::Completed);
  EXPECT_EQ(tool->title, "touch marker.txt");
  EXPECT_EQ(tool->output, "ran\n");
}

TEST_F(MuseAgentTest, ASteerBeforeMuseTookTheTurnIsRefused) {
  // The prompt passes this path to the fake, which holds the turn until the file appears. It must
  // not exist before the steer has been refused.
  std::filesystem::path gate = m_home.path() / "gate";
  ChatClient chat(environment(), "muse");
  chat.send(1, "HOLD " + gate.string());
  // Waiting for "Working" makes sure the engine has begun the turn, so the steer meets a turn that
  // Muse has not yet taken rather than no turn at all.
  ASSERT_TRUE(chat.read_until([](const protocol::Envelope& e) {
    const auto* status = std::get_if<Status>(&e.event);
    return status && status->text == "Working";
  })) << chat.errors();
  chat.steer(1, 5, "too early");
  auto steered = chat.read_event<SteerResult>();
  ASSERT_TRUE(steered);
  EXPECT_EQ(steered->request, 5u);
  EXPECT_EQ(steered->error, "Muse has finished this turn. The message is still queued.");
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // test waits for Done.
  std::ofstream(gate) << "go";
  auto done = chat.read_event<Done>();
  ASSERT_TRUE(done);
  EXPECT_EQ(done->status, TurnStatus::Completed);
  EXPECT_FALSE(position("turn/steer")) << "nothing was sent for the refused steer";
}

TEST_F(MuseAgentTest, ASteerOfTheRunningTurnIsTakenAndOneLeftOpenIsAnsweredBeforeDone) {
  ChatClient chat(environment(), "muse");
  chat.send(1, "STEER");
  // This text shows that the turn is running at Muse. A steer sent sooner could be refused as in
  // the test above.
  ASSERT_TRUE(read_shown(chat, "Waiting for steering.")) << chat.errors();
  chat.steer(1, 77, "turn left");
  auto steered = chat.read_event<SteerResult>();
  ASSERT_TRUE(steered);
  // The result carries the number given to steer(), and no error means that Muse took the message.
  EXPECT_EQ(*steered, (SteerResult{77, std::nullopt}));
  ASSERT_TRUE(chat.read_event<Done>());
  EXPECT_TRUE(has_text(chat, "Steered: turn left"));
  EXPECT_EQ(params("turn/steer")["expectedTurnId"], "turn-1");

  // Here the turn ends with the steer still unanswered. Reading the SteerResult first and Done
  // after it proves the order, since the chat has only this one turn to finish.
  ChatClient late(environment(), "muse");
  late.send(1, "LATE");
  ASSERT_TRUE(read_shown(late, "Waiting for steering.")) << late.errors();
  late.steer(1, 78, "more");
  auto answered = late.read_event<SteerResult>();
  ASSERT_TRUE(answered);
  EXPECT_EQ(*answered,
            (SteerResult{78, "Muse finished the turn before it took this message. The message is still queued."}));
  auto done = late.read_event<Done>();
  ASSERT_TRUE(done);
  EXPECT_EQ(done->status, TurnStatus::Completed);
}

TEST_F(MuseAgentTest, StopWithdrawsOpenRequestsInOrderThenInterrupts) {
  ChatClient chat(environment(), "muse");
  chat.send(1, "PENDING");
  // Both requests must have arrived before the stop. Otherwise only one of them might be open and
  // the order of withdrawal could not be checked.
  ASSERT_TRUE(chat.read_event<Request>()) << chat.errors();
  ASSERT_TRUE(chat.read_event<Request>());
  chat.stop();
  auto done = chat.read_event<Done>();
  ASSERT_TRUE(done);
  EXPECT_EQ(*done, (Done{TurnStatus::Interrupted, std::nullopt}));
  EXPECT_EQ(chat.all<RequestResolved>(), (std::vector<RequestResolved>{{"a"}, {"b"}}));
  std::optional<std::size_t> decide = position("approval/decide");
  std::optional<std::size_t> cancel = position("userInput/cancel");
  std::optional<std::size_t> interrupt = position("turn/interrupt:turn-1");
  // All three are checked before they are dereferenced, and the message lists what the fake did
  // read.
  ASSERT_TRUE(decide && cancel && interrupt) << ::testing::PrintToString(muse_methods());
  EXPECT_LT(*decide, *cancel);
  EXPECT_LT(*cancel, *interrupt);
  // An open approval is withdrawn by choosing "no", while the open question gets a cancel request.
  EXPECT_EQ(params("approval/decide")["choiceId"], "no");
}

TEST_F(MuseAgentTest, StopWithAQueuedTurnInterruptsItBeforeTheRunningOne) {
  ChatClient chat(environment(), "muse");
  chat.send(1, "QUEUE");
  ASSERT_TRUE(read_shown(chat, "Queued behind queued-1")) << chat.errors();
  chat.stop();
  auto done = chat.read_event<Done>();
  ASSERT_TRUE(done);
  EXPECT_EQ(*done, (Done{TurnStatus::Interrupted, std::nullopt}));
  // The running turn is interrupted under the commandId that the engine sent with turn/start. That
  // id is no constant, so it is taken from the log.
  std::string command = params("turn/start")["commandId"].get<std::string>();
  std::optional<std::size_t> queued = position("turn/interrupt:queued-1");
  std::optional<std::size_t> running = position("turn/interrupt:" + command);
  ASSERT_TRUE(queued && running) << ::testing::PrintToString(muse_methods());
  EXPECT_LT(*queued, *running);
}

TEST_F(MuseAgentTest, AResumedChatSetsItsAccessAndModelBeforeItsTurn) {
  const std::string session = "0190aaaa-bbbb-7ccc-8ddd-eeeeeeeeeeee";
  ChatClient chat(environment(), "muse");
  // Splices two members into the send: ,"resume":"<session>" followed by the options, which start
  // with their own comma.
  chat.send(1, "hello", R"(,"resume":")" + session + "\"" + muse_options("muse-beta"));
  auto done = chat.read_event<Done>();
  ASSERT_TRUE(done) << chat.errors();
  EXPECT_EQ(done->status, TurnStatus::Completed);
  auto sessions = chat.all<Session>();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].id, session);
  EXPECT_EQ(sessions[0].model, "muse-alpha") << "the model the resumed session had";
  std::vector<std::string> order = muse_methods();
  // The min keeps the end iterator inside the list when fewer than six requests arrived. The
  // comparison then fails and prints the short list.
  std::vector<std::string> opening(order.begin(), order.begin() + std::min<std::size_t>(order.size(), 6));
  EXPECT_EQ(opening, (std::vector<std::string>{"initialize", "initialized", "session/resume",
                                               "session/setApprovalMode", "session/setModel", "turn/start"}));
  // This is the approval mode that the "standard" permission of muse_options() turns into.
  EXPECT_EQ(params("session/setApprovalMode")["mode"], "promptUnmatched");
  // Guards the dereference on the next line. The Session event is already known to exist from the
  // size check above.
  ASSERT_TRUE(first<Usage>(chat));
  EXPECT_LT(*first<Usage>(chat), *first<Session>(chat)) << "the mode was set before the session was reported";
  EXPECT_EQ(params("session/resume")["sessionId"], session);
  EXPECT_TRUE(chat.texts().contains("muse-msg-1")) << "history items were not replayed as new text";
  EXPECT_FALSE(chat.texts().contains("muse-old-2"));
}

TEST_F(MuseAgentTest, AGoneSessionAndAnUnknownSchemaEndTheChatWithTheirText) {
  ChatClient gone(environment(), "muse");
  gone.send(1, "hello", R"(,"resume":"gone-1")");
  auto ended = gone.read_event<Done>();
  ASSERT_TRUE(ended) << gone.errors();
  EXPECT_EQ(*ended, (Done{TurnStatus::Failed,
                          "Muse Code could not resume this conversation's native session: it no longer exists."}));

  // The extra variable makes the fake announce schema 2, while the engine asks for schema 1.
  ChatClient old(environment({"TAVROLITH_FAKE_MUSE_SCHEMA=2"}), "muse");
  old.send(1, "hello");
  auto refused = old.read_event<Done>();
  ASSERT_TRUE(refused) << old.errors();
  EXPECT_EQ(*refused,
            (Done{TurnStatus::Failed, "This Muse Code does not offer MSP schema 1. Update Muse, then send again."}));
}

TEST_F(MuseAgentTest, AUsageLimitIsReportedBeforeDone) {
  ChatClient chat(environment(), "muse");
  // Taken before the send, so the reset time is measured from a moment no later than the fake's
  // own clock reading. If `before` is 1000, a reset from 4590 to 4700 is accepted: about an hour,
  // with room for a slow run.
  std::uint64_t before = static_cast<std::uint64_t>(std::time(nullptr));
  chat.send(1, "LIMIT");
  auto done = chat.read_event<Done>();
  ASSERT_TRUE(done) << chat.errors();
  EXPECT_EQ(*done, (Done{TurnStatus::Failed, "Usage limit reached"}));
  auto limited = chat.all<Limited>();
  ASSERT_EQ(limited.size(), 1u);
  ASSERT_TRUE(limited[0].resets_at);
  EXPECT_GE(*limited[0].resets_at, before + 3590);
  EXPECT_LE(*limited[0].resets_at, before + 3700) << "the exhausted window, not the weekly one";
  // Both positions exist here: one Limited was counted and Done was read.
  EXPECT_LT(*first<Limited>(chat), *first<Done>(chat));
}

TEST_F(MuseAgentTest, RetriesAndTheSessionsEndAreReported) {
  ChatClient chat(environment(), "muse");
  chat.send(1, "RETRY");
  ASSERT_TRUE(chat.read_event<Done>()) << chat.errors();
  EXPECT_TRUE(has_status(chat, "Muse is retrying in 12s (attempt 2 of 5): Model request failed (HTTP 529)"));

  // A second turn on the same client, so this read has to deliver a new Done and not the one from
  // the retry turn.
  chat.send(2, "CLOSED");
  auto closed = chat.read_event<Done>();
  ASSERT_TRUE(closed);
  EXPECT_EQ(*closed, (Done{TurnStatus::Failed, "Muse closed this session (shutdown). Send again to open it again."}));

  // A fresh client, because the session of the first one has just been closed.
  ChatClient gap(environment(), "muse");
  gap.send(1, "GAP");
  auto lost = gap.read_event<Done>();
  ASSERT_TRUE(lost);
  EXPECT_EQ(*lost, (Done{TurnStatus::Failed, "Muse lost part of this conversation's updates. Send again to resume it."}));
}

TEST_F(MuseAgentTest, ASessionClosedBetweenTurnsIsResumedByTheNextMessage) {
  // IDLE: the session closes right after the turn's last line, and the next
  // message goes at once, so that it reaches the engine before or after the
  // close: after it, the message resumes the session; before it, Muse closed
  // the session under the message and the turn fails, saying to send again.
  // CLOSING: the session closes just as the next message comes, always
  // under it. Either way the message sent after the failure resumes the
  // session Muse keeps.
  const std::string closed = "Muse closed this session (idle). Send again to open it again.";
  // Within this loop `first` is the prompt and hides the function template of the same name.
  for (const char* first : {"IDLE", "CLOSING"}) {
    SCOPED_TRACE(first);
    // Both rounds share the fixture's log. Without the removal, the lookups and the count of
    // "initialize" below could pick up lines from the IDLE round.
    std::filesystem::remove(log_path());
    ChatClient chat(environment(), "muse");
    chat.send(1, first);
    ASSERT_TRUE(chat.read_event<Done>()) << chat.errors();
    std::string session = chat.all<Session>().at(0).id;
    chat.send(2, "again", R"(,"resume":")" + session + "\"");
    auto done = chat.read_event<Done>();
    ASSERT_TRUE(done);
    // CLOSING must fail, so it counts as failed even if the turn completed, and the status check
    // then reports it. For IDLE either outcome is accepted, and the turn's own status decides
    // which checks follow.
    const bool failed = std::string_view(first) == "CLOSING" || done->status != TurnStatus::Completed;
    if (failed) {
      EXPECT_EQ(done->status, TurnStatus::Failed);
      EXPECT_EQ(done->error, closed);
      chat.send(3, "third", R"(,"resume":")" + session + "\"");
      done = chat.read_event<Done>();
      ASSERT_TRUE(done);
    }
    EXPECT_EQ(done->status, TurnStatus::Completed) << done->error.value_or("");
    // A new Muse process numbers its items from the start again, so after a
    // failure the answer streams on under the first turn's item.
    EXPECT_TRUE(has_text(chat, failed ? "HelloHello" : "Hello"));
    std::optional<std::size_t> resumed = position("session/resume");
    ASSERT_TRUE(resumed) << ::testing::PrintToString(muse_methods());
    EXPECT_EQ(params("session/resume")["sessionId"], session);
    std::vector<std::string> order = muse_methods();
    // at() throws when the resume was the last request, which fails the test instead of reading
    // past the end.
    EXPECT_EQ(order.at(*resumed + 1), "session/setApprovalMode");
    EXPECT_EQ(order.back(), "turn/start") << "the message went on the resumed session";
    // Only without a failure can a single "initialize" be expected, since after one a new process
    // answers and has to be initialized as well.
    if (!failed) {
      EXPECT_EQ(std::count(order.begin(), order.end(), "initialize"), 1) << "one Muse process serves both turns";
    }
  }
}

}  // namespace
}  // namespace engine::test
