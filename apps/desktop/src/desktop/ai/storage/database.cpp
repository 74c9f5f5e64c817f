// Opening the conversations database: its folders and file, the schema
// version and the upgrade, the pragmas, and the guest account.
#include "desktop/ai/storage/database.h"

#include <cerrno>
#include <chrono>
#include <thread>
#include <cctype>
#include <cstring>

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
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

base::Result<void> open_set_id(sqlite::Connection& connection) {
  const std::string pragma = fmt::format("PRAGMA application_id={}", k_application_id);
  return connection.exec(pragma.c_str());
}

// Switching to WAL takes the file's exclusive lock from within a read, and
// SQLite refuses that at once, without the busy wait (waiting could
// deadlock), while another connection holds the write lock, as one opening
// the same new file does while it checks the schema. The switch is asked
// again until that connection is done, as long as the busy wait would wait.
base::Result<void> open_set_wal(sqlite::Connection& connection) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(5000);
  for (;;) {
    base::Result<void> set = connection.exec("PRAGMA journal_mode=WAL");
    if (set || (sqlite3_extended_errcode(connection.raw()) & 0xff) != SQLITE_BUSY ||
        std::chrono::steady_clock::now() >= until)
      return set;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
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
    TRY(open_set_id(connection));
    TRY(connection.exec("PRAGMA user_version=2"));
  }
  TRY(transaction.commit());
  return {};
}

}  // namespace

std::string project_key(std::string_view path_bytes) { return files::fs::lossy(path_bytes); }

namespace {

// What the opening decides on, read in one read transaction: another
// connection may make the same new file meanwhile, and a version read before
// its commit beside tables read after it would look like another program's
// file.
struct Header {
  std::int64_t version = 0;
  std::int64_t id = 0;
  std::int64_t objects = 0;
  std::int64_t ours = 0;
};

base::Result<Header> open_header(sqlite::Connection& connection) {
  auto reading = TRY(sqlite::Transaction::begin(connection, sqlite::Transaction::Mode::Deferred));
  Header header;
  header.version = TRY(connection.pragma_integer("PRAGMA user_version"));
  header.id = TRY(connection.pragma_integer("PRAGMA application_id"));
  header.objects =
      TRY(connection.pragma_integer("SELECT count(*) FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'"));
  header.ours = TRY(connection.pragma_integer(
      "SELECT count(*) FROM sqlite_master WHERE type='table' AND name='conversations'"));
  TRY(reading.commit());
  return header;
}

// Whose file `header` describes: ours (maybe from before the id, then it is
// given the id when `adopt`), or another program's, refused untouched.
base::Result<void> open_claim(sqlite::Connection& connection, const Header& header, bool adopt) {
  if (header.id == k_application_id)
    return {};
  if (header.id != 0)
    return base::failure(std::string(k_foreign));
  // No id: a file of ours from before it holds the snapshot table; an empty
  // file is a new one; anything else is another program's.
  if (header.objects == 0 ? header.version != 0 : header.ours == 0 || header.version <= 0)
    return base::failure(std::string(k_foreign));
  if (adopt && header.objects != 0)
    TRY(open_set_id(connection));
  return {};
}

base::Result<sqlite::Connection> open_checked(const std::filesystem::path& path) {
  if (path.native().find('\0') != std::string::npos)
    return base::failure(sqlite3_errstr(SQLITE_CANTOPEN));
  if (!path.native().starts_with("file:")) {
    TRY(open_make_folders(path.parent_path()));
    TRY(open_prepare_file(path));
  }
  auto connection = TRY(sqlite::Connection::open(path.native()));
  connection.busy_timeout(5000);
  const Header header = TRY(open_header(connection));
  TRY(open_claim(connection, header, header.version == k_version));
  if (header.version > k_version)
    return base::failure(std::string(k_newer));
  if (header.version < k_version)
    TRY(open_upgrade(connection));
  TRY(open_set_wal(connection));
  TRY(connection.exec("PRAGMA synchronous=FULL"));
  return connection;
}

// `path` as a read-only URI: every byte outside the unreserved set escaped.
std::string read_only_uri(const std::filesystem::path& path, bool immutable) {
  std::string uri = "file:";
  for (const unsigned char c : path.native()) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
      uri += static_cast<char>(c);
    else
      uri += fmt::format("%{:02X}", c);
  }
  uri += immutable ? "?mode=ro&immutable=1" : "?mode=ro";
  return uri;
}

}  // namespace

base::Result<sqlite::Connection> connection(const std::filesystem::path& path) {
  base::Result<sqlite::Connection> opened = open_checked(path);
  if (opened)
    return opened;
  if (const std::string& message = opened.error().message; message == k_foreign || message == k_newer)
    return opened;
  if (std::optional<std::string> read_only = read_only_message(path))
    return base::failure(std::move(*read_only));
  return opened;
}

base::Result<sqlite::Connection> reading(const std::filesystem::path& path, std::optional<std::string>* read_only) {
  if (read_only)
    read_only->reset();
  base::Result<sqlite::Connection> opened = connection(path);
  if (opened || path.native().starts_with("file:"))
    return opened;
  if (const std::string& message = opened.error().message; message == k_foreign || message == k_newer)
    return opened;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return opened;
  // A file in WAL mode needs its shared-memory file, which a folder that
  // cannot be written, or a full disk, may not let SQLite make or grow: then
  // the file is read as it stands, which is what a clean close leaves.
  for (const bool immutable : {false, true}) {
    base::Result<sqlite::Connection> shown = sqlite::Connection::open_read_only(read_only_uri(path, immutable));
    if (!shown)
      continue;
    base::Result<Header> header = open_header(*shown);
    if (!header)
      continue;
    if (header->version > k_version)
      return base::failure(std::string(k_newer));
    TRY(open_claim(*shown, *header, false));
    // A file older than the row tables would need the upgrade, a write.
    if (header->version < k_version)
      return opened;
    if (read_only)
      *read_only = read_only_message(path).value_or(unsaved_message(path, opened.error().message));
    return shown;
  }
  return opened;
}

std::string unsaved_message(const std::filesystem::path& path, std::string_view error) {
  const std::string folder = files::fs::lossy(path.parent_path().native());
  struct statvfs space {};
  if (::statvfs(path.parent_path().c_str(), &space) == 0 && (space.f_bavail == 0 || space.f_favail == 0))
    return "Saved conversations are shown read-only because the disk holding " + folder +
           " is full. Free some space, then choose Retry.";
  return "Saved conversations are shown read-only because changes cannot be written to " + folder + " (" +
         std::string(error) + "). Choose Retry once they can.";
}

std::optional<std::string> read_only_message(const std::filesystem::path& path) {
  const std::filesystem::path folder = path.parent_path();
  if (path.native().starts_with("file:") || folder.empty())
    return std::nullopt;
  struct stat info {};
  const bool file_locked = ::stat(path.c_str(), &info) == 0 && ::access(path.c_str(), W_OK) != 0;
  if (!file_locked && ::access(folder.c_str(), W_OK | X_OK) == 0)
    return std::nullopt;
  if (::stat(folder.c_str(), &info) != 0)
    return std::nullopt;
  return "Saved conversations are shown read-only because " + files::fs::lossy(folder.native()) +
         " cannot be written. Make the folder writable, then choose Retry.";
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
