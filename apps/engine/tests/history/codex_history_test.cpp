// Codex's threads through our fake application server, started as the engine
// starts Codex: the wire of a run, paging, folder matching, forks and
// rewinds, a server that misbehaves, and no process left after any run.
#include "engine/history/codex_history.h"

#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "engine/runtime/runtime.h"
#include "runtime/runtime_fixture.h"
#include "support/environment.h"
#include "support/processes.h"
#include "support/temp_folder.h"

namespace engine::history {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using runtime::test::eventually;
using runtime::test::run_guarded;

// Short enough for a test, long past what a working run takes.
constexpr runtime::Duration k_short_limit = 3s;

// The tests and the fake server talk through files in m_files: history.json tells the server how
// to behave, and the log, pid and folder files record what it saw. The environment names these
// files, so it has to be set before a run starts.
class CodexHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_env.set("TAVROLITH_CODEX", TAVROLITH_FAKE_CODEX);
    m_env.set("TAVROLITH_FAKE_CODEX_HISTORY", (m_files / "history.json").string());
    m_env.set("TAVROLITH_FAKE_CODEX_LOG", (m_files / "lines.log").string());
    m_env.set("TAVROLITH_FAKE_CODEX_PIDS", (m_files / "pids").string());
    m_env.set("TAVROLITH_FAKE_CODEX_FOLDER", (m_files / "folders").string());
    m_env.set("TAVROLITH_DATA_DIR", (m_files / "data").string());
    history(json::Value::object());
  }

  // Runs while the members are still alive, so the pid file can still be read. A process may need
  // a moment to go after its run has ended, hence the wait instead of a single look.
  void TearDown() override {
    for (pid_t pid : pids())
      EXPECT_TRUE(eventually([&] { return test::not_running(pid); })) << "a Codex server was left running";
  }

  // Each call replaces the whole script, so keys from an earlier call are gone. The stream closes
  // at the end of the statement, which puts the text on disk before a server starts.
  void history(const json::Value& value) { std::ofstream(m_files / "history.json") << value.dump(); }

  // Runs a task to its end on the fixture's runtime and hands back its value. A task that did not
  // end normally throws, so no test reads a result that isn't there.
  template <class T>
  T run(asio::awaitable<T> task) {
    runtime::JoinResult<T> ended = run_guarded(m_runtime, std::move(task));
    if (!ended)
      throw std::runtime_error("the run did not end: " + ended.error().message);
    return std::move(*ended);
  }

  // Every line the server read, parsed.
  std::vector<json::Value> lines() const {
    std::vector<json::Value> read;
    std::ifstream file(m_files / "lines.log");
    for (std::string line; std::getline(file, line);)
      read.push_back(json::Value::parse(line));
    return read;
  }

  // Answers the engine sent to the server have no "method" and count as an empty one, so they are
  // never found by a request's name. The log covers all runs so far; a test that counts a later
  // run by itself removes the file first.
  std::vector<json::Value> requests(std::string_view method) const {
    std::vector<json::Value> found;
    for (const json::Value& line : lines()) {
      if (line.value("method", "") == method)
        found.push_back(line);
    }
    return found;
  }

  // One number for each server started. Without the file the list is empty, which is how a test
  // sees that no process was started at all.
  std::vector<pid_t> pids() const {
    std::vector<pid_t> found;
    std::ifstream file(m_files / "pids");
    for (pid_t pid; file >> pid;)
      found.push_back(pid);
    return found;
  }

  static json::Value thread(const std::string& id, const std::string& cwd, std::int64_t updated = 1) {
    return {{"id", id}, {"cwd", cwd}, {"name", "Thread " + id}, {"updatedAt", updated}};
  }

  // Members are destroyed in reverse order: the runtime goes first, while its folders and the
  // environment are still in place, and the environment is restored last.
  test::ScopedEnvironment m_env;
  test::TempFolder m_files;
  test::TempFolder m_project;
  runtime::Runtime m_runtime;
};

TEST_F(CodexHistoryTest, ARunNumbersItsRequestsAndAnswersTheServersOwn) {
  // With "ask_first" the server sends requests of its own during the run, one with a text id and
  // one with a number, and the engine must answer both.
  history({{"ask_first", true}, {"threads", {thread("t1", m_project.path().string(), 42)}}});
  auto listed = run(codex_folder_sessions(m_project.path(), {}));
  ASSERT_TRUE(listed) << listed.error().message;
  EXPECT_EQ(*listed, (std::vector<protocol::SavedSession>{{"t1", "Thread t1", 42}}));

  std::vector<json::Value> read = lines();
  // Three lines for the engine's own messages and two for its answers. The assertion guards the
  // indexing below.
  ASSERT_GE(read.size(), 5u);
  // Comparing dumped text pins the order of the keys as well as their values.
  EXPECT_EQ(read[0].dump(),
            R"({"id":1,"method":"initialize","params":{"clientInfo":{"name":"tavrolith","title":"Tavrolith","version":"0.1.0"},"capabilities":{"experimentalApi":true}}})");
  // A notification has no id and uses up no number, so the listing that follows is request 2.
  EXPECT_EQ(read[1].dump(), R"({"method":"initialized"})");
  EXPECT_EQ(read[2].dump(), R"({"id":2,"method":"thread/list","params":{"limit":100,"sortKey":"updated_at","cursor":null}})");
  EXPECT_EQ(read[3]["id"], "time-1") << "the server's text id comes back unchanged";
  // The time differs on each run, so only its type can be checked.
  EXPECT_TRUE(read[3]["result"]["currentTimeAt"].is_number_unsigned());
  // A request the engine does not know is answered with JSON-RPC's "method not found" and not left
  // open, and the id is again the server's own.
  EXPECT_EQ(read[4].dump(),
            R"({"id":900,"error":{"code":-32601,"message":"Tavrolith does not answer this here."}})");
}

// A server started in the project would read the project's ".codex" as its
// configuration; every job names the project in its requests instead, and
// the server runs in an empty folder of its own that goes with it.
TEST_F(CodexHistoryTest, EveryServerRunsInAnEmptyFolderOfItsOwn) {
  // Gives the project a configuration that a server started inside it could pick up.
  fs::create_directories(m_project / ".codex");
  std::ofstream(m_project / ".codex" / "config.toml") << "[mcp_servers.x]\ncommand = \"true\"\n";
  history({{"threads", {thread("t1", m_project.path().string())}}});
  auto listed = run(codex_folder_sessions(m_project.path(), {}));
  ASSERT_TRUE(listed) << listed.error().message;
  EXPECT_EQ(listed->size(), 1u);
  (void)run(codex_folders(k_short_limit));
  (void)run(fork(protocol::Provider::Codex, m_project.path(), "t1", "turn-0"));

  // Each run leaves two lines, its working folder and the number of entries the server found
  // there, so the loop reads them in pairs.
  std::ifstream record(m_files / "folders");
  std::vector<std::pair<std::string, std::string>> runs;
  for (std::string folder, entries; std::getline(record, folder) && std::getline(record, entries);)
    runs.emplace_back(folder, entries);
  ASSERT_EQ(runs.size(), 3u);
  std::set<std::string> distinct;
  for (const auto& [folder, entries] : runs) {
    EXPECT_EQ(fs::path(folder).parent_path(), m_files / "data" / "probes") << folder;
    EXPECT_EQ(entries, "0") << folder;
    // The folder existed while the server ran and must be gone once the run has ended.
    EXPECT_FALSE(fs::exists(folder)) << folder;
    distinct.insert(folder);
  }
  EXPECT_EQ(distinct.size(), 3u) << "each run has a folder of its own";
}

TEST_F(CodexHistoryTest, ThreadsOfTheFolderOnlyAtMostFifty) {
  fs::create_directories(m_project / "real");
  // A second path to the same folder, so a thread can match by where its path leads and not only
  // by its text.
  fs::create_symlink(m_project / "real", m_project / "link");
  std::string real = (m_project / "real").string();
  json::Value threads = json::Value::array();
  threads.push_back(thread("slash", real + "/"));
  threads.push_back(thread("linked", (m_project / "link").string()));
  threads.push_back(thread("elsewhere", "/srv/elsewhere"));
  threads.push_back(thread("gone", real + "/deleted"));
  threads.push_back({{"id", "no-cwd"}, {"name", "x"}});
  // More matches than the limit of fifty, so the cut is really reached.
  for (int i = 0; i < 60; ++i)
    threads.push_back(thread("n" + std::to_string(i), real));
  // All 65 threads fit in one page, which is why a single list request is expected below.
  history({{"threads", threads}, {"page", 100}});
  // "n0" is passed as already known and must be left out, without using up one of the fifty
  // places.
  auto listed = run(codex_folder_sessions(m_project / "real", {"n0"}));
  ASSERT_TRUE(listed) << listed.error().message;
  // "slash" and "linked" take two places and n1 to n48 the other 48, in the order the server sent
  // them.
  ASSERT_EQ(listed->size(), 50u);
  EXPECT_EQ((*listed)[0].id, "slash");
  EXPECT_EQ((*listed)[1].id, "linked");
  EXPECT_EQ((*listed)[2].id, "n1");
  EXPECT_EQ(requests("thread/list").size(), 1u);
  // "elsewhere", "gone" (a folder that no longer exists, so only its text
  // could match) and the thread without a folder are not listed.
  EXPECT_EQ((*listed)[49].id, "n48");
}

TEST_F(CodexHistoryTest, FoldersCountEveryLastingThreadAcrossPages) {
  json::Value threads = json::Value::array();
  // Three threads of one folder with the newest in the middle: the row must show 3 threads and
  // time 9, not the time of the first or the last one read.
  for (std::int64_t updated : {5, 9, 7})
    threads.push_back(thread("x" + std::to_string(updated), "/srv/a", updated));
  // A negative time is counted as a thread, but the row's time stays at 0.
  threads.push_back(thread("neg", "/srv/b", -3));
  // A thread with a parent and an ephemeral one do not count. Had either been taken in, "/srv/a"
  // would show a higher count and time 99.
  threads.push_back({{"id", "sub"}, {"cwd", "/srv/a"}, {"parentThreadId", "x5"}, {"updatedAt", 99}});
  threads.push_back({{"id", "tmp"}, {"cwd", "/srv/a"}, {"ephemeral", true}, {"updatedAt", 99}});
  // A thread without a name still counts towards its folder.
  threads.push_back({{"id", "nameless"}, {"cwd", "/srv/c"}, {"updatedAt", 1}});
  // Seven threads in pages of two make four requests, the last with a single thread.
  history({{"threads", threads}, {"page", 2}});
  std::vector<FolderRow> rows = run(codex_folders(k_short_limit));
  // The rows have no promised order, so they are sorted before the comparison.
  std::sort(rows.begin(), rows.end(), [](const FolderRow& a, const FolderRow& b) { return a.folder < b.folder; });
  std::vector<FolderRow> expected{{protocol::Provider::Codex, "/srv/a", 3, 9},
                                  {protocol::Provider::Codex, "/srv/b", 1, 0},
                                  {protocol::Provider::Codex, "/srv/c", 1, 1}};
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(requests("thread/list").size(), 4u);

  // A cursor that never ends stops after twenty pages.
  fs::remove(m_files / "lines.log");
  // The log was removed just above; otherwise the four requests of the first run would be counted
  // too.
  history({{"threads", threads}, {"page", 2}, {"repeat_cursor", true}});
  (void)run(codex_folders(k_short_limit));
  EXPECT_EQ(requests("thread/list").size(), 20u);
}

TEST_F(CodexHistoryTest, OpeningReadsEveryPageThenForks) {
  json::Value turns = json::Value::array();
  // 250 turns at 100 a page need three requests, and with a prompt and a reply in each turn they
  // make 500 messages.
  for (int i = 0; i < 250; ++i) {
    turns.push_back({{"id", "turn-" + std::to_string(i)},
                     {"items",
                      {{{"type", "userMessage"}, {"content", {{{"type", "text"}, {"text", "Q" + std::to_string(i)}}}}},
                       {{"type", "agentMessage"}, {"text", "A" + std::to_string(i)}}}}});
  }
  history({{"turns", {{"t1", turns}}}});
  auto opened = run(codex_open(m_project.path(), "t1"));
  ASSERT_TRUE(opened) << opened.error().message;
  // The caller gets the id of the fork to go on with, not that of the thread it opened.
  EXPECT_EQ(opened->thread, "fork-1");
  ASSERT_EQ(opened->messages.size(), 500u);
  // Only the prompt carries the turn's id; the reply has none.
  EXPECT_EQ(opened->messages.front(), (protocol::PastMessage{true, "Q0", "turn-0"}));
  EXPECT_EQ(opened->messages.back(), (protocol::PastMessage{false, "A249", std::nullopt}));
  std::vector<json::Value> pages = requests("thread/turns/list");
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0]["params"].dump(),
            R"({"threadId":"t1","cursor":null,"limit":100,"sortDirection":"asc","itemsView":"summary"})");
  // The cursor is the one the server gave with the first page, passed back as it came.
  EXPECT_EQ(pages[1]["params"]["cursor"], "100");
  std::vector<json::Value> forks = requests("thread/fork");
  ASSERT_EQ(forks.size(), 1u);
  EXPECT_EQ(forks[0]["params"].dump(),
            json::Value({{"threadId", "t1"}, {"cwd", m_project.path().string()}, {"excludeTurns", true}}).dump());

  // A fork that comes back under the id of the original is no new thread, so the open fails even
  // though the server reported success.
  history({{"answers", {{"thread/fork", {{"thread", {{"id", "t1"}}}}}}}});
  auto same = run(codex_open(m_project.path(), "t1"));
  ASSERT_FALSE(same);
  // The reason comes bare here, while fork() puts "Codex could not fork this conversation" in
  // front of the same words.
  EXPECT_EQ(same.error().message, "it named no new thread.");
}

TEST_F(CodexHistoryTest, ForkNamesTheNewThread) {
  auto forked = run(fork(protocol::Provider::Codex, m_project.path(), "t1", "turn-3"));
  ASSERT_TRUE(forked) << forked.error().message;
  EXPECT_EQ(*forked, "fork-1");
  std::vector<json::Value> sent = requests("thread/fork");
  ASSERT_EQ(sent.size(), 1u);
  // Id 2, because the handshake took 1. The chosen turn goes along as "lastTurnId", which the fork
  // made by codex_open leaves out.
  EXPECT_EQ(sent[0].dump(), json::Value({{"id", 2},
                                         {"method", "thread/fork"},
                                         {"params",
                                          {{"threadId", "t1"},
                                           {"lastTurnId", "turn-3"},
                                           {"cwd", m_project.path().string()},
                                           {"excludeTurns", true}}}})
                                .dump());

  constexpr std::string_view no_thread = "Codex could not fork this conversation: it named no new thread.";
  // The same id as before, an empty one, a number, a null thread and no thread at all: each counts
  // as naming no new thread, and none may throw on the unexpected type.
  for (const char* answer : {R"({"thread":{"id":"t1"}})", R"({"thread":{"id":""}})", R"({"thread":{"id":7}})",
                             R"({"thread":null})", R"({})"}) {
    history({{"answers", {{"thread/fork", json::Value::parse(answer)}}}});
    auto refused = run(fork(protocol::Provider::Codex, m_project.path(), "t1", "turn-3"));
    ASSERT_FALSE(refused) << answer;
    EXPECT_EQ(refused.error().message, no_thread) << answer;
  }
  // For "method not found" the server's own text, "unknown", gives way to the advice to update
  // Codex.
  history({{"errors", {{"thread/fork", {{"code", -32601}, {"message", "unknown"}}}}}});
  auto old = run(fork(protocol::Provider::Codex, m_project.path(), "t1", ""));
  EXPECT_EQ(old.error().message,
            "Codex could not fork this conversation: this Codex version can't do that. Update Codex, then try again.");
}

// Both steps run on one connection, resume as request 2 and revert as request 3, and the revert is
// sent only if the resume opened the thread that was asked for.
TEST_F(CodexHistoryTest, RewindResumesThenRevertsTheSameThread) {
  auto rewound = run(rewind(protocol::Provider::Codex, m_project.path(), "t1", "turn-2"));
  ASSERT_TRUE(rewound) << rewound.error().message;
  ASSERT_EQ(requests("thread/resume").size(), 1u);
  EXPECT_EQ(requests("thread/resume")[0]["id"], 2);
  EXPECT_EQ(requests("thread/resume")[0]["params"].dump(),
            json::Value({{"threadId", "t1"}, {"cwd", m_project.path().string()}, {"excludeTurns", true}}).dump());
  ASSERT_EQ(requests("thread/revert").size(), 1u);
  EXPECT_EQ(requests("thread/revert")[0].dump(),
            R"({"id":3,"method":"thread/revert","params":{"threadId":"t1","beforeTurnId":"turn-2"}})");

  fs::remove(m_files / "lines.log");
  // The server opens another thread than the one named. Reverting now could change the wrong
  // conversation, so the run stops and can say that nothing changed.
  history({{"answers", {{"thread/resume", {{"thread", {{"id", "other"}}}}}}}});
  auto other = run(rewind(protocol::Provider::Codex, m_project.path(), "t1", "turn-2"));
  EXPECT_EQ(other.error().message,
            "Codex could not rewind this conversation: it opened a different conversation. Nothing changed.");
  EXPECT_TRUE(requests("thread/revert").empty()) << "nothing is reverted after a wrong resume";

  // The new script drops the wrong resume, so this run gets as far as the revert. Its empty answer
  // leaves the outcome unknown, and the message doesn't claim that nothing changed.
  history({{"answers", {{"thread/revert", json::Value::object()}}}});
  auto unconfirmed = run(rewind(protocol::Provider::Codex, m_project.path(), "t1", "turn-2"));
  EXPECT_EQ(unconfirmed.error().message, "Codex could not rewind this conversation: it did not confirm the change.");
}

// The refusal comes before any server is started, which the empty pid list shows.
TEST_F(CodexHistoryTest, OtherAgentsAreRefusedWithoutAProcess) {
  auto forked = run(fork(protocol::Provider::Claude, m_project.path(), "t1", "x"));
  EXPECT_EQ(forked.error().message, "Claude Code can't fork a conversation here.");
  auto rewound = run(rewind(protocol::Provider::Opencode, m_project.path(), "t1", "x"));
  EXPECT_EQ(rewound.error().message, "OpenCode can't rewind a conversation here.");
  EXPECT_TRUE(pids().empty());
}

TEST_F(CodexHistoryTest, AMisbehavingServerEndsTheRunWithItsReason) {
  // Each case pairs a script for the server with the reason the listing must give. The server's
  // own message "No listing" gets a full stop so that it reads like the others.
  struct Case {
    const char* what;
    json::Value history;
    std::string message;
  } cases[] = {
      {"answers under another id", {{"wrong_id", {"thread/list"}}}, "it took too long and was stopped."},
      {"never answers", {{"hang", {"thread/list"}}}, "it took too long and was stopped."},
      {"exits early", {{"exit", {"thread/list"}}}, "it exited before answering."},
      {"an error answer", {{"errors", {{"thread/list", {{"code", 3}, {"message", "No listing"}}}}}}, "No listing."},
      {"stays after its input closed", {{"linger_ms", 20000}}, "it took too long and was stopped."},
  };
  for (const Case& c : cases) {
    history(c.history);
    // The three second limit keeps the cases that hang short; the server that lingers would
    // otherwise stay for twenty seconds.
    auto listed = run(codex_folder_sessions(m_project.path(), {}, k_short_limit));
    ASSERT_FALSE(listed) << c.what;
    EXPECT_EQ(listed.error().message, c.message) << c.what;
    // The pid file grows with each case, so this checks the servers of earlier cases again too.
    for (pid_t pid : pids())
      EXPECT_TRUE(eventually([&] { return test::not_running(pid); })) << c.what << ": the server was left running";
  }
  // The folder listing says nothing of a failure: its list is empty.
  history({{"exit", {"thread/list"}}});
  EXPECT_TRUE(run(codex_folders(k_short_limit)).empty());
}

TEST_F(CodexHistoryTest, WithoutCodexTheListingsFailOrGiveNothing) {
  // A path with nothing behind it, so the start itself fails.
  m_env.set("TAVROLITH_CODEX", (m_files / "no-codex").string());
  auto listed = run(codex_folder_sessions(m_project.path(), {}));
  ASSERT_FALSE(listed);
  // Only the presence of a reason is checked, not its wording. codex_folders() has no way to
  // report one and gives an empty list.
  EXPECT_FALSE(listed.error().message.empty());
  EXPECT_TRUE(run(codex_folders()).empty());
}

TEST_F(CodexHistoryTest, AnAbortedRunLeavesNoServer) {
  history({{"hang", {"thread/list"}}});
  runtime::JoinHandle<Result<std::vector<protocol::SavedSession>>> task =
      m_runtime.spawn(codex_folder_sessions(m_project.path(), {}));
  // The abort must hit a run that is waiting for an answer, so the test first waits until the
  // server has read the request.
  ASSERT_TRUE(eventually([&] { return requests("thread/list").size() == 1; }));
  ASSERT_EQ(pids().size(), 1u);
  task.abort();
  // The join reports the abort as its error, so an aborted listing can't be taken for one that
  // ended by itself.
  EXPECT_TRUE(task.join_blocking().error().aborted());
  EXPECT_TRUE(eventually([&] { return test::not_running(pids()[0]); }));
}

}  // namespace
}  // namespace engine::history
