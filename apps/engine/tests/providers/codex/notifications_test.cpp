// Codex's notifications through the driver: routing by thread and turn, the
// turn's end and its errors, usage and limits, items with their streamed
// text and output, and sub-agent calls that wait for their agents.
#include <gtest/gtest.h>

#include "providers/codex/codex_support.h"

namespace engine::test {
namespace {

using protocol::ActivityState;
using protocol::TurnStatus;
namespace codex = providers::codex;
namespace event = protocol::event;

// The method and params are pasted in as they are, with no escaping, so params must already be a
// complete JSON object. There is no id, which is what sets a notification apart from the replies
// and server requests the tests feed by hand.
std::string notification(std::string_view method, std::string_view params) {
  return R"({"method":")" + std::string(method) + R"(","params":)" + std::string(params) + "}";
}

TEST(CodexNotificationsTest, NotificationsOfOtherThreadsAreIgnored) {
  CodexFixture f;
  f.driver->initialize(prompt("x"));
  // Before the thread is known every thread is another thread.
  EXPECT_TRUE(f.feed(notification("turn/plan/updated", R"({"threadId":"thread-1","plan":[{"step":"a"}]})")).empty());
  // Replies are matched by id: 1 answers initialize, 2 names the thread and 3 names the turn. From
  // here on thread-1 and turn-1 are the ids that notifications are compared with.
  f.feed(R"({"id":1,"result":{}})");
  f.feed(R"({"id":2,"result":{"thread":{"id":"thread-1"},"model":"m"}})");
  f.feed(R"({"id":3,"result":{"turn":{"id":"turn-1"}}})");
  // One params object serves all three methods, so it carries a delta as well as a turn. Its turn
  // id is the chat's own, which leaves the foreign thread as the only reason to ignore it.
  for (std::string_view method : {"turn/completed", "item/agentMessage/delta", "error"}) {
    SCOPED_TRACE(method);
    EXPECT_TRUE(f.feed(notification(method, R"({"threadId":"elsewhere","turnId":"turn-1","itemId":"i","delta":"x",)"
                                            R"("turn":{"id":"turn-1","status":"completed"}})"))
                    .empty());
  }
  // The foreign turn/completed named turn-1 too; matching by turn id alone would have ended the
  // chat's turn here.
  EXPECT_TRUE(f.driver->running());
  // A notification without a thread belongs to the chat; one of another turn
  // does not.
  EXPECT_EQ(events<event::Tasks>(f.feed(notification("turn/plan/updated", R"({"plan":[{"step":"a","status":"inProgress"}]})"))).size(),
            1u);
  EXPECT_TRUE(f.feed(notification("item/agentMessage/delta", R"({"turnId":"turn-9","itemId":"i","delta":"x"})")).empty());
}

TEST(CodexNotificationsTest, TheTurnsStatusDecidesHowItEnds) {
  // A status the driver does not know counts as completed, unless the user had asked to stop, in
  // which case it counts as interrupted. A known status wins over the stop: "failed" stays Failed
  // even after one.
  struct Case {
    std::string_view status;
    bool stop;
    TurnStatus expected;
  } cases[] = {
      {"completed", false, TurnStatus::Completed}, {"failed", false, TurnStatus::Failed},
      {"interrupted", false, TurnStatus::Interrupted}, {"odd", false, TurnStatus::Completed},
      {"odd", true, TurnStatus::Interrupted},       {"failed", true, TurnStatus::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.status) + (c.stop ? " stopped" : ""));
    CodexFixture f;
    f.confirm();
    // The stop has to come before the turn's end, because the driver looks back at it when it
    // reads the status.
    if (c.stop)
      f.driver->stop();
    Effects ended = f.feed(notification(
        "turn/completed", R"({"threadId":"thread-1","turn":{"id":"turn-1","status":")" + std::string(c.status) + R"("}})"));
    // Exactly one Done per turn is the rule, and the assertion also guards the index below.
    ASSERT_EQ(events<event::Done>(ended).size(), 1u);
    EXPECT_EQ(events<event::Done>(ended)[0].status, c.expected);
    EXPECT_FALSE(f.driver->running());
  }
}

TEST(CodexNotificationsTest, AFailedTurnCarriesTheLastErrorThatWasNotRetried) {
  CodexFixture f;
  f.confirm();
  // An error outside a retry is shown as a status and remembered for the turn's end; it does not
  // end the turn by itself.
  EXPECT_EQ(kinds(f.feed(notification("error", R"({"error":{"message":"overloaded"},"willRetry":false})"))),
            std::vector<std::string>{"status:overloaded"});
  // With willRetry true the error is only announced as a retry. It must not replace the remembered
  // one, since the turn may still recover.
  EXPECT_EQ(kinds(f.feed(notification("error", R"({"error":{"message":"reconnecting"},"willRetry":true})"))),
            std::vector<std::string>{"retry:Retrying: reconnecting"});
  // A missing willRetry reads as false, and a missing message gets the general text. This error
  // therefore replaces "overloaded" as the remembered one.
  EXPECT_EQ(kinds(f.feed(notification("error", R"({"error":{}})"))),
            std::vector<std::string>{"status:Provider reported an error"});
  // The turn's own error is null, so Done falls back on what was remembered: neither "overloaded",
  // which was replaced, nor "reconnecting", which was retried.
  Effects ended = f.feed(notification("turn/completed", R"({"turn":{"id":"turn-1","status":"failed","error":null}})"));
  EXPECT_EQ(events<event::Done>(ended), (std::vector<event::Done>{{TurnStatus::Failed, "Provider reported an error"}}));

  // When the failed turn brings its own error, that one wins over anything remembered from before.
  CodexFixture own;
  own.confirm();
  own.feed(notification("error", R"({"error":{"message":"earlier"}})"));
  Effects failed = own.feed(notification("turn/completed", R"({"turn":{"id":"turn-1","status":"failed","error":{"message":"own"}}})"));
  EXPECT_EQ(events<event::Done>(failed)[0].error, "own");
}

TEST(CodexNotificationsTest, CodexErrorsAreReadForTheUser) {
  // An empty message gives no value at all rather than an empty string. A sign-out replaces
  // Codex's wording with advice; a 401 means that under responseStreamDisconnected, while the same
  // status under "other" leaves the message alone.
  struct Case {
    std::string_view error;
    std::optional<std::string> message;
    const char* why;
  } cases[] = {
      {R"({"message":""})", std::nullopt, "no message"},
      {R"({"message":"plain"})", "plain", "plain"},
      {R"({"message":"{\"error\":{\"message\":\"inner\"}}"})", "inner", "a JSON body's own message"},
      {R"({"message":"m","additionalDetails":"more"})", "m\nmore", "details appended"},
      {R"({"message":"m","additionalDetails":"m"})", "m", "details equal to the message are not repeated"},
      {R"({"message":"x","codexErrorInfo":"unauthorized"})",
       "Codex is signed out. Run `codex login` in Terminal, then send again.", "signed out"},
      {R"({"message":"x","codexErrorInfo":{"responseStreamDisconnected":{"httpStatusCode":401}}})",
       "Codex is signed out. Run `codex login` in Terminal, then send again.", "a 401 on the stream"},
      {R"({"message":"x","codexErrorInfo":{"responseStreamDisconnected":{"httpStatusCode":500}}})", "x",
       "another status"},
      {R"({"message":"x","codexErrorInfo":{"other":{"httpStatusCode":401}}})", "x", "another kind"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(codex::codex_error(parse(c.error)), c.message);
  }
}

// Only limits whose reset lies after now are considered. A used-up usage limit may fall back on
// the fullest limit past 90 percent, while a rate limit error takes a reset time only from a limit
// at 100 percent or more.
TEST(CodexNotificationsTest, AccountStopsPickTheirResetTime) {
  auto limit = [](double used, std::uint64_t resets) {
    usage::Limit l;
    l.used_percent = used;
    l.resets_at = resets;
    return l;
  };
  const std::uint64_t now = 1000;
  // At time 1000 the limit at 100 percent has already reset, at 500, so it drops out. That leaves
  // 95 and 99 percent, and the fuller one gives 3000.
  std::vector<usage::Limit> limits = {limit(95, 2000), limit(99, 3000), limit(100, 500)};
  // Both helpers hold the limits by reference, so the entries pushed further down change what
  // later calls answer.
  auto stop = [&](std::string_view error) { return kinds(codex::account_stop(parse(error), limits, now)); };
  auto reset = [&](std::string_view error) {
    return events<event::Limited>(codex::account_stop(parse(error), limits, now)).at(0).resets_at;
  };
  EXPECT_EQ(reset(R"({"codexErrorInfo":"usageLimitExceeded"})"), 3000u) << "the most used of those past 90";
  EXPECT_EQ(reset(R"({"codexErrorInfo":"rateLimitExceeded"})"), std::nullopt) << "none ahead is used up";
  // Now two limits ahead are used up. The account is free again only when both have reset, so 4000
  // wins over 3500 although the other limit shows a higher percentage.
  limits.push_back(limit(100, 4000));
  limits.push_back(limit(120, 3500));
  EXPECT_EQ(reset(R"({"codexErrorInfo":"usageLimitExceeded"})"), 4000u) << "the latest of those used up";
  // A 429 counts as a limit even under the kind "other", unlike the 401 that codex_error reads
  // only under a kind it knows.
  EXPECT_EQ(reset(R"({"codexErrorInfo":{"other":{"httpStatusCode":429}}})"), 4000u);
  EXPECT_EQ(stop(R"({"codexErrorInfo":"unauthorized"})"), std::vector<std::string>{"signed_out"});
  EXPECT_TRUE(stop(R"({"codexErrorInfo":"other"})").empty());
  EXPECT_TRUE(stop(R"({"codexErrorInfo":{}})").empty());
}

TEST(CodexNotificationsTest, RateLimitsAreKeptForTheTurnsStop) {
  CodexFixture f;
  f.confirm();
  // The reset time is huge so that it is still ahead when the turn fails; account_stop passes over
  // limits that have already reset.
  Effects limits = f.feed(notification(
      "account/rateLimits/updated",
      R"({"rateLimits":{"limitId":"codex","primary":{"usedPercent":100,"resetsAt":99999999999}}})"));
  EXPECT_EQ(kinds(limits), std::vector<std::string>{"usage"});
  Effects ended = f.feed(notification(
      "turn/completed",
      R"({"turn":{"id":"turn-1","status":"failed","error":{"message":"limit","codexErrorInfo":"usageLimitExceeded"}}})"));
  // The stop comes before Done, so whoever handles the end of the turn already knows why it
  // failed.
  EXPECT_EQ(kinds(ended), (std::vector<std::string>{"limited", "done"}));
  EXPECT_EQ(events<event::Limited>(ended)[0].resets_at, 99999999999u);
  EXPECT_FALSE(f.feed(notification("thread/tokenUsage/updated",
                                   R"({"tokenUsage":{"total":{"inputTokens":3,"outputTokens":4,"totalTokens":7},)"
                                   R"("last":{"inputTokens":3,"outputTokens":4,"totalTokens":7},"modelContextWindow":100}})"))
                   .empty())
      << "token usage is reported also between turns";
}

TEST(CodexNotificationsTest, ServerRequestsResolvedByCodexLeaveTheTable) {
  CodexFixture f;
  f.confirm();
  f.feed(R"({"method":"item/commandExecution/requestApproval","id":"r1","params":{}})");
  // An id that matches no open request is passed over without an event, whether it is a string or
  // a number.
  EXPECT_TRUE(f.feed(notification("serverRequest/resolved", R"({"requestId":"other"})")).empty());
  EXPECT_TRUE(f.feed(notification("serverRequest/resolved", R"({"requestId":1})")).empty());
  // The event carries the id as raw JSON text, quotes included, so the string "r1" stays distinct
  // from a number.
  EXPECT_EQ(events<event::RequestResolved>(f.feed(notification("serverRequest/resolved", R"({"requestId":"r1"})"))),
            std::vector<event::RequestResolved>{{R"("r1")"}});
  EXPECT_EQ(f.driver->pending_count(), 0u);
}

TEST(CodexNotificationsTest, TurnsThatNobodyAwaitsAreInterrupted) {
  CodexFixture f;
  f.confirm();
  // Ending the turn puts turn-1 among the retired ids, which the next start is checked against.
  f.feed(notification("turn/completed", R"({"turn":{"id":"turn-1","status":"completed"}})"));
  // A retired turn starting again is left alone.
  EXPECT_TRUE(f.feed(notification("turn/started", R"({"turn":{"id":"turn-1"}})")).empty());
  // An unknown turn while none runs is retired and interrupted.
  Effects woke = f.feed(notification("turn/started", R"({"turn":{"id":"own"}})"));
  // The interrupt takes id 4, following the three requests that opened the chat. It names the
  // unknown turn, and no event goes to the desktop.
  EXPECT_EQ(kinds(woke),
            std::vector<std::string>{R"(write:{"id":4,"method":"turn/interrupt","params":{"threadId":"thread-1","turnId":"own"}})"});
  // The id is retired as soon as the interrupt is written, so a repeated start does not send a
  // second one.
  EXPECT_EQ(f.driver->retired_turns().back(), "own");
  EXPECT_TRUE(f.feed(notification("turn/started", R"({"turn":{"id":"own"}})")).empty());
}

TEST(CodexNotificationsTest, ReasoningAndMessagesStreamAndThenReplaceTheirText) {
  CodexFixture f;
  f.confirm();
  // Anything but a single effect becomes a placeholder status that equals none of the expected
  // events. A wrong count then fails the comparison instead of reading past an empty list.
  auto one = [&](std::string_view method, std::string_view params) {
    Effects effects = f.feed(notification(method, params));
    return kinds(effects).size() == 1 ? effects[0] : Effect::status("nothing");
  };
  // The last field tells whether the text is appended to the item (true) or replaces what it holds
  // (false).
  EXPECT_EQ(one("item/agentMessage/delta", R"({"itemId":"m","delta":"Hel"})"), Effect::event(event::Text{"m", "Hel", true}));
  EXPECT_EQ(one("item/plan/delta", R"({"itemId":"p","textDelta":"step"})"), Effect::event(event::Text{"p", "step", true}));
  // The completed item brings the whole text, so it replaces the streamed "Hel"; appending would
  // show "HelHello".
  EXPECT_EQ(one("item/completed", R"({"item":{"type":"agentMessage","id":"m","text":"Hello"}})"),
            Effect::event(event::Text{"m", "Hello", false}));
  // Raw reasoning goes under an id of its own, "r:content", so the finished summary that later
  // replaces "r" does not wipe it.
  EXPECT_EQ(one("item/reasoning/textDelta", R"({"itemId":"r","delta":"raw"})"),
            Effect::event(event::Reasoning{"r:content", "raw", true}));
  EXPECT_EQ(one("item/reasoning/summaryTextDelta", R"({"itemId":"r","delta":"a"})"),
            Effect::event(event::Reasoning{"r", "a", true}));
  // Part 0 has nothing before it to be set apart from; from part 1 on, a new part appends a blank
  // line first.
  EXPECT_TRUE(f.feed(notification("item/reasoning/summaryPartAdded", R"({"itemId":"r","summaryIndex":0})")).empty());
  EXPECT_EQ(one("item/reasoning/summaryPartAdded", R"({"itemId":"r","summaryIndex":1})"),
            Effect::event(event::Reasoning{"r", "\n\n", true}));
  // Summary parts may be strings or objects with a text, and the 3 is skipped. They are joined by
  // the same blank line that streaming puts between parts.
  EXPECT_EQ(one("item/completed", R"({"item":{"type":"reasoning","id":"r","summary":["a",{"text":"b"},3]}})"),
            Effect::event(event::Reasoning{"r", "a\n\nb", false}));
  // An empty summary sends nothing, because an empty replacement would erase the text already
  // streamed.
  EXPECT_TRUE(f.feed(notification("item/completed", R"({"item":{"type":"reasoning","id":"r","summary":[]}})")).empty());
  EXPECT_EQ(kinds(f.feed(notification("item/started", R"({"item":{"type":"reasoning","id":"r"}})"))),
            std::vector<std::string>{"status:Thinking"});
  EXPECT_EQ(kinds(f.feed(notification("item/started", R"({"item":{"type":"contextCompaction","id":"c"}})"))),
            std::vector<std::string>{"usage"});
}

TEST(CodexNotificationsTest, CommandsReportTheirOutputAlsoAfterTheTurn) {
  CodexFixture f;
  f.confirm();
  Effects started = f.feed(notification(
      "item/started", R"({"item":{"type":"commandExecution","id":"c1","command":"make","cwd":"/p","status":"inProgress"}})"));
  EXPECT_EQ(kinds(started), (std::vector<std::string>{"status:Command · Running", "activity"}));
  // The second command finishes inside the turn, so when the turn ends only c1 is still open.
  f.feed(notification("item/started", R"({"item":{"type":"commandExecution","id":"c2","command":"ls","status":"inProgress"}})"));
  f.feed(notification("item/completed", R"({"item":{"type":"commandExecution","id":"c2","command":"ls","status":"completed","exitCode":0}})"));
  f.feed(notification("turn/completed", R"({"turn":{"id":"turn-1","status":"completed"}})"));

  // After the turn: the running command still reports; the finished one and
  // unknown items do not; no status line is sent.
  EXPECT_EQ(kinds(f.feed(notification("item/commandExecution/outputDelta", R"({"turnId":"turn-1","itemId":"c1","delta":"out"})"))),
            std::vector<std::string>{"activity_output"});
  // This delta names the same turn as the one just accepted for c1, so it is dropped because c2
  // has finished.
  EXPECT_TRUE(f.feed(notification("item/commandExecution/outputDelta", R"({"turnId":"turn-1","itemId":"c2","delta":"x"})")).empty());
  Effects done = f.feed(notification(
      "item/completed", R"({"turnId":"turn-1","item":{"type":"commandExecution","id":"c1","command":"make","status":"failed"}})"));
  ASSERT_EQ(kinds(done), std::vector<std::string>{"activity"});
  EXPECT_EQ(events<event::Activity>(done)[0].activity.state, ActivityState::Failed);
  // Its completion closed c1 as well, so output that trails behind it is dropped.
  EXPECT_TRUE(f.feed(notification("item/commandExecution/outputDelta", R"({"itemId":"c1","delta":"x"})")).empty());
  EXPECT_TRUE(f.feed(notification("item/started", R"({"item":{"type":"commandExecution","id":"c3"}})")).empty())
      << "nothing starts while no turn runs";
}

TEST(CodexNotificationsTest, ASubagentCallRunsUntilItsLastAgentFinishes) {
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "one agent fails" : "all complete");
    CodexFixture f;
    f.confirm();
    // The call itself says "completed", yet its agents have not finished: a is running and b has
    // no state at all. The call is therefore reported as Running until both have ended.
    std::string call = R"({"item":{"type":"collabAgentToolCall","id":"call","tool":"spawn","receiverThreadIds":["a","b"],)"
                       R"("agentsStates":{"a":{"status":"running"}},"status":"completed"}})";
    Effects completed = f.feed(notification("item/completed", call));
    ASSERT_EQ(events<event::Activity>(completed).size(), 1u);
    EXPECT_EQ(events<event::Activity>(completed)[0].activity.state, ActivityState::Running);

    // Agent a is done but b is still out, so nothing about the call changes and nothing is sent.
    EXPECT_TRUE(f.feed(notification("turn/completed", R"({"threadId":"a","turn":{"id":"x","status":"completed"}})")).empty());
    EXPECT_TRUE(f.driver->running()) << "a sub-agent's turn is not the chat's";
    // The last agent's end settles the call under the call's own id. One failed agent is enough to
    // make the whole call Failed.
    Effects settled = f.feed(notification(
        "turn/completed",
        R"({"threadId":"b","turn":{"id":"y","status":")" + std::string(fails ? "failed" : "completed") + R"("}})"));
    ASSERT_EQ(events<event::Activity>(settled).size(), 1u);
    EXPECT_EQ(events<event::Activity>(settled)[0].activity.id, "call");
    EXPECT_EQ(events<event::Activity>(settled)[0].activity.state, fails ? ActivityState::Failed : ActivityState::Completed);
  }
}

TEST(CodexNotificationsTest, SettledSubagentCallsAreReportedInIdOrder) {
  CodexFixture f;
  f.confirm();
  // All three calls wait for the same agent, so its single end settles them together. They are fed
  // out of order to show that the report is sorted by id and not by arrival.
  for (std::string_view id : {"zeta", "alpha", "mid"}) {
    f.feed(notification("item/completed", R"({"item":{"type":"collabAgentToolCall","id":")" + std::string(id) +
                                              R"(","receiverThreadIds":["shared"],)"
                                              R"("agentsStates":{"shared":{"status":"running"}},"status":"completed"}})"));
  }
  // This turn has no id; the thread alone tells which agent has finished.
  Effects settled = f.feed(notification("turn/completed", R"({"threadId":"shared","turn":{"status":"completed"}})"));
  std::vector<std::string> order;
  for (const event::Activity& a : events<event::Activity>(settled))
    order.push_back(a.activity.id);
  EXPECT_EQ(order, (std::vector<std::string>{"alpha", "mid", "zeta"}));
}

TEST(CodexNotificationsTest, AgentThreadsListReceiversThenTheRestOfTheStates) {
  // Receivers keep their order and the number 1 is skipped, which gives b and a. Of the states, a
  // is already listed, so only c is added.
  EXPECT_EQ(codex::agent_threads(parse(R"({"receiverThreadIds":["b",1,"a"],"agentsStates":{"a":{},"c":{}}})")),
            (std::vector<std::string>{"b", "a", "c"}));
  // A receiver list that is not an array counts as empty instead of failing.
  EXPECT_TRUE(codex::agent_threads(parse(R"({"receiverThreadIds":"x"})")).empty());
}

}  // namespace
}  // namespace engine::test
