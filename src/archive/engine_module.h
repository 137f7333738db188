// How the factory reaches an archive engine built as a module of its own
// (the PostgreSQL one: libpq and the dozen libraries it brings are loaded
// only by a program that opens an archive on a server, never by one that
// reads a file). The module exports one C function, kEngineModuleSymbol,
// that hands back its EngineModule.
#pragma once

#include <memory>
#include <string>

#include "archive/archive_store.h"

namespace kestavon::archive {

// Raised whenever what crosses between program and module changes (this
// header, ArchiveStore, the structs it takes), so that a module left over
// from another build is refused rather than called.
inline constexpr int kEngineModuleInterface = 1;

struct EngineModule {
  int interface = 0;      // kEngineModuleInterface as the module was built
  const char* build = "";  // the program's version as the module was built
  Status (*open)(const std::string& address, OpenMode mode, std::unique_ptr<ArchiveStore>& store,
                 WaitHooks hooks) = nullptr;
};

using EngineModuleEntry = const EngineModule* (*)();

inline constexpr char kEngineModuleSymbol[] = "kestavon_archive_engine_module";

}  // namespace kestavon::archive
