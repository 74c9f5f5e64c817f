// The saved records' JSON forms: golden texts that round-trip byte for byte,
// the defaults of missing keys, the refusals with the reader's position, the
// sharing of lists, the group-name rule and the snapshot checks.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json/value.h"
#include "desktop/ai/storage/database.h"
#include "desktop/ai/storage/records.h"
#include "desktop/ai/storage/validate.h"

namespace desktop::ai::storage {
namespace {

using engine::protocol::Provider;

// One of each kind of entry, for the golden texts.
SavedThread records_full_thread() {
  // Most fields get a value other than their default, so a key that is dropped in writing or
  // reading shows up as a difference. The tests for the golden text, the array form and the
  // snapshot copy all start from this thread.
  SavedThread thread;
  thread.worktree = engine::worktrees::Worktree{"/w/t1", "/w/t1/app", "/repo", "tavrolith/t1", std::string(40, 'a')};
  thread.parent = 3;
  thread.id = 7;
  thread.title = "Fix the build";
  thread.named = true;
  thread.pinned = true;
  thread.pin_rank = 2;
  thread.created = 1700000000;
  thread.activity = 1700000100;
  thread.group = "Work";
  thread.settled = true;
  thread.snoozed_until = 1700000200;
  thread.history_start = 4;
  SavedMessage message;
  message.role = Role::Assistant;
  message.body = fendrel::SharedString("Done.");
  message.provider_id = "2:m1";
  message.time = 1700000050;
  message.ended = 1700000060;
  thread.messages = Shared<SavedMessage>({message});
  ActivityEntry entry;
  entry.turn = 2;
  entry.position = 5;
  entry.item.id = "call-1";
  entry.item.title = "Read";
  thread.activities = Shared<ActivityEntry>({entry});
  changes::ChangeEntry change;
  change.turn = 2;
  change.position = 5;
  thread.changes = Shared<changes::ChangeEntry>({change});
  // Turn 10 goes in before turn 2 on purpose. Sorted as text, "10" would also come before "2", so
  // the golden test can tell numeric order from both insertion order and text order.
  thread.turn_tokens[10].total = 5;
  thread.turn_tokens[2].total = 9;
  thread.turn_models[2] = "gpt";
  thread.draft = "next";
  thread.provider = Provider::Claude;
  thread.action = actions::MessageAction::Fix;
  // The queued message has id 1 and next_queued is 2, which keeps the rule that queued ids lie
  // below next_queued.
  thread.queue.push_back(queue::QueuedMessage{1, queue::Draft{"later", {}, std::nullopt, {}}});
  thread.next_queued = 2;
  thread.queue_paused = true;
  thread.last_outcome = engine::protocol::TurnStatus::Interrupted;
  thread.unseen = true;
  thread.busy = true;
  thread.status = "Sending";
  thread.error = "oops";
  thread.session_id = "s1";
  thread.fork_at = "f1";
  thread.replaced = {"s0"};
  thread.imported = "i1";
  thread.issue = issues::IssueLink{12, "https://example.com/12"};
  thread.model = "opus";
  thread.turn = 2;
  return thread;
}

// Holds just the keys a thread must have. Tests drop its final brace to append more keys, or cut
// one key out with records_without_key(), so it has to stay one flat object without spaces around
// the punctuation.
constexpr std::string_view k_records_minimal_thread =
    R"({"id":1,"title":"T","named":false,"pinned":false,"archived":false,"messages":[],"draft":"",)"
    R"("provider":"codex","options":{"model":null,"effort":null,"permission":"standard","mode":"agent",)"
    R"("tier":null,"account":null},"busy":false,"status":"","model":"","turn":0})";

// Cuts a key, its value and one comma out of a JSON text, so the result stays valid JSON. The key
// must be present. Quotes are not tracked, so the value may not hold brackets or commas inside a
// string.
std::string records_without_key(std::string text, std::string_view key) {
  const std::string needle = "\"" + std::string(key) + "\":";
  // The last occurrence: nested records come before the top-level keys here.
  auto at = text.rfind(needle);
  EXPECT_NE(at, std::string::npos) << key;
  // Values here are flat or one object deep; cut to the comma at depth 0.
  std::size_t end = at + needle.size();
  int depth = 0;
  for (; end < text.size(); ++end) {
    const char c = text[end];
    if (c == '{' || c == '[')
      ++depth;
    else if (c == '}' || c == ']') {
      // A closing bracket at depth 0 belongs to the object around the key. The key was the last
      // one, so there is no comma after it to take.
      if (depth == 0)
        break;
      --depth;
    } else if (c == ',' && depth == 0) {
      // Takes the comma that follows the value too, so the next key moves up to the place of the
      // removed one.
      ++end;
      break;
    }
  }
  text.erase(at, end - at);
  // Removing the last key leaves its neighbour's comma behind: cutting "turn" ends the text in
  // ",}", and this makes it "}" again.
  if (text[text.size() - 2] == ',')
    text.erase(text.size() - 2, 1);
  return text;
}

TEST(SavedMessageJson, GoldenMinimalAndRole) {
  SavedMessage message;
  message.role = Role::Reasoning;
  message.body = fendrel::SharedString("Th\"ink\n");
  // In a raw string the backslashes are literal characters, so this is the escaped JSON as it is
  // stored, with the absent provider_id written as null.
  const std::string golden =
      R"({"role":"Reasoning","body":"Th\"ink\n","provider_id":null,"attachments":[],"time":0,"ended":0})";
  EXPECT_EQ(base::json::encode(message).value(), golden);
  auto back = database::decode<SavedMessage>(golden);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(base::json::encode(*back).value(), golden);

  // Role and body are enough, in either order. The unknown "extra" key is skipped with its nested
  // value, and the other fields take their defaults.
  auto minimal = base::json::decode<SavedMessage>(R"({"body":"b","role":"User","extra":{"x":[1]}})");
  ASSERT_TRUE(minimal.has_value()) << minimal.error().message;
  EXPECT_EQ(minimal->role, Role::User);
  EXPECT_EQ(minimal->body.view(), "b");
  EXPECT_FALSE(minimal->provider_id);
  EXPECT_TRUE(minimal->attachments.empty());
  EXPECT_EQ(minimal->time, 0);
  EXPECT_EQ(minimal->ended, 0);

  for (const char* bad : {R"({"role":"user","body":"b"})", R"({"role":"User"})", R"({"body":"b"})",
                          R"({"role":"User","body":"b","body":"c"})", R"({"role":"User","body":"b"} x)"}) {
    // The cases are a role in the wrong case, a missing body, a missing role, a repeated key and
    // text after the object. Each one must fail the whole record.
    auto read = base::json::decode<SavedMessage>(bad);
    ASSERT_FALSE(read.has_value()) << bad;
    EXPECT_NE(read.error().message.find(" at line 1 column "), std::string::npos) << read.error().message;
    // The two decoders differ in what they report: the JSON reader gives the cause and position,
    // while database::decode replaces both with one fixed message.
    EXPECT_EQ(database::decode<SavedMessage>(bad).error().message, database::k_unreadable);
  }
}

TEST(SavedMessageJson, ConversionsShareTheBody) {
  Message live;
  live.role = Role::Assistant;
  live.body = fendrel::SharedString(std::string(4096, 'x'));
  live.provider_id = "1:a";
  live.time = 5;
  SavedMessage saved = saved_message(live);
  // Comparing the data pointers, not the text, shows that the conversion shares the body. A copy
  // would hold equal text at another address, and a long message would then be in memory twice.
  EXPECT_EQ(saved.body.view().data(), live.body.view().data());
  Message again = live_message(saved);
  // The way back must lose nothing either: the live message made from the saved one equals the
  // first in every compared field.
  EXPECT_EQ(again, live);
  EXPECT_EQ(again.body.view().data(), live.body.view().data());
}

TEST(SavedThreadJson, GoldenRoundTripsByteForByte) {
  const SavedThread thread = records_full_thread();
  const std::string text = base::json::encode(thread).value();
  // Key order is the writer's; the turn maps are in numeric order.
  const std::vector<std::string> keys = {
      "worktree", "parent", "id", "title", "named", "pinned", "pin_rank", "archived", "created", "activity",
      "group", "settled", "snoozed_until", "history_start", "messages", "activities", "changes", "usage",
      "turn_tokens", "turn_models", "tasks", "draft", "attachments", "provider", "options", "action", "queue",
      "next_queued", "queue_paused", "queue_edit", "prompt_edit", "last_submission", "last_outcome", "unseen",
      "busy", "status", "error", "session_id", "fork_at", "replaced", "imported", "handoffs", "issue", "model",
      "turn"};
  // Each search starts where the last key was found, so the loop passes only when the keys follow
  // in this order. A key that moved ahead of its predecessor is not found again.
  std::size_t at = 0;
  for (const std::string& key : keys) {
    const std::size_t found = text.find("\"" + key + "\":", at);
    ASSERT_NE(found, std::string::npos) << key << " in " << text;
    at = found;
  }
  EXPECT_NE(text.find(R"("turn_tokens":{"2":)"), std::string::npos) << text;
  // The first space in the text must be the one after "Fix" in the title. A writer that put spaces
  // after colons or commas would have one earlier.
  EXPECT_EQ(text.find(' '), text.find("Fix the build") + 3) << "no space outside strings";
  EXPECT_NE(text.find(R"("action":"Fix")"), std::string::npos);
  EXPECT_NE(text.find(R"("last_outcome":"interrupted")"), std::string::npos);

  auto back = base::json::decode<SavedThread>(text);
  ASSERT_TRUE(back.has_value()) << back.error().message;
  EXPECT_EQ(*back, thread);
  // Equality of the objects alone would not notice a changed key order or number format, so the
  // text is compared again as well.
  EXPECT_EQ(base::json::encode(*back).value(), text);

  // Absent values come back absent.
  SavedThread empty;
  // A default thread writes its absent fields as null instead of leaving the keys out, and reading
  // those nulls must give back the same default thread.
  const std::string written = base::json::encode(empty).value();
  EXPECT_NE(written.find(R"("worktree":null,"parent":null)"), std::string::npos) << written;
  EXPECT_EQ(base::json::decode<SavedThread>(written).value(), empty);
}

TEST(SavedThreadJson, RequiredKeysAloneAndEachMissing) {
  auto read = base::json::decode<SavedThread>(k_records_minimal_thread);
  ASSERT_TRUE(read.has_value()) << read.error().message;
  // Only id and title are set, because the other values in the minimal text equal the defaults of
  // SavedThread. A changed default therefore shows up here.
  SavedThread expected;
  expected.id = 1;
  expected.title = "T";
  EXPECT_EQ(*read, expected);
  // The default is 1, not 0, since validate() refuses a next_queued of 0.
  EXPECT_EQ(read->next_queued, 1u);
  EXPECT_EQ(read->pin_rank, 0u);
  EXPECT_EQ(read->history_start, 0u);
  EXPECT_FALSE(read->worktree || read->parent || read->group || read->action || read->queue_edit ||
               read->prompt_edit || read->last_submission || read->last_outcome || read->error ||
               read->session_id || read->fork_at || read->imported || read->issue);

  const char* required[] = {"id",     "title",    "named", "pinned", "archived", "messages", "draft",
                            "provider", "options", "busy",  "status", "model",    "turn"};
  // Each pass removes one key from an otherwise complete text, so the error has to name exactly
  // that key.
  for (const char* key : required) {
    auto missing = base::json::decode<SavedThread>(records_without_key(std::string(k_records_minimal_thread), key));
    ASSERT_FALSE(missing.has_value()) << key;
    EXPECT_NE(missing.error().message.find(std::string("missing field `") + key + "`"), std::string::npos)
        << missing.error().message;
  }
  // Of several missing keys the first in the writer's order is named.
  std::string two = records_without_key(records_without_key(std::string(k_records_minimal_thread), "turn"), "draft");
  EXPECT_NE(base::json::decode<SavedThread>(two).error().message.find("missing field `draft`"), std::string::npos);
}

TEST(SavedThreadJson, EdgeCases) {
  const std::string base(k_records_minimal_thread);
  // The text without its closing brace. Each case adds a comma, its own keys and the brace.
  const std::string head = base.substr(0, base.size() - 1);
  struct Case {
    std::string text;
    bool reads;
    std::string error;
  };
  // The error column is a part of the expected message. An empty one matches any message, so such
  // a case checks only that reading fails and that a position is given. The case with a null title
  // also lacks its id, and the wrong type is what gets reported.
  const Case cases[] = {
      {head + R"(,"next_queued":0})", true, ""},
      {head + R"(,"parent":null})", true, ""},
      {head + R"(,"unknown":{"deep":[{"a":1}]}})", true, ""},
      {head + R"(,"id":1})", false, "duplicate field `id`"},
      {R"({"title":null)" + base.substr(base.find(",\"named\"")), false, "invalid type"},
      {head + R"(,"pin_rank":-1})", false, "invalid"},
      {head + R"(,"unknown":[1,})", false, ""},
      {"\"text\"", false, "invalid type"},
      {base + " x", false, "trailing"},
  };
  for (const Case& c : cases) {
    auto read = base::json::decode<SavedThread>(c.text);
    EXPECT_EQ(read.has_value(), c.reads) << c.text << (read ? "" : ": " + read.error().message);
    if (!read) {
      EXPECT_NE(read.error().message.find(c.error), std::string::npos) << read.error().message;
      EXPECT_NE(read.error().message.find(" at line 1 column "), std::string::npos) << read.error().message;
    }
  }
  // A zero that was written stays zero and is not replaced by the default of 1. Reading keeps the
  // value; refusing it is the job of validate().
  EXPECT_EQ(base::json::decode<SavedThread>(head + R"(,"next_queued":0})")->next_queued, 0u);
  EXPECT_FALSE(base::json::decode<SavedThread>(head + R"(,"parent":null})")->parent);
}

TEST(SavedThreadJson, TheArrayFormIsReadButNeverWritten) {
  const SavedThread thread = records_full_thread();
  const std::string object = base::json::encode(thread).value();
  auto tree = base::json::parse(object);
  ASSERT_TRUE(tree.has_value());
  base::json::Value array = base::json::Value::array();
  // The values are pushed without their keys, in the order the object has them. In the array form
  // the place alone says which field a value belongs to, so the field order is part of the stored
  // format.
  for (const auto& [key, value] : tree->items())
    array.push_back(value);
  // One value for each key in the golden list. A new field in SavedThread changes this number and
  // needs its place in both tests.
  ASSERT_EQ(array.size(), 45u);
  auto read = base::json::decode<SavedThread>(base::json::dump(array));
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_EQ(*read, thread);
  // What was read from an array is written as an object again, byte for byte the same as the first
  // text.
  EXPECT_EQ(base::json::encode(*read).value(), object);
}

// A hand-off record needs only its agent, turn and position: older records
// without options still open their thread, with the default options.
TEST(HandoffJson, MissingKeysDefaultOrFailTheThread) {
  // The empty braces at the end are the default options. The case without options and the one that
  // spells them out must both equal this record.
  handoff::Handoff plain{Provider::Claude, 3, 5, std::nullopt, std::nullopt, {}};
  handoff::Handoff with_session = plain;
  with_session.session = "s1";
  // An empty read means that the record must be refused, and error then names the expected part of
  // the message.
  struct Case {
    std::string record;
    std::optional<handoff::Handoff> read;
    std::string error;
  };
  const Case cases[] = {
      {R"({"from":"claude","turn":3,"position":5})", plain, ""},
      {R"({"from":"claude","turn":3,"position":5,"session":"s1","fork_at":null,"other":[1]})", with_session, ""},
      {R"({"from":"claude","turn":3,"position":5,"options":{"model":null,"effort":null,)"
       R"("permission":"standard","mode":"agent","tier":null,"account":null}})",
       plain, ""},
      {R"({"turn":3,"position":5,"options":{}})", std::nullopt, "missing field `from`"},
      {R"({"from":"claude","position":5})", std::nullopt, "missing field `turn`"},
      {R"({"from":"claude","turn":3})", std::nullopt, "missing field `position`"},
      {R"("claude")", std::nullopt, "struct Handoff"},
  };
  const std::string base(k_records_minimal_thread);
  const std::string head = base.substr(0, base.size() - 1);
  for (const Case& c : cases) {
    auto thread = base::json::decode<SavedThread>(head + R"(,"handoffs":[)" + c.record + "]}");
    // The record sits inside a thread, because one refused hand-off fails the thread around it and
    // not just its own entry.
    ASSERT_EQ(thread.has_value(), c.read.has_value()) << c.record << (thread ? "" : ": " + thread.error().message);
    if (thread) {
      ASSERT_EQ(thread->handoffs.size(), 1u);
      EXPECT_EQ(thread->handoffs[0], *c.read) << c.record;
      // Checked by name as well, since comparing with plain would still pass if the defaults
      // themselves changed.
      EXPECT_EQ(thread->handoffs[0].options.mode, engine::protocol::Mode::Agent);
      EXPECT_EQ(thread->handoffs[0].options.permission, engine::protocol::Permission::Standard);
    } else {
      EXPECT_NE(thread.error().message.find(c.error), std::string::npos) << thread.error().message;
    }
  }
}

TEST(SavedThreadJson, AStrayActionReadsAsNone) {
  const std::string base(k_records_minimal_thread);
  const std::string head = base.substr(0, base.size() - 1);
  // The names are case-sensitive: "review" is not "Review". An unknown name leaves the action
  // empty and the rest of the thread still opens.
  auto stray = base::json::decode<SavedThread>(head + R"(,"action":"review"})");
  ASSERT_TRUE(stray.has_value()) << stray.error().message;
  EXPECT_FALSE(stray->action);
  auto named = base::json::decode<SavedThread>(head + R"(,"action":"Review"})");
  ASSERT_TRUE(named.has_value());
  EXPECT_EQ(named->action, actions::MessageAction::Review);
  // Anything but a text keeps its refusal.
  EXPECT_FALSE(base::json::decode<SavedThread>(head + R"(,"action":3})").has_value());
  // Both values are valid here, but a repeated key is refused all the same.
  EXPECT_FALSE(base::json::decode<SavedThread>(head + R"(,"action":"Fix","action":"Fix"})").has_value());
}

TEST(SnapshotJson, MinimalGoldenCopyAndEquality) {
  const std::string minimal = R"({"active":1,"next_id":2,"threads":[)" + std::string(k_records_minimal_thread) + "]}";
  auto read = database::decode<Snapshot>(minimal);
  ASSERT_TRUE(read.has_value());
  // The text has none of the keys view, models, stash and imports_settled, so each of them must
  // come back as its default.
  EXPECT_EQ(read->view, thread_view::ThreadView{});
  EXPECT_TRUE(read->models.empty());
  EXPECT_TRUE(read->stash.empty());
  EXPECT_FALSE(read->imports_settled);
  const std::string written = database::json(*read).value();
  EXPECT_NE(written.find(R"(],"view":{"archived":false,"group":"None","sort":"Created","collapsed":[],"order":[]},)"
                         R"("models":{},"stash":[],"imports_settled":false})"),
            std::string::npos)
      << written;
  // Writing what was just read gives the same text, so a file does not change by being opened and
  // saved again.
  EXPECT_EQ(database::json(database::decode<Snapshot>(written).value()).value(), written);

  for (const char* key : {"active", "next_id", "threads"})
    EXPECT_FALSE(base::json::decode<Snapshot>(records_without_key(minimal, key)).has_value()) << key;
  EXPECT_TRUE(base::json::decode<Snapshot>(minimal.substr(0, minimal.size() - 1) + R"(,"later":{"a":1}})"));

  Snapshot snapshot;
  snapshot.active = 7;
  snapshot.next_id = 8;
  snapshot.threads.push_back(records_full_thread());
  // The models go in as z, a and must be written as a, z. Sorted keys make equal snapshots give
  // equal text.
  snapshot.models = {{"z", "Zed"}, {"a", "Ay"}};
  snapshot.imports_settled = true;
  const std::string full = database::json(snapshot).value();
  EXPECT_NE(full.find(R"("models":{"a":"Ay","z":"Zed"})"), std::string::npos);
  auto back = database::decode<Snapshot>(full);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, snapshot);
  EXPECT_EQ(database::json(*back).value(), full);

  Snapshot copy = snapshot;
  // same() asks whether two lists are one object in memory, while == compares the entries. Copying
  // a snapshot must share its lists, or each copy would duplicate the whole history.
  EXPECT_TRUE(copy.threads[0].messages.same(snapshot.threads[0].messages));
  EXPECT_TRUE(copy.threads[0].activities.same(snapshot.threads[0].activities));
  // Equal entries in another list are still equal; a changed entry is not.
  EXPECT_FALSE(back->threads[0].messages.same(snapshot.threads[0].messages));
  // auto makes a separate copy of the entries, so the edit below leaves the list that snapshot and
  // copy share untouched.
  auto changed = snapshot.threads[0].messages.get();
  changed[0].ended = 1;
  copy.threads[0].messages = Shared<SavedMessage>(changed);
  // Only one message's ended time differs, 1 instead of 1700000060, and that is enough to make the
  // snapshots unequal.
  EXPECT_NE(copy, snapshot);
}

TEST(ThreadViewJson, FormatAndRefusals) {
  thread_view::ThreadView view;
  view.archived = true;
  view.group = thread_view::GroupBy::Custom;
  view.sort = thread_view::SortBy::Name;
  view.collapsed = {"pinned", "date:1", "group:Work"};
  view.order = {{"Custom", {"group:B", "group:A"}}, {"Date", {"date:2"}}};
  // The collapsed names come out sorted, with "date:1" first and "pinned" last, though "pinned"
  // was given first. The order lists keep the given order, "group:B" before "group:A", because
  // there the order is the content.
  const std::string golden =
      R"({"archived":true,"group":"Custom","sort":"Name","collapsed":["date:1","group:Work","pinned"],)"
      R"("order":[["Custom",["group:B","group:A"]],["Date",["date:2"]]]})";
  EXPECT_EQ(base::json::encode(view).value(), golden);
  EXPECT_EQ(base::json::decode<thread_view::ThreadView>(golden).value(), view);

  EXPECT_EQ(base::json::decode<thread_view::ThreadView>("{}").value(), thread_view::ThreadView{});
  auto skipped = base::json::decode<thread_view::ThreadView>(R"({"filter":[1],"group":"Date"})");
  ASSERT_TRUE(skipped.has_value());
  EXPECT_EQ(skipped->group, thread_view::GroupBy::Date);
  // A damaged field takes its default instead of failing the record; only
  // text that is not JSON fails.
  for (const char* bad : {R"({"group":"date"})", R"({"sort":"name"})", R"({"order":[["none",[]]]})",
                          R"({"collapsed":"pinned"})"}) {
    ::testing::internal::CaptureStderr();
    // The damaged field is reported on standard error. gtest allows one capture of it at a time,
    // so the capture has to end before the next pass, and also before the assertion below can
    // leave the test.
    auto read = base::json::decode<thread_view::ThreadView>(bad);
    static_cast<void>(::testing::internal::GetCapturedStderr());
    ASSERT_TRUE(read.has_value()) << bad;
    EXPECT_EQ(*read, thread_view::ThreadView{}) << bad;
  }
  // The text stops after the colon, so there is no complete JSON to take defaults for, and the
  // reader's error comes through with its position.
  auto broken = base::json::decode<thread_view::ThreadView>(R"({"group":)");
  ASSERT_FALSE(broken.has_value());
  EXPECT_NE(broken.error().message.find(" at line 1 column "), std::string::npos) << broken.error().message;
}

TEST(ThreadViewSettings, ADamagedViewNoLongerHidesTheSavedThreads) {
  // "Dates" is not a group name and "x" is not a list, while "Name" is a valid sort. The view
  // holds two damaged fields and one good one between them.
  const std::string snapshot = R"({"active":1,"next_id":2,"threads":[)" +
                               std::string(k_records_minimal_thread) +
                               R"(],"view":{"group":"Dates","sort":"Name","collapsed":"x"}})";
  ::testing::internal::CaptureStderr();
  auto read = database::decode<Snapshot>(snapshot);
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_EQ(read->threads.size(), 1u);
  EXPECT_EQ(read->view.group, thread_view::GroupBy::None);
  // The good field keeps its value next to the damaged ones, so the defaults apply field by field
  // and not to the whole view.
  EXPECT_EQ(read->view.sort, thread_view::SortBy::Name);
  // The log must name each damaged field, since the read itself succeeds and gives no other sign
  // of the lost settings.
  EXPECT_NE(log.find("\"group\""), std::string::npos) << log;
  EXPECT_NE(log.find("\"collapsed\""), std::string::npos) << log;
}

TEST(RecordsJson, NestingTrailingTextAndItemKeys) {
  // With the thread's own object around them, these 127 arrays make 128 levels, one more than the
  // reader accepts.
  std::string deep(127, '[');
  deep += std::string(127, ']');
  const std::string head(k_records_minimal_thread.substr(0, k_records_minimal_thread.size() - 1));
  // The thread's object and the unknown key's arrays: 1 + 126 levels read,
  // one more fails.
  EXPECT_TRUE(base::json::decode<SavedThread>(head + ",\"x\":" + std::string(126, '[') + std::string(126, ']') + "}"));
  auto nested = base::json::decode<SavedThread>(head + ",\"x\":" + deep + "}");
  ASSERT_FALSE(nested.has_value());
  EXPECT_NE(nested.error().message.find("recursion limit"), std::string::npos) << nested.error().message;

  ActivityEntry activity;
  activity.turn = 12;
  activity.item.id = "abc";
  // An activity's key joins the turn and the item id, since one turn can have several items. A
  // change is keyed by its turn alone.
  EXPECT_EQ(item_key(activity), "12:abc");
  changes::ChangeEntry change;
  change.turn = 3;
  EXPECT_EQ(item_key(change), "3");
}

TEST(GroupName, CleansOrRefuses) {
  // The ends are trimmed and each run of white space inside becomes one space, including the
  // no-break and em spaces. Nothing left means no name. The limit is 40 characters, not bytes: the
  // last case takes 41 bytes in UTF-8 and still passes, while 41 plain letters are refused and not
  // shortened.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"Work", "Work"},
      {"  My \t\n group  ", "My group"},
      {"a\u00a0\u2003b", "a b"},
      {"   ", std::nullopt},
      {"", std::nullopt},
      {std::string(40, 'x'), std::string(40, 'x')},
      {std::string(41, 'x'), std::nullopt},
      {"\u00e9" + std::string(39, 'e'), "\u00e9" + std::string(39, 'e')},
  };
  for (const auto& [text, name] : cases)
    EXPECT_EQ(thread_view::group_name(text), name) << text;
}

// A snapshot that passes; each case breaks one rule.
Snapshot records_sound_snapshot() {
  // The least that passes: one thread, active naming it, and its id 1 below next_id 2. Turn 3
  // leaves room for entries of earlier turns.
  Snapshot snapshot;
  SavedThread thread;
  thread.id = 1;
  thread.turn = 3;
  snapshot.threads.push_back(thread);
  snapshot.active = 1;
  snapshot.next_id = 2;
  return snapshot;
}

TEST(Validate, EachRuleInOrder) {
  using Change = void (*)(Snapshot&, std::int64_t&);
  // The rule text only labels a failure. The changes are lambdas without captures, so they fit a
  // plain function pointer, and they get the revision too because one rule is about it.
  struct Case {
    const char* rule;
    Change change;
  };
  const Case cases[] = {
      {"revision 0", [](Snapshot&, std::int64_t& r) { r = 0; }},
      {"no thread", [](Snapshot& s, std::int64_t&) { s.threads.clear(); }},
      {"two threads share an id", [](Snapshot& s, std::int64_t&) { s.threads.push_back(s.threads[0]); }},
      {"active names no thread", [](Snapshot& s, std::int64_t&) { s.active = 5; }},
      {"next_id at the limit", [](Snapshot& s, std::int64_t&) { s.next_id = INT64_MAX; }},
      {"an id not below next_id", [](Snapshot& s, std::int64_t&) { s.next_id = 1; }},
      {"turn at the limit", [](Snapshot& s, std::int64_t&) { s.threads[0].turn = UINT64_MAX; }},
      {"history past the limit", [](Snapshot& s, std::int64_t&) { s.threads[0].history_start = INT64_MAX; }},
      {"cwd with ..", [](Snapshot& s, std::int64_t&) { s.threads[0].worktree->cwd = "/w/t/../t"; }},
      {"cwd outside", [](Snapshot& s, std::int64_t&) { s.threads[0].worktree->cwd = "/w/other"; }},
      {"relative path", [](Snapshot& s, std::int64_t&) { s.threads[0].worktree->repository = "repo"; }},
      {"blank branch", [](Snapshot& s, std::int64_t&) { s.threads[0].worktree->branch = " \t"; }},
      {"base of 39", [](Snapshot& s, std::int64_t&) { s.threads[0].worktree->base = std::string(39, 'a'); }},
      {"base not hex", [](Snapshot& s, std::int64_t&) { s.threads[0].worktree->base = std::string(40, 'g'); }},
      {"group not clean", [](Snapshot& s, std::int64_t&) { s.threads[0].group = " Work"; }},
      {"next_queued 0", [](Snapshot& s, std::int64_t&) { s.threads[0].next_queued = 0; }},
      {"21 queued",
       [](Snapshot& s, std::int64_t&) {
         s.threads[0].queue.clear();
         // Ids 1 to 21 with next_queued 22 keep the id rules, and id 2 is still there for the
         // queue edit. Only the count is over the limit.
         for (std::uint64_t i = 1; i <= 21; ++i)
           s.threads[0].queue.push_back(queue::QueuedMessage{i, {}});
         s.threads[0].next_queued = 22;
       }},
      {"queued ids repeat", [](Snapshot& s, std::int64_t&) { s.threads[0].queue.push_back(s.threads[0].queue[0]); }},
      {"queued id 0", [](Snapshot& s, std::int64_t&) { s.threads[0].queue[0].id = 0; }},
      {"queued id at next_queued", [](Snapshot& s, std::int64_t&) { s.threads[0].queue[0].id = 3; }},
      {"queued permission",
       [](Snapshot& s, std::int64_t&) {
         s.threads[0].queue[0].draft.options.permission = engine::protocol::Permission::ReadOnly;
       }},
      {"queue edit of no message", [](Snapshot& s, std::int64_t&) { s.threads[0].queue_edit->id = 9; }},
      {"activity past the end",
       [](Snapshot& s, std::int64_t&) {
         // The list is shared, so a case copies it, edits the copy and puts a new list in its
         // place. With one message, position 1 stands just after it and passes, while 2 lies past
         // the end.
         auto list = s.threads[0].activities.get();
         list[0].position = 2;
         s.threads[0].activities = Shared<ActivityEntry>(list);
       }},
      {"activity turn above",
       [](Snapshot& s, std::int64_t&) {
         auto list = s.threads[0].activities.get();
         // The thread is at turn 3, so an entry of turn 4 would belong to a turn that has not
         // begun.
         list[0].turn = 4;
         s.threads[0].activities = Shared<ActivityEntry>(list);
       }},
      {"activity id empty",
       [](Snapshot& s, std::int64_t&) {
         auto list = s.threads[0].activities.get();
         list[0].item.id.clear();
         s.threads[0].activities = Shared<ActivityEntry>(list);
       }},
      {"thread permission",
       [](Snapshot& s, std::int64_t&) {
         s.threads[0].provider = engine::protocol::Provider::Cursor;
         s.threads[0].options.permission = engine::protocol::Permission::AcceptEdits;
         // The queued messages carry options of their own. With the queue and its edit gone, only
         // the thread's permission can be what fails under the new provider.
         s.threads[0].queue.clear();
         s.threads[0].queue_edit.reset();
       }},
      {"blank session id", [](Snapshot& s, std::int64_t&) { s.threads[0].session_id = "  "; }},
  };
  // A snapshot that uses every checked field soundly.
  const auto sound = [] {
    Snapshot s = records_sound_snapshot();
    SavedThread& t = s.threads[0];
    t.provider = engine::protocol::Provider::Claude;
    t.options.permission = engine::protocol::Permission::AcceptEdits;
    // An empty base is accepted. The cases above show that one with any text must be hex digits of
    // a full length.
    t.worktree = engine::worktrees::Worktree{"/w/t", "/w/t/app", "/repo", "tavrolith/t", ""};
    t.group = "Work";
    t.queue = {queue::QueuedMessage{1, {}}, queue::QueuedMessage{2, {}}};
    t.next_queued = 3;
    // The edit names id 2, which is in the queue. Both ids lie below next_queued 3, so setting the
    // first to 3 breaks just that rule.
    t.queue_edit = queue::QueueEdit{2, {}, false};
    t.messages = Shared<SavedMessage>({SavedMessage{}});
    ActivityEntry entry;
    entry.turn = 3;
    entry.position = 1;
    entry.item.id = "a";
    t.activities = Shared<ActivityEntry>({entry});
    t.session_id = "s";
    return s;
  };
  // The starting point has to pass first. Otherwise each case below could fail for a reason that
  // has nothing to do with its change.
  ASSERT_TRUE(validate(sound(), 1).has_value());
  for (const Case& c : cases) {
    // Each case gets a new snapshot and revision 1, so no change carries over into the next case.
    Snapshot snapshot = sound();
    std::int64_t revision = 1;
    c.change(snapshot, revision);
    auto result = validate(snapshot, revision);
    ASSERT_FALSE(result.has_value()) << c.rule;
    // All rules give the same message, so this cannot show which one refused the snapshot. A new
    // case should therefore break one thing and leave the rest sound.
    EXPECT_EQ(result.error().message, k_invalid_state) << c.rule;
  }
  // 20 queued messages and a 64-digit base pass.
  Snapshot twenty = sound();
  twenty.threads[0].queue.clear();
  // The largest queue that passes, with ids 1 to 20 and next_queued 21. Capital hex digits are
  // accepted in the base as well.
  for (std::uint64_t i = 1; i <= 20; ++i)
    twenty.threads[0].queue.push_back(queue::QueuedMessage{i, {}});
  twenty.threads[0].next_queued = 21;
  twenty.threads[0].queue_edit.reset();
  twenty.threads[0].worktree->base = std::string(64, 'F');
  EXPECT_TRUE(validate(twenty, 1).has_value());
}

TEST(Validate, WithoutTurnOutputTakesTheSavedOutputOfBusyThreads) {
  Snapshot now = records_sound_snapshot();
  // Copied before the first thread is marked busy, so this one stays idle. Its messages must come
  // through unchanged.
  SavedThread idle = now.threads[0];
  idle.id = 2;
  now.threads[0].busy = true;
  now.threads[0].status = "Running";
  now.threads[0].messages = Shared<SavedMessage>({SavedMessage{}});
  now.threads[0].changes = Shared<changes::ChangeEntry>({changes::ChangeEntry{}});
  idle.messages = Shared<SavedMessage>({SavedMessage{}});
  now.threads.push_back(idle);
  // A copy of the busy thread under id 3, which the saved list below does not contain.
  SavedThread lonely = now.threads[0];
  lonely.id = 3;
  now.threads.push_back(lonely);

  // The saved form of thread 1. Its messages and activities are empty, and its status, activity
  // and unseen differ from the running thread, so it shows which side each result came from.
  SavedThread saved = records_sound_snapshot().threads[0];
  saved.status = "Done";
  saved.activity = 9;
  saved.unseen = true;
  const Snapshot result = without_turn_output(now, {saved});
  // same() proves that the saved list itself was taken over, not another list that happens to be
  // empty too.
  EXPECT_TRUE(result.threads[0].messages.same(saved.messages));
  EXPECT_TRUE(result.threads[0].activities.same(saved.activities));
  // Changes are the exception: a busy thread keeps its current ones, while messages, activities
  // and status go back to the saved state.
  EXPECT_TRUE(result.threads[0].changes.same(now.threads[0].changes));
  EXPECT_EQ(result.threads[0].status, "Done");
  EXPECT_EQ(result.threads[0].activity, 9);
  EXPECT_TRUE(result.threads[0].unseen);
  EXPECT_TRUE(result.threads[1].messages.same(idle.messages));
  // A busy thread missing from the saved list keeps its messages.
  EXPECT_TRUE(result.threads[2].messages.same(lonely.messages));
}

}  // namespace
}  // namespace desktop::ai::storage
