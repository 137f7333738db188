// A thin owner of SQLite's C handles: a connection and its prepared
// statements, each closed exactly once. Nothing here throws; every call that
// can fail gives SQLite's result code, and Database::ErrorText says why in
// SQLite's words.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace kestavon::sqlite {

class Statement;

// `path` as SQLite takes it for a file of that name, whatever the name looks
// like: SQLite reads ":memory:" as a database in memory (and, with URI names
// on, "file:…" as a URI), so a relative name is given as "./name".
std::string PlainFileName(const std::string& path);

class Database {
 public:
  Database() = default;
  Database(Database&&) noexcept = default;
  Database& operator=(Database&&) noexcept = default;

  // Opens the file `path` (never a URI or a database in memory, see
  // PlainFileName) with SQLITE_OPEN_* flags; the handle is kept even when
  // opening fails, so that ErrorText can tell why.
  int Open(const std::string& path, int flags);
  // Opens the file `path` read-only as a file nobody changes: no locks, no
  // -shm, and no look at a -wal (which must hold nothing).
  int OpenImmutable(const std::string& path);
  bool IsOpen() const { return db_ != nullptr; }
  sqlite3* Handle() const { return db_.get(); }

  // Runs statements that return no rows.
  int Execute(const char* sql);
  // Prepares a statement once, to be run many times.
  int Prepare(std::string_view sql, Statement& statement);
  // The first column of the first row of a query that gives one integer.
  int QueryInt(const char* sql, int64_t& value);

  int64_t Changes() const { return sqlite3_changes64(db_.get()); }
  std::string ErrorText() const;
  bool ReadOnly() const { return sqlite3_db_readonly(db_.get(), "main") == 1; }

 private:
  struct Close {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
  };
  std::unique_ptr<sqlite3, Close> db_;
};

class Statement {
 public:
  Statement() = default;
  Statement(Statement&&) noexcept = default;
  Statement& operator=(Statement&&) noexcept = default;

  bool IsPrepared() const { return statement_ != nullptr; }

  // Parameters count from 1, as in SQL.
  void BindInt(int index, int64_t value) { sqlite3_bind_int64(statement_.get(), index, value); }
  void BindNull(int index) { sqlite3_bind_null(statement_.get(), index); }
  // The bytes are copied only if SQLite needs them after Step: they must
  // stay valid until the statement is reset.
  void BindBlob(int index, std::span<const uint8_t> bytes);
  void BindText(int index, std::string_view text);

  // SQLITE_ROW, SQLITE_DONE or an error.
  int Step() { return sqlite3_step(statement_.get()); }
  // Ready to run again; the bindings stay.
  void Reset() { sqlite3_reset(statement_.get()); }

  bool IsNull(int column) const { return sqlite3_column_type(statement_.get(), column) == SQLITE_NULL; }
  int64_t Int(int column) const { return sqlite3_column_int64(statement_.get(), column); }
  std::span<const uint8_t> Blob(int column) const;
  std::string_view Text(int column) const;

 private:
  friend class Database;
  struct Finalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
  };
  std::unique_ptr<sqlite3_stmt, Finalize> statement_;
};

// Resets a statement when the scope ends, so no read stays open on the
// database whatever way the scope is left.
class ResetOnExit {
 public:
  explicit ResetOnExit(Statement& statement) : statement_(statement) {}
  ~ResetOnExit() { statement_.Reset(); }
  ResetOnExit(const ResetOnExit&) = delete;
  ResetOnExit& operator=(const ResetOnExit&) = delete;

 private:
  Statement& statement_;
};

}  // namespace kestavon::sqlite
