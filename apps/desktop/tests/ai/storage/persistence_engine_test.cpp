// A conversation with the real engine program and the engine tests' stand-in
// for Claude Code, kept in a real conversations file: a message sent
// through the panel streams its reply, and a later panel over the same file
// shows the prompt and the whole reply; a program killed with SIGKILL once
// the turn's save has landed loses nothing of that turn; a first run over a
// fresh data folder leaves every folder and file there the user's alone.
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ai/engine_turn_fixture.h"
#include "desktop/ai/attachments/attachments.h"
#include "base/system.h"
#include "desktop_testing/state_files.h"
#include "desktop_testing/wait_for.h"
#include "storage_fixture.h"
#include "support/processes.h"

namespace desktop::ai {
namespace {

namespace protocol = engine::protocol;
using Cx = fendrel::Context<Ai>;

// Where the child case keeps its conversations; set only in the child.
constexpr const char* k_persistence_child_folder = "TAVROLITH_PERSISTENCE_CHILD";

struct PersistenceEngine : engine_turn::EngineTurn {
  std::filesystem::path file;
  void SetUp() override {
    // The child case keeps its file where the parent reads it.
    const char* given = std::getenv(k_persistence_child_folder);
    file = (given ? std::filesystem::path(given) : folder.path() / "data") / "conversations.sqlite3";
    database = file;
    engine_turn::EngineTurn::SetUp();
  }
  void type_and_send(const std::string& text) {
    h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) {
      ai.threads[0].provider = protocol::Provider::Claude;
      ai.threads[0].composer.update(cx.app(), [&](Composer& composer, fendrel::Context<Composer>& icx) {
        composer.set_value(std::string_view(text), window, icx);
      });
      ai.send(window, cx);
    });
  }
  // The turn has ended and every save it caused has landed.
  bool turn_saved() {
    if (!until([](const Thread& t) { return !t.busy && t.last_outcome.has_value(); }))
      return false;
    return settle_until([&] {
      h.cx.advance_clock(std::chrono::milliseconds(100));
      return h.read([](const Ai& ai, const fendrel::App&) {
        return !ai.persistence->saving && !ai.persistence->save_task && ai.persistence->revision > 0;
      });
    });
  }
};

std::vector<std::string> persistence_texts(const Thread& thread) {
  std::vector<std::string> texts;
  for (const Message& message : *thread.messages)
    texts.push_back(std::string(message.role == Role::User ? "user: " : "agent: ") + std::string(message.body.view()));
  return texts;
}

TEST_F(PersistenceEngine, ASentMessageAndItsReplyAreThereForTheNextPanel) {
  type_and_send("hello there");
  ASSERT_TRUE(turn_saved());
  h.thread([](const Thread& t, const fendrel::App&) {
    EXPECT_EQ(t.last_outcome, protocol::TurnStatus::Completed);
    EXPECT_EQ(persistence_texts(t), (std::vector<std::string>{"user: hello there", "agent: Hello"}));
  });
  h.drop();

  testing::PanelHarness again;
  again.open(folder.path() / "project", file);
  again.thread([](const Thread& t, const fendrel::App&) {
    EXPECT_EQ(persistence_texts(t), (std::vector<std::string>{"user: hello there", "agent: Hello"}));
    EXPECT_FALSE(t.busy);
    EXPECT_EQ(t.last_outcome, protocol::TurnStatus::Completed);
    EXPECT_EQ(t.session_id, "fake-session-1");
  });
}

// A first run over a data folder that is not there yet: the panel's file,
// the engine's and the client's logs and a pasted text's copy. Every
// folder made for them is the user's alone, and so is every file.
struct FreshDataFolder : PersistenceEngine {
  std::filesystem::path data;
  void SetUp() override {
    data = folder.path() / "fresh" / "data";
    database = data / "conversations.sqlite3";
    engine_turn::EngineTurn::SetUp();
    file = *database;
    // Read by the engine when the first turn starts it, and by the client
    // when it logs that engine.
    environment.set("TAVROLITH_DATA_DIR", data.string());
  }
};

TEST_F(FreshDataFolder, EveryFolderAndFileOfAFirstRunIsTheUsersAlone) {
  type_and_send("hello there");
  ASSERT_TRUE(turn_saved());
  ASSERT_TRUE(attachments::persist_bytes(data / "attachments", "pasted.txt", "pasted words").has_value());
  ASSERT_TRUE(desktop::testing::wait_for([&] { return std::filesystem::exists(data / "logs" / "engine.log"); }));
  h.drop();

  std::vector<std::string> seen;
  const auto mode = [](const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? static_cast<unsigned>(info.st_mode & 07777) : 01000u;
  };
  EXPECT_EQ(mode(data), 0700u) << "the data folder";
  EXPECT_EQ(mode(data.parent_path()), 0700u) << "the folder made above it";
  for (const std::filesystem::directory_entry& entry : std::filesystem::recursive_directory_iterator(data)) {
    const std::string name = entry.path().lexically_relative(data).string();
    seen.push_back(name);
    if (entry.is_directory())
      EXPECT_EQ(mode(entry.path()), 0700u) << name;
    else
      EXPECT_EQ(mode(entry.path()), 0600u) << name;
  }
  std::sort(seen.begin(), seen.end());
  for (const char* expected : {"attachments", "conversations.sqlite3", "logs", "logs/engine.log"})
    EXPECT_TRUE(std::binary_search(seen.begin(), seen.end(), std::string(expected))) << expected;
}

// The child side of the next test, run by it as a program of its own: sends
// one message, and once the turn's saves have landed keeps running until it
// is killed.
TEST_F(PersistenceEngine, DISABLED_ChildSendsATurnAndWaitsToBeKilled) {
  const char* marker = std::getenv(k_persistence_child_folder);
  if (marker == nullptr)
    GTEST_SKIP() << "run by SavedTurnsSurviveAKilledProgram";
  type_and_send("remember this");
  ASSERT_TRUE(turn_saved());
  // The parent reads the file itself; this only keeps the program alive.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// What the file holds of the project's first thread, read with a
// connection of the test's own: the project, the row's revision and the
// stored thread once the turn has ended in it.
struct KilledTurn {
  std::string project;
  std::int64_t revision = 0;
  std::optional<storage::SavedThread> thread;
};

KilledTurn killed_turn_read(const std::filesystem::path& file) {
  KilledTurn read;
  if (!std::filesystem::exists(file))
    return read;
  base::Result<storage::sqlite::Connection> connection = storage::sqlite::Connection::open(file.native());
  if (!connection)
    return read;
  connection->busy_timeout(1000);
  base::Result<storage::sqlite::Statement> select =
      connection->prepare("SELECT project, revision, snapshot FROM conversations");
  if (!select)
    return read;
  const base::Result<bool> row = select->step();
  if (!row || !*row)
    return read;
  read.project = std::string(select->column_text(0));
  read.revision = select->column_int64(1);
  base::Result<storage::Snapshot> snapshot = storage::database::decode<storage::Snapshot>(select->column_text(2));
  if (snapshot && !snapshot->threads.empty())
    read.thread = snapshot->threads.front();
  return read;
}

TEST(PersistenceKill, SavedTurnsSurviveAKilledProgram) {
  engine::test::TempFolder folder;
  const std::filesystem::path file = folder.path() / "conversations.sqlite3";
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<std::string> arguments{self, "--gtest_filter=PersistenceEngine.DISABLED_ChildSendsATurnAndWaitsToBeKilled",
                                     "--gtest_also_run_disabled_tests"};
  std::vector<char*> argv;
  for (std::string& argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  // The child is killed, so it never removes the folders it makes (its
  // home, data and project): they go in this test's folder, which does.
  const std::filesystem::path child_temp = folder.path() / "tmp";
  std::filesystem::create_directories(child_temp);
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!std::string_view(*entry).starts_with("TMPDIR="))
      environment.emplace_back(*entry);
  }
  environment.push_back("TMPDIR=" + child_temp.string());
  environment.push_back(std::string(k_persistence_child_folder) + "=" + folder.path().string());
  std::vector<char*> envp;
  for (std::string& entry : environment)
    envp.push_back(entry.data());
  envp.push_back(nullptr);
  base::Result<base::system::Fd> log = base::system::open(folder.path() / "child.log", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  base::Result<base::system::Fd> nothing = base::system::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_TRUE(log.has_value() && nothing.has_value());
  const char* candidates[] = {self.c_str()};
  base::system::ChildSetup setup;
  setup.candidates = candidates;
  setup.argv = argv.data();
  setup.envp = envp.data();
  setup.stdin_fd = nothing->get();
  setup.stdout_fd = log->get();
  setup.stderr_fd = log->get();
  setup.parent_death_signal = SIGKILL;
  const auto started = base::system::fork_exec(setup);
  ASSERT_TRUE(started.has_value()) << started.error().error.message;

  // Killed once the file holds the turn's end, whatever else the program
  // was about to do.
  const bool landed = desktop::testing::wait_for(
      [&] {
        const KilledTurn now = killed_turn_read(file);
        return now.thread && !now.thread->busy && now.thread->last_outcome && now.thread->history_start == 2;
      },
      std::chrono::seconds(120), std::chrono::milliseconds(25));
  // Its engine and the engine's agents end with it (the engine on its
  // parent's death, the agents' groups when the engine has gone); the
  // folder goes only after them, as they may still be writing in it.
  const std::vector<pid_t> family = engine::test::descendants_of(started->pid);
  ASSERT_TRUE(base::system::kill(started->pid, SIGKILL).has_value());
  ASSERT_TRUE(base::system::waitpid(started->pid).has_value());
  EXPECT_TRUE(engine::test::wait_until_groups_ended(family, std::chrono::seconds(20)))
      << "the killed program's engine or agents are still running";
  ASSERT_TRUE(landed) << desktop::testing::file_bytes(folder.path() / "child.log");

  const KilledTurn kept = killed_turn_read(file);
  ASSERT_TRUE(kept.thread);
  EXPECT_EQ(kept.thread->last_outcome, protocol::TurnStatus::Completed);
  testing::PanelHarness again;
  again.open(kept.project, file);
  again.thread([](const Thread& t, const fendrel::App&) {
    EXPECT_EQ(persistence_texts(t), (std::vector<std::string>{"user: remember this", "agent: Hello"}));
    EXPECT_FALSE(t.busy);
    EXPECT_EQ(t.last_outcome, protocol::TurnStatus::Completed);
  });
}

}  // namespace
}  // namespace desktop::ai
