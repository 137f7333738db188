// A thin owner of libpq's connection and results, so that the shared
// archive's code never frees a result twice, never leaks one on an early
// return, and passes every value it got from outside (station names,
// sources, frames) as a parameter or as COPY data, never inside SQL text.
// Nothing outside this library includes libpq's header.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/server_address.h"

struct pg_conn;
struct pg_result;

namespace kestavon::archive_postgres {

// The address rules (which text names a server, how messages show it) are
// the factory's too, which must know them without this library.
using archive::AddressForMessages;
using archive::IsPostgresAddress;

// One value of a statement's parameters: text (sent as it is, so it must be
// valid UTF-8 for the server to take it), bytes (sent in binary, for bytea
// columns), or NULL.
class Param {
 public:
  static Param Text(std::string_view text) { return Param(Form::Text, std::string(text)); }
  static Param Bytes(std::span<const uint8_t> bytes) {
    return Param(Form::Bytes, std::string(bytes.begin(), bytes.end()));
  }
  static Param Int(int64_t value) { return Text(std::to_string(value)); }
  static Param Null() { return Param(Form::Null, {}); }
  template <typename T>
  static Param Optional(const std::optional<T>& value) {
    return value ? Int(*value) : Null();
  }

  bool IsNull() const { return form_ == Form::Null; }
  bool IsBinary() const { return form_ == Form::Bytes; }
  const std::string& Data() const { return data_; }

 private:
  enum class Form { Text, Bytes, Null };
  Param(Form form, std::string data) : form_(form), data_(std::move(data)) {}
  Form form_;
  std::string data_;
};

// A statement's result; owns libpq's result and frees it once.
class Result {
 public:
  Result() = default;
  explicit Result(pg_result* result);
  Result(Result&& other) noexcept;
  Result& operator=(Result&& other) noexcept;
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  ~Result();

  // A command or query that completed; false also when there is no result.
  bool Ok() const;
  // The server's message (first line of it, with its SQLSTATE class kept in
  // State()); empty when Ok().
  std::string Error() const;
  // The five-character SQLSTATE, empty when there is none.
  std::string State() const;

  int Rows() const;
  int Columns() const;
  bool IsNull(int row, int column) const;
  // The value in text form; empty for NULL.
  std::string_view Text(int row, int column) const;
  std::optional<int64_t> Int(int row, int column) const;
  // The value of a bytea column in binary results (see Connection::Query).
  std::span<const uint8_t> Bytes(int row, int column) const;

 private:
  pg_result* result_ = nullptr;
};

// One connection to a server; closed when destroyed.
class Connection {
 public:
  // Connects to `address` (a libpq URI; libpq's own ways to give a password,
  // ~/.pgpass, PGPASSFILE and PGPASSWORD, apply). On failure returns null
  // and says why in `error`, with the address as AddressForMessages shows it.
  static std::unique_ptr<Connection> Open(std::string_view address, std::string& error);

  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Runs `sql`, which holds no value from outside: parameters go as $1, $2 …
  // Results come in text form.
  Result Run(std::string_view sql, std::span<const Param> params = {});
  // The same with results in binary form, for bytea columns read back as
  // bytes (integers then come as big-endian bytes: read them with BigEndian).
  Result Query(std::string_view sql, std::span<const Param> params = {});

  // Starts `COPY … FROM STDIN` in text form; rows then go through CopyRow
  // and the copy ends with EndCopy, which says whether the server took all.
  bool BeginCopy(std::string_view copySql, std::string& error);
  bool CopyData(std::string_view rows, std::string& error);
  bool EndCopy(std::string& error);

  // Whether the link to the server still stands (false after the server
  // went away; a new Connection is then needed).
  bool Alive() const;
  std::string LastError() const;

 private:
  explicit Connection(pg_conn* connection);
  Result Execute(std::string_view sql, std::span<const Param> params, int resultFormat);
  pg_conn* connection_ = nullptr;
};

// The fields of a COPY row in text form: each value escaped as COPY reads
// it back (backslash, tab, line feed, carriage return), fields joined by a
// tab and the row ended by a line feed.
class CopyRow {
 public:
  CopyRow& Text(std::string_view text);
  CopyRow& Bytes(std::span<const uint8_t> bytes);
  CopyRow& Int(int64_t value);
  CopyRow& Null();
  // Ends the row and appends it to `rows`; the builder is empty again.
  void AppendTo(std::string& rows);

 private:
  void Separate();
  std::string line_;
  bool empty_ = true;
};

// The fields of COPY rows in binary form (COPY … WITH (FORMAT binary)):
// each field its length, or -1 for NULL, and its bytes, integers big-endian
// at exactly their column's width. Unlike the text form nothing is escaped
// or spelled out in digits, which halves what a frame's bytes take and
// spares the server their parsing.
namespace binary_copy {
// What the data begins and ends with.
std::string_view Header();
std::string_view Trailer();
// A row begins with the count of its fields.
void FieldCount(std::string& rows, int16_t count);
void Int16(std::string& rows, int16_t value);
void Int64(std::string& rows, int64_t value);
void Bytes(std::string& rows, std::span<const uint8_t> bytes);
void Null(std::string& rows);
}  // namespace binary_copy

// A big-endian integer of a binary result (int8 columns are 8 bytes).
int64_t BigEndian(std::span<const uint8_t> bytes);

// An integer column of a binary result.
int64_t IntAt(const Result& result, int row, int column);

// "{1,2,3}": an array parameter made of numbers only.
std::string ArrayText(const std::vector<int64_t>& values);

// Text as the bytes a Param::Bytes or a COPY row takes.
std::span<const uint8_t> AsBytes(std::string_view text);

// The bytes of a bytea column seen as text, or copied into a string.
std::string_view AsText(std::span<const uint8_t> bytes);
std::string AsString(std::span<const uint8_t> bytes);

}  // namespace kestavon::archive_postgres
