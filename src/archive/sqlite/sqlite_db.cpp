/*
 * Wraps SQLite's C calls for the archive: opening a connection by plain file name or as a
 * read-only immutable URI, preparing statements meant to be kept, and binding and reading values.
 * Both ways of opening keep the handle even when opening fails and turn on extended result codes
 * when it succeeds, so callers get precise codes and ErrorText can still say why.
 */
#include "archive/sqlite/sqlite_db.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>

namespace kestavon::sqlite {

std::string PlainFileName(const std::string& path) {
  // An empty or absolute path goes through as it is; any other gets "./" in front, so "a.db"
  // becomes "./a.db" and ":memory:" names a file.
  if (path.empty() || path.front() == '/') return path;
  return "./" + path;
}

int Database::Open(const std::string& path, int flags) {
  sqlite3* handle = nullptr;
  // The URI flag is taken out of whatever flags come in, so the name is always read as a file
  // name.
  const int result = sqlite3_open_v2(PlainFileName(path).c_str(), &handle, flags & ~SQLITE_OPEN_URI, nullptr);
  db_.reset(handle);
  if (result == SQLITE_OK) sqlite3_extended_result_codes(handle, 1);
  return result;
}

int Database::OpenImmutable(const std::string& path) {
  // A URI this program makes itself, from the absolute path, every byte but
  // the plainest percent-encoded.
  std::string absolute = path;
  // A relative path is made absolute from the working folder; when getcwd fails, it is taken
  // relative to ".".
  if (absolute.empty() || absolute.front() != '/') {
    char* folder = ::getcwd(nullptr, 0);
    absolute = std::string(folder != nullptr ? folder : ".") + "/" + path;
    std::free(folder);
  }
  std::string uri = "file:";
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : absolute) {
    const auto byte = static_cast<unsigned char>(c);
    // Letters, digits and "/-_.~" stay as they are and every other byte becomes %XY in upper-case
    // hex, so "a b?" becomes "a%20b%3F" and no byte of the name can start the query part.
    if (std::isalnum(byte) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      uri += c;
    } else {
      uri += '%';
      uri += kHex[byte >> 4];
      uri += kHex[byte & 0xF];
    }
  }
  // SQLite then takes no locks and does not look at the -wal, so the file must not change while it
  // is open.
  uri += "?immutable=1";
  sqlite3* handle = nullptr;
  const int result =
      sqlite3_open_v2(uri.c_str(), &handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  db_.reset(handle);
  if (result == SQLITE_OK) sqlite3_extended_result_codes(handle, 1);
  return result;
}

int Database::Execute(const char* sql) { return sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr); }

int Database::Prepare(std::string_view sql, Statement& statement) {
  sqlite3_stmt* handle = nullptr;
  // The length is passed, so the view need not end in a NUL; the persistent flag tells SQLite the
  // statement is kept and run many times.
  const int result = sqlite3_prepare_v3(db_.get(), sql.data(), static_cast<int>(sql.size()),
                                        SQLITE_PREPARE_PERSISTENT, &handle, nullptr);
  // The statement is replaced even when preparing fails, and whatever it held before is finalized.
  statement.statement_.reset(handle);
  return result;
}

int Database::QueryInt(const char* sql, int64_t& value) {
  Statement statement;
  if (const int result = Prepare(sql, statement); result != SQLITE_OK) return result;
  const int result = statement.Step();
  if (result == SQLITE_ROW) {
    value = statement.Int(0);
    return SQLITE_OK;
  }
  // No row gives SQLITE_NOTFOUND, never SQLITE_OK, and `value` is left as it was.
  return result == SQLITE_DONE ? SQLITE_NOTFOUND : result;
}

std::string Database::ErrorText() const {
  // Without a handle, SQLite could not even allocate the connection.
  if (!db_) return "out of memory";
  return sqlite3_errmsg(db_.get());
}

void Statement::BindBlob(int index, std::span<const uint8_t> bytes) {
  // An empty blob is still a blob, not NULL: SQLite needs a pointer for it.
  static constexpr uint8_t kNothing = 0;
  // SQLITE_STATIC: SQLite does not copy the bytes here, which is why they must outlive the step.
  sqlite3_bind_blob64(statement_.get(), index, bytes.empty() ? &kNothing : bytes.data(), bytes.size(),
                      SQLITE_STATIC);
}

void Statement::BindText(int index, std::string_view text) {
  // Empty text is bound from a non-null "", so it is stored as an empty string, not NULL.
  sqlite3_bind_text64(statement_.get(), index, text.empty() ? "" : text.data(), text.size(), SQLITE_STATIC,
                      SQLITE_UTF8);
}

std::span<const uint8_t> Statement::Blob(int column) const {
  const void* data = sqlite3_column_blob(statement_.get(), column);
  const int size = sqlite3_column_bytes(statement_.get(), column);
  // A NULL or empty column gives an empty span; a non-empty one points into SQLite's memory and is
  // valid only until the statement steps again, is reset or is finalized.
  if (data == nullptr || size <= 0) return {};
  return {static_cast<const uint8_t*>(data), static_cast<size_t>(size)};
}

std::string_view Statement::Text(int column) const {
  const unsigned char* data = sqlite3_column_text(statement_.get(), column);
  const int size = sqlite3_column_bytes(statement_.get(), column);
  if (data == nullptr || size <= 0) return {};
  return {reinterpret_cast<const char*>(data), static_cast<size_t>(size)};
}

}  // namespace kestavon::sqlite
