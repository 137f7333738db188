// The shared archive's tables on the server, all in the schema "kestavon":
//   archive   one row: the program's application id and the schema's version
//   batches   id, added_at (seconds since 1970), station (bytes as given)
//   sources   id, name (bytes as given: a file's path or HOST:PORT)
//   frames    one row per frame, told apart by its identity as in the SQLite
//             file: rx_utc, rx (empty when the station form of rx_utc),
//             bytes, origin; then kind, obc, vals, beacon, source, batch, arrival
//             (batch << 40 | count in batch) and id, a number of its own for
//             the tables that will refer to a frame
//   blocks    envelopes per level, block and kind (archive_blocks.h)
// Bytes from outside are bytea, so that any name reads back as it was given.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "archive/archive_store.h"
#include "archive_postgres/pg_connection.h"

namespace kestavon::archive_postgres {

inline constexpr int kPostgresSchemaVersion = 4;
// The rx_utc of frames whose receive text is no valid date and time: the
// least bigint, so that they sort before all others (as in the SQLite file).
inline constexpr int64_t kNoInstant = std::numeric_limits<int64_t>::min();
// Archives of this version on read as they are and are brought up to the
// current one (UpgradeArchive) before they are added to.
inline constexpr int kOldestReadSchemaVersion = 2;
// The key of the advisory lock the archive's writers take in turn.
inline constexpr int64_t kWriteLockKey = archive::kApplicationId;

// Finds the archive in the database: `exists` when it is there (of this
// program and of a version this one reads). A database with tables but no
// archive, an archive of another program or of a newer version: refused
// with the reason; `shown` is the address as messages show it.
// `version`, when given, is the archive's schema version.
archive::Status FindArchive(Connection& db, const std::string& shown, bool& exists, int* version = nullptr);

// Brings an archive of an older version that this one reads up to the
// current version, under the writers' lock, in one transaction.
archive::Status UpgradeArchive(Connection& db, const std::string& shown);

// Makes the archive's tables in one transaction; a second writer that
// makes them at the same time finds them made.
archive::Status MakeArchive(Connection& db, const std::string& shown);

// Whether the connected user may add to the archive: empty when so, else
// why not.
std::string WhyNotWritable(Connection& db);

}  // namespace kestavon::archive_postgres
