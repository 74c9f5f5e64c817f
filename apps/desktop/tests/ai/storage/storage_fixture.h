// Real conversations files for the storage tests: a file in a temporary
// folder with the current schema, saved snapshots written through the real
// writer, and raw rows for the damage a writer never makes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/ai/storage/database.h"
#include "support/temp_folder.h"

namespace desktop::ai::storage_testing {

namespace database = storage::database;

// The remaining fields keep their defaults, so two messages made here differ in role and body
// alone.
inline storage::SavedMessage message(std::string body, Role role = Role::User) {
  storage::SavedMessage made;
  made.role = role;
  made.body = fendrel::SharedString(std::move(body));
  return made;
}

// The title is the same for each entry, so tests tell entries apart by turn, position, id and
// state.
inline ActivityEntry activity(std::uint64_t turn, std::uint64_t position, std::string id,
                              engine::protocol::ActivityState state = engine::protocol::ActivityState::Completed) {
  ActivityEntry entry;
  entry.turn = turn;
  entry.position = position;
  entry.item.id = std::move(id);
  entry.item.title = "Run tests";
  entry.item.state = state;
  return entry;
}

inline changes::ChangeEntry change(std::uint64_t turn, std::uint64_t position) {
  changes::ChangeEntry entry;
  entry.turn = turn;
  entry.position = position;
  // emplace_back returns the new element, so this adds one file and names it in a single step.
  entry.changes.files.emplace_back().path = "src/main.cpp";
  return entry;
}

// A saved thread of `count` messages "Message 0" … (user and agent by
// turns), at turn 1.
inline storage::SavedThread thread(std::uint64_t id, std::size_t count, std::string title = "") {
  storage::SavedThread made;
  made.id = id;
  // An empty title selects the generated one: thread(1, 2) is \"Thread 1\" in \"session-1\", with
  // \"Message 0\" from the user and \"Message 1\" from the assistant.
  made.title = title.empty() ? "Thread " + std::to_string(id) : std::move(title);
  made.turn = 1;
  made.session_id = "session-" + std::to_string(id);
  std::vector<storage::SavedMessage> messages;
  for (std::size_t i = 0; i < count; ++i)
    messages.push_back(message("Message " + std::to_string(i), i % 2 == 0 ? Role::User : Role::Assistant));
  made.messages = storage::Shared<storage::SavedMessage>(std::move(messages));
  return made;
}

// `active` is an index into the threads, while the snapshot stores that thread's id.
inline storage::Snapshot snapshot(std::vector<storage::SavedThread> threads, std::size_t active = 0) {
  storage::Snapshot made;
  made.threads = std::move(threads);
  // Reads from the moved-to list, as the parameter is empty by now. at() throws for an index out
  // of range, so at least one thread is required.
  made.active = made.threads.at(active).id;
  for (const storage::SavedThread& t : made.threads)
    made.next_id = std::max(made.next_id, t.id + 1);
  made.imports_settled = true;
  return made;
}

// One conversations file in a fresh temporary folder.
struct StorageFile {
  // Must stay above `path`, whose initializer reads it; members are initialized in the order they
  // are declared.
  engine::test::TempFolder folder;
  std::filesystem::path path = folder.path() / "conversations.sqlite3";
  // The key under which rows are stored and looked up. Nothing here creates such a folder.
  std::string project = "/home/ann/web";

  // Saves `made` as the project's next revision through the real writer.
  std::int64_t save(const storage::Snapshot& made, std::int64_t revision = 0,
                    const std::optional<storage::Snapshot>& previous = std::nullopt) {
    // `revision` is the one the caller takes to be stored, 0 for a first save, which then returns
    // 1.
    base::Result<std::int64_t> saved = database::save(path, project, revision, made, previous);
    EXPECT_TRUE(saved.has_value()) << saved.error().message;
    // A failure has already been recorded above; -1 can't be mistaken for a stored revision.
    return saved.value_or(-1);
  }
  storage::sqlite::Connection open() {
    // Each helper opens its own connection and drops it on return, so it reads what was really
    // written to the file and holds nothing open between calls.
    base::Result<storage::sqlite::Connection> opened = database::connection(path);
    EXPECT_TRUE(opened.has_value()) << opened.error().message;
    return std::move(opened).value();
  }
  void exec(const std::string& sql) {
    storage::sqlite::Connection connection = open();
    base::Result<void> done = connection.exec(sql.c_str());
    // A failed ASSERT leaves this helper but not the test that called it, which runs on with the
    // failure recorded.
    ASSERT_TRUE(done.has_value()) << done.error().message << " in " << sql;
  }
  // A message row as the writer would store it, but placed by hand.
  void message_row(std::uint64_t thread, std::int64_t position, const std::string& payload,
                   const std::string& search = "") {
    storage::sqlite::Connection connection = open();
    auto insert = connection
                      .prepare("INSERT INTO conversation_messages(project,thread,position,payload,search) "
                               "VALUES(?1,?2,?3,?4,?5)")
                      .value();
    ASSERT_TRUE(insert.bind(1, std::string_view(project)));
    ASSERT_TRUE(insert.bind(2, static_cast<std::int64_t>(thread)));
    ASSERT_TRUE(insert.bind(3, position));
    // The payload goes in as given, without being parsed, so a test can store text that is not a
    // valid message.
    ASSERT_TRUE(insert.bind(4, std::string_view(payload)));
    ASSERT_TRUE(insert.bind(5, std::string_view(search)));
    ASSERT_TRUE(insert.run());
  }
  void item_row(std::uint64_t thread, std::int64_t kind, const std::string& key, std::int64_t position,
                const std::string& payload) {
    storage::sqlite::Connection connection = open();
    auto insert = connection
                      .prepare("INSERT INTO conversation_items(project,thread,kind,item_key,position,payload) "
                               "VALUES(?1,?2,?3,?4,?5,?6)")
                      .value();
    ASSERT_TRUE(insert.bind(1, std::string_view(project)));
    ASSERT_TRUE(insert.bind(2, static_cast<std::int64_t>(thread)));
    // `kind` is the raw stored number and isn't checked here, so values the writer wouldn't use
    // are possible too.
    ASSERT_TRUE(insert.bind(3, kind));
    ASSERT_TRUE(insert.bind(4, std::string_view(key)));
    ASSERT_TRUE(insert.bind(5, position));
    ASSERT_TRUE(insert.bind(6, std::string_view(payload)));
    ASSERT_TRUE(insert.run());
  }
  // The project's stored revision; 0 without a row.
  std::int64_t revision() {
    storage::sqlite::Connection connection = open();
    auto select = connection.prepare("SELECT revision FROM conversations WHERE project=?1").value();
    EXPECT_TRUE(select.bind(1, std::string_view(project)));
    // A failed step counts as no row, so 0 also covers a query that could not run.
    const bool row = select.step().value_or(false);
    return row ? select.column_int64(0) : 0;
  }
  // The stored snapshot's text.
  std::string stored() {
    storage::sqlite::Connection connection = open();
    auto select = connection.prepare("SELECT snapshot FROM conversations WHERE project=?1").value();
    EXPECT_TRUE(select.bind(1, std::string_view(project)));
    const bool row = select.step().value_or(false);
    // Copies the text out, because SQLite's column memory doesn't outlive the statement, which
    // ends with this method.
    return row ? std::string(select.column_text(0)) : std::string();
  }
  std::int64_t count(const std::string& sql) {
    storage::sqlite::Connection connection = open();
    // Works for a query yielding one integer; -1 marks a failure and stays distinct from a count
    // of 0.
    return connection.pragma_integer(sql.c_str()).value_or(-1);
  }
};

// The JSON payload of a message whose payload is exactly `bytes` long.
inline std::string payload_of_size(std::size_t bytes) {
  // The size with an empty body is the fixed overhead, and each 'x' adds one byte since JSON
  // doesn't escape it. With an overhead of 40, asking for 100 gives a body of 60. `bytes` must be
  // at least the overhead, as the subtraction is unsigned.
  const std::string empty = database::json(message("")).value();
  return database::json(message(std::string(bytes - empty.size(), 'x'))).value();
}

}  // namespace desktop::ai::storage_testing
