// The window's side of the mission archive: which archive (the default one,
// or `archive/path` in kestavon.ini), the station (`archive/station`), and
// the status line texts of an add.
#pragma once

#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "archive/batch_archiver.h"

namespace kestavon {

// Opens the archive for a batch of `inputs` read into `state`; an empty text,
// or the status line's text of why not.
QString OpenBatchArchiver(const std::vector<std::string>& inputs, const TelemetryState& state,
                          std::unique_ptr<archive::BatchArchiver>& archiver);
// Commits the rest; the status line's text of what was added, or why not.
QString FinishBatchArchiver(archive::BatchArchiver& archiver);

// The archive the window uses: `archive/path` in kestavon.ini, else the
// default one.
std::string WindowArchivePath();

// Whether every batch goes to the archive, as the user left it.
bool KeepEveryBatchInArchive();
void RememberKeepEveryBatchInArchive(bool keep);

}  // namespace kestavon
