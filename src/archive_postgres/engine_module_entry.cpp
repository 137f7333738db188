// The one symbol the module kestavon-archive-postgres.so exports (its
// libraries' own symbols stay inside it): the factory finds it by name.
#include "archive_postgres/postgres_engine.h"

extern "C" __attribute__((visibility("default"))) const kestavon::archive::EngineModule*
kestavon_archive_engine_module() {
  return &kestavon::archive_postgres::PostgresEngine();
}
