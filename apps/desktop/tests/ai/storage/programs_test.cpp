// The storage under its programs: a saver killed at chosen moments loses no
// message of a save that returned, and the dump tool prints a database.
#include <csignal>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "desktop/ai/storage/database.h"
#include "desktop/ai/storage/validate.h"
#include "support/temp_folder.h"

namespace desktop::ai::storage::database {
namespace {

namespace fs = std::filesystem;

// A child with its standard output on a pipe.
struct CrashChild {
  pid_t pid = -1;
  int out = -1;
  // Bytes read from the pipe but not yet handed out. line(), kill_and_wait() and rest() all work
  // on it, so a line that arrives in two reads is still joined.
  std::string buffer;

  static CrashChild start(const std::vector<std::string>& args) {
    int fds[2];
    // Both pipe ends close at exec. The copy that dup2 puts on descriptor 1 does not inherit the
    // flag, so the new program keeps its output.
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    // Made before the fork: the child of a process with threads may not
    // allocate.
    std::vector<char*> argv;
    for (const std::string& arg : args)
      argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    CrashChild child;
    child.pid = ::fork();
    // If exec fails, _exit leaves at once without running the test process's exit handlers, and
    // the parent sees the pipe end.
    if (child.pid == 0) {
      ::dup2(fds[1], 1);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    // The parent has closed its write end by now. If it stayed open, read() would block after the
    // child's death instead of returning 0.
    child.out = fds[0];
    return child;
  }

  // The next line, or nothing when the child ended or 20 s passed.
  std::optional<std::string> line() {
    // The buffer is searched before polling, because one read may bring several lines. With
    // "3\n4\n" buffered, the second call returns "4" without waiting.
    for (;;) {
      auto newline = buffer.find('\n');
      if (newline != std::string::npos) {
        std::string text = buffer.substr(0, newline);
        buffer.erase(0, newline + 1);
        return text;
      }
      pollfd waiting{out, POLLIN, 0};
      if (::poll(&waiting, 1, 20000) <= 0)
        return std::nullopt;
      char chunk[512];
      const ssize_t n = ::read(out, chunk, sizeof chunk);
      if (n <= 0)
        return std::nullopt;
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // Kills the child and keeps what it had written before it died.
  int kill_and_wait() {
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    char chunk[512];
    ssize_t n = 0;
    // The pipe still holds what the child wrote before the kill. After waitpid nothing more can
    // arrive, so reading to the end collects all of it.
    while ((n = ::read(out, chunk, sizeof chunk)) > 0)
      buffer.append(chunk, static_cast<std::size_t>(n));
    ::close(out);
    out = -1;
    return status;
  }

  // The complete lines left after the child ended.
  std::vector<std::string> rest() {
    // A tail without a newline stays in the buffer. The kill may cut "12" down to "1", which would
    // read as a wrong number.
    std::vector<std::string> lines;
    for (auto newline = buffer.find('\n'); newline != std::string::npos; newline = buffer.find('\n')) {
      lines.push_back(buffer.substr(0, newline));
      buffer.erase(0, newline + 1);
    }
    return lines;
  }
};

// Reads the rows through a plain SQLite connection, not database::connection(), and returns the
// payloads so that index i is position i.
std::vector<std::string> crash_payloads(const fs::path& path) {
  auto connection = sqlite::Connection::open(path.native()).value();
  auto rows = connection
                  .prepare("SELECT position, payload FROM conversation_messages WHERE project='/crash/project' AND "
                           "thread=1 ORDER BY position")
                  .value();
  std::vector<std::string> out;
  while (rows.step().value()) {
    EXPECT_EQ(rows.column_int64(0), static_cast<std::int64_t>(out.size())) << "no gap in positions";
    out.emplace_back(rows.column_text(1));
  }
  return out;
}

// Each printed number is taken as the count of messages covered by a returned save. After the
// kill, at least that many must be in the file, in order and readable.
TEST(StorageCrash, KilledSaversLoseNoReturnedSave) {
  engine::test::TempFolder temp;
  const fs::path path = temp / "conversations.sqlite3";
  // The fixed seed repeats the save counts and delays on each run; where the kill lands still
  // depends on the machine.
  std::mt19937 random(114);
  std::size_t returned = 0;
  std::vector<std::string> kept;
  for (int round = 0; round < 6; ++round) {
    // Each round starts over from what the file holds: a new window's first
    // save would conflict, so the child works on a fresh project row.
    fs::remove(path);
    // SQLite pairs these side files with the database by name, so leftovers of the last round must
    // not meet the new file.
    fs::remove(path.native() + "-wal");
    fs::remove(path.native() + "-shm");
    CrashChild child = CrashChild::start({STORAGE_CRASH_CHILD, "save", path.native()});
    const int saves = 1 + static_cast<int>(random() % 12);
    std::size_t reported = 0;
    for (int i = 0; i < saves; ++i) {
      auto line = child.line();
      ASSERT_TRUE(line.has_value()) << "the child stopped saving";
      reported = std::stoul(*line);
    }
    // Land the kill inside a later save.
    ::usleep(static_cast<useconds_t>(random() % 4000));
    child.kill_and_wait();
    // Saves may have returned between the last line() and the kill. Their numbers count too, and
    // the last one wins.
    for (const std::string& line : child.rest())
      reported = std::stoul(line);

    auto connection = database::connection(path);
    ASSERT_TRUE(connection.has_value()) << connection.error().message;
    auto stored = connection->prepare("SELECT revision, snapshot FROM conversations").value();
    ASSERT_TRUE(stored.step().value());
    const std::int64_t revision = stored.column_int64(0);
    auto snapshot = decode<Snapshot>(stored.column_text(1));
    ASSERT_TRUE(snapshot.has_value());
    ASSERT_TRUE(validate(*snapshot, revision).has_value());
    // The statement goes before its connection, and both go before crash_payloads() opens the file
    // again.
    stored = {};
    connection = {};
    const std::vector<std::string> payloads = crash_payloads(path);
    // More rows than reported is fine: the kill can fall after a commit but before its number was
    // printed.
    ASSERT_GE(payloads.size(), reported);
    EXPECT_EQ(payloads.size(), snapshot->threads[0].history_start);
    for (std::size_t i = 0; i < reported; ++i) {
      auto message = decode<SavedMessage>(payloads[i]);
      ASSERT_TRUE(message.has_value());
      EXPECT_EQ(message->time, static_cast<std::int64_t>(i));
      // "Message " is 8 characters, so the search from 8 finds the space after the number:
      // "Message 12 ..." is cut to "Message 12".
      EXPECT_EQ(message->body.view().substr(0, message->body.view().find(' ', 8)),
                "Message " + std::to_string(i));
    }
    // The next save succeeds on what was left.
    Snapshot next = *snapshot;
    next.threads[0].title = "After";
    EXPECT_TRUE(save(path, "/crash/project", revision, next, std::nullopt).has_value());
    returned += reported;
  }
  EXPECT_GT(returned, 0u);
}

TEST(StorageCrash, AKilledUpgradeLeavesVersionOneOrTwo) {
  engine::test::TempFolder temp;
  const fs::path path = temp / "conversations.sqlite3";
  Snapshot snapshot;
  SavedThread thread;
  thread.id = 1;
  // The rows give the upgrade enough work for a kill to land inside it.
  std::vector<SavedMessage> messages(3000);
  for (std::size_t i = 0; i < messages.size(); ++i)
    messages[i].body = fendrel::SharedString("Old message " + std::to_string(i));
  thread.messages = Shared<SavedMessage>(messages);
  snapshot.threads = {thread};
  snapshot.active = 1;
  snapshot.next_id = 2;
  const std::string v1 = json(snapshot).value();
  std::mt19937 random(113);
  for (int round = 0; round < 4; ++round) {
    fs::remove(path);
    fs::remove(path.native() + "-wal");
    fs::remove(path.native() + "-shm");
    {
      // This scope closes the connection before the child opens the same file.
      auto connection = sqlite::Connection::open(path.native()).value();
      ASSERT_TRUE(connection.exec(k_conversations_table));
      auto insert = connection.prepare("INSERT INTO conversations VALUES('/old',7,?1)").value();
      ASSERT_TRUE(insert.bind(1, std::string_view(v1)));
      ASSERT_TRUE(insert.run());
      ASSERT_TRUE(connection.exec("PRAGMA user_version=1"));
    }
    // Nothing is read from this child, so the kill may come before, during or after the upgrade.
    CrashChild child = CrashChild::start({STORAGE_CRASH_CHILD, "open", path.native()});
    ::usleep(static_cast<useconds_t>(random() % 60000));
    child.kill_and_wait();
    // Either the upgrade committed whole or the file is still version 1;
    // opening now finishes the job.
    auto connection = database::connection(path);
    ASSERT_TRUE(connection.has_value()) << connection.error().message;
    // A half-copied list or one copied twice would give another count. The revision stays 7
    // because an upgrade is not a save.
    EXPECT_EQ(connection->pragma_integer("SELECT COUNT(*) FROM conversation_messages").value(), 3000);
    EXPECT_EQ(connection->pragma_integer("SELECT revision FROM conversations").value(), 7);
  }
}

TEST(ConversationsDump, PrintsProjectsCountsAndAPage) {
  engine::test::TempFolder temp;
  const fs::path path = temp / "conversations.sqlite3";
  SavedThread a;
  a.id = 1;
  a.title = "First";
  a.messages = Shared<SavedMessage>({SavedMessage{Role::User, fendrel::SharedString("Hello\nthere"), {}, {}, 0, 0},
                                     SavedMessage{Role::Assistant, fendrel::SharedString("Hi"), {}, {}, 0, 0}});
  SavedThread b;
  b.id = 4;
  b.title = "Second";
  Snapshot snapshot;
  snapshot.threads = {a, b};
  snapshot.active = 1;
  snapshot.next_id = 5;
  // A project not yet stored is saved against revision 0. The second save passes 1, and the dump
  // then shows revision 2.
  ASSERT_TRUE(save(path, "/home/p", 0, snapshot, std::nullopt).has_value());
  ASSERT_TRUE(save(path, "/home/p", 1, snapshot, snapshot).has_value());

  // popen runs the command through a shell, which is why the path is quoted below. Only the output
  // is compared; the exit status is dropped.
  const auto run = [](const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[1024];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
      out.append(buffer, n);
    ::pclose(pipe);
    return out;
  };
  const std::string tool = std::string(CONVERSATIONS_DUMP) + " '" + path.native() + "'";
  EXPECT_EQ(run(tool), "project /home/p revision 2\n  thread 1 \"First\": 2 messages\n  thread 4 \"Second\": 0 messages\n");
  // Message 0 holds "Hello\nthere", but the page prints just its first line.
  EXPECT_EQ(run(tool + " /home/p 1"), "0 User: Hello\n1 Assistant: Hi\n");
  // The last argument is the position to start from, so 1 skips message 0.
  EXPECT_EQ(run(tool + " /home/p 1 1"), "1 Assistant: Hi\n");
}

}  // namespace
}  // namespace desktop::ai::storage::database
