// The OpenCode driver on its own: the call table and the bridge's lines,
// opening and configuring the session, turns, the event stream and the
// results of its calls.
#include <gmock/gmock.h>

#include "providers/opencode/opencode_support.h"

namespace engine::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using protocol::TurnStatus;
namespace event = protocol::event;
using providers::opencode::file_url;
using providers::opencode::message;
using providers::opencode::message_id;
using providers::opencode::usage_limited;
using namespace std::chrono_literals;

// Goes through the agent listing from the first ready line to its failure. Calls are numbered from
// 1 in the order they are made, and an answer is matched to its call by that number, which is why
// the answers below name 1, 2 or the unused 99.
TEST(OpenCodeCallsTest, TheBridgeLinesOutsideATurnAndTheAgentListing) {
  OpenCodeFixture f;
  Effects first = f.feed(R"({"transport":"ready"})");
  ASSERT_EQ(writes(first).size(), 1u);
  // The project directory travels in the query, so its brackets and slash are percent-encoded.
  EXPECT_EQ(json::dump(writes(first)[0]),
            R"({"id":1,"method":"GET","path":"/api/agent?location%5Bdirectory%5D=%2Fproject"})");
  EXPECT_TRUE(f.feed(R"({"transport":"ready"})").empty()) << "a second ready lists nothing";
  // With no turn running, the loss and return of the connection show nothing; the reconnection
  // test at the end covers the same lines within a turn.
  EXPECT_TRUE(f.feed(R"({"transport":"lost"})").empty());
  EXPECT_TRUE(f.feed(R"({"transport":"reconnected"})").empty());
  EXPECT_TRUE(f.feed(R"({"transport":"something else"})").empty());
  // A transport that is no text is passed over like an unknown one, not treated as an error.
  EXPECT_TRUE(f.feed(R"({"transport":3})").empty());
  EXPECT_TRUE(f.feed(f.http(99, 200)).empty()) << "a call never made";

  // Inside the grace window an empty listing is asked again 250 ms later.
  EXPECT_TRUE(f.ok(1, "[]").empty());
  // The poll is given a time ahead of the fixture's clock without moving it, so the next step
  // still counts its 250 ms from the empty answer.
  EXPECT_TRUE(f.driver->poll(f.now + 200ms).empty());
  f.now += 250ms;
  Effects again = f.driver->poll(f.now);
  ASSERT_EQ(writes(again).size(), 1u);
  // Asking again is a new call with its own number, so a late copy of answer 1 can no longer match
  // anything.
  EXPECT_EQ(writes(again)[0]["id"], 2);
  EXPECT_TRUE(f.ok(1, "[]").empty()) << "the same result twice changes nothing";
  // After it the listing fails.
  f.now += 5s;
  EXPECT_EQ(f.fail(f.http(2, 200, "{}")), "OpenCode did not list its agents: the list was empty");

  // The bridge's own error is trimmed before it is shown, and one that holds only blanks gives way
  // to a general sentence.
  OpenCodeFixture g;
  EXPECT_EQ(g.fail(parse(R"({"transport":"failed","error":"   "})")), "OpenCode's server could not be used.");
  EXPECT_EQ(g.fail(parse(R"({"transport":"failed","error":" gone "})")), "gone");
}

// The first call after the agent listing depends on the resume and fork targets. A fork target is
// split at its colon: "a:b" forks session a before message b, "a:" forks it with an empty body,
// and "ab", having no colon, falls back to creating a new session. An id placed in a path is
// percent-encoded, so "ses 1" becomes ses%201.
TEST(OpenCodeCallsTest, OpeningASessionCreatesResumesOrForks) {
  struct Case {
    const char* info;
    std::optional<std::string> resume;
    std::optional<std::string> fork;
    protocol::Mode mode;
    std::string call;
    std::string body;
  };
  // Only the start of the body is compared, because further members such as the title follow the
  // agent.
  const std::string rules_start = R"({"location":{"directory":"/project"},"agent":)";
  const Case cases[] = {
      {"new", {}, {}, protocol::Mode::Ask, "POST /api/session", rules_start + R"("build")"},
      {"plan", {}, {}, protocol::Mode::Plan, "POST /api/session", rules_start + R"("plan")"},
      {"resume", "ses 1", {}, protocol::Mode::Agent, "GET /api/session/ses%201", ""},
      {"fork", {}, "a:b", protocol::Mode::Agent, "POST /api/session/a/fork", R"({"before":"b"})"},
      {"fork at start", {}, "a:", protocol::Mode::Agent, "POST /api/session/a/fork", "{}"},
      {"fork without colon", {}, "ab", protocol::Mode::Agent, "POST /api/session", rules_start + R"("build")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.info);
    protocol::SessionOptions options;
    options.mode = c.mode;
    OpenCodeFixture f(options, c.resume);
    f.driver->set_fork_target(c.fork);
    // The title comes from the first line with something on it, trimmed. The two blank lines are
    // skipped and "second" is left out, which gives "First line".
    f.driver->initialize(prompt("\n  \r\n  First line  \nsecond"));
    // Call 1 has not been made yet, so this answer must open nothing. The real listing follows
    // once the bridge is ready.
    Effects opening = f.ok(1, R"([{"id":"build"}])");
    ASSERT_EQ(writes(opening).size(), 0u) << "the listing was never asked";
    Effects listing = f.feed(R"({"transport":"ready"})");
    opening = f.ok(f.last_id(listing), R"([{"id":"build"}])");
    ASSERT_EQ(calls_of(opening).size(), 1u);
    EXPECT_EQ(calls_of(opening)[0], c.call);
    const json::Value sent = writes(opening)[0];
    // An empty expected body means the row does not check it, as for the GET that resumes a
    // session.
    if (!c.body.empty()) {
      EXPECT_THAT(json::dump(sent["body"]), StartsWith(c.body));
    }
    if (c.call == "POST /api/session") {
      EXPECT_EQ(sent["body"]["title"], "First line");
    }
  }
}

// Each of these answers belongs to the call that opens the session, so it ends the chat with an
// error instead of finishing a turn with a Done event. A session counts as gone either by status
// 404 or by its tag, even under status 500. Other failures quote the server's message, with a
// separate sentence for forks.
TEST(OpenCodeCallsTest, OpenFailuresEndTheChatWithTheirOwnTexts) {
  struct Case {
    const char* info;
    std::optional<std::string> resume;
    std::optional<std::string> fork;
    std::uint64_t status;
    std::string body;
    std::string error;
  };
  // The 302 row shows that a redirect is a failure too. Status 201 is accepted as success, but
  // success without a usable id, whether missing or empty, still cannot open the session.
  const Case cases[] = {
      {"gone by status", "ses_old", {}, 404, R"({"message":"whatever"})",
       "OpenCode could not resume this conversation's native session: it no longer exists."},
      {"gone by tag", "ses_old", {}, 500, R"({"_tag":"SessionNotFoundError","message":"x"})",
       "OpenCode could not resume this conversation's native session: it no longer exists."},
      {"resume other", "ses_old", {}, 500, R"({"message":"boom"})", "OpenCode did not open a session: boom"},
      {"create", {}, {}, 302, R"({"message":"moved"})", "OpenCode did not open a session: moved"},
      {"fork", {}, "a:b", 400, R"({"message":"bad"})", "OpenCode could not fork this conversation: bad"},
      {"empty id", {}, {}, 200, R"({"data":{"id":""}})", "OpenCode did not report its session."},
      {"no id", {}, {}, 201, R"({"title":"x"})", "OpenCode did not report its session."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.info);
    OpenCodeFixture f({}, c.resume);
    f.driver->set_fork_target(c.fork);
    Effects listing = f.feed(R"({"transport":"ready"})");
    Effects opening = f.ok(f.last_id(listing), R"([{"id":"build"}])");
    // The fixture's fail hands back the error text of the reading, which is why no events are
    // looked at here.
    EXPECT_EQ(f.fail(f.http(f.last_id(opening), c.status, c.body)), c.error);
  }
}

// When the reported agent and permissions already match, opening leads straight to the prompt with
// no setting in between.
TEST(OpenCodeCallsTest, TheOpenSessionReportsItselfAndSendsTheFirstPrompt) {
  OpenCodeFixture f;
  Effects opened = f.open("hello");
  EXPECT_EQ(events<event::Session>(opened), (std::vector{event::Session{"ses_root", "", 4660}}));
  ASSERT_EQ(calls_of(opened), (std::vector<std::string>{"POST /api/session/ses_root/prompt"}))
      << "agent and rules already in line: no setting";
  json::Value body = writes(opened)[0]["body"];
  EXPECT_EQ(body["text"], "hello");
  // The driver chooses this id itself and sends it along. It can then withdraw the prompt without
  // having had an answer, and it uses the same id in the turn's own id.
  EXPECT_EQ(body["id"], f.driver->prompt_id());
  // Without images the member is left out altogether rather than sent as an empty list.
  EXPECT_EQ(json::dump(body).find("files"), std::string::npos);
  EXPECT_EQ(events<event::Status>(opened), (std::vector{event::Status{"Working"}}));
}

// The settings go out one at a time, in the order agent, permissions, model, each waiting for the
// answer to the one before, and the prompt goes last. Sending the prompt earlier would start the
// turn under the wrong agent or rules.
TEST(OpenCodeCallsTest, ConfigurationSendsEachSettingThatDiffersOnceThenThePrompt) {
  protocol::SessionOptions options;
  options.mode = protocol::Mode::Plan;
  // Only the first slash separates the provider from the model, so this is provider "p" with model
  // "m/x".
  options.model = "p/m/x";
  options.effort = "high";
  OpenCodeFixture f(options);
  f.driver->initialize(prompt("go"));
  Effects listing = f.feed(R"({"transport":"ready"})");
  Effects opening = f.ok(f.last_id(listing), R"([{"id":"plan"}])");
  // The effort is sent as the model's variant, already when the session is created.
  EXPECT_EQ(writes(opening)[0]["body"]["model"].dump(), R"({"id":"m/x","providerID":"p","variant":"high"})");
  // The server reports other settings than asked for: each is set in turn.
  Effects step = f.ok(f.last_id(opening), R"({"id":"ses_root","agent":"build","permissions":[],
                                              "model":{"id":"m/x","providerID":"p"}})");
  // The model reported is the one the server named, put together again as provider, slash and id.
  EXPECT_EQ(events<event::Session>(step)[0].model, "p/m/x");
  EXPECT_THAT(kinds(step).front(), "session");
  ASSERT_EQ(calls_of(step), (std::vector<std::string>{"POST /api/session/ses_root/agent"}));
  EXPECT_EQ(writes(step)[0]["body"].dump(), R"({"agent":"plan"})");
  step = f.ok(f.last_id(step));
  ASSERT_EQ(calls_of(step), (std::vector<std::string>{"PATCH /api/session/ses_root"}));
  // The rules are compared with what the driver itself gives for the agent, so the test does not
  // repeat their content.
  EXPECT_EQ(writes(step)[0]["body"]["permissions"], f.driver->rules_for("plan"));
  step = f.ok(f.last_id(step));
  ASSERT_EQ(calls_of(step), (std::vector<std::string>{"POST /api/session/ses_root/model"}))
      << "a model without the variant is sent again";
  step = f.ok(f.last_id(step));
  ASSERT_EQ(calls_of(step), (std::vector<std::string>{"POST /api/session/ses_root/prompt"}));

  // A refused setting ends the turn.
  OpenCodeFixture g(options);
  g.driver->initialize(prompt("go"));
  listing = g.feed(R"({"transport":"ready"})");
  opening = g.ok(g.last_id(listing), R"([{"id":"plan"}])");
  step = g.ok(g.last_id(opening), R"({"id":"ses_root","agent":"build"})");
  Effects ended = g.feed(g.http(g.last_id(step), 400, R"({"message":"no such agent"})"));
  EXPECT_EQ(events<event::Done>(ended),
            (std::vector{event::Done{TurnStatus::Failed, "OpenCode did not accept the agent setting: no such agent"}}));

  // A model choice without its provider fails the turn before any request.
  protocol::SessionOptions bare;
  bare.model = "lonely";
  OpenCodeFixture h(bare);
  h.driver->initialize(prompt("go"));
  listing = h.feed(R"({"transport":"ready"})");
  opening = h.ok(h.last_id(listing), R"([{"id":"build"}])");
  // A model without a provider cannot be put in the request, so the session is created without
  // one. The failure comes once the session is open, and neither a setting nor the prompt is sent.
  EXPECT_FALSE(writes(opening)[0]["body"].contains("model"));
  Effects failed = h.ok(h.last_id(opening), R"({"id":"ses_root"})");
  EXPECT_EQ(writes(failed).size(), 0u);
  EXPECT_EQ(events<event::Done>(failed).at(0).error,
            "OpenCode model IDs name their provider. Refresh models and choose again.");
}

// Follows one turn from the prompt to its end. The prompt has to be matched with its inbox id and
// reported delivered before the reply counts as its own, and the end of the run then closes the
// turn.
TEST(OpenCodeTurnsTest, AReplyStreamsAndTheRunsEndCompletesTheTurn) {
  OpenCodeFixture f;
  Effects opened = f.open();
  const std::uint64_t prompt_call = f.last_id(opened);
  // Deltas before the prompt's inbox id is known stream; the inbox id known
  // but undelivered, they are dropped.
  EXPECT_EQ(f.emit("session.text.delta", R"({"assistantMessageID":"m0","delta":"early"})").size(), 1u);
  // The answer shows nothing itself, but it gives the prompt its inbox id. From here until
  // delivery, deltas are taken to belong to something else and are dropped.
  EXPECT_TRUE(f.ok(prompt_call, R"({"id":"in_1"})").empty());
  EXPECT_TRUE(f.emit("session.text.delta", R"({"assistantMessageID":"m0","delta":"x"})").empty());
  // Delivery is recognised by the inbox id from the answer above. It only changes state and shows
  // nothing.
  EXPECT_TRUE(f.emit("session.inbox.delivered", R"({"inboxID":"in_1"})").empty());
  EXPECT_TRUE(f.driver->prompt_delivered());
  EXPECT_TRUE(f.emit("session.execution.started").empty());

  // With no ordinal in the event, 0 is used, which gives the id oc-m1-0.
  EXPECT_EQ(events<event::Text>(f.emit("session.text.delta", R"({"assistantMessageID":"m1","delta":"Hel"})")),
            (std::vector{event::Text{"oc-m1-0", "Hel", true}}));
  // The closing event carries the whole text, not the rest of it, and its last field is false to
  // mark it as final.
  EXPECT_EQ(events<event::Text>(
                f.emit("session.text.ended", R"({"assistantMessageID":"m1","ordinal":2,"text":"Hello"})")),
            (std::vector{event::Text{"oc-m1-2", "Hello", false}}));
  // Reasoning and text may share the id oc-m1-0; the kind of event tells them apart.
  Effects thought = f.emit("session.reasoning.delta", R"({"assistantMessageID":"m1","delta":"hm"})");
  EXPECT_EQ(events<event::Reasoning>(thought), (std::vector{event::Reasoning{"oc-m1-0", "hm", true}}));
  EXPECT_TRUE(events<event::Text>(thought).empty());
  // A delta of the wrong type is dropped without failing the turn.
  EXPECT_TRUE(f.emit("session.text.delta", R"({"assistantMessageID":"m1","delta":5})").empty());

  // Values from the server are bounded before they are shown: an attempt of -2 appears as 1, and
  // the message of 300 letters is cut to 200.
  Effects retry = f.emit("session.retry.scheduled",
                         R"({"attempt":-2,"error":{"message":")" + std::string(300, 'e') + R"("}})");
  EXPECT_EQ(kinds(retry), (std::vector<std::string>{"retry:Retrying (attempt 1): " + std::string(200, 'e')}));

  Effects ended = f.emit("session.execution.succeeded");
  // The turn's id is given before the end is reported, so a reader of Done already has it.
  EXPECT_THAT(kinds(ended), ElementsAre("turn_id", "done"));
  EXPECT_EQ(events<event::TurnId>(ended)[0].id, "ses_root:" + f.driver->prompt_id());
  EXPECT_EQ(events<event::Done>(ended)[0].status, TurnStatus::Completed);
  EXPECT_FALSE(f.driver->busy());
}

// Checks which refusal wins when several apply. Skill attachments are refused before the driver
// looks at its own state, so the same text comes back with no session open, during a run, and for
// begin and steer alike.
TEST(OpenCodeTurnsTest, BeginAndSteerRefusals) {
  OpenCodeFixture f;
  attachments::Prompt skilled = prompt("x");
  // An attachment with nothing filled in is enough, because its mere presence is refused.
  skilled.skills.push_back(protocol::Attachment{});
  const std::string skills = "Codex skill attachments cannot be used with OpenCode. Remove them and send again.";
  EXPECT_EQ(f.driver->begin(skilled).error().message, skills);
  // A driver whose session is not open yet already counts as busy, since the first prompt comes
  // through initialize and not through begin.
  EXPECT_EQ(f.driver->begin(prompt("x")).error().message, "This conversation already has an active request.");
  f.run();
  EXPECT_EQ(f.driver->begin(skilled).error().message, skills);
  EXPECT_EQ(f.driver->steer(1, skilled).error().message, skills);
  EXPECT_EQ(f.driver->begin(prompt("x")).error().message, "This conversation already has an active request.");

  // While configuring (prompt not sent yet) a steer is refused.
  protocol::SessionOptions options;
  options.mode = protocol::Mode::Plan;
  OpenCodeFixture g(options);
  g.driver->initialize(prompt("go"));
  Effects listing = g.feed(R"({"transport":"ready"})");
  Effects opening = g.ok(g.last_id(listing), R"([{"id":"plan"}])");
  // The reported agent differs from the one plan mode needs, so a setting is now waiting for its
  // answer and the prompt has not been sent.
  Effects step = g.ok(g.last_id(opening), R"({"id":"ses_root","agent":"build"})");
  EXPECT_EQ(events<event::Status>(step), (std::vector{event::Status{"Planning"}}));
  // A steer needs a prompt that has been sent. Before that the caller gets the same answer as
  // after the end of a turn, so the message stays in its queue.
  EXPECT_EQ(g.driver->steer(1, prompt("more")).error().message,
            "OpenCode has finished this turn. The message is still queued.");
}

// A steer has two ids: the caller's number, used in SteerResult, and the inbox id from the
// server's answer. A result is reported once both the answer and the delivery are in, whichever
// comes first, or at the end of the turn if the delivery never came.
TEST(OpenCodeTurnsTest, SteersAreReportedOnDeliveryAndWithdrawnAtTheEnd) {
  OpenCodeFixture f;
  f.run();
  Effects sent = f.driver->steer(7, prompt("also this")).value();
  // Unlike the first prompt, a steer carries no id of its own, so only the server's answer can
  // link it to an inbox entry.
  EXPECT_EQ(writes(sent)[0]["body"].dump(), R"({"text":"also this","delivery":"steer"})");
  EXPECT_TRUE(f.ok(f.last_id(sent), R"({"id":"in_7"})").empty());
  Effects delivered = f.emit("session.inbox.delivered", R"({"inboxID":"in_7"})");
  // No error text means that the steer was read.
  EXPECT_EQ(events<event::SteerResult>(delivered), (std::vector{event::SteerResult{7, std::nullopt}}));
  EXPECT_TRUE(f.emit("session.inbox.delivered", R"({"inboxID":"in_7"})").empty()) << "exactly once";

  // Delivered before its answer: reported by the answer at once.
  Effects early = f.driver->steer(8, prompt("quick")).value();
  // At this point in_8 belongs to no known steer. The driver has to remember the delivery until
  // the answer names the same id.
  f.emit("session.inbox.delivered", R"({"inboxID":"in_8"})");
  EXPECT_EQ(events<event::SteerResult>(f.ok(f.last_id(early), R"({"id":"in_8"})")),
            (std::vector{event::SteerResult{8, std::nullopt}}));

  // Two still queued when the turn ends: one known to the inbox.
  Effects nine = f.driver->steer(9, prompt("a")).value();
  // This answer makes the difference between the two: 9 now has an inbox id and can be withdrawn
  // from the server, while 10 has none and no DELETE is made for it.
  f.ok(f.last_id(nine), R"({"id":"in_9"})");
  (void)f.driver->steer(10, prompt("b")).value();
  Effects ended = f.emit("session.execution.succeeded");
  EXPECT_EQ(calls_of(ended), (std::vector<std::string>{"DELETE /api/session/ses_root/inbox/in_9"}));
  const std::string late = "OpenCode finished the turn before it read this message. The message is still queued.";
  // Both are reported as unread all the same, in the order they were sent, so that the caller
  // keeps them queued.
  EXPECT_EQ(events<event::SteerResult>(ended), (std::vector{event::SteerResult{9, late}, event::SteerResult{10, late}}));
  // The results must come before the end of the turn, while the steers still belong to it.
  EXPECT_EQ(kinds(ended).back(), "done");
}

// Stopping depends on how far the prompt has come. While its inbox id is unknown, the stop is only
// noted and the answer carries it out; once the prompt is running, the interrupt goes out at once
// and the run's own end finishes the turn.
TEST(OpenCodeTurnsTest, StopWithdrawsTheQueuedPromptAndInterrupts) {
  // Before the prompt's inbox id is known: no interrupt; the answer interrupts.
  OpenCodeFixture f;
  Effects opened = f.open();
  EXPECT_TRUE(writes(f.driver->stop()).empty());
  Effects answered = f.ok(f.last_id(opened), R"({"id":"in_1"})");
  // The queued prompt is withdrawn before the interrupt, so that it cannot start a run after the
  // interrupt has been handled.
  EXPECT_EQ(calls_of(answered), (std::vector<std::string>{"DELETE /api/session/ses_root/inbox/in_1",
                                                          "POST /api/session/ses_root/interrupt?resume=false"}));
  // No run was ever started here, so no end event can be expected and the answer to the interrupt
  // has to finish the turn.
  Effects ended = f.ok(f.last_id(answered), R"({"interrupted":true})");
  EXPECT_EQ(events<event::Done>(ended), (std::vector{event::Done{TurnStatus::Interrupted, std::nullopt}}));

  // Delivered and running: only the interrupt; the run's end finishes.
  OpenCodeFixture g;
  g.run();
  // The tool is left open on purpose, to show what becomes of it when the run is cut off.
  g.emit("session.tool.input.started", R"({"id":"t1","name":"bash"})");
  Effects stopped = g.driver->stop();
  EXPECT_EQ(calls_of(stopped), (std::vector<std::string>{"POST /api/session/ses_root/interrupt?resume=false"}));
  EXPECT_TRUE(g.ok(g.last_id(stopped), R"({"interrupted":true})").empty()) << "the run is still busy";
  Effects end = g.emit("session.execution.interrupted");
  // The open tool is closed before Done, so no activity is left running after the turn's end.
  EXPECT_THAT(kinds(end), ElementsAre("turn_id", "activity", "done"));
  EXPECT_EQ(events<event::Activity>(end)[0].activity.state, protocol::ActivityState::Interrupted);
  EXPECT_EQ(events<event::Done>(end)[0].status, TurnStatus::Interrupted);
}

// A tool is followed by its id from its start through its call to its result, and each step
// updates the same activity.
TEST(OpenCodeTurnsTest, ToolsBecomeActivities) {
  OpenCodeFixture f;
  f.run();
  // The question tool gives no activity at all.
  EXPECT_TRUE(f.emit("session.tool.input.started", R"({"id":"q","name":"question"})").empty());
  Effects started = f.emit("session.tool.input.started", R"({"id":"t1","name":"bash"})");
  EXPECT_EQ(kinds(started).size(), 2u);
  Effects called = f.emit("session.tool.called", R"({"id":"t1","input":{"command":"make test"}})");
  ASSERT_EQ(events<event::Activity>(called).size(), 1u);
  EXPECT_EQ(events<event::Activity>(called)[0].activity.state, protocol::ActivityState::Running);

  // Expected state and exit code for one success event. The event's name does not decide the
  // state: a nonzero exit code turns it into a failure.
  struct Case {
    const char* info;
    std::string data;
    protocol::ActivityState state;
    std::optional<std::int64_t> exit;
  };
  // An exit of 1e300 fits no integer. It is treated as if no code had been given, so the activity
  // completes without one.
  const Case cases[] = {
      {"exit 2", R"({"metadata":{"exit":2}})", protocol::ActivityState::Failed, 2},
      {"exit 0", R"({"metadata":{"exit":0}})", protocol::ActivityState::Completed, 0},
      {"no exit", R"({"content":"ok"})", protocol::ActivityState::Completed, std::nullopt},
      {"huge exit", R"({"metadata":{"exit":1e300}})", protocol::ActivityState::Completed, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.info);
    json::Value data = parse(c.data);
    // The same tool is finished again in each row, so the state always comes from the latest event
    // and not from the first result.
    data["id"] = "t1";
    Effects done = f.emit("session.tool.success", data.dump());
    ASSERT_EQ(events<event::Activity>(done).size(), 1u);
    EXPECT_EQ(events<event::Activity>(done)[0].activity.state, c.state);
    EXPECT_EQ(events<event::Activity>(done)[0].activity.exit_code, c.exit);
  }
  // An error of type aborted means the tool was stopped, which is shown as interrupted and not as
  // failed. Its message becomes the activity's output.
  Effects failed = f.emit("session.tool.failed", R"({"id":"t1","error":{"type":"aborted","message":"stop"}})");
  EXPECT_EQ(events<event::Activity>(failed)[0].activity.state, protocol::ActivityState::Interrupted);
  EXPECT_EQ(events<event::Activity>(failed)[0].activity.output, "stop");

  Effects todo_start = f.emit("session.tool.input.started", R"({"id":"t2","name":"todowrite"})");
  Effects todo = f.emit("session.tool.called", R"({"id":"t2","input":{"todos":[{"content":"a","status":"pending"}]}})");
  // The task list is given before the activity of the tool that wrote it.
  EXPECT_THAT(kinds(todo), ElementsAre("tasks", "activity"));
}

// A subagent can outlive the tool call that started it. The call succeeds with the status running
// and names the child's session. From then on the end of the root's run is not the end of the
// turn, which waits for the child and then for five quiet seconds.
TEST(OpenCodeTurnsTest, ABackgroundSubagentHoldsTheTurnUntilItEnds) {
  OpenCodeFixture f;
  f.run();
  f.emit("session.tool.input.started", R"({"id":"t1","name":"Task"})");
  Effects bg = f.emit("session.tool.success", R"({"id":"t1","metadata":{"sessionID":"ses_kid","status":"running"}})");
  // Although the tool call itself succeeded, the activity stays open, because it stands for the
  // child's work.
  EXPECT_EQ(events<event::Activity>(bg)[0].activity.state, protocol::ActivityState::Running);
  EXPECT_EQ(f.driver->background().size(), 1u);
  Effects waiting = f.emit("session.execution.succeeded");
  EXPECT_EQ(events<event::Status>(waiting), (std::vector{event::Status{"Waiting for background subagents"}}));
  // A settle deadline while the child still runs does nothing.
  EXPECT_TRUE(f.driver->poll(f.now + 10s).empty());
  // The event names the child's session. It closes the activity that the child belongs to, but
  // does not end the turn yet.
  Effects child = f.feed(f.event_line("session.execution.succeeded", R"({"sessionID":"ses_kid"})", false));
  EXPECT_EQ(events<event::Activity>(child)[0].activity.state, protocol::ActivityState::Completed);
  // Four seconds are too short and five are enough, which leaves the root time to start again on
  // the child's result.
  EXPECT_TRUE(f.driver->poll(f.now + 4s).empty());
  f.now += 5s;
  EXPECT_EQ(events<event::Done>(f.driver->poll(f.now)).size(), 1u);
}

// An entry was put in the inbox and never reported delivered, so another run may still follow. The
// end is held for that reason, where a turn without such an entry would end at once.
TEST(OpenCodeTurnsTest, AnEndWithAnEnqueuedSteerSettlesAfterFiveQuietSeconds) {
  OpenCodeFixture f;
  f.run();
  f.emit("session.inbox.enqueued", R"({"inboxID":"in_x"})");
  EXPECT_TRUE(f.emit("session.execution.succeeded").empty());
  f.now += 5s;
  EXPECT_EQ(kinds(f.driver->poll(f.now)).back(), "done");
}

// The message shown is chosen in steps. An error from a failed step wins over the run's own error
// unless the step was merely aborted, a blank message is replaced by a general one, and a long one
// is cut to 2000 characters.
TEST(OpenCodeTurnsTest, RunFailuresEndTheTurnWithTheirMessages) {
  struct Case {
    const char* info;
    std::string step_error;
    std::string end_error;
    std::string message;
    bool limited;
  };
  const std::string long_text(2500, 'x');
  // The last two rows share status 402 but not the outcome. The free limit is known by its type
  // and counts as a usage limit, while a rate limit with that status is a matter of payment and
  // keeps its plain message. The sign-in row replaces the server's "401" with what the user has to
  // do.
  const Case cases[] = {
      {"auth", "", R"({"type":"provider.auth","message":"401"})",
       "OpenCode's model provider is signed out. Run opencode auth login in Terminal, then send again.", false},
      {"step error wins", R"({"message":"step broke"})", R"({"message":"run broke"})", "step broke", false},
      {"aborted step ignored", R"({"type":"aborted","message":"x"})", R"({"message":"run broke"})", "run broke",
       false},
      {"blank", "", R"({"message":"  "})", "OpenCode's run failed.", false},
      {"long", "", R"({"message":")" + long_text + R"("})", std::string(2000, 'x'), false},
      {"free limit", "", R"({"type":"provider.free-limit","status":402,"message":"free tier used"})",
       "OpenCode's model provider reached a usage limit: free tier used", true},
      {"billing rate limit", "", R"({"type":"provider.rate-limit","status":402,"message":"pay"})", "pay", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.info);
    OpenCodeFixture f;
    f.run();
    // An empty step error means that no step failed, so the event is left out.
    if (!c.step_error.empty())
      f.emit("session.step.failed", R"({"error":)" + c.step_error + "}");
    Effects ended = f.emit("session.execution.failed", R"({"error":)" + c.end_error + "}");
    EXPECT_EQ(events<event::Done>(ended), (std::vector{event::Done{TurnStatus::Failed, c.message}}));
    // A usage limit is announced by an event of its own in addition to the failed Done.
    EXPECT_EQ(events<event::Limited>(ended).size(), c.limited ? 1u : 0u);
  }
}

// A limit is recognised either by the error's type or, as in the rows with an empty object, by the
// wording alone. In the wording, "limit" must stand as a whole word before the dot: "limits" and
// "limité" do not count, while a dash ends the word.
TEST(OpenCodeTurnsTest, UsageLimitsAndTheirResetTimes) {
  struct Case {
    const char* info;
    std::string run;
    std::string text;
    bool limit;
    std::optional<std::uint64_t> resets;
  };
  // Reset times are whole seconds. A delay of 1500 ms rounds up to k_wall + 2, and a reset at
  // 1767229200500 ms drops its half second. A time in the past or below zero gives no reset time
  // but remains a limit, and one too large for 64 bits becomes the largest value. A phrase about
  // the balance overrules the type, so that row is no limit.
  const Case cases[] = {
      {"hit your limit", "{}", "You've hit your usage limit · upgrade", true, std::nullopt},
      {"limits is not limit", "{}", "You've hit your limits · upgrade", false, std::nullopt},
      {"limit after the dot", "{}", "You've hit your quota · limit", false, std::nullopt},
      {"a dash ends the word", "{}", "You've hit your limit—upgrade", true, std::nullopt},
      {"letters of any script are part of it", "{}", "You've hit your limité here", false, std::nullopt},
      {"retry after", R"({"type":"provider.quota","retryAfterMs":1500})", "x", true, k_wall + 2},
      {"resets at ms", R"({"type":"provider.go-limit","resetsAt":1767229200500})", "x", true, 1767229200},
      {"resets in the past", R"({"type":"provider.go-limit","resetsAt":1000})", "x", true, std::nullopt},
      {"hostile reset", R"({"type":"provider.go-limit","resetsAt":1e300})", "x", true, UINT64_MAX},
      {"hostile retry", R"({"type":"provider.go-limit","retryAfterMs":1e300})", "x", true, UINT64_MAX},
      {"negative reset", R"({"type":"provider.go-limit","resetsAt":-5e20})", "x", true, std::nullopt},
      {"text reset", R"({"type":"provider.rate-limit"})", "slow down. Resets at 2026-01-01T01:00:00Z.", true,
       k_wall + 3600},
      {"billing phrase", R"({"type":"provider.quota"})", "Insufficient balance", false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.info);
    // The wall time is passed in, so a relative delay and the check for a past time do not depend
    // on when the test runs.
    Effects got = usage_limited(parse(c.run), json::Value(), c.text, k_wall);
    ASSERT_EQ(got.size(), c.limit ? 1u : 0u);
    if (c.limit) {
      EXPECT_EQ(events<event::Limited>(got)[0].resets_at, c.resets);
    }
  }
}

// Checks the pure helpers behind a prompt, with no driver involved.
TEST(OpenCodeTurnsTest, PromptBodiesFileUrlsAndMessageIds) {
  EXPECT_EQ(file_url("/home/u/My Pic.png"), "file:///home/u/My%20Pic.png");
  // A drive path gets a slash in front and its backslashes turned, so that the drive letter is
  // part of the path and not taken for a host.
  EXPECT_EQ(file_url("C:\\x\\y.png"), "file:///C:/x/y.png");
  // A byte that is not UTF-8 becomes the replacement character, whose three bytes are then
  // percent-encoded as %EF%BF%BD.
  EXPECT_EQ(file_url(std::string("/a/\xff.png")), "file:///a/%EF%BF%BD.png");
  attachments::Prompt two = prompt("look");
  two.images.push_back({"/home/u/My Pic.png", "", "image/png"});
  two.images.push_back({"/x/b.png", "", "image/png"});
  // The name shown is the last part of the path and keeps its space, while the address beside it
  // is encoded.
  EXPECT_EQ(message(two).dump(),
            R"({"text":"look","files":[{"uri":"file:///home/u/My%20Pic.png","name":"My Pic.png"},)"
            R"({"uri":"file:///x/b.png","name":"b.png"}]})");

  std::vector<std::string> ids;
  for (int i = 0; i < 50; ++i)
    ids.push_back(message_id());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // The prefix msg_ is followed by 26 characters.
    ASSERT_EQ(ids[i].size(), 30u);
    EXPECT_THAT(ids[i], StartsWith("msg_"));
    if (i > 0) {
      // The first 16 characters, msg_ and the 12 after it, must rise strictly from one id to the
      // next. The ids are made in a tight loop, so a clock reading alone may not be enough to tell
      // neighbours apart. The 14 characters after that are not compared.
      EXPECT_LT(ids[i - 1].substr(0, 16), ids[i].substr(0, 16)) << "ids ascend";
    }
  }
}

TEST(OpenCodeResultsTest, PromptResultsAndUnknownCalls) {
  // A prompt whose queue id was already reported delivered counts at once;
  // a held early end then ends the turn.
  OpenCodeFixture f;
  Effects opened = f.open();
  // The delivery comes before the answer that says in_1 is this prompt, so the driver cannot match
  // it yet and has to keep it.
  f.emit("session.inbox.delivered", R"({"inboxID":"in_1"})");
  f.emit("session.execution.started");
  EXPECT_TRUE(f.emit("session.execution.succeeded").empty()) << "held until the prompt's id is known";
  // This answer settles everything at once: the id matches the delivery already seen, so the run
  // that ended was this prompt's and the turn can finish.
  Effects answered = f.ok(f.last_id(opened), R"({"id":"in_1"})");
  EXPECT_EQ(kinds(answered).back(), "done");

  // A prompt that the bridge could not deliver: withdrawn, and the next turn
  // asks which sessions run first.
  OpenCodeFixture g;
  opened = g.open();
  // Status 0 with an error text is how the bridge reports a request that got no answer. The server
  // may still have queued the prompt, which is why it has to be withdrawn.
  json::Value lost = OpenCodeFixture::http(g.last_id(opened), 0);
  lost["error"] = "no answer in time";
  Effects failed = g.feed(lost);
  // No inbox id was ever learned, so the withdrawal uses the id the driver had chosen for the
  // prompt.
  EXPECT_EQ(calls_of(failed)[0], "DELETE /api/session/ses_root/inbox/" + g.driver->prompt_id());
  EXPECT_EQ(events<event::Done>(failed).at(0).error, "OpenCode did not accept the message: no answer in time");
  // After a lost prompt the driver cannot know whether the root is running. It asks first and
  // holds back the new prompt.
  Effects next = g.driver->begin(prompt("again")).value();
  EXPECT_EQ(calls_of(next), (std::vector<std::string>{"GET /api/session/active"}));
  // The root is busy: stale listings of the root, then the reset.
  Effects stale = g.ok(g.last_id(next), R"({"ses_root":{"type":"busy"},"other":{"type":"idle"}})");
  EXPECT_EQ(calls_of(stale), (std::vector<std::string>{"GET /api/session/ses_root/permission",
                                                       "GET /api/session/ses_root/form"}));
  // Two calls are open at once, so each is answered by its own number; last_id would find only the
  // second. The waiting permission is answered, but the reset has to wait for the forms as well.
  Effects perms = g.ok(writes(stale)[0]["id"].get<std::uint64_t>(), R"([{"id":"p1"}])");
  EXPECT_EQ(calls_of(perms), (std::vector<std::string>{"POST /api/session/ses_root/permission/p1/reply"}));
  Effects forms = g.ok(writes(stale)[1]["id"].get<std::uint64_t>(), R"([{"id":"f1"}])");
  // With both listings dealt with, the form is removed and the old run is interrupted.
  EXPECT_EQ(calls_of(forms), (std::vector<std::string>{"DELETE /api/session/ses_root/form/f1",
                                                       "POST /api/session/ses_root/interrupt?resume=false"}));
  // The last call was the interrupt. Its answer alone releases the prompt; the permission reply
  // and the removal of the form are not waited for.
  Effects reset = g.ok(g.last_id(forms));
  EXPECT_EQ(calls_of(reset), (std::vector<std::string>{"POST /api/session/ses_root/prompt"}));
}

// Events may have been missed while the connection was down, so the driver asks for the present
// state instead of waiting for an end that may already have passed.
TEST(OpenCodeResultsTest, AReconnectionReadsTheRunningStateAndEndsAFinishedRun) {
  OpenCodeFixture f;
  f.run();
  EXPECT_EQ(events<event::Status>(f.feed(R"({"transport":"lost"})")),
            (std::vector{event::Status{"Reconnecting to OpenCode"}}));
  Effects back = f.feed(R"({"transport":"reconnected"})");
  EXPECT_EQ(calls_of(back), (std::vector<std::string>{"GET /api/session/active"}));
  // An empty object means that no session is running. That alone does not tell how the run ended,
  // so the latest messages are read next.
  Effects active = f.ok(f.last_id(back), "{}");
  EXPECT_EQ(calls_of(active), (std::vector<std::string>{"GET /api/session/ses_root/message?order=desc&limit=50"}));
  // The list runs from newest to oldest. The idle entry stands before the user's in_1, so it came
  // after this turn's prompt and its outcome is the turn's outcome: succeeded becomes Completed.
  Effects ended = f.ok(f.last_id(active), R"([{"type":"assistant"},{"type":"idle","outcome":"succeeded"},
                                               {"type":"user","id":"in_1"}])");
  EXPECT_EQ(events<event::Done>(ended), (std::vector{event::Done{TurnStatus::Completed, std::nullopt}}));
}

}  // namespace
}  // namespace engine::test
