// Envelopes between the engine's writer and the desktop's reader: the exact
// lines of every event, the desktop's refusals and what it lets pass.
#include "engine/protocol/envelope.h"

#include <limits>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "protocol/golden_envelopes.h"

// Cases name only the members they are about and leave the rest to their
// defaults; g++ 12 warns about exactly that in designated initializers.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace engine::protocol {
namespace {

using testing::golden_envelopes;

// Encodes into a fresh string. A failure is recorded but does not stop the caller, which then
// compares whatever the string holds with its expected line.
std::string written(const Envelope& envelope) {
  std::string out;
  auto result = encode_envelope(out, envelope);
  // The check is non-fatal because gtest's ASSERT macros return without a value, which does not
  // compile in a function that returns a string.
  EXPECT_TRUE(result) << result.error().message;
  return out;
}

// Each direction is checked on its own: the reader gets the golden line and not the writer's
// output, so a mistake made the same way on both sides still shows.
TEST(EnvelopeTest, GoldenLinesWriteAndReadBack) {
  for (const auto& golden : golden_envelopes()) {
    SCOPED_TRACE(golden.why);
    EXPECT_EQ(written(golden.envelope), golden.line);
    auto read = decode_envelope(golden.line);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(*read, golden.envelope);
  }
}

// Besides the events, this counts the alternatives of two variants nested in them, the usage
// update and the sign-in step. A set takes each index once, so a size equal to the variant's own
// proves that each alternative has a golden line.
TEST(EnvelopeTest, GoldenLinesCoverEveryVariant) {
  std::set<std::size_t> events;
  std::set<std::size_t> usage_kinds;
  std::set<std::size_t> steps;
  for (const auto& golden : golden_envelopes()) {
    const Event& event = golden.envelope.event;
    events.insert(event.index());
    // get_if returns null when the event is of another kind, so only usage events add an index
    // here. The sign-in steps below are picked out the same way.
    if (const auto* usage = std::get_if<event::Usage>(&event))
      usage_kinds.insert(usage->update.index());
    if (const auto* sign_in = std::get_if<event::AccountSignIn>(&event))
      steps.insert(sign_in->step.index());
  }
  EXPECT_EQ(events.size(), std::variant_size_v<Event>);
  EXPECT_EQ(usage_kinds.size(), std::variant_size_v<usage::UsageUpdate>);
  EXPECT_EQ(steps.size(), std::variant_size_v<SignInStep>);
  // A new event fails here until the number is changed, and the list of tags further down needs
  // the new name as well.
  EXPECT_EQ(std::variant_size_v<Event>, 34u);
}

// The encoder adds to the caller's string without clearing it and puts no line feed at the end, as
// the expected text shows. The caller has to supply the line break between records.
TEST(EnvelopeTest, WritingAppendsToWhatIsThere) {
  std::string out = "earlier\n";
  ASSERT_TRUE(encode_envelope(out, {{1, 2}, 3, event::Woke{}}));
  EXPECT_EQ(out, "earlier\n{\"chat\":{\"page\":1,\"thread\":2},\"turn\":3,\"event\":{\"type\":\"woke\"}}");
}

// The rule has two parts: the encoder returns an error, and it leaves the caller's string as it
// was, so records already gathered there stay usable. Half a record left behind would run into the
// next one and spoil both.
TEST(EnvelopeTest, PathsThatAreNotUtf8FailOnlyTheirRecord) {
  // E9 opens a three-byte UTF-8 sequence that the text does not finish, so the path cannot go into
  // JSON as it is.
  const std::filesystem::path bad("/data/accounts/caf\xE9");
  struct Case {
    Event event;
    const char* why;
  };
  // The path sits at different depths, from a direct member of the event to an entry of a list
  // inside a nested record, so the error has to come back up through each of those levels.
  const Case cases[] = {
      {event::AccountSignIn{bad, sign_in::NeedsCode{}}, "the folder of a sign-in"},
      {event::AccountChecked{Provider::Claude, bad, std::nullopt, {}}, "the folder of an account check"},
      {event::LimitsRead{Provider::Codex, bad, {}, std::nullopt, 0}, "the folder of a limits read"},
      {event::FoldersListed{1, {{bad, 1, 0, {}}}}, "a known folder"},
      {event::Commands{{{CapabilityKind::Skill, "s", "", bad, true}}}, "a capability's file"},
      {event::ProvidersChecked{1, {{.provider = Provider::Pi, .path = bad}}}, "an agent's executable"},
      {event::Changes{{.files = {{.path = bad}}}}, "a changed file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Plays the part of an earlier record in the same buffer, which must come through the failed
    // call unchanged.
    std::string out = "kept\n";
    auto result = encode_envelope(out, {{1, 2}, 3, c.event});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "path contains invalid UTF-8 characters");
    EXPECT_EQ(out, "kept\n") << "nothing of the failed record reaches the buffer";
    // The next record is written as if nothing had happened.
    ASSERT_TRUE(encode_envelope(out, {{1, 2}, 3, event::Woke{}}));
    // Only the end is compared, because the buffer now holds the earlier text followed by this
    // record.
    EXPECT_TRUE(out.ends_with(R"("event":{"type":"woke"}})"));
  }
}

// The table above shows that a raw E9 byte in a changed file's path fails the whole event.
// for_path avoids this by replacing the byte before the path reaches the encoder, so the name is
// reported with EF BF BD between "caf" and ".txt".
TEST(EnvelopeTest, AChangedFileWithAnOddNameStillReports) {
  changes::ChangeSet set{.files = {changes::FileChange::for_path("src/caf\xE9.txt", changes::ChangeKind::Added)}};
  std::string out;
  ASSERT_TRUE(encode_envelope(out, {{1, 2}, 3, event::Changes{set}}));
  EXPECT_NE(out.find("\"path\":\"src/caf\xEF\xBF\xBD.txt\""), std::string::npos) << out;
}

// This is what follows "expected " when an event tag is unknown, with the 34 tags in the order in
// which the reader lists them. It is compared exactly, so order and spelling count. Unlike the
// names alone, it includes the words "one of".
constexpr std::string_view k_all_tags =
    "one of `connection`, `usage`, `capabilities_checked`, `providers_checked`, "
    "`provider_check_failed`, `status`, `woke`, `session`, `text`, `reasoning`, `tasks`, "
    "`commands`, `activity`, `activity_output`, `changes`, `request`, `request_resolved`, "
    "`request_failed`, `steer_result`, `turn_id`, `forked`, `rewound`, `sessions_listed`, "
    "`folders_listed`, `session_opened`, `done`, `sign_in_url`, `provider_action_done`, "
    "`account_sign_in`, `account_checked`, `limits_read`, `limited`, `signed_out`, `refused`";

// Puts an event into an envelope for chat {1, 2} and turn 3, which is why the expected values
// further down start that way. The text is pasted in unchecked, so a row can pass an array, a bare
// string or an event with a wrong tag.
std::string chat_line(std::string_view event) {
  return R"({"chat":{"page":1,"thread":2},"turn":3,"event":)" + std::string(event) + "}";
}

// The message without its position, which the table does not pin down.
std::string before_position(const std::string& message) {
  // The search runs from the end, since a message may quote input text with the same words. A
  // message without a position comes back whole; the loop over the refusals checks for the
  // position separately.
  std::size_t at = message.rfind(" at line ");
  return at == std::string::npos ? message : message.substr(0, at);
}

// The rows follow the layers of a line: the envelope, the tag that selects the event, then that
// event's members, array forms and nested records. An error in one layer refuses the whole line.
TEST(EnvelopeTest, RefusalsOfTheDesktopReader) {
  struct Case {
    // An owned string, because chat_line returns a temporary that a view would outlive.
    std::string line;
    std::string expected;
    const char* why;
  };
  // The tag is settled before the members: with id 5 and a second `type`, the repeated tag is
  // reported and not the number. Missing members are named in declaration order, so a limits_read
  // without either reports `limits` before `retry_after`. The pid 4294967296 is 2^32, one more
  // than a u32 holds. An array form counts what follows the tag, so "text", "m1", "hi" has 2 of 3
  // members. An array of just "limited" has 0 of 1 and is refused, although the object form may
  // leave that member out.
  const Case cases[] = {
      // The envelope.
      {R"({"turn":3,"event":{"type":"woke"}})", "missing field `chat`", "no chat"},
      {R"({"chat":null,"turn":3,"event":{"type":"woke"}})", "invalid type: null, expected struct ChatId",
       "a null chat"},
      {R"({"chat":{"page":1,"thread":2},"event":{"type":"woke"}})", "missing field `turn`", "no turn"},
      {R"({"chat":{"page":1,"thread":2},"turn":null,"event":{"type":"woke"}})",
       "invalid type: null, expected u64", "a null turn"},
      {R"({"chat":{"page":1,"thread":2},"turn":-1,"event":{"type":"woke"}})",
       "invalid value: integer `-1`, expected u64", "a negative turn"},
      {R"({"chat":{"page":1,"thread":2},"turn":3})", "missing field `event`", "no event"},
      {R"({"chat":{"page":1,"thread":2},"turn":3,"event":null})",
       "invalid type: null, expected internally tagged enum Event", "a null event"},
      {R"({"chat":{"page":1,"thread":2},"chat":{"page":1,"thread":2},"turn":3,"event":{"type":"woke"}})",
       "duplicate field `chat`", "a repeated chat"},
      {R"({"chat":{"page":1},"turn":3,"event":{"type":"woke"}})", "missing field `thread`", "half a chat"},
      {R"({"event":{"type":"woke"}})", "missing field `chat`", "missing keys are named in declaration order"},
      {R"("woke")", "invalid type: string \"woke\", expected struct Envelope", "not an object"},
      {"", "EOF while parsing a value", "an empty line"},
      {"  ", "EOF while parsing a value", "a blank line"},
      {"x", "expected value", "not JSON"},
      {chat_line(R"({"type":"woke"})") + R"({})", "trailing characters", "two objects on one line"},
      {R"([{"page":1,"thread":2},3])", "invalid length 2, expected struct Envelope with 3 elements",
       "a short array form"},
      {R"([{"page":1,"thread":2},3,{"type":"woke"},4])", "invalid length 4, expected 3 elements in sequence",
       "a long array form"},
      // The event's tag.
      {chat_line(R"({"id":"m1"})"), "missing field `type`", "no tag"},
      {chat_line(R"({"type":"woke","type":"woke"})"), "duplicate field `type`", "a repeated tag"},
      {chat_line(R"({"type":"text","id":"a","text":"b","append":true,"type":"text"})"), "duplicate field `type`",
       "a repeated tag after the members"},
      {chat_line(R"({"type":"text","id":5,"type":"text"})"), "duplicate field `type`",
       "the tag is looked at before the members' values"},
      {chat_line(R"({"type":"Text"})"), "unknown variant `Text`, expected " + std::string(k_all_tags),
       "tags are case-sensitive and the refusal lists all 34"},
      {chat_line(R"({"type":"ping"})"), "unknown variant `ping`, expected " + std::string(k_all_tags),
       "an unknown tag"},
      {chat_line(R"({"type":3})"), "invalid type: integer `3`, expected variant identifier", "a numeric tag"},
      {chat_line(R"({"type":null})"), "invalid type: null, expected variant identifier", "a null tag"},
      {chat_line(R"("text")"), "invalid type: string \"text\", expected internally tagged enum Event",
       "an event that is not an object"},
      {chat_line("[]"), "missing field `type`", "an empty array form"},
      // The event's members.
      {chat_line(R"({"type":"text","id":"a","id":"a","text":"b","append":true})"), "duplicate field `id`",
       "a repeated member"},
      {chat_line(R"({"type":"text","id":"a","text":"b"})"), "missing field `append`", "text needs append"},
      {chat_line(R"({"type":"session","id":"a","model":"m","pid":4294967296})"),
       "invalid value: integer `4294967296`, expected u32", "a pid beyond 32 bits"},
      {chat_line(R"({"type":"session","id":"a","model":"m"})"), "missing field `pid`", "session needs pid"},
      {chat_line(R"({"type":"connection","pid":1})"), "missing field `state`", "connection needs state"},
      {chat_line(R"({"type":"limits_read","provider":"codex","limits":[]})"), "missing field `retry_after`",
       "retry_after has no default"},
      {chat_line(R"({"type":"limits_read","provider":"codex"})"), "missing field `limits`",
       "the first missing member in declaration order"},
      {chat_line(R"({"type":"steer_result","error":null})"), "missing field `request`", "steer_result needs request"},
      {chat_line(R"({"type":"provider_check_failed","check":1})"), "missing field `error`",
       "error is required here"},
      {chat_line(R"({"type":"request_failed","id":"r"})"), "missing field `error`", "and here"},
      {chat_line(R"({"type":"request_resolved","id":null})"), "invalid type: null, expected a string",
       "null is no value for a required member"},
      {chat_line(R"({"type":"account_sign_in","step":{"step":"needs_code"}})"), "missing field `dir`",
       "account_sign_in needs dir"},
      {chat_line(R"({"type":"account_sign_in","dir":5,"step":{"step":"needs_code"}})"),
       "invalid type: integer `5`, expected path string", "a path is a string"},
      {chat_line(R"({"type":"done","status":"cancelled"})"),
       "unknown variant `cancelled`, expected one of `completed`, `interrupted`, `failed`",
       "an unknown turn status"},
      {chat_line(R"({"type":"connection","state":"Connected"})"),
       "unknown variant `Connected`, expected one of `idle`, `connecting`, `connected`, `disconnected`",
       "an unknown engine state"},
      {chat_line(R"({"type":"account_checked","provider":"Codex","limits":[]})"),
       "unknown variant `Codex`, expected one of `codex`, `claude`, `cursor`, `grok`, `antigravity`, `pi`, "
       "`omp`, `opencode`, `muse`",
       "an unknown agent"},
      {chat_line(R"({"type":"provider_action_done","action":"reinstall"})"),
       "unknown variant `reinstall`, expected one of `install`, `sign_in`, `sign_out`", "an unknown action"},
      {chat_line(R"({"type":"done","status":{}})"), "invalid value: map, expected map with a single key",
       "an enumeration as an empty map"},
      {chat_line(R"({"type":"done","status":{"failed":null,"completed":null}})"),
       "invalid value: map, expected map with a single key", "an enumeration as a map of two"},
      {chat_line(R"({"type":"done","status":{"failed":1}})"), "invalid type: integer `1`, expected unit",
       "an enumeration map with a value"},
      {chat_line(R"({"type":"done","status":0})"), "invalid type: integer `0`, expected string or map",
       "an enumeration as a number"},
      {chat_line(R"({"type":"done","status":null})"), "invalid type: null, expected string or map",
       "an enumeration as null"},
      // Array forms.
      {chat_line(R"(["text","m1","hi"])"), "invalid length 2, expected struct variant Event::Text with 3 elements",
       "a short variant array"},
      {chat_line(R"(["text","m1","hi",true,1])"), "invalid length 4, expected 3 elements in sequence",
       "a long variant array"},
      {chat_line(R"(["woke",1])"), "invalid length 1, expected 0 elements in sequence",
       "nothing may follow a tag without members"},
      {chat_line(R"(["limited"])"), "invalid length 0, expected struct variant Event::Limited with 1 element",
       "the array form gives every member, optional ones as null"},
      // Nested records.
      {chat_line(R"({"type":"activity","activity":{"id":"a","kind":"Tool","title":"t","input":"","state":"running"}})"),
       "unknown variant `Tool`, expected one of `tool`, `command`, `file`, `test`, `skill`, `mcp`, `subagent`",
       "an unknown activity kind"},
      {chat_line(R"({"type":"activity","activity":{"id":"a","kind":"tool","input":"","state":"running"}})"),
       "missing field `title`", "an activity without title"},
      {chat_line(R"({"type":"usage","update":{"kind":"usage"}})"),
       "unknown variant `usage`, expected one of `context`, `totals`, `limit`, `compaction`, `breakdown`",
       "an unknown usage kind"},
      {chat_line(R"({"type":"usage","update":{"kind":5}})"),
       "invalid value: integer `5`, expected variant index 0 <= i < 5", "a usage kind index out of range"},
      {chat_line(R"({"type":"account_sign_in","dir":"/d","step":{"step":"wait"}})"),
       "unknown variant `wait`, expected one of `link`, `needs_code`, `done`, `failed`", "an unknown step"},
      {chat_line(R"({"type":"changes","changes":{"files":[{"path":"a","kind":"added","patch":"","additions":0,"deletions":0,"undoable":true},{"path":"b","patch":"","additions":0,"deletions":0,"undoable":true}],"notice":"","overlapping":false}})"),
       "missing field `kind`", "one bad file fails the whole event"},
      {chat_line(R"({"type":"tasks","items":[{"text":"a","status":"done"}]})"),
       "unknown variant `done`, expected one of `pending`, `in_progress`, `completed`", "an unknown task status"},
      {chat_line(R"({"type":"tasks","items":null})"), "invalid type: null, expected a sequence", "a null list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto result = decode_envelope(c.line);
    // A line that is accepted ends the test here, since there would be no error to read below.
    ASSERT_FALSE(result) << c.line;
    EXPECT_EQ(before_position(result.error().message), c.expected) << c.line;
    // Each input is a single line, so the line number is 1 throughout, even for the empty input.
    // The column is left open.
    EXPECT_TRUE(result.error().message.find(" at line 1 column ") != std::string::npos)
        << result.error().message;
  }
}

// These forms differ from what the encoder writes but must be accepted. Each row is compared with
// the complete envelope, so it also shows what a missing optional member becomes.
TEST(EnvelopeTest, WhatTheDesktopReaderLetsPass) {
  struct Case {
    std::string line;
    Envelope expected;
    const char* why;
  };
  // An inner tag may be an index, counted from 0 in the order of the names: kind 1 is `totals`,
  // after `context`, and step 2 is `done`, after `link` and `needs_code`. Members may stand before
  // the tag that decides how to read them, so the reader cannot rely on seeing the tag first. An
  // enumeration written as a map with one key takes null or an empty map as its value; the
  // refusals have the same map with a 1.
  const Case cases[] = {
      {chat_line(R"({"id":"m1","text":"hi","append":true,"type":"text"})"),
       {{1, 2}, 3, event::Text{"m1", "hi", true}}, "the tag last"},
      {chat_line(R"({"id":"m1","type":"text","text":"hi","append":true})"),
       {{1, 2}, 3, event::Text{"m1", "hi", true}}, "the tag in the middle"},
      {R"({"event":{"type":"woke"},"turn":3,"chat":{"thread":2,"page":1}})", {{1, 2}, 3, event::Woke{}},
       "envelope members in any order"},
      {R"({"x":1,"chat":{"page":1,"thread":2,"y":[{}]},"turn":3,"event":{"type":"status","text":"t","z":null},"w":"v"})",
       {{1, 2}, 3, event::Status{"t"}}, "unknown members at every level"},
      {chat_line(R"({"type":"activity","activity":{"id":"a","kind":"tool","title":"t","input":"","state":"running","new":{"k":[1]}}})"),
       {{1, 2}, 3, event::Activity{{"a", ActivityKind::Tool, "t", ""}}},
       "unknown members in a nested record, and missing optional members"},
      {chat_line(R"({"type":"woke","extra":1,"extra":2})"), {{1, 2}, 3, event::Woke{}},
       "a variant without members ignores everything, repeats included"},
      {chat_line(R"(["woke"])"), {{1, 2}, 3, event::Woke{}}, "the array form of a variant without members"},
      {chat_line(R"({"type":"limited"})"), {{1, 2}, 3, event::Limited{}}, "limited without resets_at"},
      {chat_line(R"({"type":"forked"})"), {{1, 2}, 3, event::Forked{}}, "forked without members"},
      {chat_line(R"({"type":"rewound","error":null})"), {{1, 2}, 3, event::Rewound{}}, "rewound with a null error"},
      {chat_line(R"({"type":"steer_result","request":4})"), {{1, 2}, 3, event::SteerResult{4, std::nullopt}},
       "a steer without error succeeded"},
      {chat_line(R"({"type":"connection","state":"connected"})"),
       {{1, 2}, 3, event::Connection{EngineState::Connected, std::nullopt, std::nullopt}},
       "a connection without pid"},
      {chat_line(R"(["text","m1","hi",false])"), {{1, 2}, 3, event::Text{"m1", "hi", false}},
       "the array form of an event"},
      {R"([[1,2],3,{"type":"woke"}])", {{1, 2}, 3, event::Woke{}}, "the array form of an envelope"},
      {chat_line(R"({"type":"done","status":{"failed":null}})"),
       {{1, 2}, 3, event::Done{TurnStatus::Failed, std::nullopt}}, "an enumeration as a map to null"},
      {chat_line(R"({"type":"done","status":{"failed":{}}})"),
       {{1, 2}, 3, event::Done{TurnStatus::Failed, std::nullopt}}, "an enumeration as a map to an empty map"},
      {chat_line(R"({"type":"usage","update":{"totals":{"scope":"s"},"kind":1}})"),
       {{1, 2}, 3, event::Usage{usage::update::Totals{{.scope = "s"}, std::nullopt, std::nullopt}}},
       "a usage kind by its index, after the members"},
      {chat_line(R"({"type":"account_sign_in","step":{"identity":{"key":"k","email":"e"},"step":2},"dir":"/d"})"),
       {{1, 2}, 3, event::AccountSignIn{"/d", sign_in::Done{{"k", "e", std::nullopt}}}},
       "a sign-in step by its index; the two \"step\" keys do not clash"},
      {chat_line(R"({"type":"account_sign_in","dir":"/d","step":{"step":"needs_code","url":"u"}})"),
       {{1, 2}, 3, event::AccountSignIn{"/d", sign_in::NeedsCode{}}}, "needs_code ignores other members"},
      {" \t" + chat_line(R"({"type":"woke"})") + " \r\n", {{1, 2}, 3, event::Woke{}},
       "white space around the object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto result = decode_envelope(c.line);
    // The fatal check protects the dereference below and ends the test at the first refused row,
    // which the trace and the printed line identify.
    ASSERT_TRUE(result) << c.line << ": " << result.error().message;
    EXPECT_EQ(*result, c.expected);
  }
}

// A float member takes any JSON number, one past a double's range as the
// nearest double; an unknown member holding one is passed over. A whole
// number member still refuses a number it cannot hold.
TEST(EnvelopeTest, AFloatMemberTakesAnyNumber) {
  // Returns the cost that the reader makes of a number. The number comes as JSON text because a
  // C++ literal such as 1e400 does not fit a double and could not carry its value into the line.
  const auto cost = [](std::string_view number) -> std::optional<double> {
    auto read = decode_envelope(chat_line(R"({"type":"usage","update":{"kind":"totals","totals":{"scope":"s"},"cost_usd":)" +
                                          std::string(number) + "}}"));
    // ASSERT cannot be used in a lambda that returns a value, so the failure is recorded here and
    // the lambda then leaves by hand with an empty result. That result fails the caller's
    // comparison as well.
    EXPECT_TRUE(read) << number << ": " << read.error().message;
    if (!read)
      return std::nullopt;
    // Two variants are unwrapped, the event and the update inside it; std::get throws if either
    // holds another alternative.
    return std::get<usage::update::Totals>(std::get<event::Usage>(read->event).update).cost_usd;
  };
  // About 1.8e308. A number beyond it is cut to this value and does not become infinity, which
  // JSON cannot express.
  const double largest = std::numeric_limits<double>::max();
  EXPECT_EQ(cost("1e400"), largest);
  EXPECT_EQ(cost("-1e400"), -largest);
  // Just under 1e400, but without an exponent or a fraction. The float member takes this form too
  // and ends at the same limit.
  EXPECT_EQ(cost(std::string(400, '9')), largest) << "a whole number of 400 digits";
  // The smallest positive double is about 4.9e-324, so zero is the nearest value to 1e-400.
  EXPECT_EQ(cost("1e-400"), 0.0);
  // The fraction and the exponent together make 1e-405, which is again nearest to zero.
  EXPECT_EQ(cost("0.000001e-399"), 0.0);
  EXPECT_EQ(cost("12.5"), 12.5);
  // The event has no member `later`, so its numbers are only passed over, and their being out of
  // range must not refuse the line.
  EXPECT_TRUE(decode_envelope(chat_line(R"({"type":"woke","later":[1e400,-1e-400]})")));
  EXPECT_FALSE(decode_envelope(chat_line(R"({"type":"steer_result","request":1e400})")))
      << "a whole-number member refuses it";
}

// The reader skips the value of an unknown member, but the brackets in it still count towards the
// depth.
TEST(EnvelopeTest, NestingIsLimitedOverTheWholeLine) {
  // The envelope and the event are two levels; an unknown member takes the rest.
  auto nested = [](int levels) {
    // Puts as many closing as opening brackets after "deep", so nested(2) holds [[]]. The line is
    // well-formed at any depth, and only the depth can refuse it.
    return R"({"chat":{"page":1,"thread":2},"turn":3,"event":{"type":"woke","deep":)" +
           std::string(static_cast<std::size_t>(levels), '[') + std::string(static_cast<std::size_t>(levels), ']') +
           "}}";
  };
  // 125 lists inside the 2 objects make 127 levels, which is still accepted.
  EXPECT_TRUE(decode_envelope(nested(125)));
  // One list more makes 2 + 126 = 128 levels, the first depth that is refused.
  auto deep = decode_envelope(nested(126));
  ASSERT_FALSE(deep);
  EXPECT_EQ(before_position(deep.error().message), "recursion limit exceeded");
}

}  // namespace
}  // namespace engine::protocol
