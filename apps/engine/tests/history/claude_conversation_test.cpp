// One Claude Code session read along its parent chain, from transcripts the
// tests write: branches, side chains, compaction, loops and damaged lines.
#include "engine/history/claude_conversation.h"

#include <gtest/gtest.h>

#include "history/transcript_files.h"
#include "support/temp_folder.h"

namespace engine::history {
namespace {

namespace fs = std::filesystem;
using protocol::PastMessage;
using test::Line;

// Doubles as the transcript's file name and the first half of every turn id, so transcript() and
// turn() both build on it.
constexpr const char* k_id = "0a1b-2c3d";

class ClaudeConversationTest : public ::testing::Test {
 protected:
  // The folder name is "/srv/app" with its slashes turned into hyphens. It must match the folder
  // that read() asks for, or the lookup finds no session.
  fs::path transcript() const { return m_home / (std::string("projects/-srv-app/") + k_id + ".jsonl"); }

  Result<std::vector<PastMessage>> read(const std::vector<Line>& lines, const std::string& ending = "\n") {
    test::write_transcript(transcript(), lines, ending);
    return claude_conversation(m_home.path(), "/srv/app", k_id);
  }

  // A turn id is the session id, a colon and a line's uuid: turn("a4") is "0a1b-2c3d:a4".
  static std::string turn(const std::string& uuid) { return std::string(k_id) + ":" + uuid; }

  test::TempFolder m_home;
};

// Both prompts sit on one chain, u1 to a4. A prompt's turn is the last line before the next
// prompt, so the tool call, its result and the command line all belong to the first turn even
// though none of them is shown.
TEST_F(ClaudeConversationTest, TurnsEndAtTheirLastMainChainLine) {
  auto messages = read({
      test::user_line("u1", nullptr, "First question"),
      test::assistant_line("a1", "u1", "A"),
      test::assistant_line("a2", "a1", "B"),
      test::assistant_line("a3", "a2", ""),  // a tool call only
      test::tool_result_line("r1", "a3"),
      test::user_line("c1", "r1", "<command-name>/model</command-name>"),
      test::user_line("u2", "c1", "Second question"),
      test::assistant_line("a4", "u2", "Answer"),
  });
  ASSERT_TRUE(messages) << messages.error().message;
  // The first turn ends at c1, the parent of u2, and not at a2, where the visible reply ends. The
  // texts of a1 and a2 join with a blank line, and replies carry no turn id.
  std::vector<PastMessage> expected{{true, "First question", turn("c1")},
                                    {false, "A\n\nB", std::nullopt},
                                    {true, "Second question", turn("a4")},
                                    {false, "Answer", std::nullopt}};
  EXPECT_EQ(*messages, expected);
}

// "old" and "new" are both children of u1, so the file holds two branches. The later one wins, and
// the side chain line, though last in the file, does not count as the latest.
TEST_F(ClaudeConversationTest, OnlyTheBranchOfTheLatestLineIsShown) {
  Line side = test::assistant_line("s1", "u1", "side chain");
  side["isSidechain"] = true;
  auto messages = read({
      test::user_line("u1", nullptr, "Question"),
      test::assistant_line("old", "u1", "Abandoned answer"),
      test::assistant_line("new", "u1", "Kept answer"),
      side,
  });
  ASSERT_TRUE(messages);
  std::vector<PastMessage> expected{{true, "Question", turn("new")}, {false, "Kept answer", std::nullopt}};
  EXPECT_EQ(*messages, expected);
}

// With no main chain line there is nothing to start from. That is an empty conversation, not an
// error.
TEST_F(ClaudeConversationTest, AllSideChainsGiveNothing) {
  Line a = test::user_line("u1", nullptr, "x");
  a["isSidechain"] = true;
  Line b = test::assistant_line("a1", "u1", "y");
  b["isSidechain"] = true;
  auto messages = read({a, b});
  ASSERT_TRUE(messages);
  EXPECT_TRUE(messages->empty());
}

TEST_F(ClaudeConversationTest, PromptsBeforeACompactionKeepNoTurn) {
  // The null parentUuid would end the chain here. Only logicalParentUuid leads on to a1, which is
  // how the messages before the compaction stay visible.
  Line boundary = {{"type", "system"}, {"subtype", "compact_boundary"}, {"uuid", "b1"},
                   {"parentUuid", nullptr}, {"logicalParentUuid", "a1"}};
  // The summary is written as a user line, so the flag alone tells it from a real prompt. It must
  // not show up among the messages.
  Line summary = test::user_line("s1", "b1", "This session is being continued from a previous conversation.");
  summary["isCompactSummary"] = true;
  auto messages = read({
      test::user_line("u1", nullptr, "Before"),
      test::assistant_line("a1", "u1", "Old answer"),
      boundary,
      summary,
      test::user_line("u2", "s1", "After"),
      test::assistant_line("a2", "u2", "New answer"),
  });
  ASSERT_TRUE(messages);
  // "Before" is still shown but has no turn id, while "After", on this side of the boundary, has
  // one as usual.
  std::vector<PastMessage> expected{{true, "Before", std::nullopt},
                                    {false, "Old answer", std::nullopt},
                                    {true, "After", turn("a2")},
                                    {false, "New answer", std::nullopt}};
  EXPECT_EQ(*messages, expected);
}

TEST_F(ClaudeConversationTest, LoopsAndRepeatedIdsEndSafely) {
  // u1's parent is a2, a later line: the chain loops back and must end.
  auto looped = read({
      test::user_line("u1", "a2", "Loop"),
      test::assistant_line("a1", "u1", "One"),
      test::assistant_line("a2", "a1", "Two"),
  });
  ASSERT_TRUE(looped);
  // Only an end and some content are asked for; where the loop is cut is left open.
  EXPECT_FALSE(looped->empty());

  // A uuid written twice: lookups reach the later line.
  auto repeated = read({
      test::user_line("u1", nullptr, "Early version"),
      test::user_line("u1", nullptr, "Late version"),
      test::assistant_line("a1", "u1", "Reply"),
  });
  ASSERT_TRUE(repeated);
  // Two messages, not three: the earlier line with the same uuid is off the chain altogether.
  ASSERT_EQ(repeated->size(), 2u);
  EXPECT_EQ(repeated->front().text, "Late version");
}

TEST_F(ClaudeConversationTest, DamagedLinesAreSkippedOrReadLossily) {
  // Windows line ends here, and a plain line feed on the raw line further down, so one file mixes
  // both.
  test::write_transcript(transcript(), {test::user_line("u1", nullptr, "Question"),
                                        test::assistant_line("a1", "u1", "Answer")},
                         "\r\n");
  test::append_raw(transcript(), "not json\r\n");
  // The byte stands in a literal of its own because a raw string would keep the escape as four
  // characters. Alone it is not valid UTF-8, so the line still counts but its text gets a
  // replacement character.
  test::append_raw(transcript(), R"({"type":"assistant","uuid":"a2","parentUuid":"a1","message":{"content":[{"type":"text","text":"caf)"
                                 "\xe9"
                                 R"("}]}})" "\n");
  // Cut off in the middle and without a line end. It can't be parsed, so a2 stays the last line of
  // the chain.
  test::append_raw(transcript(), R"({"type":"assistant","uuid":"a3","parentUuid":"a2","message":{"content":[{"type":"te)");
  auto messages = claude_conversation(m_home.path(), "/srv/app", k_id);
  ASSERT_TRUE(messages) << messages.error().message;
  // The turn id ends in a2, which shows that the line with the bad byte was kept as part of the
  // chain and not merely as text.
  std::vector<PastMessage> expected{{true, "Question", turn("a2")}, {false, "Answer\n\ncaf\ufffd", std::nullopt}};
  EXPECT_EQ(*messages, expected);
}

TEST_F(ClaudeConversationTest, IdsThatCouldLeaveTheFolderAreRefusedUnread) {
  test::write_transcript(transcript(), {test::user_line("u1", nullptr, "x")});
  // This file is really there, one level above the session folder, so "../outside" can't be
  // refused just because nothing was found.
  test::write_transcript(m_home / "projects/outside.jsonl", {test::user_line("u1", nullptr, "x")});
  for (const char* id : {"", "../outside", "abc/def", "0a1b-2c3d.jsonl", "xyz"}) {
    auto read = claude_conversation(m_home.path(), "/srv/app", id);
    ASSERT_FALSE(read) << id;
    EXPECT_EQ(read.error().message, k_claude_no_session) << id;
  }
  // The id exists, but under another folder, and the answer is the same as for a malformed id.
  EXPECT_EQ(claude_conversation(m_home.path(), "/srv/other", k_id).error().message, k_claude_no_session);
  // First refused because no such file exists, then read once it is written: upper-case letters
  // are fine in an id.
  EXPECT_EQ(claude_conversation(m_home.path(), "/srv/app", "ABCD").error().message, k_claude_no_session);
  test::write_transcript(m_home / "projects/-srv-app/ABCD.jsonl", {test::user_line("u1", nullptr, "Upper")});
  auto upper = claude_conversation(m_home.path(), "/srv/app", "ABCD");
  ASSERT_TRUE(upper);
  EXPECT_EQ(upper->size(), 1u);
}

TEST(PushTest, RepliesJoinAndBlankTextsVanish) {
  std::vector<PastMessage> messages;
  push(messages, false, "  ", std::nullopt);
  EXPECT_TRUE(messages.empty());
  push(messages, true, " Q ", std::string("t1"));
  // The first reply keeps the turn it is given, whatever its text says, and the next reply joins
  // it without changing that turn.
  push(messages, false, "A", std::string("ignored"));
  push(messages, false, " B ", std::nullopt);
  // A prompt never joins what came before; it begins a message of its own.
  push(messages, true, "Q2", std::nullopt);
  std::vector<PastMessage> expected{{true, "Q", "t1"}, {false, "A\n\nB", "ignored"}, {true, "Q2", std::nullopt}};
  EXPECT_EQ(messages, expected);
}

}  // namespace
}  // namespace engine::history
