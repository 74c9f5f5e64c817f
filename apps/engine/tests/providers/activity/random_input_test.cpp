// Every reader of agents' JSON takes whatever an agent sends: mutated valid
// samples and random trees of wrong types must neither crash nor throw, and
// what comes out keeps the record limits.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "engine/base_names.h"
#include "engine/protocol/merge.h"
#include "engine/providers/activity/acp.h"
#include "engine/providers/activity/claude.h"
#include "engine/providers/activity/codex.h"
#include "engine/providers/activity/common.h"
#include "engine/providers/activity/muse.h"
#include "engine/providers/activity/opencode.h"
#include "engine/providers/activity/pi.h"
#include "providers/activity/activity_cases.h"
#include "support/json_mutation.h"

namespace engine::providers::activity {
namespace {

using protocol::Activity;
using protocol::ActivityState;

// Runs the activity readers on valid samples, mutated samples and random trees, and checks that
// nothing is thrown and that the results stay within the limits. readers() pairs each reader's
// sample texts with a function that calls it and passes what comes back to check or check_text, or
// tests the state directly. The main test loops over that list, drawing from one generator with a
// fixed seed. A second test gives random bytes to command_kind, which takes a plain line and not
// JSON.
std::size_t characters(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); ++count) {
    std::optional<unicode::CodePoint> c = unicode::decode(text, at);
    // A byte that does not decode counts as one character and moves on by one, so bad UTF-8 cannot
    // hold up the loop. A two-byte character such as é counts once, which is why the size in bytes
    // would not do for the title.
    at += c ? c->length : 1;
  }
  return count;
}

// The title limit is in characters, while those of input and output are in bytes. A mapper must
// also settle on a definite state: Waiting and Unknown are not allowed whatever the input held.
// The checks do not stop at a failure, so one record can report several broken limits.
void check(const Activity& record) {
  EXPECT_LE(characters(record.title), protocol::k_activity_title_max_chars);
  EXPECT_LE(record.input.size(), protocol::k_activity_text_limit);
  if (record.output) {
    EXPECT_LE(record.output->size(), protocol::k_activity_text_limit);
  }
  EXPECT_NE(record.state, ActivityState::Waiting);
  EXPECT_NE(record.state, ActivityState::Unknown);
}

// For the readers that return bare text and not a record; the limit is the same as for input and
// output.
void check_text(const std::string& text) { EXPECT_LE(text.size(), protocol::k_activity_text_limit); }

// The names that the mappers look up, so that random trees put wrong types
// exactly where the mappers read.
constexpr std::string_view k_members[] = {
    "id",           "type",         "status",        "content",       "text",          "command",
    "description",  "skill",        "file_path",     "old_string",    "new_string",    "replace_all",
    "edits",        "changes",      "path",          "kind",          "diff",          "server",
    "tool",         "arguments",    "error",         "result",        "contentItems",  "commandActions",
    "cwd",          "aggregatedOutput", "exitCode",  "durationMs",    "agentPath",     "agentThreadId",
    "prompt",       "receiverThreadIds", "agentsStates", "success",   "query",         "filePath",
    "cmd",          "pattern",      "patchText",     "toolCallId",    "toolName",      "args",
    "partialResult", "structuredContent", "exit_code", "isError",     "oldText",       "newText",
    "title",        "rawInput",     "rawOutput",     "_meta",         "x.ai/tool",     "name",
    "_toolName",    "CommandLine",  "providerIdentifier", "is_mcp_tool_call", "mcp", "details",
    "wallTimeMs",   "combinedOutput", "stdout",      "stderr",        "isBackground",  "itemId",
    "visibleOutput", "objective",   "role",          "entryId",       "commandText",   "failureReason",
};

// Words that choose branches when they land under a member such as type, kind or status. Without
// them a random tree would seldom get past the first test of a type, and the code behind it would
// go unused.
constexpr std::string_view k_words[] = {
    "",          "completed", "failed",       "inProgress", "execute", "edit",       "diff",
    "$ ls",      "task",      "askQuestion",  "mcp__x",     "text",    "inputText",  "subagent",
    "Bash",      "-- /dev/null", "++ b/x\ny", "npm test",   "/root",   "tool_execution_end",
    "tool_execution_update", "commandExecution", "fileChange", "mcpToolCall", "dynamicToolCall",
    "subAgentActivity", "collabAgentToolCall", "webSearch", "interaction_1", "workflow", "cancelled",
    "\n\nWall time: 2 seconds", "\n\nCommand exited with code 1",
};

// Cases 0 to 6 make single values and 7 to 9 make objects or arrays. At depth 0 the draw is taken
// modulo 7, which leaves just the single values and so ends the recursion. A start depth of 4
// allows at most four containers inside one another.
json::Value random_tree(std::mt19937& random, int depth) {
  switch (random() % (depth > 0 ? 10 : 7)) {
    case 0: return nullptr;
    case 1: return random() % 2 == 0;
    // Both draws are 32-bit values widened before the subtraction, so the difference cannot
    // overflow and is negative about half the time.
    case 2: return static_cast<std::int64_t>(random()) - static_cast<std::int64_t>(random());
    case 3: {
      // Doubles that a reader of integers must turn away or handle with care: 1e300 fits no 64-bit
      // integer, and 2.0 is whole but not stored as one. Infinity and NaN cannot be written as
      // JSON numbers, so building the tree in memory is what brings them to the readers.
      constexpr std::array<double, 6> odd = {-1.5, 1e300, -0.0, 2.0,
                                             std::numeric_limits<double>::infinity(),
                                             std::numeric_limits<double>::quiet_NaN()};
      return odd[random() % odd.size()];
    }
    // The three largest unsigned values, all above the signed 64-bit range. Converted to int64
    // unchecked, they would become -1, -2 and -3.
    case 4: return std::numeric_limits<std::uint64_t>::max() - random() % 3;
    case 5: {
      // About one string in 40 is long: 65530 to 65549 letters, then a character of two bytes and
      // one of four. The changing length shifts these two byte by byte, so a cut at a fixed size
      // in that range can fall inside a character.
      if (random() % 40 == 0)
        return std::string(65530 + random() % 20, 'x') + "\u00E9\U0001F600";
      return std::string(k_words[random() % std::size(k_words)]);
    }
    case 6: {
      // Text that is not UTF-8 and JSON text for the members that hold JSON.
      constexpr std::array<std::string_view, 4> odd = {"\xFF\xC3", "{\"output\":1}", "{\"file_path\":7}", "null"};
      return std::string(odd[random() % odd.size()]);
    }
    case 7:
    case 8: {
      json::Value object = json::Value::object();
      // Draws 0 to 5 members. A name drawn twice overwrites its earlier value, so the object may
      // end up smaller.
      int members = static_cast<int>(random() % 6);
      for (int i = 0; i < members; ++i)
        object[std::string(k_members[random() % std::size(k_members)])] = random_tree(random, depth - 1);
      return object;
    }
    default: {
      json::Value array = json::Value::array();
      int elements = static_cast<int>(random() % 4);
      for (int i = 0; i < elements; ++i)
        array.push_back(random_tree(random, depth - 1));
      return array;
    }
  }
}

// Replaces one node of a valid sample with a random tree.
void replace_one_node(json::Value& value, std::mt19937& random) {
  // The pointer walks down inside the caller's value, so the assignment at the end changes that
  // value in place and not a copy.
  json::Value* node = &value;
  // At a filled container the walk goes one level deeper in about two of three draws and otherwise
  // stops, so the whole sample is replaced about a third of the time. The test for empty must come
  // first: the step below takes a remainder by the size, which would divide by zero.
  while ((node->is_object() || node->is_array()) && !node->empty() && random() % 3 != 0) {
    auto it = node->begin();
    std::advance(it, random() % node->size());
    node = &*it;
  }
  *node = random_tree(random, 3);
}

// One reader under test: the name appears in failure messages, the seeds are JSON texts that must
// parse, and read calls the reader and checks its result. read gets a const reference, so a parsed
// sample can be used again in every round.
struct Reader {
  std::string_view name;
  std::vector<std::string> seeds;
  std::function<void(const json::Value&)> read;
};

// Lists the readers with samples that reach their main branches. Tool names and flags that are not
// part of the JSON are looped over inside read, since no change to the JSON could vary them. Where
// a reader may return nothing, just a returned record or text is checked.
std::vector<Reader> readers() {
  std::vector<Reader> all;
  all.push_back({"result_text",
                 {R"({"content":[{"type":"text","text":"a"},{"type":"inputText","text":"b"}]})"},
                 [](const json::Value& v) { check_text(result_text(v)); }});
  all.push_back({"display", {R"({"a":[1,2,{"b":null}]})"}, [](const json::Value& v) { check_text(display(v)); }});
  all.push_back({"agents_state",
                 {R"({"a":{"status":"completed"},"b":{"status":"errored"}})"},
                 [](const json::Value& v) {
                   ActivityState state = agents_state(v);
                   // Stricter than check: Interrupted is ruled out too, so null or a tree of wrong
                   // types must also end in one of these three states.
                   EXPECT_TRUE(state == ActivityState::Running || state == ActivityState::Completed ||
                               state == ActivityState::Failed);
                 }});
  all.push_back({"claude",
                 {R"({"command":"npm test","description":"d","file_path":"a","skill":"s"})"},
                 [](const json::Value& v) {
                   // The same value goes through one name after another, so arguments meant for
                   // Bash also reach the branches for Task or Read, where the expected members are
                   // missing.
                   for (std::string_view name : {"Task", "Skill", "mcp__x", "Read", "Bash", "AskUserQuestion", "X"})
                     check(claude("id", name, v));
                 }});
  all.push_back({"claude_edit",
                 {R"({"file_path":"a","old_string":"x","new_string":"y","replace_all":true,"content":"c",
                      "edits":[{"old_string":"a","new_string":"b"}]})"},
                 [](const json::Value& v) {
                   for (std::string_view name : {"Edit", "Write", "MultiEdit"}) {
                     if (std::optional<std::string> preview = claude_edit(name, v))
                       check_text(*preview);
                   }
                 }});
  all.push_back({"codex",
                 {R"({"id":"c","type":"commandExecution","command":"ls","cwd":"/","exitCode":1,"durationMs":3,
                      "commandActions":[{"command":"ls"}],"aggregatedOutput":"o","status":"completed"})",
                  R"({"id":"f","type":"fileChange","changes":[{"path":"a","kind":{"type":"add"},"diff":"+"}]})",
                  R"({"id":"m","type":"mcpToolCall","server":"s","tool":"t","arguments":{},"result":{"content":[]}})",
                  R"({"id":"s","type":"subAgentActivity","agentPath":"/root/a","agentThreadId":"t","kind":"completed"})",
                  R"({"id":"k","type":"collabAgentToolCall","tool":"t","prompt":"p","receiverThreadIds":["a"],
                      "agentsStates":{"a":{"status":"running"}}})"},
                 [](const json::Value& v) {
                   // Whether the item is completed comes from the caller and not from the item, so
                   // each value is read both ways, even when its own status says otherwise.
                   for (ItemCompleted completed : {ItemCompleted::No, ItemCompleted::Yes}) {
                     if (std::optional<Activity> record = codex(v, completed))
                       check(*record);
                   }
                 }});
  all.push_back({"opencode",
                 {R"({"command":"ls","path":"a","filePath":"b","pattern":"p","patchText":"x","description":"d"})"},
                 [](const json::Value& v) {
                   for (std::string_view name : {"bash", "Edit", "read", "write", "task", "grep", "patch", "x"})
                     check(opencode("id", name, v));
                 }});
  all.push_back({"pi",
                 {R"({"type":"tool_execution_start","toolCallId":"c","toolName":"edit",
                      "args":{"path":"a","edits":[{"oldText":"x","newText":"y"}],"content":"c","command":"ls"}})",
                  R"({"type":"tool_execution_end","toolCallId":"c","toolName":"bash","isError":false,"durationMs":4,
                      "result":{"content":[{"type":"text","text":"x"}],"structuredContent":{"exit_code":1}}})"},
                 [](const json::Value& v) {
                   OpenActivities open;
                   // Feeds the same event twice into one map. The first pass can open the record
                   // and the second then meets it already open, so the end sample also covers a
                   // call that ends twice.
                   for (int i = 0; i < 2; ++i) {
                     if (std::optional<Activity> record = pi(v, open))
                       check(*record);
                   }
                   // Stored records must keep the limits as well, since later events of a call
                   // start from them and not from the returned copy.
                   for (const auto& [id, record] : open)
                     check(record);
                 }});
  all.push_back({"acp",
                 {R"({"toolCallId":"t","title":"Run","kind":"execute","rawInput":{"command":"ls"},"status":"completed",
                      "content":[{"type":"content","content":{"type":"text","text":"$ ls"}},
                                 {"type":"diff","path":"a","oldText":"-- /dev/null","newText":"++ b/a\nx"}],
                      "rawOutput":{"content":[{"text":"a\n\nCommand exited with code 1\n\nWall time: 1 seconds"}],
                                   "details":{"exitCode":1,"wallTimeMs":3},"stdout":"o","isBackground":true},
                      "_meta":{"x.ai/tool":{"kind":"task","name":"ask_user_question"},"is_mcp_tool_call":true,
                               "mcp":{"server":"s","tool":"t"}}})"},
                 [](const json::Value& v) { check(acp(v)); }});
  // args and visibleOutput hold JSON as text here, so a mutation can break the inner text while
  // the item around it still parses. That leads muse into its handling of unreadable arguments.
  all.push_back({"muse",
                 {R"({"itemId":"m","tool":"WriteFile","kind":"tool","status":"failed","failureReason":"r",
                      "args":"{\"file_path\":\"a\",\"command\":\"ls\"}","visibleOutput":"{\"output\":\"o\",\"exit_code\":2}",
                      "summary":["a"],"durationMs":5,"controlStatus":"resultReady","objective":"o"})"},
                 [](const json::Value& v) { check(muse(v)); }});
  return all;
}

TEST(ActivityRandomInputTest, ReadersTakeAnything) {
  // The fixed seed brings the same inputs back on the next run of a build, so a failure can be
  // repeated. All readers share this generator, so adding a reader, a sample or a round changes
  // the inputs of everything after it.
  std::mt19937 random(20240611);
  // Filled from all readers before the first round, because mutate_json gets the whole list along
  // with the sample it changes.
  std::vector<std::string> every_seed;
  std::vector<Reader> all = readers();
  for (const Reader& reader : all)
    every_seed.insert(every_seed.end(), reader.seeds.begin(), reader.seeds.end());

  for (const Reader& reader : all) {
    SCOPED_TRACE(reader.name);
    for (const std::string& seed : reader.seeds) {
      Result<json::Value> valid = json::parse(seed);
      // A sample that does not parse ends the test here, since the value is dereferenced next and
      // again in each round.
      ASSERT_TRUE(valid.has_value()) << seed;
      EXPECT_NO_THROW(reader.read(*valid));
      for (int round = 0; round < 300; ++round) {
        std::string mutated = test::mutate_json(seed, random, every_seed);
        // Readers take parsed values, so a mutation that is no longer valid JSON is skipped, and
        // fewer than 300 mutated texts may reach the reader.
        if (Result<json::Value> value = json::parse(mutated)) {
          EXPECT_NO_THROW(reader.read(*value)) << mutated;
        }
        // Starts from a new copy each time, so a round differs from the valid sample in one node
        // and changes do not pile up.
        json::Value changed = *valid;
        replace_one_node(changed, random);
        // The text after << is built just when the check fails, so passing rounds do not pay for
        // the dump.
        EXPECT_NO_THROW(reader.read(changed)) << json::dump(changed);
      }
    }
    // These trees have no valid sample behind them and run 300 times per reader, not per sample.
    // They reach the case where the top value itself is a number, a string or null.
    for (int round = 0; round < 300; ++round) {
      json::Value tree = random_tree(random, 4);
      EXPECT_NO_THROW(reader.read(tree)) << json::dump(tree);
    }
    // Leaves after the first reader with a failure, once all its rounds are done, so the report
    // stays about that one reader.
    if (HasFailure())
      return;
  }
}

// Takes lines of 0 to 23 random bytes, zero bytes and broken UTF-8 included. About half get " go
// test" added, so a known test command also turns up behind such bytes. The kind returned is not
// checked, just that nothing is thrown.
TEST(ActivityRandomInputTest, CommandKindTakesAnyBytes) {
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    std::string line;
    std::size_t length = random() % 24;
    for (std::size_t i = 0; i < length; ++i)
      line += static_cast<char>(random() % 256);
    if (random() % 2 == 0)
      line += " go test";
    EXPECT_NO_THROW(command_kind(line));
  }
}

}  // namespace
}  // namespace engine::providers::activity
