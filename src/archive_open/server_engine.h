// The engine of archives on a PostgreSQL server, loaded on first use from
// the module kestavon-archive-postgres.so beside the program (or in
// ../libexec/kestavon from it, where the programs are installed).
#pragma once

#include <memory>
#include <string>

#include "archive/engine_module.h"

namespace kestavon::archive {

// Opens the archive at the server address `address` through the engine.
// Without the module, or with one from another build, the status says so
// and nothing is opened.
Status OpenServerArchive(const std::string& address, OpenMode mode, std::unique_ptr<ArchiveStore>& store,
                         WaitHooks hooks);

// For a program that links the engine itself (the tests of the factory and
// of the window): it is used from now on and no module is looked for.
void UseServerEngine(const EngineModule& engine);

}  // namespace kestavon::archive
