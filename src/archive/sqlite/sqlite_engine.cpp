/*
 * Hands the SQLite store to the factory as a plain ArchiveStore, and lists the files an archive at
 * a path occupies.
 */
#include "archive/sqlite/sqlite_engine.h"

#include "archive/sqlite/sqlite_archive_store.h"

namespace kestavon::archive {

Status OpenSqliteArchive(const std::string& path, OpenMode mode, std::unique_ptr<ArchiveStore>& store,
                         WaitHooks hooks) {
  std::unique_ptr<SqliteArchiveStore> file;
  const Status status = SqliteArchiveStore::Open(path, mode, file, std::move(hooks));
  // `store` is set whatever the status says, to what Open left in `file`.
  store = std::move(file);
  return status;
}

std::vector<std::string> SqliteArchiveFiles(const std::string& path) { return SqliteArchiveStore::FilesAt(path); }

}  // namespace kestavon::archive
