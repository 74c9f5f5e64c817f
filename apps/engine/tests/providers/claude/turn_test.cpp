// A Claude Code chat's turns: starting, steering, stopping, and how every
// kind of ending is reported.
#include <gtest/gtest.h>

#include "providers/claude/claude_support.h"

namespace engine::test {
namespace {

using namespace std::chrono_literals;
using protocol::TurnStatus;
using protocol::event::Done;
using protocol::event::SteerResult;

// A result line that ends a turn well and carries the text "ok". That text matters: in a turn
// without an assistant message it comes out as a text event, which is why the tests that hold this
// line back expect "text" between their first event and "done".
constexpr std::string_view k_success =
    R"({"type":"result","subtype":"success","is_error":false,"result":"ok","session_id":"s-1"})";

// The prompt given to initialize is held back: one initialize request is written, and the prompt
// itself goes out only once the answer with that request id has come in.
TEST(ClaudeTurnTest, TheFirstPromptWaitsForTheInitializeAnswer) {
  Fixture f;
  Effects init = f.driver->initialize(attachments::Prompt{"first", {}, {}});
  ASSERT_EQ(writes(init).size(), 1u);
  EXPECT_EQ(json::dump(writes(init)[0]),
            R"({"type":"control_request","request_id":"tavrolith-init","request":{"subtype":"initialize"}})");
  // The held prompt already counts as the active request, so begin is refused although nothing of
  // the prompt has been written yet.
  auto early = f.driver->begin(attachments::Prompt{"again", {}, {}});
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error().message, "This conversation already has an active request.");
  // No usage request may be written before the initialize answer; once the chat has started, the
  // same call does write one.
  EXPECT_TRUE(f.driver->context_usage().empty());

  Effects answered = f.feed(R"({"type":"control_response","response":{"subtype":"success",
      "request_id":"tavrolith-init","response":{"commands":[{"name":"/review","description":"R"}]}}})");
  // The order is part of the check: the commands from the answer come first, then the status, then
  // the write of the held prompt. With a plain text and no images, content is a string and not a
  // list of blocks.
  EXPECT_EQ(kinds(answered), (std::vector<std::string>{
                                 "commands", "status:Working",
                                 R"(write:{"type":"user","message":{"role":"user","content":"first"},"parent_tool_use_id":null})"}));
  EXPECT_TRUE(f.driver->running());
}

// A failed initialize comes back as the error of receive, not as a Done event, and leaves the
// driver not ready. The agent's own error text is used when it gives one, and a fixed sentence
// when it does not.
TEST(ClaudeTurnTest, InitializeFailuresEndTheChat) {
  struct Case {
    const char* line;
    // Matters only for the last row: a success answer without a model list is an error there
    // because a model was asked for. With default options an answer without models is accepted, as
    // the first test's answer shows.
    protocol::SessionOptions options;
    const char* error;
  } cases[] = {
      {R"({"type":"control_response","response":{"subtype":"error","request_id":"tavrolith-init","error":"nope"}})",
       {}, "nope"},
      {R"({"type":"control_response","response":{"subtype":"error","request_id":"tavrolith-init"}})", {},
       "Claude initialization failed"},
      {R"({"type":"control_response","response":{"subtype":"success","request_id":"tavrolith-init","response":{}}})",
       protocol::SessionOptions{.model = "opus"}, "Claude did not return a model catalog"},
  };
  for (const Case& c : cases) {
    Fixture f(c.options);
    f.driver->initialize({});
    // Calls receive directly because the error it returns is what is checked; feed hands back only
    // effects.
    auto reading = f.driver->receive(parse(c.line));
    ASSERT_FALSE(reading) << c.line;
    EXPECT_EQ(reading.error().message, c.error);
    EXPECT_FALSE(f.driver->ready());
  }
}

// A stop that comes before the initialize answer is written at once, but the turn ends only when
// that answer arrives. The answer then yields a single interrupted Done and no write, so the first
// prompt does not reach the agent.
TEST(ClaudeTurnTest, AStopBeforeTheInitializeAnswerDropsTheFirstPrompt) {
  Fixture f;
  f.driver->initialize(attachments::Prompt{"first", {}, {}});
  Effects stop = f.driver->stop();
  EXPECT_EQ(json::dump(writes(stop)[0]),
            R"({"type":"control_request","request_id":"tavrolith-interrupt","request":{"subtype":"interrupt"}})");
  Effects answered =
      f.feed(R"({"type":"control_response","response":{"subtype":"success","request_id":"tavrolith-init"}})");
  EXPECT_EQ(kinds(answered), (std::vector<std::string>{"done"}));
  EXPECT_EQ(events<Done>(answered)[0].status, TurnStatus::Interrupted);
  EXPECT_FALSE(f.driver->running());
}

// An image turns content into a list of blocks. The text block closes that list even when the
// prompt's text is empty, as here.
TEST(ClaudeTurnTest, ImagesComeBeforeTheTextBlock) {
  attachments::Prompt prompt{"", {attachments::PromptImage{"/a.png", "QUJD", "image/png"}}, {}};
  EXPECT_EQ(json::dump(Claude::user_message(prompt)),
            R"({"type":"user","message":{"role":"user","content":[{"type":"image","source":{"type":"base64",)"
            R"("media_type":"image/png","data":"QUJD"}},{"type":"text","text":""}]},"parent_tool_use_id":null})");
}

// A default-made attachment is enough to be refused. The turn begun by start is still open, so
// begin's answer also shows that attachments are checked before the refusal for an already active
// request. Steering has a shorter message of its own.
TEST(ClaudeTurnTest, SkillAttachmentsAreRefused) {
  Fixture f;
  f.start();
  attachments::Prompt prompt{"x", {}, {protocol::Attachment{}}};
  EXPECT_EQ(f.driver->begin(prompt).error().message,
            "Codex skill attachments cannot be used with Claude. Remove them and choose a Claude command.");
  EXPECT_EQ(f.driver->steer(1, prompt).error().message, "Codex skill attachments cannot be used with Claude.");
}

// How a result line ends the turn.
TEST(ClaudeTurnTest, ResultsDecideTheTurnsStatusAndError) {
  // The rows pin which field wins. An api_error_status fails a turn that says success with
  // is_error false, and a terminal_reason can overrule the subtype in either direction:
  // prompt_too_long fails a "success", while aborted_streaming makes an "error" an interruption. A
  // subtype of 7 is passed over, so is_error false decides.
  struct Case {
    std::string result;
    TurnStatus status;
    // No error and an empty error are different outcomes. In the crash marker row the only entry
    // of errors is dropped, the empty result text is used in its place, and the turn fails with ""
    // instead of the general sentence.
    std::optional<std::string> error;
    const char* why;
  } cases[] = {
      {std::string(k_success), TurnStatus::Completed, std::nullopt, "success"},
      {R"({"type":"result","subtype":"success","is_error":false,"api_error_status":529})", TurnStatus::Failed,
       "Claude Code could not complete this turn", "overloaded"},
      {R"({"type":"result","subtype":"error_max_turns"})", TurnStatus::Failed,
       "Claude Code could not complete this turn", "another subtype"},
      {R"({"type":"result","subtype":7,"is_error":false})", TurnStatus::Completed, std::nullopt,
       "a subtype that is not a text"},
      {R"({"type":"result","is_error":true,"errors":["[session_crash] a"],"result":""})", TurnStatus::Failed, "",
       "crash markers count as no errors; an empty result text still counts"},
      {R"({"type":"result","is_error":true,"errors":["one",2]})", TurnStatus::Failed, "one\n2", "errors joined"},
      {R"({"type":"result","subtype":"success","terminal_reason":"prompt_too_long"})", TurnStatus::Failed,
       "Claude stopped: the prompt exceeds the model's context window. Run /compact or start a new thread.",
       "reason"},
      {R"({"type":"result","subtype":"success","terminal_reason":"api_error"})", TurnStatus::Failed,
       "Claude gave up after repeated API errors.", "api error without an earlier error"},
      {R"({"type":"result","subtype":"error","terminal_reason":"aborted_streaming"})", TurnStatus::Interrupted,
       std::nullopt, "aborted"},
      {R"({"type":"result","subtype":"success","terminal_reason":"something_new"})", TurnStatus::Completed,
       std::nullopt, "unknown reasons are no reason"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.start();
    Effects effects = f.feed(c.result);
    auto done = events<Done>(effects);
    // One result line must give exactly one Done, whatever other events come with it.
    ASSERT_EQ(done.size(), 1u) << c.why;
    EXPECT_EQ(done[0].status, c.status) << c.why;
    EXPECT_EQ(done[0].error, c.error) << c.why;
    EXPECT_FALSE(f.driver->running());
  }
}

// An error on an assistant line is shown as a status at once and also kept for the end of the
// turn. The result here has no errors of its own, so the kept sentence is used in place of the
// general one for api_error.
TEST(ClaudeTurnTest, AnAssistantErrorIsTheFallbackOfAFailedTurn) {
  Fixture f;
  f.start();
  Effects error = f.feed(R"({"type":"assistant","error":"rate_limit","message":{"id":"m1",
      "content":[{"type":"text","text":"API Error: 429"}]}})");
  EXPECT_EQ(events<protocol::event::Status>(error).at(0).text,
            "Claude usage limit reached \u2014 try again after the limit resets.");
  Effects end = f.feed(R"({"type":"result","is_error":true,"terminal_reason":"api_error"})");
  EXPECT_EQ(events<Done>(end).at(0).error, "Claude usage limit reached \u2014 try again after the limit resets.");

  f.driver->begin(attachments::Prompt{"again", {}, {}});
  // For a failed sign-in the agent's own text is shown, with the blanks around it trimmed, whereas
  // the rate limit above replaces the agent's text with a fixed sentence. A SignedOut event comes
  // with it.
  Effects signed_out = f.feed(R"({"type":"assistant","error":"authentication_failed","message":{"id":"m2",
      "content":[{"type":"text","text":"  Please log in  "}]}})");
  EXPECT_EQ(events<protocol::event::Status>(signed_out).at(0).text, "Please log in");
  EXPECT_EQ(events<protocol::event::SignedOut>(signed_out).size(), 1u);
}

TEST(ClaudeTurnTest, TheTurnIdAndTheCommandResultComeBeforeDone) {
  Fixture f;
  f.start();
  // The uuid of this user line becomes the second half of the turn id "s-1:u-1". The first half is
  // the session known since start, as the result below names none.
  f.feed(R"({"type":"user","uuid":"u-1","message":{"role":"user","content":"hi"}})");
  Effects end = f.feed(R"({"type":"result","subtype":"success","result":"/cost output"})");
  // The order is checked because Done closes the turn: the command's output and the turn id have
  // to be out before it.
  EXPECT_EQ(kinds(end), (std::vector<std::string>{"text", "turn_id", "done"}));
  EXPECT_EQ(events<protocol::event::Text>(end)[0], (protocol::event::Text{"command-result", "/cost output", false}));
  EXPECT_EQ(events<protocol::event::TurnId>(end)[0].id, "s-1:u-1");

  // With an assistant message the result text is not repeated, and the same
  // uuid never gives a second turn id.
  f.driver->begin(attachments::Prompt{"again", {}, {}});
  f.feed(R"({"type":"assistant","message":{"id":"m1","content":[{"type":"text","text":"Hi"}]}})");
  Effects second = f.feed(R"({"type":"result","subtype":"success","result":"Hi"})");
  EXPECT_EQ(kinds(second), (std::vector<std::string>{"done"}));
}

TEST(ClaudeTurnTest, AStoppedTurnEndsInterruptedWhateverTheResultSays) {
  Fixture f;
  f.start();
  f.driver->stop();
  // A stop has no time limit in poll: even an hour later the turn is still open, and it is the
  // agent's result line that ends it.
  EXPECT_TRUE(f.driver->poll(f.clock + 1h).empty());
  Effects end = f.feed(k_success);
  EXPECT_EQ(events<Done>(end).at(0), (Done{TurnStatus::Interrupted, std::nullopt}));
}

// Three refusals are told apart: no turn to steer, an earlier steering message not yet settled,
// and an open permission request. The last has its own message because the user can clear it.
TEST(ClaudeTurnTest, SteeringIsRefusedWhileAnotherWaitsOrARequestIsOpen) {
  Fixture f;
  EXPECT_EQ(f.driver->steer(1, {}).error().message,
            "Claude is not ready for another steering message. The message is still queued.");
  f.start();
  Effects steer = f.driver->steer(5, attachments::Prompt{"more", {}, {}}).value();
  // The uuid ties later lines to this message. Its first group is 4660 in hexadecimal, 00001234,
  // and its last group is the steering id, 5.
  EXPECT_EQ(json::dump(writes(steer).at(0)),
            R"({"type":"user","message":{"role":"user","content":"more"},"parent_tool_use_id":null,)"
            R"("uuid":"00001234-0000-4000-8000-000000000005","priority":"next"})");
  EXPECT_EQ(f.driver->steer(6, {}).error().message,
            "Claude is not ready for another steering message. The message is still queued.");
  // The agent repeating the message's uuid confirms it. The only effect is a SteerResult for id 5
  // without an error; the line does not also give a turn id.
  Effects replay = f.feed(R"({"type":"user","uuid":"00001234-0000-4000-8000-000000000005"})");
  EXPECT_EQ(events<SteerResult>(replay), (std::vector<SteerResult>{{5, std::nullopt}}));
  EXPECT_EQ(replay.size(), 1u);

  // The steering message is settled by now, so the refusal that follows can only come from this
  // open request.
  f.feed(R"({"type":"control_request","request_id":"r1","request":{"subtype":"can_use_tool","tool_name":"Bash"}})");
  EXPECT_EQ(f.driver->steer(7, {}).error().message, "Resolve the pending request before steering.");
}

TEST(ClaudeTurnTest, AResultIsHeldUntilTheSteeringMessageIsSettled) {
  Fixture f;
  f.start();
  ASSERT_TRUE(f.driver->steer(5, {}));
  Effects held = f.feed(k_success);
  EXPECT_TRUE(events<Done>(held).empty());
  EXPECT_TRUE(f.driver->poll(f.clock + 4900ms).empty()) << "4.9 seconds are not 5 whole seconds";
  Effects settled = f.driver->poll(f.clock + 5s);
  // The steering message is settled first, then the held result is played out with its text and
  // its Done. A change of this order would report the message's failure after the turn had closed.
  EXPECT_EQ(kinds(settled), (std::vector<std::string>{"steer_result", "text", "done"}));
  EXPECT_EQ(events<SteerResult>(settled)[0].error,
            "Claude finished without confirming the steering message. It is still queued; check the response "
            "before sending it again.");
}

// The five seconds run from the last line of any kind, not from the result. The status line comes
// four seconds after the result, so a poll four seconds later, eight after the result, still gives
// nothing, and one at nine releases it.
TEST(ClaudeTurnTest, EveryLineKeepsAHeldResultFresh) {
  Fixture f;
  f.start();
  ASSERT_TRUE(f.driver->steer(5, {}));
  f.feed(k_success);
  f.advance(4s);
  f.feed(R"({"type":"system","subtype":"status","status":"requesting"})");
  EXPECT_TRUE(f.driver->poll(f.clock + 4s).empty()) << "only four seconds since the last line";
  EXPECT_EQ(events<Done>(f.driver->poll(f.clock + 5s)).size(), 1u);
}

// Once the agent has said that the message is queued, the five second limit no longer applies and
// only a closing state settles it. Each closing state then releases the held result in the same
// step.
TEST(ClaudeTurnTest, LifecycleLinesSettleTheSteeringMessage) {
  struct Case {
    const char* state;
    std::optional<std::string> error;
  } cases[] = {
      {"refused", "Claude refused the steering message. It is still queued."},
      {"cancelled", "Claude cancelled the steering message before it started. It is still queued."},
      {"discarded", "Claude dropped the steering message before it started. It is still queued."},
      {"completed", std::nullopt},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.start();
    ASSERT_TRUE(f.driver->steer(9, {}));
    // Built from the same two numbers as the driver's own id, 4660 and the steering id 9, so that
    // the lines below name the message just sent.
    std::string uuid = providers::claude::steering_uuid(4660, 9);
    f.feed(R"({"type":"command_lifecycle","command_uuid":")" + uuid + R"(","state":"queued"})");
    f.feed(k_success);
    EXPECT_TRUE(f.driver->poll(f.clock + 1h).empty()) << "a queued steering message is waited for";
    Effects settled =
        f.feed(R"({"type":"command_lifecycle","command_uuid":")" + uuid + R"(","state":")" + c.state + R"("})");
    ASSERT_EQ(kinds(settled), (std::vector<std::string>{"steer_result", "text", "done"})) << c.state;
    EXPECT_EQ(events<SteerResult>(settled)[0].error, c.error);
  }
}

// A result that names the steering uuid settles the message itself, so nothing is held and no poll
// is needed. No text event is expected because this result has no result text.
TEST(ClaudeTurnTest, AResultThatListsTheSteeringMessageEndsTheTurnAtOnce) {
  Fixture f;
  f.start();
  ASSERT_TRUE(f.driver->steer(3, {}));
  Effects end = f.feed(R"({"type":"result","subtype":"success","user_message_uuids":[")" +
                       providers::claude::steering_uuid(4660, 3) + R"("]})");
  EXPECT_EQ(kinds(end), (std::vector<std::string>{"steer_result", "done"}));
}

// A running background task holds the result back and shows a waiting status instead of Done. The
// end of the task does not release it at once: with the clock unmoved, a poll at 14 seconds gives
// nothing and one at 15 gives the Done.
TEST(ClaudeTurnTest, BackgroundAgentsKeepTheTurnOpen) {
  Fixture f;
  f.start();
  f.feed(R"({"type":"system","subtype":"task_started","task_id":"t1","is_backgrounded":true,"task_type":"local_agent"})");
  Effects waiting = f.feed(k_success);
  EXPECT_EQ(kinds(waiting), (std::vector<std::string>{"status:Waiting for background agents"}));
  f.feed(R"({"type":"system","subtype":"task_notification","task_id":"t1","status":"completed"})");
  EXPECT_TRUE(f.driver->poll(f.clock + 14s).empty());
  Effects released = f.driver->poll(f.clock + 15s);
  EXPECT_EQ(events<Done>(released), (std::vector<Done>{{TurnStatus::Completed, std::nullopt}}));
}

TEST(ClaudeTurnTest, AnIdleSessionEndsATurnWithoutResult) {
  Fixture f;
  f.start();
  EXPECT_TRUE(f.feed(R"({"type":"system","subtype":"session_state_changed","state":"idle"})").empty())
      << "idle without busy first does nothing";
  // Only a change from running to idle counts as the end of a turn. An idle report without a
  // running one before it must be passed over, or it would complete a turn that has just begun.
  f.feed(R"({"type":"system","subtype":"session_state_changed","state":"running"})");
  Effects end = f.feed(R"({"type":"system","subtype":"session_state_changed","state":"idle"})");
  EXPECT_EQ(events<Done>(end), (std::vector<Done>{{TurnStatus::Completed, std::nullopt}}));
}

TEST(ClaudeTurnTest, ALimitIsHeldToTheTurnsEndButReportedAtOnceBetweenTurns) {
  constexpr std::string_view limit =
      R"({"type":"rate_limit_event","rate_limit_info":{"status":"rejected","rateLimitType":"five_hour","resetsAt":1700000000}})";
  Fixture f;
  f.start();
  // The limit line is taken in silently during a turn; it comes out once, with the effects of the
  // result that ends the turn.
  Effects during = f.feed(limit);
  EXPECT_TRUE(events<protocol::event::Limited>(during).empty());
  Effects end = f.feed(k_success);
  EXPECT_EQ(kinds(end).back(), "done");
  EXPECT_EQ(events<protocol::event::Limited>(end).size(), 1u);

  // Between turns no end would report it, and the next start would drop it.
  Effects between = f.feed(limit);
  // The event carries the resetsAt value of the line, 1700000000. Having been reported here, it
  // must not come out again at the end of the next turn, which the last check covers.
  EXPECT_EQ(events<protocol::event::Limited>(between), (std::vector<protocol::event::Limited>{{1700000000}}));
  ASSERT_TRUE(f.driver->begin(attachments::Prompt{"next", {}, {}}));
  EXPECT_TRUE(events<protocol::event::Limited>(f.feed(k_success)).empty());
}

TEST(ClaudeTurnTest, AFollowUpOfClaudeItselfWakesTheChat) {
  Fixture f;
  f.start();
  f.feed(k_success);
  // A message that starts with no turn open means that the agent went on by itself. The wake comes
  // before the status, and the follow-up then counts as a turn: it needs a result of its own and
  // gives one Done.
  Effects woke = f.feed(R"({"type":"stream_event","event":{"type":"message_start","message":{"id":"m9"}}})");
  ASSERT_GE(woke.size(), 2u);
  EXPECT_EQ(kinds(woke)[0], "woke");
  EXPECT_EQ(kinds(woke)[1], "status:Claude is following up");
  Effects end = f.feed(k_success);
  EXPECT_EQ(events<Done>(end).size(), 1u);

  // No turn is running at this point, yet the stop still counts: a message that starts after it
  // must not reopen the chat.
  f.driver->stop();
  EXPECT_TRUE(f.feed(R"({"type":"stream_event","event":{"type":"message_start","message":{"id":"m10"}}})").empty())
      << "no wake-up while stopping";
}

// An init line that names a session other than the one to resume is an error of receive, since
// going on would put the turn into another conversation.
TEST(ClaudeTurnTest, ResumingAnotherSessionFails) {
  Fixture f({}, "old-session");
  f.driver->initialize({});
  f.feed(R"({"type":"control_response","response":{"subtype":"success","request_id":"tavrolith-init"}})");
  auto reading = f.driver->receive(parse(R"({"type":"system","subtype":"init","session_id":"new"})"));
  ASSERT_FALSE(reading);
  EXPECT_EQ(reading.error().message,
            "Claude opened a different session instead of resuming this conversation's, so the turn was stopped.");

  Fixture kept({}, "old-session");
  kept.driver->initialize({});
  kept.feed(R"({"type":"control_response","response":{"subtype":"success","request_id":"tavrolith-init"}})");
  // This init line names no session at all, which is no mismatch: the event reports the resumed
  // id. Its 4660 is the same number the steering ids are built from.
  Effects session = kept.feed(R"({"type":"system","subtype":"init","model":"m"})");
  EXPECT_EQ(events<protocol::event::Session>(session).at(0), (protocol::event::Session{"old-session", "m", 4660}));
}

TEST(ClaudeTurnTest, AutoModeNoticeIsShownOnce) {
  Fixture f(protocol::SessionOptions{.permission = protocol::Permission::Auto});
  f.driver->initialize({});
  f.feed(R"({"type":"control_response","response":{"subtype":"success","request_id":"tavrolith-init"}})");
  // The agent reports the default mode although Auto was asked for, which is what brings up the
  // notice. The same line is fed twice to show that a repeat adds nothing.
  constexpr std::string_view init = R"({"type":"system","subtype":"init","session_id":"s","permissionMode":"default"})";
  auto first = events<protocol::event::Activity>(f.feed(init));
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].activity.id, "auto-unavailable-4660");
  EXPECT_TRUE(events<protocol::event::Activity>(f.feed(init)).empty());
}

TEST(ClaudeTurnTest, StopAgentNamesTheTaskOfTheAgentCall) {
  Fixture f;
  f.start();
  // The call id is not yet tied to a task, so there is nothing to name in a stop request and the
  // user gets a status instead.
  EXPECT_EQ(kinds(f.driver->stop_agent("toolu_a")),
            (std::vector<std::string>{"status:Claude has not started this agent's task yet. Try again in a moment."}));
  f.feed(R"({"type":"assistant","message":{"id":"m1","content":[{"type":"tool_use","id":"toolu_a","name":"Task",
      "input":{"description":"d","prompt":"p"}}]}})");
  // This line ties the call toolu_a to the task t7. The stop request must carry the task's id,
  // although the caller knows only the id of the call.
  f.feed(R"({"type":"system","subtype":"task_started","task_id":"t7","tool_use_id":"toolu_a"})");
  EXPECT_EQ(json::dump(writes(f.driver->stop_agent("toolu_a")).at(0)),
            R"({"type":"control_request","request_id":"tavrolith-stop-task","request":{"subtype":"stop_task","task_id":"t7"}})");
  Effects killed = f.feed(R"({"type":"system","subtype":"task_updated","task_id":"t7","patch":{"status":"killed"}})");
  EXPECT_EQ(events<protocol::event::Activity>(killed).at(0).activity.state, protocol::ActivityState::Interrupted);
  // An update whose patch changes nothing gives no event.
  EXPECT_TRUE(f.feed(R"({"type":"system","subtype":"task_updated","task_id":"t7","patch":{}})").empty());
}

TEST(ClaudeTurnTest, ContextUsageAnswersBecomeABreakdown) {
  Fixture f;
  f.start();
  EXPECT_EQ(json::dump(writes(f.driver->context_usage()).at(0)),
            R"({"type":"control_request","request_id":"tavrolith-context","request":{"subtype":"get_context_usage","detail":"summary"}})");
  Effects usage = f.feed(R"({"type":"control_response","response":{"subtype":"success","request_id":"tavrolith-context",
      "response":{"categories":[{"kind":"used","name":"System","tokens":12}]}}})");
  ASSERT_EQ(events<protocol::event::Usage>(usage).size(), 1u);
  EXPECT_TRUE(std::holds_alternative<usage::update::Breakdown>(events<protocol::event::Usage>(usage)[0].update));
  // Answers are told apart by their request id alone: this one is reported as a failed stop
  // although the test sent no stop request. With no error text in the answer, the message says
  // that no reason was given.
  Effects stop_failed = f.feed(R"({"type":"control_response","response":{"subtype":"error","request_id":"tavrolith-stop-task"}})");
  EXPECT_EQ(kinds(stop_failed), (std::vector<std::string>{"status:Claude did not stop the agent: no reason given"}));
}

TEST(ClaudeTurnTest, ApiRetriesAreTimedNotices) {
  Fixture f;
  f.start();
  EXPECT_EQ(kinds(f.feed(R"({"type":"system","subtype":"api_retry","error":"rate_limit","attempt":2,"max_retries":10})")),
            (std::vector<std::string>{"retry:Claude API rate limit \u00b7 retry 2 of 10"}));
  // With every detail left out, the notice falls back to a general error and to attempt 1 of 1.
  EXPECT_EQ(kinds(f.feed(R"({"type":"system","subtype":"api_retry"})")),
            (std::vector<std::string>{"retry:Claude API error \u00b7 retry 1 of 1"}));
}

}  // namespace
}  // namespace engine::test
