// Outside sessions through the real engine program, with Claude Code project
// trees made by the tests and our fake Codex application server.
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>

#include <gtest/gtest.h>

#include "base/json/value.h"
#include "engine/protocol/envelope.h"
#include "history/page_client.h"
#include "history/transcript_files.h"
#include "runtime/runtime_fixture.h"
#include "support/processes.h"
#include "support/temp_folder.h"

namespace engine::test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using runtime::test::eventually;
using namespace protocol::event;

// Starts the real program with an environment made here and follows it from outside through its
// events and the files its fake Codex servers leave. The script file must be written before the
// engine starts the server that is to read it.
class HistoryEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home());
    history(Json::object());
  }

  // Covers the servers of every run in the test, whichever command started them.
  void TearDown() override {
    for (pid_t pid : pids())
      EXPECT_TRUE(eventually([&] { return not_running(pid); })) << "a Codex server was left running";
  }

  fs::path home() const { return m_root / "home"; }

  // HOME points into the test's own folder, so the engine finds only the transcripts written here
  // and never the sessions of whoever runs the tests.
  std::vector<std::string> environment() const {
    std::vector<std::string> env{
        "HOME=" + home().string(),
        "TAVROLITH_DATA_DIR=" + (m_root / "data").string(),
        std::string("TAVROLITH_CODEX=") + TAVROLITH_FAKE_CODEX,
        "TAVROLITH_FAKE_CODEX_HISTORY=" + (m_root / "history.json").string(),
        "TAVROLITH_FAKE_CODEX_LOG=" + (m_root / "lines.log").string(),
        "TAVROLITH_FAKE_CODEX_PIDS=" + (m_root / "pids").string(),
    };
    for (std::string& entry : testing::inherited_environment())
      env.push_back(std::move(entry));
    return env;
  }

  // Replaces the script as a whole. It can change while the engine runs, since a server started
  // later reads the new text.
  void history(const Json& value) const { std::ofstream(m_root / "history.json") << value.dump(); }

  std::vector<pid_t> pids() const {
    std::vector<pid_t> found;
    std::ifstream file(m_root / "pids");
    for (pid_t pid; file >> pid;)
      found.push_back(pid);
    return found;
  }

  // Counts the requests of one method over all servers of the test, since they share one log.
  std::size_t logged(std::string_view method) const {
    std::size_t found = 0;
    std::ifstream file(m_root / "lines.log");
    for (std::string line; std::getline(file, line);)
      found += Json::parse(line, nullptr, false).value("method", "") == method ? 1 : 0;
    return found;
  }

  // The transcript folder of `folder` under HOME/.claude.
  fs::path transcripts(const fs::path& folder) const {
    std::string key;
    // Letters and digits stay and anything else becomes a hyphen, so "/tmp/my.app" turns into
    // "-tmp-my-app". The cast is needed because isalnum is undefined for negative char values.
    for (char c : folder.string())
      key += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
    return home() / ".claude/projects" / key;
  }

  // A Claude Code session of `folder`, written under HOME/.claude.
  void claude_session(const fs::path& folder, const std::string& id, std::int64_t time, const std::string& prompt) {
    // Writes one prompt and its reply. With id "abc1" the lines are "u-abc1" and "a-abc1", so the
    // prompt's turn reads "abc1:a-abc1".
    fs::path path = transcripts(folder) / (id + ".jsonl");
    Line first = user_line("u-" + id, nullptr, prompt);
    // The key of the transcript folder can't be turned back into a path, as several characters map
    // to the same hyphen. The line itself therefore names its folder.
    first["cwd"] = folder.string();
    write_transcript(path, {first, assistant_line("a-" + id, "u-" + id, "Reply to " + prompt)});
    // Comes last because writing the file would set its time again.
    set_mtime(path, time);
  }

  TempFolder m_root;
  TempFolder m_projects;
};

TEST_F(HistoryEngineTest, OtherAgentsAreRefusedAndNothingStarts) {
  PageClient engine(environment());
  // The check number comes back in the answer, which lets a page match an answer to its question.
  engine.command({{"type", "list_sessions"}, {"page", 4}, {"check", 11}, {"provider", "cursor"}, {"cwd", "/p"},
                  {"known", Json::array()}});
  auto listed = engine.next<SessionsListed>();
  ASSERT_TRUE(listed);
  // A listing belongs to a page and not to a chat, so its answer carries thread 0 and turn 0.
  EXPECT_EQ(listed->chat, (protocol::ChatId{4, 0}));
  EXPECT_EQ(listed->turn, 0u);
  EXPECT_EQ(std::get<SessionsListed>(listed->event), (SessionsListed{11, {}, "Cursor sessions can't be opened here."}));

  engine.command({{"type", "open_session"}, {"page", 4}, {"check", 12}, {"provider", "muse"}, {"cwd", "/p"},
                  {"session", "x"}});
  auto opened = engine.event<SessionOpened>();
  ASSERT_TRUE(opened);
  EXPECT_EQ(*opened, (SessionOpened{12, std::nullopt, {}, "Muse Code sessions can't be opened here."}));

  engine.command({{"type", "fork"}, {"chat", {{"page", 4}, {"thread", 9}}}, {"provider", "claude"}, {"cwd", "/p"},
                  {"session", "s"}, {"through", "t"}});
  auto forked = engine.next<Forked>();
  ASSERT_TRUE(forked);
  // A fork belongs to a chat, so here the answer carries the chat's own thread, 9.
  EXPECT_EQ(forked->chat, (protocol::ChatId{4, 9}));
  EXPECT_EQ(std::get<Forked>(forked->event), (Forked{std::nullopt, "Claude Code can't fork a conversation here."}));

  engine.command({{"type", "rewind"}, {"chat", {{"page", 4}, {"thread", 9}}}, {"provider", "pi"}, {"cwd", "/p"},
                  {"session", "s"}, {"before", "t"}});
  auto rewound = engine.event<Rewound>();
  ASSERT_TRUE(rewound);
  EXPECT_EQ(rewound->error, "Pi can't rewind a conversation here.");
  EXPECT_TRUE(pids().empty()) << "no Codex server was started";
}

TEST_F(HistoryEngineTest, FoldersOfBothAgentsMergeIntoTwelveNewestFirst) {
  Json threads = Json::array();
  std::int64_t base = 1'700'000'000;
  // Claude folders get the times base to base + 70 and Codex folders base + 5 to base + 75, so the
  // two kinds alternate when sorted. Sixteen folders in all, four more than are shown.
  for (int i = 0; i < 8; ++i) {
    fs::path folder = m_projects / ("claude-" + std::to_string(i));
    fs::create_directories(folder);
    claude_session(folder, "c" + std::to_string(i), base + i * 10, "Prompt " + std::to_string(i));
  }
  for (int i = 0; i < 8; ++i) {
    fs::path folder = m_projects / ("codex-" + std::to_string(i));
    fs::create_directories(folder);
    threads.push_back({{"id", "x" + std::to_string(i)}, {"cwd", folder.string()}, {"updatedAt", base + i * 10 + 5}});
  }
  // Both agents in one folder, the newest of all; the home folder and a
  // hidden one, newer still, are never offered.
  threads.push_back({{"id", "both"}, {"cwd", (m_projects / "claude-0").string() + "/"}, {"updatedAt", base + 1000}});
  fs::create_directories(m_projects / ".hidden/app");
  threads.push_back({{"id", "hidden"}, {"cwd", (m_projects / ".hidden/app").string()}, {"updatedAt", base + 2000}});
  // The home folder has a real session and the newest time of all, so only a rule against the
  // folder itself can keep it out.
  claude_session(home(), "h1", base + 3000, "At home");
  // Newer than the first folder expected below, but the folder does not exist on disk, so it is
  // left out.
  threads.push_back({{"id", "deleted"}, {"cwd", (m_projects / "deleted").string()}, {"updatedAt", base + 1500}});
  // Eleven threads in pages of five, so the merge also depends on all three pages being read.
  history({{"threads", threads}, {"page", 5}});

  PageClient engine(environment());
  engine.command({{"type", "list_folders"}, {"page", 2}, {"check", 5}});
  // Sent without waiting for the first answer. The second request neither replaces the first nor
  // goes unanswered.
  engine.command({{"type", "list_folders"}, {"page", 2}, {"check", 6}});
  auto first = engine.event<FoldersListed>();
  auto second = engine.event<FoldersListed>();
  ASSERT_TRUE(first && second) << engine.errors();
  // The answers may come in either order, so the sum of 5 and 6 is checked and not each number in
  // its place.
  EXPECT_EQ(first->check + second->check, 11u) << "both are answered, each with its own check";
  const std::vector<protocol::KnownFolder>& folders = first->folders;
  ASSERT_EQ(folders.size(), 12u);
  // One session from each agent makes a count of 2, the time is the newer of the two, and the path
  // has no trailing slash.
  EXPECT_EQ(folders[0], (protocol::KnownFolder{m_projects / "claude-0", 2, base + 1000,
                                               {protocol::Provider::Claude, protocol::Provider::Codex}}));
  // Next are base + 75 and base + 70, the newest folder of each agent.
  EXPECT_EQ(folders[1].path, m_projects / "codex-7");
  EXPECT_EQ(folders[2].path, m_projects / "claude-7");
  for (std::size_t i = 1; i < folders.size(); ++i)
    EXPECT_GE(folders[i - 1].updated, folders[i].updated);
  for (const protocol::KnownFolder& folder : folders) {
    EXPECT_NE(folder.path, home());
    EXPECT_EQ(folder.path.string().find("hidden"), std::string::npos);
  }
  EXPECT_EQ(second->folders, first->folders);
}

TEST_F(HistoryEngineTest, AnOpenReplacesTheListingOfItsPage) {
  fs::create_directories(m_projects / "app");
  claude_session(m_projects / "app", "abc1", 1000, "Old question");
  // The server never answers a listing, so the listing is surely still running when the open
  // arrives.
  history({{"hang", {"thread/list"}}});
  PageClient engine(environment());
  engine.command({{"type", "list_sessions"}, {"page", 3}, {"check", 1}, {"provider", "codex"},
                  {"cwd", (m_projects / "app").string()}, {"known", Json::array()}});
  // Waits until the server has read the request; only then is there a running listing to replace.
  ASSERT_TRUE(eventually([&] { return logged("thread/list") == 1; }));
  std::vector<pid_t> listing = pids();
  ASSERT_EQ(listing.size(), 1u);

  // Same page but another agent: the replacement goes by the page and not by the provider.
  engine.command({{"type", "open_session"}, {"page", 3}, {"check", 2}, {"provider", "claude"},
                  {"cwd", (m_projects / "app").string()}, {"session", "abc1"}});
  auto opened = engine.event<SessionOpened>();
  ASSERT_TRUE(opened) << engine.errors();
  // The first empty field is the new thread, which Claude Code's open does not give, and the last
  // is the error.
  EXPECT_EQ(*opened, (SessionOpened{2,
                                    std::nullopt,
                                    {{true, "Old question", "abc1:a-abc1"}, {false, "Reply to Old question", std::nullopt}},
                                    std::nullopt}));
  EXPECT_TRUE(eventually([&] { return not_running(listing[0]); })) << "the replaced listing's server was ended";

  // Another page's listing is its own: a later reconnect comes back with no
  // listing answered in between.
  engine.command({{"type", "reconnect"}});
  // The reconnect serves as a marker: once its answer is here, the count below shows that the
  // replaced listing sent nothing before it.
  ASSERT_TRUE(engine.next<Connection>());
  EXPECT_EQ(engine.count<SessionsListed>(), 0u);
}

TEST_F(HistoryEngineTest, CodexSessionsAreListedOpenedAndForked) {
  fs::create_directories(m_projects / "app");
  std::string folder = (m_projects / "app").string();
  Json turn = Json::parse(R"({"id":"turn-1","items":[
      {"type":"userMessage","content":[{"type":"text","text":"Hi"}]},
      {"type":"agentMessage","text":"Hello"}]})");
  Json threads = Json::array();
  threads.push_back({{"id", "t1"}, {"cwd", folder}, {"name", "First thread"}, {"updatedAt", 77}});
  // Newer than t1 but in another folder, so it must not be listed.
  threads.push_back({{"id", "t2"}, {"cwd", "/elsewhere"}, {"name", "Other"}, {"updatedAt", 78}});
  Json all = Json::object();
  all["threads"] = threads;
  all["turns"]["t1"] = Json::array({turn});
  history(all);
  PageClient engine(environment());
  engine.command({{"type", "list_sessions"}, {"page", 3}, {"check", 1}, {"provider", "codex"}, {"cwd", folder},
                  {"known", Json::array()}});
  auto listed = engine.event<SessionsListed>();
  ASSERT_TRUE(listed) << engine.errors();
  EXPECT_EQ(*listed, (SessionsListed{1, {{"t1", "First thread", 77}}, std::nullopt}));

  engine.command({{"type", "open_session"}, {"page", 3}, {"check", 2}, {"provider", "codex"}, {"cwd", folder},
                  {"session", "t1"}});
  auto opened = engine.event<SessionOpened>();
  ASSERT_TRUE(opened);
  // A Codex open gives a fork to go on with, along with the messages read from the original
  // thread.
  EXPECT_EQ(*opened, (SessionOpened{2, "fork-1", {{true, "Hi", "turn-1"}, {false, "Hello", std::nullopt}}, std::nullopt}));

  engine.command({{"type", "fork"}, {"chat", {{"page", 3}, {"thread", 4}}}, {"provider", "codex"}, {"cwd", folder},
                  {"session", "t1"}, {"through", "turn-1"}});
  auto forked = engine.event<Forked>();
  ASSERT_TRUE(forked);
  EXPECT_EQ(*forked, (Forked{"fork-1", std::nullopt}));

  // Takes effect without restarting the engine, because the next listing starts a server of its
  // own.
  history({{"exit", {"thread/list"}}});
  engine.command({{"type", "list_sessions"}, {"page", 3}, {"check", 3}, {"provider", "codex"}, {"cwd", folder},
                  {"known", Json::array()}});
  auto failed = engine.event<SessionsListed>();
  ASSERT_TRUE(failed);
  // The reason alone comes from the run; the engine adds the words before the colon for the page.
  EXPECT_EQ(failed->error, "Codex could not list its sessions: it exited before answering.");
}

TEST_F(HistoryEngineTest, ARewindWaitsForTheChatsSessionToEnd) {
  fs::create_directories(m_projects / "app");
  std::string folder = (m_projects / "app").string();
  PageClient engine(environment());
  // A finished turn leaves the chat with a session of its own, and the rewind has to wait for that
  // session's end.
  engine.command({{"type", "send"}, {"chat", {{"page", 1}, {"thread", 2}}}, {"turn", 1}, {"provider", "codex"},
                  {"cwd", folder}, {"text", "hello"}});
  auto done = engine.event<Done>();
  ASSERT_TRUE(done) << engine.errors();
  ASSERT_EQ(done->status, protocol::TurnStatus::Completed) << done->error.value_or("");
  ASSERT_EQ(pids().size(), 1u) << "the chat's own server";

  // The same chat as the send above, which is what ties the rewind to the running session.
  engine.command({{"type", "rewind"}, {"chat", {{"page", 1}, {"thread", 2}}}, {"provider", "codex"}, {"cwd", folder},
                  {"session", "thread-1"}, {"before", "turn-1"}});
  auto rewound = engine.next<Rewound>();
  ASSERT_TRUE(rewound);
  EXPECT_EQ(rewound->chat, (protocol::ChatId{1, 2}));
  EXPECT_EQ(std::get<Rewound>(rewound->event).error, std::nullopt);
  // Two servers in all: the chat's, and one more for the rewind.
  ASSERT_EQ(pids().size(), 2u) << "the rewind's server";
  // The file would show that two servers ran at the same time. Both work on the same conversation,
  // so the count of two is only right if they ran one after the other.
  EXPECT_FALSE(fs::exists(m_root / "pids.overlap")) << "the rewind's server started while the chat's still ran";
  EXPECT_EQ(logged("thread/revert"), 1u);
}

// Files named like sessions that are no transcripts: a FIFO that no one
// writes (dated ahead, so that even its time is looked for inside it), a link
// to an endless device, a sparse file of 2 GB without a line end, and one
// whose first line is longer than any transcript line is read. Each is
// answered promptly, listed or refused, while the engine stays free for other
// commands and still ends with its input.
TEST_F(HistoryEngineTest, FilesThatAreNoTranscriptsNeverHoldAnAnswer) {
  // An upper limit to tell a hang from a slow machine, not a time the answers are expected to
  // take.
  constexpr std::chrono::seconds k_prompt{30};
  const std::int64_t now = seconds_now();
  fs::path app = m_projects / "app";
  fs::path odd = m_projects / "odd";
  fs::create_directories(app);
  fs::create_directories(odd);
  // The newest real session, one hour ahead, so it leads the listing and gives the folder its
  // time.
  claude_session(app, "aaaa", now + 3600, "Real question");
  fs::path folder = transcripts(app);
  fs::path long_line = folder / "bbbb.jsonl";
  std::ofstream(long_line).close();
  // Growing the empty file fills it with zero bytes, 64 MB and a little more, without a line end.
  // The file must exist before it can be resized, hence the stream opened and closed above.
  fs::resize_file(long_line, (std::uintmax_t{64} << 20) + 4096);
  Line after = user_line("u-bbbb", nullptr, "After the long line");
  after["cwd"] = app.string();
  // The leading line feed ends the oversized line, so a proper prompt follows it and must still be
  // found.
  append_raw(long_line, "\n" + after.dump() + "\n");
  set_mtime(long_line, now - 60);
  // The same three odd files go into both folders: beside real sessions in one, and by themselves
  // in the other.
  for (const fs::path& where : {folder, transcripts(odd)}) {
    fs::create_directories(where);
    // Opening a FIFO for reading normally blocks until someone opens it for writing, and here no
    // one ever does.
    ASSERT_EQ(::mkfifo((where / "cccc.jsonl").c_str(), 0600), 0);
    // Two days ahead, later than every real session, so it would set the folder's time if its date
    // were trusted.
    set_mtime(where / "cccc.jsonl", now + 2 * 86400);
    // Reading this never reaches an end or a line feed.
    fs::create_symlink("/dev/zero", where / "dddd.jsonl");
    std::ofstream(where / "eeee.jsonl").close();
    // 2 GB of zero bytes that take up next to no disk space. Reading it in full as one line would
    // cost that much memory.
    fs::resize_file(where / "eeee.jsonl", std::uintmax_t{2} << 30);
  }

  PageClient engine(environment());
  engine.command({{"type", "list_sessions"}, {"page", 1}, {"check", 1}, {"provider", "claude"}, {"cwd", app.string()},
                  {"known", Json::array()}});
  auto listed = engine.event<SessionsListed>(k_prompt);
  ASSERT_TRUE(listed) << "the listing hung: " << engine.errors();
  // Only the two files with a readable prompt are listed. "bbbb" takes its title from the line
  // after the oversized one.
  EXPECT_EQ(*listed, (SessionsListed{1,
                                     {{"aaaa", "Real question", now + 3600}, {"bbbb", "After the long line", now - 60}},
                                     std::nullopt}));

  engine.command({{"type", "list_folders"}, {"page", 1}, {"check", 2}});
  auto folders = engine.event<FoldersListed>(k_prompt);
  ASSERT_TRUE(folders) << "the folder listing hung";
  // The count of 5 takes in all five files named like sessions, the odd ones too, but the time is
  // that of "aaaa" and not the later one of the FIFO.
  EXPECT_EQ(folders->folders, (std::vector<protocol::KnownFolder>{{app, 5, now + 3600, {protocol::Provider::Claude}}}))
      << "the folder of odd files alone gives no folder";

  struct Open {
    const char* id;
    std::vector<protocol::PastMessage> messages;
    std::optional<std::string> error;
  };
  // The FIFO and the device link are refused like unknown ids. The 2 GB file is a regular one, so
  // it opens, as a conversation without messages.
  const Open opens[] = {
      {"bbbb", {{true, "After the long line", "bbbb:u-bbbb"}}, std::nullopt},
      {"cccc", {}, "Claude Code has no saved session with this ID for this folder."},
      {"dddd", {}, "Claude Code has no saved session with this ID for this folder."},
      {"eeee", {}, std::nullopt},
  };
  std::uint64_t check = 10;
  for (const Open& open : opens) {
    SCOPED_TRACE(open.id);
    engine.command({{"type", "open_session"}, {"page", 1}, {"check", ++check}, {"provider", "claude"},
                    {"cwd", app.string()}, {"session", open.id}});
    // Sent right behind the open, to show that the engine still takes other commands while it
    // deals with the odd file.
    engine.command({{"type", "reconnect"}});
    auto opened = engine.event<SessionOpened>(k_prompt);
    ASSERT_TRUE(opened) << "the open hung";
    EXPECT_EQ(*opened, (SessionOpened{check, std::nullopt, open.messages, open.error}));
    // The check was raised before the open, so the first round has 11 and expects one reconnect
    // answered, the second two, and so on.
    std::size_t answered = static_cast<std::size_t>(check - 10);
    // The answer to the reconnect may come before or after that of the open. If it was already
    // passed on the way, waiting for another would fail.
    if (engine.count<Connection>() < answered) {
      EXPECT_TRUE(engine.next<Connection>(k_prompt)) << "the reconnect meanwhile went unanswered";
    }
  }

  // Closing the input must end the engine even after these files; a read still stuck on one of
  // them would keep it alive past the limit.
  std::optional<int> status = engine.close_and_wait(k_prompt);
  ASSERT_TRUE(status) << "the engine did not end with its input";
  // A normal exit with code 0, so an engine ended by a signal fails here too.
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

}  // namespace
}  // namespace engine::test
