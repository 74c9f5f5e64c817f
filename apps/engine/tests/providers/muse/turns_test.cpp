// The Muse Code driver's turns: beginning with or without a model switch,
// the turn/start request and its answer, steering, stopping with open
// requests and queued turns, and the effects that end a turn, in order.
#include <gtest/gtest.h>

#include "providers/muse/muse_support.h"

namespace engine::test {
namespace {

using protocol::ActivityState;
using protocol::TurnStatus;
namespace event = protocol::event;
namespace muse = providers::muse;

// The driver gives this one sentence whenever no accepted turn can take a message: before
// turn/start is answered, after a stop, and after the turn has ended. The tests below meet it in
// all three states.
constexpr std::string_view k_not_steerable = "Muse has finished this turn. The message is still queued.";

// One default-made attachment is enough, because the refusal depends on a skill being present and
// not on what it holds.
attachments::Prompt with_skill(std::string text) {
  attachments::Prompt p = prompt(std::move(text));
  p.skills.push_back(protocol::Attachment{});
  return p;
}

// A message "next" begun after the first turn "turn-1" ended.
Effects second_turn(MuseFixture& f) {
  // Needs f.start() first, so that turn-1 is running and can be completed; begin() would otherwise
  // be refused as busy. The turn/start sent here is request 4, since 1 to 3 went to initializing,
  // opening the session and the first turn.
  f.notify("turn/completed", R"({"turnId":"turn-1","terminal":"completed"})");
  return MUST(f.driver->begin(prompt("next")));
}

TEST(MuseTurnsTest, BeginRefusesSkillsFirstThenABusyConversation) {
  MuseFixture f;
  f.start();
  // turn-1 is still running, so this prompt breaks two rules at once, and the message shows that
  // skills are checked before the busy state. A plain prompt then gets the busy refusal, and
  // steer() refuses skills with the same words as begin().
  EXPECT_EQ(f.driver->begin(with_skill("x")).error().message,
            "Codex skill attachments cannot be used with Muse Code. Remove them and send again.");
  EXPECT_EQ(f.driver->begin(prompt("x")).error().message, "This conversation already has an active request.");
  EXPECT_EQ(f.driver->steer(1, with_skill("x")).error().message,
            "Codex skill attachments cannot be used with Muse Code. Remove them and send again.");
}

TEST(MuseTurnsTest, AMessageForAClosedSessionResumesItFirst) {
  MuseFixture f;
  f.start();
  f.notify("turn/completed", R"({"turnId":"turn-1","terminal":"completed"})");
  // Closing an idle session yields no effects, since there is no turn to end. The driver just
  // remembers that it is closed, and the next begin() acts on that.
  EXPECT_TRUE(f.notify("session/closed", R"({"reason":"idle"})").empty());
  EXPECT_FALSE(f.driver->is_open());
  // begin() succeeds, but the prompt is kept in the driver while the session is reopened. Request
  // 4 is the resume, its answer sends the approval mode as request 5, and the answer to 5 releases
  // the session event and the turn/start with the kept text.
  Effects held = MUST(f.driver->begin(prompt("later")));
  EXPECT_EQ(muse_methods(held), std::vector<std::string>{"session/resume"}) << "no status before the session is open";
  EXPECT_EQ(held.size(), 1u);
  EXPECT_EQ(writes(held)[0]["params"]["sessionId"], f.session());
  EXPECT_TRUE(f.driver->holds_prompt());
  EXPECT_EQ(muse_methods(f.feed(f.session_answer(4))), std::vector<std::string>{"session/setApprovalMode"});
  Effects begun = f.feed(MuseFixture::result(5));
  EXPECT_EQ(kinds(begun)[0], "session");
  EXPECT_EQ((*last_request(begun, "turn/start"))["params"]["displayText"], "later");
}

// A close that meets the next message on its way fails that turn with the
// sentence that says to send again, whether or not Muse took the message yet.
TEST(MuseTurnsTest, ASessionClosingUnderTheNextMessageFailsItsTurn) {
  // Both rounds end with the same error. Without an answer to request 4 the turn is known just by
  // its command id; with the answer it has become turn-2. The close has to fail the turn in either
  // state, or the chat would stay busy for good.
  for (bool taken : {false, true}) {
    SCOPED_TRACE(taken ? "after Muse took the message" : "before Muse took the message");
    MuseFixture f;
    f.start();
    f.notify("turn/completed", R"({"turnId":"turn-1","terminal":"completed"})");
    Effects sent = MUST(f.driver->begin(prompt("later")));
    ASSERT_TRUE(last_request(sent, "turn/start"));
    if (taken)
      f.feed(MuseFixture::result(4, R"({"turnId":"turn-2","disposition":"started"})"));
    EXPECT_EQ(f.fail(f.notice("session/closed", R"({"reason":"idle"})")),
              "Muse closed this session (idle). Send again to open it again.");
  }
}

TEST(MuseTurnsTest, AnotherModelIsSwitchedToBeforeTheTurnStarts) {
  protocol::SessionOptions options;
  // The session opens on muse-alpha while the options ask for muse-beta, and this difference is
  // what triggers the switch. The switch takes request 3, the number turn/start has in the tests
  // without one, and the turn starts after its answer.
  options.model = "muse-beta";
  MuseFixture f(options);
  Effects opened = f.open("hi", "muse-alpha");
  // The working status comes out although no turn/start has been sent yet, so the user sees
  // activity while the switch is being answered.
  EXPECT_EQ(kinds(opened)[1], "status:Working");
  EXPECT_EQ(muse_methods(opened), std::vector<std::string>{"session/setModel"});
  EXPECT_EQ(shape(writes(opened)[0], f.session()),
            R"({"jsonrpc":"2.0","id":3,"method":"session/setModel","params":{"model":{"modelId":"muse-beta",)"
            R"("provider":"meta"},"sessionId":"S","commandId":"C"}})");
  Effects started = f.feed(MuseFixture::result(3));
  EXPECT_EQ(muse_methods(started), std::vector<std::string>{"turn/start"});
  EXPECT_EQ(f.driver->model(), "muse-beta");

  // A refused switch ends the turn; a stop while it is asked ends it quietly.
  MuseFixture refused(options);
  refused.open("hi", "muse-alpha");
  Effects failed = refused.feed(MuseFixture::error(3, R"({"message":"unknown model"})"));
  EXPECT_EQ(events<event::Done>(failed),
            (std::vector<event::Done>{{TurnStatus::Failed, "Muse Code did not switch to muse-beta: unknown model"}}));
  MuseFixture stopped(options);
  // Stopping here sends nothing, because Muse has no turn to interrupt. The stop is remembered
  // instead: when the switch is answered, the driver ends the turn as interrupted and sends no
  // turn/start. Feeding answer 3 again gives nothing, so a repeated answer can't end a turn twice.
  stopped.open("hi", "muse-alpha");
  EXPECT_TRUE(stopped.driver->stop().empty()) << "nothing to interrupt before Muse accepted a turn";
  Effects ended = stopped.feed(MuseFixture::result(3));
  EXPECT_EQ(kinds(ended), std::vector<std::string>{"done"});
  EXPECT_EQ(events<event::Done>(ended)[0].status, TurnStatus::Interrupted);
  EXPECT_TRUE(stopped.feed(MuseFixture::result(3)).empty()) << "an answer is taken once";
}

TEST(MuseTurnsTest, TheInputCarriesTextThenImages) {
  attachments::Prompt picture = prompt("");
  picture.images.push_back(attachments::PromptImage{"/a.png", "AAAA", "image/png"});
  // Empty text adds no text item, so a picture alone gives one image item and an empty prompt
  // gives an empty array. This check has to come before the prompt is moved into initialize()
  // below.
  EXPECT_EQ(json::dump(muse::input(picture)), R"([{"type":"image","base64Data":"AAAA","mediaType":"image/png"}])");
  EXPECT_EQ(json::dump(muse::input(prompt(""))), "[]");
  MuseFixture g;
  // The handshake is played by hand to pass a prompt with an image: answer 1 is for initialize and
  // answer 2 opens the session, which sends the turn/start.
  g.driver->initialize(std::move(picture));
  g.feed(MuseFixture::result(1, R"({"schema":{"version":1}})"));
  Effects opened = g.feed(g.session_answer(2));
  const json::Value* turn = last_request(opened, "turn/start");
  ASSERT_TRUE(turn);
  // displayText can't come from an empty prompt, so the driver puts a fixed label there, while the
  // input still holds just the image.
  EXPECT_EQ((*turn)["params"]["displayText"], "Image attachment");
  EXPECT_EQ((*turn)["params"]["input"].size(), 1u);
}

// One answer to turn/start and the state the driver must be in after it.
struct StartAnswerCase {
  std::string_view answer;
  // The running turn afterwards; "C" is the command id.
  std::string_view turn;
  // The turns Muse is to run besides ours. The running turn is never listed here, which is why an
  // answer that queues our own command id leaves this empty.
  std::vector<std::string> queued;
};

TEST(MuseTurnsTest, TheStartAnswerNamesTheRunningOrAQueuedTurn) {
  // A turn id without a disposition counts as started. With turn-9 queued, the command id stays
  // the running turn and turn-9 joins the queue. An id that isn't a string, or a null result, is
  // still an acceptance, and the turn keeps its command id.
  const StartAnswerCase cases[] = {
      {R"({"turnId":"turn-1","disposition":"started"})", "turn-1", {}},
      {R"({"turnId":"turn-1"})", "turn-1", {}},
      {R"({"turnId":"turn-9","disposition":"queued"})", "C", {"turn-9"}},
      {R"({"turnId":"C","disposition":"queued"})", "C", {}},
      {R"({"turnId":7})", "C", {}},
      {"null", "C", {}},
  };
  for (const StartAnswerCase& c : cases) {
    SCOPED_TRACE(c.answer);
    MuseFixture f;
    Effects opened = f.open();
    // The command id is made at run time, so it is read from the request that was sent and put in
    // place of the "C" in the table. The search includes both quotes, hence the three characters
    // replaced.
    std::string command = writes(opened)[0]["params"]["commandId"].get<std::string>();
    std::string answer(c.answer);
    if (auto at = answer.find("\"C\""); at != std::string::npos)
      answer.replace(at, 3, "\"" + command + "\"");
    EXPECT_TRUE(f.feed(MuseFixture::result(3, answer)).empty());
    EXPECT_TRUE(f.driver->started());
    EXPECT_EQ(f.driver->turn(), c.turn == "C" ? command : std::string(c.turn));
    EXPECT_EQ(std::vector<std::string>(f.driver->queued().begin(), f.driver->queued().end()), c.queued);
  }
}

TEST(MuseTurnsTest, AStartAnswerForAnEndedTurnIsIgnored) {
  for (bool success : {true, false}) {
    MuseFixture f;
    f.open();
    // Request 3 is still unanswered, so the stopped turn waits for it until the close ends it.
    // Both a late success and a late refusal must then do nothing: a success taken here would mark
    // an ended turn as started, and a refusal would send a second done.
    f.driver->stop();
    f.notify("session/closed", R"({"reason":"x"})");  // ends the stopped turn
    ASSERT_FALSE(f.driver->busy());
    json::Value answer = success ? MuseFixture::result(3, R"({"turnId":"turn-1"})")
                                 : MuseFixture::error(3, R"({"message":"no"})");
    EXPECT_TRUE(f.feed(answer).empty());
    EXPECT_FALSE(f.driver->started());
  }
}

TEST(MuseTurnsTest, ARefusedMessageFailsTheTurnAfterAnyUsageLimit) {
  MuseFixture f;
  f.open();
  // A refusal that reports an exhausted quota gives a limited event first and the failed done
  // after it, so the limit is known by the time the turn ends. The plain refusal below gives the
  // done alone.
  Effects failed = f.feed(MuseFixture::error(3, R"({"code":-32050,"message":"quota exhausted"})"));
  EXPECT_EQ(kinds(failed), (std::vector<std::string>{"limited", "done"}));
  EXPECT_EQ(events<event::Done>(failed)[0].error, "Muse did not accept the message: quota exhausted");

  MuseFixture plain;
  plain.open();
  EXPECT_EQ(kinds(plain.feed(MuseFixture::error(3, R"({"message":"busy"})"))), std::vector<std::string>{"done"});

  MuseFixture stopped;
  stopped.open();
  // After a stop, the refusal is no longer an error to show: the turn ends as interrupted with no
  // message.
  stopped.driver->stop();
  Effects ended = stopped.feed(MuseFixture::error(3, R"({"message":"busy"})"));
  EXPECT_EQ(events<event::Done>(ended), (std::vector<event::Done>{{TurnStatus::Interrupted, std::nullopt}}));
}

TEST(MuseTurnsTest, SteeringWaitsForTheAcceptedTurnAndMatchesItsAnswer) {
  MuseFixture f;
  f.open();
  EXPECT_EQ(f.driver->steer(1, prompt("left")).error().message, k_not_steerable) << "turn/start not answered yet";
  f.feed(MuseFixture::result(3, R"({"turnId":"turn-1"})"));
  // The first argument is the caller's own number for the message and is separate from the request
  // id. Here 7, 8 and 9 travel as requests 4, 5 and 6, and each answer has to come back under the
  // caller's number.
  Effects steered = MUST(f.driver->steer(7, prompt("left")));
  EXPECT_EQ(shape(writes(steered)[0], f.session()),
            R"({"jsonrpc":"2.0","id":4,"method":"turn/steer","params":{"expectedTurnId":"turn-1",)"
            R"("input":[{"type":"text","text":"left"}],"sessionId":"S","commandId":"C"}})");
  MUST(f.driver->steer(8, prompt("right")));
  MUST(f.driver->steer(9, prompt("back")));
  EXPECT_EQ(events<event::SteerResult>(f.feed(MuseFixture::result(4, R"({"turnId":"turn-1"})"))),
            (std::vector<event::SteerResult>{{7, std::nullopt}}));
  // An answer can succeed and still name the wrong turn. The request expected turn-1 and the
  // answer says turn-2, so the message is reported as not taken instead of being counted as
  // delivered.
  EXPECT_EQ(events<event::SteerResult>(f.feed(MuseFixture::result(5, R"({"turnId":"turn-2"})"))),
            (std::vector<event::SteerResult>{{8, "Muse steered a different turn."}}));
  EXPECT_EQ(events<event::SteerResult>(f.feed(MuseFixture::error(6, R"({"message":"too late"})"))),
            (std::vector<event::SteerResult>{{9, "Muse did not accept the message: too late"}}));
  // Request 4 was settled above, so the same answer again reports nothing.
  EXPECT_TRUE(f.feed(MuseFixture::result(4, R"({"turnId":"turn-1"})")).empty());
  f.driver->stop();
  EXPECT_EQ(f.driver->steer(10, prompt("x")).error().message, k_not_steerable);
}

TEST(MuseTurnsTest, StopWithdrawsOpenRequestsInOrderBeforeInterrupting) {
  MuseFixture f;
  f.open();
  // Request b arrives before a, yet the stop withdraws a first. The order of arrival therefore
  // doesn't decide the order of withdrawal.
  f.notify("userInput/requested", R"({"userInputId":"b","questions":[{"id":"q","question":"Go?"}]})");
  f.notify("approval/requested", R"({"approvalId":"a","currentRequirementId":"r","availableChoices":[)"
                                 R"({"choiceId":"yes","decision":"approved","scope":"once"},)"
                                 R"({"choiceId":"no","decision":"denied","scope":"once"}]})");
  Effects stopped = f.driver->stop();
  std::vector<std::string> shapes;
  // Requests to Muse and events for the chat are put in one list, because their interleaving is
  // under test: each withdrawal is written first and its request_resolved follows directly. The
  // approval is answered with the choice whose decision is denied, and the question is cancelled
  // with a reason.
  for (const Effect& effect : stopped) {
    if (const json::Value* w = as_write(effect))
      shapes.push_back(shape(*w, f.session()));
    else
      shapes.push_back(kinds({effect})[0]);
  }
  EXPECT_EQ(shapes, (std::vector<std::string>{
                        R"({"jsonrpc":"2.0","id":4,"method":"approval/decide","params":{"approvalId":"a",)"
                        R"("requirementId":"r","choiceId":"no","sessionId":"S","commandId":"C"}})",
                        "request_resolved",
                        R"({"jsonrpc":"2.0","id":5,"method":"userInput/cancel","params":{"userInputId":"b",)"
                        R"("reason":")" + std::string(muse::k_dismissed) + R"(","sessionId":"S","commandId":"C"}})",
                        "request_resolved"}))
      << "turn/start is unanswered: nothing is interrupted yet";
  EXPECT_EQ(events<event::RequestResolved>(stopped),
            (std::vector<event::RequestResolved>{{"a"}, {"b"}}));
  // The expected text above is built from this same constant, so it would follow any rewording.
  // The length is the one independent check on the sentence.
  EXPECT_EQ(muse::k_dismissed.size(), 175u);
  // The interrupt follows Muse's acceptance.
  Effects accepted = f.feed(MuseFixture::result(3, R"({"turnId":"turn-1"})"));
  EXPECT_EQ(muse_methods(accepted), std::vector<std::string>{"turn/interrupt"});
  EXPECT_EQ(writes(accepted)[0]["params"]["turnId"], "turn-1");
  // Muse calls the turn failed, but it was stopped by the user, so it ends as interrupted and
  // without an error.
  Effects ended = f.notify("turn/completed", R"({"turnId":"turn-1","terminal":"failed"})");
  EXPECT_EQ(kinds(ended), std::vector<std::string>{"done"}) << "withdrawn requests are not resolved twice";
  EXPECT_EQ(events<event::Done>(ended)[0], (event::Done{TurnStatus::Interrupted, std::nullopt}));
}

TEST(MuseTurnsTest, StopInterruptsQueuedTurnsBeforeTheRunningOne) {
  MuseFixture f;
  f.start();
  second_turn(f);
  // Two foreign turns are announced around our start answer, which itself queues q-2. All three
  // end up in the queue, and our turn keeps its command id.
  f.notify("turn/started", R"({"turnId":"zz-other"})");
  f.feed(MuseFixture::result(4, R"({"turnId":"q-2","disposition":"queued"})"));
  f.notify("turn/started", R"({"turnId":"aa-other"})");
  Effects stopped = f.driver->stop();
  std::vector<std::string> interrupted;
  for (const json::Value& w : writes(stopped))
    interrupted.push_back(w["params"]["turnId"].get<std::string>());
  std::string command = *f.driver->turn();
  // The queue is interrupted in the order of its ids, not of arrival: zz-other came first and goes
  // out third. Our own turn is last, so the requests are 5 to 8 and the refusals of 5 and 8 below
  // belong to aa-other and to our turn. Interrupting ours first could let a queued turn start in
  // its place.
  EXPECT_EQ(interrupted, (std::vector<std::string>{"aa-other", "q-2", "zz-other", command}));
  // Only the running turn's refused interrupt ends the turn.
  EXPECT_TRUE(f.feed(MuseFixture::error(5, R"({"message":"no"})")).empty());
  Effects ended = f.feed(MuseFixture::error(8, R"({"message":"no"})"));
  EXPECT_EQ(events<event::Done>(ended), (std::vector<event::Done>{{TurnStatus::Interrupted, std::nullopt}}));
  EXPECT_EQ(f.driver->queued().size(), 3u) << "queued turns are kept until Muse ends them";
}

TEST(MuseTurnsTest, AnIdleTurnOfMuseIsFollowedByTheNextMessage) {
  MuseFixture f;
  f.start();
  f.notify("turn/completed", R"({"turnId":"turn-1","terminal":"completed"})");
  // With no turn of ours running, a turn that Muse starts by itself is kept apart as the idle
  // turn. When the next message begins, it moves to the queue, so its end is matched there and
  // isn't taken for the end of our turn.
  f.notify("turn/started", R"({"turnId":"idle-1"})");
  EXPECT_EQ(f.driver->idle_turn(), "idle-1");
  MUST(f.driver->begin(prompt("next")));
  EXPECT_EQ(f.driver->idle_turn(), std::nullopt);
  EXPECT_EQ(std::vector<std::string>(f.driver->queued().begin(), f.driver->queued().end()),
            std::vector<std::string>{"idle-1"});
  f.notify("turn/completed", R"({"turnId":"idle-1","terminal":"completed"})");
  EXPECT_TRUE(f.driver->busy()) << "a followed turn ending leaves ours running";
  EXPECT_TRUE(f.driver->queued().empty());
}

TEST(MuseTurnsTest, TheEndOfATurnSettlesEverythingBeforeDone) {
  for (TurnStatus status : {TurnStatus::Completed, TurnStatus::Failed}) {
    SCOPED_TRACE(status == TurnStatus::Completed ? "completed" : "failed");
    MuseFixture f;
    f.start();
    // The setup leaves something open of every kind: two running tools started in reverse id
    // order, one question and two steers. The third tool has already completed and must not be
    // reported again at the end.
    f.notify("item/started", R"({"item":{"itemId":"t-2","kind":"toolCall","tool":"read","status":"inProgress",)"
                             R"("revision":1}})");
    f.notify("item/started", R"({"item":{"itemId":"t-1","kind":"toolCall","tool":"grep","status":"inProgress",)"
                             R"("revision":1}})");
    f.notify("item/completed", R"({"item":{"itemId":"t-3","kind":"toolCall","tool":"ls","status":"completed",)"
                               R"("revision":1}})");
    f.notify("userInput/requested", R"({"userInputId":"u","questions":[{"id":"q","question":"Go?"}]})");
    MUST(f.driver->steer(5, prompt("a")));
    MUST(f.driver->steer(3, prompt("b")));
    std::string terminal = status == TurnStatus::Completed ? "completed" : "failed";
    Effects ended = f.notify("turn/completed", R"({"turnId":"turn-1","terminal":")" + terminal + R"("})");
    // Done has to be last, because everything before it still belongs to the turn. The steers are
    // settled in the order they were sent, 5 before 3, while the tools come out by id, t-1 before
    // t-2.
    EXPECT_EQ(kinds(ended), (std::vector<std::string>{"request_resolved", "steer_result", "steer_result", "activity",
                                                      "activity", "done"}));
    const std::string late = "Muse finished the turn before it took this message. The message is still queued.";
    EXPECT_EQ(events<event::SteerResult>(ended), (std::vector<event::SteerResult>{{5, late}, {3, late}}));
    std::vector<event::Activity> activities = events<event::Activity>(ended);
    ASSERT_EQ(activities.size(), 2u);
    EXPECT_EQ(activities[0].activity.id, "t-1");
    EXPECT_EQ(activities[1].activity.id, "t-2");
    // A tool without its own ending gets its state from the turn: unknown if the turn completed,
    // since the result was never reported, and interrupted if the turn failed.
    ActivityState expected = status == TurnStatus::Completed ? ActivityState::Unknown : ActivityState::Interrupted;
    EXPECT_EQ(activities[0].activity.state, expected);
    EXPECT_TRUE(f.driver->pending().empty());
    EXPECT_TRUE(f.driver->steers().empty());
    EXPECT_EQ(f.driver->steer(1, prompt("x")).error().message, k_not_steerable);
  }
}

TEST(MuseTurnsTest, JoinedAndAppendReadTextsLeniently) {
  // Empty strings and values that aren't strings are dropped before joining, so they leave no
  // extra blank lines. Anything but an array gives an empty text.
  EXPECT_EQ(muse::joined(parse(R"(["a","",3,"b"])")), "a\n\nb");
  EXPECT_EQ(muse::joined(parse(R"({"a":"b"})")), "");
  EXPECT_EQ(muse::joined(parse(R"(["",null])")), "");
  json::Value object = parse(R"({"n":5,"t":"ab"})");
  // The number 5 is replaced by "x", because there is no text to extend. "ab" grows to "abc", and
  // a missing key is created. The dump keeps the keys in the order of insertion, which the exact
  // request texts in these tests also rely on.
  muse::append(object, "n", "x");
  muse::append(object, "t", "c");
  muse::append(object, "new", "d");
  EXPECT_EQ(json::dump(object), R"({"n":"x","t":"abc","new":"d"})");
}

}  // namespace
}  // namespace engine::test
