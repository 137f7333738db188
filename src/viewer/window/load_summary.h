// What the window tells about a finished batch, so that nothing read is
// dropped silently: per-file counts for the status line's tooltip, and a
// notice when a file could not be read or frames met a full record list.
#pragma once

#include <QString>

#include "capture/capture_batch.h"

namespace kestavon {

// One line per file the batch reached: its frames by kind, or why it could
// not be read; frames not stored and sensor records without an on-board
// time when there were any.
QString LoadSummaryText(const BatchOutcome& outcome);

// The notice for the batch, a line for each file that could not be read,
// lost frames to a full list, gave no telemetry frames at all or ended in a
// line without its line feed; empty when there is nothing to tell.
QString LoadNoticeText(const BatchOutcome& outcome);

// The status line after the user's Cancel: "Cancelled: k of n files read",
// where k counts the files of the batch read to their end and n the files
// chosen.
QString CancelledStatusText(const BatchOutcome& outcome, size_t chosenFiles);

}  // namespace kestavon
