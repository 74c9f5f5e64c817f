// A small owning layer over the SQLite C interface: a connection, its
// prepared statements (parameters bound by number only, never SQL built from
// data), a cache of the statements an operation runs many times, and a
// transaction that rolls back unless committed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace desktop::ai::storage::sqlite {

// The text of the connection's last failure, as SQLite words it.
std::string error(sqlite3* db);

class Statement {
 public:
  Statement() = default;
  Statement(sqlite3* db, sqlite3_stmt* statement) : m_db(db), m_statement(statement) {}
  Statement(Statement&& other) noexcept
      : m_db(std::exchange(other.m_db, nullptr)), m_statement(std::exchange(other.m_statement, nullptr)) {}
  Statement& operator=(Statement&& other) noexcept;
  ~Statement();

  // Parameters are numbered from 1, as ?1, ?2 ... in the text.
  base::Result<void> bind(int index, std::int64_t value);
  base::Result<void> bind(int index, std::string_view text);
  base::Result<void> bind_null(int index);

  // True while a row is ready; false once the statement is done.
  base::Result<bool> step();
  // Runs a statement that returns no row it needs.
  base::Result<void> run();
  // Ready for new parameters; keeps nothing bound.
  void reset();

  std::int64_t column_int64(int index) const;
  // A column that holds a count or an id: a negative value fails with the
  // layer's out-of-range text ("Integer -1 out of range at index 0").
  base::Result<std::uint64_t> column_unsigned(int index) const;
  // Null reads as empty text.
  std::string_view column_text(int index) const;
  bool column_null(int index) const;

 private:
  base::Result<void> check(int code) const;

  sqlite3* m_db = nullptr;
  sqlite3_stmt* m_statement = nullptr;
};

class Connection {
 public:
  // Read-write, created when missing, URI names accepted, no mutex of its
  // own: one thread uses a connection at a time.
  static base::Result<Connection> open(std::string_view path);
  // Read-only: never creates, never writes, URI names accepted.
  static base::Result<Connection> open_read_only(std::string_view path);

  Connection() = default;
  Connection(Connection&&) noexcept = default;
  Connection& operator=(Connection&&) noexcept = default;
  ~Connection();

  // Takes ownership of an open handle (or none).
  static Connection adopt(sqlite3* db);

  sqlite3* raw() const { return m_db.get(); }
  explicit operator bool() const { return m_db != nullptr; }

  // Runs one or more statements without parameters.
  base::Result<void> exec(const char* sql);
  base::Result<Statement> prepare(std::string_view sql);
  // A prepared statement kept for this connection's life; at most 16 are
  // kept, the least recently used one going first. The reference lasts until
  // the next call of cached.
  base::Result<Statement*> cached(std::string_view sql);

  void busy_timeout(int milliseconds);
  // Rows changed by the last statement, and by all of them so far.
  std::int64_t changes() const;
  std::int64_t total_changes() const;
  bool autocommit() const;

  // A pragma's single integer value.
  base::Result<std::int64_t> pragma_integer(const char* sql);

  static constexpr std::size_t k_cache_size = 16;

 private:
  struct Close {
    void operator()(sqlite3* db) const noexcept;
  };
  struct Entry {
    std::string sql;
    Statement statement;
  };

  // Declared before the handle so that the statements go first.
  std::unique_ptr<sqlite3, Close> m_db;
  std::vector<Entry> m_cache;
};

class Transaction {
 public:
  enum class Mode { Immediate, Deferred };

  static base::Result<Transaction> begin(Connection& connection, Mode mode);

  Transaction(Transaction&& other) noexcept
      : m_connection(std::exchange(other.m_connection, nullptr)), m_done(other.m_done) {}
  Transaction& operator=(Transaction&&) = delete;
  // Rolls back unless committed or already back in autocommit; the error of
  // that rollback is ignored.
  ~Transaction();

  Connection& connection() const { return *m_connection; }
  base::Result<void> commit();

 private:
  explicit Transaction(Connection& connection) : m_connection(&connection) {}

  Connection* m_connection = nullptr;
  bool m_done = false;
};

}  // namespace desktop::ai::storage::sqlite
