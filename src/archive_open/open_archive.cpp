#include "archive_open/open_archive.h"

#include <filesystem>
#include <system_error>

#include "archive/sqlite/sqlite_archive_store.h"
#include "archive_open/batch_archiver.h"

namespace kestavon::archive {
namespace {

// "postgresql://…" or "postgres://…", the rule of
// archive_postgres::IsPostgresAddress. That library is not linked until it
// holds the server's engine: it would bring libpq, and with it a dozen
// shared libraries, into every program that opens an archive.
bool OnServer(const std::string& address) {
  return address.starts_with("postgresql://") || address.starts_with("postgres://");
}

// Such an address is refused, never taken for a file's name; the message
// does not repeat the address, which may hold a password.
Status OpenOnServer() {
  return Status::Failed("this build of kestavon cannot open an archive on a PostgreSQL server");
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
  if (OnServer(address)) return OpenOnServer();
  return OpenFile(address, mode, store, std::move(hooks));
}

std::vector<std::string> ArchiveFilesAt(const std::string& address) {
  if (OnServer(address)) return {};
  return SqliteArchiveStore::FilesAt(address);
}

}  // namespace kestavon::archive
