// The SQLite engine as the factory (archive_open/open_archive.h) reaches it:
// an archive in one file, handed back as an ArchiveStore, without SQLite's
// header or the store's class.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "archive/archive_store.h"

namespace kestavon::archive {

// Opens the archive in the file `path` (see SqliteArchiveStore::Open).
Status OpenSqliteArchive(const std::string& path, OpenMode mode, std::unique_ptr<ArchiveStore>& store,
                         WaitHooks hooks = {});

// The files an archive at `path` occupies: the file, its -wal and its -shm.
std::vector<std::string> SqliteArchiveFiles(const std::string& path);

}  // namespace kestavon::archive
