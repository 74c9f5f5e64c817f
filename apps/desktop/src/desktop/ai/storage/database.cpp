// Opening the conversations database: its folders and file, the schema
// version and the upgrade, the pragmas, and the guest account.
#include "desktop/ai/storage/database.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <sqlite3.h>

#include "desktop/ai/thread_view/thread_view.h"
#include "desktop/files/fs/text.h"

namespace desktop::ai::storage::database {

namespace {

// Creates each missing folder of `folder` for the user alone: conversations
// hold code, pasted text and agents' output.
base::Result<void> open_make_folders(const std::filesystem::path& folder) {
  if (folder.empty())
    return {};
  std::filesystem::path built;
  for (const auto& part : folder) {
    built /= part;
    if (::mkdir(built.c_str(), 0700) == 0 || errno == EEXIST)
      continue;
    return base::failure(files::fs::os_error(errno));
  }
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0)
    return base::failure(files::fs::os_error(errno));
  if (!S_ISDIR(info.st_mode))
    return base::failure(files::fs::os_error(ENOTDIR));
  return {};
}

// A missing file is made empty and private before SQLite opens it, so that
// the database and its -wal and -shm files (which take its mode) are the
// user's alone. An existing path must be a regular file: a folder or a device
// is never opened as a database.
base::Result<void> open_prepare_file(const std::filesystem::path& path) {
  const std::string& name = path.native();
  if (name.starts_with("file:"))
    return {};
  struct stat info {};
  if (::stat(name.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode))
      return base::failure(sqlite3_errstr(SQLITE_CANTOPEN));
    return {};
  }
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    return {};
  }
  if (errno == EEXIST)
    return {};
  return base::failure(sqlite3_errstr(SQLITE_CANTOPEN));
}

base::Result<void> open_upgrade(sqlite::Connection& connection) {
  auto transaction = TRY(sqlite::Transaction::begin(connection, sqlite::Transaction::Mode::Immediate));
  // Another program may have upgraded the file since the first read.
  const std::int64_t version = TRY(connection.pragma_integer("PRAGMA user_version"));
  if (version > k_version)
    return base::failure(std::string(k_newer));
  if (version < k_version) {
    if (version <= 0)
      TRY(connection.exec(k_conversations_table));
    TRY(connection.exec(k_row_tables));
    TRY(upgrade_v1(transaction));
    TRY(connection.exec("PRAGMA user_version=2"));
  }
  TRY(transaction.commit());
  return {};
}

}  // namespace

std::string project_key(std::string_view path_bytes) { return files::fs::lossy(path_bytes); }

base::Result<sqlite::Connection> connection(const std::filesystem::path& path) {
  if (path.native().find('\0') != std::string::npos)
    return base::failure(sqlite3_errstr(SQLITE_CANTOPEN));
  if (!path.native().starts_with("file:")) {
    TRY(open_make_folders(path.parent_path()));
    TRY(open_prepare_file(path));
  }
  auto connection = TRY(sqlite::Connection::open(path.native()));
  connection.busy_timeout(5000);
  const std::int64_t version = TRY(connection.pragma_integer("PRAGMA user_version"));
  if (version > k_version)
    return base::failure(std::string(k_newer));
  if (version < k_version)
    TRY(open_upgrade(connection));
  TRY(connection.exec("PRAGMA journal_mode=WAL"));
  TRY(connection.exec("PRAGMA synchronous=FULL"));
  return connection;
}

void ensure_guest(sqlite::Connection& connection) {
  {
    auto exists = connection.prepare(
        "SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type='table' AND name='user_accounts')");
    if (!exists)
      return;
    auto row = exists->step();
    if (!row || !*row || exists->column_int64(0) != 0)
      return;
  }
  connection.busy_timeout(0);
  const auto written = [&]() -> base::Result<void> {
    auto transaction = TRY(sqlite::Transaction::begin(connection, sqlite::Transaction::Mode::Immediate));
    TRY(connection.exec(
        "CREATE TABLE IF NOT EXISTS user_accounts(id TEXT PRIMARY KEY NOT NULL, guest INTEGER NOT NULL, created_at "
        "INTEGER NOT NULL);"));
    uuid_t id;
    uuid_generate_random(id);
    char text[37] = {};
    uuid_unparse_lower(id, text);
    auto insert = TRY(connection.prepare(
        "INSERT INTO user_accounts(id,guest,created_at) SELECT ?1,1,?2 WHERE NOT EXISTS(SELECT 1 FROM "
        "user_accounts)"));
    TRY(insert.bind(1, std::string_view(text)));
    TRY(insert.bind(2, thread_view::now()));
    TRY(insert.run());
    TRY(transaction.commit());
    return {};
  }();
  (void)written;
  connection.busy_timeout(5000);
}

}  // namespace desktop::ai::storage::database
