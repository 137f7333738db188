// The one door to an archive: what the user typed (--archive, the window's
// archive/path, a layout's archive) names the archive, and the engine behind
// it is chosen here. A file's path is an archive in one SQLite file; a
// "postgresql://…" or "postgres://…" address is one on a PostgreSQL server
// (a file of such a name is spelled ./NAME). Everything else in the program
// works through ArchiveStore and never learns which engine it has.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "archive/archive_store.h"

namespace kestavon::archive {

// Opens the archive at `address` for `mode`. For a file: a path that is no
// regular file, a missing archive when reading, a read-only one when adding,
// a file of another program or of a newer version are refused with nothing
// changed, and the default archive's folder is made when adding to it. The
// status says why in the engine's words.
Status OpenArchive(const std::string& address, OpenMode mode, std::unique_ptr<ArchiveStore>& store,
                   WaitHooks hooks = {});

// The files an archive at `address` occupies or would occupy, known before
// it is opened, so that an output that would replace one is refused before
// anything is read; empty for an archive on a server.
std::vector<std::string> ArchiveFilesAt(const std::string& address);

}  // namespace kestavon::archive
