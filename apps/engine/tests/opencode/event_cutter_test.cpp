// Cutting the event stream into events, however its bytes are split.
#include "engine/opencode/event_cutter.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace engine::opencode {
namespace {

// Feeds the bytes in one piece and returns what was cut. A failed feed only marks the test as
// failed, so events gathered before it still come back and the caller's comparison still runs.
std::vector<json::Value> cut_whole(std::string_view bytes) {
  EventCutter cutter;
  std::vector<json::Value> events;
  EXPECT_TRUE(cutter.feed(bytes, events));
  return events;
}

// Joins the events as JSON text, each followed by a line end, so one string comparison checks
// their number, order and content together. No events gives the empty string, which is how the
// table writes "nothing delivered".
std::string dumped(const std::vector<json::Value>& events) {
  std::string out;
  for (const json::Value& event : events)
    out += json::dump(event) + "\n";
  return out;
}

struct Case {
  std::string stream;
  std::string events;
  const char* why;
};

// Three tests run over these rows, so a new row must hold for whole input, for a split at any byte
// and for both kinds of output. Feeding a row must also succeed: data that is no object, or is not
// JSON, is dropped without an error, and only the size limit makes a feed fail in these tests.
const Case k_cases[] = {
    {"data: {\"a\":1}\n\n", "{\"a\":1}\n", "one event"},
    {"data: {\"a\":1}\r\n\r\n", "{\"a\":1}\n", "CRLF line ends"},
    {"data:{\"a\":1}\n\n", "{\"a\":1}\n", "no blank after the field"},
    {"data:  {\"a\":1}\n\n", "{\"a\":1}\n", "only one blank is removed"},
    {"data: {\"a\":\ndata: 1}\n\n", "{\"a\":1}\n", "data lines joined by a line end"},
    {"data: [1]\n\ndata: 5\n\ndata: nope\n\n", "", "data that is not an object"},
    {": heartbeat\n\n", "", "a comment"},
    {"event: message\nid: 7\nretry: 10\ndata: {\"b\":2}\n\n", "{\"b\":2}\n", "the other fields are ignored"},
    {"data: {\"a\":1}\n\ndata: {\"a\":2}\n\n", "{\"a\":1}\n{\"a\":2}\n", "two events"},
    {"\n\n\ndata: {\"a\":1}\n\n\n", "{\"a\":1}\n", "empty lines with no data"},
    {"data: {\"a\":1}\n", "", "an event without its empty line"},
    {"data: {\"t\":\"\xff\"}\n\n", "{\"t\":\"\xef\xbf\xbd\"}\n", "invalid UTF-8 replaced"},
    {"data: {\"a\":1}\r\n\r", "", "a line end cut after its \\r"},
    {"data: {\ndata:  \"a\" :\n\ndata: [1, {\"b\":\"x\\ny\"}]}\n\n", "", "an empty line ends the event where it stands"},
    {"data: {\ndata:  \"a\" :\ndata: [1,\t{\"b\":\"x\\ny\"}]}\n\n", "{\"a\":[1,{\"b\":\"x\\ny\"}]}\n",
     "line ends and blanks between tokens"},
    {"data: {\"s\":\"\\ud83d\\ude00 \\u00e9\"}\n\n", "{\"s\":\"\xf0\x9f\x98\x80 \xc3\xa9\"}\n", "escapes"},
    {"data: {\"s\":\"\\ud83d\"}\n\ndata: {\"s\":\"\\q\"}\n\n", "", "a lone surrogate and an invalid escape"},
    {"data: {\"a\":1} x\n\ndata: {\"a\":1}{}\n\n", "", "more after the object"},
};

TEST(EventCutterTest, FramingTable) {
  for (const Case& c : k_cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(dumped(cut_whole(c.stream)), c.events);
  }
}

TEST(EventCutterTest, ASplitAtAnyByteGivesTheSameEvents) {
  for (const Case& c : k_cases) {
    SCOPED_TRACE(c.why);
    const std::string expected = dumped(cut_whole(c.stream));
    // Both bounds are included, so the first or the second piece is empty at the ends; an empty
    // piece must change nothing.
    for (std::size_t at = 0; at <= c.stream.size(); ++at) {
      EventCutter cutter;
      std::vector<json::Value> events;
      ASSERT_TRUE(cutter.feed(std::string_view(c.stream).substr(0, at), events));
      // The second feed has to append to the same list. With the two-event row split at byte 15,
      // the first feed has already delivered {"a":1} and the second adds {"a":2}.
      ASSERT_TRUE(cutter.feed(std::string_view(c.stream).substr(at), events));
      EXPECT_EQ(dumped(events), expected) << "split at byte " << at;
    }
    EventCutter cutter;
    std::vector<json::Value> events;
    // Single bytes separate every \r from its \n and cut through every multi-byte character within
    // one run, so the cutter has to carry its state across many feeds, not just two.
    for (char byte : c.stream)
      ASSERT_TRUE(cutter.feed(std::string_view(&byte, 1), events));
    EXPECT_EQ(dumped(events), expected) << "one byte at a time";
  }
}

// The texts an event is passed on as: one line each, read as the tree the
// same stream gives, however the stream is split.
TEST(EventCutterTest, EventTextsAreOneLineEachAndReadAsTheTrees) {
  // Parses each text and dumps it again, so blanks kept between tokens do not matter when
  // comparing with the table. A text that does not parse fails the test and is left out of the
  // result.
  auto read_texts = [](const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& text : texts) {
      EXPECT_EQ(text.find('\n'), std::string::npos) << text;
      Result<json::Value> tree = json::parse(text);
      EXPECT_TRUE(tree) << text;
      if (tree)
        out += json::dump(*tree) + "\n";
    }
    return out;
  };
  for (const Case& c : k_cases) {
    SCOPED_TRACE(c.why);
    for (std::size_t at = 0; at <= c.stream.size(); ++at) {
      EventCutter cutter;
      std::vector<std::string> texts;
      ASSERT_TRUE(cutter.feed(std::string_view(c.stream).substr(0, at), texts));
      ASSERT_TRUE(cutter.feed(std::string_view(c.stream).substr(at), texts));
      EXPECT_EQ(read_texts(texts), c.events) << "split at byte " << at;
    }
  }
}

TEST(EventCutterTest, EventsAndUnfinishedLinesAreCappedAtEightMebibytes) {
  // The data of exactly the limit, arriving whole, passes.
  std::string at_limit = "{\"a\":\"" + std::string(k_event_limit - 8, 'a') + "\"}";
  ASSERT_EQ(at_limit.size(), k_event_limit);
  // The line is longer than the limit by its "data: " prefix, yet it passes: for a finished line
  // the data counts, not the field name.
  std::vector<json::Value> events = cut_whole("data: " + at_limit + "\n\n");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["a"].get_ref<const std::string&>().size(), k_event_limit - 8);

  // One byte more fails, on one line or joined from two.
  {
    EventCutter cutter;
    std::vector<json::Value> cut;
    // There is no empty line after the data, so the failure has to come when the data line ends
    // and not when the event would.
    Result<void> fed = cutter.feed("data: " + std::string(k_event_limit + 1, 'a') + "\n", cut);
    ASSERT_FALSE(fed);
    EXPECT_EQ(fed.error().message, k_event_too_large);
  }
  {
    EventCutter cutter;
    std::vector<json::Value> cut;
    std::string half(k_event_limit / 2, 'a');
    Result<void> fed = cutter.feed("data: " + half + "\ndata: " + half + "\n", cut);
    EXPECT_FALSE(fed) << "two halves joined by a line end pass the limit by one byte";
  }
  // A line that never ends fails once it is longer than the limit.
  {
    EventCutter cutter;
    std::vector<json::Value> cut;
    std::string piece(1 << 20, 'x');
    Result<void> fed;
    // A default Result<void> counts as success, which lets the loop start. It stops at the first
    // failure, so a piece refused too early is still seen by the check below.
    for (int i = 0; i < 8 && fed; ++i)
      fed = cutter.feed(piece, cut);
    EXPECT_TRUE(fed) << "exactly 8 MiB unfinished is still allowed";
    fed = cutter.feed("y", cut);
    EXPECT_FALSE(fed);
  }
  // Events before the oversized one in the same piece are delivered.
  {
    EventCutter cutter;
    std::vector<json::Value> cut;
    // The caller gets an error and a filled list from the same call, so it must not discard the
    // list when a feed fails.
    Result<void> fed = cutter.feed("data: {\"n\":1}\n\ndata: " + std::string(k_event_limit + 1, 'a') + "\n", cut);
    EXPECT_FALSE(fed);
    EXPECT_EQ(cut.size(), 1u);
  }
}

}  // namespace
}  // namespace engine::opencode
