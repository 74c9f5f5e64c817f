// How ACP turns end: stop reasons, error answers and their wording, Cloud
// Code Assist failures, hook refusals and the driver's time limits.
#include <gtest/gtest.h>

#include "providers/acp/acp_support.h"

namespace engine::test {
namespace {

using namespace std::chrono_literals;
using protocol::Provider;
using protocol::TurnStatus;
namespace event = protocol::event;
using providers::acp::cloud_code_error;

// The result is pasted in as raw JSON, so callers pass a complete object such as
// {"stopReason":"end_turn"}. Id 3 fits a chat that is already open: ids 1 and 2 went to initialize
// and the session request, so the next request, here the prompt, carries 3.
std::string prompt_answer(std::string_view result) {
  return R"({"jsonrpc":"2.0","id":3,"result":)" + std::string(result) + "}";
}

// The wire reason alone does not settle the status. The same "end_turn" gives Completed in a
// running turn and Interrupted once the user has asked to stop. A reason the driver has no
// sentence for is quoted in brackets, as with max_tokens.
TEST(AcpEndingsTest, StopReasonsSettleTheTurn) {
  struct Case {
    std::string reason;
    bool stopping;
    TurnStatus status;
    std::optional<std::string> error;
  } cases[] = {
      {"end_turn", false, TurnStatus::Completed, std::nullopt},
      {"end_turn", true, TurnStatus::Interrupted, std::nullopt},
      {"cancelled", false, TurnStatus::Interrupted, std::nullopt},
      {"refusal", false, TurnStatus::Failed,
       "Cursor refused to continue this turn. If this keeps happening, its usage quota may be used up."},
      {"rate_limit", false, TurnStatus::Failed, "Cursor reached a usage limit. Try again later."},
      {"max_tokens", false, TurnStatus::Failed, "Cursor ended the turn early (max_tokens)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    AcpFixture f(Provider::Cursor);
    f.open();
    // The stop has to come before the answer is fed, because the driver picks the status while
    // handling that answer.
    if (c.stopping)
      f.driver->stop();
    Effects ended = f.feed(prompt_answer(R"({"stopReason":")" + c.reason + R"("})"));
    ASSERT_TRUE(done(ended));
    // Comparing the whole Done also checks that Completed and Interrupted carry no error text,
    // which a check of the status alone would let through.
    EXPECT_EQ(*done(ended), (event::Done{c.status, c.error}));
    EXPECT_EQ(f.driver->end_after_turn(), c.stopping) << "an answer after a stop ends the session";
  }
}

// Some endings are held for five seconds before they settle the turn, leaving time for a better
// explanation to arrive. The waiting is simulated: poll_after moves the fixture's own clock, so
// the limits can be tested to the tenth of a second without sleeping.
TEST(AcpEndingsTest, HeldBackReasonsSettleFiveSecondsLater) {
  // Grok Build cancelling on its own, and an error without a message.
  AcpFixture grok(Provider::Grok);
  grok.open();
  // Builds the second kind of ending notice. It names the same prompt id as the turn_completed
  // update below, so both notices speak about one turn.
  auto completed = [](std::string_view reason) {
    return R"({"jsonrpc":"2.0","method":"example.test/session/prompt_complete","params":{"sessionId":"s1",)"
           R"("promptId":"tvr-4711-1","stopReason":")" +
           std::string(reason) + R"("}})";
  };
  // The first notice only starts the hold, so feeding it must produce no effects, and in
  // particular no Done.
  EXPECT_TRUE(grok.feed(R"({"jsonrpc":"2.0","method":"example.test/session/update","params":{"sessionId":"s1",)"
                        R"("update":{"sessionUpdate":"turn_completed","prompt_id":"tvr-4711-1","stop_reason":"cancelled"}}})")
                  .empty());
  EXPECT_TRUE(grok.feed(completed("error")).empty()) << "a second held reason does not replace the first";
  // 4.9 seconds pass without an effect, and the next 0.1 brings the total to exactly five, which
  // pins the limit from both sides.
  EXPECT_TRUE(grok.poll_after(4900ms).empty());
  Effects settled = grok.poll_after(100ms);
  ASSERT_TRUE(done(settled));
  // Interrupted comes from the first notice, "cancelled". Had the later "error" taken its place,
  // the turn would have ended as Failed, as the second half of this test shows.
  EXPECT_EQ(done(settled)->status, TurnStatus::Interrupted);

  // A retry failure reported meanwhile becomes the error's message.
  AcpFixture retried(Provider::Grok);
  retried.open();
  // This "error" notice has no message of its own, so at this point the driver has nothing to tell
  // the user beyond the bare failure.
  EXPECT_TRUE(retried.feed(completed("error")).empty());
  retried.feed(R"({"jsonrpc":"2.0","method":"_example.test/session_notification","params":{"sessionId":"s1",)"
               R"("update":{"sessionUpdate":"retry_state","type":"failed","message":"Upstream overloaded"}}})");
  // The retry report arrived inside the hold, so its text is available when the five seconds run
  // out and becomes the error of the Done.
  Effects failed = retried.poll_after(5s);
  ASSERT_TRUE(done(failed));
  EXPECT_EQ(*done(failed), (event::Done{TurnStatus::Failed, "Upstream overloaded"}));
}

// A "cancelled" answer normally gives Interrupted. The HookDenied category in _meta changes that:
// the turn counts as Completed, and the refusal is shown as an activity instead of an error.
TEST(AcpEndingsTest, AHookRefusalCompletesTheTurnWithItsReason) {
  AcpFixture f(Provider::Cursor);
  f.open();
  Effects ended = f.feed(prompt_answer(
      R"({"stopReason":"cancelled","_meta":{"cancellationCategory":"HookDenied","cancellationContext":{"reason":"  no  "}}})"));
  // This has to be an ASSERT, since the next line reads element 0 and must not run on an empty
  // list.
  ASSERT_EQ(events<event::Activity>(ended).size(), 1u);
  const protocol::Activity activity = events<event::Activity>(ended)[0].activity;
  EXPECT_EQ(activity.id, "hook-denied-1");
  EXPECT_EQ(activity.title, "A hook blocked this message");
  // The agent sent "  no  ", so this also checks that blanks around the hook's reason are trimmed.
  EXPECT_EQ(activity.output, "no");
  EXPECT_EQ(activity.state, protocol::ActivityState::Completed);
  EXPECT_EQ(done(ended)->status, TurnStatus::Completed);
}

// Failures while a chat is opening are expected through fails, not as a Done event, because no
// prompt is running yet. The wording depends on the provider, the error code and the message, and,
// for the session request, on whether an old session was being resumed.
TEST(AcpEndingsTest, ErrorAnswersThatEndTheChat) {
  struct Case {
    Provider provider;
    std::optional<std::string> resume;
    // Which request the error answers: 1 is initialize and 2 is the request that creates or
    // resumes the session.
    int id;
    // The error object as the agent sends it. The -32603 rows fix which text wins: details inside
    // data beat the message, plain text in data replaces only the generic "Internal error", and an
    // error without any text gets a stock sentence. So "Specific" with data "plain" stays
    // "Specific", but with details "deep" it becomes "deep".
    std::string error;
    std::string text;
  } cases[] = {
      {Provider::Cursor, std::nullopt, 1, R"({"code":-32000,"message":"Authentication required"})",
       "Cursor is signed out. Run `cursor-agent login` in Terminal, then send again."},
      {Provider::Grok, std::nullopt, 1, R"({"code":-32000,"message":"x"})",
       "Grok Build is signed out. Run `grok login` in Terminal, then send again."},
      {Provider::Omp, std::nullopt, 1, R"({"code":1,"message":"No model selected for this session"})",
       "omp has no model selected. Choose a model for this chat, or sign in with `omp login` or a provider API "
       "key, then send again."},
      {Provider::Cursor, std::nullopt, 1, R"({"code":-32603,"message":"Internal error","data":"disk full"})",
       "disk full"},
      {Provider::Cursor, std::nullopt, 1, R"({"code":-32603,"message":"Specific","data":"plain"})", "Specific"},
      {Provider::Cursor, std::nullopt, 1, R"({"code":-32603,"message":"Specific","data":{"details":"deep"}})",
       "deep"},
      {Provider::Cursor, std::nullopt, 1, R"({"code":-32603})", "The agent rejected the request"},
      {Provider::Cursor, std::nullopt, 2, R"({"code":-32603,"message":"no room"})", "no room"},
      {Provider::Cursor, "old", 2, R"({"code":-32002,"message":"Resource not found"})",
       "Cursor could not resume this conversation's native session: it no longer exists."},
      {Provider::Grok, "old", 2, R"({"code":1,"message":"broken store"})",
       "Grok Build could not resume this conversation's native session: broken store"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    AcpFixture f(c.provider, {}, c.resume);
    f.driver->initialize(prompt("x"));
    // The session request goes out only after initialize has succeeded, so an error for id 2 needs
    // this answer first.
    if (c.id == 2)
      f.feed(R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":1}})");
    EXPECT_EQ(f.fails(R"({"jsonrpc":"2.0","id":)" + std::to_string(c.id) + R"(,"error":)" + c.error + "}"), c.text);
  }

  // These answers are successes in JSON-RPC terms, yet the chat must still fail: the agent speaks
  // another protocol version, or does not identify itself as the program the provider expects. A
  // missing agentInfo is refused for Antigravity, while Cursor is accepted without one elsewhere
  // in these tests.
  struct Init {
    Provider provider;
    std::string result;
    std::string text;
  } inits[] = {
      {Provider::Cursor, R"({"protocolVersion":2})",
       "This Cursor CLI uses an unsupported ACP version. Update it, then send again."},
      {Provider::Omp, R"({"protocolVersion":1,"agentInfo":{"name":"other"}})", "This executable is not omp."},
      {Provider::Antigravity, R"({"protocolVersion":1})", "This executable is not Antigravity's ACP server."},
  };
  for (const Init& c : inits) {
    SCOPED_TRACE(c.result);
    AcpFixture f(c.provider);
    f.driver->initialize(prompt("x"));
    EXPECT_EQ(f.fails(R"({"jsonrpc":"2.0","id":1,"result":)" + c.result + "}"), c.text);
  }
}

// Once the session is open, an error for the prompt ends only the turn, as a Done with status
// Failed. Signed-out errors that ended the chat during opening therefore arrive here as the turn's
// error text. A lost omp session, at the end of the test, is the exception.
TEST(AcpEndingsTest, ErrorAnswersThatEndTheTurn) {
  // The text stops right after the opening bracket, so each case continues it with a status, as in
  // 429): followed by the JSON body.
  const std::string cloud = R"(Cloud Code Assist API error ()";
  struct Case {
    Provider provider;
    std::string error;
    // With status 429 the result is the usage limit sentence, and with 503 a model service failure
    // naming the number. 70000 does not fit a 16-bit status, so the message is not recognised as
    // this kind of failure and reaches the user unchanged.
    std::optional<std::string> text;
  } cases[] = {
      {Provider::Cursor, R"({"code":-32003,"message":"slow down"})", "Cursor reached a usage limit. Try again later."},
      {Provider::Cursor, R"({"code":-32000,"message":"gone"})",
       "Cursor is signed out. Run `cursor-agent login` in Terminal, then send again."},
      {Provider::Cursor,
       R"({"code":1,"message":")" + cloud + R"(429): {\"error\":{\"message\":\"  Quota spent  \"}}"})",
       "Cursor reached a usage limit: Quota spent"},
      {Provider::Cursor, R"({"code":1,"message":")" + cloud + R"(503): {\"error\":{\"message\":\"Down\"}}"})",
       "Cursor's model service failed (503): Down"},
      {Provider::Cursor, R"({"code":1,"message":")" + cloud + R"(70000): {\"error\":{\"message\":\"Down\"}}"})",
       cloud + R"(70000): {"error":{"message":"Down"}})"},
      {Provider::Omp, R"({"code":1,"message":"No API key found for anthropic"})",
       "omp has no model it can use. Run `omp login` in Terminal or set a provider API key, then send again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    AcpFixture f(c.provider);
    // omp is refused unless it names itself "omp", so the shared initialize answer carries that
    // name; the Cursor cases accept it as well. omp also gets its own list of settings in place of
    // the default one.
    f.open("go", c.provider == Provider::Omp ? R"([{"id":"mode","currentValue":"default"},{"id":"model","currentValue":"m"}])" : k_config,
           R"({"protocolVersion":1,"agentInfo":{"name":"omp"}})");
    Effects ended = f.feed(R"({"jsonrpc":"2.0","id":3,"error":)" + c.error + "}");
    ASSERT_TRUE(done(ended));
    EXPECT_EQ(*done(ended), (event::Done{TurnStatus::Failed, c.text}));
  }

  // A setting refused, and the same refusal after the user's stop.
  for (bool stopping : {false, true}) {
    // Plan mode makes the driver send a setting before the prompt, so id 3 now belongs to that
    // setting and the error below refuses the mode, not the prompt.
    protocol::SessionOptions options;
    options.mode = protocol::Mode::Plan;
    AcpFixture f(Provider::Cursor, options);
    f.open();
    if (stopping)
      f.driver->stop();
    Effects ended = f.feed(R"({"jsonrpc":"2.0","id":3,"error":{"code":1,"message":"nope"}})");
    ASSERT_TRUE(done(ended));
    // The user's stop outweighs the refusal: the turn is Interrupted, and the agent's "nope" is
    // dropped instead of being shown as a failure.
    event::Done expected = stopping ? event::Done{TurnStatus::Interrupted, std::nullopt}
                                    : event::Done{TurnStatus::Failed, "Cursor did not accept its mode setting: nope"};
    EXPECT_EQ(*done(ended), expected);
  }

  // omp's lost session ends the chat.
  AcpFixture omp(Provider::Omp);
  omp.open("go", R"([{"id":"mode","currentValue":"default"},{"id":"model","currentValue":"m"}])", R"({"protocolVersion":1,"agentInfo":{"name":"omp"}})");
  // The message names s1, the session this chat has open, which is what marks the session as lost.
  // The expected outcome is a failed chat, unlike the other errors for id 3 in this test.
  EXPECT_EQ(omp.fails(R"({"jsonrpc":"2.0","id":3,"error":{"code":1,"message":"Unsupported ACP session: s1"}})"),
            "omp closed this conversation's session. Send again to reopen it.");
}

// The opening calls meet a lost session too: omp refusing to start again on
// the conversation it keeps, or a new session after a cleanup that timed out,
// ends the chat with the sentence that says to send again, not omp's text.
TEST(AcpEndingsTest, OmpLosingItsSessionWhileOpeningSaysSo) {
  const std::string lost = "omp closed this conversation's session. Send again to reopen it.";
  struct Case {
    const char* what;
    // The session to resume, or nullopt for a new chat. It matters for the wording: "Unsupported
    // ACP session: s1" counts as lost only when s1 is the session being resumed, while s2 leaves
    // omp's own text in place.
    std::optional<std::string> session;
    // Chooses the request that fails: false answers initialize with the error, true lets
    // initialize succeed and fails the session request.
    bool initialized;
    const char* message;
    std::string text;
  } cases[] = {
      {"initialize of a resumed chat", "s1", false, "Unsupported ACP session: s1", lost},
      {"initialize after a cleanup that timed out", std::nullopt, false, "ACP cancel cleanup timed out", lost},
      {"a new session after a cleanup that timed out", std::nullopt, true, "ACP cancel cleanup timed out", lost},
      {"another session's name is the agent's error", "s1", false, "Unsupported ACP session: s2",
       "Unsupported ACP session: s2"},
      {"a resumed session that is lost still fails to resume", "s1", true, "ACP cancel cleanup timed out",
       "omp could not resume this conversation's native session: ACP cancel cleanup timed out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AcpFixture f(Provider::Omp, {}, c.session);
    f.driver->initialize(prompt("go"));
    // The text ends with two closing braces, one for the error object and one for the whole
    // message, which is why the lines that feed it add none.
    const std::string error = R"({"code":1,"message":")" + std::string(c.message) + R"("}})";
    if (c.initialized) {
      ASSERT_FALSE(f.feed(R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":1,"agentInfo":{"name":"omp"}}})")
                       .empty());
      EXPECT_EQ(f.fails(R"({"jsonrpc":"2.0","id":2,"error":)" + error), c.text);
    } else {
      EXPECT_EQ(f.fails(R"({"jsonrpc":"2.0","id":1,"error":)" + error), c.text);
    }
  }
}

// Recognising the failure needs the exact prefix, a status that fits 16 bits and a JSON body with
// a message that is not blank. 65535 is the largest status taken and 65536 is refused. A leading
// plus is allowed before digits, but a plus alone or a minus is not, and the space after the colon
// may be missing.
TEST(AcpEndingsTest, CloudCodeAssistFailures) {
  struct Case {
    std::string text;
    std::optional<std::uint16_t> status;
  } cases[] = {
      {R"(Cloud Code Assist API error (+429): {"error":{"message":" x "}})", 429},
      {R"(Cloud Code Assist API error (65535):{"error":{"message":"x"}})", 65535},
      {R"(Cloud Code Assist API error (65536): {"error":{"message":"x"}})", std::nullopt},
      {R"(Cloud Code Assist API error (+): {"error":{"message":"x"}})", std::nullopt},
      {R"(Cloud Code Assist API error (-1): {"error":{"message":"x"}})", std::nullopt},
      {R"(Cloud Code Assist API error (429): {"error":{"message":"  "}})", std::nullopt},
      {R"(Cloud Code Assist API error (429): not json)", std::nullopt},
      {R"(Other API error (429): {"error":{"message":"x"}})", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto found = cloud_code_error(c.text);
    ASSERT_EQ(found.has_value(), c.status.has_value());
    if (found) {
      EXPECT_EQ(found->status, *c.status);
      // One literal serves every accepted case; the first of them sends " x ", so trimming is
      // covered too.
      EXPECT_EQ(found->message, "x");
    }
  }
}

// A setting request has 30 seconds to be answered. In a running turn the driver then withdraws the
// request and fails the turn; after a stop the same moment passes without effects.
TEST(AcpEndingsTest, AnUnansweredSettingFailsTheTurnUnlessStopping) {
  for (bool stopping : {false, true}) {
    SCOPED_TRACE(stopping ? "stopping" : "running");
    protocol::SessionOptions options;
    options.mode = protocol::Mode::Plan;
    AcpFixture f(Provider::Grok, options);
    Effects opened = f.open();
    // The mode request is the only one sent, which shows that the prompt is kept back until the
    // setting is answered.
    ASSERT_EQ(methods(opened), std::vector<std::string>{"session/set_mode"});
    if (stopping)
      f.driver->stop();
    // 29.9 seconds stay quiet and the next 0.1 reaches the limit exactly.
    EXPECT_TRUE(f.poll_after(29900ms).empty());
    Effects expired = f.poll_after(100ms);
    if (stopping) {
      EXPECT_TRUE(expired.empty());
      continue;
    }
    // The withdrawal names request 3, the unanswered set_mode, so the agent can tell which call to
    // give up.
    EXPECT_EQ(json::dump(writes(expired)[0]),
              R"({"jsonrpc":"2.0","method":"$/cancel_request","params":{"requestId":3}})");
    ASSERT_TRUE(done(expired));
    EXPECT_EQ(*done(expired), (event::Done{TurnStatus::Failed,
                                           "Grok Build did not answer its plan setting within 30 seconds. Send again to retry."}));
    // Its late answer starts nothing.
    EXPECT_TRUE(f.feed(R"({"jsonrpc":"2.0","id":3,"result":{}})").empty());
  }
}

// Grok's load of an old session may replay its history without answering for a long time. Once
// replay has begun, two seconds without further messages are taken as the answer, and the driver
// goes on to the prompt.
TEST(AcpEndingsTest, GrokLoadsCountAsAnsweredAfterTwoQuietSeconds) {
  AcpFixture f(Provider::Grok, {}, "old");
  f.driver->initialize(prompt("next"));
  f.feed(R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":1}})");
  EXPECT_TRUE(f.poll_after(5s).empty()) << "no replay yet: the load waits for its answer";
  // This update for the session being loaded counts as replay and starts the quiet period; the
  // five silent seconds before it did not.
  f.feed(R"({"jsonrpc":"2.0","method":"session/update","params":{"sessionId":"old","update":{"sessionUpdate":"plan","entries":[]}}})");
  EXPECT_TRUE(f.poll_after(1900ms).empty());
  // 1.9 plus 0.1 seconds complete the two. The session is announced and the prompt sent in the
  // same step, so the real answer to id 2 must not cause a second prompt.
  Effects opened = f.poll_after(100ms);
  EXPECT_EQ(events<event::Session>(opened).size(), 1u);
  EXPECT_EQ(methods(opened), std::vector<std::string>{"session/prompt"});
  EXPECT_TRUE(f.feed(R"({"jsonrpc":"2.0","id":2,"result":{"sessionId":"old"}})").empty()) << "the late answer";
}

// The limit adds up the gaps between polls and leaves out long ones, so a computer waking from
// sleep does not kill a healthy turn. Three gaps of 10 seconds add nothing, while gaps of 3
// seconds count in full.
TEST(AcpEndingsTest, SilenceCountsOnlyShortGapsWhileAPromptWaits) {
  AcpFixture f(Provider::Cursor);
  f.open();
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(f.poll_after(10s).empty()) << "long gaps are the machine sleeping";
  Effects stopped;
  // 300 polls of 3 seconds make 900 seconds, the 15 minutes of the message. The loop ends at the
  // first effect, so an early stop would show in the clock check that follows: had the 30 seconds
  // of long gaps counted, it would have come after 290 polls.
  for (int i = 0; i < 300 && stopped.empty(); ++i)
    stopped = f.poll_after(3s);
  // The fixture's clock starts one hour after the zero instant, which accounts for the hour in
  // this sum.
  EXPECT_EQ(f.clock - runtime::Instant{}, std::chrono::hours(1) + 30s + 900s);
  EXPECT_EQ(methods(stopped), std::vector<std::string>{"session/cancel"});
  EXPECT_EQ(*done(stopped),
            (event::Done{TurnStatus::Failed, "Cursor sent nothing for 15 minutes, so the turn was stopped."}));
}

}  // namespace
}  // namespace engine::test
