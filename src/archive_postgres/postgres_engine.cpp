/*
 * Hands the PostgreSQL store's Open to the archive factory through one engine module record,
 * together with the interface and program versions.
 */
#include "archive_postgres/postgres_engine.h"

#include "archive_postgres/postgres_archive_store.h"
#include "kestavon_version.h"

namespace kestavon::archive_postgres {
namespace {

archive::Status Open(const std::string& address, archive::OpenMode mode, std::unique_ptr<archive::ArchiveStore>& store,
                     archive::WaitHooks hooks) {
  return PostgresArchiveStore::Open(address, mode, store, std::move(hooks));
}

}  // namespace

const archive::EngineModule& PostgresEngine() {
  // A function-local static is built once, even under concurrent first calls, and lives to program
  // exit, so the returned reference stays valid.
  static const archive::EngineModule engine{archive::kEngineModuleInterface, kProgramVersion, &Open};
  return engine;
}

}  // namespace kestavon::archive_postgres
