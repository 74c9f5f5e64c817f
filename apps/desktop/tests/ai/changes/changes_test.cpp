// The change labels, the JSON form of a change entry, the line numbers of
// diff lines and the draft texts of notes and quotes, as tables.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json/codec.h"
#include "desktop/ai/changes/changes.h"

namespace desktop::ai::changes {
namespace {

using engine::changes::ChangeKind;
using engine::changes::FileChange;

TEST(ChangeLabels, FilesChangedCountsInTheSingularOnlyForOne) {
  const std::vector<std::pair<std::uint64_t, std::string>> cases = {
      {0, "0 files changed"}, {1, "1 file changed"}, {2, "2 files changed"}, {10000, "10000 files changed"}};
  for (const auto& [count, text] : cases)
    EXPECT_EQ(files_changed(count), text) << count;
}

TEST(ChangeEntryJson, WritesTheThreeKeysInOrderWithoutWhiteSpace) {
  ChangeEntry entry;
  entry.turn = 4;
  entry.position = 12;
  EXPECT_EQ(base::json::encode(entry).value(),
            R"({"turn":4,"position":12,"changes":{"files":[],"notice":"","overlapping":false}})");

  FileChange file;
  file.path = "src/a.txt";
  file.kind = ChangeKind::Added;
  file.after = "x\n";
  file.after_mode = 0644;
  file.patch = "@@ -0,0 +1 @@\n+x\n";
  file.additions = 1;
  file.undoable = true;
  entry.changes.files.push_back(file);
  EXPECT_EQ(base::json::encode(entry).value(),
            R"({"turn":4,"position":12,"changes":{"files":[{"path":"src/a.txt","kind":"added","before":null,)"
            R"("after":"x\n","before_mode":null,"after_mode":420,"patch":"@@ -0,0 +1 @@\n+x\n","additions":1,)"
            R"("deletions":0,"undoable":true,"undone":false}],"notice":"","overlapping":false}})");
  const base::Result<ChangeEntry> back = base::json::decode<ChangeEntry>(base::json::encode(entry).value());
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, entry);
}

TEST(ChangeEntryJson, ReadsAnyKeyOrderSkipsUnknownKeysAndNamesTheRecordWhenAKeyIsMissing) {
  const std::string changes = R"({"files":[],"notice":"n","overlapping":true})";
  struct Case {
    std::string text;
    std::optional<std::string> error_part;
  };
  const std::vector<Case> cases = {
      {R"({"changes":)" + changes + R"(,"position":2,"turn":1})", std::nullopt},
      {R"({"turn":1,"later":{"x":[1,2]},"position":2,"changes":)" + changes + "}", std::nullopt},
      {R"({"turn":1,"changes":)" + changes + "}", "missing field `position`"},
      {R"({"position":2,"changes":)" + changes + "}", "missing field `turn`"},
      {R"({"turn":1,"position":2})", "missing field `changes`"},
      {R"("a change")", "struct ChangeEntry"},
  };
  for (const Case& c : cases) {
    const base::Result<ChangeEntry> read = base::json::decode<ChangeEntry>(c.text);
    if (!c.error_part) {
      ASSERT_TRUE(read) << c.text << ": " << read.error().message;
      EXPECT_EQ(read->turn, 1u);
      EXPECT_EQ(read->position, 2u);
      EXPECT_EQ(read->changes.notice, "n");
      EXPECT_TRUE(read->changes.overlapping);
    } else {
      ASSERT_FALSE(read) << c.text;
      EXPECT_NE(read.error().message.find(*c.error_part), std::string::npos) << read.error().message;
    }
  }
}

TEST(NoteLines, NumbersContextAddedAndRemovedLinesOfEveryHunk) {
  using L = std::optional<NoteLine>;
  struct Case {
    const char* name;
    std::string patch;
    std::vector<L> lines;
  };
  const std::vector<Case> cases = {
      {"two hunks",
       "--- a/f\n+++ b/f\n@@ -3,4 +10,6 @@\n ctx\n-old\n+new\n ctx\n@@ -20 +30,2 @@ fn main\n+a\n+b\n",
       {L{}, L{}, L{}, NoteLine{10, false}, NoteLine{4, true}, NoteLine{11, false}, NoteLine{12, false}, L{},
        NoteLine{30, false}, NoteLine{31, false}}},
      {"new file", "@@ -0,0 +1,3 @@\n+1\n+2\n+3", {L{}, NoteLine{1, false}, NoteLine{2, false}, NoteLine{3, false}}},
      {"no header", "-old\n+new\n same\n", {L{}, L{}, L{}}},
      {"no newline mark", "@@ -1 +1 @@\n-a\n\\ No newline at end of file\n+b\n",
       {L{}, NoteLine{1, true}, L{}, NoteLine{1, false}}},
      {"new start first", "@@ +5 @@\n+x\n", {L{}, NoteLine{0, false}}},
      {"broken numbers", "@@ -x,1 +9z @@\n a\n-b\n", {L{}, NoteLine{0, false}, NoteLine{1, true}}},
      {"bare at signs", "@@\n+x\n", {L{}, L{}}},
      {"carriage returns and empty lines", "@@ -1 +1 @@\r\n a\r\n\r\n+b\r\n",
       {L{}, NoteLine{1, false}, L{}, NoteLine{2, false}}},
      {"empty", "", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(note_lines(c.patch), c.lines) << c.name;
}

TEST(NoteText, NamesTheFileAndLineAndQuotesTheEscapedNote) {
  EXPECT_EQ(note_context("src/app.rs", {42, false}), "File: src/app.rs\nLine: 42");
  EXPECT_EQ(note_context("src/app.rs", {7, true}), "File: src/app.rs\nLine: 7 (removed)");
  struct Case {
    std::string note;
    std::optional<std::string> block;
  };
  const std::vector<Case> cases = {
      {"  rename this \n", "File: f\nLine: 1\nUser comment: \"rename this\""},
      {"say \"hi\" \\ then\r\nstop", "File: f\nLine: 1\nUser comment: \"say \\\"hi\\\" \\\\ then\\r\\nstop\""},
      {" \t\n ", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(note_block("File: f\nLine: 1", c.note), c.block) << c.note;
}

TEST(DraftText, AppendsABlockAfterOneBlankLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "B"},
      {" \n\t", "B"},
      {"Fix tests\n\n  ", "Fix tests\n\nB"},
      {"a\n\nB", "a\n\nB\n\nB"},
  };
  for (const auto& [draft, text] : cases)
    EXPECT_EQ(append_to_draft(draft, "B"), text) << draft;
}

TEST(QuoteText, QuotesEveryLineOfTheTrimmedSelection) {
  struct Case {
    const char* name;
    std::string selection;
    std::string draft;
    std::string result;
  };
  const std::vector<Case> cases = {
      {"two paragraphs", "first line\n\nsecond line", "", "> first line\n>\n> second line\n\n"},
      {"blank lines around", "\n\n  text  \n\n", "", "> text\n\n"},
      {"code keeps its tabs", "fn main() {\r\n\treturn;   \r\n}", "", "> fn main() {\n> \treturn;\n> }\n\n"},
      {"into a draft", "quoted", "A sentence.  \n\n", "A sentence.\n\n> quoted\n\n"},
      {"twice", "second", "> first\n\n", "> first\n\n> second\n\n"},
      {"blank selection", " \n ", "draft", "draft"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(quoted_draft(c.draft, c.selection), c.result) << c.name;
}

// A quote or a note rewrites the draft: the mention chips in what the new
// text keeps of the draft stay, a chip the rewrite cuts goes.
TEST(DraftText, ARewrittenDraftKeepsTheChipsOfWhatItKeeps) {
  using fendrel_base::input::InlineToken;
  using fendrel_base::input::InlineTokenSpan;
  using fendrel_base::input::InlineTokenStore;
  const InlineTokenSpan a{InlineToken(std::string("file:a.txt"), "@a.txt"), {4, 10}};
  const InlineTokenSpan b{InlineToken(std::string("file:b.c"), "@b.c"), {15, 19}};
  const InlineTokenSpan dir{InlineToken(std::string("folder:src"), "@src "), {15, 20}};
  // Two drafts: one ending on a chip, one on a chip whose text ends in a
  // space that the rewrite trims.
  const std::string ends_on_chip = "see @a.txt and @b.c";
  const InlineTokenStore chips_b({a, b});
  const std::string ends_on_space = "see @a.txt and @src ";
  const InlineTokenStore chips_dir({a, dir});
  struct Case {
    const char* name;
    const InlineTokenStore* chips;
    const std::string& draft;
    std::string text;
    std::vector<InlineTokenSpan> kept;
  };
  const std::vector<Case> cases = {
      {"a quote keeps the chips before it", &chips_b, ends_on_chip, quoted_draft(ends_on_chip, "x"), {a, b}},
      {"a note too", &chips_b, ends_on_chip, append_to_draft(ends_on_chip, "File: f"), {a, b}},
      {"the trimmed end cuts the chip over it", &chips_dir, ends_on_space, quoted_draft(ends_on_space, "x"), {a}},
      {"a blank quote changes nothing", &chips_dir, ends_on_space, quoted_draft(ends_on_space, " "), {a, dir}},
      {"no chips", nullptr, ends_on_chip, quoted_draft(ends_on_chip, "x"), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fendrel_base::input::InputContent content = draft_content(c.chips, c.draft, c.text);
    EXPECT_EQ(content.text.view(), c.text);
    EXPECT_EQ(content.tokens, c.kept);
  }
}

TEST(QuoteText, ALargeSelectionIsQuotedWhole) {
  std::string selection;
  for (int i = 0; i < 200000; ++i)
    selection += "line of text " + std::to_string(i) + "\n";
  const std::string quote = quote_text(selection);
  EXPECT_TRUE(quote.starts_with("> line of text 0\n> line of text 1\n"));
  EXPECT_TRUE(quote.ends_with("> line of text 199999"));
  EXPECT_EQ(std::count(quote.begin(), quote.end(), '\n'), 199999);
}

}  // namespace
}  // namespace desktop::ai::changes
