// Streamed deltas read straight from the bridge's lines: whatever the shortcut
// reads, it answers as the driver answers the parsed line, and every line it
// cannot be sure of goes the ordinary way.
#include <random>

#include <gmock/gmock.h>

#include "engine/opencode/client.h"
#include "engine/opencode/event_cutter.h"
#include "engine/providers/adapter.h"
#include "providers/opencode/opencode_support.h"
#include "support/json_mutation.h"

namespace engine::test {
namespace {

namespace event = protocol::event;

// One row of the tables below. In k_streamed_deltas the text is the event alone, and bridge_line
// wraps it before use; in k_streamed_lines the same field holds the whole line and is sent as it
// stands.
struct StreamedDeltaCase {
  const char* why;
  // The event as the server sends it, on one line.
  std::string event;
  // Whether the shortcut reads it (else the line goes the ordinary way).
  bool read;
};

// Both arguments are pasted in without escaping or checking, so a row can hold text that no JSON
// writer would produce: a cut escape, a repeated member, a raw tab. The escaped type row relies on
// this too, since its backslash must reach the line unchanged.
std::string text_delta(std::string_view data, std::string_view type = "session.text.delta") {
  return R"({"type":")" + std::string(type) + R"(","data":)" + std::string(data) + "}";
}

// The event is joined in as text and never parsed here, so its blanks, member order and broken
// escapes reach the driver byte for byte.
std::string bridge_line(std::string_view event_text) {
  return R"({"transport":"event","event":)" + std::string(event_text) + "}";
}

// Positions in this table count. Later tests pick rows by index (row 7 is the reasoning delta, row
// 13 the largest ordinal), and the split stream test expects a fixed number of text events from
// the whole table. Append a row at the end, or adjust those indexes, and recount the 26 events if
// the new row shows text.
const StreamedDeltaCase k_streamed_deltas[] = {
    {"plain", text_delta(R"({"sessionID":"ses_root","assistantMessageID":"m1","ordinal":0,"delta":"Hello"})"), true},
    {"quotes and backslashes",
     text_delta(R"({"sessionID":"ses_root","assistantMessageID":"m1","delta":"say \"hi\" to C:\\dir\\"})"), true},
    {"control escapes", text_delta(R"({"sessionID":"ses_root","assistantMessageID":"m1","delta":"a\n\tb\r\b\f\/c"})"),
     true},
    {"a \\u escape", text_delta(R"({"sessionID":"ses_root","assistantMessageID":"m1","delta":"caf\u00e9 \u0000"})"),
     true},
    {"a surrogate pair", text_delta(R"({"sessionID":"ses_root","assistantMessageID":"m1","delta":"\ud83d\ude00!"})"),
     true},
    {"UTF-8 as it is", text_delta("{\"sessionID\":\"ses_root\",\"assistantMessageID\":\"m1\",\"delta\":\"\xc3\xa9\xf0\x9f\x98\x80\"}"),
     true},
    {"escaped ids", text_delta(R"({"sessionID":"ses\u005froot","assistantMessageID":"m\"1","delta":"x"})"), true},
    {"reasoning",
     text_delta(R"({"sessionID":"ses_root","assistantMessageID":"m2","ordinal":1,"delta":"think"})",
                "session.reasoning.delta"),
     true},
    {"members in another order",
     R"({"data":{"delta":"x","ordinal":4,"sessionID":"ses_root","assistantMessageID":"m1"},"type":"session.text.delta"})",
     true},
    {"more members",
     R"({"id":"evt_1","type":"session.text.delta","time":{"at":[1,2.5,null,true]},"data":{"sessionID":"ses_root","part":{"deep":[{}]},"assistantMessageID":"m1","delta":"x","extra":"\ud83d\ude00"}})",
     true},
    {"blanks between tokens",
     " {\t\"type\" : \"session.text.delta\" ,\r \"data\":{ \"sessionID\" :\"ses_root\", \"delta\" : \"x\" } } ", true},
    {"no message id and no ordinal", text_delta(R"({"sessionID":"ses_root","delta":"x"})"), true},
    {"a message id that is no text", text_delta(R"({"sessionID":"ses_root","assistantMessageID":5,"delta":"x"})"), true},
    {"the largest ordinal",
     text_delta(R"({"sessionID":"ses_root","assistantMessageID":"m","ordinal":18446744073709551615,"delta":"x"})"), true},
    {"an ordinal past 64 bits",
     text_delta(R"({"sessionID":"ses_root","assistantMessageID":"m","ordinal":18446744073709551616,"delta":"x"})"), true},
    {"a negative ordinal", text_delta(R"({"sessionID":"ses_root","assistantMessageID":"m","ordinal":-3,"delta":"x"})"),
     true},
    {"a fractional ordinal",
     text_delta(R"({"sessionID":"ses_root","assistantMessageID":"m","ordinal":1.5,"delta":"x"})"), true},
    {"a huge ordinal", text_delta(R"({"sessionID":"ses_root","assistantMessageID":"m","ordinal":1e300,"delta":"x"})"),
     true},
    {"an ordinal as text", text_delta(R"({"sessionID":"ses_root","assistantMessageID":"m","ordinal":"2","delta":"x"})"),
     true},
    {"an empty delta", text_delta(R"({"sessionID":"ses_root","assistantMessageID":"m","delta":""})"), true},
    // Everything below goes the ordinary way.
    {"a lone leading surrogate", text_delta(R"({"sessionID":"ses_root","assistantMessageID":"m","delta":"\ud83d x"})"),
     false},
    {"a lone trailing surrogate", text_delta(R"({"sessionID":"ses_root","assistantMessageID":"m","delta":"\ude00"})"),
     false},
    {"an invalid escape", text_delta(R"({"sessionID":"ses_root","assistantMessageID":"m","delta":"\q"})"), false},
    {"a cut \\u escape", text_delta(R"({"sessionID":"ses_root","assistantMessageID":"m","delta":"\u12"})"), false},
    {"a raw control character", text_delta("{\"sessionID\":\"ses_root\",\"delta\":\"a\tb\"}"), false},
    {"bytes that are not UTF-8", text_delta("{\"sessionID\":\"ses_root\",\"delta\":\"\xff\"}"), false},
    {"a delta that is no text", text_delta(R"({"sessionID":"ses_root","assistantMessageID":"m","delta":5})"), false},
    {"no delta", text_delta(R"({"sessionID":"ses_root","assistantMessageID":"m"})"), false},
    {"a repeated delta", text_delta(R"({"sessionID":"ses_root","delta":"a","delta":"b"})"), false},
    {"a repeated session", text_delta(R"({"sessionID":"other","delta":"a","sessionID":"ses_root"})"), false},
    {"a repeated type",
     R"({"type":"session.text.delta","type":"session.text.ended","data":{"sessionID":"ses_root","delta":"x","text":"y"}})",
     false},
    {"a child session", text_delta(R"({"sessionID":"ses_kid","assistantMessageID":"m","delta":"x"})"), false},
    {"a session id that is no text", text_delta(R"({"sessionID":7,"delta":"x"})"), false},
    {"another type", text_delta(R"({"sessionID":"ses_root","text":"whole","delta":"x"})", "session.text.ended"), false},
    {"an escaped type",
     text_delta(R"({"sessionID":"ses_root","assistantMessageID":"m","delta":"x"})", "session.text.delt\\u0061"), false},
    {"data that is no object", R"({"type":"session.text.delta","data":["ses_root","x"]})", false},
    {"no data", R"({"type":"session.text.delta"})", false},
};

// Whole lines: the bridge's own members around the event.
const StreamedDeltaCase k_streamed_lines[] = {
    {"the transport last",
     R"({"event":{"type":"session.text.delta","data":{"sessionID":"ses_root","delta":"x"}},"transport":"event"})", true},
    {"more members",
     R"({"transport":"event","seq":[1,{"a":null}],"event":{"type":"session.text.delta","data":{"sessionID":"ses_root","delta":"x"}}})",
     true},
    {"another transport",
     R"({"transport":"http","event":{"type":"session.text.delta","data":{"sessionID":"ses_root","delta":"x"}}})", false},
    {"no transport", R"({"event":{"type":"session.text.delta","data":{"sessionID":"ses_root","delta":"x"}}})", false},
    {"a repeated transport",
     R"({"transport":"event","transport":"lost","event":{"type":"session.text.delta","data":{"sessionID":"ses_root","delta":"x"}}})",
     false},
    {"a repeated event",
     R"({"transport":"event","event":{"type":"session.text.delta","data":{"sessionID":"ses_root","delta":"x"}},"event":{}})",
     false},
    {"more after the line",
     R"({"transport":"event","event":{"type":"session.text.delta","data":{"sessionID":"ses_root","delta":"x"}}} {})",
     false},
    {"a cut line", R"({"transport":"event","event":{"type":"session.text.delta","data":{"sessionID":"ses_root","delta":"x"})",
     false},
};

// One line through the shortcut, checked against the same line parsed and
// read by `twin`, a driver in the same state.
void expect_like_the_tree(OpenCodeFixture& fast, OpenCodeFixture& twin, const StreamedDeltaCase& c,
                          const std::string& line) {
  SCOPED_TRACE(c.why);
  // An empty optional means the driver declined the line and it still has to be parsed. A filled
  // one means the line has been handled, so it must not be given to the same driver again.
  std::optional<providers::Reading> read = fast.driver->receive_text(line);
  // A failed ASSERT leaves only this helper; the caller's loop goes on with its next row.
  ASSERT_EQ(read.has_value(), c.read) << line;
  Result<json::Value> tree = json::parse(line);
  if (!read) {
    // A declined line that parses is given to both drivers, so that they are in the same state
    // when the next row comes. One that does not parse reaches neither. The first call gets a copy
    // because the second one moves the tree away.
    if (tree) {
      (void)fast.driver->receive(*tree);
      (void)twin.driver->receive(std::move(*tree));
    }
    return;
  }
  ASSERT_TRUE(tree) << "read straight from a line that does not parse: " << line;
  // Only the twin reads the tree, since the fast driver has already answered this line through
  // receive_text.
  providers::Reading expected = twin.driver->receive(std::move(*tree));
  // Three layers are opened in turn: whether the shortcut took the line, whether reading it
  // succeeded, and whether it holds a list of effects. The comparison below is made on the
  // optional list.
  ASSERT_TRUE(*read && expected) << line;
  EXPECT_EQ(**read, *expected) << line;
  ASSERT_TRUE(**read);
  // This holds for the empty delta row as well: a delta of no characters still gives one event.
  EXPECT_EQ((**read)->size(), 1u) << "a streaming turn shows every delta";
}

TEST(OpenCodeStreamTest, DeltasReadFromTheLineAgreeWithTheParsedLine) {
  // One pair of drivers serves both tables, so the rows are read in sequence within a single
  // running turn. Both must go through the same steps here, or the later comparisons would measure
  // a difference in state rather than in reading.
  OpenCodeFixture fast, twin;
  fast.run();
  twin.run();
  for (const StreamedDeltaCase& c : k_streamed_deltas)
    expect_like_the_tree(fast, twin, c, bridge_line(c.event));
  // These rows already carry the bridge's members, so wrapping them again would hide what they
  // check.
  for (const StreamedDeltaCase& c : k_streamed_lines)
    expect_like_the_tree(fast, twin, c, c.event);
}

// Agreement with the twin would also hold if both ways were wrong alike, so this test states the
// expected values outright. An id is "oc-", the message id, "-" and the ordinal. A missing message
// id leaves its place empty, giving "oc--0", and a missing ordinal counts as 0. The largest 64-bit
// ordinal is kept in full, while one more than that falls back to 0.
TEST(OpenCodeStreamTest, TheShortcutGivesTheDeltasThemselves) {
  struct Expected {
    std::string event;
    std::string id;
    std::string text;
  };
  const Expected expected[] = {
      {k_streamed_deltas[1].event, "oc-m1-0", R"(say "hi" to C:\dir\)"},
      {k_streamed_deltas[2].event, "oc-m1-0", "a\n\tb\r\b\f/c"},
      {k_streamed_deltas[3].event, "oc-m1-0", std::string("caf\xc3\xa9 \0", 7)},
      {k_streamed_deltas[4].event, "oc-m1-0", "\xf0\x9f\x98\x80!"},
      {k_streamed_deltas[6].event, "oc-m\"1-0", "x"},
      {k_streamed_deltas[8].event, "oc-m1-4", "x"},
      {k_streamed_deltas[11].event, "oc--0", "x"},
      {k_streamed_deltas[13].event, "oc-m-18446744073709551615", "x"},
      {k_streamed_deltas[14].event, "oc-m-0", "x"},
  };
  OpenCodeFixture f;
  f.run();
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.event);
    std::optional<providers::Reading> read = f.driver->receive_text(bridge_line(e.event));
    // All three layers must be present before the triple dereference on the next line.
    ASSERT_TRUE(read && *read && **read);
    // The last field is true for a streamed piece; the text that closes a message carries false
    // instead.
    EXPECT_THAT(events<event::Text>(***read), ::testing::ElementsAre(event::Text{e.id, e.text, true}));
  }
  // Reasoning builds its id in the same way, here from message m2 and ordinal 1, but arrives as
  // its own kind of event.
  std::optional<providers::Reading> reasoning = f.driver->receive_text(bridge_line(k_streamed_deltas[7].event));
  ASSERT_TRUE(reasoning && *reasoning && **reasoning);
  EXPECT_THAT(events<event::Reasoning>(***reasoning), ::testing::ElementsAre(event::Reasoning{"oc-m2-1", "think", true}));
}

// The turn's state decides as it does for the parsed line: nothing before the
// prompt is delivered, the deltas while the run streams, nothing once the
// turn is over, and the ordinary way before any session is open.
TEST(OpenCodeStreamTest, DeltasFollowTheTurnsState) {
  const std::string line = bridge_line(k_streamed_deltas[0].event);
  // Here "read" and "shown" are separate answers. A delta that the turn's state drops is still
  // read by the shortcut, with an empty list as its result; only the state without a session makes
  // it decline.
  struct State {
    const char* why;
    std::function<void(OpenCodeFixture&)> reach;
    bool read;
    std::size_t shown;
  };
  const State states[] = {
      {"no session yet", [](OpenCodeFixture& f) { f.driver->initialize(prompt("hi")); }, false, 0},
      {"the prompt sent, its inbox id unknown", [](OpenCodeFixture& f) { f.open(); }, true, 1},
      {"the prompt queued, not delivered",
       [](OpenCodeFixture& f) {
         // The answer gives the prompt its inbox id, and no delivery event follows. That is what
         // separates this state from the one above it, where the id is still unknown and deltas
         // are shown.
         Effects opened = f.open();
         f.ok(f.last_id(opened), R"({"id":"in_1"})");
       },
       true, 0},
      {"the run started", [](OpenCodeFixture& f) { f.run(); }, true, 1},
      {"the turn over",
       [](OpenCodeFixture& f) {
         f.run();
         f.emit("session.execution.succeeded");
       },
       true, 0},
  };
  for (const State& s : states) {
    SCOPED_TRACE(s.why);
    // Each state gets a new pair, since reaching one state would spoil the next.
    OpenCodeFixture fast, twin;
    s.reach(fast);
    s.reach(twin);
    std::optional<providers::Reading> read = fast.driver->receive_text(line);
    ASSERT_EQ(read.has_value(), s.read);
    providers::Reading expected = twin.driver->receive(parse(line));
    ASSERT_TRUE(expected);
    // The parsed way may answer with no list at all where the shortcut gives an empty one. Both
    // mean that nothing is shown, so the missing list is turned into an empty one before
    // comparing.
    Effects wanted = *expected ? std::move(**expected) : Effects{};
    EXPECT_EQ(events<event::Text>(wanted).size(), s.shown);
    if (read) {
      ASSERT_TRUE(*read && **read);
      EXPECT_EQ(***read, wanted);
    }
  }
}

// The whole way from the server's bytes: the events of a stream, split at any
// byte, passed on as text and read straight from their lines where they can
// be, give what the same events give as trees through the parsed lines.
TEST(OpenCodeStreamTest, AStreamSplitAnywhereGivesWhatTheTreesGive) {
  // The rows the shortcut declines are in the stream too, so the ordinary way and the shortcut
  // take turns within one turn of the driver. The blank line after each row is what ends an event.
  std::string stream;
  for (const StreamedDeltaCase& c : k_streamed_deltas)
    stream += "data: " + c.event + "\n\n";
  // One event over three data lines, broken between its tokens.
  stream += "data: {\"type\":\ndata: \"session.text.delta\",\"data\":{\"sessionID\":\ndata:\"ses_root\",\"delta\":\"z\"}}\n\n";
  // A line that starts with a colon is a comment in an event stream and must add no event.
  stream += ": heartbeat\n\n";

  // The reference way: the cutter parses the events itself, and each tree is put in the bridge's
  // envelope, written out and parsed again. It uses EXPECT because a fatal assertion needs a
  // function that returns void, and this one returns the effects.
  auto through_trees = [&](std::string_view first, std::string_view second) {
    OpenCodeFixture f;
    f.run();
    opencode::EventCutter cutter;
    std::vector<json::Value> trees;
    EXPECT_TRUE(cutter.feed(first, trees));
    EXPECT_TRUE(cutter.feed(second, trees));
    Effects all;
    for (json::Value& tree : trees) {
      json::Value line = json::Value::object();
      line["transport"] = "event";
      line["event"] = std::move(tree);
      Effects more = f.feed(parse(json::dump(line)));
      all.insert(all.end(), more.begin(), more.end());
    }
    return all;
  };
  const Effects expected = through_trees(stream, "");
  // The nineteen text deltas the shortcut reads, the one in three lines, and
  // six the ordinary way shows: bytes made UTF-8 by the cutter, the last of
  // repeated members (three), another type and an escaped type.
  EXPECT_EQ(events<event::Text>(expected).size(), 26u);

  std::size_t straight = 0;
  // The split moves on seven bytes at a time, starting with an empty first half, so it falls
  // inside tokens, escapes and line ends without the cost of trying each offset.
  for (std::size_t at = 0; at <= stream.size(); at += 7) {
    OpenCodeFixture f;
    f.run();
    // The adapter takes the driver over, so from here on it is reached through adapter.driver()
    // and no longer through the fixture.
    providers::Adapter adapter(protocol::Provider::Opencode, std::move(f.driver));
    opencode::EventCutter cutter;
    std::vector<std::string> texts;
    ASSERT_TRUE(cutter.feed(std::string_view(stream).substr(0, at), texts));
    ASSERT_TRUE(cutter.feed(std::string_view(stream).substr(at), texts));
    std::string lines = opencode::event_lines(texts);
    Effects all;
    std::size_t start = 0;
    // The bound is inclusive so that the piece after the last newline is read too, even if it is
    // empty. For "a\nb" the ends are 1 and 3, start then becomes 4, and the loop stops.
    while (start <= lines.size()) {
      std::size_t end = std::min(lines.find('\n', start), lines.size());
      std::string_view line = std::string_view(lines).substr(start, end - start);
      // This call only counts; its effects are thrown away and those of receive_line below are
      // kept. The driver therefore sees a shortcut line twice, and the final comparison holds only
      // if the first reading leaves nothing behind that changes later answers.
      straight += adapter.driver().receive_text(line).has_value() ? 1 : 0;
      providers::Reading reading = adapter.receive_line(line);
      ASSERT_TRUE(reading);
      if (*reading)
        all.insert(all.end(), (*reading)->begin(), (*reading)->end());
      start = end + 1;
    }
    EXPECT_EQ(all, expected) << "split at byte " << at;
  }
  // Without this the test could pass with the shortcut never taken, comparing the ordinary way
  // with itself.
  EXPECT_GT(straight, 0u);
}

// Streamed delta lines, mangled: whenever the driver reads one straight from
// its text, a twin driver reading the parsed line answers the same.
TEST(OpenCodeStreamTest, MangledDeltasReadFromTheLineAgreeWithTheParsedLine) {
  std::vector<std::string> seeds;
  for (const StreamedDeltaCase& c : k_streamed_deltas)
    seeds.push_back(bridge_line(c.event));
  // These two seeds change the turn's state instead of showing text, so the drivers are also
  // compared after a delivery and after the end of the run.
  seeds.push_back(R"({"transport":"event","event":{"type":"session.inbox.delivered","data":{"sessionID":"ses_root","inboxID":"in_1"}}})");
  seeds.push_back(R"({"transport":"event","event":{"type":"session.execution.succeeded","data":{"sessionID":"ses_root"}}})");
  // A fixed seed repeats the same random numbers on each run, so a failing line can be found
  // again.
  std::mt19937 random(20261217);
  OpenCodeFixture fast, twin;
  fast.run();
  twin.run();
  int taken = 0;
  for (int step = 0; step < 3000; ++step) {
    const std::string& seed = seeds[random() % seeds.size()];
    // About one line in four goes in unchanged, which keeps valid deltas frequent enough for the
    // count at the end.
    std::string line = random() % 4 == 0 ? seed : mutate_json(seed, random, seeds);
    Result<json::Value> tree = json::parse(line);
    std::optional<providers::Reading> read = fast.driver->receive_text(line);
    if (!read) {
      // As in expect_like_the_tree, a declined line goes to both drivers; otherwise a state change
      // read by one alone would make all later comparisons meaningless.
      if (tree) {
        (void)fast.driver->receive(*tree);
        (void)twin.driver->receive(std::move(*tree));
      }
      continue;
    }
    ++taken;
    ASSERT_TRUE(tree) << "read straight from a line that does not parse: " << line;
    providers::Reading expected = twin.driver->receive(std::move(*tree));
    ASSERT_TRUE(*read && expected) << line;
    // The number of effects is not checked here, because a mangled line or a finished turn may
    // rightly show nothing.
    EXPECT_EQ(**read, *expected) << line;
  }
  // More than a tenth of the 3000 steps must take the shortcut, or the agreement above would prove
  // little.
  EXPECT_GT(taken, 300) << "the shortcut was hardly ever taken";
}

}  // namespace
}  // namespace engine::test
