// The window's side of the mission archive: which archive (the default one,
// or `archive/path` in kestavon.ini), the station (`archive/station`), and
// the status line texts of an add.
#pragma once

#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "archive_open/batch_archiver.h"

namespace kestavon {

// Opens the archive for a batch of `inputs`; an empty text, or the status
// line's text of why not.
QString OpenBatchArchiver(const std::vector<std::string>& inputs, std::unique_ptr<archive::BatchArchiver>& archiver);
// Commits the rest; the status line's text of what was added (and that the
// user cancelled the rest), or why not.
QString FinishBatchArchiver(archive::BatchArchiver& archiver, bool cancelled = false);

// The station the window's adds and live recordings are kept under
// (`archive/station`, trimmed); empty for none.
QString WindowStationName();
// Takes `name` (trimmed; empty for none) as the station from now on: an
// empty text, or why it was refused and left as it was.
QString RememberWindowStationName(const QString& name);

// The archive the window uses: `archive/path` in kestavon.ini, else the
// default one.
std::string WindowArchivePath();

// Whether every batch goes to the archive, as the user left it.
bool KeepEveryBatchInArchive();
void RememberKeepEveryBatchInArchive(bool keep);

}  // namespace kestavon
