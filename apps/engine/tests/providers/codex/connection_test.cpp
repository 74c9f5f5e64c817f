// The Codex driver's connection and turns: the start sequence with its
// catalogue pages, thread start, resume and unarchive; turn start, steer,
// stop and interrupt; the end of a turn and the 30-second limits.
#include <gtest/gtest.h>

#include "providers/codex/codex_support.h"

namespace engine::test {
namespace {

using namespace std::chrono_literals;
using protocol::Mode;
using protocol::Permission;
using protocol::TurnStatus;
namespace event = protocol::event;

// Requests are numbered from 1 in the order they are written: initialize 1, thread/start 2,
// turn/start 3. Many tests below feed replies by these numbers, so an extra request in the start
// sequence would shift them all.
TEST(CodexConnectionTest, TheStartSequenceNumbersItsRequestsAndBeginsTheFirstTurn) {
  CodexFixture f;
  Effects init = f.driver->initialize(prompt("hello"));
  ASSERT_EQ(kinds(init).size(), 1u);
  EXPECT_EQ(json::dump(writes(init)[0]),
            R"({"id":1,"method":"initialize","params":{"clientInfo":{"name":"tavrolith","title":"Tavrolith",)"
            R"("version":"0.1.0"},"capabilities":{"experimentalApi":true}}})");

  // Without a model, effort or tier there is no catalogue to read.
  Effects ready = f.feed(R"({"id":1,"result":{"userAgent":"x"}})");
  ASSERT_EQ(writes(ready).size(), 2u);
  // A notification carries no id and takes no number, so thread/start is still request 2.
  EXPECT_EQ(json::dump(writes(ready)[0]), R"({"method":"initialized"})");
  EXPECT_EQ(json::dump(writes(ready)[1]),
            R"({"id":2,"method":"thread/start","params":{"cwd":"/project","approvalPolicy":"on-request",)"
            R"("approvalsReviewer":"user","sandbox":"workspace-write"}})");

  Effects begun = f.feed(R"({"id":2,"result":{"thread":{"id":"thread-1"},"model":"gpt-fake"}})");
  // The two effects are the status and the turn/start write; a session event here would make
  // three.
  ASSERT_EQ(kinds(begun).size(), 2u) << "a new thread reports its session when its first turn starts";
  EXPECT_EQ(kinds(begun)[0], "status:Working");
  EXPECT_EQ(json::dump(writes(begun)[0]),
            R"({"id":3,"method":"turn/start","params":{"threadId":"thread-1","input":[{"type":"text","text":"hello"}],)"
            R"("cwd":"/project","approvalPolicy":"on-request","approvalsReviewer":"user","sandboxPolicy":)"
            R"({"type":"workspaceWrite","writableRoots":["/project"],"networkAccess":false},"summary":"auto",)"
            R"("collaborationMode":{"mode":"default","settings":{"model":"gpt-fake"}}}})");

  // The reply and turn/started name the same turn: one turn_id event.
  Effects named = f.feed(R"({"id":3,"result":{"turn":{"id":"turn-1"}}})");
  Effects started = f.feed(R"({"method":"turn/started","params":{"threadId":"thread-1","turn":{"id":"turn-1"}}})");
  EXPECT_EQ(events<event::TurnId>(named), std::vector<event::TurnId>{{"turn-1"}});
  // The turn's id was already reported from the reply, so turn/started adds just the session. Its
  // process id, 4660, is the one the fixture gave the driver.
  EXPECT_EQ(kinds(started), std::vector<std::string>{"session"});
  EXPECT_EQ(events<event::Session>(started)[0], (event::Session{"thread-1", "gpt-fake", 4660}));
}

// One choice of mode and permission with the values expected on the wire. The sandbox is written
// in two forms: thread/start takes a name such as "workspace-write", while turn/start takes an
// object whose type is "workspaceWrite".
struct OptionsCase {
  Mode mode;
  Permission permission;
  std::string_view policy, reviewer, sandbox, sandbox_policy, collaboration, status;
  const char* why;
};

TEST(CodexConnectionTest, TheChatsChoicesShapeTheThreadAndTheTurn) {
  const OptionsCase cases[] = {
      {Mode::Plan, Permission::FullAccess, "on-request", "user", "read-only", R"({"type":"readOnly","networkAccess":false})",
       "plan", "Planning", "plan mode outranks full access"},
      {Mode::Agent, Permission::Auto, "on-request", "auto_review", "workspace-write",
       R"({"type":"workspaceWrite","writableRoots":["/project"],"networkAccess":false})", "default", "Working",
       "auto has Codex review its own approvals"},
      {Mode::Agent, Permission::Standard, "on-request", "user", "workspace-write",
       R"({"type":"workspaceWrite","writableRoots":["/project"],"networkAccess":false})", "default", "Working",
       "standard"},
      {Mode::Ask, Permission::AcceptEdits, "on-request", "user", "workspace-write",
       R"({"type":"workspaceWrite","writableRoots":["/project"],"networkAccess":false})", "default", "Working",
       "ask is sent like agent; accept edits like standard"},
      {Mode::Agent, Permission::DontAsk, "on-request", "user", "workspace-write",
       R"({"type":"workspaceWrite","writableRoots":["/project"],"networkAccess":false})", "default", "Working",
       "don't ask like standard"},
      {Mode::Agent, Permission::ReadOnly, "on-request", "user", "read-only", R"({"type":"readOnly","networkAccess":false})",
       "default", "Working", "read only"},
      {Mode::Agent, Permission::FullAccess, "never", "user", "danger-full-access", R"({"type":"dangerFullAccess"})",
       "default", "Working", "full access never asks"},
  };
  for (const OptionsCase& c : cases) {
    SCOPED_TRACE(c.why);
    protocol::SessionOptions options;
    options.mode = c.mode;
    options.permission = c.permission;
    CodexFixture f(options);
    f.driver->initialize(prompt("x"));
    Effects ready = f.feed(R"({"id":1,"result":{}})");
    // last_request gives null when no such request was written, so each result is checked before
    // it is read.
    const json::Value* thread = last_request(ready, "thread/start");
    ASSERT_TRUE(thread);
    EXPECT_EQ((*thread)["params"]["approvalPolicy"], c.policy);
    EXPECT_EQ((*thread)["params"]["approvalsReviewer"], c.reviewer);
    EXPECT_EQ((*thread)["params"]["sandbox"], c.sandbox);
    // Mode and permission alone do not call for the catalogue, so thread/start is request 2 in
    // each case.
    Effects begun = f.feed(R"({"id":2,"result":{"thread":{"id":"t"},"model":"m"}})");
    const json::Value* turn = last_request(begun, "turn/start");
    ASSERT_TRUE(turn);
    EXPECT_EQ((*turn)["params"]["approvalPolicy"], c.policy);
    EXPECT_EQ((*turn)["params"]["approvalsReviewer"], c.reviewer);
    EXPECT_EQ(json::dump((*turn)["params"]["sandboxPolicy"]), c.sandbox_policy);
    EXPECT_EQ((*turn)["params"]["collaborationMode"]["mode"], c.collaboration);
    // The status comes first, before the turn/start write, and in plan mode it reads "Planning".
    EXPECT_EQ(kinds(begun)[0], "status:" + std::string(c.status));
  }
}

// The options name a model and a tier but no effort. The tier must be carried through, and the
// effort must come from the model's entry.
TEST(CodexConnectionTest, TheCatalogueIsReadPageByPageAndFillsTheEffort) {
  protocol::SessionOptions options;
  options.model = "mini";
  options.tier = "fast";
  CodexFixture f(options);
  f.driver->initialize(prompt("x"));
  Effects ready = f.feed(R"({"id":1,"result":{}})");
  const json::Value* first = last_request(ready, "model/list");
  ASSERT_TRUE(first);
  EXPECT_EQ(json::dump((*first)["params"]), R"({"limit":50,"includeHidden":false})");
  // "mini" is not on this page, but the cursor promises another one, so the driver asks for it
  // with "c2" instead of refusing the model.
  Effects next = f.feed(R"({"id":2,"result":{"data":[{"model":"big"}],"nextCursor":"c2"}})");
  ASSERT_TRUE(last_request(next, "model/list"));
  EXPECT_EQ(json::dump((*last_request(next, "model/list"))["params"]),
            R"({"limit":50,"includeHidden":false,"cursor":"c2"})");
  // A null cursor ends the catalogue. The entry for "mini" supplies its default effort, "low", and
  // confirms that the tier "fast" exists.
  Effects thread = f.feed(
      R"({"id":3,"result":{"data":[{"model":"mini","supportedReasoningEfforts":[{"reasoningEffort":"low"}],)"
      R"("defaultReasoningEffort":"low","serviceTiers":[{"id":"fast"}]}],"nextCursor":null}})");
  const json::Value* start = last_request(thread, "thread/start");
  ASSERT_TRUE(start);
  // The same effort travels under three names: model_reasoning_effort in the thread's config, and
  // effort and reasoning_effort in the turn checked below.
  EXPECT_EQ(json::dump((*start)["params"]),
            R"({"cwd":"/project","approvalPolicy":"on-request","approvalsReviewer":"user","sandbox":"workspace-write",)"
            R"("model":"mini","config":{"model_reasoning_effort":"low"},"serviceTier":"fast"})");
  // The two catalogue pages took requests 2 and 3, so the thread's reply is number 4 here.
  Effects begun = f.feed(R"({"id":4,"result":{"thread":{"id":"t"},"model":"mini"}})");
  const json::Value* turn = last_request(begun, "turn/start");
  ASSERT_TRUE(turn);
  EXPECT_EQ(json::dump((*turn)["params"]["collaborationMode"]), R"({"mode":"default","settings":{"model":"mini","reasoning_effort":"low"}})");
  EXPECT_EQ((*turn)["params"]["model"], "mini");
  EXPECT_EQ((*turn)["params"]["effort"], "low");
  EXPECT_EQ((*turn)["params"]["serviceTier"], "fast");

  // A model the catalogue lacks ends the chat before any thread starts.
  CodexFixture missing(options);
  missing.driver->initialize(prompt("x"));
  missing.feed(R"({"id":1,"result":{}})");
  // A page with no nextCursor member counts as the last one, just as a null cursor does, so the
  // search ends without "mini".
  EXPECT_FALSE(missing.fail(R"({"id":2,"result":{"data":[{"model":"big"}]}})").empty());
  // So does a repeated page.
  CodexFixture repeated(options);
  repeated.driver->initialize(prompt("x"));
  repeated.feed(R"({"id":1,"result":{}})");
  repeated.feed(R"({"id":2,"result":{"data":[],"nextCursor":"c"}})");
  // The second page points to the cursor that fetched it. Following it again would ask for the
  // same page forever, so the driver gives up instead.
  EXPECT_EQ(repeated.fail(R"({"id":3,"result":{"data":[],"nextCursor":"c"}})"),
            "Codex repeated a model catalog page. Update the CLI and refresh.");
}

TEST(CodexConnectionTest, AnArchivedThreadIsUnarchivedOnceAndResumed) {
  CodexFixture f({}, "old");
  f.driver->initialize(prompt("x"));
  Effects ready = f.feed(R"({"id":1,"result":{}})");
  const json::Value* resume = last_request(ready, "thread/resume");
  ASSERT_TRUE(resume);
  EXPECT_EQ((*resume)["params"]["threadId"], "old");
  EXPECT_EQ((*resume)["params"]["excludeTurns"], true);

  // The message is written in mixed case on purpose: an archived thread is recognised by the words
  // of the error, whatever their case.
  Effects restoring = f.feed(R"({"id":2,"error":{"code":1,"message":"Thread old Is Archived"}})");
  EXPECT_EQ(kinds(restoring), (std::vector<std::string>{
                                  "status:Restoring the archived Codex thread",
                                  R"(write:{"id":3,"method":"thread/unarchive","params":{"threadId":"old"}})"}));
  // The unarchive reply carries nothing of use; its success alone makes the driver send the resume
  // again, as request 4.
  Effects again = f.feed(R"({"id":3,"result":{}})");
  ASSERT_TRUE(last_request(again, "thread/resume"));
  // This error points to an archived thread once more, but one unarchive has been tried already. A
  // second failure therefore ends the chat and cannot start a loop.
  EXPECT_EQ(f.fail(R"({"id":4,"error":{"message":"run codex unarchive old"}})"),
            "Codex could not resume this conversation's native thread: run codex unarchive old");
}

TEST(CodexConnectionTest, ThreadStartFailuresEndTheChatWithTheirOwnWords) {
  // The wording depends on whether a thread was being resumed. A new thread passes Codex's message
  // on unchanged, or a general sentence if there is none. A resume puts its own words in front,
  // except for the active writer, which has a message of its own. The last three replies are
  // successes whose content cannot be used.
  struct Case {
    std::optional<std::string> resume;
    std::string reply;
    std::string error;
  } cases[] = {
      {std::nullopt, R"({"id":2,"error":{"message":"no auth"}})", "no auth"},
      {std::nullopt, R"({"id":2,"error":{"code":3}})", "Codex rejected the request"},
      {"old", R"({"id":2,"error":{"message":"thread has an active writer"}})",
       "Codex could not resume this conversation: another Codex session has it open. Close it there, then send "
       "again."},
      {"old", R"({"id":2,"error":{"message":"gone"}})", "Codex could not resume this conversation's native thread: gone"},
      {"old", R"({"id":2,"result":{"thread":{"id":"new"},"model":"m"}})",
       "Codex resumed a different thread than this conversation's. Nothing was sent."},
      {std::nullopt, R"({"id":2,"result":{"thread":{"id":7},"model":"m"}})", "Codex did not return a thread ID"},
      {std::nullopt, R"({"id":2,"result":{"thread":{"id":"t"}}})", "Codex did not return its active model for this mode."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    CodexFixture f({}, c.resume);
    f.driver->initialize(prompt("x"));
    f.feed(R"({"id":1,"result":{}})");
    EXPECT_EQ(f.fail(c.reply), c.error);
  }
}

// A resumed thread is known to exist, so its session is reported with the reply and not held back
// until the first turn starts, as it is for a new thread.
TEST(CodexConnectionTest, AResumedThreadReportsItsSessionAtOnce) {
  CodexFixture f({}, "old");
  f.driver->initialize(prompt("x"));
  f.feed(R"({"id":1,"result":{}})");
  Effects begun = f.feed(R"({"id":2,"result":{"thread":{"id":"old"},"model":"m","reasoningEffort":"high"}})");
  EXPECT_EQ(kinds(begun)[0], "session");
  ASSERT_TRUE(last_request(begun, "turn/start"));
  // No effort was chosen, so the one Codex named in its reply to the resume is sent back in the
  // turn's settings.
  EXPECT_EQ((*last_request(begun, "turn/start"))["params"]["collaborationMode"]["settings"]["reasoning_effort"],
            "high");
  Effects started = f.feed(R"({"method":"turn/started","params":{"threadId":"old","turn":{"id":"u"}}})");
  // The session went out above, and reporting it here again would give the desktop the same
  // session twice.
  EXPECT_TRUE(events<event::Session>(started).empty());
}

TEST(CodexConnectionTest, AStopWhileTheThreadStartsDropsTheFirstMessage) {
  CodexFixture f;
  f.driver->initialize(prompt("x"));
  f.feed(R"({"id":1,"result":{}})");
  // There is no turn to interrupt yet, so the stop writes nothing and is remembered until the
  // thread's reply arrives.
  EXPECT_TRUE(f.driver->stop().empty());
  Effects ended = f.feed(R"({"id":2,"result":{"thread":{"id":"t"},"model":"m"}})");
  // kinds() lists writes as well as events, so a lone "done" also proves that no turn/start was
  // sent for the dropped message.
  EXPECT_EQ(kinds(ended), std::vector<std::string>{"done"});
  EXPECT_EQ(events<event::Done>(ended)[0].status, TurnStatus::Interrupted);
  EXPECT_FALSE(f.driver->running());
}

TEST(CodexConnectionTest, BeginRefusesWhileBusyAndTheInputKeepsItsOrder) {
  CodexFixture f;
  f.driver->initialize(prompt("x"));
  // The message given to initialize() counts as an active request from the start, even though
  // neither the thread nor the turn exists yet.
  EXPECT_EQ(f.driver->begin(prompt("early")).error().message, "This conversation already has an active request.");
  f.start();
  EXPECT_EQ(f.driver->begin(prompt("twice")).error().message, "This conversation already has an active request.");

  attachments::Prompt full{"", {}, {}};
  // The image is added before the skill, yet the input below has text, skill, image: the order is
  // fixed by kind, not by when something was added. Empty text still makes a text item.
  full.images.push_back(attachments::PromptImage{"/img/a.png", "", "image/png"});
  full.skills.push_back(protocol::Attachment{"review", "/skills/review", protocol::AttachmentKind::Skill});
  Result<json::Value> input = Codex::input(full);
  ASSERT_TRUE(input);
  EXPECT_EQ(json::dump(*input), R"([{"type":"text","text":""},{"type":"skill","name":"review","path":"/skills/review"},)"
                                R"({"type":"localImage","path":"/img/a.png"}])");
}

TEST(CodexConnectionTest, APathThatIsNotUtf8IsRefusedAndChangesNothing) {
  CodexFixture f;
  f.driver->initialize(prompt("x"));
  f.feed(R"({"id":1,"result":{}})");
  f.feed(R"({"id":2,"result":{"thread":{"id":"t"},"model":"m"}})");
  // Request 3 has had no reply and this notification names no turn, yet it ends the awaited turn.
  // That leaves the driver idle, which begin() needs.
  f.feed(R"({"method":"turn/completed","params":{"threadId":"t","turn":{"status":"completed"}}})");
  ASSERT_FALSE(f.driver->running());

  attachments::Prompt bad{"look", {}, {}};
  // The byte 0xFF never occurs in valid UTF-8, so the path cannot be put into JSON as it is.
  bad.images.push_back(attachments::PromptImage{"/img/\xff.png", "", "image/png"});
  Result<Effects> refused = f.driver->begin(bad);
  ASSERT_FALSE(refused);
  // The message must be valid UTF-8 itself, so the bad byte is shown as U+FFFD, whose bytes are EF
  // BF BD.
  EXPECT_EQ(refused.error().message,
            "Codex cannot be given the image /img/\xEF\xBF\xBD.png because its path is not valid UTF-8. Rename it or "
            "remove it from the message, then send again.");
  EXPECT_FALSE(f.driver->running());
  // The refusal must come before any state changes. Had the driver marked itself busy first, this
  // call would be refused as well.
  Result<Effects> next = f.driver->begin(prompt("fine"));
  ASSERT_TRUE(next);
  ASSERT_TRUE(last_request(*next, "turn/start"));
  // Initialize, thread/start and the first turn/start used 1 to 3, so 4 is the next free number.
  EXPECT_EQ((*last_request(*next, "turn/start"))["id"], 4) << "the refusal took no request id";
}

TEST(CodexConnectionTest, AnUnansweredTurnStartFailsAndItsLateTurnIsInterrupted) {
  CodexFixture f;
  f.start();
  // The limit is inclusive: at 29,999 ms nothing happens, and one millisecond later, at exactly 30
  // seconds, the turn fails.
  f.advance(29999ms);
  EXPECT_TRUE(f.driver->poll(f.clock).empty());
  f.advance(1ms);
  Effects failed = f.driver->poll(f.clock);
  ASSERT_EQ(kinds(failed), std::vector<std::string>{"done"});
  EXPECT_EQ(events<event::Done>(failed)[0],
            (event::Done{TurnStatus::Failed, "Codex did not start the turn within 30 seconds. Send again to retry."}));
  EXPECT_TRUE(f.driver->poll(f.clock + 1h).empty()) << "reported once";

  // The late reply starts nothing on the desktop; its turn is interrupted
  // when Codex reports it started.
  EXPECT_TRUE(f.feed(R"({"id":3,"result":{"turn":{"id":"late"}}})").empty());
  // Codex is now working on a turn the desktop was told had failed. The interrupt is the sole
  // effect: no turn id or session is reported, so the desktop never sees this turn.
  Effects started = f.feed(R"({"method":"turn/started","params":{"threadId":"thread-1","turn":{"id":"late"}}})");
  EXPECT_EQ(kinds(started),
            std::vector<std::string>{R"(write:{"id":4,"method":"turn/interrupt","params":{"threadId":"thread-1","turnId":"late"}})"});

  // The chat stays usable.
  ASSERT_TRUE(f.driver->begin(prompt("again")));
}

TEST(CodexConnectionTest, ALateStartWhileTheNextTurnWaitsIsRetiredAndInterrupted) {
  CodexFixture f;
  f.start();
  // Request 3 passes its limit and becomes a late start whose turn may still appear.
  f.advance(30s);
  f.driver->poll(f.clock);
  ASSERT_TRUE(f.driver->begin(prompt("again")));  // turn/start 4
  // turn/started of the old request arrives before either reply: while a
  // late start is outstanding an unknown turn is not taken as the awaited one.
  Effects started = f.feed(R"({"method":"turn/started","params":{"threadId":"thread-1","turn":{"id":"old"}}})");
  // Interrupting the unknown turn must not disturb the awaited one: request 4 is still open, and
  // its reply below names the turn the desktop sees.
  EXPECT_EQ(kinds(started),
            std::vector<std::string>{R"(write:{"id":5,"method":"turn/interrupt","params":{"threadId":"thread-1","turnId":"old"}})"});
  Effects named = f.feed(R"({"id":4,"result":{"turn":{"id":"new"}}})");
  EXPECT_EQ(events<event::TurnId>(named), std::vector<event::TurnId>{{"new"}});
  // The turn "old" was interrupted when it started, so the reply that names it must not cause a
  // second interrupt.
  EXPECT_TRUE(f.feed(R"({"id":3,"result":{"turn":{"id":"old"}}})").empty()) << "the late entry left with the reply";
}

TEST(CodexConnectionTest, AFailedTurnStartEndsTheTurn) {
  CodexFixture f;
  f.start();
  Effects failed = f.feed(R"({"id":3,"error":{"message":"busy"}})");
  EXPECT_EQ(events<event::Done>(failed), (std::vector<event::Done>{{TurnStatus::Failed, "busy"}}));

  CodexFixture stopped;
  stopped.start();
  stopped.driver->stop();
  // The same error after a stop is no failure to the user: the turn ends as interrupted and
  // Codex's message is dropped.
  Effects interrupted = stopped.feed(R"({"id":3,"error":{"message":"busy"}})");
  EXPECT_EQ(events<event::Done>(interrupted), (std::vector<event::Done>{{TurnStatus::Interrupted, std::nullopt}}));
}

TEST(CodexConnectionTest, SteeringNeedsANamedTurnAndCarriesItsId) {
  CodexFixture f;
  f.start();
  // The turn is requested but has no id yet, and turn/steer must carry one as expectedTurnId.
  EXPECT_EQ(f.driver->steer(1, prompt("s")).error().message,
            "Codex has no running turn ready for steering. The message is still queued.");
  f.feed(R"({"id":3,"result":{"turn":{"id":"turn-1"}}})");
  Result<Effects> steered = f.driver->steer(7, prompt("left"));
  ASSERT_TRUE(steered);
  EXPECT_EQ(json::dump(writes(*steered)[0]),
            R"({"id":4,"method":"turn/steer","params":{"threadId":"thread-1","expectedTurnId":"turn-1",)"
            R"("input":[{"type":"text","text":"left"}]}})");
  // Two numbers are in play: 4 is the request id on the wire, and 7 is the desktop's own number,
  // which the result must carry.
  EXPECT_EQ(events<event::SteerResult>(f.feed(R"({"id":4,"result":{"turnId":"turn-1"}})")),
            (std::vector<event::SteerResult>{{7, std::nullopt}}));
  ASSERT_TRUE(f.driver->steer(8, prompt("right")));
  EXPECT_EQ(events<event::SteerResult>(f.feed(R"({"id":5,"error":{"message":"no"}})")),
            (std::vector<event::SteerResult>{{8, "no"}}));

  // Unconfirmed steers expire in the order they were sent, whatever their
  // request numbers.
  ASSERT_TRUE(f.driver->steer(9, prompt("a")));
  ASSERT_TRUE(f.driver->steer(3, prompt("b")));
  f.advance(30s);
  std::vector<event::SteerResult> expired = events<event::SteerResult>(f.driver->poll(f.clock));
  ASSERT_EQ(expired.size(), 2u);
  EXPECT_EQ(expired[0].request, 9u);
  EXPECT_EQ(expired[1].request, 3u);
  EXPECT_EQ(expired[0].error,
            "Codex did not confirm the steering message within 30 seconds. It remains queued; check the response "
            "before sending it again.");
  EXPECT_TRUE(f.feed(R"({"id":6,"result":{}})").empty()) << "a reply after the limit finds nothing";

  f.driver->stop();
  // The turn still has its id, but once a stop was asked for it no longer accepts steering.
  EXPECT_EQ(f.driver->steer(10, prompt("late")).error().message,
            "Codex has no running turn ready for steering. The message is still queued.");
}

TEST(CodexConnectionTest, StopAnswersWaitingRequestsFirstThenInterrupts) {
  CodexFixture f;
  f.confirm();
  // This approval offers no "decline", so the stop has to answer with "cancel", the refusal it
  // does offer.
  f.feed(R"({"method":"item/commandExecution/requestApproval","id":10,"params":{"threadId":"thread-1","turnId":"turn-1","availableDecisions":["accept","cancel"]}})");
  f.feed(R"({"method":"item/tool/requestUserInput","id":9,"params":{"threadId":"thread-1","questions":[{"id":"q"}]}})");
  // The turn is running and named, so the open requests alone are what blocks the steer.
  EXPECT_EQ(f.driver->steer(1, prompt("s")).error().message, "Resolve the pending request before steering.");
  Effects stopped = f.driver->stop();
  // Each answer is followed by its request_resolved, and the interrupt comes last. Keys are
  // compared as text: "10" comes before "9" because the character 1 is lower than 9. A question is
  // answered with an empty set.
  EXPECT_EQ(kinds(stopped), (std::vector<std::string>{
                                R"(write:{"id":10,"result":{"decision":"cancel"}})", "request_resolved",
                                R"(write:{"id":9,"result":{"answers":{}}})", "request_resolved",
                                R"(write:{"id":4,"method":"turn/interrupt","params":{"threadId":"thread-1","turnId":"turn-1"}})"}))
      << "the key 10 sorts before 9 by bytes";
  // A failed interrupt is reported as a status and does not end the turn; that waits for
  // turn/completed.
  EXPECT_EQ(kinds(f.feed(R"({"id":4,"error":{"message":"too late"}})")),
            std::vector<std::string>{"status:Stopping: too late"});
  // Codex says "completed" here, but the user's stop decides the outcome.
  Effects ended = f.feed(R"({"method":"turn/completed","params":{"threadId":"thread-1","turn":{"id":"turn-1","status":"completed"}}})");
  EXPECT_EQ(events<event::Done>(ended)[0].status, TurnStatus::Interrupted) << "a stopped turn ends interrupted";
}

TEST(CodexConnectionTest, AStopBeforeTheTurnStartedInterruptsItWhenItStarts) {
  CodexFixture f;
  f.start();
  // The turn has no id yet, so nothing can be interrupted; the stop is kept and acted on when
  // turn/started brings the id.
  EXPECT_TRUE(f.driver->stop().empty());
  Effects started = f.feed(R"({"method":"turn/started","params":{"threadId":"thread-1","turn":{"id":"turn-1"}}})");
  // Just the last effect is checked, since the start may report other things before the interrupt.
  EXPECT_EQ(kinds(started).back(),
            R"(write:{"id":4,"method":"turn/interrupt","params":{"threadId":"thread-1","turnId":"turn-1"}})");
}

TEST(CodexConnectionTest, TheRingOfEndedTurnsKeepsTheLastEight) {
  CodexFixture f;
  f.start();
  // Nine turns are one more than the ring holds, so "t1" has to fall out and "t2" becomes the
  // oldest.
  for (int turn = 1; turn <= 9; ++turn) {
    std::string id = "t" + std::to_string(turn);
    // start() has already requested the first turn, and a begin() then would be refused as busy.
    if (turn > 1) {
      ASSERT_TRUE(f.driver->begin(prompt("again")));
    }
    // Each turn ends without a reply or a turn/started before it, so its id is first seen here and
    // must still reach the ring.
    f.feed(R"({"method":"turn/completed","params":{"threadId":"thread-1","turn":{"id":")" + id +
           R"(","status":"completed"}}})");
  }
  const auto& ring = f.driver->retired_turns();
  ASSERT_EQ(ring.size(), 8u);
  EXPECT_EQ(ring.front(), "t2");
  EXPECT_EQ(ring.back(), "t9");
}

TEST(CodexConnectionTest, RepliesThatNameNoCallAreIgnored) {
  CodexFixture f;
  f.start();
  // Request 3 is open, so the string "3" is the telling case: ids match as whole numbers, not as
  // text. The others are an unused number, a negative one, a fraction, an array and an object
  // without an id.
  for (std::string_view line : {R"({"id":99,"result":{}})", R"({"id":-1,"result":{}})", R"({"id":"3","result":{}})",
                                R"({"id":1.5,"result":{}})", R"([1,2])", R"({"result":{}})"}) {
    SCOPED_TRACE(line);
    providers::Reading reading = f.driver->receive(parse(line));
    ASSERT_TRUE(reading);
    // A reading without an error may hold no effects at all or an empty list. Either is fine, as
    // both change nothing.
    EXPECT_TRUE(!*reading || (*reading)->empty());
  }
  // The turn still waits for its real reply, so none of these lines was taken as the answer to
  // request 3.
  EXPECT_TRUE(f.driver->running());
}

}  // namespace
}  // namespace engine::test
