#include "archive_open/open_archive.h"

#include <filesystem>
#include <system_error>

#include "archive/sqlite/sqlite_archive_store.h"
#include "archive_open/batch_archiver.h"
#include "archive_postgres/pg_connection.h"

namespace kestavon::archive {
namespace {

bool OnServer(const std::string& address) { return archive_postgres::IsPostgresAddress(address); }

Status OpenOnServer(const std::string& address) {
  return Status::Failed(archive_postgres::AddressForMessages(address) +
                        ": this build of kestavon cannot open an archive on a PostgreSQL server");
}

Status OpenFile(const std::string& path, OpenMode mode, std::unique_ptr<ArchiveStore>& store, WaitHooks hooks) {
  if (mode == OpenMode::Adding && path == DefaultArchivePath()) {
    // The folder's own failure is the reason to tell: the archive's open
    // would only say that it could not open the file.
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return Status::Failed(folder.string() + ": cannot be made: " + error.message() + "; nothing was added");
  }
  std::unique_ptr<SqliteArchiveStore> file;
  const Status status = SqliteArchiveStore::Open(path, mode, file, std::move(hooks));
  store = std::move(file);
  return status;
}

}  // namespace

Status OpenArchive(const std::string& address, OpenMode mode, std::unique_ptr<ArchiveStore>& store,
                   WaitHooks hooks) {
  store.reset();
  if (OnServer(address)) return OpenOnServer(address);
  return OpenFile(address, mode, store, std::move(hooks));
}

std::vector<std::string> ArchiveFilesAt(const std::string& address) {
  if (OnServer(address)) return {};
  return SqliteArchiveStore::FilesAt(address);
}

}  // namespace kestavon::archive
