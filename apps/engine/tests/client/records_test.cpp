// Desktop-side record rules: folding usage reports into a thread's usage,
// attachment labels, and enumerations read from stored text.
#include <gtest/gtest.h>

#include <string>

#include <fstream>

#include "base/json/codec.h"
#include "engine/client/client.h"
#include "support/temp_folder.h"
#include "engine/protocol/options.h"
#include "engine/usage/usage.h"

namespace engine::test {
namespace {

using usage::Limit;
using UsageRecord = usage::Usage;
namespace update = usage::update;

// Checks rules on plain values and paths: how a usage record folds in an update, how limits merge,
// how an attachment's label is formed, how a provider is decoded from JSON, and where the engine
// program is looked for. Most tests walk a table, and a trace or failure message names the case
// that broke. Since apply changes a record in place, each table case starts from its own copy or a
// new record. The usage cases compare whole values, so a change to a field the case does not
// mention fails too.
Limit limit(std::string id, std::string label, std::optional<std::uint64_t> resets_at,
            std::optional<std::string> status = std::nullopt, std::optional<double> used = std::nullopt,
            std::uint64_t observed_at = 1) {
  // The fourth field is empty in every entry built here, so the merge cases say nothing about it.
  // observed_at defaults to 1, which lets a stamp taken from a report, such as 5 or 9, stand out.
  return Limit{std::move(id), std::move(label), used, std::nullopt, resets_at, std::move(status), observed_at};
}

TEST(UsageApplyTest, EachKindSetsWhatItCarries) {
  UsageRecord held;
  // The context, window, totals and cost all start filled, so a case can show a value being
  // cleared or kept as well as set.
  held.context = usage::ContextUsage{1000, true};
  held.window = 200000;
  held.totals = usage::TokenTotals{10, 20, 5, std::nullopt, 35, "Last turn"};
  held.cost_usd = 0.5;

  struct Case {
    const char* why;
    usage::UsageUpdate update;
    UsageRecord expected;
  };
  // Builds an expected record from the held one, so each lambda lists everything its update may
  // change apart from the stamp.
  auto with = [&](auto change) {
    UsageRecord copy = held;
    change(copy);
    return copy;
  };
  const Case cases[] = {
      {"a compaction with an after figure sets the context to it, input_only false",
       update::Compaction{{"Compacted", 150000, 90000}},
       with([](UsageRecord& u) {
         // The held {1000, true} becomes {90000, false}. The figure 150000 from before the
         // compaction reaches only the compaction record, not the context.
         u.context = usage::ContextUsage{90000, false};
         u.compaction = usage::Compaction{"Compacted", 150000, 90000};
       })},
      {"a compaction without an after figure clears the context", update::Compaction{{"Compacting", 150000, {}}},
       with([](UsageRecord& u) {
         u.context.reset();
         u.compaction = usage::Compaction{"Compacting", 150000, std::nullopt};
       })},
      {"totals without a cost clear the held cost and keep the window",
       update::Totals{{std::nullopt, 7, std::nullopt, std::nullopt, std::nullopt, "Session"}, std::nullopt, std::nullopt},
       with([](UsageRecord& u) {
         // Totals are replaced as a whole, not merged field by field: the held 10 and 20 do not
         // show through the absent figures, and 7 is the one count left.
         u.totals = usage::TokenTotals{std::nullopt, 7, std::nullopt, std::nullopt, std::nullopt, "Session"};
         u.cost_usd.reset();
       })},
      {"totals with a window and cost set both",
       update::Totals{{1, 2, 3, 4, 5, "Last turn"}, 1.25, 100000},
       with([](UsageRecord& u) {
         u.totals = usage::TokenTotals{1, 2, 3, 4, 5, "Last turn"};
         u.cost_usd = 1.25;
         u.window = 100000;
       })},
      {"a context without a window keeps the held one", update::Context{{5000, false}, std::nullopt},
       with([](UsageRecord& u) { u.context = usage::ContextUsage{5000, false}; })},
      {"a breakdown is kept in memory", update::Breakdown{{{{"System", 12}}, 150000}},
       with([](UsageRecord& u) { u.breakdown = usage::ContextBreakdown{{{"System", 12}}, 150000}; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    UsageRecord usage = held;
    usage.apply(c.update);
    // The stamp is checked by itself and then set back to zero, because the expected records are
    // copies of one that was never stamped.
    EXPECT_GT(usage.observed_at, 0u) << "every update stamps the usage";
    usage.observed_at = 0;
    EXPECT_EQ(usage, c.expected);
  }
}

TEST(UsageApplyTest, LimitsMergeByIdWithinTheCap) {
  struct Case {
    const char* why;
    std::vector<Limit> held;
    Limit report;
    std::vector<Limit> expected;
  };
  // A report with a later reset replaces the entry whole, so going from 100 to 200 also loses the
  // status "allowed". With the same or an earlier reset the held entry stays and takes over what
  // the report carries: 50.0 becomes 60.0, while a status missing from the report remains
  // "allowed". The label is the exception, as the held "A" survives a report labelled "Other".
  const Case cases[] = {
      {"a later reset replaces the entry in its place, label and all",
       {limit("a", "A", 100, "allowed"), limit("b", "B", 100)},
       limit("a", "A2", 200, std::nullopt, 10.0, 5),
       {limit("a", "A2", 200, std::nullopt, 10.0, 5), limit("b", "B", 100)}},
      {"the same reset merges: the held label and status stay, observed_at is the report's",
       {limit("a", "A", 100, "allowed", 50.0)},
       limit("a", "Other", 100, std::nullopt, 60.0, 9),
       {limit("a", "A", 100, "allowed", 60.0, 9)}},
      {"an earlier reset merges and brings the earlier time",
       {limit("a", "A", 100, "allowed")},
       limit("a", "A", 50, "rejected", std::nullopt, 3),
       {limit("a", "A", 50, "rejected", std::nullopt, 3)}},
      {"a held entry without a reset is replaced by any report with one",
       {limit("a", "A", std::nullopt, "allowed")},
       limit("a", "New", 1, std::nullopt, std::nullopt, 2),
       {limit("a", "New", 1, std::nullopt, std::nullopt, 2)}},
      {"only the first of two entries with the same id is updated",
       {limit("a", "first", 100), limit("a", "second", 100)},
       limit("a", "x", 300, std::nullopt, std::nullopt, 4),
       {limit("a", "x", 300, std::nullopt, std::nullopt, 4), limit("a", "second", 100)}},
      {"a new id is appended", {limit("a", "A", 1)}, limit("b", "B", 2), {limit("a", "A", 1), limit("b", "B", 2)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    UsageRecord usage;
    usage.limits = c.held;
    usage.apply(update::Limit{c.report});
    EXPECT_EQ(usage.limits, c.expected);
  }

  // The 64th new id is kept, the 65th dropped; the stamp still moves.
  UsageRecord full;
  // Stops one short of the cap: with a cap of 64 the index runs from 0 to 62 and gives 63 entries,
  // so the next new id takes the last place.
  for (std::size_t index = 0; index + 1 < usage::k_max_limits; ++index)
    full.limits.push_back(limit("id" + std::to_string(index), "L", 1));
  full.apply(update::Limit{limit("last", "L", 1)});
  ASSERT_EQ(full.limits.size(), usage::k_max_limits);
  EXPECT_EQ(full.limits.back().id, "last");
  UsageRecord before = full;
  // Cleared first, so that a stamp above zero afterwards can come only from the update whose limit
  // is dropped.
  full.observed_at = 0;
  full.apply(update::Limit{limit("dropped", "L", 1)});
  EXPECT_EQ(full.limits, before.limits);
  EXPECT_GT(full.observed_at, 0u);
}

TEST(AttachmentLabelTest, LabelsByKindAndRange) {
  using protocol::AttachmentKind;
  struct Case {
    std::string name;
    AttachmentKind kind;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> lines;
    std::string expected;
  };
  const Case cases[] = {
      {"notes.txt", AttachmentKind::Selection, std::pair{10, 20}, "notes.txt:10-20"},
      {"notes.txt", AttachmentKind::File, std::pair{10, 20}, "notes.txt:10-20"},
      {"review", AttachmentKind::Skill, std::nullopt, "Skill: review"},
      {"review", AttachmentKind::Skill, std::pair{1, 2}, "Skill: review"},
      {"src", AttachmentKind::Folder, std::nullopt, "src/"},
      {"src/", AttachmentKind::Folder, std::nullopt, "src/"},
      {"src///", AttachmentKind::Folder, std::nullopt, "src/"},
      {"/", AttachmentKind::Folder, std::nullopt, "/"},
      {"", AttachmentKind::Folder, std::nullopt, "/"},
      {"src", AttachmentKind::Folder, std::pair{3, 4}, "src:3-4"},
      {"a.png", AttachmentKind::Image, std::nullopt, "a.png"},
      {"", AttachmentKind::File, std::nullopt, ""},
      {"dir\\", AttachmentKind::Folder, std::nullopt, "dir\\/"},
      {"dir ", AttachmentKind::Folder, std::nullopt, "dir /"},
  };
  for (const Case& c : cases) {
    // The path is the same "/p" in every case and appears in no expected label, which depends on
    // name, kind and lines alone.
    protocol::Attachment attachment{c.name, "/p", c.kind, std::nullopt, c.lines};
    EXPECT_EQ(attachment.label(), c.expected) << c.name;
  }
}

TEST(StoredEnumerationTest, TextFormsAndTheirErrors) {
  struct Case {
    const char* text;
    std::optional<protocol::Provider> value;
    const char* error;
  };
  // A value is accepted as a string or as an object whose single key holds null. Names match
  // exactly, so a capital letter or a leading space makes an unknown variant. The two cut-off
  // objects differ in what was still needed: after the colon it is a value, after null it is the
  // closing brace.
  const Case cases[] = {
      {R"("codex")", protocol::Provider::Codex, ""},
      {R"({"codex":null})", protocol::Provider::Codex, ""},
      {R"( { "pi" : null } )", protocol::Provider::Pi, ""},
      {R"({"codex":{}})", std::nullopt, "invalid type: map, expected unit"},
      {R"({"codex":1})", std::nullopt, "invalid type: integer `1`, expected unit"},
      {R"({"codex":null,"pi":null})", std::nullopt, "expected value"},
      {R"({})", std::nullopt, "expected value"},
      {R"(5)", std::nullopt, "expected value"},
      {R"([])", std::nullopt, "expected value"},
      {R"()", std::nullopt, "EOF while parsing a value"},
      {R"({"codex":)", std::nullopt, "EOF while parsing a value"},
      {R"({"codex":null)", std::nullopt, "EOF while parsing an object"},
      {R"("Codex")", std::nullopt, "unknown variant `Codex`, expected one of `codex`, `claude`"},
      {R"(" codex")", std::nullopt, "unknown variant ` codex`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto read = json::decode<protocol::Provider>(c.text);
    if (c.value) {
      ASSERT_TRUE(read) << read.error().message;
      EXPECT_EQ(*read, *c.value);
      continue;
    }
    ASSERT_FALSE(read);
    // Only the start of the message is compared, so a case may leave out its tail, such as the
    // variant names after `claude`. The position is checked separately, without fixing the column.
    EXPECT_TRUE(read.error().message.starts_with(c.error)) << read.error().message;
    EXPECT_NE(read.error().message.find(" at line 1 column "), std::string::npos) << read.error().message;
  }
}

// The steps add candidates from the least to the most preferred. A file in app alone is found
// there, and once bin holds a file as well, the one beside the program wins.
TEST(EnginePathTest, BesideTheProgramThenOneFolderUp) {
  namespace fs = std::filesystem;
  TempFolder folder;
  const fs::path bin = folder / "app" / "bin";
  fs::create_directories(bin);
  const fs::path program = bin / "tavrolith";
  auto missing = client::engine_path_for(program);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message.starts_with("The Tavrolith engine executable is missing."));

  // A folder and a dangling link under the name do not count.
  fs::create_directories(bin / "tavrolith-engine");
  fs::create_symlink(folder / "nowhere", folder / "app" / "tavrolith-engine");
  EXPECT_FALSE(client::engine_path_for(program));

  // The link has to go before the file is made, because opening the name for writing would follow
  // the link and create "nowhere" instead.
  fs::remove(folder / "app" / "tavrolith-engine");
  std::ofstream(folder / "app" / "tavrolith-engine") << "";
  EXPECT_EQ(client::engine_path_for(program).value(), folder / "app" / "tavrolith-engine");
  // Until here bin holds a folder of this name, which the search passed over in favour of app; a
  // file can take the name only once the folder is removed.
  fs::remove(bin / "tavrolith-engine");
  std::ofstream(bin / "tavrolith-engine") << "";
  EXPECT_EQ(client::engine_path_for(program).value(), bin / "tavrolith-engine");

  // A bare name has no parent folder to search, and this gives its own error, not the one for a
  // missing executable.
  EXPECT_EQ(client::engine_path_for("tavrolith").error().message, "Application has no directory");
}

}  // namespace
}  // namespace engine::test
