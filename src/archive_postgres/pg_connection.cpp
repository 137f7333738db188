/*
 * Wraps libpq. Result owns one PGresult, frees it once, and reads its cells as text, integers or
 * bytes. Connection owns one connection and runs parameterized statements, getting text results
 * through Run and binary ones through Query. It drives COPY FROM STDIN as BeginCopy, any number of
 * CopyData calls, then EndCopy. CopyRow builds lines of COPY's text form and binary_copy builds
 * rows of its binary form, while the free helpers read big-endian integers and convert between
 * text and bytes.
 */
#include "archive_postgres/pg_connection.h"

#include <libpq-fe.h>

#include <charconv>
#include <type_traits>

namespace kestavon::archive_postgres {

namespace {

// libpq's messages end with a line feed and may run over several lines
// (a DETAIL, a HINT); a status line wants the first.
std::string FirstLine(const char* message) {
  // A null message gives an empty line.
  std::string_view text = message ? message : "";
  const size_t end = text.find('\n');
  if (end != std::string_view::npos) text = text.substr(0, end);
  return std::string(text);
}

}  // namespace

Result::Result(pg_result* result) : result_(result) {}

// The source is left empty, so only one destructor ever clears the result.
Result::Result(Result&& other) noexcept : result_(other.result_) { other.result_ = nullptr; }

Result& Result::operator=(Result&& other) noexcept {
  if (this != &other) {
    // The result this object held is freed before it takes the other's.
    if (result_) PQclear(result_);
    result_ = other.result_;
    other.result_ = nullptr;
  }
  return *this;
}

Result::~Result() {
  if (result_) PQclear(result_);
}

bool Result::Ok() const {
  if (!result_) return false;
  const ExecStatusType status = PQresultStatus(result_);
  // PGRES_COPY_IN counts as success because BeginCopy's PQexec answers with it once the server is
  // ready for data.
  return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_COPY_IN;
}

std::string Result::Error() const {
  if (!result_) return "no answer from the server";
  if (Ok()) return {};
  return FirstLine(PQresultErrorMessage(result_));
}

std::string Result::State() const {
  if (!result_) return {};
  const char* state = PQresultErrorField(result_, PG_DIAG_SQLSTATE);
  return state ? state : "";
}

int Result::Rows() const { return result_ ? PQntuples(result_) : 0; }

int Result::Columns() const { return result_ ? PQnfields(result_) : 0; }

// A Result with no libpq result counts every cell as NULL. Text, Int and Bytes then return empty
// values without reaching libpq.
bool Result::IsNull(int row, int column) const { return !result_ || PQgetisnull(result_, row, column); }

std::string_view Result::Text(int row, int column) const {
  if (IsNull(row, column)) return {};
  return std::string_view(PQgetvalue(result_, row, column), PQgetlength(result_, row, column));
}

std::optional<int64_t> Result::Int(int row, int column) const {
  if (IsNull(row, column)) return std::nullopt;
  const std::string_view text = Text(row, column);
  int64_t value = 0;
  // Parses the text form, and only a value made wholly of digits is taken: "12" gives 12, while
  // "12a", "1.5" or a number beyond int64 give nullopt.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::span<const uint8_t> Result::Bytes(int row, int column) const {
  if (IsNull(row, column)) return {};
  // The span points into the result's memory and is valid only while this Result lives.
  const auto* data = reinterpret_cast<const uint8_t*>(PQgetvalue(result_, row, column));
  return {data, static_cast<size_t>(PQgetlength(result_, row, column))};
}

Connection::Connection(pg_conn* connection) : connection_(connection) {}

Connection::~Connection() {
  if (connection_) PQfinish(connection_);
}

std::unique_ptr<Connection> Connection::Open(std::string_view address, std::string& error) {
  const std::string text(address);
  // Both arrays end with null, as libpq requires. The whole address goes in as dbname.
  const char* keywords[] = {"dbname", "client_encoding", "application_name", nullptr};
  const char* values[] = {text.c_str(), "UTF8", "kestavon", nullptr};
  // expand_dbname: the address is the whole set of parameters; ours come
  // after it only where it leaves them out.
  pg_conn* connection = PQconnectdbParams(keywords, values, 1);
  // Null comes back only when libpq could not allocate the connection.
  if (!connection) {
    error = "cannot connect to " + AddressForMessages(address) + ": out of memory";
    return nullptr;
  }
  // A failed connection object must still be freed with PQfinish.
  if (PQstatus(connection) != CONNECTION_OK) {
    error = "cannot connect to " + AddressForMessages(address) + ": " + FirstLine(PQerrorMessage(connection));
    PQfinish(connection);
    return nullptr;
  }
  // The server's notices and warnings ("terminating connection due to
  // administrator command") would go straight to standard error, past the
  // program's own messages; a failure they announce comes back as the
  // statement's error, which the program says in its words.
  PQsetNoticeProcessor(connection, [](void*, const char*) {}, nullptr);
  // The constructor is private, so every Connection comes from here and held a working link when
  // it was made.
  return std::unique_ptr<Connection>(new Connection(connection));
}

Result Connection::Execute(std::string_view sql, std::span<const Param> params, int resultFormat) {
  const std::string statement(sql);
  // These are the parallel arrays PQexecParams takes. The values point into the params' own
  // strings, which live for the whole call.
  std::vector<const char*> values(params.size());
  std::vector<int> lengths(params.size());
  std::vector<int> formats(params.size());
  for (size_t i = 0; i < params.size(); ++i) {
    // A NULL parameter goes as a null pointer, and libpq ignores its length.
    values[i] = params[i].IsNull() ? nullptr : params[i].Data().c_str();
    lengths[i] = static_cast<int>(params[i].Data().size());
    // Text goes as format 0 and bytes as format 1, so bytea values arrive without escaping.
    formats[i] = params[i].IsBinary() ? 1 : 0;
  }
  // With no parameter types given, the server infers each one. A resultFormat of 0 asks for text
  // results and 1 for binary ones.
  return Result(PQexecParams(connection_, statement.c_str(), static_cast<int>(params.size()), nullptr,
                             values.data(), lengths.data(), formats.data(), resultFormat));
}

Result Connection::Run(std::string_view sql, std::span<const Param> params) { return Execute(sql, params, 0); }

Result Connection::Query(std::string_view sql, std::span<const Param> params) { return Execute(sql, params, 1); }

bool Connection::BeginCopy(std::string_view copySql, std::string& error) {
  Result started(PQexec(connection_, std::string(copySql).c_str()));
  if (!started.Ok()) {
    error = started.Error();
    return false;
  }
  return true;
}

bool Connection::CopyData(std::string_view rows, std::string& error) {
  // PQputCopyData returns 1 once the data is queued; any other answer is treated as a failure.
  if (PQputCopyData(connection_, rows.data(), static_cast<int>(rows.size())) != 1) {
    error = LastError();
    return false;
  }
  return true;
}

bool Connection::EndCopy(std::string& error) {
  if (PQputCopyEnd(connection_, nullptr) != 1) {
    error = LastError();
    return false;
  }
  bool ok = true;
  // Every result is drained until null so the connection is ready for the next statement. Only the
  // first error is kept.
  while (pg_result* raw = PQgetResult(connection_)) {
    Result result(raw);
    if (!result.Ok() && ok) {
      error = result.Error();
      ok = false;
    }
  }
  return ok;
}

bool Connection::Alive() const { return PQstatus(connection_) == CONNECTION_OK; }

std::string Connection::LastError() const { return FirstLine(PQerrorMessage(connection_)); }

void CopyRow::Separate() {
  // Puts a tab before every field except the first.
  if (!empty_) line_ += '\t';
  empty_ = false;
}

CopyRow& CopyRow::Text(std::string_view text) {
  Separate();
  for (const char c : text) {
    // For example, a text holding a tab becomes a backslash followed by "t".
    switch (c) {
      case '\\': line_ += "\\\\"; break;
      case '\t': line_ += "\\t"; break;
      case '\n': line_ += "\\n"; break;
      case '\r': line_ += "\\r"; break;
      default: line_ += c;
    }
  }
  return *this;
}

CopyRow& CopyRow::Bytes(std::span<const uint8_t> bytes) {
  Separate();
  // bytea's hex form, its backslash doubled for COPY's own unescaping.
  static constexpr char kDigits[] = "0123456789abcdef";
  // Two backslashes, which COPY reads as one, so bytea receives "\x" and hex digits. For example,
  // the bytes 0x01 and 0xab give \\x01ab.
  line_ += "\\\\x";
  for (const uint8_t byte : bytes) {
    line_ += kDigits[byte >> 4];
    line_ += kDigits[byte & 0x0f];
  }
  return *this;
}

CopyRow& CopyRow::Int(int64_t value) {
  Separate();
  line_ += std::to_string(value);
  return *this;
}

CopyRow& CopyRow::Null() {
  Separate();
  // \N is the NULL marker of COPY's text form.
  line_ += "\\N";
  return *this;
}

void CopyRow::AppendTo(std::string& rows) {
  rows += line_;
  rows += '\n';
  // Reset, so the same builder can be used for the next row.
  line_.clear();
  empty_ = true;
}

namespace binary_copy {
namespace {

template <typename T>
void BigEndianOf(std::string& rows, T value) {
  // Made unsigned so that shifting a negative value is defined. For example, int32 -1 is written
  // as four 0xff bytes.
  auto bits = static_cast<std::make_unsigned_t<T>>(value);
  char out[sizeof(T)];
  // Fills from the last byte backwards, so the most significant byte comes first: int16 0x0102
  // gives 0x01, then 0x02.
  for (size_t i = sizeof(T); i-- > 0;) {
    out[i] = static_cast<char>(bits & 0xff);
    bits = static_cast<std::make_unsigned_t<T>>(bits >> 8);
  }
  rows.append(out, sizeof(T));
}

}  // namespace

std::string_view Header() {
  // The signature, then flags and the length of a header extension, both 0.
  static constexpr char kHeader[] = "PGCOPY\n\xff\r\n\0\0\0\0\0\0\0\0\0";
  // The length is given explicitly, less the literal's terminating NUL, because the header
  // contains zero bytes where a C-string length would stop.
  return {kHeader, sizeof kHeader - 1};
}

std::string_view Trailer() { return {"\xff\xff", 2}; }

void FieldCount(std::string& rows, int16_t count) { BigEndianOf(rows, count); }

void Int16(std::string& rows, int16_t value) {
  // The field's length, 2 as an int32, then the value itself.
  BigEndianOf(rows, int32_t{2});
  BigEndianOf(rows, value);
}

void Int64(std::string& rows, int64_t value) {
  // Its length and value in one piece: every frame has several.
  char field[12] = {0, 0, 0, 8};
  auto bits = static_cast<uint64_t>(value);
  for (int i = 11; i >= 4; --i) {
    field[i] = static_cast<char>(bits & 0xff);
    bits >>= 8;
  }
  rows.append(field, sizeof field);
}

void Bytes(std::string& rows, std::span<const uint8_t> bytes) {
  // An int32 length, then the raw bytes with nothing escaped.
  BigEndianOf(rows, static_cast<int32_t>(bytes.size()));
  rows.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A length of -1 marks NULL, and no bytes follow it.
void Null(std::string& rows) { BigEndianOf(rows, int32_t{-1}); }

}  // namespace binary_copy

int64_t BigEndian(std::span<const uint8_t> bytes) {
  uint64_t value = 0;
  // Folds the bytes most significant first.
  for (const uint8_t byte : bytes) value = (value << 8) | byte;
  // A shorter integer with its top bit set gets its upper bits filled with ones. For example,
  // {0xff, 0xfe} gives -2, and an empty span gives 0.
  if (bytes.size() < 8 && !bytes.empty() && (bytes[0] & 0x80)) {
    value |= ~uint64_t{0} << (8 * bytes.size());  // sign of a shorter integer
  }
  return static_cast<int64_t>(value);
}

// A NULL cell gives an empty span and so 0.
int64_t IntAt(const Result& result, int row, int column) { return BigEndian(result.Bytes(row, column)); }

// An empty vector gives "{}", and {1, -2} gives "{1,-2}".
std::string ArrayText(const std::vector<int64_t>& values) {
  std::string text = "{";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += ',';
    text += std::to_string(values[i]);
  }
  return text + "}";
}

std::span<const uint8_t> AsBytes(std::string_view text) {
  // A view with no copy, valid only while `text` lives.
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string_view AsText(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Unlike AsText, this copies the bytes, so the string outlives the result.
std::string AsString(std::span<const uint8_t> bytes) { return std::string(AsText(bytes)); }

}  // namespace kestavon::archive_postgres
