// The conversations database on real files in temporary folders: the schema
// of a new file, the refusals that leave a file byte for byte as it was, the
// version-1 conversion, the revision check and the rows each save writes.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <csignal>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "desktop/ai/storage/database.h"
#include "desktop/ai/storage/persistence.h"
#include "desktop/ai/storage/validate.h"
#include "support/temp_folder.h"

namespace desktop::ai::storage::database {
namespace {

namespace fs = std::filesystem;

std::string dbtest_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

unsigned dbtest_mode(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

std::string dbtest_run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr)
    return out;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// A plain connection for looking at a file, without the opening's upgrade.
sqlite::Connection dbtest_raw(const fs::path& path) { return sqlite::Connection::open(path.native()).value(); }

std::int64_t dbtest_integer(const fs::path& path, const std::string& sql) {
  auto connection = dbtest_raw(path);
  return connection.pragma_integer(sql.c_str()).value();
}

std::vector<std::string> dbtest_texts(const fs::path& path, const std::string& sql) {
  auto connection = dbtest_raw(path);
  auto statement = connection.prepare(sql).value();
  std::vector<std::string> out;
  while (statement.step().value())
    out.emplace_back(statement.column_text(0));
  return out;
}

SavedMessage dbtest_message(std::string body) {
  SavedMessage message;
  message.role = Role::User;
  message.body = fendrel::SharedString(body);
  return message;
}

ActivityEntry dbtest_activity(std::uint64_t turn, std::uint64_t position, std::string id) {
  ActivityEntry entry;
  entry.turn = turn;
  entry.position = position;
  entry.item.id = std::move(id);
  return entry;
}

SavedThread dbtest_thread(std::uint64_t id, std::size_t messages) {
  SavedThread thread;
  thread.id = id;
  thread.title = "T" + std::to_string(id);
  std::vector<SavedMessage> list;
  for (std::size_t i = 0; i < messages; ++i)
    list.push_back(dbtest_message("Message " + std::to_string(i)));
  thread.messages = Shared<SavedMessage>(std::move(list));
  thread.turn = 2;
  return thread;
}

Snapshot dbtest_snapshot(std::vector<SavedThread> threads) {
  Snapshot snapshot;
  snapshot.threads = std::move(threads);
  snapshot.active = snapshot.threads.front().id;
  for (const auto& thread : snapshot.threads)
    snapshot.next_id = std::max(snapshot.next_id, thread.id + 1);
  snapshot.imports_settled = true;
  return snapshot;
}

// A version-1 file: the snapshot table alone, whole snapshots in it.
void dbtest_make_v1(const fs::path& path, const std::vector<std::tuple<std::string, std::int64_t, std::string>>& rows) {
  auto connection = dbtest_raw(path);
  ASSERT_TRUE(connection.exec(k_conversations_table));
  for (const auto& [project, revision, snapshot] : rows) {
    auto insert = connection.prepare("INSERT INTO conversations VALUES(?1,?2,?3)").value();
    ASSERT_TRUE(insert.bind(1, std::string_view(project)));
    ASSERT_TRUE(insert.bind(2, revision));
    ASSERT_TRUE(insert.bind(3, std::string_view(snapshot)));
    ASSERT_TRUE(insert.run());
  }
  ASSERT_TRUE(connection.exec("PRAGMA user_version=1"));
}

TEST(ConversationsDatabase, ANewPathGetsTheSchemaPrivately) {
  engine::test::TempFolder temp;
  const fs::path path = temp / "data/deeper/conversations.sqlite3";
  auto connection = database::connection(path);
  ASSERT_TRUE(connection.has_value()) << connection.error().message;
  EXPECT_EQ(connection->pragma_integer("PRAGMA user_version").value(), 2);
  connection = {};
  EXPECT_EQ(dbtest_run("sqlite3 '" + path.native() + "' .schema"),
            "CREATE TABLE conversations(project TEXT PRIMARY KEY NOT NULL, revision INTEGER NOT NULL, snapshot "
            "TEXT NOT NULL);\n"
            "CREATE TABLE conversation_messages(project TEXT NOT NULL, thread INTEGER NOT NULL, position INTEGER NOT "
            "NULL, payload TEXT NOT NULL, search TEXT NOT NULL, PRIMARY KEY(project, thread, position));\n"
            "CREATE TABLE conversation_items(project TEXT NOT NULL, thread INTEGER NOT NULL, kind INTEGER NOT NULL, "
            "item_key TEXT NOT NULL, position INTEGER NOT NULL, payload TEXT NOT NULL, PRIMARY KEY(project, thread, "
            "kind, item_key));\n"
            "CREATE INDEX conversation_item_positions ON conversation_items(project, thread, position);\n");
  EXPECT_EQ(dbtest_texts(path, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
  EXPECT_EQ(dbtest_mode(temp / "data"), 0700u);
  EXPECT_EQ(dbtest_mode(temp / "data/deeper"), 0700u);
  EXPECT_EQ(dbtest_mode(path), 0600u);

  // A save leaves its -wal and -shm files as private as the database.
  auto reopened = database::connection(path);
  ASSERT_TRUE(reopened.has_value());
  ASSERT_TRUE(save(path, "/p", 0, dbtest_snapshot({dbtest_thread(1, 1)}), std::nullopt).has_value());
  EXPECT_EQ(dbtest_mode(path.native() + "-wal"), 0600u);
  EXPECT_EQ(dbtest_mode(path.native() + "-shm"), 0600u);
  reopened = {};
  // The guest account is written once, by the first load that misses it.
  auto first = database::connection(path).value();
  ensure_guest(first);
  ensure_guest(first);
  auto ids = dbtest_texts(path, "SELECT id FROM user_accounts");
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(ids[0].size(), 36u);
  EXPECT_EQ(ids[0][14], '4');
}

TEST(ConversationsDatabase, RefusalsLeaveTheFileAsItWas) {
  engine::test::TempFolder temp;
  struct Case {
    const char* what;
    fs::path path;
    std::string message;
  };
  std::vector<Case> cases;

  const fs::path newer = temp / "newer.sqlite3";
  {
    auto connection = dbtest_raw(newer);
    ASSERT_TRUE(connection.exec("CREATE TABLE conversations(x); PRAGMA user_version=3;"));
  }
  cases.push_back({"user_version 3", newer, std::string(k_newer)});

  // Another program's file under our name: its tables are never joined by
  // ours, whatever its user_version says.
  struct Foreign {
    const char* what;
    const char* sql;
  };
  const Foreign foreign[] = {
      {"another program's id", "CREATE TABLE notes(x); INSERT INTO notes VALUES(1); PRAGMA application_id=7;"},
      {"another id on our schema", "CREATE TABLE conversations(x); PRAGMA user_version=2; PRAGMA application_id=7;"},
      {"tables of its own and no id", "CREATE TABLE notes(x); INSERT INTO notes VALUES(1);"},
      {"its own tables and our version", "CREATE TABLE notes(x); PRAGMA user_version=2;"},
      {"no tables but a version", "PRAGMA user_version=1;"},
  };
  for (const Foreign& f : foreign) {
    const fs::path path = temp / (std::string(f.what) + ".sqlite3");
    {
      auto connection = dbtest_raw(path);
      ASSERT_TRUE(connection.exec(f.sql)) << f.what;
    }
    cases.push_back({f.what, path, std::string(k_foreign)});
  }

  const fs::path text = temp / "text/conversations.sqlite3";
  fs::create_directories(text.parent_path());
  std::ofstream(text) << "not a database, only some text that is long enough to fill a header......\n";
  cases.push_back({"a text file", text, "file is not a database"});
  const fs::path damaged = temp / "damaged/conversations.sqlite3";
  fs::create_directories(damaged.parent_path());
  ASSERT_TRUE(save(damaged, "/p", 0, dbtest_snapshot({dbtest_thread(1, 3)}), std::nullopt).has_value());
  for (const char* suffix : {"-wal", "-shm"})
    fs::remove(damaged.native() + suffix);
  {
    // The schema's page, past the file's header, overwritten.
    std::fstream file(damaged, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(100);
    const std::string junk(400, '\xa5');
    file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  cases.push_back({"a file with a damaged page", damaged, "database disk image is malformed"});

  const fs::path bad_first = temp / "bad_first.sqlite3";
  dbtest_make_v1(bad_first, {{"/a", 1, "{\"active\":"}});
  cases.push_back({"a bad version-1 snapshot", bad_first, std::string(k_unreadable)});

  const std::string good = database::json(dbtest_snapshot({dbtest_thread(1, 2)})).value();
  const fs::path bad_second = temp / "bad_second.sqlite3";
  dbtest_make_v1(bad_second, {{"/a", 3, good}, {"/b", 1, "[[[["}});
  cases.push_back({"a bad second project", bad_second, std::string(k_unreadable)});

  const fs::path invalid = temp / "invalid.sqlite3";
  dbtest_make_v1(invalid, {{"/a", 0, good}});
  cases.push_back({"an invalid version-1 snapshot", invalid, std::string(k_invalid_state)});

  const fs::path nested = temp / "nested.sqlite3";
  dbtest_make_v1(nested, {{"/a", 1, std::string(128, '[') + std::string(128, ']')}});
  cases.push_back({"a snapshot nested 128 levels", nested, std::string(k_unreadable)});

  const fs::path folder = temp / "folder/conversations.sqlite3";
  fs::create_directories(folder);
  cases.push_back({"a folder", folder, "unable to open database file"});

  const fs::path device = temp / "device.sqlite3";
  fs::create_symlink("/dev/null", device);
  cases.push_back({"a link to a device", device, "unable to open database file"});

  for (const Case& c : cases) {
    const std::string before = fs::is_regular_file(c.path) ? dbtest_bytes(c.path) : std::string();
    auto connection = database::connection(c.path);
    ASSERT_FALSE(connection.has_value()) << c.what;
    EXPECT_EQ(connection.error().message, c.message) << c.what;
    connection = {};
    if (fs::is_regular_file(c.path)) {
      EXPECT_EQ(dbtest_bytes(c.path), before) << c.what;
    }
    // A refused file is refused the same way again: nothing was repaired.
    EXPECT_EQ(database::connection(c.path).error().message, c.message) << c.what;
  }
  EXPECT_EQ(dbtest_integer(bad_second, "PRAGMA user_version"), 1);
  EXPECT_EQ(dbtest_texts(bad_second, "SELECT name FROM sqlite_master WHERE name='conversation_messages'").size(), 0u);
  EXPECT_FALSE(database::connection(fs::path(std::string("/tmp/a\0b", 8))).has_value());

  // An empty file is a new database, as one cut short before its first
  // commit would be.
  const fs::path empty = temp / "empty.sqlite3";
  std::ofstream(empty).close();
  ASSERT_TRUE(database::connection(empty).has_value());
  EXPECT_EQ(dbtest_integer(empty, "PRAGMA user_version"), 2);
  EXPECT_EQ(dbtest_integer(empty, "PRAGMA application_id"), k_application_id);
}

// Files of ours from before the application id keep working and get it; a
// new file has it from the start.
TEST(ConversationsDatabase, OurFilesWithoutTheApplicationIdAreAdopted) {
  engine::test::TempFolder temp;
  const fs::path fresh = temp / "fresh/conversations.sqlite3";
  ASSERT_TRUE(database::connection(fresh).has_value());
  EXPECT_EQ(dbtest_integer(fresh, "PRAGMA application_id"), k_application_id);

  const fs::path current = temp / "current.sqlite3";
  ASSERT_TRUE(database::connection(current).has_value());
  ASSERT_TRUE(save(current, "/p", 0, dbtest_snapshot({dbtest_thread(1, 2)}), std::nullopt).has_value());
  dbtest_raw(current).exec("PRAGMA application_id=0").value();
  ASSERT_EQ(dbtest_integer(current, "PRAGMA application_id"), 0);
  ASSERT_TRUE(database::connection(current).has_value());
  EXPECT_EQ(dbtest_integer(current, "PRAGMA application_id"), k_application_id);
  EXPECT_EQ(dbtest_texts(current, "SELECT project FROM conversations"), std::vector<std::string>{"/p"});

  const fs::path old = temp / "old.sqlite3";
  dbtest_make_v1(old, {{"/a", 1, database::json(dbtest_snapshot({dbtest_thread(1, 1)})).value()}});
  ASSERT_TRUE(database::connection(old).has_value());
  EXPECT_EQ(dbtest_integer(old, "PRAGMA application_id"), k_application_id);
  EXPECT_EQ(dbtest_integer(old, "PRAGMA user_version"), 2);
}

// Runs `f` in a forked child and gives back the text it returned.
template <class F>
std::string dbtest_child_report(F f) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0)
    return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    const std::string report = f();
    const ssize_t wrote = ::write(pipe_fds[1], report.data(), report.size());
    ::_exit(wrote == static_cast<ssize_t>(report.size()) ? 0 : 1);
  }
  ::close(pipe_fds[1]);
  std::string out;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0)
    out.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return out;
}

// Runs `f` in a child process in which `folder` cannot be written, and
// gives back what it returned. The superuser writes through permission
// bits, so for it the folder is mounted read-only in a mount namespace of
// the child's own; anyone else gets the bits.
template <class F>
std::string dbtest_in_read_only(const fs::path& folder, F f) {
  const bool superuser = ::geteuid() == 0;
  if (!superuser) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
      fs::permissions(entry.path(), fs::perms::owner_read);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  }
  std::string out = dbtest_child_report([&]() -> std::string {
    if (superuser && (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                      ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                      ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0))
      return std::string("no read-only mount: ") + std::strerror(errno);
    return f();
  });
  if (!superuser) {
    fs::permissions(folder, fs::perms::owner_all);
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
      fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write);
  }
  return out;
}

// A data folder that cannot be written: the history is read through a
// read-only connection, which changes nothing, and every other opening names
// the folder as the cause.
TEST(ConversationsDatabase, AReadOnlyFolderIsReadAndNamedAsTheCause) {
  engine::test::TempFolder temp;
  const fs::path folder = temp / "data";
  const fs::path path = folder / "conversations.sqlite3";
  ASSERT_TRUE(save(path, "/p", 0, dbtest_snapshot({dbtest_thread(1, 2)}), std::nullopt).has_value());
  const std::string before = dbtest_bytes(path);
  const std::string message = "Saved conversations are shown read-only because " + folder.string() +
                              " cannot be written. Make the folder writable, then choose Retry.";
  const std::string report = dbtest_in_read_only(folder, [&] {
    std::string out = read_only_message(path).value_or("writable") + "\n";
    auto written = database::connection(path);
    out += written ? "opened for writing" : written.error().message;
    out += "\n";
    std::optional<std::string> read_only;
    auto read = reading(path, &read_only);
    if (!read)
      return out + read.error().message;
    out += read_only == message ? "read-only " : "read-write ";
    out += std::to_string(read->pragma_integer("SELECT count(*) FROM conversation_messages").value_or(-1));
    return out;
  });
  EXPECT_EQ(report, message + "\n" + message + "\nread-only 2");
  EXPECT_EQ(dbtest_bytes(path), before) << "nothing was written";
  EXPECT_EQ(read_only_message(path), std::nullopt);
}

// Runs `f` in a child process in which `folder` is a 2 MiB file system
// holding only `file_name` with `bytes` and a file that fills the rest, and
// gives back what it returned. The file system is mounted in a mount
// namespace of the child's own; someone other than the superuser gets that
// in a user namespace, as themselves.
template <class F>
std::string dbtest_on_full_disk(const fs::path& folder, const std::string& file_name, const std::string& bytes, F f) {
  const uid_t user = ::geteuid();
  const gid_t group = ::getegid();
  return dbtest_child_report([&]() -> std::string {
    const auto write_file = [](const fs::path& path, const std::string& text) {
      std::ofstream out(path, std::ios::binary);
      out << text;
      out.flush();
      return static_cast<bool>(out);
    };
    bool entered = user == 0 ? ::unshare(CLONE_NEWNS) == 0 : ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0;
    if (entered && user != 0)
      entered = write_file("/proc/self/setgroups", "deny") &&
                write_file("/proc/self/uid_map", std::to_string(user) + " " + std::to_string(user) + " 1") &&
                write_file("/proc/self/gid_map", std::to_string(group) + " " + std::to_string(group) + " 1");
    if (!entered || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tavrolith-test", folder.c_str(), "tmpfs", 0, "size=2m,mode=0700") != 0)
      return std::string("no small file system: ") + std::strerror(errno);
    if (!write_file(folder / file_name, bytes))
      return "cannot place the file";
    // Filled with blocks, then with single bytes, up to the last one.
    std::FILE* filler = std::fopen((folder / "filler").c_str(), "wb");
    if (filler == nullptr)
      return "cannot make the filler";
    std::setvbuf(filler, nullptr, _IONBF, 0);
    const std::string block(4096, 'f');
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
    }
    while (std::fputc('f', filler) != EOF) {
    }
    std::fclose(filler);
    return f();
  });
}

// A full disk under the data folder: the saved chats are still read, through
// a read-only connection that changes nothing, with a notice that names the
// full disk as the reason they cannot be saved; writing names it too.
TEST(ConversationsDatabase, AFullDiskIsReadAndNamedAsTheCause) {
  engine::test::TempFolder temp;
  const fs::path made = temp / "made.sqlite3";
  ASSERT_TRUE(save(made, "/p", 0, dbtest_snapshot({dbtest_thread(1, 2)}), std::nullopt).has_value());
  const std::string bytes = dbtest_bytes(made);
  const fs::path folder = temp / "data";
  fs::create_directories(folder);
  const fs::path path = folder / "conversations.sqlite3";
  const std::string message = "Saved conversations are shown read-only because the disk holding " + folder.string() +
                              " is full. Free some space, then choose Retry.";
  const std::string report = dbtest_on_full_disk(folder, path.filename(), bytes, [&] {
    std::string out;
    std::optional<std::string> read_only;
    auto read = reading(path, &read_only);
    if (!read)
      return "not read: " + read.error().message;
    out += (read_only ? *read_only : std::string("read-write")) + "\n";
    out += std::to_string(read->pragma_integer("SELECT count(*) FROM conversation_messages").value_or(-1)) + "\n";
    base::Result<LoadResult> loaded = read_saved(path, "/p");
    if (!loaded)
      return out + "not loaded: " + loaded.error().message;
    out += loaded->read_only.value_or("no notice") + "\n";
    out += std::to_string(loaded->snapshot ? loaded->snapshot->threads.size() : 0) + "\n";
    auto saved = save(path, "/p", 1, dbtest_snapshot({dbtest_thread(1, 3)}), std::nullopt);
    out += saved ? std::string("saved") : "not saved";
    out += dbtest_bytes(path) == bytes ? " unchanged" : " changed";
    return out;
  });
  EXPECT_EQ(report, message + "\n2\n" + message + "\n1\nnot saved unchanged");
}

TEST(ConversationsDatabase, AVersionOneFileBecomesRows) {
  engine::test::TempFolder temp;
  const fs::path path = temp / "conversations.sqlite3";
  SavedThread a = dbtest_thread(1, 3);
  a.history_start = 2;
  a.activities = Shared<ActivityEntry>({dbtest_activity(1, 3, "x"), dbtest_activity(2, 4, "x")});
  changes::ChangeEntry change;
  change.turn = 2;
  change.position = 4;
  a.changes = Shared<changes::ChangeEntry>({change});
  const Snapshot first = dbtest_snapshot({a, dbtest_thread(2, 1)});
  const Snapshot second = dbtest_snapshot({dbtest_thread(5, 2)});
  dbtest_make_v1(path, {{"/one", 4, database::json(first).value()}, {"/two", 9, database::json(second).value()}});

  ASSERT_TRUE(database::connection(path).has_value());
  EXPECT_EQ(dbtest_integer(path, "PRAGMA user_version"), 2);
  EXPECT_EQ(dbtest_texts(path, "SELECT project||':'||revision FROM conversations ORDER BY project"),
            (std::vector<std::string>{"/one:4", "/two:9"}));
  EXPECT_EQ(dbtest_texts(path, "SELECT project||':'||thread||':'||position FROM conversation_messages ORDER BY 1"),
            (std::vector<std::string>{"/one:1:2", "/one:1:3", "/one:1:4", "/one:2:0", "/two:5:0", "/two:5:1"}));
  EXPECT_EQ(dbtest_texts(path, "SELECT kind||':'||item_key||':'||position FROM conversation_items ORDER BY 1"),
            (std::vector<std::string>{"0:1:x:3", "0:2:x:4", "1:2:4"}));
  auto stored = decode<Snapshot>(dbtest_texts(path, "SELECT snapshot FROM conversations WHERE project='/one'")[0]);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(*stored, metadata(first));
  EXPECT_EQ(stored->threads[0].history_start, 5u);
  EXPECT_TRUE(stored->threads[0].messages->empty());
  EXPECT_TRUE(stored->threads[0].activities->empty());
}

TEST(ConversationsDatabase, TwoProgramsOpenOneVersionOneFile) {
  engine::test::TempFolder temp;
  const fs::path path = temp / "conversations.sqlite3";
  dbtest_make_v1(path, {{"/one", 2, database::json(dbtest_snapshot({dbtest_thread(1, 50)})).value()}});
  std::vector<pid_t> children;
  for (int i = 0; i < 2; ++i) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto connection = database::connection(path);
      if (connection)
        ensure_guest(*connection);
      ::_exit(connection ? 0 : 1);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(dbtest_integer(path, "PRAGMA user_version"), 2);
  EXPECT_EQ(dbtest_integer(path, "SELECT COUNT(*) FROM conversation_messages"), 50);
  EXPECT_EQ(dbtest_integer(path, "SELECT COUNT(*) FROM user_accounts"), 1);
}

// Several connections, each on its own thread, open one path that does not
// exist yet, all at once: whoever makes the file, every other one sees either
// nothing or the whole new schema, never a file half made and so "another
// program's".
TEST(ConversationsDatabase, ConnectionsOpeningOneNewPathAtOnceAllSucceed) {
  constexpr int k_rounds = 150;
  constexpr int k_openers = 4;
  engine::test::TempFolder temp;
  for (int round = 0; round < k_rounds; ++round) {
    const fs::path path = temp / ("round-" + std::to_string(round)) / "conversations.sqlite3";
    std::latch start(k_openers);
    std::vector<std::string> errors(k_openers);
    std::vector<std::thread> openers;
    for (int i = 0; i < k_openers; ++i)
      openers.emplace_back([&, i] {
        start.arrive_and_wait();
        auto opened = database::connection(path);
        if (!opened)
          errors[i] = opened.error().message;
      });
    for (std::thread& opener : openers)
      opener.join();
    for (int i = 0; i < k_openers; ++i)
      ASSERT_EQ(errors[i], "") << "round " << round << ", opener " << i;
    ASSERT_EQ(dbtest_integer(path, "PRAGMA user_version"), k_version) << "round " << round;
    ASSERT_EQ(dbtest_integer(path, "PRAGMA application_id"), k_application_id) << "round " << round;
  }
}

TEST(ConversationsDatabase, SaveRevisionsAndConflicts) {
  engine::test::TempFolder temp;
  const fs::path path = temp / "conversations.sqlite3";
  const Snapshot snapshot = dbtest_snapshot({dbtest_thread(1, 3)});
  EXPECT_EQ(save(path, "/p", 0, snapshot, std::nullopt).value(), 1);
  EXPECT_EQ(dbtest_integer(path, "SELECT COUNT(*) FROM conversation_messages"), 3);
  // A first save that finds a row already there.
  EXPECT_EQ(save(path, "/p", 0, snapshot, std::nullopt).error().message, k_conflict);
  // Two windows at revision 1: the first wins, the second keeps its edits.
  Snapshot other = snapshot;
  other.threads[0].title = "Other";
  EXPECT_EQ(save(path, "/p", 1, snapshot, snapshot).value(), 2);
  EXPECT_EQ(save(path, "/p", 1, other, snapshot).error().message, k_conflict);
  EXPECT_EQ(decode<Snapshot>(dbtest_texts(path, "SELECT snapshot FROM conversations")[0])->threads[0].title, "T1");
  // The largest revision cannot move on; the row stays.
  const std::string before = dbtest_texts(path, "SELECT revision||snapshot FROM conversations")[0];
  EXPECT_EQ(save(path, "/p", INT64_MAX, snapshot, snapshot).error().message, k_exhausted);
  EXPECT_EQ(dbtest_texts(path, "SELECT revision||snapshot FROM conversations")[0], before);

  // Two project paths that are not UTF-8 share one key.
  EXPECT_EQ(project_key("/x\xff"), "/x\xef\xbf\xbd");
  EXPECT_EQ(save(path, "/x\xff", 0, snapshot, std::nullopt).value(), 1);
  EXPECT_EQ(save(path, "/x\xfe", 0, snapshot, std::nullopt).error().message, k_conflict);
  EXPECT_EQ(dbtest_texts(path, "SELECT project FROM conversations WHERE project<>'/p'"),
            std::vector<std::string>{"/x\xef\xbf\xbd"});
}

// Runs write_rows on its own connection and gives the rows it changed.
std::int64_t dbtest_write(const fs::path& path, const Snapshot& snapshot, const std::optional<Snapshot>& previous) {
  auto connection = database::connection(path).value();
  auto transaction = sqlite::Transaction::begin(connection, sqlite::Transaction::Mode::Immediate).value();
  const std::int64_t before = connection.total_changes();
  EXPECT_TRUE(write_rows(transaction, "/p", snapshot, previous).has_value());
  const std::int64_t changed = connection.total_changes() - before;
  EXPECT_TRUE(transaction.commit().has_value());
  return changed;
}

TEST(ConversationsDatabase, RowsWrittenPerSave) {
  engine::test::TempFolder temp;
  const fs::path path = temp / "conversations.sqlite3";
  SavedThread thread = dbtest_thread(1, 10);
  thread.activities = Shared<ActivityEntry>({dbtest_activity(1, 7, "a"), dbtest_activity(1, 8, "b"),
                                             dbtest_activity(1, 9, "c"), dbtest_activity(2, 8, "a")});
  changes::ChangeEntry change;
  change.turn = 1;
  change.position = 8;
  thread.changes = Shared<changes::ChangeEntry>({change});
  const Snapshot first = dbtest_snapshot({thread, dbtest_thread(2, 2)});
  EXPECT_EQ(dbtest_write(path, first, std::nullopt), 10 + 4 + 1 + 2);
  // The same lists again: no row statement changes anything.
  EXPECT_EQ(dbtest_write(path, first, first), 0);
  // Equal entries in new lists are skipped one by one; one new message is
  // the only row.
  Snapshot grown = first;
  auto messages = thread.messages.get();
  messages.push_back(dbtest_message("New"));
  grown.threads[0].messages = Shared<SavedMessage>(messages);
  grown.threads[0].activities = Shared<ActivityEntry>(thread.activities.get());
  EXPECT_EQ(dbtest_write(path, grown, first), 1);

  // Truncation from 11 to 8: positions 8, 9 and 10 go, items above 8 go and
  // items at 8 stay; an activity that stays under its key moves; thread 2 is
  // removed.
  Snapshot cut = grown;
  messages.resize(8);
  cut.threads[0].messages = Shared<SavedMessage>(messages);
  cut.threads[0].activities = Shared<ActivityEntry>({dbtest_activity(1, 3, "a"), dbtest_activity(1, 8, "b"),
                                                     dbtest_activity(2, 8, "a")});
  cut.threads.pop_back();
  dbtest_write(path, cut, grown);
  EXPECT_EQ(dbtest_texts(path, "SELECT thread||':'||position FROM conversation_messages ORDER BY thread, position"),
            (std::vector<std::string>{"1:0", "1:1", "1:2", "1:3", "1:4", "1:5", "1:6", "1:7"}));
  EXPECT_EQ(dbtest_texts(path, "SELECT kind||':'||item_key||':'||position FROM conversation_items ORDER BY 1"),
            (std::vector<std::string>{"0:1:a:3", "0:1:b:8", "0:2:a:8", "1:1:8"}));
}

TEST(ConversationsDatabase, SearchTextIsTheLowerCasedBody) {
  engine::test::TempFolder temp;
  const fs::path path = temp / "conversations.sqlite3";
  SavedThread thread = dbtest_thread(1, 0);
  thread.messages = Shared<SavedMessage>(
      {dbtest_message("Hello World  "), dbtest_message("ÉCOLE Ça Ünïcode"), dbtest_message("ΟΔΟΣ Σ ΣΑΣ"),
       dbtest_message("İstanbul"), dbtest_message("日本語 ТЕКСТ")});
  ASSERT_TRUE(save(path, "/p", 0, dbtest_snapshot({thread}), std::nullopt).has_value());
  EXPECT_EQ(dbtest_texts(path, "SELECT search FROM conversation_messages ORDER BY position"),
            (std::vector<std::string>{"hello world  ", "école ça ünïcode", "οδος σ σας", "i\u0307stanbul",
                                      "日本語 текст"}));
}

TEST(ConversationsDatabase, ADiskThatFillsDuringASaveChangesNothing) {
  engine::test::TempFolder temp;
  const fs::path path = temp / "conversations.sqlite3";
  const Snapshot small = dbtest_snapshot({dbtest_thread(1, 2)});
  ASSERT_EQ(save(path, "/p", 0, small, std::nullopt).value(), 1);
  {
    // Move everything into the main file so that its bytes are the record.
    auto connection = dbtest_raw(path);
    ASSERT_TRUE(connection.exec("PRAGMA wal_checkpoint(TRUNCATE)"));
  }
  const std::string before = dbtest_bytes(path);
  SavedThread big = dbtest_thread(1, 0);
  big.messages = Shared<SavedMessage>(std::vector<SavedMessage>(400, dbtest_message(std::string(4000, 'z'))));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Files may grow by 64 KiB at most; past that a write fails as on a full
    // disk.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{static_cast<rlim_t>(before.size() + 65536), static_cast<rlim_t>(before.size() + 65536)};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    auto saved = save(path, "/p", 1, dbtest_snapshot({big}), small);
    ::_exit(saved ? 1 : (saved.error().message.empty() ? 2 : 0));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the save must fail with a message";
  EXPECT_EQ(dbtest_bytes(path), before);
  // The file still reads as it was and takes the next save.
  EXPECT_EQ(dbtest_integer(path, "SELECT revision FROM conversations"), 1);
  EXPECT_EQ(dbtest_integer(path, "SELECT COUNT(*) FROM conversation_messages"), 2);
  EXPECT_EQ(save(path, "/p", 1, dbtest_snapshot({big}), small).value(), 2);
}

TEST(ConversationsDatabase, TheStatementCacheKeepsSixteen) {
  engine::test::TempFolder temp;
  auto connection = database::connection(temp / "c.sqlite3").value();
  std::vector<std::string> texts;
  for (int i = 0; i < 20; ++i)
    texts.push_back("SELECT " + std::to_string(i));
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 20; ++i) {
      sqlite::Statement* statement = connection.cached(texts[i]).value();
      ASSERT_TRUE(statement->step().value());
      EXPECT_EQ(statement->column_int64(0), i);
    }
  // A statement that cannot be prepared is an error, not a cache entry.
  EXPECT_FALSE(connection.cached("SELEKT").has_value());
}

}  // namespace
}  // namespace desktop::ai::storage::database
