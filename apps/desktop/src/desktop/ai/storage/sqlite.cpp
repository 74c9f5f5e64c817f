// The SQLite layer's calls. Every failure carries SQLite's own message.
#include "desktop/ai/storage/sqlite.h"

#include <algorithm>
#include <climits>

#include <fmt/format.h>
#include <sqlite3.h>

namespace desktop::ai::storage::sqlite {

// Turns SQLite result codes into base::Result failures and ties SQLite's handles to C++ objects. A
// Connection prepares statements or lends cached ones; a caller binds, steps until false and reads
// columns while a row is current. A Transaction sends BEGIN, COMMIT and ROLLBACK through its
// connection. Failure text belongs to the connection, so it is read right after the failing call,
// before another call can replace it.
std::string error(sqlite3* db) {
  if (db == nullptr)
    return "out of memory";
  return sqlite3_errmsg(db);
}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(m_statement);
    m_db = std::exchange(other.m_db, nullptr);
    m_statement = std::exchange(other.m_statement, nullptr);
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(m_statement); }

base::Result<void> Statement::check(int code) const {
  if (code == SQLITE_OK)
    return {};
  return base::failure(error(m_db));
}

base::Result<void> Statement::bind(int index, std::int64_t value) {
  return check(sqlite3_bind_int64(m_statement, index, value));
}

base::Result<void> Statement::bind(int index, std::string_view text) {
  // The length is passed as an int, and a negative one would make SQLite read up to a terminator
  // instead.
  if (text.size() > static_cast<std::size_t>(INT_MAX))
    return base::failure("string or blob too big");
  // An empty view may hold a null pointer, which SQLite would bind as NULL, so it gets "" instead.
  // SQLITE_TRANSIENT has SQLite copy the text, so the caller's buffer may go once bind returns.
  return check(sqlite3_bind_text(m_statement, index, text.empty() ? "" : text.data(),
                                 static_cast<int>(text.size()), SQLITE_TRANSIENT));
}

base::Result<void> Statement::bind_null(int index) { return check(sqlite3_bind_null(m_statement, index)); }

base::Result<bool> Statement::step() {
  const int code = sqlite3_step(m_statement);
  if (code == SQLITE_ROW)
    return true;
  if (code == SQLITE_DONE)
    return false;
  return base::failure(error(m_db));
}

base::Result<void> Statement::run() {
  for (;;) {
    const bool row = TRY(step());
    if (!row)
      return {};
  }
}

void Statement::reset() {
  sqlite3_reset(m_statement);
  sqlite3_clear_bindings(m_statement);
}

std::int64_t Statement::column_int64(int index) const { return sqlite3_column_int64(m_statement, index); }

base::Result<std::uint64_t> Statement::column_unsigned(int index) const {
  const std::int64_t value = sqlite3_column_int64(m_statement, index);
  if (value < 0)
    return base::failure(fmt::format("Integer {} out of range at index {}", value, index));
  return static_cast<std::uint64_t>(value);
}

std::string_view Statement::column_text(int index) const {
  // The text is fetched before its length so that the byte count fits the UTF-8 form. The view
  // points into SQLite's memory and ends with the next step, reset or finalize.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, index));
  if (text == nullptr)
    return {};
  return {text, static_cast<std::size_t>(sqlite3_column_bytes(m_statement, index))};
}

bool Statement::column_null(int index) const { return sqlite3_column_type(m_statement, index) == SQLITE_NULL; }

// Move assignment replaces m_db before m_cache, so the old handle is closed while its cached
// statements still exist; sqlite3_close_v2 allows that and frees the connection after the last one
// is finalized.
void Connection::Close::operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }

namespace {

base::Result<Connection> open_with(std::string_view path, int flags) {
  // c_str() would end at an embedded NUL, so "a.db\0x" would open a.db.
  if (path.find('\0') != std::string_view::npos)
    return base::failure(sqlite3_errstr(SQLITE_CANTOPEN));
  const std::string name(path);
  sqlite3* db = nullptr;
  const int code = sqlite3_open_v2(name.c_str(), &db, flags | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  // Adopted before the code is checked, since a failed open usually still yields a handle that
  // must be closed.
  Connection connection = Connection::adopt(db);
  if (code != SQLITE_OK)
    return base::failure(db ? error(db) : std::string(sqlite3_errstr(code)));
  sqlite3_extended_result_codes(db, 0);
  return connection;
}

}  // namespace

base::Result<Connection> Connection::open(std::string_view path) {
  return open_with(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

base::Result<Connection> Connection::open_read_only(std::string_view path) {
  return open_with(path, SQLITE_OPEN_READONLY);
}

Connection Connection::adopt(sqlite3* db) {
  Connection connection;
  connection.m_db.reset(db);
  return connection;
}

Connection::~Connection() { m_cache.clear(); }

base::Result<void> Connection::exec(const char* sql) {
  if (sqlite3_exec(m_db.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK)
    return base::failure(error(m_db.get()));
  return {};
}

base::Result<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(m_db.get(), sql.data(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
    sqlite3_finalize(statement);
    return base::failure(error(m_db.get()));
  }
  return Statement(m_db.get(), statement);
}

base::Result<Statement*> Connection::cached(std::string_view sql) {
  // The vector runs from least to most recently used: finding A in [A, B, C] leaves [B, C, A].
  auto found = std::find_if(m_cache.begin(), m_cache.end(), [&](const Entry& entry) { return entry.sql == sql; });
  if (found != m_cache.end()) {
    // Most recently used last.
    std::rotate(found, found + 1, m_cache.end());
    Statement& statement = m_cache.back().statement;
    statement.reset();
    return &statement;
  }
  Statement statement = TRY(prepare(sql));
  if (m_cache.size() >= k_cache_size)
    m_cache.erase(m_cache.begin());
  m_cache.push_back(Entry{std::string(sql), std::move(statement)});
  return &m_cache.back().statement;
}

void Connection::busy_timeout(int milliseconds) { sqlite3_busy_timeout(m_db.get(), milliseconds); }

std::int64_t Connection::changes() const { return sqlite3_changes64(m_db.get()); }

std::int64_t Connection::total_changes() const { return sqlite3_total_changes64(m_db.get()); }

bool Connection::autocommit() const { return sqlite3_get_autocommit(m_db.get()) != 0; }

base::Result<std::int64_t> Connection::pragma_integer(const char* sql) {
  Statement statement = TRY(prepare(sql));
  const bool row = TRY(statement.step());
  if (!row)
    return base::failure(sqlite3_errstr(SQLITE_CORRUPT));
  return statement.column_int64(0);
}

base::Result<Transaction> Transaction::begin(Connection& connection, Mode mode) {
  // Immediate asks for the write lock here, so a busy database fails at BEGIN and not at a later
  // write.
  TRY(connection.exec(mode == Mode::Immediate ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED"));
  return Transaction(connection);
}

// SQLite may have rolled back by itself after some errors, which autocommit shows. The connection
// must outlive this object and stay in place, as only its address is held.
Transaction::~Transaction() {
  if (m_connection == nullptr || m_done || m_connection->autocommit())
    return;
  (void)m_connection->exec("ROLLBACK");
}

base::Result<void> Transaction::commit() {
  // A failed COMMIT returns before m_done is set, leaving the destructor to roll back a
  // transaction that is still open.
  TRY(m_connection->exec("COMMIT"));
  m_done = true;
  return {};
}

}  // namespace desktop::ai::storage::sqlite
