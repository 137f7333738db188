// The PostgreSQL engine as the factory takes it (archive/engine_module.h):
// from the module kestavon-archive-postgres.so, or handed over directly by
// a program that links this library itself.
#pragma once

#include "archive/engine_module.h"

namespace kestavon::archive_postgres {

const archive::EngineModule& PostgresEngine();

}  // namespace kestavon::archive_postgres
