// The archive's bookmarks, in a table made when the first is set: an
// archive that never had one is not changed, and an older program that
// opens it passes the table by.
#include "archive/sqlite/sqlite_archive_store.h"

namespace kestavon::archive {

Status SqliteArchiveStore::SetBookmark(std::string_view name, std::string_view value) {
  if (Status status = BeginWrite(); !status.ok()) return status;
  int result = db_.Execute("CREATE TABLE IF NOT EXISTS bookmarks(name TEXT PRIMARY KEY, value TEXT NOT NULL)");
  sqlite::Statement upsert;
  if (result == SQLITE_OK) {
    result = db_.Prepare("INSERT INTO bookmarks(name, value) VALUES(?1, ?2) "
                         "ON CONFLICT(name) DO UPDATE SET value = excluded.value",
                         upsert);
  }
  if (result == SQLITE_OK) {
    upsert.BindText(1, name);
    upsert.BindText(2, value);
    result = upsert.Step();
    if (result == SQLITE_DONE) result = SQLITE_OK;
  }
  return result == SQLITE_OK ? Status::Ok() : Failure("cannot write to the archive", result);
}

Status SqliteArchiveStore::Bookmark(std::string_view name, std::optional<std::string>& value) {
  value.reset();
  if (empty_) return Status::Ok();
  sqlite::Statement table;
  int result = db_.Prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'bookmarks'", table);
  if (result == SQLITE_OK) result = table.Step();
  if (result == SQLITE_DONE) return Status::Ok();  // none was ever set
  sqlite::Statement select;
  if (result == SQLITE_ROW) result = db_.Prepare("SELECT value FROM bookmarks WHERE name = ?1", select);
  if (result == SQLITE_OK) {
    select.BindText(1, name);
    result = select.Step();
    if (result == SQLITE_ROW) {
      value = std::string(select.Text(0));
      result = SQLITE_OK;
    } else if (result == SQLITE_DONE) {
      result = SQLITE_OK;
    }
  }
  return result == SQLITE_OK ? Status::Ok() : Failure("cannot read the archive", result);
}

}  // namespace kestavon::archive
