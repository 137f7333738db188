// Addresses of archives kept on a PostgreSQL server: which texts name one,
// and how messages show one. Plain text rules, known to the factory without
// the server's engine.
#pragma once

#include <string>
#include <string_view>

namespace kestavon::archive {

// Whether `address` names a PostgreSQL server rather than a file: a libpq
// connection URI, "postgresql://…" or "postgres://…".
bool IsPostgresAddress(std::string_view address);

// `address` as messages show it: the password of its user part and any
// password parameter left out, so that no message, log or status line ever
// carries one. A file's path is shown as it is.
std::string AddressForMessages(std::string_view address);

}  // namespace kestavon::archive
