// The folder merge of both agents, and the pure readers of Codex's answers.
#include <fstream>

#include <gtest/gtest.h>

#include "engine/history/app_server.h"
#include "engine/history/codex_history.h"
#include "engine/history/requests.h"
#include "support/temp_folder.h"

namespace engine::history {
namespace {

namespace fs = std::filesystem;
using protocol::KnownFolder;
using protocol::PastMessage;
using protocol::Provider;

TEST(MergeFoldersTest, OneFolderPerKeyWithoutHomeOrHiddenFolders) {
  std::vector<FolderRow> claude{{Provider::Claude, "/srv/app", 2, 50},
                                {Provider::Claude, "/home/ana/", 9, 999},
                                {Provider::Claude, "/home/ana/.config/tool", 1, 900},
                                {Provider::Claude, "/srv/App", 1, 10}};
  std::vector<FolderRow> codex{{Provider::Codex, "/srv/app/", 3, 70},
                               {Provider::Codex, "/tmp/.scratch/app", 1, 800},
                               {Provider::Codex, "/srv/./dot", 1, 5},
                               {Provider::Codex, "/srv/new", 1, 60}};
  std::vector<KnownFolder> merged = merge_folders(claude, codex, std::string("/home/ana"));
  std::vector<KnownFolder> expected{{"/srv/app", 5, 70, {Provider::Claude, Provider::Codex}},
                                    {"/srv/new", 1, 60, {Provider::Codex}},
                                    {"/srv/App", 1, 10, {Provider::Claude}}};
  EXPECT_EQ(merged, expected);

  // Without HOME the home folder is a folder like any other.
  std::vector<KnownFolder> homeless = merge_folders(claude, {}, std::nullopt);
  ASSERT_FALSE(homeless.empty());
  EXPECT_EQ(homeless.front().path, "/home/ana/");
}

TEST(MergeFoldersTest, EqualTimesKeepMergeOrder) {
  std::vector<FolderRow> rows{{Provider::Claude, "/a", 1, 5},
                              {Provider::Claude, "/b", 1, 9},
                              {Provider::Claude, "/c", 1, 9},
                              {Provider::Claude, "/d", 1, 1}};
  std::vector<KnownFolder> merged = merge_folders(rows, {}, std::nullopt);
  ASSERT_EQ(merged.size(), 4u);
  EXPECT_EQ(merged[0].path, "/b");
  EXPECT_EQ(merged[1].path, "/c");
  EXPECT_EQ(merged[2].path, "/a");
  EXPECT_EQ(merged[3].path, "/d");
}

TEST(ExistingFoldersTest, TwelveNewestThatStillExist) {
  test::TempFolder root;
  std::vector<KnownFolder> folders;
  for (int i = 0; i < 20; ++i) {
    fs::path path = root / ("p" + std::to_string(i));
    if (i != 1)
      fs::create_directories(path);
    folders.push_back({path, 1, 100 - i, {Provider::Claude}});
  }
  std::ofstream(root / "file") << "x";
  folders.insert(folders.begin(), {root / "file", 1, 500, {Provider::Claude}});
  std::vector<KnownFolder> kept = existing_folders(folders);
  ASSERT_EQ(kept.size(), 12u);
  EXPECT_EQ(kept[0].path, root / "p0");
  EXPECT_EQ(kept[1].path, root / "p2") << "the deleted folder is skipped and the next moves up";
  EXPECT_EQ(kept[11].path, root / "p12");
}

TEST(ReasonTest, ErrorAnswersBecomeClauses) {
  struct Case {
    json::Value error;
    std::string clause;
  } cases[] = {
      {json::Value::parse(R"({"code":-32601,"message":"Method not found"})"),
       "this Codex version can't do that. Update Codex, then try again."},
      {json::Value::parse(R"({"code":-32600,"message":"thread x only supports paginated threads here"})"),
       "this older Codex chat doesn't support it."},
      {json::Value::parse(R"({"code":1,"message":"No such thread"})"), "No such thread."},
      {json::Value::parse(R"({"code":1,"message":"No such thread."})"), "No such thread."},
      {json::Value::parse(R"({"code":-32601.5,"message":"odd"})"), "odd."},
      {json::Value::parse(R"({"code":5})"), "it gave no reason."},
      {json::Value::parse(R"({"message":""})"), "it gave no reason."},
      {json::Value::parse(R"({"message":7})"), "it gave no reason."},
      {json::Value(), "it gave no reason."},
      {json::Value("text"), "it gave no reason."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(reason(c.error), c.clause) << c.error.dump();
}

TEST(CodexTurnTest, ItemsBecomeMessages) {
  std::vector<PastMessage> messages;
  codex_turn(json::Value::parse(R"({"id":"t1","items":[
      {"type":"userMessage","content":[{"type":"text","text":"one"},{"type":"image","url":"x"},{"type":"text","text":"two"}]},
      {"type":"reasoning","text":"hidden"},
      {"type":"agentMessage","text":"A"},
      {"type":"agentMessage","text":"B"},
      {"type":"userMessage","content":[{"type":"text","text":"again"}]}]})"),
             messages);
  // White space only: no message, and the next user message still has no turn.
  codex_turn(json::Value::parse(R"({"id":"t2","items":[
      {"type":"userMessage","content":[{"type":"text","text":"  "}]},
      {"type":"userMessage","content":[{"type":"text","text":"later"}]},
      {"type":"agentMessage","text":"C"}]})"),
             messages);
  codex_turn(json::Value::parse(R"({"id":"t3","items":[{"type":"agentMessage","text":"D"}]})"), messages);
  codex_turn(json::Value::parse(R"({"id":"","items":[{"type":"userMessage","content":[{"type":"text","text":"no id"}]}]})"),
             messages);
  codex_turn(json::Value::parse(R"({"id":"t5","items":"broken"})"), messages);
  codex_turn(json::Value::parse(R"([1,2])"), messages);
  std::vector<PastMessage> expected{{true, "one\ntwo", "t1"},   {false, "A\n\nB", std::nullopt},
                                    {true, "again", std::nullopt}, {true, "later", std::nullopt},
                                    {false, "C\n\nD", std::nullopt}, {true, "no id", std::nullopt}};
  EXPECT_EQ(messages, expected);
}

TEST(CodexSessionsTest, TopLevelTitledThreadsOnce) {
  json::Value page = json::Value::parse(R"([
      {"id":"a","name":"  ","preview":"\n  First line\nsecond","updatedAt":9},
      {"id":"b","parentThreadId":"a","name":"sub"},
      {"id":"c","ephemeral":true,"name":"gone"},
      {"id":"d","ephemeral":false,"name":"Kept","updatedAt":18446744073709551615},
      {"id":"a","name":"again"},
      {"id":"e","name":"Known"},
      {"id":"f"},
      {"id":7,"name":"number id"},
      {"id":"g","parentThreadId":null,"ephemeral":"yes","name":"Also kept","updatedAt":-4}])");
  std::vector<const json::Value*> threads;
  for (const json::Value& thread : page)
    threads.push_back(&thread);
  std::vector<protocol::SavedSession> out;
  codex_sessions(threads, {"e"}, out);
  std::vector<protocol::SavedSession> expected{{"a", "First line", 9}, {"d", "Kept", 0}, {"g", "Also kept", -4}};
  EXPECT_EQ(out, expected);
}

TEST(SamePathTest, ComponentsCompare) {
  EXPECT_TRUE(same_path("/srv/app", "/srv/app/"));
  EXPECT_TRUE(same_path("/srv//app", "/srv/./app"));
  EXPECT_FALSE(same_path("/srv/app", "/srv/App"));
  EXPECT_FALSE(same_path("/srv/app/..", "/srv"));
  EXPECT_FALSE(same_path("srv/app", "/srv/app"));
}

}  // namespace
}  // namespace engine::history
