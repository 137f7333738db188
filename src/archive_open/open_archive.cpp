/*
 * Routes an archive address to its engine. An address that IsPostgresAddress accepts goes to the
 * server engine; anything else is a SQLite file. Before opening the default archive for adding,
 * its folder is created.
 */
#include "archive_open/open_archive.h"

#include <filesystem>
#include <system_error>

#include "archive/sqlite/sqlite_engine.h"
#include "archive/server_address.h"
#include "archive_open/batch_archiver.h"
#include "archive_open/server_engine.h"

namespace kestavon::archive {
namespace {

Status OpenFile(const std::string& path, OpenMode mode, std::unique_ptr<ArchiveStore>& store, WaitHooks hooks) {
  // Only the default archive gets its folder made; any other path's folder must already exist.
  if (mode == OpenMode::Adding && path == DefaultArchivePath()) {
    // The folder's own failure is the reason to tell: the archive's open
    // would only say that it could not open the file.
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return Status::Failed(folder.string() + ": cannot be made: " + error.message() + "; nothing was added");
  }
  return OpenSqliteArchive(path, mode, store, std::move(hooks));
}

}  // namespace

Status OpenArchive(const std::string& address, OpenMode mode, std::unique_ptr<ArchiveStore>& store,
                   WaitHooks hooks) {
  // Emptied first, so that a failed open leaves no store from an earlier call.
  store.reset();
  if (IsPostgresAddress(address)) return OpenServerArchive(address, mode, store, std::move(hooks));
  return OpenFile(address, mode, store, std::move(hooks));
}

std::vector<std::string> ArchiveFilesAt(const std::string& address) {
  // An archive on a server has no local files, so no output can be refused on its account.
  if (IsPostgresAddress(address)) return {};
  return SqliteArchiveFiles(address);
}

}  // namespace kestavon::archive
