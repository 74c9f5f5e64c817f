// The ACP driver's reading side: which messages reach the session, streamed
// text and reasoning in segments, tool calls merged from their updates,
// plans, commands, usage, and the replays of a loaded session.
#include <gtest/gtest.h>

#include "providers/acp/acp_support.h"

namespace engine::test {
namespace {

using protocol::ActivityState;
using protocol::Provider;
namespace event = protocol::event;

// The session argument is pasted in as raw JSON, so a string must bring its own quotes; that is
// what lets a case pass a bare null. The body is raw JSON too, while the method is quoted here.
std::string update(std::string_view body, std::string_view session = R"("s1")", std::string_view method = "session/update") {
  return R"({"jsonrpc":"2.0","method":")" + std::string(method) + R"(","params":{"sessionId":)" +
         std::string(session) + R"(,"update":)" + std::string(body) + "}}";
}

// The text goes between quotes unescaped, so a quote, backslash or line break in it would make the
// message invalid JSON.
std::string chunk(std::string_view kind, std::string_view text) {
  return update(R"({"sessionUpdate":")" + std::string(kind) + R"(","content":{"type":"text","text":")" +
                std::string(text) + R"("}})");
}

// One leading underscore before the method is accepted, two are not. An image block shows nothing
// even though it carries a text field, and neither do an array or responses with ids -1, 1.5 and
// 99.
TEST(AcpUpdatesTest, OnlyTheSessionsOwnNotificationsCount) {
  struct Case {
    std::string line;
    bool shown;
  } cases[] = {
      {chunk("agent_message_chunk", "a"), true},
      {update(R"({"sessionUpdate":"agent_message_chunk","content":{"type":"text","text":"a"}})", R"("s1")",
              "_session/update"),
       true},
      {update(R"({"sessionUpdate":"agent_message_chunk","content":{"type":"text","text":"a"}})", R"("s1")",
              "__session/update"),
       false},
      {update(R"({"sessionUpdate":"agent_message_chunk","content":{"type":"text","text":"a"}})", R"("s2")"), false},
      {update(R"({"sessionUpdate":"agent_message_chunk","content":{"type":"text","text":"a"}})", "null"), false},
      {update(R"({"sessionUpdate":"agent_message_chunk","content":{"type":"image","text":"a"}})"), false},
      {"[1,2]", false},
      {R"({"jsonrpc":"2.0","id":-1,"result":{}})", false},
      {R"({"jsonrpc":"2.0","id":1.5,"result":{}})", false},
      {R"({"jsonrpc":"2.0","id":99,"result":{}})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // A new fixture for each case keeps the driver state left by one message from deciding the
    // next.
    AcpFixture f(Provider::Cursor);
    f.open();
    // Only Text events are counted, so a rejected line may still cause other effects without
    // failing here.
    EXPECT_EQ(events<event::Text>(f.feed(c.line)).size(), c.shown ? 1u : 0u);
  }
}

TEST(AcpUpdatesTest, TextStreamsInSegmentsBrokenByNewToolCalls) {
  AcpFixture f(Provider::Cursor);
  f.open();
  std::vector<std::string> seen;
  // Flattens four kinds of event into one list of strings, which checks their order across kinds;
  // other effects are passed over silently.
  auto feed = [&](const std::string& line) {
    for (const Effect& effect : f.feed(line)) {
      if (const auto* text = as_event<event::Text>(effect))
        seen.push_back(text->id + "=" + text->text);
      else if (const auto* thought = as_event<event::Reasoning>(effect))
        seen.push_back(thought->id + "=" + thought->text);
      else if (const auto* status = as_event<event::Status>(effect))
        seen.push_back("status " + status->text);
      else if (const auto* activity = as_event<event::Activity>(effect))
        seen.push_back("activity " + activity->activity.id + " " + activity->activity.title);
    }
  };
  feed(chunk("agent_thought_chunk", "hmm"));
  feed(chunk("agent_message_chunk", "Hel"));
  feed(chunk("agent_message_chunk", "lo"));
  // The status "pending" is reported as Running, and the status line comes before the activity.
  feed(update(R"({"sessionUpdate":"tool_call","toolCallId":"t1","title":"Read a.txt","kind":"read","status":"pending"})"));
  // The null title and the missing kind must not erase what the first message gave: the second
  // activity for t1 still reads "Read a.txt".
  feed(update(R"({"sessionUpdate":"tool_call_update","toolCallId":"t1","title":null,"status":"completed"})"));
  // Two tool messages came in between, yet the text id moves on only once, from text-1 to text-2.
  // "Hel" and "lo" shared text-1 and were passed on as separate pieces, not as a growing text.
  feed(chunk("agent_message_chunk", "after"));
  EXPECT_EQ(seen, (std::vector<std::string>{"thought-1=hmm", "text-1=Hel", "text-1=lo", "status Tool · Running",
                                            "activity t1 Read a.txt", "status Tool · Completed",
                                            "activity t1 Read a.txt", "text-2=after"}));
}

TEST(AcpUpdatesTest, PlansCommandsModesAndUsage) {
  AcpFixture f(Provider::Antigravity);
  // The handshake is played by hand because this test needs its own agent name and mode option.
  // The answers must carry ids 1 and 2, in that order, to match the driver's requests.
  f.driver->initialize(prompt("x"));
  f.feed(R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":1,"agentInfo":{"name":"antigravity-acp"}}})");
  f.feed(R"({"jsonrpc":"2.0","id":2,"result":{"sessionId":"s1","configOptions":[{"id":"mode","currentValue":"default","options":[{"value":"default"}]}]}})");

  // The second entry has no status and still counts as an item.
  Effects plan = f.feed(update(
      R"({"sessionUpdate":"plan","entries":[{"content":"one","status":"in_progress"},{"content":"two"}]})"));
  ASSERT_EQ(events<event::Tasks>(plan).size(), 1u);
  EXPECT_EQ(events<event::Tasks>(plan)[0].items.size(), 2u);

  // Of the two commands only "review" comes out; "logout" is filtered away.
  Effects commands = f.feed(update(R"({"sessionUpdate":"available_commands_update","availableCommands":)"
                                   R"([{"name":"logout"},{"name":"review","description":"Review"}]})"));
  ASSERT_EQ(events<event::Commands>(commands).size(), 1u);
  ASSERT_EQ(events<event::Commands>(commands)[0].entries.size(), 1u);
  EXPECT_EQ(events<event::Commands>(commands)[0].entries[0].name, "review");

  // The change causes no effects, so only the driver's own mode shows it. "yolo" is taken although
  // the session offered just "default".
  EXPECT_TRUE(f.feed(update(R"({"sessionUpdate":"current_mode_update","currentModeId":"yolo"})")).empty());
  EXPECT_EQ(f.driver->mode(), "yolo");

  Effects usage = f.feed(update(R"({"sessionUpdate":"usage_update","used":1200,"size":200000})"));
  EXPECT_EQ(events<event::Usage>(usage).size(), 1u);
}

TEST(AcpUpdatesTest, ALoadedSessionsReplayShowsOnlyCommands) {
  AcpFixture f(Provider::Cursor, {}, "old");
  f.driver->initialize(prompt("next"));
  f.feed(R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":1}})");
  ASSERT_TRUE(f.driver->loading());
  // The updates must name the session "old". With the helper's default "s1" they would be dropped
  // as another session's, and the checks for emptiness would prove nothing about loading.
  auto replay = [&](std::string_view body) { return f.feed(update(body, R"("old")")); };
  EXPECT_TRUE(replay(R"({"sessionUpdate":"agent_message_chunk","content":{"type":"text","text":"old reply"}})").empty());
  EXPECT_TRUE(replay(R"({"sessionUpdate":"tool_call","toolCallId":"t0","title":"x"})").empty());
  EXPECT_TRUE(replay(R"({"sessionUpdate":"plan","entries":[]})").empty());
  // A command given as a plain string is accepted as well as an object with a name.
  EXPECT_EQ(events<event::Commands>(replay(R"({"sessionUpdate":"available_commands_update","availableCommands":["a"]})")).size(),
            1u);
  // This answer names no session id, so the Session event has to keep "old". It also ends the
  // loading, and only then does the waiting prompt go out.
  Effects opened = f.feed(R"({"jsonrpc":"2.0","id":2,"result":{"configOptions":)" + std::string(k_config) + "}}");
  EXPECT_FALSE(f.driver->loading());
  EXPECT_EQ(events<event::Session>(opened), (std::vector<event::Session>{{"old", "m1", 4711}}));
  EXPECT_EQ(methods(opened), std::vector<std::string>{"session/prompt"});
}

TEST(AcpUpdatesTest, GrokDropsUpdatesOfEarlierPromptsAndEndsOnItsOwnNotifications) {
  AcpFixture f(Provider::Grok);
  f.open();
  // The prompt id ends in 0 while the running turn's ends in 1, so this text belongs to an earlier
  // prompt even though the session matches.
  auto stale = R"({"jsonrpc":"2.0","method":"session/update","params":{"sessionId":"s1","_meta":{"promptId":"tvr-4711-0"},)"
               R"("update":{"sessionUpdate":"agent_message_chunk","content":{"type":"text","text":"old"}}}})";
  EXPECT_TRUE(f.feed(stale).empty());
  // Another vendor's namespace means nothing to a driver set to this one.
  EXPECT_TRUE(f.feed(R"({"jsonrpc":"2.0","method":"x.ai/session/prompt_complete",)"
                     R"("params":{"sessionId":"s1","promptId":"tvr-4711-1","stopReason":"end_turn"}})")
                  .empty());

  // The turn ends on a notification instead of a response to the prompt request. Its prompt_id
  // must be that of the running turn.
  Effects ended = f.feed(
      R"({"jsonrpc":"2.0","method":"_example.test/session/update","params":{"sessionId":"s1","update":)"
      R"({"sessionUpdate":"turn_completed","prompt_id":"tvr-4711-1","stop_reason":"end_turn",)"
      R"("usage":{"inputTokens":10,"outputTokens":5}}}})");
  ASSERT_TRUE(done(ended));
  EXPECT_EQ(done(ended)->status, protocol::TurnStatus::Completed);
}

TEST(AcpUpdatesTest, AgentRequestsAreRefusedUntilTheyCanBeShown) {
  AcpFixture f(Provider::Cursor);
  f.open();
  // The id is a string and has to come back as one. JSON-RPC expects a response to each request
  // with an id, so the driver answers with -32601, method not found, and then tells the user.
  Effects refused = f.feed(R"({"jsonrpc":"2.0","id":"r1","method":"fs/read_text_file","params":{}})");
  EXPECT_EQ(kinds(refused),
            (std::vector<std::string>{
                R"(write:{"jsonrpc":"2.0","id":"r1","error":{"code":-32601,"message":"Tavrolith does not support this request yet"}})",
                "status:Unsupported provider request: fs/read_text_file"}));
}

}  // namespace
}  // namespace engine::test
